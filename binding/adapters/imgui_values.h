// Dear ImGui's vectors as scripts pass them: an ImVec2 is a Vec2's x and y (copied both ways), an ImVec4
// taken by value or reference is a Color's r, g, b, a, and a pointer to a constant ImVec4 is the address of a
// Vec4 box's own components.
#pragma once

#include <cstddef>

#include <imgui.h>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"

namespace qv::bind {

inline ImVec2 ToImVec2(const tVec2<float> &v) { return ImVec2(v.x, v.y); }
inline tVec2<float> ToVec2(const ImVec2 &v) { return tVec2<float>(v.x, v.y); }
inline ImVec4 ToImVec4(const Color &c) { return ImVec4(c.r, c.g, c.b, c.a); }

static_assert(sizeof(Vec4) == sizeof(ImVec4) && offsetof(Vec4, x) == offsetof(ImVec4, x) &&
                  offsetof(Vec4, w) == offsetof(ImVec4, w),
              "a Vec4's components are read in place as an ImVec4");
inline const ImVec4 *ImVec4Of(const Vec4 *v) { return reinterpret_cast<const ImVec4 *>(v); }

} // namespace qv::bind
