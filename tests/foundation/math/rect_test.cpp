/*
 * Checks rectangles stored as a start corner (sx, sy) and an end corner (ex, ey), for both int and
 * float. The corners are kept as given, so sizes may be negative, and the tests pin down what each
 * operation does with borders, reversed corners and values beyond the range of int.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/math/rect.h"

namespace {

using qv::Rect;
using qv::tVec2;
using qv::Vec3;
using qv::Vec4;

// T is deduced from the rectangle and from each expected value, so the literals must match its
// element type: 1.f for a float rectangle, 1 for an int one.
template <typename T> void ExpectRect(const Rect<T> &r, T sx, T sy, T ex, T ey) {
	EXPECT_EQ(r.sx, sx);
	EXPECT_EQ(r.sy, sy);
	EXPECT_EQ(r.ex, ex);
	EXPECT_EQ(r.ey, ey);
}

TEST(Rects, SizeAndConstruction) {
	static_assert(sizeof(Rect<int>) == 16 && sizeof(Rect<float>) == 16);
	const Rect<float> point(3, 4);
	EXPECT_EQ(qv::GetWidth(point), 0.f);
	EXPECT_EQ(qv::GetHeight(point), 0.f);
	ExpectRect(qv::MakeRectFromWidthHeight(1, 2, 10, 20), 1, 2, 11, 22);
	Rect<int> r(5, 5, 1, 1); // nothing reorders the corners
	EXPECT_EQ(qv::GetWidth(r), -4);
	// Corners further apart than an int spans: the extents are 64-bit.
	const Rect<int> wide(INT_MIN, INT_MIN, INT_MAX, INT_MAX), reversed(INT_MAX, 0, INT_MIN, 0);
	EXPECT_EQ(qv::GetWidth(wide), int64_t(UINT32_MAX));
	EXPECT_EQ(qv::GetHeight(wide), int64_t(UINT32_MAX));
	EXPECT_EQ(qv::GetWidth(reversed), -int64_t(UINT32_MAX));
	// The width and height of r are both -4 here, and a negative size fits inside anything larger.
	EXPECT_TRUE(qv::FitsInside(r, wide));
	EXPECT_FALSE(qv::FitsInside(wide, r));
	// The setters keep the start corner and move the end: 5 + 10 = 15 and 5 + 3 = 8, which also
	// puts the corners back in order.
	qv::SetWidth(r, 10);
	qv::SetHeight(r, 3);
	ExpectRect(r, 5, 5, 15, 8);
	ExpectRect(qv::Grow(r, 2), 3, 3, 17, 10);
	ExpectRect(qv::Offset(r, -5, 1), 0, 6, 10, 9);
	// The amounts are taken from left, top, right and bottom. Cropping 2 and 4 from a height of 3
	// leaves ey = 4 above sy = 7, with no clamping to an empty rectangle.
	ExpectRect(qv::Crop(r, 1, 2, 3, 4), 6, 7, 12, 4);
	ExpectRect(qv::Grow(Rect<float>(0, 0, 1, 1), 0.5f), -0.5f, -0.5f, 1.5f, 1.5f);
}

TEST(Rects, InsideIsStrict) {
	const Rect<float> r(0, 0, 10, 10);
	EXPECT_FALSE(qv::Inside(r, tVec2<float>(0, 5)));
	EXPECT_FALSE(qv::Inside(r, tVec2<float>(10, 5)));
	EXPECT_TRUE(qv::Inside(r, tVec2<float>(5, 5)));
	EXPECT_TRUE(qv::Inside(r, tVec2<int>(5, 5)));
	EXPECT_TRUE(qv::Inside(r, Vec3(0.5f, 9.5f, 100)));
	EXPECT_FALSE(qv::Inside(r, Vec4(5, 10, 0, 0)));
	const Rect<int> ir(0, 0, 10, 10);
	EXPECT_FALSE(qv::Inside(ir, tVec2<float>(0.5f, 5))); // x truncates to 0, on the border
	EXPECT_TRUE(qv::Inside(ir, tVec2<float>(1.5f, 5)));
	EXPECT_TRUE(qv::Inside(ir, Vec3(9.9f, 9.9f, 0)));
	EXPECT_FALSE(qv::Inside(ir, Vec3(1e20f, 5, 0))); // saturates rather than overflowing
}

TEST(Rects, IntersectionAtTheEdges) {
	const Rect<int> a(0, 0, 10, 10);
	// Intersection takes the larger starts and smaller ends, then orders them. For the second case
	// that is 20 and 10 in x, returned as 10 to 20. A positive size therefore does not prove an
	// overlap; ask Intersects for that.
	const struct {
		Rect<int> b;
		bool intersects;
		Rect<int> intersection;
	} cases[] = {
	    {{10, 0, 20, 10}, true, {10, 0, 10, 10}},  // sharing an edge: zero width
	    {{20, 0, 30, 10}, false, {10, 0, 20, 10}}, // disjoint: the gap between them
	    {{5, 5, 15, 15}, true, {5, 5, 10, 10}},    {{2, 2, 4, 4}, true, {2, 2, 4, 4}},
	    {{0, 12, 10, 14}, false, {0, 10, 10, 12}}, {{-5, -5, -1, 20}, false, {-1, 0, 0, 10}},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(qv::Intersects(a, c.b), c.intersects) << c.b.sx;
		EXPECT_EQ(qv::Intersects(c.b, a), c.intersects) << c.b.sx;
		const Rect<int> i = qv::Intersection(a, c.b);
		ExpectRect(i, c.intersection.sx, c.intersection.sy, c.intersection.ex, c.intersection.ey);
	}
	ExpectRect(qv::Intersection(Rect<float>(0, 0, 1, 1), Rect<float>(0.5f, -1, 2, 0.5f)), 0.5f, 0.f, 1.f, 0.5f);
}

TEST(Rects, FitsInsideComparesSizesOnly) {
	EXPECT_TRUE(qv::FitsInside(Rect<int>(100, 100, 110, 110), Rect<int>(0, 0, 10, 10)));
	EXPECT_FALSE(qv::FitsInside(Rect<int>(0, 0, 11, 10), Rect<int>(0, 0, 10, 10)));
	EXPECT_TRUE(qv::FitsInside(Rect<float>(0, 0, 2, 2), Rect<float>(5, 5, 7, 7)));
}

TEST(Rects, Conversions) {
	// Conversion drops the fraction toward zero, so -1.5 becomes -1 and not -2.
	ExpectRect(qv::ToIntRect(Rect<float>(-1.5f, 0.5f, 2.5f, 3.9f)), -1, 0, 2, 3);
	ExpectRect(qv::ToIntRect(Rect<float>(-1e20f, 0, 1e20f, 0)), INT_MIN, 0, INT_MAX, 0);
	ExpectRect(qv::ToFloatRect(Rect<int>(-1, 0, 2, 3)), -1.f, 0.f, 2.f, 3.f);
}

} // namespace
