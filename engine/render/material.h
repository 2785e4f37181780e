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

// The mode whose blend bits the state holds exactly; BM_Opaque for any other content.
BlendMode GetMaterialBlendMode(const Material &material);

// Releases the uniform of every texture entry, then of every value entry; the entries stay, with invalid
// uniforms. The textures named are not released.
void Destroy(Material &material);

} // namespace qv
