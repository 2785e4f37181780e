/*
 * Builds rotation matrices from angles in radians and recovers the angles from a matrix or from
 * direction vectors. The three-axis builders are written-out products of the single-axis matrices,
 * multiplied left to right as the name spells, so the last-named axis acts first on a vector.
 * Extraction handles the six orders with one routine, driven by axis indices and a sign unpacked
 * from a code.
 */
#include "foundation/math/rotation.h"

namespace qv {

// Arguments are columns, so a positive quarter turn takes Y to Z; likewise RotationMatY takes Z to
// X and RotationMatZ takes X to Y.
Mat3 RotationMatX(float angle) {
	const float c = Cos(angle), s = Sin(angle);
	return {1.f, 0.f, 0.f, 0.f, c, s, 0.f, -s, c};
}

Mat3 RotationMatY(float angle) {
	const float c = Cos(angle), s = Sin(angle);
	return {c, 0.f, -s, 0.f, 1.f, 0.f, s, 0.f, c};
}

Mat3 RotationMatZ(float angle) {
	const float c = Cos(angle), s = Sin(angle);
	return {c, s, 0.f, -s, c, 0.f, 0.f, 0.f, 1.f};
}

namespace {
struct SinCos {
	float cx, sx, cy, sy, cz, sz;
	SinCos(float x, float y, float z) : cx(Cos(x)), sx(Sin(x)), cy(Cos(y)), sy(Sin(y)), cz(Cos(z)), sz(Sin(z)) {}
};

// Builds a matrix from its rows, the way the products are written out.
Mat3 FromRows(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22) {
	// Transposes the argument order, since the Mat3 constructor takes columns.
	return {m00, m10, m20, m01, m11, m21, m02, m12, m22};
}
} // namespace

Mat3 RotationMatXYZ(float x, float y, float z) {
	const SinCos a(x, y, z);
	return FromRows(a.cy * a.cz, -a.cy * a.sz, a.sy,                                                  //
	                a.sx * a.sy * a.cz + a.cx * a.sz, a.cx * a.cz - a.sx * a.sy * a.sz, -a.sx * a.cy, //
	                a.sx * a.sz - a.cx * a.sy * a.cz, a.sx * a.cz + a.cx * a.sy * a.sz, a.cx * a.cy);
}

Mat3 RotationMatXZY(float x, float y, float z) {
	const SinCos a(x, y, z);
	return FromRows(a.cz * a.cy, -a.sz, a.cz * a.sy,                                                 //
	                a.cx * a.sz * a.cy + a.sx * a.sy, a.cx * a.cz, a.cx * a.sz * a.sy - a.sx * a.cy, //
	                a.sx * a.sz * a.cy - a.cx * a.sy, a.sx * a.cz, a.sx * a.sz * a.sy + a.cx * a.cy);
}

Mat3 RotationMatYXZ(float x, float y, float z) {
	const SinCos a(x, y, z);
	return FromRows(a.cy * a.cz + a.sx * a.sy * a.sz, a.sx * a.sy * a.cz - a.cy * a.sz, a.cx * a.sy, //
	                a.cx * a.sz, a.cx * a.cz, -a.sx,                                                 //
	                a.sx * a.cy * a.sz - a.sy * a.cz, a.sy * a.sz + a.sx * a.cy * a.cz, a.cx * a.cy);
}

Mat3 RotationMatYZX(float x, float y, float z) {
	const SinCos a(x, y, z);
	return FromRows(a.cy * a.cz, a.sy * a.sx - a.cy * a.sz * a.cx, a.sy * a.cx + a.cy * a.sz * a.sx, //
	                a.sz, a.cz * a.cx, -a.cz * a.sx,                                                 //
	                -a.sy * a.cz, a.cy * a.sx + a.sy * a.sz * a.cx, a.cy * a.cx - a.sy * a.sz * a.sx);
}

Mat3 RotationMatZXY(float x, float y, float z) {
	const SinCos a(x, y, z);
	return FromRows(a.cz * a.cy - a.sz * a.sx * a.sy, -a.sz * a.cx, a.cz * a.sy + a.sz * a.sx * a.cy, //
	                a.sz * a.cy + a.cz * a.sx * a.sy, a.cz * a.cx, a.sz * a.sy - a.cz * a.sx * a.cy,  //
	                -a.cx * a.sy, a.sx, a.cx * a.cy);
}

Mat3 RotationMatZYX(float x, float y, float z) {
	const SinCos a(x, y, z);
	return FromRows(a.cz * a.cy, a.cz * a.sy * a.sx - a.sz * a.cx, a.cz * a.sy * a.cx + a.sz * a.sx, //
	                a.sz * a.cy, a.sz * a.sy * a.sx + a.cz * a.cx, a.sz * a.sy * a.cx - a.cz * a.sx, //
	                -a.sy, a.cy * a.sx, a.cy * a.cx);
}

// A zero z angle turns the last factor into the identity, leaving X times Y.
Mat3 RotationMatXY(float x, float y) { return RotationMatXYZ(x, y, 0.f); }

Mat3 RotationMat3(float x, float y, float z, RotationOrder order) {
	switch (order) {
	case RO_ZYX:
		return RotationMatZYX(x, y, z);
	case RO_YZX:
		return RotationMatYZX(x, y, z);
	case RO_ZXY:
		return RotationMatZXY(x, y, z);
	case RO_XZY:
		return RotationMatXZY(x, y, z);
	case RO_YXZ:
		return RotationMatYXZ(x, y, z);
	default:
		return RotationMatXYZ(x, y, z);
	}
}

Mat3 RotationMat3(const Vec3 &euler, RotationOrder order) { return RotationMat3(euler.x, euler.y, euler.z, order); }

void ToEuler(const Mat3 &m, euler_order code, float &a, float &b, float &c) {
	// Code 10 unpacks to i = 2 and p = 1, hence j = 1 and k = 0: the order Z, Y, X. p is 1 for
	// orders that run against the cycle X, Y, Z, and s flips the signs to match.
	const int i = code >> 2, p = (code >> 1) & 1;
	const int j = (i + 1 + p) % 3, k = (i + 2 - p) % 3;
	const float s = p == 0 ? -1.f : 1.f;
	const auto &e = m.m;
	// This is the size of the middle angle's cosine, never negative, so b stays within a quarter
	// turn either way. Larger middle angles come back as another triple for the same rotation.
	const float cy = Sqrt(e[i][i] * e[i][i] + e[i][j] * e[i][j]);
	b = s * std::atan2(-e[i][k], cy);
	// Near 0 the entries used for a and c all vanish and their arctangents would be noise.
	if (cy > FloatTolerance) {
		a = s * std::atan2(e[j][k], e[k][k]);
		c = s * std::atan2(e[i][j], e[i][i]);
	} else {
		// Gimbal lock: the first and last axes turn about one line, so the first gets nothing.
		const float sigma = e[i][k] > 0.f ? 1.f : (e[i][k] < 0.f ? -1.f : -0.f);
		a = s * 0.f;
		// The whole remaining turn goes to the last axis. For order XYZ with y at a quarter turn,
		// x = 0.3 and z = 0.2 come back as a = 0 and c = 0.5.
		c = s * sigma * std::atan2(-e[k][j], e[j][j]);
	}
}

Vec3 ToEuler(const Mat3 &m, RotationOrder order) {
	euler_order code;
	switch (order) {
	case RO_ZYX:
		code = EO_ZYX;
		break;
	case RO_YZX:
		code = EO_YZX;
		break;
	case RO_ZXY:
		code = EO_ZXY;
		break;
	case RO_XZY:
		code = EO_XZY;
		break;
	case RO_YXZ:
		code = EO_YXZ;
		break;
	default:
		code = EO_XYZ;
		break;
	}
	float angles[3] = {0.f, 0.f, 0.f};
	const int i = code >> 2, p = (code >> 1) & 1;
	// The index formulas must match those in the callee: they file each angle under its own axis,
	// so the result reads x, y, z whatever the order.
	ToEuler(m, code, angles[i], angles[(i + 1 + p) % 3], angles[(i + 2 - p) % 3]);
	return {angles[0], angles[1], angles[2]};
}

Vec3 BaseToEuler(const Vec3 &z) {
	// z must not be zero, but need not be unit length. A direction pointing up gives a negative x
	// angle.
	const float ax = -ASin(z.y / Len(z));
	const float h = Sqrt(z.x * z.x + z.z * z.z);
	float ay;
	// On a nearly vertical direction the heading is undefined, so only the sign of z.z picks 0 or
	// Pi.
	if (h > 1e-5f) {
		const float a = ASin(z.x / h);
		// The arcsine covers only the front half, so directions behind are mirrored: (1, 0, -1)
		// has a = Pi / 4 and becomes 3 Pi / 4.
		ay = z.z >= 0.f ? a : (a >= 0.f ? Pi - a : -(a + Pi));
	} else {
		ay = z.z >= 0.f ? 0.f : Pi;
	}
	return {ax, ay, 0.f};
}

Vec3 BaseToEuler(const Vec3 &z, const Vec3 &y) {
	const Vec3 e = BaseToEuler(z);
	// The X axis turned by the first two angles is the reference the roll is measured from.
	const Vec3 r = RotationMatX(e.x) * (RotationMatY(e.y) * Vec3(1.f, 0.f, 0.f));
	const Vec3 n = Normalize(y);
	const float c = Dot(n, r);
	// Rounding can push the dot product just past 1 or -1, where acos would return NaN.
	float a = c >= 1.f ? 0.f : (c <= -1.f ? Pi : std::acos(c));
	// acos cannot tell the turning sense, so the cross product decides it. A zero angle also
	// enters here, and fmod brings the full turn back to 0.
	if (Dot(Cross(r, n), z) <= 0.f)
		a = std::fmod(6.2831855f - a, 6.2831855f);
	return {e.x, e.y, a};
}

} // namespace qv
