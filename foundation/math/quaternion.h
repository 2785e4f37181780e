// Rotation quaternion {x, y, z, w}, w the scalar part. (sin(a/2)·axis, cos(a/2)) turns by a about
// axis with the sense of the rotation matrices; in a × b the right-hand factor is applied first.
#pragma once
#include "foundation/math/rotation.h"

namespace qv {

struct Quaternion {
	static const Quaternion Identity;

	constexpr Quaternion() : x(0.f), y(0.f), z(0.f), w(1.f) {}
	constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

	float x, y, z, w;
};

inline Quaternion operator+(const Quaternion &a, const Quaternion &b) {
	return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Quaternion operator-(const Quaternion &a, const Quaternion &b) {
	return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Quaternion operator+(const Quaternion &q, float k) { return {q.x + k, q.y + k, q.z + k, q.w + k}; }
inline Quaternion operator-(const Quaternion &q, float k) { return {q.x - k, q.y - k, q.z - k, q.w - k}; }
inline Quaternion operator*(const Quaternion &q, float k) { return {q.x * k, q.y * k, q.z * k, q.w * k}; }
inline Quaternion operator/(const Quaternion &q, float k) { return {q.x / k, q.y / k, q.z / k, q.w / k}; }
// The Hamilton product.
inline Quaternion operator*(const Quaternion &a, const Quaternion &b) {
	return {a.x * b.w + a.w * b.x + a.y * b.z - a.z * b.y, a.y * b.w + a.w * b.y + a.z * b.x - a.x * b.z,
	        a.z * b.w + a.w * b.z + a.x * b.y - a.y * b.x, a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

inline float Len2(const Quaternion &q) { return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w; }
inline float Len(const Quaternion &q) { return Sqrt(Len2(q)); }
inline float Dist(const Quaternion &a, const Quaternion &b) { return Len(a - b); }
// The identity for a zero quaternion.
Quaternion Normalize(const Quaternion &q);
inline Quaternion Conjugate(const Quaternion &q) { return {-q.x, -q.y, -q.z, q.w}; }
// The identity for a zero quaternion.
Quaternion Inverse(const Quaternion &q);

// Unit length; the identity when the result would have length 0.
Quaternion QuaternionFromAxisAngle(float angle, const Vec3 &axis);
// The axis rotations multiplied in the order the name spells (RO_XY ignores z; unknown orders act as RO_YXZ).
Quaternion QuaternionFromEuler(float x, float y, float z, RotationOrder rotation_order = RO_Default);
Quaternion QuaternionFromEuler(const Vec3 &euler, RotationOrder rotation_order = RO_Default);
// The quaternion of a rotation matrix (not normalised further).
Quaternion QuaternionFromMatrix3(const Mat3 &m);
// The orientation whose Z axis points along at.
Quaternion QuaternionLookAt(const Vec3 &at);
// The rotation matrix of q; any non-zero length gives the matrix of the normalised q.
Mat3 ToMatrix3(const Quaternion &q);
Vec3 ToEuler(const Quaternion &q, RotationOrder rotation_order = RO_Default);

// v turned by q; a non-unit q also scales v by Len2(q).
inline Vec3 Rotate(const Quaternion &q, const Vec3 &v) {
	const Vec3 u(q.x, q.y, q.z);
	return u * (2.f * Dot(u, v)) + v * (q.w * q.w - Dot(u, u)) + Cross(u, v) * (2.f * q.w);
}
inline Vec4 Rotate(const Quaternion &q, const Vec4 &v) { return Vec4(Rotate(q, Vec3(v.x, v.y, v.z)), v.w); }

// Spherical interpolation along the shorter arc; the result is not normalised.
// Inline: animation blending calls it for every node of every frame.
inline Quaternion Slerp(const Quaternion &a, const Quaternion &b, float t) {
	const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
	const float c = std::fabs(d);
	// Nearly the same rotation keeps the linear weights: sin(θ) would vanish.
	float k0 = 1.f - t, k1 = t;
	if (!(c > 0.999999f)) {
		const float theta = std::acos(c), s = Sin(theta);
		k0 = Sin((1.f - t) * theta) / s;
		k1 = Sin(t * theta) / s;
	}
	if (d < 0.f)
		k1 = -k1;
	return a * k0 + b * k1;
}

} // namespace qv
