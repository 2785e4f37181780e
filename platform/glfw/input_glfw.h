// The GLFW back end of the input registries: mouse and keyboard of the window in focus, GLFW's 16 joysticks as
// gamepads and as raw joysticks, scroll and text input through callbacks installed on every new window.
#pragma once
#include <string>

#include "foundation/signal.h"
#include "platform/glfw/input.h"

namespace qv {

// Emitted once per typed character with its UTF-8 text (NUL-terminated, valid during the call only), from
// window event polling on the main thread.
extern Signal<void(const char *)> on_text_input;

// Registers the GLFW readers and starts the GameController back end. Only windows created afterwards get the
// scroll and character callbacks. Nothing while input is up.
void InputInit();
// Stops the GameController back end and the callbacks on new windows; the GLFW readers stay registered. A later
// InputInit starts input again.
void InputShutdown();

MouseState ReadMouse();
KeyboardState ReadKeyboard();
const char *GetKeyName(Key key); // GLFW's name of a printable key in the current layout, else null

// GLFW joystick 0 to 15 seen as a gamepad, seen raw, and its name (empty when absent).
GamepadState ReadGLFWGamepad(int joystick);
JoystickState ReadGLFWJoystick(int joystick);
std::string GetGLFWJoystickName(int joystick);

// A joystick as GLFW reports it (null arrays for an absent one); a device beyond the record's 32 axes and 512
// buttons is read up to them.
JoystickState ToJoystickState(const float *axes, int axis_count, const unsigned char *buttons, int button_count);

template <int N> GamepadState ReadGamepad() { return ReadGLFWGamepad(N); }
template <int N> JoystickState ReadJoystick() { return ReadGLFWJoystick(N); }
template <int N> std::string DeviceNameJoystick() { return GetGLFWJoystickName(N); }

} // namespace qv
