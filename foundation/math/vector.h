// Small vector value types: tVec2 (float and int), Vec3 and Vec4, and the free functions on them.
// Left-handed space with Y up and Z forward; the usual cross product, so X × Y = Z.
#pragma once
#include "foundation/math/scalar.h"

#include <cstdint>
#include <type_traits>

namespace qv {

struct Vec3;
struct Vec4;

template <typename T> struct tVec2 {
	static const tVec2 Zero; // (0, 0)
	static const tVec2 One;  // (1, 1)

	constexpr tVec2() : x(0), y(0) {}
	constexpr tVec2(T x_, T y_) : x(x_), y(y_) {}
	// The int instance truncates toward zero, saturating at the int range.
	explicit tVec2(const Vec3 &v);
	explicit tVec2(const Vec4 &v);

	void Set(T x_, T y_) {
		x = x_;
		y = y_;
	}

	T x, y;
};

using iVec2 = tVec2<int>;

template <> const tVec2<float> tVec2<float>::Zero;
template <> const tVec2<float> tVec2<float>::One;
template <> const tVec2<int> tVec2<int>::Zero;
template <> const tVec2<int> tVec2<int>::One;

struct Vec3 {
	static const Vec3 Zero, One;
	static const Vec3 Min, Max; // the lowest and the largest finite float in each component
	static const Vec3 Left, Right, Up, Down, Front, Back;

	Vec3() = default; // components left uninitialised
	constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
	explicit constexpr Vec3(const float &v) : x(v), y(v), z(v) {}
	explicit constexpr Vec3(const tVec2<float> &v) : x(v.x), y(v.y), z(0.f) {}
	explicit constexpr Vec3(const tVec2<int> &v) : x(float(v.x)), y(float(v.y)), z(0.f) {}
	explicit constexpr Vec3(const Vec4 &v);

	void Set(float x_, float y_, float z_) {
		x = x_;
		y = y_;
		z = z_;
	}

	float x, y, z;
};

struct Color;
struct Mat4;

struct Vec4 {
	static const Vec4 Zero, One;

	Vec4() = default; // components left uninitialised
	constexpr Vec4(float x_, float y_, float z_, float w_ = 1.f) : x(x_), y(y_), z(z_), w(w_) {}
	explicit constexpr Vec4(float v) : x(v), y(v), z(v), w(v) {}
	explicit constexpr Vec4(const Vec3 &v, float w_ = 1.f) : x(v.x), y(v.y), z(v.z), w(w_) {}
	explicit constexpr Vec4(const tVec2<float> &v) : x(v.x), y(v.y), z(0.f), w(1.f) {}
	explicit constexpr Vec4(const tVec2<int> &v) : x(float(v.x)), y(float(v.y)), z(0.f), w(1.f) {}
	explicit Vec4(const Color &c); // the four channels copied unchanged

	void Set(float x_, float y_, float z_, float w_) {
		x = x_;
		y = y_;
		z = z_;
		w = w_;
	}
	// v becomes m · v with the translation scaled by w; w is unchanged (defined with Mat4).
	inline Vec4 &operator*=(const Mat4 &m);

	float x, y, z, w;
};

inline constexpr Vec3::Vec3(const Vec4 &v) : x(v.x), y(v.y), z(v.z) {}
template <> inline tVec2<float>::tVec2(const Vec3 &v) : x(v.x), y(v.y) {}
template <> inline tVec2<float>::tVec2(const Vec4 &v) : x(v.x), y(v.y) {}
template <> inline tVec2<int>::tVec2(const Vec3 &v) : x(TruncToInt(v.x)), y(TruncToInt(v.y)) {}
template <> inline tVec2<int>::tVec2(const Vec4 &v) : x(TruncToInt(v.x)), y(TruncToInt(v.y)) {}

inline Vec3 MakeVec3(const Vec4 &v) { return Vec3(v.x, v.y, v.z); }
// Byte-scaled components: each divided by 255.
Vec3 Vec3I(int x, int y, int z);
Vec4 Vec4I(int x, int y, int z, int w);
Vec4 Vec4I(int x, int y, int z);
// Degrees to radians per component (divided first, then multiplied by π).
Vec3 Deg3(float x, float y, float z);
Vec3 Rad3(float x, float y, float z);

// Integer division that gives 0 for a zero divisor and never traps.
inline int DivideOrZero(int a, int b) {
	if (b == 0)
		return 0;
	if (b == -1)
		return int(0u - unsigned(a));
	return a / b;
}

// tVec2 arithmetic (the int instance divides with truncation toward zero).
template <typename T> tVec2<T> operator+(const tVec2<T> &a, const tVec2<T> &b) { return {a.x + b.x, a.y + b.y}; }
template <typename T> tVec2<T> operator-(const tVec2<T> &a, const tVec2<T> &b) { return {a.x - b.x, a.y - b.y}; }
template <typename T> tVec2<T> operator*(const tVec2<T> &a, const tVec2<T> &b) { return {a.x * b.x, a.y * b.y}; }
template <typename T> tVec2<T> operator+(const tVec2<T> &v, std::type_identity_t<T> k) { return {v.x + k, v.y + k}; }
template <typename T> tVec2<T> operator-(const tVec2<T> &v, std::type_identity_t<T> k) { return {v.x - k, v.y - k}; }
template <typename T> tVec2<T> operator*(const tVec2<T> &v, std::type_identity_t<T> k) { return {v.x * k, v.y * k}; }
inline tVec2<float> operator/(const tVec2<float> &a, const tVec2<float> &b) { return {a.x / b.x, a.y / b.y}; }
inline tVec2<float> operator/(const tVec2<float> &v, float k) { return {v.x / k, v.y / k}; }
inline tVec2<int> operator/(const tVec2<int> &a, const tVec2<int> &b) {
	return {DivideOrZero(a.x, b.x), DivideOrZero(a.y, b.y)};
}
inline tVec2<int> operator/(const tVec2<int> &v, int k) { return {DivideOrZero(v.x, k), DivideOrZero(v.y, k)}; }
template <typename T> tVec2<T> Reverse(const tVec2<T> &v) { return {-v.x, -v.y}; }

// Equal within 1e-5 per component; unequal beyond 2^-23: the two are not each other's negation.
inline bool operator==(const tVec2<float> &a, const tVec2<float> &b) {
	return std::fabs(a.x - b.x) <= 1e-5f && std::fabs(a.y - b.y) <= 1e-5f;
}
inline bool operator!=(const tVec2<float> &a, const tVec2<float> &b) {
	return std::fabs(a.x - b.x) > FloatTolerance || std::fabs(a.y - b.y) > FloatTolerance;
}

// Vec3 arithmetic.
inline Vec3 operator+(const Vec3 &a, const Vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3 &a, const Vec3 &b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 operator/(const Vec3 &a, const Vec3 &b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
inline Vec3 operator+(const Vec3 &v, float k) { return {v.x + k, v.y + k, v.z + k}; }
inline Vec3 operator-(const Vec3 &v, float k) { return {v.x - k, v.y - k, v.z - k}; }
inline Vec3 operator*(const Vec3 &v, float k) { return {v.x * k, v.y * k, v.z * k}; }
inline Vec3 operator/(const Vec3 &v, float k) { return {v.x / k, v.y / k, v.z / k}; }
inline Vec3 Reverse(const Vec3 &v) { return {-v.x, -v.y, -v.z}; }
// Every component within 2^-23 (a NaN component is never equal).
inline bool operator==(const Vec3 &a, const Vec3 &b) {
	return std::fabs(a.x - b.x) <= FloatTolerance && std::fabs(a.y - b.y) <= FloatTolerance &&
	       std::fabs(a.z - b.z) <= FloatTolerance;
}

// Vec4 arithmetic.
inline Vec4 operator+(const Vec4 &a, const Vec4 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 operator-(const Vec4 &a, const Vec4 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 operator*(const Vec4 &a, const Vec4 &b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
inline Vec4 operator/(const Vec4 &a, const Vec4 &b) { return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w}; }
inline Vec4 operator+(const Vec4 &v, float k) { return {v.x + k, v.y + k, v.z + k, v.w + k}; }
inline Vec4 operator-(const Vec4 &v, float k) { return {v.x - k, v.y - k, v.z - k, v.w - k}; }
inline Vec4 operator*(const Vec4 &v, float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }
inline Vec4 operator/(const Vec4 &v, float k) { return {v.x / k, v.y / k, v.z / k, v.w / k}; }

bool AlmostEqual(const Vec3 &a, const Vec3 &b, float e);
bool AlmostEqual(const Vec4 &a, const Vec4 &b, float e);

// Products, lengths and distances.
template <typename T> T Dot(const tVec2<T> &a, const tVec2<T> &b) { return a.x * b.x + a.y * b.y; }
inline float Dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Dot(const Vec4 &a, const Vec4 &b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Vec3 Cross(const Vec3 &a, const Vec3 &b) {
	return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <typename T> T Len2(const tVec2<T> &v) { return v.x * v.x + v.y * v.y; }
inline float Len2(const Vec3 &v) { return Dot(v, v); }
template <typename T> T Dist2(const tVec2<T> &a, const tVec2<T> &b) { return Len2(b - a); }
inline float Dist2(const Vec3 &a, const Vec3 &b) { return Len2(b - a); }
// For the int instance the square root is taken in float and truncated toward zero.
template <typename T> T Len(const tVec2<T> &v);
template <> float Len(const tVec2<float> &v);
template <> int Len(const tVec2<int> &v);
float Len(const Vec3 &v);
template <typename T> T Dist(const tVec2<T> &a, const tVec2<T> &b);
template <> float Dist(const tVec2<float> &a, const tVec2<float> &b);
template <> int Dist(const tVec2<int> &a, const tVec2<int> &b);
float Dist(const Vec3 &a, const Vec3 &b);
// v / Len(v), or v unchanged when its length is 0 (below 1 for the int instance).
tVec2<float> Normalize(const tVec2<float> &v);
tVec2<int> Normalize(const tVec2<int> &v);
Vec3 Normalize(const Vec3 &v);
Vec4 Normalize(const Vec4 &v);
Vec3 Inverse(const Vec3 &v);

// Component-wise operations.
tVec2<float> Min(const tVec2<float> &a, const tVec2<float> &b);
tVec2<int> Min(const tVec2<int> &a, const tVec2<int> &b);
Vec3 Min(const Vec3 &a, const Vec3 &b);
tVec2<float> Max(const tVec2<float> &a, const tVec2<float> &b);
tVec2<int> Max(const tVec2<int> &a, const tVec2<int> &b);
Vec3 Max(const Vec3 &a, const Vec3 &b);
Vec3 Abs(const Vec3 &v);
Vec4 Abs(const Vec4 &v);
// ±1 carrying each component's sign bit (−0 gives −1).
Vec3 Sign(const Vec3 &v);
Vec3 Floor(const Vec3 &v);
Vec3 Ceil(const Vec3 &v);
Vec3 Clamp(const Vec3 &v, float min, float max);
Vec3 Clamp(const Vec3 &v, const Vec3 &min, const Vec3 &max);
// v rescaled so that its length is clamped to [min, max]; a zero v gives NaN.
Vec3 ClampLen(const Vec3 &v, float min, float max);
// Each component truncated toward zero to a multiple of its step; a zero step leaves it unchanged.
Vec3 Quantize(const Vec3 &v, float q);
Vec3 Quantize(const Vec3 &v, float qx, float qy, float qz);

// Geometry, hashing and random vectors.
Vec3 Reflect(const Vec3 &v, const Vec3 &n);
Vec3 Refract(const Vec3 &v, const Vec3 &n, float k_in, float k_out);
Vec3 FaceForward(const Vec3 &v, const Vec3 &d);
// Hash of the vector quantised to tenths.
uint32_t Hash(const Vec3 &v);
Vec3 RandomVec3(float min, float max);
Vec3 RandomVec3(const Vec3 &min, const Vec3 &max);
Vec4 RandomVec4(float min, float max);
Vec4 RandomVec4(const Vec4 &min, const Vec4 &max);

Vec3 CubicInterpolate(const Vec3 &y0, const Vec3 &y1, const Vec3 &y2, const Vec3 &y3, float t);

} // namespace qv
