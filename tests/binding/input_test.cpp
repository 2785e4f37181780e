// Mouse, keyboard, gamepads, joysticks and VR devices as scripts read them: test readers registered under names
// of their own, game controllers through the framework stand-in, the default readers with the window system up.
#include "binding/bind_Lua.h"
#include "lua_harness.h"
#include "platform/glfw/gamecontroller.h"
#include "platform/glfw/glfw_fixture.h"
#include "platform/glfw/input_glfw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the test readers report.
qv::MouseState mouse_state;
qv::KeyboardState keyboard_state;
qv::JoystickState joystick_state;
qv::VRControllerState controller_state;
qv::VRGenericTrackerState tracker_state;
// TestPulse appends here in call order, so a test can compare the whole list and also see that a
// pulse sent to an unregistered name left no entry.
std::vector<qv::time_ns> pulses;

qv::MouseState ReadTestMouse() { return mouse_state; }
qv::KeyboardState ReadTestKeyboard() { return keyboard_state; }
// The null result for every key but K_A is what lets a test see nil from GetKeyName for a reader
// that does exist, as with K_B below.
const char *TestKeyName(qv::Key key) { return key == qv::K_A ? "ay" : nullptr; }
qv::JoystickState ReadTestJoystick() { return joystick_state; }
std::string TestJoystickName() { return "Test Stick"; }
qv::VRControllerState ReadTestController() { return controller_state; }
void TestPulse(qv::time_ns duration) { pulses.push_back(duration); }
qv::VRGenericTrackerState ReadTestTracker() { return tracker_state; }

// Each test gets a fresh Lua state, but the readers and the state variables they return live
// outside the fixture. SetUp therefore zeroes the variables and registers the readers, and
// TearDown removes them again. A test steers what scripts see by assigning to the variables
// between runs; the readers return the current value at the moment they are called.
struct ScriptInput : ::testing::Test {
	qv_test::LuaState lua;
	LogCapture log;
	void SetUp() override {
		lua.open("qv", luaopen_quorvel);
		log.lines.clear(); // the banner
		// These variables outlive a single test, so without the reset a button left down by one
		// test would show up as an edge in the next.
		mouse_state = {};
		keyboard_state = {};
		joystick_state = {};
		controller_state = {};
		tracker_state = {};
		pulses.clear();
		qv::AddMouseReader("test", ReadTestMouse);
		qv::AddKeyboardReader("test", ReadTestKeyboard, TestKeyName);
		qv::AddJoystickReader("test", ReadTestJoystick, TestJoystickName);
		qv::AddVRControllerReader("test", ReadTestController, TestPulse);
		qv::AddVRGenericTrackerReader("test", ReadTestTracker);
	}
	// Registration takes no Lua state, so closing the state does not undo it; the names have to be
	// removed here. A test that adds a reader under another name must remove that one itself.
	void TearDown() override {
		qv::RemoveMouseReader("test");
		qv::RemoveKeyboardReader("test");
		qv::RemoveJoystickReader("test");
		qv::RemoveVRControllerReader("test");
		qv::RemoveVRGenericTrackerReader("test");
	}
	// Runs the cases in order in the one Lua state, so a global set by one chunk is there for the
	// following ones; reordering cases can break them. A chunk's results arrive as one string
	// joined by commas, and a failing chunk gives its message after "error: ". A mismatch prints
	// the chunk and the loop goes on.
	void Expect(const std::vector<qv_test::Case> &cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
};

} // namespace

// SetUp registers "test" but no "default", so calls without a name find nothing here. They still
// return a usable zero state rather than nil or an error.
TEST_F(ScriptInput, ANameWithoutAReaderReadsZeroAndOnlyTheDefaultOnesWarn) {
	Expect({
	    {"local s = qv.ReadMouse() return s:X(), s:Y(), s:Wheel(), s:Button(qv.MB_0), getmetatable(s).__name",
	     "0, 0, 0, false, MouseState"},
	    {"local s = qv.ReadMouse('nothing') return s:X(), s:WheelDelta()", "0, 0.0"},
	    {"return qv.ReadKeyboard():Key(qv.K_A), qv.ReadKeyboard('nothing'):Key(qv.K_A)", "false, false"},
	    {"return qv.GetKeyName(qv.K_A), qv.GetKeyName(qv.K_A, 'nothing')", "nil, nil"},
	    {"local m = qv.Mouse() m:Update() return m:X()", "0"},
	    {"local k = qv.Keyboard('nothing') k:Update() return k:Down(qv.K_A)", "false"},
	});
	const std::string mouse = "Failed to read default mouse, was InputInit() called?";
	const std::string keyboard = "Failed to read default keyboard, was InputInit() called?";
	// Three of the chunks log: ReadMouse(), ReadKeyboard() and the Update of Mouse(). The reads of
	// 'nothing' and both GetKeyName calls stay silent. The assertion has to stop the test on a
	// wrong count, because the next lines index the first three entries.
	ASSERT_EQ(log.lines.size(), 3u);
	EXPECT_TRUE(log.lines[0].level == qv::LL_Warning && log.lines[0].msg == mouse);
	EXPECT_TRUE(log.lines[1].level == qv::LL_Warning && log.lines[1].msg == keyboard);
	EXPECT_TRUE(log.lines[2].level == qv::LL_Warning && log.lines[2].msg == mouse);

	// Mouse() reads the reader named "default".
	qv::AddMouseReader("default", ReadTestMouse);
	// Set after the reader was registered, which works because the reader returns the variable's
	// value at the time of the call.
	mouse_state.x = 12;
	EXPECT_EQ(lua.run("local a, b = qv.Mouse(), qv.Mouse('default') a:Update() b:Update() return a:X(), b:X(), qv.ReadMouse():X()"),
	          "12, 12, 12");
	// The names come sorted, with "default" before "test", although "test" was registered first.
	EXPECT_EQ(lua.run("local n = qv.GetMouseNames() return #n, n[1], n[2], getmetatable(n).__name"), "2, default, test, StringList");
	// TearDown removes just the "test" readers, so this one would otherwise stay registered for
	// the tests that follow.
	qv::RemoveMouseReader("default");
}

// The device object is kept in the global m, so that successive runs compare one update with the
// one before. The script-side values change with Update, not when mouse_state is assigned.
TEST_F(ScriptInput, MouseEdgesDifferencesAndWheel) {
	EXPECT_EQ(lua.run("m = qv.Mouse('test')"), "");
	mouse_state.button[qv::MB_0] = true;
	mouse_state.x = 10;
	mouse_state.y = 5;
	// Each run makes exactly one Update and then asks for the edges. Pressed means down now and up
	// at the previous update, Released the reverse, and DtX and DtY are the new position minus the
	// previous one.
	const char *edges = "m:Update() return m:Pressed(qv.MB_0), m:Down(qv.MB_0), m:Released(qv.MB_0), m:DtX(), m:DtY()";
	// The first update is compared with a zero state, so the button counts as pressed and the
	// differences are the full position: 10 - 0 and 5 - 0.
	EXPECT_EQ(lua.run(edges), "true, true, false, 10, 5");
	mouse_state.x = 4;
	// The button is held, so Pressed drops while Down stays. The x difference is 4 - 10 = -6, and
	// y stayed at 5.
	EXPECT_EQ(lua.run(edges), "false, true, false, -6, 0");
	// The reader reports the same position again, and the difference falls to 0: it covers one
	// update and does not add up.
	EXPECT_EQ(lua.run(edges), "false, true, false, 0, 0");
	mouse_state.button[qv::MB_0] = false;
	EXPECT_EQ(lua.run(edges), "false, false, true, 0, 0");
	// Released lasts for one update, just as Pressed does.
	EXPECT_EQ(lua.run(edges), "false, false, false, 0, 0");

	mouse_state.button[qv::MB_7] = true;
	mouse_state.wheel = 2;
	mouse_state.hwheel = -3;
	// Button numbers are cut to 32 bits before the range check: 4294967303 is 2^32 + 7 and reads
	// button 7, while 8 and -1 are out of range and give false. States handed out are copies:
	// kept, taken before the update, still shows button 7 up, and the wheel_delta one case writes
	// is gone in the next. Two reads compare unequal even with the same content, and x and button
	// are reachable as methods, not as fields.
	Expect({
	    {"kept = m:GetState() m:Update() return m:Down(7), m:Down(8), m:Down(-1), m:Down(4294967303), m:Pressed(7), m:Released(7)",
	     "true, false, false, true, true, false"},
	    {"return kept:Button(qv.MB_7), m:GetState():Button(qv.MB_7), m:GetOldState():Button(qv.MB_7)", "false, true, false"},
	    {"local s = m:GetState() return s:Button(8), s:Button(-1), s:X(), s:Y(), s:Wheel(), s:HWheel()",
	     "false, false, 4, 5, 2, -3"},
	    // The fractional wheel unless it is exactly 0, then the integer one.
	    {"local s = m:GetState() return s:WheelDelta(), s:HWheelDelta(), m:WheelDelta(), m:Wheel(), m:HWheel()",
	     "2.0, -3.0, 2.0, 2, -3"},
	    {"local s = m:GetState() s.wheel_delta = 0.5 s.hwheel_delta = '0.25' return s.wheel_delta, s:WheelDelta(), s:HWheelDelta()",
	     "0.5, 0.5, 0.25"},
	    {"local s = m:GetState() s.wheel_delta = 0.5 s.wheel_delta = 0 return s:WheelDelta()", "2.0"},
	    {"local s = m:GetState() s.wheel_delta = 1.5 local d = getmetatable(s).__debugger_extand(s)"
	     " return #d, d[1], d[2], d.wheel_delta, d.hwheel_delta",
	     "2, wheel_delta, hwheel_delta, 1.5, 0.0"},
	    {"return qv.ReadMouse('test') == qv.ReadMouse('test'), m == m, m:GetState().x, m:GetState().button", "false, true, nil, nil"},
	});
	// The integer wheel is set to 0 so that the 0.5 can come from nowhere but the fractional
	// member.
	mouse_state.wheel_delta = 0.5f;
	mouse_state.wheel = 0;
	EXPECT_EQ(lua.run("m:Update() return m:WheelDelta(), qv.ReadMouse('test'):WheelDelta()"), "0.5, 0.5");
	// Reading through a registered name logs nothing, in contrast to the missing default.
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(ScriptInput, MouseCallsAreChecked) {
	// A wrong argument count and a wrong type give separate messages, and argument 0 is the object
	// before the colon. An integer parameter takes neither the float 1.0 nor the string '0', while
	// a name may be a number. Writing an unknown member such as m.name raises no error and stores
	// nothing: reading it back gives nil. MouseState is a table of the module without a
	// constructor, so a script gets one by reading.
	Expect({
	    {"qv.Mouse(1, 2)", "error: incorrect number of arguments to Mouse constructor"},
	    {"qv.Mouse({})", "error: incorrect type for argument 1 to Mouse constructor, expected const_char_ptr name"},
	    {"return qv.Mouse(5):X()", "0"}, // a number is its text
	    {"qv.Mouse():Down(1.0)", "error: incorrect type for argument 1 to method Down of Mouse, expected int button"},
	    {"qv.Mouse():Pressed()", "error: incorrect number of arguments to method Pressed of Mouse"},
	    {"qv.ReadMouse('test'):Button('0')",
	     "error: incorrect type for argument 1 to method Button of MouseState, expected MouseButton btn"},
	    {"qv.ReadMouse('test').wheel_delta = 'much'",
	     "error: incorrect type for argument 1 to set member wheel_delta of MouseState, expected float wheel_delta"},
	    {"qv.ReadMouse('a', 'b')", "error: incorrect number of arguments to function ReadMouse"},
	    {"qv.ReadMouse({})", "error: incorrect type for argument 1 to function ReadMouse, expected const_char_ptr name"},
	    {"qv.MouseState()", "error: attempt to call a table value (field 'MouseState')"},
	    {"local m = qv.Mouse() m.name = 'test' m.state = 1 return m.name, m.state, m.x", "nil, nil, nil"},
	    {"qv.Mouse().X(qv.Keyboard())", "error: incorrect type for argument 0 to method X of Mouse, expected Mouse"},
	});
}

// Follows the same pattern as the mouse: k stays in a global, and each run of the edges chunk
// makes one Update.
TEST_F(ScriptInput, KeyboardEdgesAndKeyNames) {
	EXPECT_EQ(lua.run("k = qv.Keyboard('test')"), "");
	keyboard_state.key[qv::K_A] = true;
	keyboard_state.key[qv::K_LaunchApp2] = true;
	const char *edges = "k:Update() return k:Pressed(qv.K_A), k:Down(qv.K_A), k:Released(qv.K_A)";
	EXPECT_EQ(lua.run(edges), "true, true, false");
	EXPECT_EQ(lua.run(edges), "false, true, false");
	keyboard_state.key[qv::K_A] = false;
	// This third update sees K_A up after two updates with it down. The old state keeps the key
	// down, which the GetOldState case below relies on, so no further Update may come in between.
	EXPECT_EQ(lua.run(edges), "false, false, true");
	// K_LaunchApp2 is the one key still down at this point, so Key(120) being true shows that it
	// has the value 120; 121, K_Last and -1 read as false. GetKeyName reports a bad key as
	// argument 1 whether or not a reader name follows, and qv.K_A + 0.5 fails because it is a
	// float.
	Expect({
	    {"return k:Down(qv.K_LaunchApp2), k:Down(qv.K_Last), k:Down(-1), k:GetState():Key(120), k:GetState():Key(121)",
	     "true, false, false, true, false"},
	    {"return k:GetOldState():Key(qv.K_A), k:GetState():Key(qv.K_A)", "true, false"},
	    {"return qv.GetKeyName(qv.K_A, 'test'), qv.GetKeyName(qv.K_B, 'test'), qv.GetKeyName(qv.K_A, 'nothing')", "ay, nil, nil"},
	    {"local n = qv.GetKeyboardNames() return #n, n[1]", "1, test"},
	    {"qv.GetKeyName('a')", "error: incorrect type for argument 1 to function GetKeyName, expected Key key"},
	    {"qv.GetKeyName('a', 'test')", "error: incorrect type for argument 1 to function GetKeyName, expected Key key"},
	    {"qv.GetKeyName(qv.K_A, {})", "error: incorrect type for argument 2 to function GetKeyName, expected const_char_ptr name"},
	    {"qv.Keyboard():Down(qv.K_A + 0.5)", "error: incorrect type for argument 1 to method Down of Keyboard, expected Key key"},
	    {"qv.Keyboard(1, 2)", "error: incorrect number of arguments to Keyboard constructor"},
	    {"qv.Keyboard(true)", "error: incorrect type for argument 1 to Keyboard constructor, expected const_char_ptr name"},
	    {"qv.ReadKeyboard():Key()", "error: incorrect number of arguments to method Key of KeyboardState"},
	});
}

TEST_F(ScriptInput, JoysticksReadTheirCountsAndRanges) {
	// With these counts the readable axes are 0 to 2 and the buttons 0 and 1. Values stored past
	// them must not reach a script, which is why axis 3 and button 5 are filled in below.
	joystick_state.axis_count = 3;
	joystick_state.button_count = 2;
	joystick_state.connected = true;
	joystick_state.axes[0] = 0.5f;
	joystick_state.axes[3] = 0.75f; // beyond the count
	joystick_state.buttons[1] = true;
	joystick_state.buttons[5] = true; // beyond the count
	// The first Update goes from a zero state to a connected one, so Connected is true and
	// DtAxes(0) is 0.5 - 0. Axes(3) gives 0.0 although the array holds 0.75, and Down(5) gives
	// false although that button is set: the counts decide, both on the device object and on a
	// state read directly. Larger and negative indices get the same zero values.
	Expect({
	    {"j = qv.Joystick('test') j:Update() return j:IsConnected(), j:Connected(), j:Disconnected(), j:AxesCount(), j:ButtonsCount()",
	     "true, true, false, 3, 2"},
	    {"return j:Axes(0), j:DtAxes(0), j:Axes(3), j:Axes(32), j:Axes(-1), j:Down(1), j:Pressed(1), j:Down(5), j:Down(512)",
	     "0.5, 0.5, 0.0, 0.0, 0.0, true, true, false, false"},
	    {"local s = qv.ReadJoystick('test') return s:IsConnected(), s:Axes(0), s:Axes(3), s:Button(1), s:Button(5), s:Button(-1)",
	     "true, 0.5, 0.0, true, false, false"},
	    {"return j:GetDeviceName(), qv.Joystick('nothing'):GetDeviceName(), qv.ReadJoystick('nothing'):IsConnected()",
	     "Test Stick, , false"},
	    {"local n, d = qv.GetJoystickNames(), qv.GetJoystickDeviceNames() return #n, n[1], #d, d[1]", "1, test, 1, Test Stick"},
	    {"j:Down(1.5)", "error: incorrect type for argument 1 to method Down of Joystick, expected int btn"},
	    {"qv.ReadJoystick('test'):Axes('x')", "error: incorrect type for argument 1 to method Axes of JoystickState, expected int idx"},
	    {"qv.ReadJoystick('test', 1)", "error: incorrect number of arguments to function ReadJoystick"},
	    {"qv.Joystick({})", "error: incorrect type for argument 1 to Joystick constructor, expected const_char_ptr name"},
	});
	// Axis 0 is left at 0.5, so its difference is 0.0 even on the update that reports the
	// disconnection, while button 1 goes from down to up and counts as released.
	joystick_state.connected = false;
	joystick_state.buttons[1] = false;
	EXPECT_EQ(lua.run("j:Update() return j:Disconnected(), j:Released(1), j:DtAxes(0)"), "true, true, 0.0");
}

TEST_F(ScriptInput, VRDevicesThroughAReader) {
	// Without one: zero states, empty lists, pulses that go nowhere.
	Expect({
	    {"local s = qv.ReadVRController() return s:IsConnected(), s:World() == qv.Mat4.Zero, s:Surface(0).x, s:Surface(0).y",
	     "false, true, 0.0, 0.0"},
	    {"qv.SendVRControllerHapticPulse(1000000) qv.VRController():SendHapticPulse(1000000)"
	     " return qv.ReadVRGenericTracker():IsConnected(), qv.ReadVRGenericTracker():World() == qv.Mat4.Zero",
	     "false, true"},
	});
	// Both lists can be empty only with the fixture's own readers gone. They are registered again
	// right after, since the rest of the test reads through them and TearDown removes them by
	// name.
	qv::RemoveVRControllerReader("test");
	qv::RemoveVRGenericTrackerReader("test");
	EXPECT_EQ(lua.run("return #qv.GetVRControllerNames(), #qv.GetVRGenericTrackerNames()"), "0, 0");
	qv::AddVRControllerReader("test", ReadTestController, TestPulse);
	qv::AddVRGenericTrackerReader("test", ReadTestTracker);

	// Touched, then pressed, over three updates.
	controller_state.connected = true;
	// The identity matrix differs from the zero matrix of an unread state, so the later
	// comparisons show that the value really came through the reader.
	controller_state.world = qv::Mat4::Identity;
	controller_state.touched[qv::VRCB_Grip] = true;
	controller_state.surface[2] = {0.5f, -0.5f};
	// Touch and press are separate flags, each with its own start, held and end query, so one run
	// shows both sets side by side after a single Update.
	const char *edges = "c:Update() return c:TouchStart(qv.VRCB_Grip), c:Pressed(qv.VRCB_Grip), c:Touch(qv.VRCB_Grip),"
	                    " c:Down(qv.VRCB_Grip), c:TouchEnd(qv.VRCB_Grip), c:Released(qv.VRCB_Grip)";
	EXPECT_EQ(lua.run("c = qv.VRController('test')"), "");
	// Touched but not pressed yet: TouchStart and Touch are true, and the three press queries stay
	// false.
	EXPECT_EQ(lua.run(edges), "true, false, true, false, false, false");
	controller_state.pressed[qv::VRCB_Grip] = true;
	// The touch was there at the previous update, so TouchStart is over, while the press is new
	// and gives Pressed and Down.
	EXPECT_EQ(lua.run(edges), "false, true, true, true, false, false");
	EXPECT_EQ(lua.run(edges), "false, false, true, true, false, false");
	// These cases add no Update, so they look at the third one: Connected is already false, and
	// the surface did not move, hence the zero difference. 4294967296 is 2^32, so adding it to
	// qv.VRCB_Grip still names the grip once cut to 32 bits. The global world is kept for the copy
	// checks further down.
	Expect({
	    {"world = c:World() return world == qv.Mat4.Identity, c:IsConnected(), c:Connected(), c:Disconnected()",
	     "true, true, false, false"},
	    {"local s, d = c:Surface(2), c:DtSurface(2) return s.x, s.y, d.x, d.y, c:Surface(5).x, c:Surface(-1).y",
	     "0.5, -0.5, 0.0, 0.0, 0.0, 0.0"},
	    {"return c:Pressed(qv.VRCB_Count), c:Touch(-1), c:Down(4294967296 + qv.VRCB_Grip)", "false, false, true"},
	    {"local s = qv.ReadVRController('test') return s:IsConnected(), s:Pressed(qv.VRCB_Grip), s:Touched(qv.VRCB_Grip),"
	     " s:Pressed(qv.VRCB_Count), s:Surface(2).x, s:Surface(5).x, s:World() == qv.Mat4.Identity",
	     "true, true, true, false, 0.5, 0.0, true"},
	    {"c:SendHapticPulse(1000000) qv.SendVRControllerHapticPulse(250, 'test') qv.SendVRControllerHapticPulse(9, 'nothing')", ""},
	    {"local n = qv.GetVRControllerNames() return #n, n[1], #qv.GetVRGenericTrackerNames()", "1, test, 1"},
	});
	// The 9 sent to 'nothing' is missing, and so are the two pulses sent without a name at the
	// start of the test.
	EXPECT_EQ(pulses, (std::vector<qv::time_ns>{1000000, 250}));

	// The matrix a script keeps is a copy.
	controller_state.world = qv::Mat4::Zero;
	// The surface was at (0.5, -0.5), so after the next update the differences are 1 - 0.5 = 0.5
	// and 1 - (-0.5) = 1.5.
	controller_state.surface[2] = {1.f, 1.f};
	EXPECT_EQ(lua.run("c:Update() local d = c:DtSurface(2) return world == qv.Mat4.Identity, c:World() == qv.Mat4.Zero, d.x, d.y"),
	          "true, true, 0.5, 1.5");
	// The other direction: changing the script's matrix does not reach the one the controller
	// object holds.
	EXPECT_EQ(lua.run("qv.SetT(world, qv.Vec3(1, 2, 3)) return c:World() == qv.Mat4.Zero"), "true");

	// The tracker object starts from a zero state and takes the reader's values at Update, so the
	// flag read before it is false. ReadVRGenericTracker asks the reader at once and needs no
	// Update.
	tracker_state.connected = true;
	tracker_state.world = qv::Mat4::Identity;
	EXPECT_EQ(lua.run("t = qv.VRGenericTracker('test') local before = t:IsConnected() t:Update()"
	                  " return before, t:IsConnected(), t:World() == qv.Mat4.Identity, qv.ReadVRGenericTracker('test'):IsConnected()"),
	          "false, true, true, true");

	// A duration must be a whole number: 0.5 and 1.5 are refused rather than rounded. The optional
	// reader name is checked too, as argument 2.
	Expect({
	    {"qv.SendVRControllerHapticPulse(1000000, {})",
	     "error: incorrect type for argument 2 to function SendVRControllerHapticPulse, expected const_char_ptr name"},
	    {"qv.SendVRControllerHapticPulse(0.5)",
	     "error: incorrect type for argument 1 to function SendVRControllerHapticPulse, expected int64_t duration"},
	    {"qv.SendVRControllerHapticPulse()", "error: incorrect number of arguments to function SendVRControllerHapticPulse"},
	    {"c:Touch('grip')", "error: incorrect type for argument 1 to method Touch of VRController, expected VRControllerButton btn"},
	    {"qv.ReadVRController():Surface(0.5)", "error: incorrect type for argument 1 to method Surface of VRControllerState, expected int idx"},
	    {"c:SendHapticPulse(1.5)", "error: incorrect type for argument 1 to method SendHapticPulse of VRController, expected int64_t duration"},
	    {"qv.VRGenericTracker(1, 2)", "error: incorrect number of arguments to VRGenericTracker constructor"},
	    {"qv.ReadVRController(1, 2)", "error: incorrect number of arguments to function ReadVRController"},
	});
}

// The platform readers, with the window system up (no window of the process in focus).
struct ScriptPlatformInput : WindowSystemTest {
	qv_test::LuaState lua;
	// The window system must be up before InputInit registers the GLFW readers. The log is cleared
	// last, so a test sees just the messages of its own calls.
	void SetUp() override {
		WindowSystemTest::SetUp();
		lua.open("qv", luaopen_quorvel);
		EXPECT_EQ(lua.run("qv.InputInit()"), "");
		log.lines.clear();
	}
	// Goes in the reverse order of SetUp: input is shut down while the window system still exists.
	// The list of connected controllers is not tied to the Lua state or to input, so it is emptied
	// here to let the next test start with none.
	void TearDown() override {
		EXPECT_EQ(lua.run("qv.InputShutdown()"), "");
		qv::SetConnectedGameControllers({});
		WindowSystemTest::TearDown();
	}
};

TEST_F(ScriptPlatformInput, ReaderNamesInByteOrder) {
	// Copies a name list item by item into a plain table and joins it with spaces. It stays a
	// global of the state for the calls below.
	EXPECT_EQ(lua.run("function list(l) local t = {} for i = 1, #l do t[i] = l[i] end return table.concat(t, ' ') end"), "");
	std::string gamepads = "default gamecontroller_slot_0 gamecontroller_slot_1 gamecontroller_slot_10";
	// Names sort as text, not by number: slot_1 is followed by slot_10 to slot_15, and slot_2 to
	// slot_9 come after those. This is why each group is built from two loops.
	for (int i = 11; i < 16; ++i)
		gamepads += " gamecontroller_slot_" + std::to_string(i);
	for (int i = 2; i < 10; ++i)
		gamepads += " gamecontroller_slot_" + std::to_string(i);
	gamepads += " gamepad_slot_0 gamepad_slot_1 gamepad_slot_10";
	for (int i = 11; i < 16; ++i)
		gamepads += " gamepad_slot_" + std::to_string(i);
	for (int i = 2; i < 10; ++i)
		gamepads += " gamepad_slot_" + std::to_string(i);
	// The 33 names are "default" plus 16 slots of each of the two kinds. "gamecontroller" comes
	// before "gamepad" because c sorts before p.
	EXPECT_EQ(lua.run("return #qv.GetGamepadNames(), list(qv.GetGamepadNames())"), "33, " + gamepads);
	// 17 is "default" plus 16 slots. "default" sorts first, so entry 2 is slot 0.
	EXPECT_EQ(lua.run("return #qv.GetJoystickNames(), qv.GetJoystickNames()[2], #qv.GetJoystickDeviceNames(),"
	                  " qv.GetJoystickDeviceNames()[2]"),
	          "17, joystick_slot_0, 17, ");
	EXPECT_EQ(lua.run("return list(qv.GetMouseNames()), list(qv.GetKeyboardNames()), #qv.GetVRControllerNames(),"
	                  " #qv.GetVRGenericTrackerNames()"),
	          "default, default, 0, 0");
	// No window in focus: zero states, no warning; the key names are the layout's.
	EXPECT_EQ(lua.run("local m = qv.Mouse() m:Update() return m:X(), m:Y(), qv.ReadKeyboard():Key(qv.K_A)"), "0, 0, false");
	// F1 produces no printable character, so GLFW has no name for it and the script gets nil.
	EXPECT_EQ(lua.run("return qv.GetKeyName(qv.K_A), qv.GetKeyName(qv.K_F1)"), "a, nil");
	EXPECT_TRUE(log.lines.empty());

	// Shutting down leaves the GLFW readers, not the game-controller ones.
	EXPECT_EQ(lua.run("qv.InputShutdown() return #qv.GetGamepadNames(), #qv.GetJoystickNames(), #qv.GetMouseNames()"),
	          "17, 17, 1");
	// 16 game-controller slots come back on top of the 17 names that stayed. The fresh InputInit
	// also leaves input up, as TearDown expects when it shuts it down.
	EXPECT_EQ(lua.run("qv.InputInit() return #qv.GetGamepadNames()"), "33");
}

// Follows the default gamepad from no controller through two connected ones and back to none, with
// one Gamepad object in the global g throughout.
TEST_F(ScriptPlatformInput, GameControllersAsGamepads) {
	auto first = std::make_shared<qv::GameController>(), second = std::make_shared<qv::GameController>();
	// The values are chosen to show the conversion on the way to a script. The y axis changes
	// sign, so 0.25 reads as -0.25, and a trigger is stretched from 0..1 to -1..1, so 0.75 reads
	// as 2 * 0.75 - 1 = 0.5.
	first->extended_gamepad.left_thumbstick = {0.5f, 0.25f};
	first->extended_gamepad.left_trigger = 0.75f;
	first->extended_gamepad.button_a = true;
	second->extended_gamepad.button_b = true;
	// An update with nothing connected sets the starting point, so that the first update after the
	// controllers appear reports Connected.
	EXPECT_EQ(lua.run("g = qv.Gamepad() g:Update() return g:IsConnected(), g:Connected()"), "false, false");
	// The position in the list decides the slot: first becomes slot 0 and second slot 1, while the
	// default gamepad shows the first one, with button A down and B up.
	qv::SetConnectedGameControllers({first, second});
	// The first two cases depend on their order, as each makes one Update of g. A trigger at rest
	// reads -1.0, and so does one of the empty slot 5, even though it is not connected. An unknown
	// reader name is different: its state is all zeros, so the axes give 0.0. Indices outside the
	// range give 0.0 or false.
	for (const qv_test::Case &c : std::vector<qv_test::Case>{
	         {"g:Update() return g:IsConnected(), g:Connected(), g:Axes(qv.GA_LeftX), g:Axes(qv.GA_LeftY), g:Axes(qv.GA_LeftTrigger),"
	          " g:DtAxes(qv.GA_LeftY), g:Down(qv.GB_ButtonA), g:Pressed(qv.GB_ButtonA), g:Down(qv.GB_ButtonB)",
	          "true, true, 0.5, -0.25, 0.5, -0.25, true, true, false"},
	         {"g:Update() return g:Connected(), g:Pressed(qv.GB_ButtonA), g:DtAxes(qv.GA_LeftX)", "false, false, 0.0"},
	         {"local s = qv.ReadGamepad('gamecontroller_slot_1') return s:IsConnected(), s:Button(qv.GB_ButtonB),"
	          " s:Axes(qv.GA_RightTrigger)",
	          "true, true, -1.0"},
	         {"return qv.ReadGamepad('gamecontroller_slot_5'):Axes(qv.GA_LeftTrigger), qv.ReadGamepad('gamecontroller_slot_5'):IsConnected()",
	          "-1.0, false"},
	         {"local s = qv.ReadGamepad('nothing') return s:IsConnected(), s:Axes(0), s:Axes(5)", "false, 0.0, 0.0"},
	         {"local s = qv.ReadGamepad() return s:Axes(6), s:Axes(-1), s:Button(qv.GB_Count), s:Button(-1), s:Button(qv.GB_ButtonA)",
	          "0.0, 0.0, false, false, true"},
	         {"return g:Axes(6), g:DtAxes(qv.GA_Count), g:Down(-1), g:Released(qv.GB_Count)", "0.0, 0.0, false, false"},
	         // A second InputInit while input is up changes nothing: "default" still follows the controllers.
	         {"qv.InputInit() return qv.ReadGamepad():IsConnected(), #qv.GetGamepadNames()", "true, 33"},
	         {"qv.ReadGamepad():Axes(1.5)", "error: incorrect type for argument 1 to method Axes of GamepadState, expected GamepadAxes idx"},
	         {"g:Axes('x')", "error: incorrect type for argument 1 to method Axes of Gamepad, expected GamepadAxes axis"},
	         {"g:Down(true)", "error: incorrect type for argument 1 to method Down of Gamepad, expected GamepadButton btn"},
	         {"qv.Gamepad(1, 2)", "error: incorrect number of arguments to Gamepad constructor"},
	         {"qv.ReadGamepad(1, 2)", "error: incorrect number of arguments to function ReadGamepad"},
	     })
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	// With no controller left, the next update both reports the disconnection and releases button
	// A, so a script does not see a button stuck down.
	qv::SetConnectedGameControllers({});
	EXPECT_EQ(lua.run("g:Update() return g:Disconnected(), g:Released(qv.GB_ButtonA)"), "true, true");
	// Disconnected is an edge like the others and lasts for one update.
	EXPECT_EQ(lua.run("g:Update() return g:Disconnected()"), "false");
}
