// iVec2 arithmetic as scripts see it: signed 32-bit two's complement that wraps on addition, subtraction
// and multiplication, where the engine's int operators leave overflow undefined.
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

} // namespace qv::bind
