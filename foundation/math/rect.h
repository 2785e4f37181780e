// Axis-aligned rectangle between a start corner (sx, sy) and an end corner (ex, ey), for float and int.
// Nothing keeps the start below the end: every function works on the fields as they are.
#pragma once
#include "foundation/math/vector.h"

namespace qv {

template <typename T> struct Rect {
	Rect() = default; // fields left uninitialised
	constexpr Rect(T x, T y) : sx(x), sy(y), ex(x), ey(y) {}
	constexpr Rect(T sx_, T sy_, T ex_, T ey_) : sx(sx_), sy(sy_), ex(ex_), ey(ey_) {}

	T sx, sy, ex, ey;
};

// The type of a width or height: nothing keeps an int rectangle's corners closer than an int spans (a script's
// IntRect(0, -2147483648, 100, 0) is 2^31 high), so its extents are 64-bit.
template <typename T> using RectExtent = std::conditional_t<std::is_integral_v<T>, int64_t, T>;

template <typename T> Rect<T> MakeRectFromWidthHeight(T x, T y, T w, T h) { return {x, y, x + w, y + h}; }
template <typename T> RectExtent<T> GetWidth(const Rect<T> &rect) { return RectExtent<T>(rect.ex) - rect.sx; }
template <typename T> RectExtent<T> GetHeight(const Rect<T> &rect) { return RectExtent<T>(rect.ey) - rect.sy; }
template <typename T> void SetWidth(Rect<T> &rect, std::type_identity_t<T> width) { rect.ex = rect.sx + width; }
template <typename T> void SetHeight(Rect<T> &rect, std::type_identity_t<T> height) { rect.ey = rect.sy + height; }

// A coordinate in the rectangle's component type (float to int truncates toward zero).
template <typename T, typename C> T RectCoordinate(C c) {
	if constexpr (std::is_same_v<T, int> && std::is_floating_point_v<C>)
		return TruncToInt(c);
	else
		return T(c);
}

// Strictly inside: points on the border are outside. Only x and y of v are read.
template <typename T, typename V> bool Inside(const Rect<T> &rect, const V &v) {
	const T x = RectCoordinate<T>(v.x), y = RectCoordinate<T>(v.y);
	return rect.sx < x && x < rect.ex && rect.sy < y && y < rect.ey;
}

// Sizes only: positions are not compared.
template <typename T> bool FitsInside(const Rect<T> &a, const Rect<T> &b) {
	return GetWidth(a) <= GetWidth(b) && GetHeight(a) <= GetHeight(b);
}

// Rectangles that only share an edge intersect.
template <typename T> bool Intersects(const Rect<T> &a, const Rect<T> &b) {
	return !(a.ex < b.sx || a.ey < b.sy || a.sx > b.ex || a.sy > b.ey);
}

// The common part of overlapping rectangles; along an axis where they are disjoint, the gap between them.
template <typename T> Rect<T> Intersection(const Rect<T> &a, const Rect<T> &b) {
	const T sx = Max(a.sx, b.sx), sy = Max(a.sy, b.sy), ex = Min(a.ex, b.ex), ey = Min(a.ey, b.ey);
	return {Min(sx, ex), Min(sy, ey), Max(sx, ex), Max(sy, ey)};
}

template <typename T> Rect<T> Grow(const Rect<T> &rect, std::type_identity_t<T> border) {
	return {rect.sx - border, rect.sy - border, rect.ex + border, rect.ey + border};
}

template <typename T> Rect<T> Offset(const Rect<T> &rect, std::type_identity_t<T> x, std::type_identity_t<T> y) {
	return {rect.sx + x, rect.sy + y, rect.ex + x, rect.ey + y};
}

template <typename T>
Rect<T> Crop(const Rect<T> &rect, std::type_identity_t<T> left, std::type_identity_t<T> top,
             std::type_identity_t<T> right, std::type_identity_t<T> bottom) {
	return {rect.sx + left, rect.sy + top, rect.ex - right, rect.ey - bottom};
}

inline Rect<float> ToFloatRect(const Rect<int> &rect) {
	return {float(rect.sx), float(rect.sy), float(rect.ex), float(rect.ey)};
}

inline Rect<int> ToIntRect(const Rect<float> &rect) {
	return {TruncToInt(rect.sx), TruncToInt(rect.sy), TruncToInt(rect.ex), TruncToInt(rect.ey)};
}

} // namespace qv
