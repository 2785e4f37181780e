// Affine 3x4 transform: three axes (columns 0 to 2) and a translation (column 3), with an implicit last
// row (0, 0, 0, 1). Row-major storage (m[row][column]) acting on column vectors; element lists are taken
// column by column. Equality is exact, unlike Mat3's.
#pragma once
#include "foundation/math/quaternion.h"

namespace qv {

struct Mat4 {
	static const Mat4 Zero, Identity;

	constexpr Mat4() : m{} {}
	constexpr Mat4(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22,
	               float m03, float m13, float m23)
	    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}} {}
	explicit Mat4(const float *f) : Mat4(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]) {}
	explicit constexpr Mat4(const Mat3 &r)
	    : m{{r.m[0][0], r.m[0][1], r.m[0][2], 0.f},
	        {r.m[1][0], r.m[1][1], r.m[1][2], 0.f},
	        {r.m[2][0], r.m[2][1], r.m[2][2], 0.f}} {}

	float m[3][4];
};

// Overwrite all twelve elements, in the constructor's column order.
void Set(Mat4 &m, float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22,
         float m03, float m13, float m23);
void Set(Mat4 &m, const float *f);
// From and to sixteen floats holding a 4x4 matrix column by column (the kit's uniform layout).
Mat4 Mat4FromFloat16Transposed(const float *f);
void Mat4ToFloat16Transposed(const Mat4 &m, float *out);

// Element access; rows 0..2, columns 0..3, not tested.
inline Vec4 GetRow(const Mat4 &m, unsigned n) { return {m.m[n][0], m.m[n][1], m.m[n][2], m.m[n][3]}; }
inline void SetRow(Mat4 &m, unsigned n, const Vec4 &v) {
	m.m[n][0] = v.x;
	m.m[n][1] = v.y;
	m.m[n][2] = v.z;
	m.m[n][3] = v.w;
}
inline Vec3 GetColumn(const Mat4 &m, unsigned n) { return {m.m[0][n], m.m[1][n], m.m[2][n]}; }
inline void SetColumn(Mat4 &m, unsigned n, const Vec3 &v) {
	m.m[0][n] = v.x;
	m.m[1][n] = v.y;
	m.m[2][n] = v.z;
}
inline Vec3 GetX(const Mat4 &m) { return GetColumn(m, 0); }
inline Vec3 GetY(const Mat4 &m) { return GetColumn(m, 1); }
inline Vec3 GetZ(const Mat4 &m) { return GetColumn(m, 2); }
inline Vec3 GetT(const Mat4 &m) { return GetColumn(m, 3); }
inline Vec3 GetTranslation(const Mat4 &m) { return GetColumn(m, 3); }
inline void SetX(Mat4 &m, const Vec3 &v) { SetColumn(m, 0, v); }
inline void SetY(Mat4 &m, const Vec3 &v) { SetColumn(m, 1, v); }
inline void SetZ(Mat4 &m, const Vec3 &v) { SetColumn(m, 2, v); }
inline void SetT(Mat4 &m, const Vec3 &v) { SetColumn(m, 3, v); }
inline void SetTranslation(Mat4 &m, const Vec3 &v) { SetColumn(m, 3, v); }
// The lengths of the three axes.
Vec3 GetS(const Mat4 &m);
Vec3 GetScale(const Mat4 &m);
// Each axis rescaled to scale[i]; a zero axis stays zero.
void SetS(Mat4 &m, const Vec3 &scale);
void SetScale(Mat4 &m, const Vec3 &scale);
// The rotation matrix of Decompose, and its Euler angles.
Mat3 GetRMatrix(const Mat4 &m);
Mat3 GetRotationMatrix(const Mat4 &m);
Vec3 GetR(const Mat4 &m, RotationOrder order = RO_Default);
Vec3 GetRotation(const Mat4 &m, RotationOrder order = RO_Default);

// Arithmetic: everything reads the matrix as 4x4 with the row (0, 0, 0, 1) below.
inline Mat4 operator+(const Mat4 &a, const Mat4 &b) {
	return ElementWise(a, b, [](float x, float y) { return x + y; });
}
inline Mat4 operator-(const Mat4 &a, const Mat4 &b) {
	return ElementWise(a, b, [](float x, float y) { return x - y; });
}
// All twelve elements, the translation included.
inline Mat4 operator*(const Mat4 &a, float k) {
	return ElementWise(a, [k](float x) { return x * k; });
}
inline Mat4 operator/(const Mat4 &a, float k) {
	return ElementWise(a, [k](float x) { return x / k; });
}
// b is applied first: the axes multiply, and a moves b's translation (then adds its own). Built from its
// twelve sums directly, as Mat3's product is.
inline Mat4 operator*(const Mat4 &a, const Mat4 &b) {
	const auto &x = a.m, &y = b.m;
	const auto e = [&](int i, int j) { return x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j]; };
	const auto t = [&](int i) { return e(i, 3) + x[i][3]; };
	return {e(0, 0), e(1, 0), e(2, 0), e(0, 1), e(1, 1), e(2, 1), e(0, 2), e(1, 2), e(2, 2), t(0), t(1), t(2)};
}
// The first three rows of a matrix with four columns (Mat4 or Mat44) times (p, 1).
template <typename M> Vec3 RowsTimesPoint(const M &m, const Vec3 &p) {
	const float x = p.x, y = p.y, z = p.z;
	Vec3 r;
	r.x = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3];
	r.y = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3];
	r.z = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + m.m[2][3];
	return r;
}
// A point: the axes times p plus the translation.
inline Vec3 operator*(const Mat4 &m, const Vec3 &p) { return RowsTimesPoint(m, p); }
// The translation scaled by w; w copied.
inline Vec4 operator*(const Mat4 &m, const Vec4 &v) {
	const float x = v.x, y = v.y, z = v.z, w = v.w;
	Vec4 r;
	r.x = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z + m.m[0][3] * w;
	r.y = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z + m.m[1][3] * w;
	r.z = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z + m.m[2][3] * w;
	r.w = w;
	return r;
}
inline Vec4 &Vec4::operator*=(const Mat4 &m) { return *this = m * *this; }
inline Mat3::Mat3(const Mat4 &a)
    : Mat3(a.m[0][0], a.m[1][0], a.m[2][0], a.m[0][1], a.m[1][1], a.m[2][1], a.m[0][2], a.m[1][2], a.m[2][2]) {}
// Exact comparison of the twelve floats.
inline bool operator==(const Mat4 &a, const Mat4 &b) {
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 4; ++j)
			if (!(a.m[i][j] == b.m[i][j]))
				return false;
	return true;
}

// Batch transforms; nothing happens for count 0; out may be in for the Vec3 forms.
void TransformVec3(const Mat4 &m, Vec3 *out, const Vec3 *in, unsigned count); // points
void TransformVec3(const Mat4 &m, Vec4 *out, const Vec3 *in, unsigned count); // points, w = 1
void RotateVec3(const Mat4 &m, Vec3 *out, const Vec3 *in, unsigned count);    // directions: no translation

// Builders.
Mat4 TranslationMat4(const Vec3 &t);
Mat4 ScaleMat4(const Vec3 &s);
Mat4 ScaleMat4(float s);
Mat4 RotationMat4(const Vec3 &euler, RotationOrder order = RO_Default);
Mat4 TransformationMat4(const Vec3 &pos, const Mat3 &rot);
// Axes rot · diag(scale): scale applied first, then rotation, then translation.
Mat4 TransformationMat4(const Vec3 &pos, const Mat3 &rot, const Vec3 &scale);
// The rotation of Euler angles in the RO_YXZ order.
Mat4 TransformationMat4(const Vec3 &pos, const Vec3 &euler);
Mat4 TransformationMat4(const Vec3 &pos, const Vec3 &euler, const Vec3 &scale);
Mat4 ComputeBillboardMat4(const Vec3 &pos, const Mat3 &rot, const Vec3 &scale);
// Placed at position, Z axis toward at (or along direction), axes scaled by scale.
Mat4 Mat4LookAt(const Vec3 &position, const Vec3 &at, const Vec3 &scale = Vec3::One);
Mat4 Mat4LookAtUp(const Vec3 &position, const Vec3 &at, const Vec3 &up, const Vec3 &scale = Vec3::One);
Mat4 Mat4LookToward(const Vec3 &position, const Vec3 &direction, const Vec3 &scale = Vec3::One);
Mat4 Mat4LookTowardUp(const Vec3 &position, const Vec3 &direction, const Vec3 &up, const Vec3 &scale = Vec3::One);

// Position, rotation and scale; a mirrored basis carries the mirror in a negative X scale. Null outputs
// are skipped.
void Decompose(const Mat4 &m, Vec3 *position, Mat3 *rotation, Vec3 *scale);
void Decompose(const Mat4 &m, Vec3 *position, Vec3 *rotation, Vec3 *scale, RotationOrder order = RO_Default);
// General affine inverse; false (out untouched) when |det| of the axes is at most 2^-23.
bool Inverse(const Mat4 &m, Mat4 &out);
// Inverse for mutually perpendicular axes of any non-zero length (a camera's view matrix); no tests.
Mat4 InverseFast(const Mat4 &m);
Mat4 Normalize(const Mat4 &m);
Mat4 Orthonormalize(const Mat4 &m);
// fast: element-wise; otherwise position and scale linearly and the rotation by slerp.
Mat4 LerpAsOrthonormalBase(const Mat4 &from, const Mat4 &to, float k, bool fast);

} // namespace qv
