#include "foundation/math/scalar.h"

#include <limits>

namespace qv {

RotationOrder ReverseRotationOrder(RotationOrder order) {
	static const uint8_t reversed[6] = {RO_XYZ, RO_XZY, RO_YXZ, RO_YZX, RO_ZXY, RO_ZYX};
	return order < 6 ? RotationOrder(reversed[order]) : RO_YXZ;
}

float Mod(float v) {
	double integral;
	return float(std::modf(double(v), &integral));
}

float Frac(float v) {
	// Beyond 2^31 (and for infinities) every float is integral; the int conversion would be undefined.
	if (!(std::fabs(v) < 2147483648.f))
		return v == v ? std::copysign(0.f, v) : v;
	return v - float(int(v));
}

float RangeAdjust(float v, float from_lo, float from_hi, float to_lo, float to_hi) {
	// An empty source range has no position in it: it maps to the start of the target range.
	if (from_hi == from_lo)
		return to_lo;
	return Clamp(std::fma((v - from_lo) / (from_hi - from_lo), to_hi - to_lo, to_lo), to_lo, to_hi);
}

float Wrap(float v, float start, float end) {
	const float lo = start < end ? start : end, hi = start < end ? end : start;
	if (v != v || lo != lo || hi != hi)
		return std::numeric_limits<float>::quiet_NaN();
	if (v >= lo && v <= hi)
		return v;
	const float r = hi - lo;
	// An empty or unbounded range has no steps to take.
	if (r == 0.f || !IsFinite(r))
		return Clamp(v, lo, hi);
	// An infinite value has no position within a period.
	if (!IsFinite(v))
		return std::numeric_limits<float>::quiet_NaN();

	// Near the range, step as the loop always did, so that results keep their float rounding.
	float w = v;
	for (int round = 0; round < 64 && w < lo; ++round)
		w += r;
	for (int round = 0; round < 64 && w > hi; ++round)
		w -= r;
	if (w >= lo && w <= hi)
		return w;

	// Far away (or where a step no longer changes the value): the loop's result computed directly.
	const double m = std::fmod(double(v) - double(lo), double(r));
	double result;
	if (v < lo)
		result = m == 0 ? double(lo) : double(lo) + double(r) + m;
	else
		result = m == 0 ? double(hi) : double(lo) + m;
	return Clamp(float(result), lo, hi);
}

int Wrap(int v, int start, int end) {
	const int64_t lo = start < end ? start : end, hi = start < end ? end : start;
	if (v >= lo && v <= hi)
		return v;
	const int64_t r = hi - lo;
	if (r == 0)
		return int(lo);
	// Integer steps are exact, so the loop's result is the remainder.
	const int64_t m = (int64_t(v) - lo) % r;
	if (v < lo)
		return int(m == 0 ? lo : lo + r + m);
	return int(m == 0 ? hi : lo + m);
}

} // namespace qv
