/*
 * Checks the axis-aligned box MinMax, given by its lowest corner mn and highest corner mx: union,
 * measures, containment, overlap, transformation, and hits by rays, lines and segments. The
 * boundary belongs to the box, so touching counts as contained and as overlapping. Most tests use
 * the cube unit, from -1 to 1 on each axis, which makes distances easy to read: from z = -5 along
 * +z the faces are 4 and 6 away. The hit tests run through tables and repeat each case without the
 * optional outputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/minmax.h"
#include "near.h"

namespace {

using qv::MinMax;
using qv::Vec3;
using qv_test::Near;

const MinMax unit(Vec3(-1, -1, -1), Vec3(1, 1, 1));

TEST(MinMax, EmptyBoxGrowsByUnion) {
	const MinMax empty;
	// An empty box is inverted, with mn at the largest float and mx at the lowest. The first union
	// then replaces both corners without a special case.
	EXPECT_EQ(empty.mn.x, 3.40282347e38f);
	EXPECT_EQ(empty.mx.z, -3.40282347e38f);
	EXPECT_FALSE(qv::Contains(empty, Vec3::Zero));
	const MinMax point = qv::Union(empty, Vec3(1, 2, 3));
	EXPECT_TRUE(point == MinMax(Vec3(1, 2, 3), Vec3(1, 2, 3)));
	// A box of zero size still contains its single point.
	EXPECT_TRUE(qv::Contains(point, Vec3(1, 2, 3)));
	EXPECT_FALSE(qv::Contains(point, Vec3(1, 2, 3.001f)));
	EXPECT_TRUE(qv::Union(empty, unit) == unit);
	EXPECT_TRUE(qv::Union(unit, MinMax(Vec3(0, 0, 0), Vec3(3, 0.5f, 2))) == MinMax(Vec3(-1, -1, -1), Vec3(3, 1, 2)));
}

TEST(MinMax, Measures) {
	const MinMax box(Vec3(0, 0, 0), Vec3(2, 3, 4));
	// The result is 2 * 3 * 4 = 24, the volume of the box.
	EXPECT_EQ(qv::GetArea(box), 24.f);
	EXPECT_TRUE(Near(qv::GetCenter(box), Vec3(1, 1.5f, 2), 0));
	// The size is the full extent around the centre, so 2 reaches from -1 to 1.
	EXPECT_TRUE(qv::MinMaxFromPositionSize(Vec3::Zero, Vec3(2, 2, 2)) == unit);
	Vec3 center;
	float radius;
	qv::ComputeMinMaxBoundingSphere(MinMax(Vec3(0, 0, 0), Vec3(2, 2, 2)), center, radius);
	EXPECT_TRUE(Near(center, Vec3(1, 1, 1), 0));
	// The radius is half the diagonal: sqrt(4 + 4 + 4) / 2 = sqrt(3).
	EXPECT_FLOAT_EQ(radius, std::sqrt(3.f));
	Vec3 corners[8];
	// The corners go around the face at the lowest z and then around the one at the highest z in
	// the same order, so corner i + 4 lies opposite corner i. The array needs room for eight.
	qv::GetMinMaxVertices(box, corners);
	const Vec3 expected[8] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {0, 0, 4}, {2, 0, 4}, {2, 3, 4}, {0, 3, 4}};
	for (int i = 0; i < 8; ++i)
		EXPECT_TRUE(Near(corners[i], expected[i], 0)) << i;
}

TEST(MinMax, EqualityTolerance) {
	// The added value is the smallest step above 1 in float. It is tolerated, a difference of
	// about 1e-6 is not, and NaN never compares equal.
	EXPECT_TRUE(unit == MinMax(Vec3(-1, -1, -1), Vec3(1, 1, 1 + 1.1920929e-7f)));
	EXPECT_FALSE(unit == MinMax(Vec3(-1, -1, -1), Vec3(1, 1, 1.000001f)));
	EXPECT_FALSE(MinMax(Vec3(NAN, 0, 0), Vec3::One) == MinMax(Vec3(NAN, 0, 0), Vec3::One));
}

TEST(MinMax, ContainmentAndOverlapAreClosed) {
	const Vec3 points[] = {{1, 0, 0}, {1, 1, 1}, {-1, -1, -1}, {0, 0, 0}};
	for (const Vec3 &p : points)
		EXPECT_TRUE(qv::Contains(unit, p)) << p.x << p.y << p.z;
	EXPECT_FALSE(qv::Contains(unit, Vec3(1.0001f, 0, 0)));
	const struct {
		MinMax other;
		bool overlap;
	} cases[] = {
	    {{{1, -1, -1}, {3, 1, 1}}, true},                    // sharing a face
	    {{{1, 1, 1}, {2, 2, 2}}, true},                      // sharing a corner
	    {{{1.01f, 0, 0}, {2, 1, 1}}, false},                 // apart on x
	    {{{0, 0, -5}, {0.5f, 0.5f, -1.5f}}, false},          // apart on z
	    {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, true}, // inside
	};
	for (const auto &c : cases) {
		// Each pair is tried both ways round, since overlap must not depend on the order of the
		// boxes.
		EXPECT_EQ(qv::Overlap(unit, c.other), c.overlap);
		EXPECT_EQ(qv::Overlap(c.other, unit), c.overlap);
	}
	const MinMax apart_on_x(Vec3(5, 0, 0), Vec3(6, 1, 1));
	// The overload with an axis compares the extents on that axis alone: -1 to 1 and 5 to 6 are
	// apart on x, yet y and z overlap.
	EXPECT_FALSE(qv::Overlap(unit, apart_on_x, qv::A_X));
	EXPECT_TRUE(qv::Overlap(unit, apart_on_x, qv::A_Y));
	EXPECT_TRUE(qv::Overlap(unit, apart_on_x, qv::A_Z));
	// Values that name none of the three axes report an overlap, even for boxes that are apart.
	for (qv::Axis other : {qv::A_RotX, qv::A_RotY, qv::A_RotZ, qv::A_Last, qv::Axis(-1)})
		EXPECT_TRUE(qv::Overlap(unit, apart_on_x, other));
}

TEST(MinMax, TransformedByAffineMatrix) {
	const MinMax rotated = qv::RotationMat4(Vec3(0, 0, qv::Pi / 4)) * unit;
	const float r2 = std::sqrt(2.f);
	// The corner (1, 1) is sqrt(2) from the centre and lands on an axis after an eighth of a turn,
	// so the new box is larger than the old one.
	EXPECT_TRUE(Near(rotated.mn, Vec3(-r2, -r2, -1), 1e-6f));
	EXPECT_TRUE(Near(rotated.mx, Vec3(r2, r2, 1), 1e-6f));
	// Mirrors, scale and translation: the box of the transformed corners.
	const qv::Mat4 m = qv::TransformationMat4(Vec3(10, 0, 0), qv::Mat3::Identity, Vec3(-2, 1, 3));
	const MinMax moved = m * MinMax(Vec3(0, 0, 0), Vec3(1, 2, 3));
	// On x, the scale of -2 maps 0 to 1 onto -2 to 0, and the translation makes it 8 to 10. The
	// mirror swaps the ends, so they must be sorted again.
	EXPECT_TRUE(moved == MinMax(Vec3(8, 0, 0), Vec3(10, 2, 9)));
}

TEST(MinMax, IntersectRay) {
	const struct {
		Vec3 origin, direction;
		bool hit;
		// Both are multiples of the direction, which need not have unit length: from y = -5 with
		// direction 2 the faces at distances 4 and 6 give 2 and 3. From inside, t_min is 0 and not
		// negative.
		float t_min, t_max;
	} cases[] = {
	    {{0, 0, -5}, {0, 0, 1}, true, 4, 6},  {{0, 0, -5}, {0, 0, -1}, false, 0, 0},
	    {{0, 0, 0}, {0, 0, 1}, true, 0, 1},   // from inside
	    {{2, -5, 0}, {0, 1, 0}, false, 0, 0}, // parallel to x and outside its slab
	    {{0, -5, 0}, {0, 2, 0}, true, 2, 3},  {{-5, -5, 0}, {1, 1, 0}, true, 4, 6},
	    {{1, 1, -5}, {0, 0, 1}, true, 4, 6}, // along an edge
	};
	for (const auto &c : cases) {
		float t_min = -1, t_max = -1;
		EXPECT_EQ(qv::IntersectRay(unit, c.origin, c.direction, t_min, t_max), c.hit);
		EXPECT_EQ(qv::IntersectRay(unit, c.origin, c.direction), c.hit);
		// On a miss the two values are not checked.
		if (c.hit) {
			EXPECT_FLOAT_EQ(t_min, c.t_min);
			EXPECT_FLOAT_EQ(t_max, c.t_max);
		}
	}
}

TEST(MinMax, ClassifyLine) {
	const struct {
		// The line runs forward only, so a box behind the start is a miss. From (3, 6) along (-1,
		// -2) it reaches x = 1 at y = 2, outside the face, and then y = 1 at x = 0.5, which is the
		// hit.
		Vec3 position, direction;
		bool hit;
		// A start inside the box is itself the intersection and has a zero normal.
		Vec3 intersection, normal;
	} cases[] = {
	    {{0, 0, -5}, {0, 0, 1}, true, {0, 0, -1}, {0, 0, -1}},
	    {{0, 0, 5}, {0, 0, 1}, false, {}, {}},
	    {{2, 0, 0}, {0, 1, 0}, false, {}, {}},
	    {{5, 5, 0}, {-1, -1, 0}, true, {1, 1, 0}, {1, 0, 0}},     // the corner through the x face first
	    {{0.5f, 0, 0}, {1, 0, 0}, true, {0.5f, 0, 0}, {0, 0, 0}}, // from inside
	    {{5, 0.5f, 0}, {-2, 0, 0}, true, {1, 0.5f, 0}, {1, 0, 0}},
	    {{5, 3, 0}, {-1, 0.1f, 0}, false, {}, {}},               // heads toward x but passes above
	    {{3, 6, 0}, {-1, -2, 0}, true, {0.5f, 1, 0}, {0, 1, 0}}, // misses the x face, enters through y
	};
	for (const auto &c : cases) {
		Vec3 intersection, normal;
		EXPECT_EQ(qv::ClassifyLine(unit, c.position, c.direction, intersection, &normal), c.hit) << c.position.x;
		if (c.hit) {
			EXPECT_TRUE(Near(intersection, c.intersection, 1e-6f)) << c.position.x;
			EXPECT_TRUE(Near(normal, c.normal, 0)) << c.position.x;
		}
		EXPECT_EQ(qv::ClassifyLine(unit, c.position, c.direction, intersection, nullptr), c.hit);
	}
}

TEST(MinMax, ClassifySegment) {
	const struct {
		// An end inside the box is returned as the intersection with a zero normal, even if it is
		// p1: from z = -5 to 0 the answer is z = 0, not the face at -1.
		Vec3 p0, p1;
		bool hit;
		Vec3 intersection, normal;
	} cases[] = {
	    {{0, 0, -5}, {0, 0, -2}, false, {}, {}}, // both below on z
	    {{0, 0, -5}, {0, 0, 5}, true, {0, 0, -1}, {0, 0, -1}},
	    {{0, 0, -5}, {0, 0, 0}, true, {0, 0, 0}, {0, 0, 0}}, // the inner end itself
	    {{0, 0, 0.5f}, {0, 0, 9}, true, {0, 0, 0.5f}, {0, 0, 0}},
	    {{5, 5, 0}, {-5, -5, 0}, true, {1, 1, 0}, {1, 0, 0}},
	    {{5, 3, 0}, {-5, 3, 0}, false, {}, {}}, // passes above
	    {{3, 6, 0}, {-3, -6, 0}, true, {0.5f, 1, 0}, {0, 1, 0}},
	};
	for (const auto &c : cases) {
		// The nines show that the zero normal of an inner end is actually written.
		Vec3 intersection, normal(9, 9, 9);
		EXPECT_EQ(qv::ClassifySegment(unit, c.p0, c.p1, intersection, &normal), c.hit) << c.p0.x << " " << c.p1.z;
		if (c.hit) {
			EXPECT_TRUE(Near(intersection, c.intersection, 1e-6f)) << c.p0.x << " " << c.p1.z;
			EXPECT_TRUE(Near(normal, c.normal, 0)) << c.p0.x << " " << c.p1.z;
		}
		EXPECT_EQ(qv::ClassifySegment(unit, c.p0, c.p1, intersection, nullptr), c.hit);
	}
}

} // namespace
