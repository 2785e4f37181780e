/*
 * Feeds scripted readings through the name-keyed reader registries and checks what comes out of
 * the Read functions, the device objects and the state records. A test adds a reader under a name,
 * usually a lambda that pops the next scripted state, then builds a device with that name and
 * calls Update. Each Update takes one reading, and the device derives edges and deltas from it and
 * the reading before. The last test needs no registry: it fills records by hand and reads them
 * with indices out of range.
 */
#include "glfw_fixture.h"

#include <algorithm>

#include "platform/glfw/input.h"

using namespace qv;

namespace {

// Registries are process-wide: every test here starts and ends with all of them empty.
void ClearRegistries() {
	// Entries are removed while the names are being walked, so these loops need name lists that
	// removal does not change.
	for (const auto &name : GetMouseNames())
		RemoveMouseReader(name.c_str());
	for (const auto &name : GetKeyboardNames())
		RemoveKeyboardReader(name.c_str());
	for (const auto &name : GetGamepadNames())
		RemoveGamepadReader(name.c_str());
	for (const auto &name : GetJoystickNames())
		RemoveJoystickReader(name.c_str());
	for (const auto &name : GetVRControllerNames())
		RemoveVRControllerReader(name.c_str());
	for (const auto &name : GetVRGenericTrackerNames())
		RemoveVRGenericTrackerReader(name.c_str());
}

// Clearing on both sides keeps tests independent: googletest runs TearDown even when an ASSERT has
// left the body early, before its own Remove calls. InputDevices is the same class under a second
// suite name.
class InputRegistries : public ::testing::Test {
protected:
	void SetUp() override { ClearRegistries(); }
	void TearDown() override { ClearRegistries(); }
};
using InputDevices = InputRegistries;

} // namespace

TEST_F(InputRegistries, UnregisteredNamesReadAllZero) {
	LogCapture log;

	const MouseState mouse = ReadMouse("default");
	// The OR is 0 only if all four fields are 0.
	EXPECT_EQ(mouse.x | mouse.y | mouse.wheel | mouse.hwheel, 0);
	EXPECT_TRUE(mouse.button.none());
	EXPECT_TRUE(ReadKeyboard("default").key.none());
	// One warning for each "default" read above, and nothing more.
	ASSERT_EQ(log.lines.size(), 2u);
	EXPECT_TRUE(log.Has(LL_Warning, "Failed to read default mouse, was InputInit() called?"));
	EXPECT_TRUE(log.Has(LL_Warning, "Failed to read default keyboard, was InputInit() called?"));

	// Emptied so that the last check covers just the reads below: unregistered names other than
	// "default" give zero states silently.
	log.lines.clear();
	EXPECT_EQ(ReadMouse("other").x, 0);
	EXPECT_TRUE(ReadKeyboard("other").key.none());
	const GamepadState gamepad = ReadGamepad("nobody");
	EXPECT_FALSE(gamepad.connected);
	EXPECT_TRUE(gamepad.button.none());
	EXPECT_TRUE(std::all_of(gamepad.axes.begin(), gamepad.axes.end(), [](float a) { return a == 0; }));
	const JoystickState joystick = ReadJoystick("nobody");
	EXPECT_EQ(joystick.axis_count | joystick.button_count, 0);
	EXPECT_FALSE(joystick.connected);
	const VRControllerState vr = ReadVRController("nobody");
	EXPECT_FALSE(vr.connected);
	// The 12 floats are walked as one run from m[0][0]. All must be 0, so an absent controller
	// does not read as an identity matrix.
	EXPECT_TRUE(std::all_of(&vr.world.m[0][0], &vr.world.m[0][0] + 12, [](float v) { return v == 0; }));
	EXPECT_FALSE(ReadVRGenericTracker("nobody").connected);
	EXPECT_EQ(GetKeyName(K_A, "nobody"), nullptr);
	EXPECT_EQ(DeviceNameJoystick("nobody"), "");
	// A pulse for an unregistered name is dropped, also without a log line.
	SendVRControllerHapticPulse(1000, "nobody");
	EXPECT_TRUE(log.lines.empty());
}

namespace {
// Differs from idle_pad in the connected flag alone, so a read tells which of the two readers is
// registered.
GamepadState connected_pad() {
	GamepadState s;
	s.connected = true;
	return s;
}
GamepadState idle_pad() { return {}; }
} // namespace

TEST_F(InputRegistries, AddReplacesAndNamesAreInByteOrder) {
	for (const char *name : {"pad_slot_2", "pad_slot_10", "default", "pad_slot_0"})
		AddGamepadReader(name, idle_pad);
	// The second Add under the same name takes over: the read below sees connected_pad, and the
	// name is still listed once.
	AddGamepadReader("default", connected_pad);
	EXPECT_TRUE(ReadGamepad("default").connected);
	// Bytes are compared, not numbers: "pad_slot_10" comes before "pad_slot_2" because '1' is less
	// than '2'.
	EXPECT_EQ(GetGamepadNames(), (std::vector<std::string>{"default", "pad_slot_0", "pad_slot_10", "pad_slot_2"}));
	// Removing an unknown name changes nothing.
	RemoveGamepadReader("absent");
	RemoveGamepadReader("pad_slot_10");
	EXPECT_EQ(GetGamepadNames(), (std::vector<std::string>{"default", "pad_slot_0", "pad_slot_2"}));
}

TEST_F(InputRegistries, JoystickDeviceNamesAndKeyNames) {
	// "b" is added before "a", so the sorted result below cannot come from the order of
	// registration.
	AddJoystickReader(
	    "b", [] { return JoystickState{}; }, [] { return std::string("stick B"); });
	AddJoystickReader(
	    "a", [] { return JoystickState{}; }, [] { return std::string("stick A"); });
	EXPECT_EQ(GetJoystickDeviceNames(), (std::vector<std::string>{"stick A", "stick B"}));
	EXPECT_EQ(DeviceNameJoystick("b"), "stick B");
	EXPECT_EQ(Joystick("a").GetDeviceName(), "stick A");
	RemoveJoystickReader("a");
	RemoveJoystickReader("b");

	AddKeyboardReader(
	    "kb", [] { return KeyboardState{}; }, [](Key k) { return k == K_Q ? "q" : (const char *)nullptr; });
	EXPECT_STREQ(GetKeyName(K_Q, "kb"), "q");
	EXPECT_EQ(GetKeyName(K_W, "kb"), nullptr);
	EXPECT_EQ(GetKeyboardNames(), (std::vector<std::string>{"kb"}));
	RemoveKeyboardReader("kb");
}

// Devices read a scripted sequence of states, one per Update.
namespace script {
// Kept at namespace scope so that the reader lambdas can use them without capturing anything.
std::vector<MouseState> mouse;
std::vector<KeyboardState> keyboard;
std::vector<GamepadState> gamepad;
std::vector<VRControllerState> vr;
time_ns pulse = 0;

// Hands out the states in order and keeps repeating the last one, so further updates see no
// change. The list must not be empty, since front() needs an element.
template <typename T> T next(std::vector<T> &states) {
	T s = states.front();
	if (states.size() > 1)
		states.erase(states.begin());
	return s;
}
} // namespace script

TEST_F(InputDevices, KeyboardEdgesAcrossUpdates) {
	KeyboardState up, held;
	held.key[K_Space] = true;
	script::keyboard = {held, held, up, up};
	AddKeyboardReader(
	    "scripted", [] { return script::next(script::keyboard); }, nullptr);

	Keyboard keyboard("scripted");
	// Each row compares a reading with the one before. The first held reading follows an all-zero
	// state, so it counts as a press; the second is no edge; the first up reading is a release;
	// the last is quiet.
	const struct {
		bool down, pressed, released;
	} expected[] = {{true, true, false}, {true, false, false}, {false, false, true}, {false, false, false}};
	for (const auto &e : expected) {
		keyboard.Update();
		EXPECT_EQ(keyboard.Down(K_Space), e.down);
		EXPECT_EQ(keyboard.Pressed(K_Space), e.pressed);
		EXPECT_EQ(keyboard.Released(K_Space), e.released);
	}
	// After four updates the old state is the third reading, which is already up.
	EXPECT_TRUE(keyboard.GetOldState().key.none());
	RemoveKeyboardReader("scripted");
}

TEST_F(InputDevices, MouseDeltasAndWheel) {
	MouseState a, b;
	a.x = 10, a.y = 20, a.button[MB_0] = true, a.wheel = 2; // an integer-only reader: no unrounded delta
	b.x = 4, b.y = 25, b.wheel = 0, b.wheel_delta = 0.5f, b.hwheel = -1;
	script::mouse = {a, b};
	AddMouseReader("scripted", [] { return script::next(script::mouse); });

	Mouse mouse("scripted");
	mouse.Update(); // against all-zero states: a held button is pressed
	EXPECT_TRUE(mouse.Pressed(MB_0));
	EXPECT_EQ(mouse.DtX(), 10);
	// The first state sets just the integer wheel, so 2 has to be derived from it.
	EXPECT_EQ(mouse.WheelDelta(), 2.f);
	mouse.Update();
	// Deltas are new minus old: 4 - 10 = -6 and 25 - 20 = 5.
	EXPECT_EQ(mouse.DtX(), -6);
	EXPECT_EQ(mouse.DtY(), 5);
	EXPECT_TRUE(mouse.Released(MB_0));
	// Half a notch shows in WheelDelta while the integer wheel stays 0.
	EXPECT_EQ(mouse.Wheel(), 0);
	EXPECT_EQ(mouse.WheelDelta(), 0.5f);
	EXPECT_EQ(mouse.HWheelDelta(), -1.f);
	EXPECT_EQ(mouse.GetOldState().x, 10);
	RemoveMouseReader("scripted");
}

TEST_F(InputDevices, GamepadConnectsAndDisconnectsOnce) {
	GamepadState on;
	on.connected = true;
	on.axes[GA_LeftX] = 0.25f;
	on.button[GB_Start] = true;
	// Each state comes twice, so the repeat shows that Connected and Disconnected last for one
	// update while IsConnected and Down persist.
	script::gamepad = {on, on, {}, {}};
	AddGamepadReader("scripted", [] { return script::next(script::gamepad); });

	Gamepad pad("scripted");
	pad.Update();
	EXPECT_TRUE(pad.Connected());
	EXPECT_TRUE(pad.Pressed(GB_Start));
	EXPECT_EQ(pad.DtAxes(GA_LeftX), 0.25f);
	pad.Update();
	EXPECT_FALSE(pad.Connected());
	EXPECT_TRUE(pad.IsConnected());
	EXPECT_TRUE(pad.Down(GB_Start));
	pad.Update();
	EXPECT_TRUE(pad.Disconnected());
	EXPECT_TRUE(pad.Released(GB_Start));
	EXPECT_EQ(pad.DtAxes(GA_LeftX), -0.25f);
	pad.Update();
	EXPECT_FALSE(pad.Disconnected());
	RemoveGamepadReader("scripted");
}

// The device holds on to a name, not to a reader: a reader added later is picked up by the next
// Update, and a removed one reads as a zero state, which counts as a disconnection.
TEST_F(InputDevices, DeviceBoundToANameRegisteredLater) {
	Gamepad pad("late");
	pad.Update();
	EXPECT_FALSE(pad.IsConnected());
	AddGamepadReader("late", connected_pad);
	pad.Update();
	EXPECT_TRUE(pad.Connected());
	RemoveGamepadReader("late");
	pad.Update();
	EXPECT_TRUE(pad.Disconnected());
}

TEST_F(InputDevices, VRControllerTouchSurfaceAndPulse) {
	VRControllerState touched;
	touched.connected = true;
	touched.touched[VRCB_Axis0] = true;
	touched.pressed[VRCB_Grip] = true;
	touched.surface[4] = {0.5f, -0.25f};
	touched.world.m[0][3] = 7;
	// The empty second state ends the touch and the press together, and moves surface 4 from y =
	// -0.25 to 0, a delta of 0.25.
	script::vr = {touched, {}};
	AddVRControllerReader(
	    "scripted", [] { return script::next(script::vr); }, [](time_ns d) { script::pulse = d; });

	VRController vr("scripted");
	vr.Update();
	EXPECT_TRUE(vr.Connected());
	EXPECT_TRUE(vr.TouchStart(VRCB_Axis0));
	EXPECT_TRUE(vr.Pressed(VRCB_Grip));
	EXPECT_EQ(vr.DtSurface(4).x, 0.5f);
	EXPECT_EQ(vr.World().m[0][3], 7);
	vr.SendHapticPulse(1500);
	EXPECT_EQ(script::pulse, 1500);
	vr.Update();
	EXPECT_TRUE(vr.TouchEnd(VRCB_Axis0));
	EXPECT_TRUE(vr.Released(VRCB_Grip));
	EXPECT_EQ(vr.DtSurface(4).y, 0.25f);
	EXPECT_EQ(GetVRControllerNames(), (std::vector<std::string>{"scripted"}));
	RemoveVRControllerReader("scripted");

	AddVRGenericTrackerReader("tracker", [] {
		VRGenericTrackerState s;
		s.connected = true;
		return s;
	});
	VRGenericTracker tracker("tracker");
	tracker.Update();
	EXPECT_TRUE(tracker.IsConnected());
	RemoveVRGenericTrackerReader("tracker");
	EXPECT_TRUE(GetVRGenericTrackerNames().empty());
}

// Indices outside a record read as released or 0 instead of indexing past its arrays.
TEST(InputStates, IndicesOutsideTheRecords) {
	JoystickState joystick;
	joystick.axis_count = 2;
	joystick.button_count = 3;
	// All slots are filled, beyond the counts too, so a 0 or a false below comes from the index
	// check and not from an empty slot.
	std::fill(std::begin(joystick.axes), std::end(joystick.axes), 0.75f);
	joystick.buttons.set();
	EXPECT_EQ(joystick.Axes(1), 0.75f);
	EXPECT_TRUE(joystick.Button(2));
	for (int i : {-1, 2, 31, 32, 1000})
		EXPECT_EQ(joystick.Axes(i), 0.f) << i;
	for (int i : {-1, 3, 511, 512, 100000})
		EXPECT_FALSE(joystick.Button(i)) << i;

	// Indices come from scripts as any integer.
	MouseState mouse;
	mouse.button.set();
	for (MouseButton button : {MouseButton(8), MouseButton(-1), MouseButton(1000)})
		EXPECT_FALSE(mouse.Button(button)) << button;
	KeyboardState keyboard;
	keyboard.key.set();
	// The neighbour K_Last is refused below: it bounds the range and is no key itself.
	EXPECT_TRUE(keyboard.Key(K_LaunchApp2));
	for (Key key : {K_Last, Key(-1), Key(1000)})
		EXPECT_FALSE(keyboard.Key(key)) << key;
	GamepadState gamepad;
	gamepad.axes.fill(1.f);
	gamepad.button.set();
	EXPECT_EQ(gamepad.Axes(GA_RightTrigger), 1.f);
	for (GamepadAxes axis : {GA_Count, GamepadAxes(-1), GamepadAxes(1000)})
		EXPECT_EQ(gamepad.Axes(axis), 0.f) << axis;
	for (GamepadButton button : {GB_Count, GamepadButton(-1), GamepadButton(1000)})
		EXPECT_FALSE(gamepad.Button(button)) << button;
	VRControllerState vr;
	vr.pressed.set();
	vr.touched.set();
	vr.surface.fill({1.f, 1.f});
	for (VRControllerButton button : {VRCB_Count, VRControllerButton(-1), VRControllerButton(1000)}) {
		EXPECT_FALSE(vr.Pressed(button)) << button;
		EXPECT_FALSE(vr.Touched(button)) << button;
	}
	// Index 4 is the last valid surface, so 5 is the first one refused.
	EXPECT_EQ(vr.Surface(5).x, 0.f);
	EXPECT_EQ(vr.Surface(-1).x, 0.f);
	EXPECT_EQ(vr.Surface(4).x, 1.f);
}
