/*
 * Creates rotation quaternions from axis and angle, Euler angles, matrices or a direction, and
 * turns them back into matrices and angles. Euler input is composed from three axis rotations;
 * Euler output goes through the matrix form, so both directions share the matrix code's
 * conventions.
 */
#include "foundation/math/quaternion.h"

namespace qv {

const Quaternion Quaternion::Identity{0.f, 0.f, 0.f, 1.f};

Quaternion Normalize(const Quaternion &q) {
	const float l = Len(q);
	return l == 0.f ? Quaternion::Identity : q / l;
}

Quaternion Inverse(const Quaternion &q) {
	const float n = Len2(q);
	if (n == 0.f)
		return Quaternion::Identity;
	// Dividing the conjugate by the squared length makes this a true inverse for non-unit
	// quaternions too.
	return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion QuaternionFromAxisAngle(float angle, const Vec3 &axis) {
	const float s = Sin(angle / 2.f), c = Cos(angle / 2.f);
	// axis should have unit length: normalising repairs the length of the result, not the angle a
	// longer or shorter axis distorts.
	return Normalize(Quaternion(axis.x * s, axis.y * s, axis.z * s, c));
}

Quaternion QuaternionFromEuler(float x, float y, float z, RotationOrder rotation_order) {
	const Quaternion qx = QuaternionFromAxisAngle(x, Vec3::Right);
	const Quaternion qy = QuaternionFromAxisAngle(y, Vec3::Up);
	const Quaternion qz = QuaternionFromAxisAngle(z, Vec3::Front);
	switch (rotation_order) {
	case RO_ZYX:
		return Normalize((qz * qy) * qx);
	case RO_YZX:
		return Normalize((qy * qz) * qx);
	case RO_ZXY:
		return Normalize((qz * qx) * qy);
	case RO_XZY:
		return Normalize((qx * qz) * qy);
	case RO_XYZ:
		return Normalize((qx * qy) * qz);
	case RO_XY:
		return Normalize(qx * qy);
	default:
		return Normalize((qy * qx) * qz);
	}
}

Quaternion QuaternionFromEuler(const Vec3 &euler, RotationOrder rotation_order) {
	return QuaternionFromEuler(euler.x, euler.y, euler.z, rotation_order);
}

Quaternion QuaternionFromMatrix3(const Mat3 &m) {
	const auto &e = m.m;
	const float t = e[0][0] + e[1][1] + e[2][2];
	// A positive trace makes s greater than 1, so the division is well conditioned.
	if (t > 0.f) {
		const float s = Sqrt(t + 1.f), f = 0.5f / s;
		return {f * (e[2][1] - e[1][2]), f * (e[0][2] - e[2][0]), f * (e[1][0] - e[0][1]), s / 2.f};
	}
	// Work from the largest diagonal element, ties keeping the lower axis.
	int i = e[1][1] > e[0][0] ? 1 : 0;
	if (e[2][2] > e[i][i])
		i = 2;
	const int j = (i + 1) % 3, k = (i + 2) % 3;
	// Picking the largest diagonal element keeps s away from 0. A half turn about X has diagonal
	// (1, -1, -1): i = 0, s = 2, so x = 1 and w = 0.
	const float s = Sqrt(e[i][i] - e[j][j] - e[k][k] + 1.f), f = 0.5f / s;
	float v[3];
	v[i] = s / 2.f;
	v[j] = f * (e[j][i] + e[i][j]);
	v[k] = f * (e[k][i] + e[i][k]);
	return {v[0], v[1], v[2], f * (e[k][j] - e[j][k])};
}

Quaternion QuaternionLookAt(const Vec3 &at) { return QuaternionFromMatrix3(Mat3LookAt(at)); }

Mat3 ToMatrix3(const Quaternion &q) {
	const float x = q.x, y = q.y, z = q.z, w = q.w;
	// Cancels the length of q, which must not be zero. The arguments below run column by column.
	const float n = 1.f / (w * w + x * x + y * y + z * z);
	return Mat3((w * w + x * x - y * y - z * z) * n, 2.f * (x * y + w * z) * n, 2.f * (x * z - w * y) * n,
	            2.f * (x * y - w * z) * n, (w * w - x * x + y * y - z * z) * n, 2.f * (y * z + w * x) * n,
	            2.f * (x * z + w * y) * n, 2.f * (y * z - w * x) * n, (w * w - x * x - y * y + z * z) * n);
}

Vec3 ToEuler(const Quaternion &q, RotationOrder rotation_order) { return ToEuler(ToMatrix3(q), rotation_order); }

} // namespace qv
