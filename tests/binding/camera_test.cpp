// Camera controllers and Sleep as scripts use them: the trackball box and its member boxes, the first-person
// step on the script's own Vec3 boxes, with test mouse and keyboard readers.
#include "binding/bind_Lua.h"
#include "lua_expect.h"
#include "lua_harness.h"
#include "platform/glfw/input.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The readers are plain functions with no context argument, so the states they return live at
// namespace scope. A test writes these two variables from C++, then a script calls m:Update() or
// kb:Update() to take the values in; a change has no effect on a controller until that Update has
// run.
qv::MouseState mouse_state;
qv::KeyboardState keyboard_state;

// Returns a copy, so a test can go on changing mouse_state without altering what a device has
// already read.
qv::MouseState ReadTestMouse() { return mouse_state; }
qv::KeyboardState ReadTestKeyboard() { return keyboard_state; }
// Gives no key a name; the tests here look at key states only.
const char *NoKeyName(qv::Key) { return nullptr; }

// Numbers at four decimals: single-precision fields read back as doubles.
const char *const helpers =
    "function f(x) local s = string.format('%.4f', x) return s == '-0.0000' and '0.0000' or s end "
    "function v3(v) return f(v.x) .. ' ' .. f(v.y) .. ' ' .. f(v.z) end "
    "function q4(q) return v3(q) .. ' ' .. f(q.w) end";

// GoogleTest builds a new fixture for each test, so the Lua globals a script sets, such as m, c or
// pos, last through one test body and never reach the next.
struct ScriptCameras : ::testing::Test {
	qv_test::LuaState lua;
	// The two device states outlive a test, so they are zeroed here; a button or position left by
	// an earlier test would otherwise look like a drag. The readers must be registered before a
	// script asks for qv.Mouse('test') or qv.Keyboard('test').
	void SetUp() override {
		lua.open("qv", luaopen_quorvel);
		mouse_state = {};
		keyboard_state = {};
		qv::AddMouseReader("test", ReadTestMouse);
		qv::AddKeyboardReader("test", ReadTestKeyboard, NoKeyName);
		// Defines f, v3 and q4 as Lua globals for the scripts below. Because f turns '-0.0000'
		// into '0.0000', expected strings do not depend on the sign of a zero. An empty result
		// means the script ran without error, and a failure here keeps the test body from running.
		ASSERT_EQ(lua.run(helpers), "");
	}
	// Readers are registered by name outside the fixture, so they have to be removed by the same
	// names. The Lua state is a member and is destroyed after this function, so device boxes may
	// briefly outlive their reader.
	void TearDown() override {
		qv::RemoveMouseReader("test");
		qv::RemoveKeyboardReader("test");
	}
};

} // namespace

// Distance limits are applied late: the constructor and a plain assignment store what they are
// given, while Reset and an Update with a real viewport clamp. A distance of 100 stays 100 after
// an Update with width 0, then becomes 50 with 800 by 600. Reset clamps the initial distance
// against the current limits, so max_distance = 2 turns the default 3.4 into 2.
TEST_F(ScriptCameras, TrackballConstructorsMembersAndReset) {
	// Each case pairs a script with its results joined by commas. The scripts keep their variables
	// local, so cases do not depend on one another. In the default ComputeWorld case the camera
	// sits at z = -3.4, which is the target minus distance along the Z axis. Writing an unknown
	// field raises no error and stores nothing: it reads back as nil.
	qv_test::ExpectCases(
	    lua,
	    {
	        {"local c = qv.TrackballController() return v3(c.target), q4(c.orientation), f(c.distance), "
	         "f(c.min_distance),"
	         " f(c.max_distance), f(c.dolly_speed)",
	         "0.0000 0.0000 0.0000, 0.0000 0.0000 0.0000 1.0000, 3.4000, 0.1500, 50.0000, 0.1200"},
	        {"local w = qv.TrackballController():ComputeWorld() return getmetatable(w).__name, v3(qv.GetT(w)),"
	         " v3(qv.GetX(w)), v3(qv.GetY(w)), v3(qv.GetZ(w))",
	         "Mat4, 0.0000 0.0000 -3.4000, 1.0000 0.0000 0.0000, 0.0000 1.0000 0.0000, 0.0000 0.0000 1.0000"},
	        // Target and distance, the orientation normalised, the other fields at their defaults.
	        {"local c = qv.TrackballController(qv.Vec3(1, 2, 3), 10, qv.Quaternion(0, 0, 0, 2))"
	         " return v3(c.target), q4(c.orientation), f(c.distance), f(c.min_distance), f(c.max_distance), "
	         "f(c.dolly_speed)",
	         "1.0000 2.0000 3.0000, 0.0000 0.0000 0.0000 1.0000, 10.0000, 0.1500, 50.0000, 0.1200"},
	        {"local v = qv.Vec3(1, 2, 3) local c = qv.TrackballController(v, 10)"
	         " c.target.x = 7 c.orientation = qv.Quaternion(0, 1, 0, 0) c.distance = 4 c:Reset()"
	         " return v3(c.target), q4(c.orientation), f(c.distance)",
	         "1.0000 2.0000 3.0000, 0.0000 0.0000 0.0000 1.0000, 10.0000"},
	        // The copy takes the initial values too, and is a controller of its own.
	        {"local a = qv.TrackballController(qv.Vec3(1, 2, 3), 10) a.target = qv.Vec3(5, 5, 5) a.distance = 2"
	         " local b = qv.TrackballController(a) a.distance = 3"
	         " local before = v3(b.target) .. ' ' .. f(b.distance) b:Reset()"
	         " return before, v3(b.target), f(b.distance), f(a.distance), a == b, a == a",
	         "5.0000 5.0000 5.0000 2.0000, 1.0000 2.0000 3.0000, 10.0000, 3.0000, false, true"},
	        // Member boxes refer into the controller; assignment copies, the orientation unnormalised.
	        {"local c = qv.TrackballController() local t = c.target c.target.x = 5 t.y = 6"
	         " local v = qv.Vec3(1, 1, 1) c.target = v v.x = 9 c.orientation = qv.Quaternion(0, 0, 0, 2)"
	         " return f(t.x), v3(c.target), q4(c.orientation)",
	         "1.0000, 1.0000 1.0000 1.0000, 0.0000 0.0000 0.0000 2.0000"},
	        {"local c = qv.TrackballController() c.distance = 100 local d = f(c.distance)"
	         " c:Update(false, false, 0, 0, 0, 0, 0, 0, 600) local no_viewport = f(c.distance)"
	         " c:Update(false, false, 0, 0, 0, 0, 0, 800, 600) return d, no_viewport, f(c.distance)",
	         "100.0000, 100.0000, 50.0000"},
	        {"local c = qv.TrackballController(qv.Vec3(0, 0, 0), 100) local d = f(c.distance) c:Reset() return d, "
	         "f(c.distance)",
	         "100.0000, 50.0000"},
	        {"local c = qv.TrackballController() c.max_distance = 2 c:Reset() return f(c.distance)", "2.0000"},
	        {"local c = qv.TrackballController() c.nothing = 1 c.initial_distance = 1 return c.nothing, "
	         "c.initial_distance,"
	         " c.initial_target, f(c.distance)",
	         "nil, nil, nil, 3.4000"},
	        {"local c = qv.TrackballController() c.distance = 2.5 local d = getmetatable(c).__debugger_extand(c)"
	         " return #d, d[1], d[2], d[3], d[4], d[5], d[6], d.distance, f(d.min_distance), d.max_distance,"
	         " f(d.dolly_speed), d.target, d.orientation",
	         "6, target, orientation, distance, min_distance, max_distance, dolly_speed, 2.5, 0.1500, 50.0, 0.1200, "
	         "nil, nil"},
	        // A member box keeps its controller alive.
	        {"local t = qv.TrackballController().target collectgarbage() collectgarbage() t.x = 1 return f(t.x), "
	         "f(t.y)",
	         "1.0000, 0.0000"},
	        {"return type(qv.TrackballController().Reset), qv.TrackballController.Reset, qv.TrackballController.target",
	         "function, nil, nil"},
	    });
}

// The wheel scales the distance by exp(-dolly_speed * wheel): with the default speed 0.12, one
// step gives exp(-0.12) = 0.8869. A pan moves the target by -dx * distance * 2 * tan(fov / 2) /
// height, so 10 pixels at distance 3.4 and height 600 shift x by about -0.0654. The first script
// divides by that formula and expects 1.
TEST_F(ScriptCameras, TrackballUpdatesFromTheMouse) {
	qv_test::ExpectCases(
	    lua, {
	             // Explicit form: the pan with the default field of view of π/3.
	             {"local c = qv.TrackballController() c:Update(false, true, 0, 0, 10, 0, 0, 800, 600)"
	              " return f(c.target.x / (-10 * 3.4 * 2 * math.tan(math.pi / 6) / 600)), f(c.target.y)",
	              "1.0000, 0.0000"},
	             {"local c = qv.TrackballController() c:Update(false, false, 0, 0, 0, 0, 1, 800, 600, 1.0) return "
	              "f(c.distance / 3.4)",
	              "0.8869"},
	             {"local c = qv.TrackballController() c:Update(true, false, 500, 300, 100, 0, 0, 800, 600, 1.0)"
	              " return f(c.orientation.x), f(c.orientation.z), math.abs(c.orientation.y) > 0.1",
	              "0.0000, 0.0000, true"},
	         });

	// Mouse form: the press frame neither orbits nor pans, a held drag orbits, drag_valid false only dollies.
	EXPECT_EQ(lua.run("m = qv.Mouse('test') c = qv.TrackballController()"), "");
	// Gives the mouse a starting position with no button down, so the movements below are measured
	// from (400, 300) and not from the origin.
	mouse_state.x = 400;
	mouse_state.y = 300;
	EXPECT_EQ(lua.run("m:Update()"), "");
	mouse_state.x = 500;
	// The pointer moves 100 pixels in the same frame as the button goes down. That movement was
	// made before the drag began, so the orientation must remain the identity.
	mouse_state.button[qv::MB_0] = true;
	EXPECT_EQ(lua.run("m:Update() c:Update(m, 800, 600) return q4(c.orientation)"), "0.0000 0.0000 0.0000 1.0000");
	// The button is now held and the pointer moves another 100 pixels, so only the false
	// drag_valid argument stops the orbit here.
	mouse_state.x = 600;
	EXPECT_EQ(lua.run("m:Update() c:Update(m, 800, 600, 1.0, false) return q4(c.orientation)"),
	          "0.0000 0.0000 0.0000 1.0000");
	// The same 100-pixel step with drag_valid left out, which therefore defaults to true. The
	// refused drag of the previous frame is not made up later, since each Update takes only the
	// movement of its own frame.
	mouse_state.x = 700;
	mouse_state.wheel = 1;
	EXPECT_EQ(lua.run("m:Update() c:Update(m, 800, 600) return math.abs(c.orientation.y) > 0.1, f(c.distance / 3.4)"),
	          "true, 0.8869");
	// wheel still stands at 1 from the previous step, yet the ratio is exp(-0.12 * 0.5) = 0.9418.
	// An unchanged wheel thus adds nothing, and the half step comes from wheel_delta alone.
	mouse_state.wheel_delta = 0.5f;
	EXPECT_EQ(lua.run("local d = c.distance m:Update() c:Update(m, 800, 600, 1.0, false) return f(c.distance / d)"),
	          "0.9418");
	// wheel_delta is still 0.5, so there is a dolly to apply; the zero width makes Update leave
	// the distance as it was.
	EXPECT_EQ(lua.run("local d = c.distance m:Update() c:Update(m, 0, 600) return c.distance == d"), "true");
}

// The number of arguments picks the overload before types are looked at. One constructor argument
// means a copy, which is why a lone Vec3 is reported as a wrong controller. Argument numbers in
// the messages leave out the object itself, so fov is argument 4 of the mouse form.
TEST_F(ScriptCameras, TrackballCallsAreChecked) {
	// An optional argument may be left out, but an explicit nil counts as an argument and is
	// refused. In the last case only the tenth argument is bad; the distance staying at 3.4, where
	// one wheel step would give about 3.0155, shows that the whole call is checked before the
	// controller changes.
	qv_test::ExpectCases(
	    lua,
	    {
	        {"qv.TrackballController(1, 2, 3, 4)",
	         "error: incorrect number of arguments to TrackballController constructor"},
	        {"qv.TrackballController(qv.Vec3(0, 0, 0))", "error: incorrect type for argument 1 to TrackballController "
	                                                     "constructor, expected TrackballController controller"},
	        {"qv.TrackballController(qv.Vec3(0, 0, 0), 'far')",
	         "error: incorrect type for argument 2 to TrackballController constructor, expected float distance"},
	        {"qv.TrackballController(1, 2)",
	         "error: incorrect type for argument 1 to TrackballController constructor, expected Vec3 target"},
	        {"qv.TrackballController(qv.Vec3(0, 0, 0), 2, qv.Vec3(0, 0, 0))",
	         "error: incorrect type for argument 3 to TrackballController constructor, expected Quaternion "
	         "orientation"},
	        {"qv.TrackballController():Update(qv.Mouse('test'), 800, 600, nil)",
	         "error: incorrect type for argument 4 to method Update of TrackballController, expected float fov"},
	        {"qv.TrackballController():Update(qv.Mouse('test'), 800, 600, 1.0, nil)",
	         "error: incorrect type for argument 5 to method Update of TrackballController, expected bool drag_valid"},
	        {"qv.TrackballController():Update(qv.Keyboard('test'), 800, 600)",
	         "error: incorrect type for argument 1 to method Update of TrackballController, expected Mouse mouse"},
	        {"qv.TrackballController():Update(true, false, 0, 0, 0, 0, nil, 800, 600)",
	         "error: incorrect type for argument 7 to method Update of TrackballController, expected float wheel"},
	        {"qv.TrackballController():Update(1, false, 0, 0, 0, 0, 0, 800, 600)",
	         "error: incorrect type for argument 1 to method Update of TrackballController, expected bool orbit"},
	        {"local c = qv.TrackballController() c:Update(qv.Mouse('test'), 800)",
	         "error: incorrect number of arguments to method Update of TrackballController"},
	        {"local c = qv.TrackballController() c:Update(true, true, 0, 0, 0, 0)",
	         "error: incorrect number of arguments to method Update of TrackballController"},
	        {"local c = qv.TrackballController() c:Update(true, true, 0, 0, 0, 0, 0)",
	         "error: incorrect number of arguments to method Update of TrackballController"},
	        {"local c = qv.TrackballController() c:Update(true, true, 0, 0, 0, 0, 0, 800)",
	         "error: incorrect number of arguments to method Update of TrackballController"},
	        {"qv.TrackballController().dolly_speed = 'fast'",
	         "error: incorrect type for argument 1 to set member dolly_speed of TrackballController, expected float "
	         "dolly_speed"},
	        {"qv.TrackballController().target = qv.Quaternion()",
	         "error: incorrect type for argument 1 to set member target of TrackballController, expected Vec3 target"},
	        // A refused call leaves the controller alone.
	        {"local c = qv.TrackballController() pcall(c.Update, c, true, true, 0, 0, 9, 9, 1, 800, 600, 'x')"
	         " return f(c.distance), q4(c.orientation)",
	         "3.4000, 0.0000 0.0000 0.0000 1.0000"},
	    });
}

// Time is in nanoseconds and speed in units per second: 2.0 * 500000000 ns moves one unit. When
// both keys of a pair are down the first one wins, giving +1 on z or -1 on x instead of cancelling
// out. The function returns nothing and changes the two Vec3 boxes it was handed.
TEST_F(ScriptCameras, FpsControllerMovesTheScriptsBoxesInPlace) {
	// A pixel turns by 0.005 radians. Pitch 3.1 with dy = -20 becomes 3.2, which wraps to 3.2 - 2π
	// = -3.0832. For a pitch near 1e30 subtracting 2π once would not even change the float, so
	// wrapping by repeated steps could never finish. dt must be a Lua integer: 16000000.0 is
	// refused although its value is whole.
	qv_test::ExpectCases(
	    lua,
	    {
	        {"local p, r = qv.Vec3(0, 0, 0), qv.Vec3(0, 0, 0)"
	         " local n = select('#', qv.FpsController(true, true, false, false, false, 0, 0, p, r, 1.0, 1000000000))"
	         " return n, v3(p), v3(r)",
	         "0, 0.0000 0.0000 1.0000, 0.0000 0.0000 0.0000"},
	        {"local p, r = qv.Vec3(0, 0, 0), qv.Vec3(0, 0, 0)"
	         " qv.FpsController(false, false, true, true, false, 0, 0, p, r, 1.0, 1000000000) return v3(p)",
	         "-1.0000 0.0000 0.0000"},
	        {"local p, r = qv.Vec3(0, 0, 0), qv.Vec3(3.1, 0, 0)"
	         " qv.FpsController(false, false, false, false, true, 10, -20, p, r, 1.0, 0) return v3(r)",
	         "-3.0832 0.0500 0.0000"},
	        // A pitch set far out by a script wraps at once.
	        {"local p, r = qv.Vec3(0, 0, 0), qv.Vec3(1e30, 0, 0)"
	         " qv.FpsController(false, false, false, false, true, 0, 1e12, p, r, 1.0, 0) return r.x >= -math.pi and "
	         "r.x <= math.pi",
	         "true"},
	        // A member box passed as pos writes into the controller.
	        {"local c, r = qv.TrackballController(), qv.Vec3(0, 0, 0)"
	         " qv.FpsController(true, false, false, false, false, 0, 0, c.target, r, 2.0, 500000000) return "
	         "v3(c.target)",
	         "0.0000 0.0000 1.0000"},
	        {"local p, r = qv.Vec3(0, 0, 0), qv.Vec3(0, 0, 0)"
	         " qv.FpsController(qv.Keyboard('test'), qv.Mouse('test'), p, r, 1.0, 16000000.0)",
	         "error: incorrect type for argument 6 to function FpsController, expected int64_t dt"},
	        {"local p, r = qv.Vec3(0, 0, 0), qv.Vec3(0, 0, 0)"
	         " qv.FpsController(true, false, false, false, false, 0, 0, p, r, 1.0, 1.5)",
	         "error: incorrect type for argument 11 to function FpsController, expected int64_t dt_t"},
	        {"local p, r = qv.Vec3(0, 0, 0), qv.Vec3(0, 0, 0)"
	         " qv.FpsController(nil, false, false, false, false, 0, 0, p, r, 1.0, 1)",
	         "error: incorrect type for argument 1 to function FpsController, expected bool key_up"},
	        {"qv.FpsController(qv.Keyboard('test'), qv.Mouse('test'), qv.Vec3(0, 0, 0), qv.Quaternion(), 1.0, 1)",
	         "error: incorrect type for argument 4 to function FpsController, expected Vec3 rot"},
	        {"qv.FpsController(1, 2, 3)", "error: incorrect number of arguments to function FpsController"},
	    });

	// The device form: W and D held, button 0 dragged.
	EXPECT_EQ(lua.run("kb, m = qv.Keyboard('test'), qv.Mouse('test') pos, rot = qv.Vec3(0, 0, 0), qv.Vec3(0, 0, 0)"),
	          "");
	// The states are set after the device boxes are made and read in by the two Update calls
	// below, so x = 10 and y = -4 arrive as a movement from zero.
	keyboard_state.key[qv::K_W] = true;
	keyboard_state.key[qv::K_Right] = true;
	// Unlike the trackball, this controller turns in the very frame the button goes down.
	mouse_state.button[qv::MB_0] = true;
	mouse_state.x = 10;
	mouse_state.y = -4;
	// Each axis moves the full 1.0 * 0.016 s = 0.016, with no shortening of the diagonal. The step
	// uses the rotation from before this call: with the new yaw of 0.05, x would come out near
	// 0.0168. The turn is 4 * 0.005 = 0.02 in pitch and 10 * 0.005 = 0.05 in yaw.
	EXPECT_EQ(lua.run("kb:Update() m:Update() local n = select('#', qv.FpsController(kb, m, pos, rot, 1.0, 16000000))"
	                  " return n, v3(pos), v3(rot)"),
	          "0, 0.0160 0.0000 0.0160, 0.0200 0.0500 0.0000");
}

// Zero and negative durations are accepted and yield no results. The duration must be a Lua
// integer, so 1.0 is a type error and not one nanosecond.
TEST_F(ScriptCameras, SleepBlocksForItsDuration) {
	qv_test::ExpectCases(
	    lua, {
	             {"return select('#', qv.Sleep(0)), select('#', qv.Sleep(-5))", "0, 0"},
	             {"qv.Sleep(1.0)", "error: incorrect type for argument 1 to function Sleep, expected int64_t duration"},
	             {"qv.Sleep()", "error: incorrect number of arguments to function Sleep"},
	             {"qv.Sleep(1, 2)", "error: incorrect number of arguments to function Sleep"},
	         });
	// A steady clock cannot be set back or forward during the wait, which would spoil the
	// measurement.
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(lua.run("qv.Sleep(20000000)"), "");
	// 20000000 ns are 20 ms. Only the lower bound is checked, because the system may wake the
	// thread later than asked.
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
