// Temporal anti-aliasing: the frame resolved against the previous one, and the sub-pixel jitter sequences.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector.h"

namespace qv {

struct TAA {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_color = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_prv_color = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr1 = BGFX_INVALID_HANDLE;
};

TAA _CreateTAA(const Reader &ir, const ReadProvider &ip, const char *path);
TAA CreateTAAFromFile(const char *path);
TAA CreateTAAFromAssets(const char *path);
bool IsValid(const TAA &taa);
void DestroyTAA(TAA &taa);

// The caller sets "uAAAParams" (its [0].z the history weight) just before.
void ApplyTAA(uint16_t &view_id, const Rect<int> &rect, const Texture &color, const Texture &previous_color,
              const Texture &attr0, const Texture &attr1, bgfx::FrameBufferHandle frame_buffer, const TAA &taa);

// Entries in [-1, 1] of constant tables, by frame & 7 or frame & 15.
tVec2<float> TAAProjectionJitter8(int frame);
tVec2<float> TAAProjectionJitter16(int frame);
tVec2<float> TAAHaltonJitter8(int frame);
tVec2<float> TAAHaltonJitter16(int frame);

} // namespace qv
