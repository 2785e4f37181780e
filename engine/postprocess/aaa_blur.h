// The a-trous blur: three horizontal and vertical rounds of growing step, weighted by distance, depth and
// normal, back and forth between two frame buffers.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"

namespace qv {

struct AAABlur {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_dir = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_sigma = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_input = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
};

AAABlur _CreateAAABlur(const Reader &ir, const ReadProvider &ip, const char *path);
AAABlur CreateAAABlurFromFile(const char *path);
AAABlur CreateAAABlurFromAssets(const char *path);
bool IsValid(const AAABlur &pass);
void DestroyAAABlur(AAABlur &pass);

// Six views; the result ends in frame_buffer_a's colour.
void ComputeAAABlur(uint16_t &view_id, const Rect<int> &rect, const Texture &attr0,
                    bgfx::FrameBufferHandle frame_buffer_a, bgfx::FrameBufferHandle frame_buffer_b,
                    const AAABlur &pass);

} // namespace qv
