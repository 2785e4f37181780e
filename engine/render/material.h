// Materials: a pipeline program variant with its uniform values, textures and render state. A material only
// names its program and textures (they belong to their caches); it owns one kit reference of each uniform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/render_state.h"
#include "engine/render/resource_ref.h"
#include "foundation/math/mat3.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"
#include "foundation/math/vector.h"

namespace qv {

struct Material {
	struct Value {
		bgfx::UniformType::Enum type = bgfx::UniformType::Vec4;
		std::vector<float> value; // the elements back to back in kit layout
		uint16_t count = 1;
		bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE;
	};

	struct Texture {
		TextureRef texture;
		uint8_t channel = 0;
		bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE; // the sampler
	};

	PipelineProgramRef program;
	int32_t variant = 0;
	std::map<std::string, Value> values;
	std::map<std::string, Texture> textures;
	// Colour and depth writes, depth test less, clockwise culling, no blending, MSAA.
	RenderState state = {0x010000500000001F, 0};
	uint8_t flags = 0;
};

// Shader feature switches of Material::flags; bits 6 and 7 mean nothing and are kept as they are.
enum MaterialFlag : uint8_t {
	MF_EnableSkinning = 0x01,
	MF_DiffuseUV1 = 0x02,
	MF_SpecularUV1 = 0x04,
	MF_AmbientUV1 = 0x08,
	MF_NormalMapInWorldSpace = 0x10,
	MF_EnableAlphaCut = 0x20,
};

// The default material with that program, and with one or two Vec4 values set in argument order. None of
// them computes the variant.
Material CreateMaterial(PipelineProgramRef program);
Material CreateMaterial(PipelineProgramRef program, const char *value_name, const Vec4 &value);
Material CreateMaterial(PipelineProgramRef program, const char *value_name, const Vec4 &value,
                        const char *value_name2, const Vec4 &value2);

// Leaves the variant as it is.
void SetMaterialProgram(Material &material, PipelineProgramRef program);

// A new entry gets the type of the argument (Vec4 for the vector forms, Mat3, Mat4) with count 1 and its own
// kit uniform of 1 element, made whether or not the renderer is up. An existing entry keeps its type, count
// and uniform: only its floats are replaced. Vectors are widened with zeros (a Vec3 gets w 0); a Mat4 gets
// its row (0, 0, 0, 1).
void SetMaterialValue(Material &material, const char *name, float v);
void SetMaterialValue(Material &material, const char *name, const tVec2<float> &v);
void SetMaterialValue(Material &material, const char *name, const Vec3 &v);
void SetMaterialValue(Material &material, const char *name, const Vec4 &v);
void SetMaterialValue(Material &material, const char *name, const Mat3 &m);
void SetMaterialValue(Material &material, const char *name, const Mat4 &m);
void SetMaterialValue(Material &material, const char *name, const Mat44 &m);

// Makes the entry with its sampler uniform when there is none, then sets its texture and stage.
void SetMaterialTexture(Material &material, const char *name, TextureRef texture, uint8_t stage);
// Replaces the texture of an existing entry; false, and nothing changed, when there is no such entry.
bool SetMaterialTextureRef(Material &material, const char *name, TextureRef texture);
// The entry's texture, or the invalid reference when there is no such entry.
TextureRef GetMaterialTexture(Material &material, const char *name);
// Entry names in name order.
std::vector<std::string> GetMaterialTextures(Material &material);
std::vector<std::string> GetMaterialValues(Material &material);

// The render state of a material, field by field. None of the setters recomputes the variant.
void GetMaterialWriteRGBA(const Material &material, bool &write_r, bool &write_g, bool &write_b, bool &write_a);
void SetMaterialWriteRGBA(Material &material, bool write_r, bool write_g, bool write_b, bool write_a);
bool GetMaterialWriteZ(const Material &material);
void SetMaterialWriteZ(Material &material, bool enable);
// FC_Disabled for anything but exactly one of the two culling bits.
FaceCulling GetMaterialFaceCulling(const Material &material);
void SetMaterialFaceCulling(Material &material, FaceCulling culling);
// DT_Disabled when the field holds no test or one outside the table.
DepthTest GetMaterialDepthTest(const Material &material);
void SetMaterialDepthTest(Material &material, DepthTest test);
// The mode whose blend bits the state holds exactly; BM_Opaque for any other content.
BlendMode GetMaterialBlendMode(const Material &material);
// BM_Opaque and values outside the table (BM_Undefined) leave no blending.
void SetMaterialBlendMode(Material &material, BlendMode mode);

bool GetMaterialSkinning(const Material &material);
void SetMaterialSkinning(Material &material, bool enable);
bool GetMaterialDiffuseUsesUV1(const Material &material);
void SetMaterialDiffuseUsesUV1(Material &material, bool enable);
bool GetMaterialSpecularUsesUV1(const Material &material);
void SetMaterialSpecularUsesUV1(Material &material, bool enable);
bool GetMaterialAmbientUsesUV1(const Material &material);
void SetMaterialAmbientUsesUV1(Material &material, bool enable);
bool GetMaterialNormalMapInWorldSpace(const Material &material);
void SetMaterialNormalMapInWorldSpace(Material &material, bool enable);
bool GetMaterialAlphaCut(const Material &material);
void SetMaterialAlphaCut(Material &material, bool enable);

// Releases the uniform of every texture entry, then of every value entry; the entries stay, with invalid
// uniforms. The textures named are not released.
void Destroy(Material &material);

} // namespace qv
