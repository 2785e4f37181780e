// Textures in the forms scripts call them: loaders never silent, the plain loads giving the kit's description as
// a second result (zeroed before the call, no orientation), the cached loads taking the flags' low 32 bits, and
// destroying a script's texture without touching its box.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"

namespace qv::bind {

inline bool IsValid(const Texture &texture) { return bgfx::isValid(texture.handle); }

// Releases the kit texture (nothing while the renderer is down); the box keeps its value.
void DestroyTexture(const Texture &texture);

Texture LoadTextureFromFile(const char *path, uint64_t flags, bgfx::TextureInfo &info);
Texture LoadTextureFromAssets(const char *path, uint64_t flags, bgfx::TextureInfo &info);
TextureRef LoadTextureFromFile(const char *path, uint32_t flags, PipelineResources &resources);
TextureRef LoadTextureFromAssets(const char *path, uint32_t flags, PipelineResources &resources);

} // namespace qv::bind
