// Pipeline programs: a shader family compiled for one pipeline, with a program slot per feature variant and
// pipeline configuration, and the default values of its uniforms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/resource_ref.h"
#include "foundation/io.h"
#include "foundation/math/vector.h"

namespace qv {

// Optional shader features; the JSON text of each is its enumerator name.
enum PipelineProgramFeature : uint32_t {
	OptionalBaseColorOpacityMap = 0,
	OptionalOcclusionRoughnessMetalnessMap = 1,
	OptionalDiffuseMap = 2,
	OptionalSpecularMap = 3,
	OptionalLightMap = 4,
	OptionalSelfMap = 5,
	OptionalOpacityMap = 6,
	OptionalAmbientMap = 7,
	OptionalReflectionMap = 8,
	OptionalNormalMap = 9,
	NormalMapInWorldSpace = 10,
	DiffuseUV1 = 11,
	SpecularUV1 = 12,
	AmbientUV1 = 13,
	OptionalSkinning = 14,
	OptionalAlphaCut = 15,
};

// A rendering pipeline that programs are compiled for.
struct PipelineInfo {
	std::string name;                              // part of every variant program name
	std::vector<std::vector<std::string>> configs; // the shader defines of each configuration
};

// A "Sampler" entry of a pipeline program file.
struct TextureUniform {
	bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE;
	TextureRef texture; // the default texture, owned by the texture cache
	uint8_t channel = 0;
};

// A "Vec4" or "Color" entry.
struct Vec4Uniform {
	bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE;
	Vec4 value = {1.f, 1.f, 1.f, 1.f};
	bool is_color = false;
};

// One variant slot; loaded is set once a load was tried, whatever came of it.
struct ProgramHandle {
	bgfx::ProgramHandle handle = BGFX_INVALID_HANDLE;
	bool loaded = false;
};

struct PipelineProgram {
	std::vector<PipelineProgramFeature> features; // file order, repeats kept
	std::vector<TextureUniform> texture_uniforms;
	std::vector<Vec4Uniform> vec4_uniforms;
	// 2^features x configurations slots: variant v of configuration c at v x configurations + c.
	std::vector<ProgramHandle> programs;
	std::string name; // the path without its extension
	PipelineInfo pipeline;
	ReadProvider read_provider = {}; // where variants are loaded from later
	Reader reader = {};
};

// Releases the uniforms and program variants and empties those lists; name, pipeline, reader and read
// provider stay.
void Destroy(PipelineProgram &program);

} // namespace qv
