/*
 * Checks the vector types of qv and the free functions on them, from memory layout and conversions
 * to geometry and interpolation. Near, from the shared test header, compares whole vectors, while
 * single components are compared directly. Integer vectors get their own test, since truncation,
 * division by zero and overflow matter there. Several cases record behaviour that differs between
 * similar functions, such as the equality rules of the vector types, so callers can't swap one for
 * the other freely.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>

#include "foundation/math/vector.h"
#include "near.h"

namespace {

using qv::tVec2;
using qv::Vec3;
using qv::Vec4;
using qv_test::Near;

TEST(Vectors, LayoutAndConstants) {
	// The sizes equal the sum of the components, so there is no padding and arrays of vectors can
	// be read as plain arrays of numbers.
	static_assert(sizeof(Vec3) == 12 && sizeof(Vec4) == 16 && sizeof(tVec2<int>) == 8);
	// Trivial copying permits memcpy. The trivial default constructor of Vec4 also means that a
	// plain local Vec4 starts with indeterminate components.
	static_assert(std::is_trivially_copyable_v<Vec3> && std::is_trivially_default_constructible_v<Vec4>);
	EXPECT_EQ(tVec2<float>().x, 0.f);
	EXPECT_EQ(tVec2<int>::One.y, 1);
	EXPECT_TRUE(Near(Vec3::Max, Vec3(std::numeric_limits<float>::max())));
	// Min holds the most negative float, not numeric_limits::min, which is the smallest positive
	// normal value.
	EXPECT_EQ(Vec3::Min.x, std::numeric_limits<float>::lowest());
	EXPECT_TRUE(Near(Vec3::Left + Vec3::Right, Vec3::Zero, 0));
	EXPECT_TRUE(Near(Vec3::Up + Vec3::Down, Vec3::Zero, 0));
	EXPECT_TRUE(Near(Vec3::Front + Vec3::Back, Vec3::Zero, 0));
	// Left-handed with Y up and Z forward: X × Y = Z.
	EXPECT_TRUE(Near(qv::Cross(Vec3::Right, Vec3::Up), Vec3::Front, 0));
}

TEST(Vectors, Conversions) {
	// Widening fills a missing z with 0 and a missing w with 1; a different w has to be passed
	// explicitly, as in the Vec3 case with 0 below.
	EXPECT_TRUE(Near(Vec4(tVec2<float>(2, 3)), Vec4(2, 3, 0, 1), 0));
	EXPECT_TRUE(Near(Vec4(tVec2<int>(-2, 3)), Vec4(-2, 3, 0, 1), 0));
	EXPECT_TRUE(Near(Vec4(Vec3(1, 2, 3)), Vec4(1, 2, 3, 1), 0));
	EXPECT_TRUE(Near(Vec4(Vec3(1, 2, 3), 0), Vec4(1, 2, 3, 0), 0));
	EXPECT_EQ(Vec4(1, 2, 3).w, 1.f);
	EXPECT_TRUE(Near(qv::MakeVec3(Vec4(1, 2, 3, 4)), Vec3(1, 2, 3), 0));
	EXPECT_TRUE(Near(Vec3(tVec2<int>(4, -5)), Vec3(4, -5, 0), 0));
	// Conversion to int drops the fraction, so -1.7 becomes -1, not -2.
	const tVec2<int> truncated(Vec3(-1.7f, 2.9f, 0));
	EXPECT_EQ(truncated.x, -1);
	EXPECT_EQ(truncated.y, 2);
	// A plain cast of 1e20 to int is undefined in C++, so the conversion has to limit the value to
	// the int range itself.
	const tVec2<int> saturated(Vec4(1e20f, -1e20f, 0, 0));
	EXPECT_EQ(saturated.x, INT_MAX);
	EXPECT_EQ(saturated.y, INT_MIN);
	// Channels from 0 to 255 are scaled to 0..1, so 51 gives 51 / 255 = 0.2. An omitted fourth
	// channel gives 1.
	EXPECT_TRUE(Near(qv::Vec4I(255, 0, 0), Vec4(1, 0, 0, 1), 0));
	EXPECT_TRUE(Near(qv::Vec4I(0, 0, 255, 51), Vec4(0, 0, 1, 0.2f)));
	EXPECT_TRUE(Near(qv::Vec3I(255, 51, 0), Vec3(1, 0.2f, 0)));
	EXPECT_EQ(qv::Deg3(180, 90, -45).x, qv::Deg(180));
	// The expected value divides before it multiplies, in float, because exact equality depends on
	// that order.
	EXPECT_EQ(qv::Deg3(180, 90, -45).z, -45.f / 180.f * qv::Pi);
	// The default constructor sets nothing, so Set has to write the four components before they
	// are read.
	Vec4 v;
	v.Set(1, 2, 3, 4);
	EXPECT_TRUE(Near(v, Vec4(1, 2, 3, 4), 0));
}

TEST(Vectors, Vec2EqualityIsNotTheNegationOfInequality) {
	// The difference of about 5e-6 is within the tolerance of ==, yet != still reports it, so both
	// hold at once. Code must not replace !(a == b) with a != b; a difference of 1e-4 is beyond
	// the tolerance.
	const tVec2<float> a(1, 2), b(1 + 5e-6f, 2);
	EXPECT_TRUE(a == b);
	EXPECT_TRUE(a != b);
	EXPECT_TRUE(a == a);
	EXPECT_FALSE(a != a);
	EXPECT_FALSE(a == tVec2<float>(1.0001f, 2));
}

TEST(Vectors, Vec3EqualityTolerance) {
	// The first value is the float epsilon, which still counts as equal; about twice that does
	// not. This tolerance is much tighter than the one for tVec2 above.
	EXPECT_TRUE(Vec3(0, 0, 0) == Vec3(1.1920929e-7f, 0, 0));
	EXPECT_FALSE(Vec3(0, 0, 0) == Vec3(2.4e-7f, 0, 0));
	EXPECT_FALSE(Vec3(NAN, 0, 0) == Vec3(NAN, 0, 0));
	EXPECT_TRUE(Vec3(0, 0, 0) != Vec3(0, 1, 0));
}

TEST(Vectors, IntegerVectors) {
	EXPECT_EQ(qv::Len(tVec2<int>(3, 4)), 5);
	// The true distance is about 1.41 and is cut to 1.
	EXPECT_EQ(qv::Dist(tVec2<int>(0, 0), tVec2<int>(1, 1)), 1);
	EXPECT_EQ(qv::Len2(tVec2<int>(3, 4)), 25);
	EXPECT_EQ(qv::Dot(tVec2<int>(3, 4), tVec2<int>(-1, 2)), 5);
	// Normalizing in integers keeps only vectors along an axis: (3, 4) / 5 would be (0.6, 0.8),
	// and both parts are cut to 0. The zero vector stays zero and must not divide by its length.
	const struct {
		tVec2<int> v, normalized;
	} normalize[] = {{{3, 4}, {0, 0}}, {{5, 0}, {1, 0}}, {{0, 0}, {0, 0}}, {{0, -7}, {0, -1}}, {{10, 10}, {0, 0}}};
	for (const auto &c : normalize) {
		const tVec2<int> n = qv::Normalize(c.v);
		EXPECT_EQ(n.x, c.normalized.x) << c.v.x << "," << c.v.y;
		EXPECT_EQ(n.y, c.normalized.y) << c.v.x << "," << c.v.y;
	}
	// Division truncates toward zero; a zero divisor gives 0 and INT_MIN / -1 does not trap.
	const tVec2<int> q = tVec2<int>(-7, 7) / tVec2<int>(2, 0);
	EXPECT_EQ(q.x, -3);
	EXPECT_EQ(q.y, 0);
	// The true quotient 2147483648 does not fit in an int, so the result wraps back to INT_MIN.
	EXPECT_EQ((tVec2<int>(INT_MIN, 9) / -1).x, INT_MIN);
	EXPECT_EQ((tVec2<int>(2, 3) * 2).y, 6);
	EXPECT_EQ(qv::Reverse(tVec2<int>(2, -3)).y, 3);
	EXPECT_EQ(qv::Min(tVec2<int>(1, 5), tVec2<int>(2, 4)).y, 4);
	EXPECT_EQ(qv::Max(tVec2<int>(1, 5), tVec2<int>(2, 4)).x, 2);
}

TEST(Vectors, LengthsAndNormalize) {
	// The components are chosen for whole lengths, 4 + 9 + 36 = 49 here, so exact comparison is
	// possible.
	EXPECT_EQ(qv::Len(Vec3(2, 3, 6)), 7.f);
	EXPECT_EQ(qv::Dist(Vec3(1, 1, 1), Vec3(3, 4, 7)), 7.f);
	EXPECT_EQ(qv::Dist2(Vec3(1, 1, 1), Vec3(3, 4, 7)), 49.f);
	EXPECT_EQ(qv::Len(tVec2<float>(3, 4)), 5.f);
	EXPECT_EQ(qv::Dist(tVec2<float>(1, 1), tVec2<float>(4, 5)), 5.f);
	EXPECT_TRUE(Near(qv::Normalize(Vec3(0, 3, 4)), Vec3(0, 0.6f, 0.8f)));
	// The w component counts toward the length, so a vector with only w = 2 becomes w = 1.
	EXPECT_TRUE(Near(qv::Normalize(Vec4(0, 0, 0, 2)), Vec4(0, 0, 0, 1), 0));
	// A zero vector comes back unchanged.
	EXPECT_TRUE(Near(qv::Normalize(Vec3::Zero), Vec3::Zero, 0));
	EXPECT_TRUE(Near(qv::Normalize(Vec4::Zero), Vec4::Zero, 0));
	EXPECT_EQ(qv::Normalize(tVec2<float>(0, 0)).x, 0.f);
	EXPECT_TRUE(Near(qv::Inverse(Vec3(2, -4, 0.5f)), Vec3(0.5f, -0.25f, 2), 0));
	// Inverse does not guard against zero: the component becomes infinite, and the caller has to
	// expect that.
	EXPECT_TRUE(std::isinf(qv::Inverse(Vec3(0, 1, 1)).x));
}

TEST(Vectors, ComponentWise) {
	// Sign follows the sign bit, so -0 gives -1 and +0 gives 1; a zero component does not give 0.
	EXPECT_TRUE(Near(qv::Sign(Vec3(-0.f, 0.f, -3)), Vec3(-1, 1, -1), 0));
	EXPECT_TRUE(Near(qv::Abs(Vec3(-1, 2, -0.5f)), Vec3(1, 2, 0.5f), 0));
	EXPECT_TRUE(Near(qv::Abs(Vec4(-1, 2, -0.5f, -4)), Vec4(1, 2, 0.5f, 4), 0));
	EXPECT_TRUE(Near(qv::Floor(Vec3(-1.5f, 2.5f, 0)), Vec3(-2, 2, 0), 0));
	EXPECT_TRUE(Near(qv::Ceil(Vec3(-1.5f, 2.5f, 0)), Vec3(-1, 3, 0), 0));
	EXPECT_TRUE(Near(qv::Min(Vec3(1, 5, 3), Vec3(2, 4, 3)), Vec3(1, 4, 3), 0));
	EXPECT_TRUE(Near(qv::Max(Vec3(1, 5, 3), Vec3(2, 4, 3)), Vec3(2, 5, 3), 0));
	EXPECT_TRUE(Near(qv::Clamp(Vec3(-5, 0.5f, 5), 0, 1), Vec3(0, 0.5f, 1), 0));
	// With min above max a component below min becomes min, any other becomes max.
	EXPECT_TRUE(Near(qv::Clamp(Vec3(-5, 0.5f, 5), 1, 0), Vec3(1, 1, 0), 0));
	// Vector bounds apply per component: y = 0.5 is cut to its own maximum 0.25, while z = 5 stays
	// below 10.
	EXPECT_TRUE(Near(qv::Clamp(Vec3(-5, 0.5f, 5), Vec3(0, 0, 0), Vec3(1, 0.25f, 10)), Vec3(0, 0.25f, 5), 0));
	EXPECT_TRUE(Near(qv::ClampLen(Vec3(0, 3, 4), 0, 1), Vec3(0, 0.6f, 0.8f)));
	EXPECT_TRUE(Near(qv::ClampLen(Vec3(0, 0.3f, 0.4f), 1, 2), Vec3(0, 0.6f, 0.8f)));
	// A zero vector has no direction to stretch to the minimum length, so the result is NaN;
	// callers with a positive minimum must rule it out first.
	EXPECT_TRUE(std::isnan(qv::ClampLen(Vec3::Zero, 1, 2).x));
	// Truncation toward zero, unlike the scalar Quantize; a zero step leaves the component.
	EXPECT_TRUE(Near(qv::Quantize(Vec3(-1.5f, 2.5f, 0.7f), 1), Vec3(-1, 2, 0), 0));
	EXPECT_TRUE(Near(qv::Quantize(Vec3(-1.5f, 2.5f, 0.7f), 0), Vec3(-1.5f, 2.5f, 0.7f), 0));
	// One step per axis: x and y are cut to multiples of 1 and 2, and the step 0 leaves z at 0.7.
	EXPECT_TRUE(Near(qv::Quantize(Vec3(-1.5f, 2.5f, 0.7f), 1, 2, 0), Vec3(-1, 2, 0.7f), 0));
}

TEST(Vectors, Geometry) {
	EXPECT_TRUE(Near(qv::Cross(Vec3(1, 2, 3), Vec3(4, 5, 6)), Vec3(-3, 6, -3), 0));
	// The normal need not be a unit vector.
	EXPECT_TRUE(Near(qv::Reflect(Vec3(1, -1, 0), Vec3(0, 5, 0)), Vec3(1, 1, 0), 0));
	// The part along the surface is scaled by 1 / 2 while the part along the normal stays -1, so
	// the result is not a unit vector.
	EXPECT_TRUE(Near(qv::Refract(Vec3(1, -1, 0), Vec3(0, 1, 0), 1, 2), Vec3(0.5f, -1, 0), 0));
	// A negative dot product, -1 here, keeps the vector; a dot product of exactly 0 flips it.
	EXPECT_TRUE(Near(qv::FaceForward(Vec3(1, 2, 3), Vec3(-1, 0, 0)), Vec3(1, 2, 3), 0));
	EXPECT_TRUE(Near(qv::FaceForward(Vec3(1, 2, 3), Vec3(0, 0, 0)), Vec3(-1, -2, -3), 0));
	EXPECT_EQ(qv::Hash(Vec3::Zero), 0u);
	// Coordinates are grouped into cells 0.1 wide, so 0.05 shares the cell of 0.
	EXPECT_EQ(qv::Hash(Vec3(0.05f, 0, 0)), qv::Hash(Vec3::Zero));
	// The cells are 1, 2 and -3: -3.5 is cut toward zero, not down to -4. Each axis has its own
	// multiplier, and the sum wraps in unsigned arithmetic, which is well defined.
	EXPECT_EQ(qv::Hash(Vec3(0.15f, 0.25f, -0.35f)), 0x8DA6B343u + 2u * 0xD8163841u - 3u * 0xCB1AB31Fu);
	EXPECT_NE(qv::Hash(Vec3(0.1f, 0, 0)), qv::Hash(Vec3(0, 0.1f, 0)));
}

TEST(Vectors, ArithmeticAndInterpolation) {
	EXPECT_TRUE(Near(Vec3(1, 2, 3) * Vec3(2, 3, 4) - Vec3(1, 1, 1) / 2, Vec3(1.5f, 5.5f, 11.5f), 0));
	EXPECT_TRUE(Near(Vec4(1, 2, 3, 4) + 1 - Vec4(1, 1, 1, 1) * 2, Vec4(0, 1, 2, 3), 0));
	EXPECT_TRUE(Near(qv::Reverse(Vec3(1, -2, 0)), Vec3(-1, 2, -0.f), 0));
	EXPECT_TRUE(Near(qv::Lerp(Vec3(0, 0, 0), Vec3(2, 4, 8), 0.25f), Vec3(0.5f, 1, 2), 0));
	EXPECT_TRUE(Near(qv::Lerp(Vec4(0, 0, 0, 0), Vec4(2, 4, 8, 16), 0.5f), Vec4(1, 2, 4, 8), 0));
	const Vec3 y0(1, 0, 5), y1(2, 3, 4), y2(-1, 7, 0), y3(0, 0, 9);
	EXPECT_TRUE(Near(qv::CubicInterpolate(y0, y1, y2, y3, 0), y1, 0));
	EXPECT_TRUE(Near(qv::CubicInterpolate(y0, y1, y2, y3, 1), y2, 0));
	// The vector overload must give the same bits as the scalar function on the y components 0, 3,
	// 7, 0, so a change to the arithmetic of one has to be made in the other.
	EXPECT_EQ(qv::CubicInterpolate(y0, y1, y2, y3, 0.3f).y, qv::CubicInterpolate(0.f, 3.f, 7.f, 0.f, 0.3f));
}

} // namespace
