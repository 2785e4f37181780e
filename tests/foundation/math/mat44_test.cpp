/*
 * Checks the full 4x4 matrix Mat44: access, exact equality, products with the affine Mat4, vector
 * transforms and inversion. A Mat4 takes part in a product as if its last row were (0, 0, 0, 1),
 * so the mixed products are checked against the same product with the Mat4 first widened to Mat44.
 * Sample provides the general invertible input, built anew on each call.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/math/mat44.h"
#include "near.h"

namespace {

using qv::Mat4;
using qv::Mat44;
using qv::Vec3;
using qv::Vec4;
using qv_test::Near;
using qv_test::NearMatrix;

// The last row is (0.5, 0, 1, 2), not that of an affine matrix, so transformed points get a w
// other than 1.
Mat44 Sample() { return Mat44(2, 1, 0, 0.5f, -1, 3, 1, 0, 0.5f, 0, 4, 1, 1, 2, -1, 2); }

TEST(Mat44, LayoutAndAccess) {
	static_assert(sizeof(Mat44) == 64);
	const Mat44 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
	EXPECT_TRUE(Near(qv::GetColumn(m, 0), Vec4(1, 2, 3, 4), 0));
	EXPECT_TRUE(Near(qv::GetRow(m, 0), Vec4(1, 5, 9, 13), 0));
	EXPECT_TRUE(Mat44(Mat4::Identity) == Mat44::Identity);
	EXPECT_TRUE(Mat44() == Mat44::Zero);
	EXPECT_TRUE(qv::Transpose(qv::Transpose(m)) == m);
	EXPECT_EQ(qv::Transpose(m).m[0][3], m.m[3][0]);
	Mat44 w;
	qv::SetRow(w, 3, Vec4(1, 2, 3, 4));
	qv::SetColumn(w, 0, Vec4(9, 9, 9, 9));
	// The column is written after the row, so the shared element m[3][0] changes from 1 to 9.
	EXPECT_TRUE(Near(qv::GetRow(w, 3), Vec4(9, 2, 3, 4), 0));
	Mat44 tiny;
	tiny.m[3][3] = 1e-30f;
	// Unlike Mat3, this comparison has no tolerance.
	EXPECT_FALSE(tiny == Mat44::Zero);
	EXPECT_TRUE(tiny != Mat44::Zero);
}

TEST(Mat44, ProductsWithAffineMatrices) {
	const Mat44 p = Sample();
	const Mat4 view = qv::TransformationMat4(Vec3(1, 2, 3), Vec3(0.2f, -0.4f, 0.9f), Vec3(1, 2, 0.5f));
	EXPECT_TRUE(NearMatrix(p * view, p * Mat44(view), 0));
	const Mat44 kept = view * p;
	EXPECT_TRUE(NearMatrix(kept, Mat44(view) * p, 1e-6f));
	EXPECT_TRUE(Near(qv::GetRow(kept, 3), qv::GetRow(p, 3), 0)); // b's last row exactly
	const Vec4 v(0.5f, -1, 2, 1);
	EXPECT_TRUE(Near((p * Mat44(view)) * v, p * (Mat44(view) * v), 1e-5f));
	// Vec3: the undivided first three components of m · (v, 1).
	const Vec4 full = p * Vec4(0, 0, 1, 1);
	// Columns 2 and 3 of the sample add up to (1.5, 2, 3, 3). The result is (1.5, 2, 3), without
	// division by the w of 3.
	EXPECT_TRUE(Near(p * Vec3(0, 0, 1), Vec3(full), 0));
	Vec3 in[2] = {{0, 0, 1}, {1, 2, 3}};
	Vec4 out[2];
	qv::TransformVec3(p, out, in, 2);
	EXPECT_TRUE(Near(out[0], full, 0));
	EXPECT_TRUE(Near(out[1], p * Vec4(1, 2, 3, 1), 0));
	Vec4 in_place[2] = {{1, 0, 0, 0}, {0, 1, 0, 1}};
	qv::TransformVec4(p, in_place, in_place, 2);
	// With w = 0 only the first column is picked out; the second vector has w = 1 and so adds the
	// fourth column.
	EXPECT_TRUE(Near(in_place[0], qv::GetColumn(p, 0), 0));
	EXPECT_TRUE(Near(in_place[1], qv::GetColumn(p, 1) + qv::GetColumn(p, 3), 0));
	Vec4 untouched[1] = {{7, 7, 7, 7}};
	qv::TransformVec4(p, untouched, untouched, 0);
	EXPECT_EQ(untouched[0].x, 7.f);
}

TEST(Mat44, Inverse) {
	bool ok = false;
	const Mat44 inv = qv::Inverse(Sample(), ok);
	EXPECT_TRUE(ok);
	EXPECT_TRUE(NearMatrix(inv * Sample(), Mat44::Identity, 1e-5f));
	EXPECT_TRUE(NearMatrix(Sample() * inv, Mat44::Identity, 1e-5f));
	for (int n = 0; n < 20; ++n) {
		Mat44 m;
		for (int i = 0; i < 16; ++i) {
			uint32_t h = uint32_t(n * 16 + i + 1) * 2654435761u; // a well-mixed hash of the index
			h ^= h >> 15;
			h *= 0x2c1b3c6du;
			h ^= h >> 12;
			// The upper 24 bits fit a float exactly, so the quotient stays below 1 and the result
			// below 2.
			m.m[i / 4][i % 4] = float(h >> 8) / float(1 << 24) * 4.f - 2.f; // in [-2, 2)
		}
		const Mat44 i = qv::Inverse(m, ok);
		ASSERT_TRUE(ok);
		// The tolerance is wider here because some of these matrices magnify rounding errors more
		// than the sample does.
		EXPECT_TRUE(NearMatrix(i * m, Mat44::Identity, 2e-4f)) << n;
	}
	// An exactly zero determinant gives the identity; a tiny one is still inverted.
	EXPECT_TRUE(qv::Inverse(Mat44::Zero, ok) == Mat44::Identity);
	// ok was true after the loop, so the failing call must have written false.
	EXPECT_FALSE(ok);
	Mat44 singular = Sample();
	// Two equal rows make the determinant zero although the elements are not small.
	qv::SetRow(singular, 2, qv::GetRow(singular, 0));
	EXPECT_TRUE(qv::Inverse(singular, ok) == Mat44::Identity);
	EXPECT_FALSE(ok);
	const Mat44 nearly(1e-30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); // determinant 1e-30
	const Mat44 huge = qv::Inverse(nearly, ok);
	EXPECT_TRUE(ok);
	EXPECT_FLOAT_EQ(huge.m[0][0], 1e30f);
	EXPECT_TRUE(qv::Inverse(Sample()) == inv);
}

} // namespace
