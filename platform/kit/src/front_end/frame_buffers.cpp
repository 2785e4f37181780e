// Frame buffers over textures; attachment i is the i-th texture given.
#include "platform/kit/src/front_end/state.h"

namespace bgfx {

using namespace qv::kit;

// With destroyTextures the frame buffer takes the textures, also when it cannot be made.
FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle *handles, bool destroyTextures) {
	State &s = state();
	FrameBufferHandle handle = BGFX_INVALID_HANDLE;
	if (!s.up || !handles || num < 1)
		return handle;
	FrameBufferDesc desc;
	bool usable = num <= s.caps.limits.maxFBAttachments;
	if (!usable)
		warn("createFrameBuffer: %u attachments, at most %u", num, s.caps.limits.maxFBAttachments);
	else
		desc.num = num;
	for (uint8_t i = 0; i < desc.num; ++i) {
		TextureRecord *t = s.textures.get(handles[i].idx);
		desc.attachments[i] = handles[i];
		if (!t || !(t->desc.flags & BGFX_TEXTURE_RT_MASK)) {
			warn("createFrameBuffer: attachment %u is not a live render-target texture", i);
			usable = false;
		} else if (i == 0) {
			desc.width = t->desc.width;
			desc.height = t->desc.height;
		}
	}
	if (usable) {
		handle.idx = s.frame_buffers.create();
		if (FrameBufferRecord *fb = s.frame_buffers.get(handle.idx)) {
			fb->desc = desc;
			fb->owns_textures = destroyTextures;
			if (!s.backend->create_frame_buffer(handle, desc)) {
				s.frame_buffers.drop(handle.idx);
				handle.idx = UINT16_MAX;
			}
		} else {
			warn("createFrameBuffer: no room for another frame buffer");
		}
	}
	if (!isValid(handle) && destroyTextures)
		for (uint8_t i = 0; i < num; ++i)
			destroy(handles[i]);
	return handle;
}

// The texture gets the plain render-target flag unless its render-target field (bits 36-38, the MSAA
// values) is set already: the write-only bit alone still gets it, as the engine's own factory does.
FrameBufferHandle createFrameBuffer(BackbufferRatio::Enum ratio, TextureFormat::Enum format, uint64_t textureFlags) {
	if ((textureFlags & BGFX_TEXTURE_RT_MSAA_MASK) == 0)
		textureFlags |= BGFX_TEXTURE_RT;
	TextureHandle texture = createTexture2D(ratio, false, 1, format, textureFlags);
	if (!isValid(texture))
		return BGFX_INVALID_HANDLE;
	return createFrameBuffer(1, &texture, true);
}

TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment) {
	FrameBufferRecord *fb = state().frame_buffers.get(handle.idx);
	if (!fb || attachment >= fb->desc.num)
		return BGFX_INVALID_HANDLE;
	return fb->desc.attachments[attachment];
}

void setName(FrameBufferHandle handle, const char *name, int32_t len) {
	if (FrameBufferRecord *fb = state().frame_buffers.get(handle.idx))
		fb->name = name_of(name, len);
}

void destroy(FrameBufferHandle handle) {
	State &s = state();
	FrameBufferRecord *fb = s.frame_buffers.get(handle.idx);
	if (!fb)
		return;
	if (fb->owns_textures)
		for (uint8_t i = 0; i < fb->desc.num; ++i)
			destroy(fb->desc.attachments[i]);
	s.frame_buffers.kill(handle.idx);
}

} // namespace bgfx
