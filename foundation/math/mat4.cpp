/*
 * Composes, decomposes, inverts and blends affine 3x4 transforms. The work on the axes goes
 * largely to the Mat3 functions, and the translation is then put back in column 3. The look-at
 * builders make a rotation and pass it to TransformationMat4, which scales the axes and places
 * them. Decompose goes the other way and feeds the rotation getters and the non-fast
 * interpolation, so its handling of mirrored and zero axes shapes their results too.
 */
#include "foundation/math/mat4.h"

namespace qv {

const Mat4 Mat4::Zero{};
const Mat4 Mat4::Identity{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f};

void Set(Mat4 &m, float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22,
         float m03, float m13, float m23) {
	m = Mat4(m00, m10, m20, m01, m11, m21, m02, m12, m22, m03, m13, m23);
}

void Set(Mat4 &m, const float *f) { m = Mat4(f); }

// Element (r, c) comes from f[4 * c + r], so the translation is read from f[12] to f[14]. The
// fourth float of each column, f[3], f[7], f[11] and f[15], is skipped because Mat4 has no last
// row to hold it.
Mat4 Mat4FromFloat16Transposed(const float *f) {
	Mat4 m;
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			m.m[r][c] = f[4 * c + r];
	return m;
}

void Mat4ToFloat16Transposed(const Mat4 &m, float *out) {
	for (int c = 0; c < 4; ++c) {
		for (int r = 0; r < 3; ++r)
			out[4 * c + r] = m.m[r][c];
		// Restores the implicit last row: 0 for the three axes and 1 for the translation.
		out[4 * c + 3] = c == 3 ? 1.f : 0.f;
	}
}

Vec3 GetS(const Mat4 &m) { return {Len(GetX(m)), Len(GetY(m)), Len(GetZ(m))}; }
Vec3 GetScale(const Mat4 &m) { return GetS(m); }

void SetS(Mat4 &m, const Vec3 &scale) {
	SetX(m, Normalize(GetX(m)) * scale.x);
	SetY(m, Normalize(GetY(m)) * scale.y);
	SetZ(m, Normalize(GetZ(m)) * scale.z);
}

void SetScale(Mat4 &m, const Vec3 &scale) { SetS(m, scale); }

Mat3 GetRMatrix(const Mat4 &m) {
	Mat3 rotation;
	Decompose(m, nullptr, &rotation, nullptr);
	return rotation;
}

Mat3 GetRotationMatrix(const Mat4 &m) { return GetRMatrix(m); }
Vec3 GetR(const Mat4 &m, RotationOrder order) { return ToEuler(GetRMatrix(m), order); }
Vec3 GetRotation(const Mat4 &m, RotationOrder order) { return GetR(m, order); }

void TransformVec3(const Mat4 &m, Vec3 *out, const Vec3 *in, unsigned count) {
	const Mat4 local = m; // out may overlap m: keep it out of the loop
	for (unsigned i = 0; i < count; ++i)
		out[i] = local * in[i];
}

// out has a fourth component per element, so it must not overlap in: a write could cover inputs
// that are still to be read.
void TransformVec3(const Mat4 &m, Vec4 *out, const Vec3 *in, unsigned count) {
	const Mat4 local = m;
	for (unsigned i = 0; i < count; ++i)
		out[i] = Vec4(local * in[i], 1.f);
}

void RotateVec3(const Mat4 &m, Vec3 *out, const Vec3 *in, unsigned count) {
	// The conversion to Mat3 drops the translation but keeps any scale in the axes, so directions
	// are scaled as well as turned.
	const Mat3 axes(m);
	for (unsigned i = 0; i < count; ++i)
		out[i] = axes * in[i];
}

Mat4 TranslationMat4(const Vec3 &t) { return {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, t.x, t.y, t.z}; }
Mat4 ScaleMat4(const Vec3 &s) { return Mat4(ScaleMat3(s)); }
Mat4 ScaleMat4(float s) { return ScaleMat4(Vec3(s)); }
Mat4 RotationMat4(const Vec3 &euler, RotationOrder order) { return Mat4(RotationMat3(euler, order)); }

Mat4 TransformationMat4(const Vec3 &pos, const Mat3 &rot) {
	Mat4 m(rot);
	SetT(m, pos);
	return m;
}

Mat4 TransformationMat4(const Vec3 &pos, const Mat3 &rot, const Vec3 &scale) {
	// Scaling the columns of rot applies the scale before the rotation. With an X axis of (0, 1,
	// 0), a scale of 2 and pos (5, 0, 0), the point (1, 0, 0) goes to (5, 2, 0).
	return TransformationMat4(pos, Mat3(GetX(rot) * scale.x, GetY(rot) * scale.y, GetZ(rot) * scale.z));
}

Mat4 TransformationMat4(const Vec3 &pos, const Vec3 &euler) {
	return TransformationMat4(pos, RotationMat3(euler, RO_YXZ));
}

Mat4 TransformationMat4(const Vec3 &pos, const Vec3 &euler, const Vec3 &scale) {
	return TransformationMat4(pos, RotationMat3(euler, RO_YXZ), scale);
}

Mat4 ComputeBillboardMat4(const Vec3 &pos, const Mat3 &rot, const Vec3 &scale) {
	return TransformationMat4(pos, rot, scale);
}

Mat4 Mat4LookAt(const Vec3 &position, const Vec3 &at, const Vec3 &scale) {
	// When at equals position the direction has zero length and Mat3LookAt returns the identity,
	// so the result is unrotated.
	return TransformationMat4(position, Mat3LookAt(at - position), scale);
}

Mat4 Mat4LookAtUp(const Vec3 &position, const Vec3 &at, const Vec3 &up, const Vec3 &scale) {
	return TransformationMat4(position, Mat3LookAt(at - position, up), scale);
}

Mat4 Mat4LookToward(const Vec3 &position, const Vec3 &direction, const Vec3 &scale) {
	return TransformationMat4(position, Mat3LookAt(direction), scale);
}

Mat4 Mat4LookTowardUp(const Vec3 &position, const Vec3 &direction, const Vec3 &up, const Vec3 &scale) {
	return TransformationMat4(position, Mat3LookAt(direction, up), scale);
}

void Decompose(const Mat4 &m, Vec3 *position, Mat3 *rotation, Vec3 *scale) {
	if (position)
		*position = GetT(m);
	// The triple product tested below is the determinant of the axes. A mirror on any axis is
	// reported on X: axes of diag(1, -1, 1) give a scale of (-1, 1, 1) and a half turn about Z,
	// whose product is the input again.
	const Vec3 X = GetX(m), Y = GetY(m), Z = GetZ(m);
	Vec3 S(Len(X), Len(Y), Len(Z));
	// A mirrored basis: the X scale carries the mirror, so the rotation stays proper.
	if (Dot(Cross(Y, Z), X) < 0.f)
		S.x = -S.x;
	if (scale)
		*scale = S;
	// Dividing by the signed S.x turns a mirrored X axis round. A zero axis has no direction, so
	// the matching unit axis stands in and the division by zero is avoided.
	if (rotation)
		*rotation = Mat3(S.x == 0.f ? Vec3(1.f, 0.f, 0.f) : X / S.x, S.y == 0.f ? Vec3(0.f, 1.f, 0.f) : Y / S.y,
		                 S.z == 0.f ? Vec3(0.f, 0.f, 1.f) : Z / S.z);
}

void Decompose(const Mat4 &m, Vec3 *position, Vec3 *rotation, Vec3 *scale, RotationOrder order) {
	Mat3 r;
	// The matrix is always requested, even for a null rotation, and ToEuler gets it with scale and
	// mirror already removed.
	Decompose(m, position, &r, scale);
	if (rotation)
		*rotation = ToEuler(r, order);
}

bool Inverse(const Mat4 &m, Mat4 &out) {
	Mat3 inverse;
	// The Mat3 inverse uses the same cofactors and the same absolute test.
	if (!Inverse(Mat3(m), inverse))
		return false;
	out = Mat4(inverse);
	// Solving q = A · p + t for p gives a translation of -A⁻¹ · t. A scale of 2 with t = (6, 0, 0)
	// inverts to a scale of 0.5 and a translation of (-3, 0, 0).
	SetT(out, Reverse(inverse * GetT(m)));
	return true;
}

Mat4 InverseFast(const Mat4 &m) {
	Mat4 r;
	const Vec3 t = GetT(m);
	for (int i = 0; i < 3; ++i) {
		const Vec3 axis = GetColumn(m, i);
		// For perpendicular axes, row i of the inverse is axis i over its squared length: (2, 0,
		// 0) gives (0.5, 0, 0), whose dot product with the axis is 1. Skewed axes would need the
		// general Inverse.
		const Vec3 row = axis * (1.f / Len2(axis));
		r.m[i][0] = row.x;
		r.m[i][1] = row.y;
		r.m[i][2] = row.z;
		r.m[i][3] = -Dot(row, t);
	}
	return r;
}

Mat4 Normalize(const Mat4 &m) { return TransformationMat4(GetT(m), Normalize(Mat3(m))); }
Mat4 Orthonormalize(const Mat4 &m) { return TransformationMat4(GetT(m), Orthonormalize(Mat3(m))); }

Mat4 LerpAsOrthonormalBase(const Mat4 &from, const Mat4 &to, float k, bool fast) {
	// k is not clamped, and k = 0 returns from's elements. Blended axes can shrink: halfway
	// between (1, 0, 0) and (0, 1, 0) lies (0.5, 0.5, 0), about 0.71 long.
	if (fast)
		return ElementWise(from, to, [k](float f, float t) { return std::fma(t - f, k, f); });
	Vec3 from_position, from_scale, to_position, to_scale;
	Mat3 from_rotation, to_rotation;
	Decompose(from, &from_position, &from_rotation, &from_scale);
	Decompose(to, &to_position, &to_rotation, &to_scale);
	const Vec3 position = from_position + (to_position - from_position) * k;
	// If just one end is mirrored, the X scale changes sign on the way and passes through zero.
	const Vec3 scale = from_scale + (to_scale - from_scale) * k;
	// A quaternion cannot hold a mirror or a scale, so this step depends on Decompose having moved
	// both into the scale vectors.
	const Quaternion rotation = Slerp(QuaternionFromMatrix3(from_rotation), QuaternionFromMatrix3(to_rotation), k);
	return TransformationMat4(position, ToMatrix3(rotation), scale);
}

} // namespace qv
