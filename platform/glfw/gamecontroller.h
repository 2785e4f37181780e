// Second gamepad back end: 16 slots over the platform's game-controller framework. A controller with an extended
// gamepad profile keeps its slot while it stays connected; "default" reads the first connected slot, else the
// fallback reader. This platform has no such framework: the stand-in below lists no controller unless one is
// connected through it (which is how tests drive the back end).
#pragma once
#include <memory>
#include <vector>

#include "platform/glfw/input.h"

namespace qv {

// An extended gamepad profile as the framework reports it: axes in [-1, 1] with up positive, triggers in [0, 1].
// Elements a controller lacks read as released.
struct GameControllerDirectionPad {
	float x_axis = 0, y_axis = 0;
	bool up = false, right = false, down = false, left = false;
};

struct ExtendedGamepadProfile {
	GameControllerDirectionPad left_thumbstick, right_thumbstick, dpad;
	float left_trigger = 0, right_trigger = 0;
	bool button_a = false, button_b = false, button_x = false, button_y = false;
	bool left_shoulder = false, right_shoulder = false;
	bool left_thumbstick_button = false, right_thumbstick_button = false;
	bool button_options = false, button_menu = false, button_home = false;
};

// A connected controller, told apart from others by identity as the framework's objects are.
struct GameController {
	bool has_extended_gamepad = true;
	ExtendedGamepadProfile extended_gamepad;
};

// The framework stand-in: the connected controllers in the framework's order, and whether controller input is
// delivered while the application is in the background.
void SetConnectedGameControllers(std::vector<std::shared_ptr<GameController>> controllers);
bool GetShouldMonitorBackgroundEvents();
void SetShouldMonitorBackgroundEvents(bool monitor);

void InitGameControllerInput(GamepadReader fallback); // nothing when already started
void ShutdownGameControllerInput();                   // nothing when not started
void RefreshControllerSlots();
GamepadState ReadControllerSlot(int slot); // without refreshing
// The reader registered for slot N.
template <int N> GamepadState ReadNativeGamepad() {
	RefreshControllerSlots();
	return ReadControllerSlot(N);
}
GamepadState ReadDefaultGamepad();
GamepadState ReadGameControllerProfile(const ExtendedGamepadProfile *profile); // null: not connected

} // namespace qv
