#include "engine/render/texture.h"

#include "engine/render/kit_release.h"
#include "engine/render/picture.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/texture_read_back.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

namespace qv {

namespace {

// Names and records a 2D texture the kit made, or warns about one it would not make.
Texture texture_made(bgfx::TextureHandle handle, const char *name, uint64_t flags, uint16_t width, uint16_t height,
                     bgfx::TextureFormat::Enum kit_format) {
	if (bgfx::isValid(handle)) {
		bgfx::setName(handle, name);
		NoteTextureMade(handle, flags, width, height, 1, false, 1, kit_format);
		return {flags, handle};
	}
	warn(format("Failed to create texture '%1', format:%2 flags:%3").arg(name).arg(int(kit_format)).arg(flags).c_str());
	return {flags, BGFX_INVALID_HANDLE};
}

const bgfx::Memory *pixels_of(const Picture &picture) {
	return bgfx::makeRef(picture.GetData(), uint32_t(GetDataSize(picture)));
}

} // namespace

void Destroy(Texture &texture) {
	ForgetTexture(texture.handle);
	ReleaseKitHandle(texture.handle);
}

Texture CreateTexture(int width, int height, const char *name, uint64_t flags, bgfx::TextureFormat::Enum kit_format) {
	ProfilerPerfSection section("CreateTexture", or_empty(name));
	log(format("Creating texture '%1' (empty %2x%3)").arg(name).arg(width).arg(height).c_str());
	bgfx::TextureHandle handle = BGFX_INVALID_HANDLE;
	if (bgfx::isTextureValid(0, false, 1, kit_format, flags))
		handle = bgfx::createTexture2D(uint16_t(width), uint16_t(height), false, 1, kit_format, flags);
	return texture_made(handle, name, flags, uint16_t(width), uint16_t(height), kit_format);
}

Texture CreateTextureFromPicture(const Picture &picture, const char *name, uint64_t flags,
                                 bgfx::TextureFormat::Enum kit_format) {
	ProfilerPerfSection section("CreateTextureFromPicture", or_empty(name));
	log(format("Creating texture '%1' from picture").arg(name).c_str());
	bgfx::TextureHandle handle = BGFX_INVALID_HANDLE;
	// The reference is made only for a create call: one never handed over would stay with the kit until shutdown.
	if (bgfx::isTextureValid(0, false, 1, kit_format, flags))
		handle = bgfx::createTexture2D(picture.GetWidth(), picture.GetHeight(), false, 1, kit_format, flags,
		                               pixels_of(picture));
	return texture_made(handle, name, flags, picture.GetWidth(), picture.GetHeight(), kit_format);
}

void UpdateTextureFromPicture(Texture &texture, const Picture &picture) {
	ProfilerPerfSection section("UpdateTextureFromPicture", "");
	bgfx::updateTexture2D(texture.handle, 0, 0, 0, 0, picture.GetWidth(), picture.GetHeight(), pixels_of(picture),
	                      UINT16_MAX);
}

namespace {

// The read-back texture's mip 0 when the capture can run: flags for blit and read-back without render-target
// bits, both textures live, and the read-back texture's shape recorded. Null, with the reason logged, else.
const bgfx::TextureInfo *capture_target(const Texture &source, const Texture &read_back) {
	constexpr uint64_t kChecked = BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK | BGFX_TEXTURE_RT_MASK;
	if ((read_back.flags & kChecked) != (BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK)) {
		error("invalid texture flags.");
		return nullptr;
	}
	// A stale source gives the cache's default texture: nothing to copy, and no invalid handle for the kit.
	if (!bgfx::isValid(source.handle) || !bgfx::isValid(read_back.handle))
		return nullptr;
	const bgfx::TextureInfo *info = GetReadBackTextureInfo(read_back.handle);
	if (!info)
		warn("Cannot capture into a read-back texture of unknown size.");
	return info;
}

// destination(info) gives the memory the kit reads back into, or null to refuse.
template <typename Destination>
uint32_t capture(uint16_t &view_id, const PipelineResources &resources, const TextureRef &source,
                 const Texture &read_back, const Destination &destination) {
	const Texture &texture = resources.textures.Get(source);
	const bgfx::TextureInfo *info = capture_target(texture, read_back);
	void *data = info ? destination(*info) : nullptr;
	if (!data)
		return 0xFFFF;
	++view_id;
	bgfx::touch(view_id);
	bgfx::blit(view_id, read_back.handle, 0, 0, texture.handle, 0, 0, UINT16_MAX, UINT16_MAX);
	return bgfx::readTexture(read_back.handle, data, 0);
}

} // namespace

uint32_t CaptureTexture(uint16_t &view_id, const PipelineResources &resources, const TextureRef &source,
                        const Texture &read_back, Picture &picture) {
	return capture(view_id, resources, source, read_back, [&](const bgfx::TextureInfo &info) -> void * {
		if (GetDataSize(picture) >= info.storageSize)
			return picture.GetData();
		warn(format("Cannot capture %1 bytes into a picture of %2").arg(info.storageSize).arg(GetDataSize(picture)).c_str());
		return nullptr;
	});
}

uint32_t CaptureTexture(uint16_t &view_id, const PipelineResources &resources, const TextureRef &source,
                        const Texture &read_back, TextureCapture &capture_into) {
	return capture(view_id, resources, source, read_back, [&](const bgfx::TextureInfo &info) -> void * {
		capture_into.info = info;
		capture_into.pixels.assign(info.storageSize, 0);
		return capture_into.pixels.data();
	});
}

} // namespace qv

