// Input devices read through registries of named readers. A reader is a plain function returning the current
// state of one device; back ends register readers under fixed names, and device objects bound to a name keep
// their previous state for edges and deltas. Main thread only; calls no platform function.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/math/mat4.h"
#include "foundation/math/vector.h"
#include "foundation/time.h"

namespace qv {

// Indices come from scripts as any int: a fixed underlying type keeps every value a valid one.
// clang-format off
enum MouseButton : int { MB_0, MB_1, MB_2, MB_3, MB_4, MB_5, MB_6, MB_7 };

// The values index the key bits of KeyboardState and, below K_OEM1, the glfw_keys table, which
// lists its entries in this same order. A key inserted here without its entry at the same place
// there would shift every later key onto its neighbour's GLFW code.
enum Key : int {
	K_LShift, K_RShift, K_LCtrl, K_RCtrl, K_LAlt, K_RAlt, K_LWin, K_RWin,
	K_Tab, K_CapsLock, K_Space, K_Backspace, K_Insert, K_Suppr,
	K_Home, K_End, K_PageUp, K_PageDown,
	K_Up, K_Down, K_Left, K_Right, K_Escape,
	K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12,
	K_PrintScreen, K_ScrollLock, K_Pause, K_NumLock, K_Return,
	K_0, K_1, K_2, K_3, K_4, K_5, K_6, K_7, K_8, K_9,
	K_Numpad0, K_Numpad1, K_Numpad2, K_Numpad3, K_Numpad4, K_Numpad5, K_Numpad6, K_Numpad7, K_Numpad8, K_Numpad9,
	K_Add, K_Sub, K_Mul, K_Div, K_Enter,
	K_A, K_B, K_C, K_D, K_E, K_F, K_G, K_H, K_I, K_J, K_K, K_L, K_M,
	K_N, K_O, K_P, K_Q, K_R, K_S, K_T, K_U, K_V, K_W, K_X, K_Y, K_Z,
	K_Plus, K_Comma, K_Minus, K_Period,
	// The GLFW back end stops at K_OEM1: its keyboard reader leaves the bits from here on at 0,
	// and its GetKeyName returns null for them.
	K_OEM1, K_OEM2, K_OEM3, K_OEM4, K_OEM5, K_OEM6, K_OEM7, K_OEM8,
	K_BrowserBack, K_BrowserForward, K_BrowserRefresh, K_BrowserStop, K_BrowserSearch, K_BrowserFavorites,
	K_BrowserHome,
	K_VolumeMute, K_VolumeDown, K_VolumeUp,
	K_MediaNextTrack, K_MediaPrevTrack, K_MediaStop, K_MediaPlayPause,
	K_LaunchMail, K_LaunchMediaSelect, K_LaunchApp1, K_LaunchApp2,
	// Not a key but the number of keys, which sizes the bitset in KeyboardState, so it has to stay
	// last.
	K_Last
};

// The GLFW reader copies axes by index, so this order must stay that of GLFW's gamepad axes.
// GA_Count, 6 here, sizes the array.
enum GamepadAxes : int { GA_LeftX, GA_LeftY, GA_RightX, GA_RightY, GA_LeftTrigger, GA_RightTrigger, GA_Count };

// Same rule as for the axes: the values equal GLFW's gamepad button indices, for example GB_DPadUp
// is 11 like GLFW_GAMEPAD_BUTTON_DPAD_UP.
enum GamepadButton : int {
	GB_ButtonA, GB_ButtonB, GB_ButtonX, GB_ButtonY,
	GB_LeftBumper, GB_RightBumper,
	GB_Back, GB_Start, GB_Guide,
	GB_LeftThumb, GB_RightThumb,
	GB_DPadUp, GB_DPadRight, GB_DPadDown, GB_DPadLeft,
	GB_Count
};

// One numbering serves both the pressed and the touched bits, so a button has the same index in
// each set.
enum VRControllerButton : int {
	VRCB_DPad_Up, VRCB_DPad_Down, VRCB_DPad_Left, VRCB_DPad_Right,
	VRCB_System, VRCB_AppMenu, VRCB_Grip, VRCB_A, VRCB_ProximitySensor,
	VRCB_Axis0, VRCB_Axis1, VRCB_Axis2, VRCB_Axis3, VRCB_Axis4,
	VRCB_Count
};
// clang-format on

// Indices outside a record read as released or 0 rather than past its arrays.
template <size_t N> bool TestBit(const std::bitset<N> &bits, int i) { return i >= 0 && size_t(i) < N && bits[i]; }

struct MouseState {
	int x = 0, y = 0; // pixels from the left and from the bottom of the window in focus
	// Bit n is MB_n; an index of 8 or more, or a negative one, reads as released through Button.
	std::bitset<8> button;
	int wheel = 0, hwheel = 0;               // scroll since the previous read, truncated
	float wheel_delta = 0, hwheel_delta = 0; // the same, unrounded (some readers leave these 0)

	int X() const { return x; }
	int Y() const { return y; }
	int Wheel() const { return wheel; }
	int HWheel() const { return hwheel; }
	bool Button(MouseButton btn) const { return TestBit(button, btn); }
	// Falls back to the whole steps for readers that fill in wheel alone. With wheel 2 and
	// wheel_delta 0 it gives 2.0; with a scroll of 0.5, wheel is truncated to 0 and the 0.5 comes
	// from wheel_delta.
	float WheelDelta() const { return wheel_delta != 0 ? wheel_delta : float(wheel); }
	float HWheelDelta() const { return hwheel_delta != 0 ? hwheel_delta : float(hwheel); }
};

struct KeyboardState {
	std::bitset<K_Last> key;

	// The method hides the enum of the same name inside this struct, hence the qualified parameter
	// type.
	bool Key(qv::Key k) const { return TestBit(key, k); }
};

struct GamepadState {
	bool connected = false;
	std::bitset<GB_Count> button;
	std::array<float, GA_Count> axes = {}; // sticks in [-1, 1], triggers in [-1, 1] with -1 released

	bool IsConnected() const { return connected; }
	// The range test is needed because an axis number from a script can be any int: GA_Count or -1
	// gives 0 instead of reading outside the array.
	float Axes(GamepadAxes axis) const { return axis >= 0 && axis < GA_Count ? axes[axis] : 0.f; }
	bool Button(GamepadButton btn) const { return TestBit(button, btn); }
};

struct JoystickState {
	// The counts say how much of the arrays below is filled; entries past them hold zeros when
	// ToJoystickState built the record.
	int16_t axis_count = 0, button_count = 0; // at most 32 and 512
	bool connected = false;
	float axes[32] = {};
	std::bitset<512> buttons;

	bool IsConnected() const { return connected; }
	// Tests the count and the array size separately, so a reader that reports more axes than the
	// array holds still cannot cause a read past it. With axis_count 2, Axes(1) gives the stored
	// value and Axes(2) gives 0.
	float Axes(int i) const { return i >= 0 && i < axis_count && i < 32 ? axes[i] : 0.f; }
	// TestBit handles negative indices and those from 512 up, so just the reported count is tested
	// here.
	bool Button(int i) const { return i < button_count && TestBit(buttons, i); }
};

struct VRControllerState {
	bool connected = false;
	// A zero matrix is not the identity: used as a transform it collapses everything to zero, so
	// look at connected before placing something with it.
	Mat4 world; // all zero
	std::bitset<VRCB_Count> pressed, touched;
	std::array<tVec2<float>, 5> surface = {};

	bool IsConnected() const { return connected; }
	const Mat4 &World() const { return world; }
	bool Pressed(VRControllerButton btn) const { return TestBit(pressed, btn); }
	bool Touched(VRControllerButton btn) const { return TestBit(touched, btn); }
	// Five surfaces, 0 to 4; another index gives (0, 0), the same as a surface at rest in its
	// default state.
	tVec2<float> Surface(int i) const { return i >= 0 && i < 5 ? surface[i] : tVec2<float>(0, 0); }
};

struct VRGenericTrackerState {
	bool connected = false;
	Mat4 world; // all zero

	bool IsConnected() const { return connected; }
	const Mat4 &World() const { return world; }
};

// Registry entries.
using MouseReader = MouseState (*)();
using GamepadReader = GamepadState (*)();
using VRGenericTrackerReader = VRGenericTrackerState (*)();

// Both pointers are called as soon as the name is found, without a null test, so the null defaults
// must be replaced before the entry is used.
struct KeyboardInterface {
	KeyboardState (*read)() = nullptr;
	const char *(*get_key_name)(Key key) = nullptr;
};

struct JoystickCallback {
	JoystickState (*read)() = nullptr;
	std::string (*get_device_name)() = nullptr;
};

// Reading and pulsing share one entry, so replacing or removing a reader also changes where haptic
// pulses go.
struct VRControllerInterface {
	VRControllerState (*read)() = nullptr;
	void (*send_haptic_pulse)(time_ns duration) = nullptr;
};

// Visible outside input.cpp, unlike the other registries, which are static there and reached
// through functions alone.
extern std::map<std::string, KeyboardInterface> keyboards;

// Adding under a registered name replaces its functions; removing an absent name does nothing. Names come
// back in ascending byte order. A read of an unregistered name gives an all-zero state.
void AddMouseReader(const char *name, MouseReader reader);
void RemoveMouseReader(const char *name);
MouseState ReadMouse(const char *name); // warns for an unregistered "default"
std::vector<std::string> GetMouseNames();

void AddKeyboardReader(const char *name, KeyboardState (*read)(), const char *(*get_key_name)(Key key));
void RemoveKeyboardReader(const char *name);
KeyboardState ReadKeyboard(const char *name); // warns for an unregistered "default"
std::vector<std::string> GetKeyboardNames();
const char *GetKeyName(Key key, const char *name); // null for an unregistered name

void AddGamepadReader(const char *name, GamepadReader reader);
void RemoveGamepadReader(const char *name);
// An unregistered name, "default" included, gives a state with connected false and no warning.
GamepadState ReadGamepad(const char *name);
std::vector<std::string> GetGamepadNames();

void AddJoystickReader(const char *name, JoystickState (*read)(), std::string (*get_device_name)());
void RemoveJoystickReader(const char *name);
JoystickState ReadJoystick(const char *name);
std::vector<std::string> GetJoystickNames();
std::string DeviceNameJoystick(const char *name); // empty for an unregistered name
// Asks each reader for its name at the time of the call. The strings are device names, not
// registry names, and cannot be passed to ReadJoystick.
std::vector<std::string> GetJoystickDeviceNames();

void AddVRControllerReader(const char *name, VRControllerState (*read)(), void (*send_haptic_pulse)(time_ns));
void RemoveVRControllerReader(const char *name);
VRControllerState ReadVRController(const char *name);
std::vector<std::string> GetVRControllerNames();
// Does nothing for an unregistered name.
void SendVRControllerHapticPulse(time_ns duration, const char *name);

void AddVRGenericTrackerReader(const char *name, VRGenericTrackerReader reader);
void RemoveVRGenericTrackerReader(const char *name);
VRGenericTrackerState ReadVRGenericTracker(const char *name);
std::vector<std::string> GetVRGenericTrackerNames();

// Device objects: bound to a reader name (looked up again at every Update), states all zero until then.
struct Mouse {
	// The name is copied into the object, so the caller's string may go away afterwards. No read
	// happens here.
	explicit Mouse(const char *name) : name(name) {}

	int X() const { return state.x; }
	int Y() const { return state.y; }
	// Movement between the last two reads. After the first Update the old state is still all zero,
	// so a cursor at x 300 gives a delta of 300.
	int DtX() const { return state.x - old_state.x; }
	int DtY() const { return state.y - old_state.y; }
	bool Down(MouseButton btn) const { return state.Button(btn); }
	// True for the one Update in which the button went down: up in the old state and down in the
	// new one. While it is held, both states have the bit and this is false again.
	bool Pressed(MouseButton btn) const { return state.Button(btn) && !old_state.Button(btn); }
	// Also true when a held button vanishes because a read returned an empty state, for instance
	// after the reader was removed.
	bool Released(MouseButton btn) const { return !state.Button(btn) && old_state.Button(btn); }
	int Wheel() const { return state.Wheel(); }
	int HWheel() const { return state.HWheel(); }
	float WheelDelta() const { return state.WheelDelta(); }
	float HWheelDelta() const { return state.HWheelDelta(); }
	MouseState GetState() const { return state; }
	MouseState GetOldState() const { return old_state; }
	void Update() {
		// The copy must come before the read, or both states would be equal and every edge and
		// delta would be lost. For the same reason a second Update in one frame wipes out the
		// edges of the first.
		old_state = state;
		state = ReadMouse(name.c_str());
	}

	std::string name;
	MouseState state, old_state;
};

// Same two-state scheme as Mouse: Down looks at the latest read, while Pressed and Released
// compare it with the one before.
struct Keyboard {
	explicit Keyboard(const char *name) : name(name) {}

	bool Down(Key key) const { return state.Key(key); }
	// A key already held at the first Update counts as pressed, since the old state starts with no
	// key down.
	bool Pressed(Key key) const { return state.Key(key) && !old_state.Key(key); }
	bool Released(Key key) const { return !state.Key(key) && old_state.Key(key); }
	KeyboardState GetState() const { return state; }
	KeyboardState GetOldState() const { return old_state; }
	void Update() {
		old_state = state;
		state = ReadKeyboard(name.c_str());
	}

	std::string name;
	KeyboardState state, old_state;
};

struct Gamepad {
	explicit Gamepad(const char *name) : name(name) {}

	bool IsConnected() const { return state.connected; }
	// True for one Update, when the device appears; IsConnected stays true for as long as it is
	// there. Disconnected is the matching edge on the way out.
	bool Connected() const { return state.connected && !old_state.connected; }
	bool Disconnected() const { return !state.connected && old_state.connected; }
	float Axes(GamepadAxes axis) const { return state.Axes(axis); }
	// An index outside the axes reads 0 in both states, so the difference is 0 too.
	float DtAxes(GamepadAxes axis) const { return state.Axes(axis) - old_state.Axes(axis); }
	bool Down(GamepadButton btn) const { return state.Button(btn); }
	bool Pressed(GamepadButton btn) const { return state.Button(btn) && !old_state.Button(btn); }
	bool Released(GamepadButton btn) const { return !state.Button(btn) && old_state.Button(btn); }
	void Update() {
		old_state = state;
		state = ReadGamepad(name.c_str());
	}

	GamepadState state, old_state;
	std::string name;
};

struct Joystick {
	explicit Joystick(const char *name) : name(name) {}

	bool IsConnected() const { return state.connected; }
	bool Connected() const { return state.connected && !old_state.connected; }
	bool Disconnected() const { return !state.connected && old_state.connected; }
	// The counts come from the latest read, so they are 0 before the first Update and can change
	// when another device takes the slot.
	int AxesCount() const { return state.axis_count; }
	int ButtonsCount() const { return state.button_count; }
	float Axes(int i) const { return state.Axes(i); }
	// Each state checks the index against its own count. If an axis at 0.5 is gone in the new
	// state, the result is 0 - 0.5 = -0.5.
	float DtAxes(int i) const { return state.Axes(i) - old_state.Axes(i); }
	bool Down(int i) const { return state.Button(i); }
	bool Pressed(int i) const { return state.Button(i) && !old_state.Button(i); }
	bool Released(int i) const { return !state.Button(i) && old_state.Button(i); }
	// Goes to the registry directly instead of using the stored state, so it works before the
	// first Update and can already describe a newer device than the state does.
	std::string GetDeviceName() const { return DeviceNameJoystick(name.c_str()); }
	void Update() {
		old_state = state;
		state = ReadJoystick(name.c_str());
	}

	std::string name;
	JoystickState state, old_state;
};

struct VRController {
	explicit VRController(const char *name) : name(name) {}

	bool IsConnected() const { return state.connected; }
	bool Connected() const { return state.connected && !old_state.connected; }
	bool Disconnected() const { return !state.connected && old_state.connected; }
	const Mat4 &World() const { return state.world; }
	bool Down(VRControllerButton btn) const { return state.Pressed(btn); }
	// An edge, unlike the method of the same name on the state, which tells whether the button is
	// held; here that question is answered by Down.
	bool Pressed(VRControllerButton btn) const { return state.Pressed(btn) && !old_state.Pressed(btn); }
	bool Released(VRControllerButton btn) const { return !state.Pressed(btn) && old_state.Pressed(btn); }
	bool Touch(VRControllerButton btn) const { return state.Touched(btn); }
	bool TouchStart(VRControllerButton btn) const { return state.Touched(btn) && !old_state.Touched(btn); }
	bool TouchEnd(VRControllerButton btn) const { return !state.Touched(btn) && old_state.Touched(btn); }
	tVec2<float> Surface(int i) const { return state.Surface(i); }
	tVec2<float> DtSurface(int i) const { return state.Surface(i) - old_state.Surface(i); }
	// Sent by name at once, without looking at the stored connected flag, so it does not depend on
	// Update.
	void SendHapticPulse(time_ns duration) { SendVRControllerHapticPulse(duration, name.c_str()); }
	void Update() {
		old_state = state;
		state = ReadVRController(name.c_str());
	}

	std::string name;
	VRControllerState state, old_state;
};

// Holds no previous state, so it offers neither connection edges nor movement deltas; a caller
// that needs them has to keep the last matrix itself.
struct VRGenericTracker {
	explicit VRGenericTracker(const char *name) : name(name) {}

	bool IsConnected() const { return state.connected; }
	const Mat4 &World() const { return state.world; }
	void Update() { state = ReadVRGenericTracker(name.c_str()); }

	std::string name;
	VRGenericTrackerState state;
};

} // namespace qv
