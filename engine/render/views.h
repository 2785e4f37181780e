// Kit views set up for a camera: clear, rectangle, view and projection. The view id is the caller's.
#pragma once

#include <cstdint>

#include "foundation/math/color.h"
#include "foundation/math/mat4.h"

namespace qv {

// Pixel space over w x h: (0, 0) at the lower-left corner when y_up, at the upper-left one otherwise.
void SetView2D(uint16_t id, int x, int y, int w, int h, float znear, float zfar, uint16_t clear_flags,
               const Color &clear_color, float depth, uint8_t stencil, bool y_up);
// An aspect ratio of exactly (0, 0) is taken from the rectangle as (w / h, 1).
void SetViewPerspective(uint16_t id, int x, int y, int w, int h, const Mat4 &world, float znear, float zfar,
                        float zoom_factor, uint16_t clear_flags, const Color &clear_color, float depth, uint8_t stencil,
                        const tVec2<float> &aspect_ratio);
void SetViewOrthographic(uint16_t id, int x, int y, int w, int h, const Mat4 &world, float znear, float zfar,
                         float size, uint16_t clear_flags, const Color &clear_color, float depth, uint8_t stencil,
                         const tVec2<float> &aspect_ratio);

} // namespace qv
