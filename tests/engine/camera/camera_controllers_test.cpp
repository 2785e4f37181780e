/*
 * Pins down the numbers behind two camera controllers: a free-flying one that changes a position
 * and a rotation in place, and a trackball that keeps its own target, orientation and distance.
 * Each is first driven through its plain numeric form, with expected values worked out by hand,
 * and then through the form that takes devices, whose current and old states the tests fill in
 * directly. For the trackball, construction, the world matrix and Reset come before the updates,
 * which cover dolly, pan and orbit one at a time, so that a failure points at one of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/camera/camera_controllers.h"
#include "foundation/math/mat3.h"

using qv::Quaternion;
using qv::TrackballController;
using qv::Vec3;

namespace {

constexpr float Pi = 3.1415927f;

// Compares component by component without stopping, so one failure still shows the other
// components. A tolerance of 0 demands equality, which the tests use where a value must not have
// been touched at all.
void ExpectNear(const Vec3 &a, const Vec3 &b, float tolerance = 1e-5f) {
	EXPECT_NEAR(a.x, b.x, tolerance);
	EXPECT_NEAR(a.y, b.y, tolerance);
	EXPECT_NEAR(a.z, b.z, tolerance);
}

// Exact, and stricter than comparing rotations: q and -q turn a vector the same way but fail here.
// It suits results that must be the identity or must have been left alone.
void ExpectSame(const Quaternion &a, const Quaternion &b) {
	EXPECT_EQ(a.x, b.x);
	EXPECT_EQ(a.y, b.y);
	EXPECT_EQ(a.z, b.z);
	EXPECT_EQ(a.w, b.w);
}

// One call of the numeric form: the held keys and button, the mouse movement, the rotation before,
// and the position and rotation expected after. The position before is the origin in each case.
struct FpsCase {
	const char *name;
	bool up, down, left, right, btn;
	float dx, dy;
	Vec3 rot;
	Vec3 pos_after, rot_after;
};

TEST(FpsController, MovesAlongTheRotationAndTurnsWhileTheButtonIsHeld) {
	const Vec3 zero(0, 0, 0);
	// The turn is 0.005 radians per unit of mouse movement: dx 10 adds 0.05 to the yaw, and dy 20
	// takes 0.1 off the pitch. In "pitch wraps", 3.1 + 20 * 0.005 = 3.2 lies above Pi, so a whole
	// turn comes off. The yaw has no such limit: 9 + 1000 * 0.005 = 14 stays 14. Without the
	// button even a pitch of 7 is left as it is.
	const FpsCase cases[] = {
	    {"up", true, false, false, false, false, 0, 0, zero, {0, 0, 1}, zero},
	    {"down", false, true, false, false, false, 0, 0, zero, {0, 0, -1}, zero},
	    {"up wins over down", true, true, false, false, false, 0, 0, zero, {0, 0, 1}, zero},
	    {"left wins over right", false, false, true, true, false, 0, 0, zero, {-1, 0, 0}, zero},
	    {"right", false, false, false, true, false, 0, 0, zero, {1, 0, 0}, zero},
	    {"diagonal is not normalised", true, false, false, true, false, 0, 0, zero, {1, 0, 1}, zero},
	    {"yawed a quarter turn", true, false, false, false, false, 0, 0, {0, Pi / 2, 0}, {1, 0, 0}, {0, Pi / 2, 0}},
	    {"yaw by dx", false, false, false, false, true, 10, 0, zero, zero, {0, 0.05f, 0}},
	    {"pitch by dy", false, false, false, false, true, 0, 20, zero, zero, {-0.1f, 0, 0}},
	    {"pitch wraps", false, false, false, false, true, 0, -20, {3.1f, 0, 0}, zero, {3.2f - 2 * Pi, 0, 0}},
	    {"no button leaves rotation out of range",
	     false,
	     false,
	     false,
	     false,
	     false,
	     50,
	     50,
	     {7, 9, 1},
	     zero,
	     {7, 9, 1}},
	    {"yaw is never wrapped", false, false, false, false, true, 1000, 0, {0, 9, 0}, zero, {0, 14, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Vec3 pos(0, 0, 0), rot = c.rot;
		// Speed 1 for 1000000000 ns, one second, so a held key moves the position by one unit.
		qv::FpsController(c.up, c.down, c.left, c.right, c.btn, c.dx, c.dy, pos, rot, 1.f, 1000000000);
		ExpectNear(pos, c.pos_after);
		ExpectNear(rot, c.rot_after);
	}
	// The wrapped pitch of the classic case, about -3.08.
	Vec3 pos(0, 0, 0), rot(3.1f, 0, 0);
	// The elapsed time is 0 here, yet the pitch still changes: turning depends on the mouse
	// movement and not on time. 3.1 + 0.1 - 6.2832 gives -3.0832.
	qv::FpsController(false, false, false, false, true, 0, -20, pos, rot, 1.f, 0);
	EXPECT_NEAR(rot.x, -3.0832f, 1e-3f);
}

TEST(FpsController, ScalesBySpeedAndNanoseconds) {
	Vec3 pos(1, 2, 3), rot(0, 0, 0);
	// 2 units per second for 0.016 s is 0.032, added to the z of 3. The x and y show that the
	// movement adds to the position it is given.
	qv::FpsController(true, false, false, false, false, 0, 0, pos, rot, 2.f, 16000000);
	ExpectNear(pos, {1, 2, 3.032f});
}

TEST(FpsController, EveryPitchWrapsInBoundedTime) {
	const float inf = std::numeric_limits<float>::infinity();
	// Taking off one turn at a time cannot work for the large values: floats near 1e9 lie 64
	// apart, so subtracting 6.28 changes nothing and such a loop would not end.
	for (float pitch : {1e30f, -1e30f, 1e9f, 100.f, -100.f, 3 * Pi + 0.5f}) {
		SCOPED_TRACE(pitch);
		Vec3 pos(0, 0, 0), rot(pitch, 0, 0);
		// The button is held but the mouse does not move, so the pitch is wrapped even when
		// nothing is added to it.
		qv::FpsController(false, false, false, false, true, 0, 0, pos, rot, 1.f, 0);
		EXPECT_GE(rot.x, -Pi);
		EXPECT_LE(rot.x, Pi);
	}
	// A few turns away: the result of stepping by whole turns.
	Vec3 pos(0, 0, 0), rot(3 * Pi + 0.5f, 0, 0);
	qv::FpsController(false, false, false, false, true, 0, 0, pos, rot, 1.f, 0);
	// 9.925 less one turn is 3.642, still above Pi, so a second turn comes off and leaves about
	// -2.642. The turns are subtracted one by one to round as stepping would.
	EXPECT_FLOAT_EQ(rot.x, 3 * Pi + 0.5f - 2 * Pi - 2 * Pi);
	// Nothing to wrap in a non-finite pitch.
	for (float pitch : {inf, -inf}) {
		Vec3 p(0, 0, 0), r(0, 0, 0);
		// dy is subtracted, so passing -pitch drives the rotation to pitch itself. Reducing an
		// infinity by whole turns would yield NaN; the infinity has to come through unchanged.
		qv::FpsController(false, false, false, false, true, 0, -pitch, p, r, 1.f, 0);
		EXPECT_EQ(r.x, pitch);
	}
	Vec3 p(0, 0, 0), r(std::nanf(""), 0, 0);
	qv::FpsController(false, false, false, false, true, 0, 0, p, r, 1.f, 0);
	// NaN compares unequal to everything, itself included, so equality could not check this.
	EXPECT_TRUE(std::isnan(r.x));
}

TEST(FpsController, DeviceFormReadsKeysAndTheMouseDrag) {
	struct KeyCase {
		qv::Key key;
		Vec3 step;
	};
	// Two keys for each direction, and K_Q as a key that must not move anything.
	const KeyCase keys[] = {{qv::K_W, {0, 0, 1}},     {qv::K_Up, {0, 0, 1}},    {qv::K_S, {0, 0, -1}},
	                        {qv::K_Down, {0, 0, -1}}, {qv::K_A, {-1, 0, 0}},    {qv::K_Left, {-1, 0, 0}},
	                        {qv::K_D, {1, 0, 0}},     {qv::K_Right, {1, 0, 0}}, {qv::K_Q, {0, 0, 0}}};
	qv::Mouse mouse("none");
	for (const auto &k : keys) {
		SCOPED_TRACE(int(k.key));
		qv::Keyboard keyboard("none");
		keyboard.state.key.set(k.key);
		// If the old state counted, K_A would step to (-1, 0, 1) instead of (-1, 0, 0), and K_Q
		// would move forward.
		keyboard.old_state.key.set(qv::K_W); // only the current state counts
		// For K_W itself the old state is cleared, so that the step can come from the current
		// state alone.
		if (k.key == qv::K_W)
			keyboard.old_state.key.reset();
		Vec3 pos(0, 0, 0), rot(0, 0, 0);
		qv::FpsController(keyboard, mouse, pos, rot, 1.f, 1000000000);
		ExpectNear(pos, k.step);
	}

	qv::Keyboard keyboard("none");
	// The movement is the current state less the old one: dx = 110 - 100 = 10 and dy = 30 - 50 =
	// -20.
	mouse.old_state.x = 100;
	mouse.old_state.y = 50;
	mouse.state.x = 110;
	mouse.state.y = 30;
	Vec3 pos(0, 0, 0), rot(0, 0, 0);
	qv::FpsController(keyboard, mouse, pos, rot, 1.f, 0);
	ExpectNear(rot, {0, 0, 0}); // button 0 up
	mouse.state.button.set(qv::MB_1);
	qv::FpsController(keyboard, mouse, pos, rot, 1.f, 0);
	ExpectNear(rot, {0, 0, 0});
	// Button 0 is put into the current state and not into the old one, and the turn happens at
	// once: the press frame counts here, unlike in the trackball's device form. The pitch gains 20
	// * 0.005 = 0.1 and the yaw 10 * 0.005 = 0.05.
	mouse.state.button.set(qv::MB_0);
	qv::FpsController(keyboard, mouse, pos, rot, 1.f, 0);
	ExpectNear(rot, {0.1f, 0.05f, 0});
}

TEST(TrackballController, DefaultsAndWorld) {
	const TrackballController c;
	ExpectNear(c.target, {0, 0, 0}, 0);
	ExpectSame(c.orientation, Quaternion::Identity);
	EXPECT_FLOAT_EQ(c.distance, 3.4f);
	EXPECT_FLOAT_EQ(c.min_distance, 0.15f);
	EXPECT_FLOAT_EQ(c.max_distance, 50.f);
	EXPECT_FLOAT_EQ(c.dolly_speed, 0.12f);
	ExpectNear(c.initial_target, {0, 0, 0}, 0);
	ExpectSame(c.initial_orientation, Quaternion::Identity);
	EXPECT_FLOAT_EQ(c.initial_distance, 3.4f);

	const qv::Mat4 world = c.ComputeWorld();
	ExpectNear(qv::GetX(world), {1, 0, 0}, 0);
	ExpectNear(qv::GetY(world), {0, 1, 0}, 0);
	ExpectNear(qv::GetZ(world), {0, 0, 1}, 0);
	// With the identity orientation the camera sits at the target less Z times the distance, hence
	// -3.4 on z.
	ExpectNear(qv::GetT(world), {0, 0, -3.4f});
}

TEST(TrackballController, ConstructorNormalisesAndResetRestoresWithinBounds) {
	// A quaternion of length 2 along w becomes the identity once normalised. The stored initial
	// orientation must be normalised as well, since Reset goes back to it.
	TrackballController c(Vec3(1, 2, 3), 10.f, Quaternion(0, 0, 0, 2));
	ExpectSame(c.orientation, Quaternion::Identity);
	ExpectSame(c.initial_orientation, Quaternion::Identity);
	EXPECT_FLOAT_EQ(c.min_distance, 0.15f);
	EXPECT_FLOAT_EQ(c.dolly_speed, 0.12f);

	// Orbit, pan and three wheel steps at once, to move every part of the state away from its
	// start. The distance alone goes from 10 to 10 * exp(-0.36), about 6.98.
	c.Update(true, true, 400, 300, 50, 20, 3, 800, 600, 1.0471976f);
	EXPECT_NE(c.distance, 10.f);
	c.Reset();
	ExpectNear(c.target, {1, 2, 3}, 0);
	ExpectSame(c.orientation, Quaternion::Identity);
	EXPECT_FLOAT_EQ(c.distance, 10.f);

	// Reset applies the bounds as they stand now: the initial distance of 10 exceeds the lowered
	// maximum and comes back as 4.
	c.max_distance = 4.f;
	c.Reset();
	EXPECT_FLOAT_EQ(c.distance, 4.f);

	// A world of a rotated orientation puts the camera behind the target along its own Z axis.
	const Quaternion q = qv::QuaternionFromAxisAngle(Pi / 2, Vec3(0, 1, 0));
	const qv::Mat4 world = TrackballController(Vec3(1, 0, 0), 2.f, q).ComputeWorld();
	ExpectNear(qv::GetT(world), Vec3(1, 0, 0) - qv::GetZ(qv::ToMatrix3(q)) * 2.f);
	// Makes sure the quarter turn really brought Z onto the X axis, so the comparisons around it
	// are not made with an unturned matrix. The sign is left open.
	EXPECT_NEAR(std::fabs(qv::GetZ(qv::ToMatrix3(q)).x), 1.f, 1e-6f);
	ExpectNear(qv::GetZ(world), qv::GetZ(qv::ToMatrix3(q)));
}

TEST(TrackballController, DollyIsClampedOnEveryUpdateWithAViewport) {
	struct DollyCase {
		const char *name;
		float distance, wheel, width, height, after;
	};
	// Each wheel step multiplies the distance by exp(-0.12), so 3.4 becomes about 3.02 for 1 and
	// 3.83 for -1. At -1000 the factor is exp(120), beyond the range of a float, and the clamp
	// must still give 50. Without a usable viewport even a distance of 100 is not clamped. NaN
	// fails every ordered comparison, so a plain check for width <= 0 would let it through.
	const DollyCase cases[] = {
	    {"wheel 1", 3.4f, 1, 800, 600, 3.4f * std::exp(-0.12f)},
	    {"wheel -1", 3.4f, -1, 800, 600, 3.4f * std::exp(0.12f)},
	    {"towards the minimum", 3.4f, 1000, 800, 600, 0.15f},
	    {"towards the maximum", 3.4f, -1000, 800, 600, 50.f},
	    {"over the maximum, wheel 0", 100.f, 0, 800, 600, 50.f},
	    {"width 0", 100.f, 1, 0, 600, 100.f},
	    {"height negative", 100.f, 1, 800, -1, 100.f},
	    {"width NaN", 100.f, 1, std::nanf(""), 600, 100.f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TrackballController t;
		t.distance = c.distance;
		t.Update(false, false, 0, 0, 0, 0, c.wheel, c.width, c.height, 1.f);
		EXPECT_FLOAT_EQ(t.distance, c.after);
	}
	// Checks the expected factor itself: one step in leaves about 88.7 % of the distance.
	EXPECT_NEAR(3.4f * std::exp(-0.12f) / 3.4f, 0.887f, 1e-3f);
}

TEST(TrackballController, NoViewportLeavesEverythingAlone) {
	TrackballController t;
	// The length of 3 is a marker: if the update got as far as normalising, w would come back as
	// 1.
	t.orientation = Quaternion(0, 0, 0, 3);
	t.Update(true, true, 400, 300, 50, 20, 1, 0, 600, 1.f);
	ExpectSame(t.orientation, Quaternion(0, 0, 0, 3));
	ExpectNear(t.target, {0, 0, 0}, 0);
	// With one, the orientation is normalised first.
	t.Update(false, false, 0, 0, 0, 0, 0, 800, 600, 1.f);
	ExpectSame(t.orientation, Quaternion::Identity);
}

TEST(TrackballController, PanMovesTheTargetAlongRightAndUp) {
	const float fov = Pi / 3;
	// World units per pixel at the target's distance: the visible height there, 2 * 3.4 * tan(30
	// degrees), about 3.93, divided by 600 pixels gives about 0.00654.
	const float k = 3.4f * 2.f * std::tan(Pi / 6) / 600.f;
	TrackballController t;
	t.Update(false, true, 0, 0, 10, 0, 0, 800, 600, fov);
	ExpectNear(t.target, {-10 * k, 0, 0});
	// Applied to the same controller, so the pans add up: x keeps its value from the first drag.
	t.Update(false, true, 0, 0, 0, 5, 0, 800, 600, fov);
	ExpectNear(t.target, {-10 * k, -5 * k, 0});

	// The pan uses the distance after the dolly.
	TrackballController d;
	// Wheel and pan in one update: about -0.058 with the new distance. Panning before the dolly
	// would give -0.065.
	d.Update(false, true, 0, 0, 10, 0, 1, 800, 600, fov);
	EXPECT_NEAR(d.target.x, -10 * 3.4f * std::exp(-0.12f) * 2.f * std::tan(Pi / 6) / 600.f, 1e-6f);

	// Along the turned axes.
	TrackballController turned(Vec3(0, 0, 0), 3.4f, qv::QuaternionFromAxisAngle(Pi / 2, Vec3(0, 1, 0)));
	turned.Update(false, true, 0, 0, 10, 0, 0, 800, 600, fov);
	ExpectNear(turned.target, qv::Rotate(turned.orientation, Vec3(1, 0, 0)) * (-10 * k));

	// Only angles between 0 and Pi give a usable view height. At 4 radians tan(fov / 2) is
	// negative, about -2.19, and would reverse the pan, so the target must stay exactly where it
	// is.
	for (float bad : {0.f, -1.f, Pi, 4.f}) {
		SCOPED_TRACE(bad);
		TrackballController n;
		n.Update(false, true, 0, 0, 10, 10, 0, 800, 600, bad);
		ExpectNear(n.target, {0, 0, 0}, 0);
	}
}

TEST(TrackballController, OrbitTurnsAboutTheUpAxisAndNotForOppositePoints) {
	// From the centre to the right at the same height: a turn about Y only.
	TrackballController t;
	// The cursor is at (500, 300) after moving 100 to the right, so it came from (400, 300), the
	// centre of the viewport.
	t.Update(true, false, 500, 300, 100, 0, 0, 800, 600, 1.f);
	EXPECT_NEAR(t.orientation.x, 0, 1e-6f);
	EXPECT_NEAR(t.orientation.z, 0, 1e-6f);
	EXPECT_GT(std::fabs(t.orientation.y), 0.1f);
	EXPECT_NEAR(qv::Len(t.orientation), 1.f, 1e-6f);
	// The point under the cursor follows: the arcball angle between the two sphere points.
	const float u = 100.f / 300.f, angle = std::asin(u);
	EXPECT_NEAR(std::fabs(t.orientation.y), std::sin(angle / 2), 1e-5f);

	// Opposite points on the rim (far left to far right) turn nothing.
	TrackballController o;
	// The cursor goes from x = 0 to x = 1400, which is 400 left and 1000 right of the centre and
	// so past the radius of 300 on both sides. Opposite directions have a zero cross product and
	// thus no axis to turn about.
	o.Update(true, false, 1400, 300, 1400, 0, 0, 800, 600, 1.f);
	ExpectSame(o.orientation, Quaternion::Identity);

	// Without orbit the drag does nothing.
	TrackballController n;
	n.Update(false, false, 500, 300, 100, 0, 0, 800, 600, 1.f);
	ExpectSame(n.orientation, Quaternion::Identity);
}

TEST(TrackballController, DeviceFormIgnoresThePressFrameAndReadsTheWheel) {
	// A mouse that moved from (400, 300) to (500, 330) with the button down. held_before decides
	// whether the old state has the button too, which separates a drag in progress from the frame
	// of the press.
	auto dragged = [](int button, bool held_before) {
		qv::Mouse m("none");
		m.old_state.x = 400;
		m.old_state.y = 300;
		m.state.x = 500;
		m.state.y = 330;
		m.state.button.set(button);
		if (held_before)
			m.old_state.button.set(button);
		return m;
	};
	for (int button : {0, 1, 2}) {
		SCOPED_TRACE(button);
		TrackballController t;
		// The movement of the press frame belongs to the time before the button went down, so
		// neither orbit nor pan may use it.
		t.Update(dragged(button, false), 800, 600, 1.f, true);
		ExpectSame(t.orientation, Quaternion::Identity);
		ExpectNear(t.target, {0, 0, 0}, 0);

		TrackballController held;
		held.Update(dragged(button, true), 800, 600, 1.f, true);
		// Button 0 orbits and leaves the target alone; 1 and 2 both pan, and a drag to the right
		// takes the target to negative x.
		if (button == 0) {
			EXPECT_GT(std::fabs(held.orientation.y), 0.1f);
			ExpectNear(held.target, {0, 0, 0}, 0);
		} else {
			ExpectSame(held.orientation, Quaternion::Identity);
			EXPECT_LT(held.target.x, 0.f);
		}

		TrackballController invalid;
		// With drag_valid false even a held button has no effect on orientation or target.
		invalid.Update(dragged(button, true), 800, 600, 1.f, false);
		ExpectSame(invalid.orientation, Quaternion::Identity);
		ExpectNear(invalid.target, {0, 0, 0}, 0);
	}
	// A button that is not 0, 1 or 2 going down does not stop the orbit.
	qv::Mouse m = dragged(0, true);
	// Set in the current state only, so it counts as a fresh press in the middle of the orbit.
	m.state.button.set(3);
	TrackballController t;
	t.Update(m, 800, 600, 1.f, true);
	EXPECT_GT(std::fabs(t.orientation.y), 0.1f);

	struct WheelCase {
		int wheel;
		float delta, factor;
	};
	// A delta other than 0 replaces the whole steps and is not added to them: 0.5 * 0.12 = 0.06,
	// where a sum would give 2.5 * 0.12 = 0.3. With a delta of 0 the 2 steps count, giving 0.24.
	for (const WheelCase &w : {WheelCase{2, 0.f, std::exp(-0.24f)}, WheelCase{2, 0.5f, std::exp(-0.06f)}}) {
		qv::Mouse wm("none");
		wm.state.wheel = w.wheel;
		wm.state.wheel_delta = w.delta;
		TrackballController d;
		d.Update(wm, 800, 600, 1.f, false); // the dolly runs without drag_valid
		EXPECT_FLOAT_EQ(d.distance, 3.4f * w.factor);
	}
}

} // namespace
