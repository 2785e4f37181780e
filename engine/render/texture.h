// Kit textures as the engine keeps them: the handle with the flags it was made with. Textures are made empty
// or from pictures, updated from pictures or decoded images, loaded from image files (with a yellow fallback
// for what cannot be decoded), kept by name in a store's texture cache, and copied back to main memory.
// Rendering thread only. Memory handed to the kit by reference is read during a later kit frame: it must stay
// alive and unchanged until then.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>
#include <bimg/bimg.h>

#include "engine/render/resource_ref.h"
#include "foundation/io.h"

namespace qv {

class Picture;
struct PipelineResources;

struct Texture {
	uint64_t flags = 0; // kit texture and sampler flags asked for, kept even when creation failed
	bgfx::TextureHandle handle = BGFX_INVALID_HANDLE;
};

// Releases the kit texture; the handle becomes invalid, the flags stay.
void Destroy(Texture &texture);

// A 2D texture without mips or initial data; warns and gives an invalid handle when the kit refuses it.
Texture CreateTexture(int width, int height, const char *name, uint64_t flags, bgfx::TextureFormat::Enum format);
// Of the picture's size, initialised from its pixels by reference. The picture's format is not checked
// against the texture's: a short pair is refused by the kit, with the same warning.
Texture CreateTextureFromPicture(const Picture &picture, const char *name, uint64_t flags,
                                 bgfx::TextureFormat::Enum format);
// Mip 0 of layer 0 from the picture's pixels by reference; no check, no message.
void UpdateTextureFromPicture(Texture &texture, const Picture &picture);

// Loads and decodes an image file. Missing or empty: an invalid handle. Undecodable, or refused by the kit:
// a new 1 x 1 yellow texture made with flags 0. Either way the result carries the flags asked for. info, when
// given, describes the decoded image; orientation is accepted and never written. silent keeps every line of
// the loader out of the log, the warning about an image the kit refused included, and opens the file silently.
Texture LoadTexture(const Reader &reader, const ReadProvider &provider, const char *name, uint64_t flags,
                    bgfx::TextureInfo *info, bimg::Orientation::Enum *orientation, bool silent);
Texture LoadTextureFromFile(const char *path, uint64_t flags, bgfx::TextureInfo *info,
                            bimg::Orientation::Enum *orientation, bool silent);
Texture LoadTextureFromAssets(const char *name, uint64_t flags, bgfx::TextureInfo *info,
                              bimg::Orientation::Enum *orientation, bool silent);

// Through the store's texture cache: a known name gives its reference (nothing read, flags ignored); a new
// name is loaded and kept, also when the load failed, with its description in texture_infos (all zero when
// nothing decoded).
TextureRef LoadTexture(const Reader &reader, const ReadProvider &provider, const char *name, uint64_t flags,
                       PipelineResources &resources, bool silent);
TextureRef LoadTextureFromFile(const char *path, uint64_t flags, PipelineResources &resources, bool silent);
TextureRef LoadTextureFromAssets(const char *name, uint64_t flags, PipelineResources &resources, bool silent);

// A decoded image in the file's own format, or null when the file is missing or cannot be decoded; no message.
// The caller frees it with bimg::imageFree.
bimg::ImageContainer *LoadImage(const Reader &reader, const ReadProvider &provider, const char *name);
bimg::ImageContainer *LoadImageFromFile(const char *name);
bimg::ImageContainer *LoadImageFromAssets(const char *name);

// Mip 0 of layer 0 from the image's data by reference; no check of size or format. With release true the kit
// frees the image once it has read it; with release false the caller keeps it alive until then and frees it.
void UpdateTextureFromImage(Texture &texture, bimg::ImageContainer *image, bool release);

// Copies the cached source texture into the picture through the read-back texture, which must be flagged
// for blit and read-back and not as a render target, and made here (CreateTexture, CreateTextureFromPicture,
// LoadTexture). Advances view_id by the view it blits on and returns the kit frame number from which the
// picture holds the copy; 0xFFFF, view_id unchanged, when it cannot. The picture must already have the
// read-back texture's size and format; one with fewer bytes is refused. The kit writes the pixels during that
// frame: the picture must stay alive, unresized, until then.
uint32_t CaptureTexture(uint16_t &view_id, const PipelineResources &resources, const TextureRef &source,
                        const Texture &read_back, Picture &picture);

// What a capture reads back: mip 0 of the read-back texture (every layer and face), as the kit describes it,
// into a buffer of the capture's own. Moving a capture keeps its buffer where the kit will write it.
struct TextureCapture {
	bgfx::TextureInfo info = {};
	std::vector<uint8_t> pixels; // info.storageSize bytes, written during the returned frame
};

// The same into the capture's own buffer, sized from the read-back texture's record, so nothing the caller
// holds is written later by the kit. The capture must stay alive until the returned frame has run.
uint32_t CaptureTexture(uint16_t &view_id, const PipelineResources &resources, const TextureRef &source,
                        const Texture &read_back, TextureCapture &capture);

} // namespace qv
