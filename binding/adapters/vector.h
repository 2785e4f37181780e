// iVec2 arithmetic as scripts see it: signed 32-bit two's complement that wraps on addition, subtraction
// and multiplication, where the engine's int operators and functions leave overflow undefined; and the
// scalar forms of Abs.
#pragma once

#include "foundation/math/vector.h"

namespace qv::bind {

inline int wrap(unsigned v) { return int(v); }
inline int wrapping_add(int a, int b) { return wrap(unsigned(a) + unsigned(b)); }
inline int wrapping_sub(int a, int b) { return wrap(unsigned(a) - unsigned(b)); }
inline int wrapping_mul(int a, int b) { return wrap(unsigned(a) * unsigned(b)); }

inline tVec2<int> wrapping_add(const tVec2<int> &a, const tVec2<int> &b) {
	return {wrapping_add(a.x, b.x), wrapping_add(a.y, b.y)};
}
inline tVec2<int> wrapping_add(const tVec2<int> &a, int k) { return wrapping_add(a, {k, k}); }
inline tVec2<int> wrapping_sub(const tVec2<int> &a, const tVec2<int> &b) {
	return {wrapping_sub(a.x, b.x), wrapping_sub(a.y, b.y)};
}
inline tVec2<int> wrapping_sub(const tVec2<int> &a, int k) { return wrapping_sub(a, {k, k}); }
inline tVec2<int> wrapping_mul(const tVec2<int> &a, const tVec2<int> &b) {
	return {wrapping_mul(a.x, b.x), wrapping_mul(a.y, b.y)};
}
inline tVec2<int> wrapping_mul(const tVec2<int> &a, int k) { return wrapping_mul(a, {k, k}); }

inline int Dot(const tVec2<int> &a, const tVec2<int> &b) { return wrapping_add(wrapping_mul(a.x, b.x), wrapping_mul(a.y, b.y)); }
inline tVec2<int> Reverse(const tVec2<int> &v) { return wrapping_sub(tVec2<int>::Zero, v); }
inline int Len2(const tVec2<int> &v) { return Dot(v, v); }
inline int Dist2(const tVec2<int> &a, const tVec2<int> &b) { return Len2(wrapping_sub(b, a)); }
// The square root of the wrapped square in float, truncated toward zero (0 for a square that wrapped negative).
inline int Len(const tVec2<int> &v) { return TruncToInt(Sqrt(float(Len2(v)))); }
inline int Dist(const tVec2<int> &a, const tVec2<int> &b) { return Len(wrapping_sub(b, a)); }
// Unchanged below length 1, else divided by the length with truncation toward zero.
inline tVec2<int> Normalize(const tVec2<int> &v) {
	const int l = Len(v);
	return l >= 1 ? v / l : v;
}

inline float Abs(float v) { return v < 0.f ? -v : v; }
inline int Abs(int v) { return v < 0 ? wrapping_sub(0, v) : v; }

} // namespace qv::bind
