/*
 * Checks the affine matrix Mat4, which stores three rows of four floats: three axis columns and a
 * translation column. The tests cover access and conversion, products, batch transforms, two kinds
 * of inverse, splitting into position, rotation and scale, look-at matrices and interpolation.
 * Many of them build a matrix from known parts and compare it with the result of another route to
 * the same transform. The constant rst is the shared general input, and tests that need to change
 * it work on a copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/math/mat4.h"
#include "near.h"

namespace {

using qv::Mat3;
using qv::Mat4;
using qv::Vec3;
using qv::Vec4;
using qv_test::MixedMagnitudeMatrix;
using qv_test::Near;
using qv_test::NearMatrix;

// Position, three unequal angles and a non-uniform scale together, so that a mixed-up axis or a
// wrong order of the parts shows in the results.
const Mat4 rst = qv::TransformationMat4(Vec3(1, -2, 3), Vec3(0.3f, -0.8f, 1.1f), Vec3(2, 0.5f, 3));

TEST(Mat4, LayoutAndAccess) {
	// Twelve floats make 48 bytes: the bottom row (0, 0, 0, 1) is implied and not stored.
	static_assert(sizeof(Mat4) == 48 && std::is_trivially_copyable_v<Mat4>);
	const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
	EXPECT_TRUE(Near(qv::GetColumn(m, 0), Vec3(1, 2, 3), 0));
	EXPECT_TRUE(Near(qv::GetT(m), Vec3(10, 11, 12), 0));
	EXPECT_TRUE(Near(qv::GetTranslation(m), Vec3(10, 11, 12), 0));
	EXPECT_TRUE(Near(qv::GetRow(m, 0), Vec4(1, 4, 7, 10), 0));
	const float f[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
	EXPECT_TRUE(Mat4(f) == m);
	Mat4 s;
	qv::Set(s, f);
	EXPECT_TRUE(s == m);
	qv::Set(s, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
	// The last of the twelve values is the z of the translation, since values are taken column by
	// column.
	EXPECT_EQ(s.m[2][3], 1.f);
	EXPECT_TRUE(Mat4() == Mat4::Zero);
	// Widening a Mat3 leaves the translation at zero.
	EXPECT_TRUE(Mat4(Mat3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9))) == Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0));
	EXPECT_TRUE(NearMatrix(Mat3(m), Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9), 0));

	Mat4 w = Mat4::Identity;
	qv::SetRow(w, 1, Vec4(1, 2, 3, 4));
	qv::SetT(w, Vec3(7, 8, 9));
	qv::SetX(w, Vec3(-1, 0, 0));
	// The setters overlap in row 1. It starts as (1, 2, 3, 4), SetT turns the 4 into 8 and SetX
	// turns the 1 into 0, leaving (0, 2, 3, 8).
	EXPECT_TRUE(w == Mat4(-1, 0, 0, 0, 2, 0, 0, 3, 1, 7, 8, 9));
	qv::SetTranslation(w, Vec3(0, 0, 1));
	qv::SetColumn(w, 2, Vec3(5, 5, 5));
	EXPECT_TRUE(Near(qv::GetZ(w), Vec3(5, 5, 5), 0));
	EXPECT_TRUE(Near(qv::GetTranslation(w), Vec3(0, 0, 1), 0));
}

TEST(Mat4, SixteenFloatsColumnByColumn) {
	float out[16];
	qv::Mat4ToFloat16Transposed(Mat4::Identity, out);
	// The diagonal of a 4x4 array sits at 0, 5, 10 and 15, the multiples of 5.
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(out[i], i % 5 == 0 ? 1.f : 0.f) << i;
	EXPECT_TRUE(qv::Mat4FromFloat16Transposed(out) == Mat4::Identity);
	const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
	qv::Mat4ToFloat16Transposed(m, out);
	// An element is found at column * 4 + row, so index 12 is column 3, row 0.
	EXPECT_EQ(out[12], 10.f); // translation in the fourth column
	EXPECT_EQ(out[3], 0.f);
	EXPECT_EQ(out[15], 1.f);
	out[3] = out[7] = 99; // the bottom row is not read back
	EXPECT_TRUE(qv::Mat4FromFloat16Transposed(out) == m);
}

TEST(Mat4, EqualityIsExact) {
	Mat4 tiny;
	tiny.m[1][2] = 1e-9f;
	// A difference of 1e-9 would still count as equal for Mat3; here it does not.
	EXPECT_FALSE(tiny == Mat4::Zero);
	EXPECT_TRUE(tiny != Mat4::Zero);
	Mat4 negative_zero;
	negative_zero.m[0][0] = -0.f;
	// Elements are compared as numbers, not bytes: -0 and 0 have different bits but are equal.
	EXPECT_TRUE(negative_zero == Mat4::Zero);
	Mat4 with_nan = Mat4::Identity;
	with_nan.m[0][3] = NAN;
	// NaN is unequal to itself, so a matrix containing one does not even equal itself. Mat3
	// behaves the other way round.
	EXPECT_FALSE(with_nan == with_nan);
}

TEST(Mat4, ProductsAndTransforms) {
	const Mat4 a = rst, b = qv::TransformationMat4(Vec3(-4, 0, 1), Vec3(1.2f, 0.1f, -0.4f));
	const Vec3 p(0.5f, 2, -1);
	EXPECT_TRUE(Near((a * b) * p, a * (b * p), 1e-5f));                               // b applied first
	EXPECT_TRUE(Near(a * Vec4(p, 0), Vec4(Mat3(a) * p, 0), 1e-6f));                   // w = 0 ignores the translation
	EXPECT_TRUE(Near(a * Vec4(p, 2), Vec4(Mat3(a) * p + qv::GetT(a) * 2, 2), 1e-5f)); // w = 2 adds it twice
	Vec4 v(p, 1);
	// Despite the operand order this computes a * v, with the matrix on the left.
	v *= a;
	EXPECT_TRUE(Near(v, Vec4(a * p, 1), 1e-6f));
	EXPECT_TRUE((a + a - a * 2.f) == Mat4::Zero);
	EXPECT_TRUE(a / 2.f == a * 0.5f);
	// TRS: translation, then rotation, then scale applied first.
	EXPECT_TRUE(Near(rst * p,
	                 Vec3(1, -2, 3) + qv::RotationMat3(Vec3(0.3f, -0.8f, 1.1f), qv::RO_YXZ) * (Vec3(2, 0.5f, 3) * p),
	                 1e-5f));
	// Angles passed without an order are taken as RO_YXZ.
	EXPECT_TRUE(qv::TransformationMat4(Vec3(1, 2, 3), Vec3(0.3f, 0.2f, 0.1f)) ==
	            qv::TransformationMat4(Vec3(1, 2, 3), qv::RotationMat3(Vec3(0.3f, 0.2f, 0.1f), qv::RO_YXZ)));
	EXPECT_TRUE(qv::ComputeBillboardMat4(Vec3(1, 2, 3), Mat3(a), Vec3(2, 2, 1)) ==
	            qv::TransformationMat4(Vec3(1, 2, 3), Mat3(a), Vec3(2, 2, 1)));
	EXPECT_TRUE(qv::RotationMat4(Vec3(0.1f, 0.2f, 0.3f), qv::RO_ZXY) ==
	            Mat4(qv::RotationMat3(Vec3(0.1f, 0.2f, 0.3f), qv::RO_ZXY)));
	EXPECT_TRUE(qv::ScaleMat4(2.f) == qv::ScaleMat4(Vec3(2, 2, 2)));
}

TEST(Mat4, ProductSumsEveryElementLeftToRight) {
	// As Mat3's: the axes as three products summed in order, the translation with a's own added last.
	std::mt19937 rng(143);
	for (int i = 0; i < 200; ++i) {
		const Mat4 a = MixedMagnitudeMatrix<Mat4>(rng), b = MixedMagnitudeMatrix<Mat4>(rng);
		Mat4 sums;
		// Column 3 adds a's own translation as the last term. For the axis columns the added 0.f
		// can at most turn -0 into 0, which compares equal.
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 4; ++c)
				sums.m[r][c] =
				    a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + (c == 3 ? a.m[r][3] : 0.f);
		ASSERT_TRUE(NearMatrix(a * b, sums, 0)) << i;
	}
}

TEST(Mat4, BatchTransforms) {
	Vec3 points[3] = {{1, 2, 3}, {4, 5, 6}, {-1, 0, 1}};
	const Vec3 first = points[0];
	qv::TransformVec3(rst, points, points, 0);
	EXPECT_TRUE(Near(points[0], first, 0));
	// The nines make sure that the w of 1 checked below was really written.
	Vec4 widened[3] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
	qv::TransformVec3(rst, widened, points, 3);
	for (const Vec4 &w : widened)
		EXPECT_EQ(w.w, 1.f);
	EXPECT_TRUE(Near(Vec3(widened[2]), rst * Vec3(-1, 0, 1), 0));
	Vec3 directions[3];
	qv::RotateVec3(rst, directions, points, 3);
	// The translation is left out, but the scale in the axes still applies, so this is the whole
	// 3x3 part and not a pure rotation.
	EXPECT_TRUE(Near(directions[1], Mat3(rst) * points[1], 0));
	// The in-place call comes last because the checks above still read the original points.
	qv::TransformVec3(rst, points, points, 3); // in place
	EXPECT_TRUE(Near(points[1], rst * Vec3(4, 5, 6), 0));
}

TEST(Mat4, Inverses) {
	Mat4 out;
	ASSERT_TRUE(qv::Inverse(qv::TranslationMat4(Vec3(1, -2, 3)), out));
	// Without rotation or scale the inverse just negates the translation, and does so exactly.
	EXPECT_TRUE(out == qv::TranslationMat4(Vec3(-1, 2, -3)));
	ASSERT_TRUE(qv::Inverse(rst, out));
	EXPECT_TRUE(NearMatrix(out * rst, Mat4::Identity, 1e-5f));
	// A singular matrix leaves out as it was; the test is absolute.
	const struct {
		// The determinant of a uniform scale is its cube: 0.005 gives 1.25e-7 and passes, 0.004
		// gives 6.4e-8 and is refused.
		float scale;
		bool invertible;
	} cases[] = {{0, false}, {0.004f, false}, {0.005f, true}, {1, true}};
	for (const auto &c : cases) {
		// Starting from rst makes an untouched output recognisable. The Mat3 inverse differs, as
		// it overwrites its output even on failure.
		Mat4 kept = rst;
		EXPECT_EQ(qv::Inverse(qv::ScaleMat4(c.scale), kept), c.invertible) << c.scale;
		if (!c.invertible) {
			EXPECT_TRUE(kept == rst) << c.scale;
		}
	}
	// The fast form returns the matrix directly and has no success result to check.
	EXPECT_TRUE(qv::InverseFast(qv::ScaleMat4(2.f)) == qv::ScaleMat4(0.5f));
	// For perpendicular axes of any length the fast inverse agrees with the general one...
	const Mat4 camera = qv::TransformationMat4(Vec3(5, 1, -2), Vec3(0.4f, 1.3f, -0.2f), Vec3(1, 3, 0.5f));
	ASSERT_TRUE(qv::Inverse(camera, out));
	// With perpendicular axes, the inverse has as its rows the axes divided by their squared
	// lengths, so unequal scales are no obstacle.
	EXPECT_TRUE(NearMatrix(qv::InverseFast(camera), out, 1e-5f));
	// ...but not for a sheared one.
	const Mat4 sheared(1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0);
	// X is (1, 0, 0) and Y is (1, 1, 0); their dot product is 1, so they are not perpendicular,
	// though the determinant is 1 and a true inverse exists.
	ASSERT_TRUE(qv::Inverse(sheared, out));
	EXPECT_FALSE(NearMatrix(qv::InverseFast(sheared), out, 1e-3f));
	EXPECT_TRUE(NearMatrix(out * sheared, Mat4::Identity, 1e-6f));
}

TEST(Mat4, ScaleAccessors) {
	const Mat4 mirrored = qv::ScaleMat4(Vec3(1, -2, 3));
	EXPECT_TRUE(Near(qv::GetScale(mirrored), Vec3(1, 2, 3), 0)); // always positive
	EXPECT_TRUE(Near(qv::GetS(rst), Vec3(2, 0.5f, 3), 1e-6f));
	Mat4 m = rst;
	qv::SetScale(m, Vec3(1, 1, 1));
	// Setting every axis to length 1 leaves the bare rotation.
	EXPECT_TRUE(NearMatrix(Mat3(m), qv::RotationMat3(Vec3(0.3f, -0.8f, 1.1f)), 1e-6f));
	// Changing the scale does not move the translation.
	EXPECT_TRUE(Near(qv::GetT(m), Vec3(1, -2, 3), 0));
	Mat4 zero_axis = Mat4::Identity;
	qv::SetY(zero_axis, Vec3::Zero);
	qv::SetS(zero_axis, Vec3(4, 4, 4));
	// A zero axis has no direction, so asking for length 4 leaves it zero while the other axes are
	// stretched.
	EXPECT_TRUE(Near(qv::GetY(zero_axis), Vec3::Zero, 0));
	EXPECT_TRUE(Near(qv::GetX(zero_axis), Vec3(4, 0, 0), 0));
}

TEST(Mat4, Decompose) {
	const struct {
		// A negative determinant tells that there is a mirror but not on which axis, so it is
		// reported on X and the rotation makes up the rest. For (1, -1, 1), a half turn about Z,
		// diag(-1, -1, 1), times the scale (-1, 1, 1) gives the original back.
		Vec3 scale, expected_scale;
		Mat3 expected_rotation;
	} mirrors[] = {
	    {{-1, 1, 1}, {-1, 1, 1}, Mat3::Identity},
	    {{1, -1, 1}, {-1, 1, 1}, qv::RotationMatZ(qv::Pi)}, // the mirror moves to X
	    {{2, 3, 4}, {2, 3, 4}, Mat3::Identity},
	    {{-2, -3, -4}, {-2, 3, 4}, qv::RotationMatX(qv::Pi)},
	};
	for (const auto &c : mirrors) {
		Vec3 position, scale;
		Mat3 rotation;
		qv::Decompose(qv::ScaleMat4(c.scale), &position, &rotation, &scale);
		EXPECT_TRUE(Near(scale, c.expected_scale, 0)) << c.scale.x << c.scale.y << c.scale.z;
		EXPECT_TRUE(NearMatrix(rotation, c.expected_rotation, 1e-6f)) << c.scale.x << c.scale.y << c.scale.z;
		// The rotation must stay free of mirrors, with determinant +1; the sign belongs to the
		// scale.
		EXPECT_NEAR(qv::Det(rotation), 1.f, 1e-6f);
		// Composing again gives the same matrix.
		EXPECT_TRUE(NearMatrix(qv::TransformationMat4(position, rotation, scale), qv::ScaleMat4(c.scale), 1e-6f));
	}
	// A general transform with a mirror: the rebuilt matrix matches.
	const Mat4 m = rst * qv::ScaleMat4(Vec3(1, -1, 1));
	Vec3 position, scale, euler;
	Mat3 rotation;
	qv::Decompose(m, &position, &rotation, &scale);
	// The mirror was applied to Y, yet the negative sign comes out on X.
	EXPECT_LT(scale.x, 0.f);
	EXPECT_TRUE(NearMatrix(qv::TransformationMat4(position, rotation, scale), m, 1e-5f));
	// Outputs passed as null are skipped, and a Vec3 in place of the matrix receives angles in the
	// given order.
	qv::Decompose(m, nullptr, &euler, nullptr, qv::RO_ZYX);
	EXPECT_TRUE(Near(euler, qv::ToEuler(rotation, qv::RO_ZYX), 0));
	EXPECT_TRUE(NearMatrix(qv::GetRMatrix(m), rotation, 0));
	EXPECT_TRUE(NearMatrix(qv::GetRotationMatrix(m), rotation, 0));
	EXPECT_TRUE(Near(qv::GetR(rst), Vec3(0.3f, -0.8f, 1.1f), 1e-5f));
	EXPECT_TRUE(Near(qv::GetRotation(rst, qv::RO_XYZ), qv::ToEuler(qv::GetRMatrix(rst), qv::RO_XYZ), 0));
	// A zero axis keeps a unit axis in the rotation.
	Mat4 flat = Mat4::Identity;
	qv::SetY(flat, Vec3::Zero);
	qv::Decompose(flat, nullptr, &rotation, &scale);
	// The lost axis shows only in the scale.
	EXPECT_EQ(scale.y, 0.f);
	EXPECT_TRUE(Near(qv::GetY(rotation), Vec3(0, 1, 0), 0));
}

TEST(Mat4, LookAt) {
	// Position and target coincide, so there is no direction to look in. The rotation falls back
	// to the identity, while position and scale still apply.
	const Mat4 same = qv::Mat4LookAt(Vec3(1, 2, 3), Vec3(1, 2, 3), Vec3(2, 2, 2));
	EXPECT_TRUE(same == qv::TransformationMat4(Vec3(1, 2, 3), qv::ScaleMat3(Vec3(2, 2, 2))));
	const Mat4 look = qv::Mat4LookAt(Vec3(1, 0, 0), Vec3(1, 0, 5));
	// Only the direction counts, not the distance of 5, and the scale defaults to 1.
	EXPECT_TRUE(look == qv::TranslationMat4(Vec3(1, 0, 0)));
	const Mat4 toward = qv::Mat4LookToward(Vec3(0, 1, 0), Vec3(3, 0, 0), Vec3(1, 2, 3));
	// The second argument is a direction here, not a target. Its length is discarded, and the 3 in
	// the result comes from the z scale.
	EXPECT_TRUE(Near(qv::GetZ(toward), Vec3(3, 0, 0), 1e-6f));
	EXPECT_TRUE(Near(qv::GetY(toward), Vec3(0, 2, 0), 1e-6f));
	const Mat4 up = qv::Mat4LookAtUp(Vec3(0, 0, 0), Vec3(0, 0, 4), Vec3(1, 1, 0));
	EXPECT_TRUE(Near(qv::GetY(up), qv::Normalize(Vec3(1, 1, 0)), 1e-6f));
	// With the position at the origin, the target and the direction toward it are the same vector,
	// so both functions must agree exactly.
	EXPECT_TRUE(qv::Mat4LookTowardUp(Vec3(0, 0, 0), Vec3(0, 0, 4), Vec3(1, 1, 0)) == up);
}

TEST(Mat4, NormalizeAndInterpolate) {
	// Normalizing removes the scale from the axes and keeps the translation.
	EXPECT_TRUE(NearMatrix(qv::Normalize(rst), qv::TransformationMat4(Vec3(1, -2, 3), Vec3(0.3f, -0.8f, 1.1f)), 1e-6f));
	const Mat4 skew(2, 0, 0, 1, 3, 0, 9, 9, 9, 4, 5, 6);
	// The axes become the identity as in the Mat3 case, and the translation (4, 5, 6) is carried
	// over unchanged.
	EXPECT_TRUE(NearMatrix(qv::Orthonormalize(skew), qv::TranslationMat4(Vec3(4, 5, 6)), 1e-6f));

	const Mat4 other = qv::TransformationMat4(Vec3(-3, 0, 1), Vec3(1.2f, 0.4f, -0.5f), Vec3(1, 1, 1));
	// With false as the last argument even the end points come back only within rounding; with
	// true, a factor of 0 returns the first matrix exactly.
	EXPECT_TRUE(NearMatrix(qv::LerpAsOrthonormalBase(rst, other, 0, false), rst, 1e-5f));
	EXPECT_TRUE(NearMatrix(qv::LerpAsOrthonormalBase(rst, other, 1, false), other, 1e-5f));
	EXPECT_TRUE(qv::LerpAsOrthonormalBase(rst, other, 0, true) == rst);
	EXPECT_TRUE(NearMatrix(qv::LerpAsOrthonormalBase(rst, other, 1, true), other, 1e-6f));
	EXPECT_TRUE(qv::LerpAsOrthonormalBase(Mat4::Identity, qv::TranslationMat4(Vec3(1, 2, 3)), 1, true) ==
	            qv::TranslationMat4(Vec3(1, 2, 3)));
	// With true all elements are blended linearly, so the axes in between need not stay
	// perpendicular.
	EXPECT_TRUE(NearMatrix(qv::LerpAsOrthonormalBase(rst, other, 0.5f, true), (rst + other) * 0.5f, 1e-6f));
	// Halfway between two rotations about Y: the rotation halfway, position and scale averaged.
	const Mat4 a = qv::TransformationMat4(Vec3(0, 0, 0), Vec3(0, 0.2f, 0), Vec3(1, 1, 1));
	const Mat4 b = qv::TransformationMat4(Vec3(2, 4, 6), Vec3(0, 1.4f, 0), Vec3(3, 3, 3));
	// The angles 0.2 and 1.4 meet at 0.8, the positions at (1, 2, 3) and the scales 1 and 3 at 2.
	EXPECT_TRUE(NearMatrix(qv::LerpAsOrthonormalBase(a, b, 0.5f, false),
	                       qv::TransformationMat4(Vec3(1, 2, 3), Vec3(0, 0.8f, 0), Vec3(2, 2, 2)), 1e-5f));
}

} // namespace
