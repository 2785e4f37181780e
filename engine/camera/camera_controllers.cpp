/*
 * Moves cameras from keyboard and mouse input in two ways. FpsController changes the caller's
 * position and angles in place and keeps no state. TrackballController keeps a target, an
 * orientation and a distance; Update changes them by orbit, wheel and pan, in that order, and
 * ComputeWorld derives the camera matrix from them. In both, the overload taking devices only
 * translates input for the one doing the arithmetic.
 */
#include "engine/camera/camera_controllers.h"

#include <algorithm>
#include <cmath>

#include "foundation/math/mat3.h"
#include "foundation/math/rotation.h"

namespace qv {

namespace {

// Into [-π, π] by whole turns. A pitch many turns away is reduced first: stepping 2π at a time would take
// forever from 1e30 (and never end from infinity, which is left as it is, like NaN).
float WrapPitch(float x) {
	if (!std::isfinite(x))
		return x;
	const float turn = 2.f * Pi;
	// Beyond 16 turns, about 100.5 radians, fmod leaves less than one turn, so the loops below
	// step at most once.
	if (std::fabs(x) > 16.f * turn)
		x = std::fmod(x, turn);
	while (x < -Pi)
		x += turn;
	while (x > Pi)
		x -= turn;
	return x;
}

// The arcball point of a cursor position: on the unit sphere, or on its rim outside the disc.
Vec3 ArcballPoint(float px, float py, float width, float height, float r) {
	const float u = (px - width * 0.5f) / r, w = (py - height * 0.5f) / r;
	const float l2 = u * u + w * w;
	if (l2 > 1.f)
		return Normalize(Vec3(u, w, 0.f));
	// Negative z is the side facing the camera, which looks along +z. In an 800 by 600 view r is
	// 300, and the centre (400, 300) gives (0, 0, -1).
	return {u, w, -std::sqrt(1.f - l2)};
}

} // namespace

void FpsController(bool key_up, bool key_down, bool key_left, bool key_right, bool btn, float dx, float dy, Vec3 &pos,
                   Vec3 &rot, float speed, time_ns dt_t) {
	const Mat3 m = RotationMat3(rot.x, rot.y, rot.z, RO_YXZ);
	const Vec3 x_axis = GetX(m), z_axis = GetZ(m);

	Vec3 v = Vec3::Zero;
	// Up wins over down, and left over right, when both are held.
	if (key_up)
		v = z_axis;
	else if (key_down)
		v = Vec3::Zero - z_axis;
	if (key_left)
		v = v - x_axis;
	else if (key_right)
		v = v + x_axis;

	const float t = float(double(dt_t) / 1e9);
	pos = pos + v * speed * t;

	if (btn) {
		rot.x += -0.005f * dy;
		rot.y += 0.005f * dx;
		rot.x = WrapPitch(rot.x);
	}
}

void FpsController(const Keyboard &keyboard, const Mouse &mouse, Vec3 &pos, Vec3 &rot, float speed, time_ns dt) {
	FpsController(keyboard.Down(K_W) || keyboard.Down(K_Up), keyboard.Down(K_S) || keyboard.Down(K_Down),
	              keyboard.Down(K_A) || keyboard.Down(K_Left), keyboard.Down(K_D) || keyboard.Down(K_Right),
	              mouse.Down(MB_0), float(mouse.DtX()), float(mouse.DtY()), pos, rot, speed, dt);
}

// Members are initialised in declaration order, so the initial values must be declared after the
// members they copy.
TrackballController::TrackballController()
    : target(Vec3::Zero), initial_target(target), initial_orientation(orientation), initial_distance(distance) {}

TrackballController::TrackballController(const Vec3 &target_, float distance_, const Quaternion &orientation_)
    : target(target_), orientation(Normalize(orientation_)), distance(distance_), initial_target(target),
      initial_orientation(orientation), initial_distance(distance) {}

void TrackballController::Reset() {
	target = initial_target;
	orientation = initial_orientation;
	// The constructors store the distance unclamped, so the limits are applied here.
	distance = Clamp(initial_distance, min_distance, max_distance);
}

void TrackballController::Update(bool orbit, bool pan, float x, float y, float dx, float dy, float wheel, float width,
                                 float height, float fov) {
	// NaN counts as no viewport too.
	if (!(width > 0.f) || !(height > 0.f))
		return;

	orientation = Normalize(orientation);

	if (orbit) {
		const float r = std::max(1.f, std::min(width, height) * 0.5f);
		const Vec3 p = ArcballPoint(x - dx, y - dy, width, height, r);
		const Vec3 c = ArcballPoint(x, y, width, height, r);
		const float d = Clamp(Dot(p, c), -1.f, 1.f);
		// For nearly opposite points both the axis and 1 + d approach zero, leaving nothing to
		// normalize, so the turn is skipped.
		if (d > -0.999999f) {
			const Vec3 axis = Cross(c, p);
			// Normalizing (axis, 1 + d) yields the half-angle form without trigonometry: points 90
			// degrees apart give d = 0 and w = 0.707, the cosine of 45.
			orientation = Normalize(orientation * Normalize(Quaternion(axis.x, axis.y, axis.z, 1.f + d)));
		}
	}

	// The exponential keeps the factor positive and makes opposite wheel steps cancel, unless a
	// limit was hit.
	distance = Clamp(distance * std::exp(-dolly_speed * wheel), min_distance, max_distance);

	if (pan && fov > 0.f && fov < Pi) {
		const Vec3 right = Rotate(orientation, Vec3(1.f, 0.f, 0.f)), up = Rotate(orientation, Vec3(0.f, 1.f, 0.f));
		// World units per pixel at the target's depth: distance 5, a fov of 90 degrees and height
		// 1000 give 0.01.
		const float k = distance * 2.f * std::tan(fov / 2.f) / std::max(height, 1.f);
		target = target - (right * dx + up * dy) * k;
	}
}

void TrackballController::Update(const Mouse &mouse, float width, float height, float fov, bool drag_valid) {
	bool orbit = false, pan = false;
	if (drag_valid) {
		// A press suppresses dragging for that update, while the wheel still works.
		const bool pressed = mouse.Pressed(MB_0) || mouse.Pressed(MB_1) || mouse.Pressed(MB_2);
		if (!pressed) {
			orbit = mouse.Down(MB_0);
			pan = mouse.Down(MB_1) || mouse.Down(MB_2);
		}
	}
	Update(orbit, pan, float(mouse.X()), float(mouse.Y()), float(mouse.DtX()), float(mouse.DtY()), mouse.WheelDelta(),
	       width, height, fov);
}

Mat4 TrackballController::ComputeWorld() const {
	const Mat3 r = ToMatrix3(Normalize(orientation));
	// The camera sits behind the target along its own z: target 0, distance 5 and no rotation put
	// it at (0, 0, -5).
	return TransformationMat4(target - GetZ(r) * distance, r);
}

} // namespace qv
