// The shape of every texture made here with the read-back flag, by handle. The kit reads such a texture back
// whole into memory it is handed, yet neither the engine's Texture nor the kit's interface tells its size by
// handle: a capture sizes its buffer from this record. A record goes with its texture's Destroy, is replaced
// when the kit hands the handle out again, and all go at RenderShutdown. Rendering thread only.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

namespace qv {

// Mip 0 of the texture just made (every layer and face); forgets the handle's old record, and records this
// one when flags ask for read-back.
void NoteTextureMade(bgfx::TextureHandle handle, uint64_t flags, uint16_t width, uint16_t height, uint16_t depth,
                     bool cube, uint16_t layers, bgfx::TextureFormat::Enum format);
void ForgetTexture(bgfx::TextureHandle handle);
void ForgetAllTextures();

// The kit's description of mip 0 (storageSize: the bytes a read-back writes), null without a record.
const bgfx::TextureInfo *GetReadBackTextureInfo(bgfx::TextureHandle handle);

} // namespace qv
