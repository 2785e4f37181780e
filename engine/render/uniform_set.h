// Per-draw shader constants and textures: each set holds one kit reference of its uniform.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"

namespace qv {

struct UniformSetValue {
	bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE;
	std::vector<float> value; // the elements back to back in kit layout: 4, 9 or 16 floats each
	uint16_t count = 1;       // elements handed to the kit
};

struct UniformSetTexture {
	bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE; // a sampler
	Texture texture;                                   // not owned
	uint8_t stage = 0;
};

} // namespace qv
