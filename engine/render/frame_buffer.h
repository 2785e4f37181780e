// Render targets: kit frame buffers with one colour and one depth attachment, as a plain value (copies name
// the same kit frame buffer). The kit's failures come back as invalid handles.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"

namespace qv {

// The kit's invalid frame-buffer handle as a read-only object, for code that hands out its address.
inline constexpr bgfx::FrameBufferHandle InvalidFrameBufferHandle = BGFX_INVALID_HANDLE;

struct FrameBuffer {
	bgfx::FrameBufferHandle handle = BGFX_INVALID_HANDLE;
};

// Over two render-target textures that stay the caller's.
FrameBuffer CreateFrameBuffer(const Texture &color, const Texture &depth, const char *name);
// Owning two new textures of the back buffer's size, which follow it on reset. aa 2, 4, 8 or 16 asks for
// that many samples; any other value for none. The depth texture is write-only.
FrameBuffer CreateFrameBuffer(bgfx::TextureFormat::Enum color_format, bgfx::TextureFormat::Enum depth_format, int aa,
                              const char *name);
// The same at a fixed size (cut to 16 bits).
FrameBuffer CreateFrameBuffer(int width, int height, bgfx::TextureFormat::Enum color_format,
                              bgfx::TextureFormat::Enum depth_format, int aa, const char *name);

// Attachment 0 and 1, with flags 0.
Texture GetColorTexture(const FrameBuffer &frame_buffer);
Texture GetDepthTexture(const FrameBuffer &frame_buffer);

// Releases the kit frame buffer (and the textures it owns) while the renderer is up; the value keeps its
// old handle number.
void DestroyFrameBuffer(FrameBuffer &frame_buffer);

} // namespace qv
