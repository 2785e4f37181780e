// IntRect arithmetic as scripts see it: signed 32-bit two's complement that wraps, where the engine's
// Rect<int> templates leave overflow undefined; and a rectangle's position as GetX, GetY, SetX and SetY
// give it to scripts.
#pragma once

#include "binding/adapters/vector.h"
#include "foundation/math/rect.h"

namespace qv::bind {

inline int GetWidth(const Rect<int> &rect) { return wrapping_sub(rect.ex, rect.sx); }
inline int GetHeight(const Rect<int> &rect) { return wrapping_sub(rect.ey, rect.sy); }
inline void SetWidth(Rect<int> &rect, int width) { rect.ex = wrapping_add(rect.sx, width); }
inline void SetHeight(Rect<int> &rect, int height) { rect.ey = wrapping_add(rect.sy, height); }

// Sizes only, each in the wrapping arithmetic above.
inline bool FitsInside(const Rect<int> &a, const Rect<int> &b) {
	return GetWidth(a) <= GetWidth(b) && GetHeight(a) <= GetHeight(b);
}

inline Rect<int> Grow(const Rect<int> &rect, int border) {
	return {wrapping_sub(rect.sx, border), wrapping_sub(rect.sy, border), wrapping_add(rect.ex, border),
	        wrapping_add(rect.ey, border)};
}

inline Rect<int> Offset(const Rect<int> &rect, int x, int y) {
	return {wrapping_add(rect.sx, x), wrapping_add(rect.sy, y), wrapping_add(rect.ex, x), wrapping_add(rect.ey, y)};
}

inline Rect<int> Crop(const Rect<int> &rect, int left, int top, int right, int bottom) {
	return {wrapping_add(rect.sx, left), wrapping_add(rect.sy, top), wrapping_sub(rect.ex, right),
	        wrapping_sub(rect.ey, bottom)};
}

inline Rect<int> MakeRectFromWidthHeight(int x, int y, int w, int h) {
	return {x, y, wrapping_add(x, w), wrapping_add(y, h)};
}

// The size, as GetSize gives it.
inline tVec2<float> GetSize(const Rect<float> &rect) { return {GetWidth(rect), GetHeight(rect)}; }
inline tVec2<int> GetSize(const Rect<int> &rect) { return {GetWidth(rect), GetHeight(rect)}; }

// The start corner; the Set forms move the rectangle and keep its size.
template <typename T> T GetX(const Rect<T> &rect) { return rect.sx; }
template <typename T> T GetY(const Rect<T> &rect) { return rect.sy; }
inline void SetX(Rect<float> &rect, float x) {
	rect.ex = rect.ex - rect.sx + x;
	rect.sx = x;
}
inline void SetY(Rect<float> &rect, float y) {
	rect.ey = rect.ey - rect.sy + y;
	rect.sy = y;
}
inline void SetX(Rect<int> &rect, int x) {
	rect.ex = wrapping_add(GetWidth(rect), x);
	rect.sx = x;
}
inline void SetY(Rect<int> &rect, int y) {
	rect.ey = wrapping_add(GetHeight(rect), y);
	rect.sy = y;
}

} // namespace qv::bind
