// Full 4x4 matrix for projections and the matrices handed to shaders. Row-major storage
// (m[row][column]) acting on column vectors; element lists are taken column by column. A Mat4 mixed in
// a product is read with its implicit row (0, 0, 0, 1). Equality is exact.
#pragma once
#include "foundation/math/mat4.h"

namespace qv {

struct Mat44 {
	static const Mat44 Zero, Identity;

	constexpr Mat44() : m{} {}
	constexpr Mat44(float m00, float m10, float m20, float m30, float m01, float m11, float m21, float m31, float m02,
	                float m12, float m22, float m32, float m03, float m13, float m23, float m33)
	    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
	explicit constexpr Mat44(const Mat4 &a)
	    : m{{a.m[0][0], a.m[0][1], a.m[0][2], a.m[0][3]},
	        {a.m[1][0], a.m[1][1], a.m[1][2], a.m[1][3]},
	        {a.m[2][0], a.m[2][1], a.m[2][2], a.m[2][3]},
	        {0.f, 0.f, 0.f, 1.f}} {}

	float m[4][4];
};

// Element access; n is 0..3 and not tested.
inline Vec4 GetRow(const Mat44 &m, unsigned n) { return {m.m[n][0], m.m[n][1], m.m[n][2], m.m[n][3]}; }
inline void SetRow(Mat44 &m, unsigned n, const Vec4 &v) {
	m.m[n][0] = v.x;
	m.m[n][1] = v.y;
	m.m[n][2] = v.z;
	m.m[n][3] = v.w;
}
inline Vec4 GetColumn(const Mat44 &m, unsigned n) { return {m.m[0][n], m.m[1][n], m.m[2][n], m.m[3][n]}; }
inline void SetColumn(Mat44 &m, unsigned n, const Vec4 &v) {
	m.m[0][n] = v.x;
	m.m[1][n] = v.y;
	m.m[2][n] = v.z;
	m.m[3][n] = v.w;
}
Mat44 Transpose(const Mat44 &m);

// b is applied first.
Mat44 operator*(const Mat44 &a, const Mat44 &b);
Mat44 operator*(const Mat44 &a, const Mat4 &b); // projection · view
Mat44 operator*(const Mat4 &a, const Mat44 &b); // b's last row is kept exactly
// The first three components of m · (v, 1), not divided by the fourth.
inline Vec3 operator*(const Mat44 &m, const Vec3 &v) { return RowsTimesPoint(m, v); }
inline Vec4 operator*(const Mat44 &m, const Vec4 &v) {
	const float x = v.x, y = v.y, z = v.z, w = v.w;
	Vec4 r;
	r.x = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3] * w;
	r.y = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3] * w;
	r.z = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + m.m[2][3] * w;
	r.w = m.m[3][0] * x + m.m[3][1] * y + m.m[3][2] * z + m.m[3][3] * w;
	return r;
}
// Exact comparison of the sixteen floats.
bool operator==(const Mat44 &a, const Mat44 &b);

// Batch transforms; nothing happens for count 0; TransformVec4 may work in place.
void TransformVec3(const Mat44 &m, Vec4 *out, const Vec3 *in, unsigned count); // m · (in, 1), w kept
void TransformVec4(const Mat44 &m, Vec4 *out, const Vec4 *in, unsigned count);

// The general inverse; a determinant of exactly zero gives the identity and ok = false. Nearly singular
// matrices are inverted.
Mat44 Inverse(const Mat44 &m, bool &ok);
Mat44 Inverse(const Mat44 &m);

} // namespace qv
