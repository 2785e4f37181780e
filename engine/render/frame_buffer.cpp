/*
 * Makes frame buffers out of one colour and one depth texture and hands the attachments back by
 * index. The forms that take formats first create both textures, with flags derived from the
 * sample count, and every public form ends in one private helper. That helper's last argument
 * decides whether the frame buffer owns its textures, and so whether they go with it on
 * destruction or stay with the caller.
 */
#include "engine/render/frame_buffer.h"

#include "engine/render/kit_release.h"
#include "foundation/format.h"

namespace qv {

namespace {

// Only the exact counts match and nothing is rounded: aa 3 or 0 gives a plain render target with
// one sample.
uint64_t RenderTargetFlags(int aa) {
	switch (aa) {
	case 2:
		return BGFX_TEXTURE_RT_MSAA_X2;
	case 4:
		return BGFX_TEXTURE_RT_MSAA_X4;
	case 8:
		return BGFX_TEXTURE_RT_MSAA_X8;
	case 16:
		return BGFX_TEXTURE_RT_MSAA_X16;
	default:
		return BGFX_TEXTURE_RT;
	}
}

// The work of the public forms: textures named after the frame buffer when it owns them.
FrameBuffer CreateFrameBuffer(bgfx::TextureHandle color, bgfx::TextureHandle depth, const char *name,
                              bool owns_textures) {
	// Borrowed textures keep the names their owner gave them.
	if (owns_textures) {
		bgfx::setName(color, format("FrameBuffer.color (%1)").arg(name).c_str());
		bgfx::setName(depth, format("FrameBuffer.depth (%1)").arg(name).c_str());
	}
	// The order is relied on below: GetColorTexture asks for attachment 0 and GetDepthTexture for
	// attachment 1.
	const bgfx::TextureHandle attachments[2] = {color, depth};
	FrameBuffer frame_buffer = {bgfx::createFrameBuffer(2, attachments, owns_textures)};
	bgfx::setName(frame_buffer.handle, format("FrameBuffer (%1)").arg(name).c_str());
	return frame_buffer;
}

} // namespace

FrameBuffer CreateFrameBuffer(const Texture &color, const Texture &depth, const char *name) {
	return CreateFrameBuffer(color.handle, depth.handle, name, false);
}

FrameBuffer CreateFrameBuffer(bgfx::TextureFormat::Enum color_format, bgfx::TextureFormat::Enum depth_format, int aa,
                              const char *name) {
	const uint64_t flags = RenderTargetFlags(aa);
	const bgfx::TextureHandle color =
	    bgfx::createTexture2D(bgfx::BackbufferRatio::Equal, false, 1, color_format, flags);
	// Shares the colour texture's sample flags, since attachments of one frame buffer must agree
	// on their sample count.
	const bgfx::TextureHandle depth =
	    bgfx::createTexture2D(bgfx::BackbufferRatio::Equal, false, 1, depth_format, flags | BGFX_TEXTURE_RT_WRITE_ONLY);
	return CreateFrameBuffer(color, depth, name, true);
}

FrameBuffer CreateFrameBuffer(int width, int height, bgfx::TextureFormat::Enum color_format,
                              bgfx::TextureFormat::Enum depth_format, int aa, const char *name) {
	const uint64_t flags = RenderTargetFlags(aa);
	const uint16_t w = uint16_t(width), h = uint16_t(height);
	const bgfx::TextureHandle color = bgfx::createTexture2D(w, h, false, 1, color_format, flags, nullptr);
	const bgfx::TextureHandle depth =
	    bgfx::createTexture2D(w, h, false, 1, depth_format, flags | BGFX_TEXTURE_RT_WRITE_ONLY, nullptr);
	return CreateFrameBuffer(color, depth, name, true);
}

Texture GetColorTexture(const FrameBuffer &frame_buffer) { return {0, bgfx::getTexture(frame_buffer.handle, 0)}; }

Texture GetDepthTexture(const FrameBuffer &frame_buffer) { return {0, bgfx::getTexture(frame_buffer.handle, 1)}; }

void DestroyFrameBuffer(FrameBuffer &frame_buffer) {
	// The release works on a local copy, so the caller's value is left as it was and its handle
	// number does not tell that the frame buffer is gone.
	bgfx::FrameBufferHandle handle = frame_buffer.handle;
	ReleaseKitHandle(handle);
}

} // namespace qv
