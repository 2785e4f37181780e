// Rotation matrices about one axis and for every rotation order, and the Euler angles of a rotation
// matrix. Positive angles turn Y toward Z about X, Z toward X about Y, and X toward Y about Z.
#pragma once
#include "foundation/math/mat3.h"

namespace qv {

// Names an axis sequence for the general Euler extraction: 4·(first axis) + 2·(parity), where the
// parity is 1 when the second axis does not follow the first in the cycle X → Y → Z → X.
enum euler_order : uint8_t {
	EO_XYZ = 0,
	EO_XZY = 2,
	EO_YZX = 4,
	EO_YXZ = 6,
	EO_ZXY = 8,
	EO_ZYX = 10,
};

Mat3 RotationMatX(float angle);
Mat3 RotationMatY(float angle);
Mat3 RotationMatZ(float angle);
Mat3 RotationMatXYZ(float x, float y, float z); // Rx·Ry·Rz
Mat3 RotationMatXZY(float x, float y, float z); // Rx·Rz·Ry
Mat3 RotationMatYXZ(float x, float y, float z); // Ry·Rx·Rz
Mat3 RotationMatYZX(float x, float y, float z); // Ry·Rz·Rx
Mat3 RotationMatZXY(float x, float y, float z); // Rz·Rx·Ry
Mat3 RotationMatZYX(float x, float y, float z); // Rz·Ry·Rx
Mat3 RotationMatXY(float x, float y);           // Rx·Ry
// The product the order names; RO_XYZ, RO_XY and unknown orders all give Rx·Ry·Rz with all three angles.
Mat3 RotationMat3(float x, float y, float z, RotationOrder order = RO_Default);
Mat3 RotationMat3(const Vec3 &euler, RotationOrder order = RO_Default);

// The angles about X, Y and Z that rebuild m with RotationMat3 for the order (XYZ for RO_XY and
// unknown orders); under gimbal lock the first axis of the order gets 0.
Vec3 ToEuler(const Mat3 &m, RotationOrder order = RO_Default);
// The general extraction: a, b and c receive the angles about the code's first, second and third axis.
void ToEuler(const Mat3 &m, euler_order code, float &a, float &b, float &c);

// Angles (x, y, 0) that turn +Z toward the direction z.
Vec3 BaseToEuler(const Vec3 &z);
// Angles (x, y, roll) of a base given by its Z and Y directions, roll in [0, 2π).
Vec3 BaseToEuler(const Vec3 &z, const Vec3 &y);

} // namespace qv
