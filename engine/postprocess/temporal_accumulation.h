// A work target blended over its own history, following each pixel's velocity back to where it was.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"

namespace qv {

struct TemporalAccumulation {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_previous = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_current = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr1 = BGFX_INVALID_HANDLE;
};

TemporalAccumulation _CreateTemporalAccumulation(const Reader &ir, const ReadProvider &ip, const char *path);
TemporalAccumulation CreateTemporalAccumulationFromFile(const char *path);
TemporalAccumulation CreateTemporalAccumulationFromAssets(const char *path);
bool IsValid(const TemporalAccumulation &pass);
void DestroyTemporalAccumulation(TemporalAccumulation &pass);

// The caller sets "uAAAParams" (its [0].z the weight of the current frame) just before.
void ComputeTemporalAccumulation(uint16_t &view_id, const Rect<int> &rect, const Texture &current,
                                 const Texture &previous, const Texture &attr1, bgfx::FrameBufferHandle frame_buffer,
                                 const TemporalAccumulation &pass);

} // namespace qv
