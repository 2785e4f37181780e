/*
 * Defines the shared vector constants and the out-of-line functions on the vector types. Many
 * functions apply the scalar function of the same name to each component, so their handling of
 * NaN, bounds and rounding is decided there. Lengths start from a sum of squares, and Dist,
 * Normalize and ClampLen build on them. The functions keep no state of their own; the random
 * vectors take their values from FRRand, one call per component.
 */
#include "foundation/math/vector.h"

#include "foundation/math/random.h"

namespace qv {

// The constructors are constexpr and the arguments literals, so these constants are set before any
// dynamic initialiser runs and other globals may use them.
template <> const tVec2<float> tVec2<float>::Zero{0.f, 0.f};
template <> const tVec2<float> tVec2<float>::One{1.f, 1.f};
template <> const tVec2<int> tVec2<int>::Zero{0, 0};
template <> const tVec2<int> tVec2<int>::One{1, 1};

const Vec3 Vec3::Zero{0.f, 0.f, 0.f};
const Vec3 Vec3::One{1.f, 1.f, 1.f};
const Vec3 Vec3::Min{-3.40282347e38f, -3.40282347e38f, -3.40282347e38f};
const Vec3 Vec3::Max{3.40282347e38f, 3.40282347e38f, 3.40282347e38f};
const Vec3 Vec3::Left{-1.f, 0.f, 0.f};
const Vec3 Vec3::Right{1.f, 0.f, 0.f};
const Vec3 Vec3::Up{0.f, 1.f, 0.f};
const Vec3 Vec3::Down{0.f, -1.f, 0.f};
const Vec3 Vec3::Front{0.f, 0.f, 1.f};
const Vec3 Vec3::Back{0.f, 0.f, -1.f};

const Vec4 Vec4::Zero{0.f, 0.f, 0.f, 0.f};
const Vec4 Vec4::One{1.f, 1.f, 1.f, 1.f};

// The float divisor keeps this out of integer division, and nothing is clamped: 51 gives 0.2 and
// 510 gives 2.
Vec3 Vec3I(int x, int y, int z) { return {x / 255.f, y / 255.f, z / 255.f}; }
Vec4 Vec4I(int x, int y, int z, int w) { return {x / 255.f, y / 255.f, z / 255.f, w / 255.f}; }
Vec4 Vec4I(int x, int y, int z) { return {x / 255.f, y / 255.f, z / 255.f, 1.f}; }
Vec3 Deg3(float x, float y, float z) { return {Deg(x), Deg(y), Deg(z)}; }
Vec3 Rad3(float x, float y, float z) { return {x, y, z}; }

// The bound is inclusive, so e = 0 asks for equal components. A NaN difference fails the test,
// which also makes two infinities of the same sign unequal.
bool AlmostEqual(const Vec3 &a, const Vec3 &b, float e) {
	return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e;
}

bool AlmostEqual(const Vec4 &a, const Vec4 &b, float e) {
	return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e &&
	       std::fabs(a.w - b.w) <= e;
}

template <> float Len(const tVec2<float> &v) { return Sqrt(Len2(v)); }
// The squares are summed in int before the conversion, so x² + y² must fit in an int. (1, 1) has
// length 1, truncated from 1.414.
template <> int Len(const tVec2<int> &v) { return TruncToInt(Sqrt(float(Len2(v)))); }
float Len(const Vec3 &v) { return Sqrt(Len2(v)); }
template <> float Dist(const tVec2<float> &a, const tVec2<float> &b) { return Len(b - a); }
template <> int Dist(const tVec2<int> &a, const tVec2<int> &b) { return Len(b - a); }
float Dist(const Vec3 &a, const Vec3 &b) { return Len(b - a); }

tVec2<float> Normalize(const tVec2<float> &v) {
	const float l = Len(v);
	return l > 0.f ? v / l : v;
}

// Both the length and the quotients are truncated: (0, -7) gives (0, -1), while (3, 4) has length
// 5 and gives (0, 0).
tVec2<int> Normalize(const tVec2<int> &v) {
	const int l = Len(v);
	return l >= 1 ? v / l : v;
}

Vec3 Normalize(const Vec3 &v) {
	const float l = Len(v);
	return l > 0.f ? v / l : v;
}

// w counts toward the length like the other three components.
Vec4 Normalize(const Vec4 &v) {
	const float l = Sqrt(Dot(v, v));
	return l > 0.f ? v / l : v;
}

Vec3 Inverse(const Vec3 &v) { return {1.f / v.x, 1.f / v.y, 1.f / v.z}; }

tVec2<float> Min(const tVec2<float> &a, const tVec2<float> &b) { return {Min(a.x, b.x), Min(a.y, b.y)}; }
tVec2<int> Min(const tVec2<int> &a, const tVec2<int> &b) { return {Min(a.x, b.x), Min(a.y, b.y)}; }
Vec3 Min(const Vec3 &a, const Vec3 &b) { return {Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)}; }
tVec2<float> Max(const tVec2<float> &a, const tVec2<float> &b) { return {Max(a.x, b.x), Max(a.y, b.y)}; }
tVec2<int> Max(const tVec2<int> &a, const tVec2<int> &b) { return {Max(a.x, b.x), Max(a.y, b.y)}; }
Vec3 Max(const Vec3 &a, const Vec3 &b) { return {Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)}; }

// A negative zero is not below 0, so it keeps its sign here.
static float AbsOf(float c) { return c < 0.f ? -c : c; }
Vec3 Abs(const Vec3 &v) { return {AbsOf(v.x), AbsOf(v.y), AbsOf(v.z)}; }
Vec4 Abs(const Vec4 &v) { return {AbsOf(v.x), AbsOf(v.y), AbsOf(v.z), AbsOf(v.w)}; }

Vec3 Sign(const Vec3 &v) { return {std::copysign(1.f, v.x), std::copysign(1.f, v.y), std::copysign(1.f, v.z)}; }
Vec3 Floor(const Vec3 &v) { return {Floor(v.x), Floor(v.y), Floor(v.z)}; }
Vec3 Ceil(const Vec3 &v) { return {Ceil(v.x), Ceil(v.y), Ceil(v.z)}; }

Vec3 Clamp(const Vec3 &v, float min, float max) {
	return {Clamp(v.x, min, max), Clamp(v.y, min, max), Clamp(v.z, min, max)};
}

Vec3 Clamp(const Vec3 &v, const Vec3 &min, const Vec3 &max) {
	return {Clamp(v.x, min.x, max.x), Clamp(v.y, min.y, max.y), Clamp(v.z, min.z, max.z)};
}

Vec3 ClampLen(const Vec3 &v, float min, float max) {
	const float l = Len(v);
	return v * (Clamp(l, min, max) / l);
}

// Unlike the scalar Quantize, which floors, this rounds toward zero: with q = 2, -7.9 becomes
// -3.95, then -3, then -6, where flooring would give -8. The quotient saturates at the int range.
static float QuantizeToward0(float c, float q) { return q == 0.f ? c : float(TruncToInt(c / q)) * q; }

Vec3 Quantize(const Vec3 &v, float q) { return Quantize(v, q, q, q); }

Vec3 Quantize(const Vec3 &v, float qx, float qy, float qz) {
	return {QuantizeToward0(v.x, qx), QuantizeToward0(v.y, qy), QuantizeToward0(v.z, qz)};
}

// Dividing by Dot(n, n) lets n have any non-zero length: v = (1, -1, 0) and n = (0, 2, 0) give a
// factor of -1 and the result (1, 1, 0).
Vec3 Reflect(const Vec3 &v, const Vec3 &n) { return v - n * (2.f * Dot(v, n) / Dot(n, n)); }

Vec3 Refract(const Vec3 &v, const Vec3 &n, float k_in, float k_out) {
	const float k = k_in / k_out;
	return v * k + n * (k - 1.f);
}

// A v perpendicular to d has a product of 0 and is reversed too.
Vec3 FaceForward(const Vec3 &v, const Vec3 &d) { return Dot(v, d) < 0.f ? v : Reverse(v); }

// Components that truncate to the same tenth hash alike: 0.12 and 0.19 both become 1, and
// everything strictly between -0.1 and 0.1 becomes 0. Going through uint32_t makes negative values
// and overflowing products wrap modulo 2^32.
uint32_t Hash(const Vec3 &v) {
	const uint32_t ix = uint32_t(TruncToInt(v.x * 10.f)), iy = uint32_t(TruncToInt(v.y * 10.f)),
	               iz = uint32_t(TruncToInt(v.z * 10.f));
	return ix * 0x8DA6B343u + iy * 0xD8163841u + iz * 0xCB1AB31Fu;
}

Vec3 RandomVec3(float min, float max) { return RandomVec3(Vec3(min), Vec3(max)); }

// Each component is its own statement: the draws must happen x first.
Vec3 RandomVec3(const Vec3 &min, const Vec3 &max) {
	Vec3 v;
	v.x = FRRand(min.x, max.x);
	v.y = FRRand(min.y, max.y);
	v.z = FRRand(min.z, max.z);
	return v;
}

Vec4 RandomVec4(float min, float max) { return RandomVec4(Vec4(min), Vec4(max)); }

Vec4 RandomVec4(const Vec4 &min, const Vec4 &max) {
	Vec4 v;
	v.x = FRRand(min.x, max.x);
	v.y = FRRand(min.y, max.y);
	v.z = FRRand(min.z, max.z);
	v.w = FRRand(min.w, max.w);
	return v;
}

Vec3 CubicInterpolate(const Vec3 &y0, const Vec3 &y1, const Vec3 &y2, const Vec3 &y3, float t) {
	return {CubicInterpolate(y0.x, y1.x, y2.x, y3.x, t), CubicInterpolate(y0.y, y1.y, y2.y, y3.y, t),
	        CubicInterpolate(y0.z, y1.z, y2.z, y3.z, t)};
}

} // namespace qv
