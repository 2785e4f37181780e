/*
 * Pins down the exact results of the scalar helpers in qv: rotation orders, rounding, range
 * mapping, unit conversion, interpolation and wrapping. Most tests walk a table of inputs and
 * expected values and print the input on a mismatch, so a new case is usually one more row.
 * Comparison is mostly exact float equality, which makes the order of float operations inside the
 * helpers part of what is tested. The tests share only two constants, infinity and NaN, and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "foundation/math/scalar.h"

namespace {

const float inf = std::numeric_limits<float>::infinity();
// Declared in the unnamed namespace, this hides the C library function nan, so the tests must stay
// inside the namespace to use the short name.
const float nan = std::numeric_limits<float>::quiet_NaN();

// The six rows are three pairs seen from both sides, such as ZYX with XYZ, so a one-way mapping
// would fail.
TEST(RotationOrders, ReverseSwapsTheProduct) {
	const struct {
		qv::RotationOrder order, reversed;
	} cases[] = {{qv::RO_ZYX, qv::RO_XYZ}, {qv::RO_YZX, qv::RO_XZY}, {qv::RO_ZXY, qv::RO_YXZ},
	             {qv::RO_XZY, qv::RO_YZX}, {qv::RO_YXZ, qv::RO_ZXY}, {qv::RO_XYZ, qv::RO_ZYX}};
	for (const auto &c : cases) {
		EXPECT_EQ(qv::ReverseRotationOrder(c.order), c.reversed) << int(c.order);
		EXPECT_EQ(qv::ReverseRotationOrder(qv::ReverseRotationOrder(c.order)), c.order) << int(c.order);
	}
	// A two-axis order and values outside the enumeration share one fallback, RO_YXZ, instead of
	// being returned unchanged.
	EXPECT_EQ(qv::ReverseRotationOrder(qv::RO_XY), qv::RO_YXZ);
	EXPECT_EQ(qv::ReverseRotationOrder(qv::RotationOrder(7)), qv::RO_YXZ);
	EXPECT_EQ(qv::ReverseRotationOrder(qv::RotationOrder(255)), qv::RO_YXZ);
	// The number behind the default and the one-byte size are fixed here, so reordering the
	// enumerators or widening the type shows up as a failure.
	EXPECT_EQ(int(qv::RO_Default), 4);
	EXPECT_EQ(sizeof(qv::RotationOrder), 1u);
}

TEST(ScalarMath, RoundingAndFractions) {
	// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Mod and Frac keep the sign of
	// the input, so -2.75 leaves -0.75. The rows with 3e9 and -1e20 lie outside the range of int,
	// so rounding by way of an int cast would break them.
	const struct {
		float v, round, mod, frac;
	} cases[] = {
	    {0.5f, 1.f, 0.5f, 0.5f},      {-0.5f, -1.f, -0.5f, -0.5f},    {2.5f, 3.f, 0.5f, 0.5f},
	    {-2.5f, -3.f, -0.5f, -0.5f},  {2.75f, 3.f, 0.75f, 0.75f},     {-2.75f, -3.f, -0.75f, -0.75f},
	    {5.f, 5.f, 0.f, 0.f},         {-1.25f, -1.f, -0.25f, -0.25f}, {3e9f, 3e9f, 0.f, 0.f},
	    {-1e20f, -1e20f, -0.f, -0.f},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(qv::Round(c.v), c.round) << c.v;
		EXPECT_EQ(qv::Mod(c.v), c.mod) << c.v;
		EXPECT_EQ(qv::Frac(c.v), c.frac) << c.v;
		// Equality treats 0 and -0 as the same number, so the sign of a zero fraction needs its
		// own check.
		EXPECT_EQ(std::signbit(qv::Frac(c.v)), std::signbit(c.frac)) << c.v;
	}
	// Infinities are integral: the fraction is a zero of the same sign; NaN stays NaN.
	EXPECT_EQ(qv::Mod(inf), 0.f);
	EXPECT_TRUE(std::signbit(qv::Mod(-inf)));
	EXPECT_EQ(qv::Frac(-inf), 0.f);
	EXPECT_TRUE(std::signbit(qv::Frac(-inf)));
	EXPECT_TRUE(std::isnan(qv::Mod(nan)));
	EXPECT_TRUE(std::isnan(qv::Frac(nan)));
	EXPECT_EQ(qv::Floor(-0.5f), -1.f);
	EXPECT_EQ(qv::Ceil(-0.5f), 0.f);
	EXPECT_TRUE(std::isnan(qv::Sqrt(-1.f)));
}

// Five on 0..10 lies halfway, so it maps to 100 + 0.5 * 100 = 150; 20 would give 300 and is cut to
// 200. With a descending target 10..0, 0.9 maps to 1, which is below the low bound 10 and becomes
// 10. A descending target therefore gives its start in both such rows, not a reversed ramp.
TEST(ScalarMath, RangeAdjustClampsLowBoundFirst) {
	const struct {
		float v, from_lo, from_hi, to_lo, to_hi, expected;
	} cases[] = {
	    {5, 0, 10, 100, 200, 150},
	    {20, 0, 10, 100, 200, 200},
	    {-1, 0, 10, 100, 200, 100},
	    {0.5f, 0, 1, 10, 0, 10},
	    {0.9f, 0, 1, 10, 0, 10},
	    {2.5f, 2, 3, 0, 1, 0.5f},
	    {3, 3, 3, 10, 20, 10}, // an empty source range maps to
	                           // the target's start
	    {7, 3, 3, 10, 20, 10},
	};
	for (const auto &c : cases)
		EXPECT_EQ(qv::RangeAdjust(c.v, c.from_lo, c.from_hi, c.to_lo, c.to_hi), c.expected) << c.v;
}

TEST(ScalarMath, QuantizeAndFiniteness) {
	// Quantize rounds down to a multiple of the step: 7.3 / 2 = 3.65 becomes 3 and gives 6, while
	// -0.25 becomes -1 and gives -2.
	EXPECT_EQ(qv::Quantize(7.3f, 2.f), 6.f);
	EXPECT_EQ(qv::Quantize(-0.5f, 2.f), -2.f);
	// This literal is the largest finite float, the last value before infinity.
	EXPECT_TRUE(qv::IsFinite(3.40282347e38f));
	EXPECT_TRUE(qv::IsFinite(-3.40282347e38f));
	EXPECT_FALSE(qv::IsFinite(inf));
	EXPECT_FALSE(qv::IsFinite(-inf));
	EXPECT_FALSE(qv::IsFinite(nan));
}

TEST(ScalarMath, InverseTrigonometryClampsItsArgument) {
	// The argument is one float step above 1, the kind of overshoot a dot product of unit vectors
	// produces; the standard asin would return NaN for it. A real NaN must still pass through the
	// clamp, as checked below.
	EXPECT_EQ(qv::ASin(1.0000001f), qv::Pi / 2.f);
	EXPECT_EQ(qv::ASin(-3.f), -qv::Pi / 2.f);
	EXPECT_EQ(qv::ACos(-1.5f), qv::Pi);
	EXPECT_EQ(qv::ACos(1.5f), 0.f);
	EXPECT_TRUE(std::isnan(qv::ASin(nan)));
	EXPECT_TRUE(std::isnan(qv::ACos(nan)));
	EXPECT_LT(std::fabs(qv::ATan(1e30f) - qv::Pi / 2.f), 1e-6f);
}

TEST(ScalarMath, UnitsAreSinglePrecision) {
	EXPECT_EQ(qv::Deg(180.f), 3.1415927f);
	// Deg and DegreeToRadian differ by one float step for 5 degrees. Widening to double shows the
	// exact float, so replacing one function with the other breaks one of these two lines.
	EXPECT_EQ(double(qv::Deg(5.f)), 0.0872664675116539);
	EXPECT_EQ(double(qv::DegreeToRadian(5.f)), 0.0872664600610733);
	EXPECT_EQ(qv::Ms(1000.f), 1.f);
	// The result is one float step above 1.5, which is what multiplying by 0.001f gives; dividing
	// by 1000 would give exactly 1.5.
	EXPECT_EQ(double(qv::Ms(1500.f)), 1.5000001192092896);
	EXPECT_EQ(qv::Inch(1.f), 0.0254f);
	EXPECT_EQ(qv::Cm(250.f), 2.5f);
	EXPECT_EQ(qv::Km(1.5f), 1500.f);
	EXPECT_EQ(qv::Rad(2.f), 2.f);
	EXPECT_NEAR(qv::RadianToDegree(qv::Pi), 180.f, 1e-4f);
}

TEST(ScalarMath, ClampMinMaxLerp) {
	// With swapped bounds the low one is tested first: 5 is below 10, so the result is 10 and the
	// upper bound 0 is not applied.
	EXPECT_EQ(qv::Clamp(5, 10, 0), 10);
	EXPECT_EQ(qv::Clamp(5.f, 10.f, 0.f), 10.f);
	EXPECT_EQ(qv::Clamp(-5.f, 10.f, 0.f), 10.f);
	EXPECT_EQ(qv::Clamp(3, 0, 2), 2);
	EXPECT_EQ(qv::Min(2, 3), 2);
	EXPECT_EQ(qv::Max(2.f, 3.f), 3.f);
	// The integer form truncates toward zero: 2.5 becomes 2 and -2.5 becomes -2, where rounding
	// down would give -3.
	EXPECT_EQ(qv::Lerp(0, 10, 0.25f), 2);
	EXPECT_EQ(qv::Lerp(0, -10, 0.25f), -2);
	EXPECT_EQ(qv::Lerp(0, INT_MAX, 2.f), INT_MAX); // saturates instead of overflowing
	EXPECT_EQ(qv::Lerp(1.5f, 2.f, 0.5f), 1.75f);
	EXPECT_EQ(qv::Lerp(1.f, 3.f, 0.f), 1.f);
	EXPECT_EQ(qv::Lerp(1.f, 3.f, 1.f), 3.f);
}

TEST(ScalarMath, InterpolationsPassThroughTheirSamples) {
	EXPECT_EQ(qv::LinearInterpolate(1.f, 3.f, 0.5f), 2.f);
	// A tolerance is needed here because the cosine of a float near pi / 2 is not exactly zero.
	EXPECT_NEAR(qv::CosineInterpolate(1.f, 3.f, 0.5f), 2.f, 1e-6f);
	EXPECT_EQ(qv::CosineInterpolate(1.f, 3.f, 0.f), 1.f);
	// The curve runs between the two middle samples: t = 0 must give 5 and t = 1 must give -2
	// exactly. The outer samples and the last two Hermite arguments only shape the way between, so
	// they must not shift the ends.
	for (float t : {0.f, 1.f}) {
		const float expected = t == 0.f ? 5.f : -2.f;
		EXPECT_EQ(qv::CubicInterpolate(1.f, 5.f, -2.f, 7.f, t), expected);
		EXPECT_EQ(qv::HermiteInterpolate(1.f, 5.f, -2.f, 7.f, t, 0.3f, -0.2f), expected);
	}
	// Samples on a line stay on it; tension 1 flattens the tangents.
	EXPECT_EQ(qv::CubicInterpolate(0.f, 1.f, 2.f, 3.f, 0.5f), 1.5f);
	EXPECT_EQ(qv::HermiteInterpolate(0.f, 1.f, 2.f, 3.f, 0.25f, 0.f, 0.f), 1.25f);
	EXPECT_EQ(qv::HermiteInterpolate(0.f, 0.f, 1.f, 1.f, 0.5f, 1.f, 0.f), 0.5f);
}

TEST(ScalarMath, WrapFloat) {
	// Both ends belong to the range, so 360 stays 360. A value outside moves by whole ranges and
	// stops at the first end it reaches: 720 comes down to 360, while -360 comes up to 0. Swapped
	// bounds are put in order first, so -10 in 360..0 gives 350.
	const struct {
		float v, start, end, expected;
	} cases[] = {
	    {370, 0, 360, 10},    {360, 0, 360, 360}, {0, 0, 360, 0},       {-10, 360, 0, 350},
	    {720, 0, 360, 360},   {-360, 0, 360, 0},  {5, 0, 3, 2},         {3, 0, 3, 3},
	    {-1, 0, 3, 2},        {5, 3, 0, 2},       {1e10f, 0, 360, 280}, // far away: computed directly
	    {-1e10f, 0, 360, 80}, {5, 2, 2, 2},                             // an empty range holds one value
	};
	for (const auto &c : cases)
		EXPECT_EQ(qv::Wrap(c.v, c.start, c.end), c.expected) << c.v << " in " << c.start << ".." << c.end;

	EXPECT_TRUE(std::isnan(qv::Wrap(nan, 0.f, 1.f)));
	EXPECT_TRUE(std::isnan(qv::Wrap(inf, 0.f, 1.f)));
	EXPECT_TRUE(std::isnan(qv::Wrap(-inf, 0.f, 1.f)));
	// A range without a finite length cannot be stepped through, so the value lands on the start.
	EXPECT_EQ(qv::Wrap(-5.f, 0.f, inf), 0.f);
	// Values that adding the range no longer changes, or that round back onto themselves.
	for (float v : {1e30f, -1e30f, 3.4e38f, -(1073741824.f + 256.f)}) {
		// The last value needs a range of its own. Floats just beyond -2^30 lie 128 apart, so
		// adding the range length 64 to -(2^30 + 256) hits a tie that rounds back to the same
		// number, and a loop that only adds would not end.
		const float lo = v == -(1073741824.f + 256.f) ? -1073741824.f : 0.f, hi = lo + 64.f;
		const float w = qv::Wrap(v, lo, hi);
		// At this size the exact remainder is lost to rounding, so the test asks only that the
		// result lies within the bounds.
		EXPECT_GE(w, lo) << v;
		EXPECT_LE(w, hi) << v;
	}
}

TEST(ScalarMath, WrapInt) {
	// The extreme rows guard against overflow. INT_MIN in 0..10 leaves a remainder of -8 and gives
	// 2; INT_MAX in -10..10 leaves 7 after steps of 20. The length of INT_MIN..INT_MAX does not
	// fit in an int, so it has to be computed in a wider or unsigned type.
	const struct {
		int v, start, end, expected;
	} cases[] = {
	    {370, 0, 360, 10},
	    {360, 0, 360, 360},
	    {-10, 360, 0, 350},
	    {720, 0, 360, 360},
	    {-360, 0, 360, 0},
	    {-1, 0, 3, 2},
	    {5, 3, 0, 2},
	    {5, 2, 2, 2},
	    {INT_MIN, 0, 10, 2},
	    {INT_MAX, -10, 10, 7},
	    {INT_MAX, INT_MIN, INT_MAX, INT_MAX},
	    {INT_MIN, INT_MAX, INT_MAX - 1, INT_MAX - 1},
	};
	for (const auto &c : cases)
		EXPECT_EQ(qv::Wrap(c.v, c.start, c.end), c.expected) << c.v << " in " << c.start << ".." << c.end;
}

} // namespace
