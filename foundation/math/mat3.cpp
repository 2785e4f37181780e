/*
 * Builds, edits and inverts 3x3 float matrices that serve as the axes of a 3D transform or as a 2D
 * homogeneous transform. Brace lists run column by column, so the first three numbers are the X
 * axis, not the first row. Setters change their argument in place and builders return by value;
 * the two constants are the only shared state. The Mat4 code relies on the look-at, inverse and
 * normalising functions here for its axes, so a changed sign or tolerance carries over to it.
 */
#include "foundation/math/mat3.h"

namespace qv {

// The constexpr constructors make these constant-initialised, so static initialisers in other
// files can read them.
const Mat3 Mat3::Zero{};
const Mat3 Mat3::Identity{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};

void SetAxises(Mat3 &m, const Vec3 &X, const Vec3 &Y, const Vec3 &Z) {
	SetColumn(m, 0, X);
	SetColumn(m, 1, Y);
	SetColumn(m, 2, Z);
}

Vec3 GetTranslation(const Mat3 &m) { return {m.m[0][2], m.m[1][2], 0.f}; }

void SetTranslation(Mat3 &m, const tVec2<float> &T) {
	m.m[0][2] = T.x;
	m.m[1][2] = T.y;
}

void SetTranslation(Mat3 &m, const Vec3 &T) { SetTranslation(m, tVec2<float>(T.x, T.y)); }

Vec3 GetScale(const Mat3 &m) { return {Len(GetColumn(m, 0)), Len(GetColumn(m, 1)), Len(GetColumn(m, 2))}; }

// Normalising first discards the old length, and a negative factor flips the axis. Column 2 is
// rescaled too, which alters the translation of a 2D transform.
void SetScale(Mat3 &m, const Vec3 &S) {
	SetColumn(m, 0, Normalize(GetColumn(m, 0)) * S.x);
	SetColumn(m, 1, Normalize(GetColumn(m, 1)) * S.y);
	SetColumn(m, 2, Normalize(GetColumn(m, 2)) * S.z);
}

Mat3 VectorMat3(const Vec3 &V) { return {V.x, 0.f, 0.f, V.y, 0.f, 0.f, V.z, 0.f, 0.f}; }

// For V = (0, 0, 1) column 0 is (0, 1, 0), which is Z × X = Y.
Mat3 CrossProductMat3(const Vec3 &V) { return {0.f, V.z, -V.y, -V.z, 0.f, V.x, V.y, -V.x, 0.f}; }

Mat3 TranslationMat3(const tVec2<float> &T) { return {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, T.x, T.y, 1.f}; }

Mat3 TranslationMat3(const Vec3 &T) { return TranslationMat3(tVec2<float>(T.x, T.y)); }

Mat3 ScaleMat3(const tVec2<float> &S) { return ScaleMat3(Vec3(S.x, S.y, 1.f)); }

Mat3 ScaleMat3(const Vec3 &S) { return {S.x, 0.f, 0.f, 0.f, S.y, 0.f, 0.f, 0.f, S.z}; }

Mat3 RotationMat2D(float angle, const tVec2<float> &pivot) {
	const float c = Cos(angle), s = Sin(angle);
	Mat3 r = Mat3::Identity;
	r.m[0][0] = c;
	r.m[0][1] = -s;
	// The translation is pivot - R · pivot, which keeps the pivot fixed. For a quarter turn about
	// (1, 0) it is (1, -1): (1, 0) maps to itself and (2, 0) to (1, 1).
	r.m[0][2] = pivot.x - c * pivot.x + s * pivot.y;
	r.m[1][0] = s;
	r.m[1][1] = c;
	r.m[1][2] = pivot.y - s * pivot.x - c * pivot.y;
	return r;
}

Mat3 Mat3LookAt(const Vec3 &front) {
	const float l = Len(front);
	if (l <= FloatTolerance)
		return Mat3::Identity;
	const Vec3 Z = front / l;
	// Looking straight up or down has no horizontal direction to keep: X falls back to -X.
	const bool vertical = !(std::fabs(Z.x) > FloatTolerance || std::fabs(Z.z) > FloatTolerance);
	// (Z.z, 0, -Z.x) is the world Y axis crossed with Z, so a front of (0, 0, 1) gives the
	// identity. X and Z are then perpendicular units and their cross product needs no normalising.
	const Vec3 X = vertical ? Vec3(-1.f, 0.f, 0.f) : Normalize(Vec3(Z.z, 0.f, -Z.x));
	return Mat3(X, Cross(Z, X), Z);
}

Mat3 Mat3LookAt(const Vec3 &front, const Vec3 &up) {
	const float l = Len(front);
	if (l <= FloatTolerance)
		return Mat3::Identity;
	const Vec3 Z = front / l;
	// up may have any length and need not be perpendicular to front, but it must not be parallel
	// to it, because this cross product gives X its direction.
	const Vec3 X = Normalize(Cross(Normalize(up), Z));
	return Mat3(X, Normalize(Cross(Z, X)), Z);
}

float Det(const Mat3 &m) {
	const auto &e = m.m;
	return e[0][0] * (e[1][1] * e[2][2] - e[2][1] * e[1][2]) + e[0][1] * (e[1][2] * e[2][0] - e[2][2] * e[1][0]) +
	       e[0][2] * (e[1][0] * e[2][1] - e[2][0] * e[1][1]);
}

Mat3 Transpose(const Mat3 &m) {
	Mat3 r;
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			r.m[i][j] = m.m[j][i];
	return r;
}

bool Inverse(const Mat3 &m, Mat3 &out) {
	const auto &e = m.m;
	// The adjugate is built in a local, so out may be the same object as m.
	Mat3 adj;
	auto &o = adj.m;
	o[0][0] = e[1][1] * e[2][2] - e[2][1] * e[1][2];
	o[0][1] = e[0][2] * e[2][1] - e[0][1] * e[2][2];
	o[0][2] = e[0][1] * e[1][2] - e[1][1] * e[0][2];
	o[1][0] = e[1][2] * e[2][0] - e[1][0] * e[2][2];
	o[1][1] = e[0][0] * e[2][2] - e[2][0] * e[0][2];
	o[1][2] = e[0][2] * e[1][0] - e[1][2] * e[0][0];
	o[2][0] = e[1][0] * e[2][1] - e[2][0] * e[1][1];
	o[2][1] = e[0][1] * e[2][0] - e[2][1] * e[0][0];
	o[2][2] = e[0][0] * e[1][1] - e[1][0] * e[0][1];
	// Row 0 of m times column 0 of the adjugate is the determinant, so no separate Det call is
	// needed. For a scale of (2, 4, 5), o[0][0] is 20 and det is 40, giving 0.5. The test below is
	// absolute: a uniform scale of 0.001 has a det near 1e-9 and counts as singular.
	const float det = e[0][0] * o[0][0] + e[0][1] * o[1][0] + e[0][2] * o[2][0];
	// A singular matrix leaves the unscaled adjugate in out.
	if (!(std::fabs(det) > FloatTolerance)) {
		out = adj;
		return false;
	}
	out = adj * (1.f / det);
	return true;
}

Mat3 Normalize(const Mat3 &m) { return Mat3(Normalize(GetX(m)), Normalize(GetY(m)), Normalize(GetZ(m))); }

Mat3 Orthonormalize(const Mat3 &m) {
	const Vec3 X = GetX(m), Y = GetY(m);
	// Z comes from X and Y alone, so a mirrored basis comes out right-handed. X = (2, 0, 0) and Y
	// = (1, 1, 0) give Z = (0, 0, 1) and a rebuilt Y of (0, 1, 0).
	const Vec3 Z = Normalize(Cross(X, Y));
	const Vec3 Xn = Normalize(X);
	return Mat3(Xn, Normalize(Cross(Z, Xn)), Z);
}

void TransformVec2(const Mat3 &m, tVec2<float> *out, const tVec2<float> *in, int count) {
	const Mat3 local = m; // out may overlap m: keep it out of the loop
	for (int i = 0; i < count; ++i)
		out[i] = local * in[i];
}

void TransformVec3(const Mat3 &m, Vec3 *out, const Vec3 *in, int count) {
	const Mat3 local = m; // out may overlap m: keep it out of the loop
	for (int i = 0; i < count; ++i)
		out[i] = local * in[i];
}

void TransformVec4(const Mat3 &m, Vec4 *out, const Vec4 *in, int count) {
	const Mat3 local = m; // out may overlap m: keep it out of the loop
	for (int i = 0; i < count; ++i)
		out[i] = local * in[i];
}

} // namespace qv
