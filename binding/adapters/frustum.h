// The frustum's planes by their script names (the engine's Frustum is an array of six planes), and the
// point form of TestVisibility with the one point a script can pass.
#pragma once

#include "binding/runtime/guarded.h"
#include "foundation/math/frustum.h"

namespace qv::bind {

inline Vec4 GetTop(const Frustum &f) { return f[0]; }
inline Vec4 GetBottom(const Frustum &f) { return f[1]; }
inline Vec4 GetLeft(const Frustum &f) { return f[2]; }
inline Vec4 GetRight(const Frustum &f) { return f[3]; }
inline Vec4 GetNear(const Frustum &f) { return f[4]; }
inline Vec4 GetFar(const Frustum &f) { return f[5]; }
inline void SetTop(Frustum &f, const Vec4 &plane) { f[0] = plane; }
inline void SetBottom(Frustum &f, const Vec4 &plane) { f[1] = plane; }
inline void SetLeft(Frustum &f, const Vec4 &plane) { f[2] = plane; }
inline void SetRight(Frustum &f, const Vec4 &plane) { f[3] = plane; }
inline void SetNear(Frustum &f, const Vec4 &plane) { f[4] = plane; }
inline void SetFar(Frustum &f, const Vec4 &plane) { f[5] = plane; }

// points is one Vec3: a count above 1 would read past it.
inline Visibility TestVisibility(const Frustum &frustum, uint32_t count, const Vec3 &points, float distance) {
	if (count > 1)
		refuse("incorrect value %u for argument 2 to function TestVisibility, expected 0 or 1 (one Vec3 holds one point)",
		       count);
	return qv::TestVisibility(frustum, count, &points, distance);
}

} // namespace qv::bind
