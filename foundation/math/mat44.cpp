/*
 * Multiplies, compares, applies and inverts full 4x4 matrices, whose last row can be arbitrary, as
 * a projection needs. A Mat4 operand is treated as having the last row (0, 0, 0, 1), either by
 * widening it or by using that row's effect directly. Transformed vectors keep their w, and the
 * perspective division is left to the caller. The inverse works by cofactors and reports a zero
 * determinant through a flag.
 */
#include "foundation/math/mat44.h"

namespace qv {

const Mat44 Mat44::Zero{};
const Mat44 Mat44::Identity{1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f};

Mat44 Transpose(const Mat44 &m) {
	Mat44 r;
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			r.m[i][j] = m.m[j][i];
	return r;
}

Mat44 operator*(const Mat44 &a, const Mat44 &b) {
	Mat44 r;
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
	return r;
}

Mat44 operator*(const Mat44 &a, const Mat4 &b) { return a * Mat44(b); }

Mat44 operator*(const Mat4 &a, const Mat44 &b) {
	Mat44 r;
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 4; ++j)
			r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
	// The implicit last row of a picks out row 3 of b. Copying it avoids rounding, and also the
	// NaN that 0 times an infinite element would give.
	for (int j = 0; j < 4; ++j)
		r.m[3][j] = b.m[3][j];
	return r;
}

bool operator==(const Mat44 &a, const Mat44 &b) {
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			if (!(a.m[i][j] == b.m[i][j]))
				return false;
	return true;
}

void TransformVec3(const Mat44 &m, Vec4 *out, const Vec3 *in, unsigned count) {
	const Mat44 local = m;
	for (unsigned i = 0; i < count; ++i)
		out[i] = local * Vec4(in[i], 1.f);
}

void TransformVec4(const Mat44 &m, Vec4 *out, const Vec4 *in, unsigned count) {
	const Mat44 local = m;
	for (unsigned i = 0; i < count; ++i)
		out[i] = local * in[i];
}

Mat44 Inverse(const Mat44 &m, bool &ok) {
	const auto &e = m.m;
	// 2x2 determinants of the lower two rows (s) and of the upper two rows (c).
	const float s0 = e[2][0] * e[3][1] - e[3][0] * e[2][1], s1 = e[2][0] * e[3][2] - e[3][0] * e[2][2],
	            s2 = e[2][0] * e[3][3] - e[3][0] * e[2][3], s3 = e[2][1] * e[3][2] - e[3][1] * e[2][2],
	            s4 = e[2][1] * e[3][3] - e[3][1] * e[2][3], s5 = e[2][2] * e[3][3] - e[3][2] * e[2][3];
	// The suffixes 0 to 5 stand for the column pairs 01, 02, 03, 12, 13 and 23, in s and c alike.
	// Sharing these twelve products spares working out each 3x3 cofactor from scratch.
	const float c0 = e[0][0] * e[1][1] - e[1][0] * e[0][1], c1 = e[0][0] * e[1][2] - e[1][0] * e[0][2],
	            c2 = e[0][0] * e[1][3] - e[1][0] * e[0][3], c3 = e[0][1] * e[1][2] - e[1][1] * e[0][2],
	            c4 = e[0][1] * e[1][3] - e[1][1] * e[0][3], c5 = e[0][2] * e[1][3] - e[1][2] * e[0][3];

	Mat44 adj;
	auto &o = adj.m;
	// Column 0 of the adjugate: the cofactors of row 0.
	o[0][0] = e[1][1] * s5 - e[1][2] * s4 + e[1][3] * s3;
	o[1][0] = -(e[1][0] * s5 - e[1][2] * s2 + e[1][3] * s1);
	o[2][0] = e[1][0] * s4 - e[1][1] * s2 + e[1][3] * s0;
	o[3][0] = -(e[1][0] * s3 - e[1][1] * s1 + e[1][2] * s0);
	// Column 0 of the adjugate is enough for the determinant, so a singular matrix leaves before
	// the other twelve cofactors are computed.
	const float det = e[0][0] * o[0][0] + e[0][1] * o[1][0] + e[0][2] * o[2][0] + e[0][3] * o[3][0];
	// Unlike the Mat3 inverse there is no tolerance: a uniform scale of 0.001 with a determinant
	// near 1e-9 is still inverted.
	if (det == 0.f) {
		ok = false;
		return Mat44::Identity;
	}
	// Column 1 holds the cofactors of row 1, which still use the lower pairs s.
	o[0][1] = -(e[0][1] * s5 - e[0][2] * s4 + e[0][3] * s3);
	o[1][1] = e[0][0] * s5 - e[0][2] * s2 + e[0][3] * s1;
	o[2][1] = -(e[0][0] * s4 - e[0][1] * s2 + e[0][3] * s0);
	o[3][1] = e[0][0] * s3 - e[0][1] * s1 + e[0][2] * s0;
	// Columns 2 and 3 leave out a lower row, so they combine the upper pairs c with the remaining
	// one: row 3 for column 2, row 2 for column 3.
	o[0][2] = e[3][1] * c5 - e[3][2] * c4 + e[3][3] * c3;
	o[1][2] = -(e[3][0] * c5 - e[3][2] * c2 + e[3][3] * c1);
	o[2][2] = e[3][0] * c4 - e[3][1] * c2 + e[3][3] * c0;
	o[3][2] = -(e[3][0] * c3 - e[3][1] * c1 + e[3][2] * c0);
	o[0][3] = -(e[2][1] * c5 - e[2][2] * c4 + e[2][3] * c3);
	o[1][3] = e[2][0] * c5 - e[2][2] * c2 + e[2][3] * c1;
	o[2][3] = -(e[2][0] * c4 - e[2][1] * c2 + e[2][3] * c0);
	o[3][3] = e[2][0] * c3 - e[2][1] * c1 + e[2][2] * c0;

	// For diag(2, 4, 5, 1), o[0][0] is 20 and det is 40, so the first element becomes 0.5.
	const float inv_det = 1.f / det;
	for (auto &row : o)
		for (float &v : row)
			v *= inv_det;
	ok = true;
	return adj;
}

Mat44 Inverse(const Mat44 &m) {
	bool ok;
	// The flag is dropped, so a singular input cannot be told from one whose inverse is the
	// identity; use the other overload when that matters.
	return Inverse(m, ok);
}

} // namespace qv
