// How the passes of a pipeline make their render targets: in the same words (back-buffer ratio, format,
// flags) whether the base size is fixed or the back buffer's.
#pragma once

#include <cstdint>
#include <functional>

#include <bgfx/bgfx.h>

namespace qv {

struct RenderBufferResourceFactory {
	std::function<bgfx::TextureHandle(bgfx::BackbufferRatio::Enum ratio, bool has_mips, uint16_t num_layers,
	                                  bgfx::TextureFormat::Enum format, uint64_t flags)>
	    texture2d;
	// One colour attachment, destroyed with the frame buffer.
	std::function<bgfx::FrameBufferHandle(bgfx::BackbufferRatio::Enum ratio, bgfx::TextureFormat::Enum format,
	                                      uint64_t flags)>
	    framebuffer;

	// Targets of width x height scaled by the ratio (each side at least 1). A frame buffer whose flags have
	// no MSAA render-target value (bits 36 to 38) gets the plain render-target flag.
	static RenderBufferResourceFactory Custom(uint16_t width, uint16_t height);
	// Targets the kit sizes from the back buffer and resizes on reset.
	static RenderBufferResourceFactory Backbuffer();
};

// Half 2, Quarter 4, Eighth 8, Sixteenth 16, any other 1.
int BackbufferRatioDivisor(bgfx::BackbufferRatio::Enum ratio);

} // namespace qv
