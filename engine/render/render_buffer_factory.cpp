/*
 * Supplies the two ways of making render targets, each as a pair of callbacks with the same
 * signatures, so that a caller can switch between a fixed base size and the back buffer's without
 * other changes. The fixed kind works out pixel sizes itself, while the other passes the ratio on
 * to the kit.
 */
#include "engine/render/render_buffer_factory.h"

namespace qv {

int BackbufferRatioDivisor(bgfx::BackbufferRatio::Enum ratio) {
	switch (ratio) {
	case bgfx::BackbufferRatio::Half:
		return 2;
	case bgfx::BackbufferRatio::Quarter:
		return 4;
	case bgfx::BackbufferRatio::Eighth:
		return 8;
	case bgfx::BackbufferRatio::Sixteenth:
		return 16;
	default:
		return 1;
	}
}

RenderBufferResourceFactory RenderBufferResourceFactory::Custom(uint16_t width, uint16_t height) {
	// Starts from the base size on each call, since the kit scales w and h in place: 1280 x 720 at
	// Quarter becomes 320 x 180. It is captured by value below, so the callbacks outlive this
	// function.
	auto scaled = [width, height](bgfx::BackbufferRatio::Enum ratio, uint16_t &w, uint16_t &h) {
		w = width;
		h = height;
		bgfx::getTextureSizeFromRatio(ratio, w, h);
	};
	RenderBufferResourceFactory factory;
	factory.texture2d = [scaled](bgfx::BackbufferRatio::Enum ratio, bool has_mips, uint16_t num_layers,
	                             bgfx::TextureFormat::Enum format, uint64_t flags) {
		uint16_t w, h;
		scaled(ratio, w, h);
		return bgfx::createTexture2D(w, h, has_mips, num_layers, format, flags, nullptr);
	};
	factory.framebuffer = [scaled](bgfx::BackbufferRatio::Enum ratio, bgfx::TextureFormat::Enum format,
	                               uint64_t flags) {
		uint16_t w, h;
		scaled(ratio, w, h);
		// The kit attaches only textures created as render targets; an MSAA value already says so,
		// and adding the plain flag to it would alter the sample count bits.
		if ((flags & BGFX_TEXTURE_RT_MSAA_MASK) == 0)
			flags |= BGFX_TEXTURE_RT;
		const bgfx::TextureHandle texture = bgfx::createTexture2D(w, h, false, 1, format, flags, nullptr);
		return bgfx::createFrameBuffer(1, &texture, true);
	};
	return factory;
}

RenderBufferResourceFactory RenderBufferResourceFactory::Backbuffer() {
	RenderBufferResourceFactory factory;
	factory.texture2d = [](bgfx::BackbufferRatio::Enum ratio, bool has_mips, uint16_t num_layers,
	                       bgfx::TextureFormat::Enum format, uint64_t flags) {
		return bgfx::createTexture2D(ratio, has_mips, num_layers, format, flags);
	};
	factory.framebuffer = [](bgfx::BackbufferRatio::Enum ratio, bgfx::TextureFormat::Enum format, uint64_t flags) {
		return bgfx::createFrameBuffer(ratio, format, flags);
	};
	return factory;
}

} // namespace qv
