/*
 * Feeds the input registries from GLFW: mouse, keyboard and joysticks are polled when a reader is
 * called, while scroll and typed text arrive through callbacks during event polling. InputInit
 * connects OnNewWindow and registers the readers under "default" and one name per joystick slot,
 * and InputShutdown drops the connection. The scroll sums and the button countdown are shared
 * state that the mouse reader uses up, so one mouse read changes what the next one returns. GLFW
 * wants these calls on the main thread.
 */
#include "platform/glfw/input_glfw.h"

#include <algorithm>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "foundation/unicode.h"
#include "platform/glfw/gamecontroller.h"
#include "platform/glfw/window_system.h"

namespace qv {

Signal<void(const char *)> on_text_input;

// Set from InputInit to InputShutdown: input is up exactly while it listens for new windows.
static Signal<void(const Window *)>::Connection on_new_window_connection;
static double scroll_x = 0, scroll_y = 0; // summed over every window since the mouse reader's last read
static int button_hide_counter = 0;       // reads left that report no button after focus came back

// GLFW key of every Key below K_OEM1, in Key order; the keys above have none.
// clang-format off
static const int glfw_keys[K_OEM1] = {
	GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL,
	GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER,
	GLFW_KEY_TAB, GLFW_KEY_CAPS_LOCK, GLFW_KEY_SPACE, GLFW_KEY_BACKSPACE, GLFW_KEY_INSERT, GLFW_KEY_DELETE,
	GLFW_KEY_HOME, GLFW_KEY_END, GLFW_KEY_PAGE_UP, GLFW_KEY_PAGE_DOWN,
	GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_ESCAPE,
	GLFW_KEY_F1, GLFW_KEY_F2, GLFW_KEY_F3, GLFW_KEY_F4, GLFW_KEY_F5, GLFW_KEY_F6,
	GLFW_KEY_F7, GLFW_KEY_F8, GLFW_KEY_F9, GLFW_KEY_F10, GLFW_KEY_F11, GLFW_KEY_F12,
	GLFW_KEY_PRINT_SCREEN, GLFW_KEY_SCROLL_LOCK, GLFW_KEY_PAUSE, GLFW_KEY_NUM_LOCK, GLFW_KEY_ENTER,
	GLFW_KEY_0, GLFW_KEY_1, GLFW_KEY_2, GLFW_KEY_3, GLFW_KEY_4, GLFW_KEY_5, GLFW_KEY_6, GLFW_KEY_7, GLFW_KEY_8, GLFW_KEY_9,
	GLFW_KEY_KP_0, GLFW_KEY_KP_1, GLFW_KEY_KP_2, GLFW_KEY_KP_3, GLFW_KEY_KP_4,
	GLFW_KEY_KP_5, GLFW_KEY_KP_6, GLFW_KEY_KP_7, GLFW_KEY_KP_8, GLFW_KEY_KP_9,
	GLFW_KEY_KP_ADD, GLFW_KEY_KP_SUBTRACT, GLFW_KEY_KP_MULTIPLY, GLFW_KEY_KP_DIVIDE, GLFW_KEY_KP_ENTER,
	GLFW_KEY_A, GLFW_KEY_B, GLFW_KEY_C, GLFW_KEY_D, GLFW_KEY_E, GLFW_KEY_F, GLFW_KEY_G, GLFW_KEY_H, GLFW_KEY_I,
	GLFW_KEY_J, GLFW_KEY_K, GLFW_KEY_L, GLFW_KEY_M, GLFW_KEY_N, GLFW_KEY_O, GLFW_KEY_P, GLFW_KEY_Q, GLFW_KEY_R,
	GLFW_KEY_S, GLFW_KEY_T, GLFW_KEY_U, GLFW_KEY_V, GLFW_KEY_W, GLFW_KEY_X, GLFW_KEY_Y, GLFW_KEY_Z,
	GLFW_KEY_EQUAL, GLFW_KEY_COMMA, GLFW_KEY_MINUS, GLFW_KEY_PERIOD,
};
// clang-format on

static void ScrollCallback(GLFWwindow *, double x_offset, double y_offset) {
	// Added up rather than stored, because one round of event polling can deliver several scroll
	// events before the mouse is read.
	scroll_x += x_offset;
	scroll_y += y_offset;
}

static void CharCallback(GLFWwindow *, unsigned int code_point) {
	// UTF-8 takes at most four bytes for a code point, so the zeroed buffer leaves a terminating
	// NUL after the text.
	uint8_t text[16] = {};
	utf32_to_utf8(code_point, text);
	on_text_input.Emit(reinterpret_cast<const char *>(text));
}

// GLFW keeps one callback of each kind per window, so setting another scroll or character callback
// on the window later would cut off this input.
static void OnNewWindow(const Window *window) {
	glfwSetScrollCallback(GetGLFWWindow(window), ScrollCallback);
	glfwSetCharCallback(GetGLFWWindow(window), CharCallback);
}

MouseState ReadMouse() {
	MouseState state;
	const Window *window = GetWindowInFocus();
	int width = 0, height = 0;
	if (!window || !GetWindowClientSize(window, width, height)) {
		button_hide_counter = 3; // the click that gave the focus back must not reach the game
		return state;
	}
	double x = 0, y = 0;
	glfwGetCursorPos(GetGLFWWindow(window), &x, &y);
	state.x = int(x);
	// GLFW measures y from the top, the state from the bottom: in a window 600 high, a cursor at
	// 100 gives 500.
	state.y = int(height - y);
	for (int n = 0; n < 8; ++n)
		state.button[n] = button_hide_counter == 0 &&
		                  glfwGetMouseButton(GetGLFWWindow(window), GLFW_MOUSE_BUTTON_1 + n) == GLFW_PRESS;
	// Counts reads, not time: from 3, three focused reads report no button and the fourth shows
	// the real ones. Each read without focus sets it back to 3.
	if (button_hide_counter > 0)
		--button_hide_counter;
	// The integer drops the fraction and the float keeps it: a sum of 0.5 gives wheel 0 and
	// wheel_delta 0.5.
	state.wheel = int(scroll_y);
	state.hwheel = int(scroll_x);
	state.wheel_delta = float(scroll_y);
	state.hwheel_delta = float(scroll_x);
	// The scroll now belongs to this read; a second reader in the same frame gets 0.
	scroll_x = scroll_y = 0;
	return state;
}

KeyboardState ReadKeyboard() {
	KeyboardState state;
	const Window *window = GetWindowInFocus();
	if (!window)
		return state;
	for (int k = 0; k < K_OEM1; ++k)
		state.key[k] = glfwGetKey(GetGLFWWindow(window), glfw_keys[k]) != GLFW_RELEASE;
	return state;
}

const char *GetKeyName(Key key) {
	if (key < 0 || key >= K_OEM1)
		return nullptr;
	// GLFW ignores the scancode, here -1, unless the key is GLFW_KEY_UNKNOWN. The returned string
	// belongs to GLFW and must not be freed.
	return glfwGetKeyName(glfw_keys[key], -1);
}

GamepadState ReadGLFWGamepad(int joystick) {
	// Zeroed so that an absent joystick, or one without a gamepad mapping, reads as no button down
	// and all axes at 0.
	GLFWgamepadstate glfw_state = {};
	glfwGetGamepadState(joystick, &glfw_state);
	GamepadState state;
	// Needs a gamepad mapping as well as a device, so a joystick can be disconnected here and
	// still be readable raw.
	state.connected = glfwJoystickIsGamepad(joystick) == GLFW_TRUE;
	for (int i = 0; i < GB_Count; ++i)
		state.button[i] = glfw_state.buttons[i] == GLFW_PRESS;
	for (int i = 0; i < GA_Count; ++i)
		state.axes[i] = glfw_state.axes[i];
	return state;
}

JoystickState ToJoystickState(const float *axes, int axis_count, const unsigned char *buttons, int button_count) {
	if (!axes)
		axis_count = 0;
	if (!buttons)
		button_count = 0;
	JoystickState state;
	// A device with 40 axes is recorded with 32, which keeps the copies below inside the arrays.
	state.axis_count = int16_t(std::clamp(axis_count, 0, 32));
	state.button_count = int16_t(std::clamp(button_count, 0, 512));
	// Uses the counts before clamping and asks for at least one axis and one button.
	state.connected = axis_count != 0 && button_count != 0;
	// With null axes the count is 0, so this copies an empty range.
	std::copy(axes, axes + state.axis_count, state.axes);
	for (int i = 0; i < state.button_count; ++i)
		state.buttons[i] = buttons[i] == GLFW_PRESS;
	return state;
}

JoystickState ReadGLFWJoystick(int joystick) {
	int axis_count = 0, button_count = 0;
	const float *axes = glfwGetJoystickAxes(joystick, &axis_count);
	const unsigned char *buttons = glfwGetJoystickButtons(joystick, &button_count);
	return ToJoystickState(axes, axis_count, buttons, button_count);
}

std::string GetGLFWJoystickName(int joystick) {
	const char *name = glfwGetJoystickName(joystick);
	return name ? name : "";
}

// Expands to one registration per slot, "gamepad_slot_0" to "gamepad_slot_15" and the same for
// joysticks. The temporary names live long enough because the registries store their own copies.
template <int... N> static void AddGLFWJoystickReaders(std::integer_sequence<int, N...>) {
	(AddGamepadReader(("gamepad_slot_" + std::to_string(N)).c_str(), ReadGamepad<N>), ...);
	(AddJoystickReader(("joystick_slot_" + std::to_string(N)).c_str(), ReadJoystick<N>, DeviceNameJoystick<N>), ...);
}

void InputInit() {
	// A second start would listen to new windows twice, with one listener that no shutdown removes, and put GLFW's
	// reader back under the gamepad name "default" while the game-controller back end runs.
	if (on_new_window_connection.id)
		return;
	on_new_window_connection = new_window_signal.Connect(OnNewWindow);
	AddMouseReader("default", ReadMouse);
	AddKeyboardReader("default", ReadKeyboard, GetKeyName);
	AddGamepadReader("default", ReadGamepad<0>);
	AddJoystickReader("default", ReadJoystick<0>, DeviceNameJoystick<0>);
	AddGLFWJoystickReaders(std::make_integer_sequence<int, 16>());
	// Comes after "default" is registered above, since that registration would replace an entry
	// this back end had made under the name.
	InitGameControllerInput(ReadGamepad<0>);
}

// Emptying the connection also lets a later InputInit pass its guard.
void InputShutdown() {
	ShutdownGameControllerInput();
	new_window_signal.Disconnect(std::exchange(on_new_window_connection, {})); // a second shutdown disconnects nothing
}

} // namespace qv
