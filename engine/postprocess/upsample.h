// A reduced-size result brought to full size, each pixel taking the low-resolution neighbour that matches it
// best in depth and normal.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"

namespace qv {

struct Upsample {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_input = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr_lo = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr_hi = BGFX_INVALID_HANDLE;
};

Upsample _CreateUpsample(const Reader &ir, const ReadProvider &ip, const char *path);
Upsample CreateUpsampleFromFile(const char *path);
Upsample CreateUpsampleFromAssets(const char *path);
bool IsValid(const Upsample &pass);
void DestroyUpsample(Upsample &pass);

void ComputeUpsample(uint16_t &view_id, const Rect<int> &rect, const Texture &input, const Texture &attr_lo,
                     const Texture &attr_hi, bgfx::FrameBufferHandle frame_buffer, const Upsample &pass);

} // namespace qv
