// Half-size copies of the colour (averaged), attr0 and depth (nearest), into targets of its own.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/render_buffer_factory.h"
#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"

namespace qv {

struct Downsample {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_color = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_depth = BGFX_INVALID_HANDLE;
	bgfx::FrameBufferHandle framebuffer = BGFX_INVALID_HANDLE; // owns the three textures
	Texture color, attr0, depth;
};

Downsample _CreateDownsample(const Reader &ir, const ReadProvider &ip, const char *path,
                             const RenderBufferResourceFactory &factory);
Downsample CreateDownsampleFromFile(const char *path, const RenderBufferResourceFactory &factory);
Downsample CreateDownsampleFromAssets(const char *path, const RenderBufferResourceFactory &factory);
bool IsValid(const Downsample &pass);
void DestroyDownsample(Downsample &pass);

// Into the pass's own frame buffer; rect is in its (half-size) pixels.
void ComputeDownsample(uint16_t &view_id, const Rect<int> &rect, const Texture &color, const Texture &attr0,
                       const Texture &depth, const Downsample &pass);

} // namespace qv
