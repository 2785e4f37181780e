// Kit textures as the engine keeps them: the handle with the flags it was made with.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

namespace qv {

struct Texture {
	uint64_t flags = 0; // kit texture and sampler flags asked for, kept even when creation failed
	bgfx::TextureHandle handle = BGFX_INVALID_HANDLE;
};

// Releases the kit texture; the handle becomes invalid, the flags stay.
void Destroy(Texture &texture);

} // namespace qv
