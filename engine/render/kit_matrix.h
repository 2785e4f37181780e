// Engine matrices in the kit's layout: column order, the element of row r and column c at c x rows + r.
#pragma once

#include <array>

#include "foundation/math/mat3.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"

namespace qv {

std::array<float, 16> to_bgfx(const Mat44 &m);
std::array<float, 16> to_bgfx(const Mat4 &m); // with the row (0, 0, 0, 1) below
std::array<float, 9> to_bgfx(const Mat3 &m);

// The world matrix of the next submit.
void SetTransform(const Mat4 &world);

} // namespace qv
