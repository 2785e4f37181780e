// Draw sort keys: the depth handed to the kit's submit, 1000 steps per unit of view depth from depth -100.
#pragma once

#include <cstdint>

#include "foundation/math/mat4.h"

namespace qv {

// max(depth + 100, 0) x 1000, truncated, saturating at 4294967295; 0 for NaN.
uint32_t ComputeSortKey(float view_depth);
uint32_t ComputeSortKeyFromWorld(const Vec3 &position, const Mat4 &view);
uint32_t ComputeSortKeyFromWorld(const Vec3 &position, const Mat4 &view, const Mat4 &model);

} // namespace qv
