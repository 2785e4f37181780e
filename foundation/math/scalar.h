// Scalar math shared by every math type: rotation orders, rounding, remapping, trigonometry,
// units, and the scalar clamp, min, max, interpolation and wrapping.
// Angles are radians; scalars are single precision.
#pragma once
#include <cmath>
#include <cstdint>

namespace qv {

// Named after the matrix product for column vectors: RO_XYZ is Rx·Ry·Rz, Rz acting first.
enum RotationOrder : uint8_t {
	RO_ZYX = 0,
	RO_YZX = 1,
	RO_ZXY = 2,
	RO_XZY = 3,
	RO_YXZ = 4,
	RO_XYZ = 5,
	RO_XY = 6,
	RO_Default = RO_YXZ,
};

// The order of the reversed product; RO_XY and unknown values give RO_YXZ.
RotationOrder ReverseRotationOrder(RotationOrder order);

inline constexpr float Pi = 3.1415927f;
// 2^-23, the float epsilon.
inline constexpr float FloatTolerance = 1.1920929e-7f;

inline float Sqrt(float v) { return std::sqrt(v); }
inline float Pow(float base, float exponent) { return std::pow(base, exponent); }
inline float Ceil(float v) { return std::ceil(v); }
inline float Floor(float v) { return std::floor(v); }
// Halves away from zero.
inline float Round(float v) { return std::round(v); }
// Fractional part with the sign of v (computed in double precision).
float Mod(float v);
// v minus v truncated toward zero.
float Frac(float v);
// v mapped from [from_lo, from_hi] to [to_lo, to_hi] and clamped there (to_lo tested first).
float RangeAdjust(float v, float from_lo, float from_hi, float to_lo, float to_hi);
// The largest multiple of q not above v.
inline float Quantize(float v, float q) { return std::floor(v / q) * q; }
inline bool IsFinite(float v) { return v >= -3.40282347e38f && v <= 3.40282347e38f; }

inline float Sin(float a) { return std::sin(a); }
inline float Cos(float a) { return std::cos(a); }
inline float Tan(float a) { return std::tan(a); }
// The argument is clamped to [-1, 1] so that rounding slightly past 1 does not give NaN.
inline float ASin(float v) { return std::asin(v < -1.f ? -1.f : (v > 1.f ? 1.f : v)); }
inline float ACos(float v) { return std::acos(v < -1.f ? -1.f : (v > 1.f ? 1.f : v)); }
inline float ATan(float v) { return std::atan(v); }

// Units: scripts write literal values with these; the engine works in metres, seconds and radians.
inline float Deg(float v) { return v / 180.f * Pi; }
inline float Rad(float v) { return v; }
inline float DegreeToRadian(float v) { return v * 0.017453292f; }
inline float RadianToDegree(float v) { return v * 57.295776f; }
inline float Sec(float v) { return v; }
inline float Ms(float v) { return v * 0.001f; }
inline float Km(float v) { return v * 1000.f; }
inline float Mtr(float v) { return v; }
inline float Cm(float v) { return v * 0.01f; }
inline float Mm(float v) { return v * 0.001f; }
inline float Inch(float v) { return v * 0.0254f; }

// The lower bound wins when min > max.
inline float Clamp(float v, float min, float max) { return v < min ? min : (v > max ? max : v); }
inline int Clamp(int v, int min, int max) { return v < min ? min : (v > max ? max : v); }
inline float Min(float a, float b) { return a < b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Truncation toward zero that saturates at the int range (NaN gives 0) instead of being undefined.
inline int TruncToInt(float v) {
	if (!(v == v))
		return 0;
	if (v >= 2147483648.f)
		return 2147483647;
	if (v <= -2147483648.f)
		return -2147483647 - 1;
	return int(v);
}

// a·(1 − k) + b·k for vectors and colours; the float and int forms are below.
template <typename T> T Lerp(const T &a, const T &b, float k) { return a * (1.f - k) + b * k; }
inline float Lerp(float a, float b, float k) { return std::fma(b, k, a * (1.f - k)); }
inline int Lerp(int a, int b, float k) { return TruncToInt(Lerp(float(a), float(b), k)); }

template <typename T> T LinearInterpolate(const T &y0, const T &y1, float t) { return y0 + (y1 - y0) * t; }
template <typename T> T CosineInterpolate(const T &y0, const T &y1, float t) {
	const float m = (1.f - std::cos(t * Pi)) / 2.f;
	return y0 * (1.f - m) + y1 * m;
}
// Cubic through four samples: y1 at t = 0, y2 at t = 1.
inline float CubicInterpolate(float y0, float y1, float y2, float y3, float t) {
	const float a0 = ((y3 - y2) - y0) + y1;
	const float a1 = (y0 - y1) - a0;
	const float a2 = y2 - y0;
	const float t2 = t * t;
	return (a2 * t + (a0 * t * t2 + t2 * a1)) + y1;
}
// Hermite curve from y1 to y2; tension 0 and bias 0 give the Catmull-Rom tangents.
inline float HermiteInterpolate(float y0, float y1, float y2, float y3, float t, float tension, float bias) {
	const float t2 = t * t, t3 = t2 * t;
	const float m0 =
	    (y1 - y0) * (1.f + bias) * (1.f - tension) / 2.f + (y2 - y1) * (1.f - bias) * (1.f - tension) / 2.f;
	const float m1 =
	    (y2 - y1) * (1.f + bias) * (1.f - tension) / 2.f + (y3 - y2) * (1.f - bias) * (1.f - tension) / 2.f;
	return (2.f * t3 - 3.f * t2 + 1.f) * y1 + (t3 - 2.f * t2 + t) * m0 + (t3 - t2) * m1 + (-2.f * t3 + 3.f * t2) * y2;
}

// v brought into the closed range between start and end (both ends inside) by whole steps of the range.
float Wrap(float v, float start, float end);
int Wrap(int v, int start, int end);

} // namespace qv
