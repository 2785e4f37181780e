/*
 * Checks the 3x3 matrix Mat3 and the free functions around it: element order, arithmetic, 2D
 * transforms, scale, inverse, orthonormal axes, look-at and batch transforms. Elements are given
 * to constructors one column after another, while m is indexed by row and then column, so a
 * literal matrix here reads as its three columns. NearMatrix and Near compare the results:
 * tolerance 0 demands equal values, a positive one leaves room for rounding. The tests share no
 * mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/math/mat3.h"
#include "near.h"

namespace {

using qv::Mat3;
using qv::tVec2;
using qv::Vec3;
using qv::Vec4;
using qv_test::MixedMagnitudeMatrix;
using qv_test::Near;
using qv_test::NearMatrix;

TEST(Mat3, ElementsAreGivenColumnByColumn) {
	// Nine floats without padding make 36 bytes; a new member or a non-trivial copy would stop the
	// build here.
	static_assert(sizeof(Mat3) == 36 && std::is_trivially_copyable_v<Mat3>);
	const Mat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
	EXPECT_TRUE(Near(qv::GetRow(m, 0), Vec3(1, 4, 7), 0));
	EXPECT_TRUE(Near(qv::GetColumn(m, 0), Vec3(1, 2, 3), 0));
	EXPECT_TRUE(Near(qv::GetX(m), Vec3(1, 2, 3), 0));
	EXPECT_TRUE(Near(qv::GetZ(m), Vec3(7, 8, 9), 0));
	EXPECT_EQ(m.m[1][2], 8.f); // row 1, column 2
	const float f[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	EXPECT_TRUE(NearMatrix(Mat3(f), m, 0));
	EXPECT_TRUE(NearMatrix(Mat3(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9)), m, 0));
	EXPECT_TRUE(NearMatrix(Mat3(), Mat3::Zero, 0));

	Mat3 w = Mat3::Zero;
	qv::SetRow(w, 1, Vec3(1, 2, 3));
	qv::SetColumn(w, 2, Vec3(7, 8, 9));
	// The order of the two writes matters: row 1 first becomes (1, 2, 3), then column 2 replaces
	// its last element, leaving (1, 2, 8).
	EXPECT_TRUE(NearMatrix(w, Mat3(0, 1, 0, 0, 2, 0, 7, 8, 9), 0));
	// All nine elements are replaced, so nothing of the row and column written above survives.
	qv::SetAxises(w, Vec3(1, 0, 0), Vec3(0, 2, 0), Vec3(0, 0, 3));
	EXPECT_TRUE(NearMatrix(w, qv::ScaleMat3(Vec3(1, 2, 3)), 0));
	qv::SetY(w, Vec3(5, 5, 5));
	EXPECT_TRUE(Near(qv::GetY(w), Vec3(5, 5, 5), 0));
}

TEST(Mat3, EqualityHasAnAbsoluteTolerance) {
	Mat3 small;
	for (auto &row : small.m)
		for (float &e : row)
			e = 1e-7f;
	// All nine elements are off by 1e-7 and still pass, while 1e-6 below does not, so the
	// tolerance lies between the two.
	EXPECT_TRUE(Mat3::Zero == small);
	for (auto &row : small.m)
		for (float &e : row)
			e = 1e-6f;
	EXPECT_FALSE(Mat3::Zero == small);
	EXPECT_TRUE(Mat3::Zero != small);
	// Only a difference beyond the tolerance makes two matrices unequal, so NaN does not.
	Mat3 with_nan = Mat3::Identity;
	with_nan.m[0][1] = NAN;
	// NearMatrix asks the opposite question, whether the difference is within tolerance, and would
	// therefore fail on the same NaN.
	EXPECT_TRUE(with_nan == Mat3::Identity);
}

TEST(Mat3, Products) {
	const Mat3 a(1, 2, 3, 4, 5, 6, 7, 8, 10), b = qv::RotationMat2D(0.3f, tVec2<float>(1, 2));
	const Vec3 v(0.5f, -1, 2);
	// The two groupings round differently, hence a tolerance instead of equality.
	EXPECT_TRUE(Near((a * b) * v, a * (b * v), 1e-5f)); // b applied first
	Mat3 c = a;
	c *= b;
	EXPECT_TRUE(NearMatrix(c, a * b, 0));
	EXPECT_TRUE(Near(Mat3::Identity * v, v, 0));
	// Row 0 of a is (1, 4, 7), so x is 0.5 - 4 + 14 = 10.5. All the terms are exact in float,
	// which permits tolerance 0.
	EXPECT_TRUE(Near(a * v, Vec3(1 * 0.5f - 4 + 14, 2 * 0.5f - 5 + 16, 3 * 0.5f - 6 + 20), 0));
	// The fourth component passes through unchanged, here 9.
	EXPECT_TRUE(Near(a * Vec4(v, 9), Vec4(a * v, 9), 0));
	EXPECT_TRUE(NearMatrix(a + a - a * 2.f, Mat3::Zero, 0));
	EXPECT_TRUE(NearMatrix(a / 2.f, a * 0.5f, 0));
	// Division by zero is not caught: 1 / 0 becomes infinity by the float rules.
	EXPECT_TRUE(std::isinf((a / 0.f).m[0][0]));
	// The matrix form of a cross product: (1, 2, 3) x (4, 5, 6) = (12 - 15, 12 - 6, 5 - 8) = (-3,
	// 6, -3).
	EXPECT_TRUE(Near(qv::CrossProductMat3(Vec3(1, 2, 3)) * Vec3(4, 5, 6), Vec3(-3, 6, -3), 0));
	// The vector becomes the first column and the other two stay zero.
	EXPECT_TRUE(NearMatrix(qv::VectorMat3(Vec3(1, 2, 3)), Mat3(1, 0, 0, 2, 0, 0, 3, 0, 0), 0));
}

TEST(Mat3, ProductSumsEveryElementLeftToRight) {
	// The fixed seed repeats the same matrices with the same standard library, so a failing index
	// can be run again.
	std::mt19937 rng(141);
	for (int i = 0; i < 200; ++i) {
		const Mat3 a = MixedMagnitudeMatrix<Mat3>(rng), b = MixedMagnitudeMatrix<Mat3>(rng);
		Mat3 sums;
		// The expected value is (first + second) + third for each element. Regrouping the sum, or
		// fusing a product with an addition, can change the last bits and fail the exact
		// comparison.
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 3; ++c)
				sums.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
		ASSERT_TRUE(NearMatrix(a * b, sums, 0)) << i;
	}
}

TEST(Mat3, TwoDimensionalTransforms) {
	// The second argument is the pivot. From (1, 1) the point (2, 1) lies at offset (1, 0), which
	// a quarter turn makes (0, 1), giving (1, 2).
	const tVec2<float> p = qv::RotationMat2D(qv::Pi / 2, tVec2<float>(1, 1)) * tVec2<float>(2, 1);
	EXPECT_NEAR(p.x, 1, 1e-6f);
	EXPECT_NEAR(p.y, 2, 1e-6f);
	const tVec2<float> t = qv::TranslationMat3(tVec2<float>(3, -4)) * tVec2<float>(1, 1);
	EXPECT_EQ(t.x, 4);
	EXPECT_EQ(t.y, -3);
	// A 3x3 matrix translates in 2D only, so the z of 99 is dropped.
	EXPECT_TRUE(NearMatrix(qv::TranslationMat3(Vec3(3, -4, 99)), qv::TranslationMat3(tVec2<float>(3, -4)), 0));
	// The 2D scale keeps 1 in the third diagonal element.
	EXPECT_TRUE(NearMatrix(qv::ScaleMat3(tVec2<float>(2, 3)), qv::ScaleMat3(Vec3(2, 3, 1)), 0));
	Mat3 m = qv::ScaleMat3(Vec3(2, 2, 2));
	qv::SetTranslation(m, Vec3(5, 6, 7));
	// Only x and y of the translation are stored. The z of 7 is ignored, zero is read back for it,
	// and the corner element keeps the 2 it had from the scale.
	EXPECT_TRUE(Near(qv::GetTranslation(m), Vec3(5, 6, 0), 0));
	EXPECT_EQ(m.m[2][2], 2.f);
}

TEST(Mat3, Scale) {
	// Scale is read as the length of each column, so the sign of -2 is lost.
	EXPECT_TRUE(Near(qv::GetScale(qv::ScaleMat3(Vec3(-2, 3, 4))), Vec3(2, 3, 4), 0));
	Mat3 m(0, 3, 4, 0, 0, 0, 0, 0, -2);
	qv::SetScale(m, Vec3(10, 7, 1));
	// The columns have lengths 5, 0 and 2. The first is multiplied by 10 / 5 and the last by 1 /
	// 2, which keeps its negative direction. A zero column has no direction to stretch, and must
	// not turn into NaN.
	EXPECT_TRUE(NearMatrix(m, Mat3(0, 6, 8, 0, 0, 0, 0, 0, -1), 1e-5f)); // the zero column stays zero
}

TEST(Mat3, DeterminantTransposeInverse) {
	EXPECT_EQ(qv::Det(Mat3::Identity), 1.f);
	// Two equal columns are linearly dependent, so the determinant is zero.
	EXPECT_EQ(qv::Det(Mat3(Vec3(1, 2, 3), Vec3(1, 2, 3), Vec3(0, 1, 5))), 0.f);
	const Mat3 a(2, 0, 1, 1, 3, 0, 0, 1, 4);
	EXPECT_TRUE(NearMatrix(qv::Transpose(qv::Transpose(a)), a, 0));
	EXPECT_EQ(qv::Transpose(a).m[0][1], a.m[1][0]);
	Mat3 inv;
	ASSERT_TRUE(qv::Inverse(a, inv));
	EXPECT_TRUE(NearMatrix(inv * a, Mat3::Identity, 1e-6f));

	const struct {
		// A uniform scale s has determinant s cubed: 0.005 gives 1.25e-7 and is accepted, 0.004
		// gives 6.4e-8 and is refused. The limit is absolute, so a matrix can be refused just for
		// being small.
		float scale;
		bool invertible;
	} cases[] = {{2, true}, {0.005f, true}, {0.004f, false}, {0, false}};
	for (const auto &c : cases) {
		Mat3 out;
		EXPECT_EQ(qv::Inverse(qv::ScaleMat3(Vec3(c.scale)), out), c.invertible) << c.scale;
	}
	ASSERT_TRUE(qv::Inverse(qv::ScaleMat3(Vec3(2, 4, 8)), inv));
	// Powers of two divide exactly, so no tolerance is needed.
	EXPECT_TRUE(NearMatrix(inv, qv::ScaleMat3(Vec3(0.5f, 0.25f, 0.125f)), 0));
	// A singular matrix leaves its unscaled adjugate: diag(1e-4, 1e-2, 1e-2) has det 1e-8.
	Mat3 adj;
	EXPECT_FALSE(qv::Inverse(qv::ScaleMat3(Vec3(1e-4f, 1e-2f, 1e-2f)), adj));
	// Each diagonal element of the adjugate is the product of the other two: 1e-2 * 1e-2 = 1e-4
	// for x, and 1e-4 * 1e-2 = 1e-6 for y and z.
	EXPECT_TRUE(NearMatrix(adj, qv::ScaleMat3(Vec3(1e-4f, 1e-6f, 1e-6f)), 1e-10f));
	EXPECT_FALSE(qv::Inverse(Mat3::Zero, adj));
	// adj still held the previous adjugate, so zeros here show that the output is written on
	// failure too.
	EXPECT_TRUE(NearMatrix(adj, Mat3::Zero, 0));
}

TEST(Mat3, NormalizeAndOrthonormalize) {
	const Mat3 n = qv::Normalize(Mat3(Vec3(3, 0, 4), Vec3(0, 0, 0), Vec3(0, -2, 0)));
	// Each column is divided by its own length: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
	// The zero column stays zero.
	EXPECT_TRUE(NearMatrix(n, Mat3(Vec3(0.6f, 0, 0.8f), Vec3(0, 0, 0), Vec3(0, -1, 0)), 1e-6f));
	const Mat3 o = qv::Orthonormalize(Mat3(Vec3(2, 0, 0), Vec3(1, 3, 0), Vec3(9, 9, 9)));
	// X only gets unit length, Y loses its part along X, so (1, 3, 0) turns into (0, 1, 0), and
	// the given Z of (9, 9, 9) has no influence.
	EXPECT_TRUE(NearMatrix(o, Mat3::Identity, 1e-6f));
	const Mat3 skew = qv::Orthonormalize(Mat3(Vec3(1, 1, 0), Vec3(0, 1, 1), Vec3(0, 0, 0)));
	EXPECT_TRUE(Near(qv::GetX(skew), qv::Normalize(Vec3(1, 1, 0))));
	// The input Z was zero, so a determinant of 1 means that Z was rebuilt from X and Y as a
	// right-handed axis.
	EXPECT_NEAR(qv::Det(skew), 1.f, 1e-6f);
	EXPECT_NEAR(qv::Dot(qv::GetX(skew), qv::GetY(skew)), 0.f, 1e-6f);
	// Parallel X and Y leave Y and Z zero.
	const Mat3 parallel = qv::Orthonormalize(Mat3(Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 1)));
	EXPECT_TRUE(Near(qv::GetY(parallel), Vec3::Zero, 0));
	EXPECT_TRUE(Near(qv::GetZ(parallel), Vec3::Zero, 0));
}

TEST(Mat3, LookAt) {
	const struct {
		// Each case gives a viewing direction of any length and the unit axes expected for it.
		// Straight up or down, where world Y cannot serve as up, X becomes (-1, 0, 0); a zero or
		// nearly zero front gives the identity.
		Vec3 front, x, y, z;
	} cases[] = {
	    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
	    {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
	    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
	    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
	    {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
	    {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
	    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
	    {{1e-8f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
	    // Looking down at 45°: X stays horizontal, Y leans toward the view.
	    {{0, -1, 1}, {1, 0, 0}, {0, 0.70710677f, 0.70710677f}, {0, -0.70710677f, 0.70710677f}},
	};
	for (const auto &c : cases) {
		const Mat3 m = qv::Mat3LookAt(c.front);
		EXPECT_TRUE(Near(qv::GetX(m), c.x, 1e-6f)) << c.front.x << " " << c.front.y << " " << c.front.z;
		EXPECT_TRUE(Near(qv::GetY(m), c.y, 1e-6f)) << c.front.x << " " << c.front.y << " " << c.front.z;
		EXPECT_TRUE(Near(qv::GetZ(m), c.z, 1e-6f)) << c.front.x << " " << c.front.y << " " << c.front.z;
	}
	const Mat3 rolled = qv::Mat3LookAt(Vec3(0, 0, 2), Vec3(1, 1, 0));
	EXPECT_TRUE(Near(qv::GetZ(rolled), Vec3(0, 0, 1)));
	// The given up is already perpendicular to the front, so Y is simply up at unit length.
	EXPECT_TRUE(Near(qv::GetY(rolled), Vec3(0.70710677f, 0.70710677f, 0)));
	EXPECT_TRUE(Near(qv::GetX(rolled), Vec3(0.70710677f, -0.70710677f, 0)));
	EXPECT_TRUE(NearMatrix(qv::Mat3LookAt(Vec3(1, 0, 0), Vec3(0, 1, 0)), qv::Mat3LookAt(Vec3(1, 0, 0)), 1e-6f));
	// Up along front has no answer: X and Y come out zero.
	const Mat3 degenerate = qv::Mat3LookAt(Vec3(0, 1, 0), Vec3(0, 2, 0));
	// The call without an up vector handles this same front by choosing X itself; an explicit up
	// gets no such fallback.
	EXPECT_TRUE(Near(qv::GetX(degenerate), Vec3::Zero, 0));
	EXPECT_TRUE(Near(qv::GetZ(degenerate), Vec3(0, 1, 0), 0));
	// A zero front yields the identity even with an explicit up.
	EXPECT_TRUE(NearMatrix(qv::Mat3LookAt(Vec3::Zero, Vec3(0, 1, 0)), Mat3::Identity, 0));
}

TEST(Mat3, BatchTransforms) {
	const Mat3 m = qv::RotationMat2D(0.5f, tVec2<float>(1, 0));
	Vec3 v3[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
	const Vec3 keep = v3[0];
	qv::TransformVec3(m, v3, v3, 0);
	qv::TransformVec3(m, v3, v3, -4);
	// Neither a zero nor a negative count touches the array.
	EXPECT_TRUE(Near(v3[0], keep, 0));
	qv::TransformVec3(m, v3, v3, 3); // in place
	// Source and destination are the same array, so each vector must be read completely before its
	// result is stored.
	EXPECT_TRUE(Near(v3[2], m * Vec3(7, 8, 9), 0));
	tVec2<float> v2[2] = {{1, 0}, {2, 0}}, out2[2];
	qv::TransformVec2(m, out2, v2, 2);
	EXPECT_EQ(out2[1].x, (m * v2[1]).x);
	Vec4 v4[1] = {{1, 2, 3, 7}};
	qv::TransformVec4(m, v4, v4, 1);
	EXPECT_TRUE(Near(v4[0], m * Vec4(1, 2, 3, 7), 0));
}

} // namespace
