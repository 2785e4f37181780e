// 3x3 float matrix: the rotation and scale block of a 3D transform, or a 2D homogeneous transform
// with its translation in column 2. Row-major storage (m[row][column]) acting on column vectors;
// the columns are the X, Y and Z axes. Lists of elements are taken column by column.
#pragma once
#include "foundation/math/vector.h"

#include <iterator>

namespace qv {

struct Mat4;

struct Mat3 {
	static const Mat3 Zero, Identity;

	constexpr Mat3() : m{} {}
	constexpr Mat3(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22)
	    : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}
	explicit Mat3(const float *f) : Mat3(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]) {}
	constexpr Mat3(const Vec3 &x, const Vec3 &y, const Vec3 &z) : Mat3(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z) {}
	// The three axes of m; the translation is dropped (defined with Mat4).
	inline explicit Mat3(const Mat4 &m);

	float m[3][3];
};

// Element access; n is 0, 1 or 2 and is not tested.
inline Vec3 GetRow(const Mat3 &m, int n) { return {m.m[n][0], m.m[n][1], m.m[n][2]}; }
inline void SetRow(Mat3 &m, int n, const Vec3 &row) {
	m.m[n][0] = row.x;
	m.m[n][1] = row.y;
	m.m[n][2] = row.z;
}
inline Vec3 GetColumn(const Mat3 &m, int n) { return {m.m[0][n], m.m[1][n], m.m[2][n]}; }
inline void SetColumn(Mat3 &m, int n, const Vec3 &column) {
	m.m[0][n] = column.x;
	m.m[1][n] = column.y;
	m.m[2][n] = column.z;
}
inline Vec3 GetX(const Mat3 &m) { return GetColumn(m, 0); }
inline Vec3 GetY(const Mat3 &m) { return GetColumn(m, 1); }
inline Vec3 GetZ(const Mat3 &m) { return GetColumn(m, 2); }
inline void SetX(Mat3 &m, const Vec3 &v) { SetColumn(m, 0, v); }
inline void SetY(Mat3 &m, const Vec3 &v) { SetColumn(m, 1, v); }
inline void SetZ(Mat3 &m, const Vec3 &v) { SetColumn(m, 2, v); }
void SetAxises(Mat3 &m, const Vec3 &X, const Vec3 &Y, const Vec3 &Z);
// The 2D translation: (m02, m12, 0).
Vec3 GetTranslation(const Mat3 &m);
void SetTranslation(Mat3 &m, const tVec2<float> &T);
void SetTranslation(Mat3 &m, const Vec3 &T); // z is ignored
// The lengths of the three columns.
Vec3 GetScale(const Mat3 &m);
// Each column rescaled to S[i]; a zero column stays zero.
void SetScale(Mat3 &m, const Vec3 &S);

// Builders.
Mat3 VectorMat3(const Vec3 &V);       // V in row 0, zeros elsewhere
Mat3 CrossProductMat3(const Vec3 &V); // CrossProductMat3(a) · b = a × b
Mat3 TranslationMat3(const tVec2<float> &T);
Mat3 TranslationMat3(const Vec3 &T); // z is ignored
Mat3 ScaleMat3(const tVec2<float> &S);
Mat3 ScaleMat3(const Vec3 &S);
// 2D rotation about pivot; a positive angle turns +X toward +Y.
Mat3 RotationMat2D(float angle, const tVec2<float> &pivot);
// Orientation whose Z axis points along front, with no roll (X stays horizontal).
Mat3 Mat3LookAt(const Vec3 &front);
// Orientation whose Z axis points along front and whose Y axis is as close to up as possible.
Mat3 Mat3LookAt(const Vec3 &front, const Vec3 &up);

// Each element of a matrix type (any with a float m[rows][columns]), or each pair of elements of two, through op.
template <typename M, typename Op> M ElementWise(const M &a, Op op) {
	M r;
	for (size_t i = 0; i < std::size(r.m); ++i)
		for (size_t j = 0; j < std::size(r.m[0]); ++j)
			r.m[i][j] = op(a.m[i][j]);
	return r;
}
template <typename M, typename Op> M ElementWise(const M &a, const M &b, Op op) {
	M r;
	for (size_t i = 0; i < std::size(r.m); ++i)
		for (size_t j = 0; j < std::size(r.m[0]); ++j)
			r.m[i][j] = op(a.m[i][j], b.m[i][j]);
	return r;
}

// Arithmetic.
inline Mat3 operator+(const Mat3 &a, const Mat3 &b) {
	return ElementWise(a, b, [](float x, float y) { return x + y; });
}
inline Mat3 operator-(const Mat3 &a, const Mat3 &b) {
	return ElementWise(a, b, [](float x, float y) { return x - y; });
}
inline Mat3 operator*(const Mat3 &a, float k) {
	return ElementWise(a, [k](float x) { return x * k; });
}
// A true division of each element, not a multiplication by 1/k.
inline Mat3 operator/(const Mat3 &a, float k) {
	return ElementWise(a, [k](float x) { return x / k; });
}
// b is applied first. The result is built from its nine sums directly: a zeroed local written element by
// element leaves the vectoriser packing it with shuffles before the copy out.
inline Mat3 operator*(const Mat3 &a, const Mat3 &b) {
	const auto &x = a.m, &y = b.m;
	const auto e = [&](int i, int j) { return x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j]; };
	return {e(0, 0), e(1, 0), e(2, 0), e(0, 1), e(1, 1), e(2, 1), e(0, 2), e(1, 2), e(2, 2)};
}
inline Mat3 &operator*=(Mat3 &a, const Mat3 &b) { return a = a * b; }
inline Vec3 operator*(const Mat3 &m, const Vec3 &v) {
	const float x = v.x, y = v.y, z = v.z;
	Vec3 r;
	r.x = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z;
	r.y = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z;
	r.z = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z;
	return r;
}
// x, y and z transformed; w copied.
inline Vec4 operator*(const Mat3 &m, const Vec4 &v) {
	return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
	        m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z, v.w};
}
// The 2D point transform: translation from column 2, the last row unused.
inline tVec2<float> operator*(const Mat3 &m, const tVec2<float> &v) {
	return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2], m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2]};
}
// Equal unless some element differs by more than 2^-23.
inline bool operator==(const Mat3 &a, const Mat3 &b) {
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			if (std::fabs(a.m[i][j] - b.m[i][j]) > FloatTolerance)
				return false;
	return true;
}

float Det(const Mat3 &m);
Mat3 Transpose(const Mat3 &m);
// Writes the adjugate into out, then scales it by 1/det and returns true unless |det| <= 2^-23.
bool Inverse(const Mat3 &m, Mat3 &out);
// Each column normalised; a zero column stays zero.
Mat3 Normalize(const Mat3 &m);
// X kept in direction, Y rebuilt perpendicular in the X-Y plane, Z = X × Y; column 2 is ignored.
Mat3 Orthonormalize(const Mat3 &m);

// Batch transforms; nothing happens for count <= 0 and out may be in.
void TransformVec2(const Mat3 &m, tVec2<float> *out, const tVec2<float> *in, int count);
void TransformVec3(const Mat3 &m, Vec3 *out, const Vec3 *in, int count);
void TransformVec4(const Mat3 &m, Vec4 *out, const Vec4 *in, int count);

} // namespace qv
