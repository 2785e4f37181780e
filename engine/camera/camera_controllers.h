// A first-person fly camera and a trackball (orbit) camera, turning mouse and keyboard input into a camera
// transform. Neither keeps hidden state: the first-person step works on the caller's position and rotation.
#pragma once
#include "foundation/math/mat4.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector.h"
#include "foundation/time.h"
#include "platform/glfw/input.h"

namespace qv {

// One step: moves pos along the rotation's forward (Z) and right (X) axes by speed × dt seconds (a diagonal is
// not normalised; up wins over down, left over right), then, while btn is held, turns rot by the drag. The pitch
// rot.x is kept within [-π, π]; the yaw rot.y is never wrapped.
void FpsController(bool key_up, bool key_down, bool key_left, bool key_right, bool btn, float dx, float dy, Vec3 &pos,
                   Vec3 &rot, float speed, time_ns dt_t);
// W/Up, S/Down, A/Left, D/Right, button 0 and the cursor's change since the mouse's previous state.
void FpsController(const Keyboard &keyboard, const Mouse &mouse, Vec3 &pos, Vec3 &rot, float speed, time_ns dt);

struct TrackballController {
	TrackballController();
	// The orientation is normalised; the initial copies are taken after.
	TrackballController(const Vec3 &target, float distance, const Quaternion &orientation = Quaternion::Identity);

	// Back to the initial target and orientation; the initial distance within [min_distance, max_distance].
	void Reset();
	// Nothing changes without a positive width and height. Otherwise orbits on the arcball between
	// (x - dx, y - dy) and (x, y), dollies by the wheel (on every call: the clamp applies with wheel 0 too),
	// then pans the target when 0 < fov < π.
	void Update(bool orbit, bool pan, float x, float y, float dx, float dy, float wheel, float width, float height,
	            float fov);
	// Orbits while button 0 is down and pans while 1 or 2 is; neither in the frame a button goes down, nor
	// without drag_valid. The wheel is the fractional delta when it is not 0, else the integer count.
	void Update(const Mouse &mouse, float width, float height, float fov, bool drag_valid);

	// Rotation of the normalised orientation, placed distance behind the target along its Z axis.
	Mat4 ComputeWorld() const;

	Vec3 target;
	Quaternion orientation;
	float distance = 3.4f;
	float min_distance = 0.15f;
	float max_distance = 50.f;
	float dolly_speed = 0.12f;
	Vec3 initial_target;
	Quaternion initial_orientation;
	float initial_distance;
};

} // namespace qv
