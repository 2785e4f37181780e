// Colour smeared along each pixel's screen velocity.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"

namespace qv {

struct MotionBlur {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_color = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr1 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_noise = BGFX_INVALID_HANDLE;
};

MotionBlur _CreateMotionBlur(const Reader &ir, const ReadProvider &ip, const char *path);
MotionBlur CreateMotionBlurFromFile(const char *path);
MotionBlur CreateMotionBlurFromAssets(const char *path);
bool IsValid(const MotionBlur &motion_blur);
void DestroyMotionBlur(MotionBlur &motion_blur);

// The caller sets "uAAAParams" (its [0].w the velocity scale) just before.
void ApplyMotionBlur(uint16_t &view_id, const Rect<int> &rect, const Texture &color, const Texture &attr0,
                     const Texture &attr1, const Texture &noise, bgfx::FrameBufferHandle output,
                     const MotionBlur &motion_blur);

} // namespace qv
