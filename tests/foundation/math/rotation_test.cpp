/*
 * Checks the builders that turn Euler angles into rotation matrices and the extraction that turns
 * matrices back into angles. Builders are compared with products of the three elementary
 * rotations, and extraction is checked by a round trip. Where the angles are not unique, at gimbal
 * lock, the rebuilt matrix is compared instead of the angles. An order's name lists its factors
 * from left to right, so the last axis named is applied first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/rotation.h"
#include "near.h"

namespace {

using qv::Mat3;
using qv::RotationOrder;
using qv::Vec3;
using qv_test::Near;
using qv_test::NearMatrix;

// RO_XY is tested separately, since RotationMat3 and ToEuler handle it as XYZ.
const RotationOrder three_axis_orders[] = {qv::RO_ZYX, qv::RO_YZX, qv::RO_ZXY, qv::RO_XZY, qv::RO_YXZ, qv::RO_XYZ};

// The product an order names, from the elementary rotations.
Mat3 Product(float x, float y, float z, RotationOrder order) {
	// This is the slow but obvious reference: it uses only the elementary rotations, whose
	// directions have their own test below.
	const Mat3 rx = qv::RotationMatX(x), ry = qv::RotationMatY(y), rz = qv::RotationMatZ(z);
	switch (order) {
	case qv::RO_ZYX:
		return rz * ry * rx;
	case qv::RO_YZX:
		return ry * rz * rx;
	case qv::RO_ZXY:
		return rz * rx * ry;
	case qv::RO_XZY:
		return rx * rz * ry;
	case qv::RO_YXZ:
		return ry * rx * rz;
	default:
		return rx * ry * rz;
	}
}

TEST(Rotations, ElementaryRotationsTurnTheAxes) {
	// Each positive quarter turn carries one axis to the next in the cycle X, Y, Z, X. A flipped
	// sign here would also flip the expected matrices of the later tests.
	EXPECT_TRUE(Near(qv::RotationMatZ(qv::Pi / 2) * Vec3(1, 0, 0), Vec3(0, 1, 0), 1e-6f));
	EXPECT_TRUE(Near(qv::RotationMatX(qv::Pi / 2) * Vec3(0, 1, 0), Vec3(0, 0, 1), 1e-6f));
	EXPECT_TRUE(Near(qv::RotationMatY(qv::Pi / 2) * Vec3(0, 0, 1), Vec3(1, 0, 0), 1e-6f));
}

TEST(Rotations, BuildersEqualTheProductOfTheirOrder) {
	// Middle angles beyond a quarter turn, such as 2.5 for x, are fine in this test because
	// nothing is extracted back from the matrices.
	const Vec3 angles[] = {{0.3f, -0.7f, 1.2f}, {2.5f, 1.1f, -3}, {-1.4f, 0.2f, 0.9f}};
	for (const Vec3 &a : angles) {
		for (RotationOrder order : three_axis_orders) {
			const Mat3 expected = Product(a.x, a.y, a.z, order);
			EXPECT_TRUE(NearMatrix(qv::RotationMat3(a.x, a.y, a.z, order), expected, 1e-6f)) << int(order);
			EXPECT_TRUE(NearMatrix(qv::RotationMat3(a, order), expected, 1e-6f)) << int(order);
		}
		EXPECT_TRUE(NearMatrix(qv::RotationMatXYZ(a.x, a.y, a.z), Product(a.x, a.y, a.z, qv::RO_XYZ), 1e-6f));
		EXPECT_TRUE(NearMatrix(qv::RotationMatXZY(a.x, a.y, a.z), Product(a.x, a.y, a.z, qv::RO_XZY), 1e-6f));
		EXPECT_TRUE(NearMatrix(qv::RotationMatYXZ(a.x, a.y, a.z), Product(a.x, a.y, a.z, qv::RO_YXZ), 1e-6f));
		EXPECT_TRUE(NearMatrix(qv::RotationMatYZX(a.x, a.y, a.z), Product(a.x, a.y, a.z, qv::RO_YZX), 1e-6f));
		EXPECT_TRUE(NearMatrix(qv::RotationMatZXY(a.x, a.y, a.z), Product(a.x, a.y, a.z, qv::RO_ZXY), 1e-6f));
		EXPECT_TRUE(NearMatrix(qv::RotationMatZYX(a.x, a.y, a.z), Product(a.x, a.y, a.z, qv::RO_ZYX), 1e-6f));
		// RO_XY and unknown orders apply all three angles as XYZ; RotationMatXY has no z.
		const Mat3 xyz = Product(a.x, a.y, a.z, qv::RO_XYZ);
		EXPECT_TRUE(NearMatrix(qv::RotationMat3(a, qv::RO_XY), xyz, 1e-6f));
		EXPECT_TRUE(NearMatrix(qv::RotationMat3(a, RotationOrder(9)), xyz, 1e-6f));
		EXPECT_TRUE(NearMatrix(qv::RotationMatXY(a.x, a.y), Product(a.x, a.y, 0, qv::RO_XYZ), 1e-6f));
	}
	// Called without an order, RotationMat3 uses YXZ, which differs from the XYZ it uses for an
	// unknown order.
	EXPECT_TRUE(NearMatrix(qv::RotationMat3(Vec3(0.3f, -0.7f, 1.2f)), Product(0.3f, -0.7f, 1.2f, qv::RO_YXZ), 1e-6f));
}

// The axes of an order's product from left to right (0 = X, 1 = Y, 2 = Z), indexed by the order's value.
const int order_axes[6][3] = {{2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};

// Euler angles with the given first, middle and last angle of the order.
Vec3 AnglesOf(RotationOrder order, float first, float middle, float last) {
	// Places angles by their position in the product rather than by axis. For RO_ZYX, whose row is
	// {2, 1, 0}, the angles 1, 2, 3 become z = 1, y = 2, x = 3.
	Vec3 a;
	(&a.x)[order_axes[order][0]] = first;
	(&a.x)[order_axes[order][1]] = middle;
	(&a.x)[order_axes[order][2]] = last;
	return a;
}

TEST(Rotations, EulerRoundTripForEveryOrder) {
	// The middle angle within (-π/2, π/2); the others anywhere in (-π, π].
	const Vec3 cases[] = {{0.3f, -0.7f, 1.2f}, {-2.9f, 1.5f, 3.1f}, {1, 0, -1}, {0, 0, 0}, {0.01f, -1.4f, -2}};
	for (const Vec3 &c : cases)
		for (RotationOrder order : three_axis_orders) {
			// Going through AnglesOf keeps c.y as the middle angle for each order, which is the
			// one that must stay within a quarter turn for the angles to come back unchanged.
			const Vec3 a = AnglesOf(order, c.x, c.y, c.z);
			const Vec3 e = qv::ToEuler(qv::RotationMat3(a, order), order);
			EXPECT_TRUE(Near(e, a, 2e-5f)) << "order " << int(order) << " angles " << a.x << " " << a.y << " " << a.z;
		}
	// RO_XY and values above 6 use the XYZ extraction.
	const Mat3 m = qv::RotationMat3(Vec3(0.3f, -0.7f, 1.2f), qv::RO_XYZ);
	EXPECT_TRUE(Near(qv::ToEuler(m, RotationOrder(9)), qv::ToEuler(m, qv::RO_XYZ), 0));
	EXPECT_TRUE(Near(qv::ToEuler(m, qv::RO_XY), Vec3(0.3f, -0.7f, 1.2f), 2e-5f));
}

TEST(Rotations, GimbalLockRebuildsTheSameMatrix) {
	for (RotationOrder order : three_axis_orders)
		for (float middle : {qv::Pi / 2, -qv::Pi / 2}) {
			// With the middle angle at a quarter turn the first and last axes line up, so only a
			// combination of 0.4 and -0.6 survives in the matrix and the original pair cannot be
			// recovered.
			const Mat3 m = qv::RotationMat3(AnglesOf(order, 0.4f, middle, -0.6f), order);
			const Vec3 e = qv::ToEuler(m, order);
			EXPECT_TRUE(NearMatrix(qv::RotationMat3(e, order), m, 2e-6f)) << int(order) << " middle " << middle;
			EXPECT_NEAR((&e.x)[order_axes[order][1]], middle, 1e-6f) << int(order);
			// The extraction settles the ambiguity by setting the first angle to exactly 0 and
			// giving the whole combined turn to the last one.
			EXPECT_EQ((&e.x)[order_axes[order][0]], 0.f) << int(order);
		}
	// For XYZ with y at +Pi / 2 the x and z turns add up, so 0.4 and 0.9 come back as x = 0 and z
	// = 1.3.
	const Vec3 e = qv::ToEuler(qv::RotationMat3(0.4f, qv::Pi / 2, 0.9f, qv::RO_XYZ), qv::RO_XYZ);
	EXPECT_EQ(e.x, 0.f); // x and z merge into z
	EXPECT_NEAR(e.y, qv::Pi / 2, 1e-6f);
}

TEST(Rotations, DegenerateMatricesGiveZeros) {
	for (RotationOrder order : three_axis_orders) {
		EXPECT_TRUE(Near(qv::ToEuler(Mat3::Identity, order), Vec3::Zero, 0)) << int(order);
		EXPECT_TRUE(Near(qv::ToEuler(Mat3::Zero, order), Vec3::Zero, 0)) << int(order);
	}
	// Starting from 1 shows that the zeros are really written by the call.
	float a = 1, b = 1, c = 1;
	qv::ToEuler(Mat3::Zero, qv::EO_XYZ, a, b, c);
	EXPECT_EQ(a, 0.f);
	EXPECT_EQ(b, 0.f);
	EXPECT_EQ(c, 0.f);
	// A comparison with 0.f also accepts -0.f, so the sign needs its own check.
	EXPECT_TRUE(std::signbit(a)); // the zero carries the sign of the even-parity orders
}

TEST(Rotations, GeneralExtractionNamesAxesByCode) {
	// YXZ (code 6): first Y, then X, then Z.
	float a, b, c;
	// The builder takes its angles as x, y, z, but the extraction returns them in the order of the
	// named axes. That is why a receives the y angle, -0.5, and b the x angle, 0.2.
	qv::ToEuler(qv::RotationMatYXZ(0.2f, -0.5f, 0.8f), qv::EO_YXZ, a, b, c);
	EXPECT_NEAR(a, -0.5f, 1e-6f);
	EXPECT_NEAR(b, 0.2f, 1e-6f);
	EXPECT_NEAR(c, 0.8f, 1e-6f);
}

TEST(Rotations, BaseToEuler) {
	const struct {
		// A positive x angle tips +Z toward -Y, so looking straight up needs -Pi / 2. Straight up
		// or down leaves the heading undefined and it is given as 0. Directions need not be unit
		// length.
		Vec3 z, euler;
	} directions[] = {
	    {{0, 0, 1}, {0, 0, 0}},
	    {{0, 0, -1}, {0, qv::Pi, 0}},
	    {{0, 1, 0}, {-qv::Pi / 2, 0, 0}},
	    {{0, -3, 0}, {qv::Pi / 2, 0, 0}},
	    {{1, 0, 0}, {0, qv::Pi / 2, 0}},
	    {{-1, 0, -1}, {0, -3 * qv::Pi / 4, 0}},
	    {{1, 0, -1}, {0, 3 * qv::Pi / 4, 0}},
	};
	for (const auto &d : directions) {
		const Vec3 e = qv::BaseToEuler(d.z);
		EXPECT_TRUE(Near(e, d.euler, 1e-6f)) << d.z.x << " " << d.z.y << " " << d.z.z;
		// The angles turn +Z onto the direction.
		EXPECT_TRUE(Near(qv::RotationMat3(e, qv::RO_YXZ) * Vec3::Front, qv::Normalize(d.z), 1e-6f));
	}
	EXPECT_TRUE(Near(qv::BaseToEuler(Vec3(0, 0, 1), Vec3(0, 1, 0)), Vec3(0, 0, qv::Pi / 2), 1e-6f));
	EXPECT_TRUE(Near(qv::BaseToEuler(Vec3(0, 0, 1), Vec3(1, 0, 0)), Vec3(0, 0, 0), 1e-6f));
	EXPECT_TRUE(Near(qv::BaseToEuler(Vec3(0, 0, 1), Vec3(-2, 0, 0)), Vec3(0, 0, qv::Pi), 1e-6f));
	// With a second vector the z angle is measured from +X toward +Y over a full turn, so pointing
	// along -Y gives 3 * Pi / 2 and not -Pi / 2.
	EXPECT_TRUE(Near(qv::BaseToEuler(Vec3(0, 0, 1), Vec3(0, -1, 0)), Vec3(0, 0, 3 * qv::Pi / 2), 1e-6f));
}

} // namespace
