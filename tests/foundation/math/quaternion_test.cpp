/*
 * Checks quaternion arithmetic, rotation, Euler and matrix conversion, and interpolation, mostly
 * by comparing the result with the matrix builders or with a quaternion made from an axis and
 * angle. Components are ordered x, y, z, w, and a product rotates by its right factor first.
 * Because q and -q are the same rotation, tests that can meet either sign accept both or require a
 * particular one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/quaternion.h"
#include "near.h"

namespace {

using qv::Mat3;
using qv::Quaternion;
using qv::RotationOrder;
using qv::Vec3;
using qv::Vec4;
using qv_test::Near;
using qv_test::NearMatrix;

// RO_XY is left out because it drops the z angle, so the round trips through three angles would
// not hold for it.
const RotationOrder three_axis_orders[] = {qv::RO_ZYX, qv::RO_YZX, qv::RO_ZXY, qv::RO_XZY, qv::RO_YXZ, qv::RO_XYZ};

Quaternion Negated(const Quaternion &q) { return q * -1.f; }

TEST(Quaternions, IdentityAndArithmetic) {
	static_assert(sizeof(Quaternion) == 16);
	EXPECT_TRUE(Near(Quaternion(), Quaternion(0, 0, 0, 1), 0));
	EXPECT_TRUE(Near(Quaternion::Identity, Quaternion(0, 0, 0, 1), 0));
	const Quaternion q(1, 2, 3, 4);
	// The vector parts cancel and w becomes the squared length, 1 + 4 + 9 + 16 = 30.
	EXPECT_TRUE(Near(q * qv::Conjugate(q), Quaternion(0, 0, 0, qv::Len2(q)), 0));
	EXPECT_EQ(qv::Len2(q), 30.f);
	EXPECT_EQ(qv::Dist(q, Quaternion(1, 2, 3, 1)), 3.f);
	// Adding or subtracting a scalar touches all four components, w included, so this is plain
	// component arithmetic and not a rotation.
	EXPECT_TRUE(Near(q + q - q * 2.f + 1.f, Quaternion(1, 1, 1, 1), 0));
	EXPECT_TRUE(Near(q / 2.f - 0.5f, Quaternion(0, 0.5f, 1, 1.5f), 0));
	EXPECT_TRUE(Near(qv::Inverse(q) * q, Quaternion::Identity, 1e-6f));
	// Zero length has no direction to keep, so both Normalize and Inverse fall back to the
	// identity instead of dividing by zero.
	EXPECT_TRUE(Near(qv::Normalize(Quaternion(0, 0, 0, 0)), Quaternion::Identity, 0));
	EXPECT_TRUE(Near(qv::Inverse(Quaternion(0, 0, 0, 0)), Quaternion::Identity, 0));
	EXPECT_TRUE(Near(qv::Normalize(Quaternion(0, 3, 0, 4)), Quaternion(0, 0.6f, 0, 0.8f), 1e-6f));
}

TEST(Quaternions, ProductAppliesTheRightFactorFirst) {
	const Quaternion a = qv::QuaternionFromAxisAngle(0.7f, Vec3(1, 2, 0)),
	                 b = qv::QuaternionFromAxisAngle(-1.9f, Vec3(0, 1, 3));
	const Vec3 v(0.3f, -2, 5);
	EXPECT_TRUE(Near(qv::Rotate(a * b, v), qv::Rotate(a, qv::Rotate(b, v)), 1e-5f));
	EXPECT_TRUE(NearMatrix(qv::ToMatrix3(a * b), qv::ToMatrix3(a) * qv::ToMatrix3(b), 1e-6f));
	// Rotate scales by squared length, so this match with the matrix also needs the quaternion to
	// be unit length although the axis given above is not.
	EXPECT_TRUE(Near(qv::Rotate(a, v), qv::ToMatrix3(a) * v, 1e-5f));
	EXPECT_TRUE(Near(qv::Rotate(a, Vec4(v, 7)), Vec4(qv::Rotate(a, v), 7), 0));
	// A non-unit quaternion scales by its squared length.
	EXPECT_TRUE(Near(qv::Rotate(Quaternion(0, 0, 0, 2), v), v * 4.f, 0));
}

TEST(Quaternions, AxisAngle) {
	// A positive angle about +X moves +Y toward +Z, as the rotation matrices do.
	const Quaternion qx = qv::QuaternionFromAxisAngle(qv::Pi / 2, Vec3(1, 0, 0));
	EXPECT_TRUE(Near(qv::Rotate(qx, Vec3(0, 1, 0)), Vec3(0, 0, 1), 1e-6f));
	EXPECT_TRUE(NearMatrix(qv::ToMatrix3(qx), qv::RotationMatX(qv::Pi / 2), 1e-6f));
	EXPECT_NEAR(qv::Len(qx), 1.f, 1e-6f);
	// A zero axis leaves only the cosine, normalised to ±1.
	EXPECT_TRUE(Near(qv::QuaternionFromAxisAngle(1.f, Vec3::Zero), Quaternion(0, 0, 0, 1), 0));
	// Half of 4 radians is past Pi / 2, where the cosine is negative, hence w = -1. That is still
	// the identity rotation.
	EXPECT_TRUE(Near(qv::QuaternionFromAxisAngle(4.f, Vec3::Zero), Quaternion(0, 0, 0, -1), 0));
}

TEST(Quaternions, EulerMatchesTheMatrixBuilders) {
	// Each angle within (-π/2, π/2), so every order's middle angle is in the range ToEuler returns.
	const Vec3 angles[] = {{0.3f, -0.7f, 1.2f}, {-1.5f, 1.4f, 0.1f}, {1, 0, -1}};
	for (const Vec3 &a : angles)
		for (RotationOrder order : three_axis_orders) {
			const Quaternion q = qv::QuaternionFromEuler(a, order);
			EXPECT_NEAR(qv::Len(q), 1.f, 1e-6f);
			EXPECT_TRUE(NearMatrix(qv::ToMatrix3(q), qv::RotationMat3(a, order), 2e-6f)) << int(order);
			EXPECT_TRUE(Near(qv::ToEuler(q, order), a, 2e-5f)) << int(order);
			EXPECT_TRUE(Near(qv::QuaternionFromEuler(a.x, a.y, a.z, order), q, 0));
		}
	const Vec3 e(0.3f, -0.7f, 1.2f);
	EXPECT_TRUE(Near(qv::QuaternionFromEuler(e), qv::QuaternionFromEuler(e, qv::RO_YXZ), 0));
	// An unknown order falls back to YXZ here, the same as the default argument. RotationMat3
	// treats an unknown order as XYZ, so the two builders are not interchangeable for such values.
	EXPECT_TRUE(Near(qv::QuaternionFromEuler(e, RotationOrder(7)), qv::QuaternionFromEuler(e, qv::RO_YXZ), 0));
	EXPECT_TRUE(Near(qv::ToEuler(qv::QuaternionFromEuler(e)), e, 2e-5f));
	// RO_XY ignores z.
	EXPECT_TRUE(Near(qv::QuaternionFromEuler(0.3f, -0.7f, 1.2f, qv::RO_XY),
	                 qv::QuaternionFromEuler(0.3f, -0.7f, -2.f, qv::RO_XY), 0));
	// The quaternion form of RO_XY matches RotationMatXY, not RotationMat3 with RO_XY, which
	// applies z as well.
	EXPECT_TRUE(NearMatrix(qv::ToMatrix3(qv::QuaternionFromEuler(0.3f, -0.7f, 1.2f, qv::RO_XY)),
	                       qv::RotationMatXY(0.3f, -0.7f), 2e-6f));
	// With a single non-zero angle there is nothing to reorder, so each order must give the same
	// quaternion.
	for (RotationOrder order : three_axis_orders)
		EXPECT_TRUE(Near(qv::QuaternionFromEuler(Vec3(0, 0.8f, 0), order),
		                 qv::QuaternionFromAxisAngle(0.8f, Vec3(0, 1, 0)), 1e-7f));
}

TEST(Quaternions, FromMatrix) {
	EXPECT_TRUE(Near(qv::QuaternionFromMatrix3(Mat3::Identity), Quaternion(0, 0, 0, 1), 0));
	// Half turns have a zero trace and take the largest-diagonal branch.
	EXPECT_TRUE(Near(qv::QuaternionFromMatrix3(qv::ScaleMat3(Vec3(1, -1, -1))), Quaternion(1, 0, 0, 0), 0));
	EXPECT_TRUE(Near(qv::QuaternionFromMatrix3(qv::ScaleMat3(Vec3(-1, 1, -1))), Quaternion(0, 1, 0, 0), 0));
	EXPECT_TRUE(Near(qv::QuaternionFromMatrix3(qv::ScaleMat3(Vec3(-1, -1, 1))), Quaternion(0, 0, 1, 0), 0));
	// The trace is 1 + 2 * cos(angle): positive for 0.5 and 2, close to -1 for 3.1 and -3. The
	// angles therefore cover both ordinary turns and those near a half turn, where w is almost 0.
	for (float angle : {0.5f, 2.f, 3.1f, -3.f}) {
		for (const Vec3 &axis : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, -2, 0.5f)}) {
			const Quaternion q = qv::QuaternionFromAxisAngle(angle, axis);
			const Quaternion back = qv::QuaternionFromMatrix3(qv::ToMatrix3(q));
			// q and −q are the same rotation.
			EXPECT_TRUE(Near(back, q, 1e-5f) || Near(back, Negated(q), 1e-5f)) << angle;
		}
	}
	// The matrix conversion gives no scale for this non-unit input, whereas Rotate multiplies by 4
	// for the same quaternion.
	EXPECT_TRUE(NearMatrix(qv::ToMatrix3(Quaternion(0, 0, 0, 2)), Mat3::Identity, 0));
	const Quaternion look = qv::QuaternionLookAt(Vec3(1, 0, 0));
	EXPECT_TRUE(Near(qv::Rotate(look, Vec3::Front), Vec3(1, 0, 0), 1e-6f));
	EXPECT_TRUE(Near(qv::Rotate(look, Vec3::Up), Vec3(0, 1, 0), 1e-6f));
}

TEST(Quaternions, Slerp) {
	const Quaternion a = qv::QuaternionFromAxisAngle(0.2f, Vec3(0, 1, 0)),
	                 b = qv::QuaternionFromAxisAngle(1.8f, Vec3(0, 1, 0));
	// Equal or opposite ends have no arc between them, so the sine that slerp normally divides by
	// is 0. The result must stay at a, with a's sign, for each t.
	for (float t : {0.f, 0.3f, 1.f}) {
		EXPECT_TRUE(Near(qv::Slerp(a, a, t), a, 1e-6f)) << t;
		EXPECT_TRUE(Near(qv::Slerp(a, Negated(a), t), a, 1e-6f)) << t;
	}
	EXPECT_TRUE(Near(qv::Slerp(a, b, 0), a, 1e-6f));
	EXPECT_TRUE(Near(qv::Slerp(a, b, 1), b, 1e-6f));
	EXPECT_TRUE(Near(qv::Slerp(a, b, 0.5f), qv::QuaternionFromAxisAngle(1.f, Vec3(0, 1, 0)), 1e-6f));
	// A quarter of the way from 0.2 to 1.8 is 0.2 + 0.25 * 1.6 = 0.6.
	EXPECT_TRUE(Near(qv::Slerp(a, b, 0.25f), qv::QuaternionFromAxisAngle(0.6f, Vec3(0, 1, 0)), 1e-6f));
	// 90 degrees apart: the midpoint is a unit quaternion halfway.
	const Quaternion c = qv::QuaternionFromAxisAngle(qv::Pi / 2, Vec3(1, 0, 0));
	const Quaternion mid = qv::Slerp(Quaternion::Identity, c, 0.5f);
	// Averaging the two quaternions without renormalising would give a length of about 0.92, so
	// this check tells a true slerp from a plain blend.
	EXPECT_NEAR(qv::Len(mid), 1.f, 1e-6f);
	EXPECT_TRUE(Near(mid, qv::QuaternionFromAxisAngle(qv::Pi / 4, Vec3(1, 0, 0)), 1e-6f));
	// The shorter arc: toward −b when the ends point apart.
	const Quaternion far = Negated(b);
	EXPECT_TRUE(Near(qv::Slerp(a, far, 0.5f), qv::QuaternionFromAxisAngle(1.f, Vec3(0, 1, 0)), 1e-6f));
	// At t = 1 the result is b and not the -b passed in: the end is negated to reach the near
	// side, so callers get the same rotation with the other sign.
	EXPECT_TRUE(Near(qv::Slerp(a, far, 1), b, 1e-6f));
}

} // namespace
