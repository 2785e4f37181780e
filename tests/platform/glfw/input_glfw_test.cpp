/*
 * Runs the GLFW-backed input against a real X server and checks what the mouse, keyboard, joystick
 * and gamepad readers return. Tests open a window, then either call the callback GLFW holds for it
 * or send X events and poll until GLFW has seen them. Mouse and keyboard readers serve the window
 * that has the engine's focus, so the tests hand it over again before reading. The fixture starts
 * the window system before input and stops them in reverse; some tests restart input in between to
 * check its listeners and readers.
 */
#include "glfw_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/keysym.h>

#include "platform/glfw/gamecontroller.h"
#include "platform/glfw/input_glfw.h"
#include "x11_events.h"

using namespace qv;

namespace {

// Sends a press until GLFW holds it, then gives the window the engine's focus again; no polling follows, so the
// state stays until the test polls.
void Hold(Window *window, const std::function<void()> &press, const std::function<bool()> &held) {
	// A press can be lost when another window takes the focus, so it is sent again after up to
	// three short waits. After 100 rounds, about three seconds at most, the loop gives up
	// silently, and the caller has to notice that the state is missing.
	for (int i = 0; i < 100 && !held(); ++i) {
		press();
		for (int j = 0; j < 3 && !held(); ++j) {
			UpdateWindow(nullptr);
			glfwWaitEventsTimeout(0.01);
		}
	}
	Focus(window);
}

class InputTest : public WindowSystemTest {
protected:
	void SetUp() override {
		// Input listens for new windows and reads through GLFW, so the window system has to be up
		// first and go down last.
		WindowSystemTest::SetUp();
		InputInit();
	}
	void TearDown() override {
		InputShutdown();
		WindowSystemTest::TearDown();
	}

	// A window made after InputInit, in focus.
	Window *FocusedWindow(int width = 200, int height = 100) {
		Window *window = NewWindow(width, height, 32, WV_Windowed);
		// EXPECT and not ASSERT, because ASSERT returns without a value and this method must
		// return a window.
		EXPECT_NE(window, nullptr);
		Focus(window);
		return window;
	}
};

// The expected names in text order: "default" plus sixteen per prefix, so 17 for one prefix and 33
// for two.
std::vector<std::string> SortedNames(const char *prefix, const char *other_prefix = nullptr) {
	std::vector<std::string> names = {"default"};
	for (int n = 0; n < 16; ++n) {
		names.push_back(prefix + std::to_string(n));
		if (other_prefix)
			names.push_back(other_prefix + std::to_string(n));
	}
	std::sort(names.begin(), names.end());
	return names;
}

} // namespace

TEST_F(InputTest, ReaderNames) {
	EXPECT_EQ(GetMouseNames(), (std::vector<std::string>{"default"}));
	EXPECT_EQ(GetKeyboardNames(), (std::vector<std::string>{"default"}));
	const auto joysticks = GetJoystickNames();
	EXPECT_EQ(joysticks.size(), 17u);
	EXPECT_EQ(joysticks, SortedNames("joystick_slot_"));
	const auto gamepads = GetGamepadNames();
	EXPECT_EQ(gamepads.size(), 33u);
	EXPECT_EQ(gamepads, SortedNames("gamepad_slot_", "gamecontroller_slot_"));
	EXPECT_LT(std::find(gamepads.begin(), gamepads.end(), "gamecontroller_slot_10"),
	          std::find(gamepads.begin(), gamepads.end(), "gamecontroller_slot_2"));

	// Shutdown takes away the game controller slots but leaves the readers for GLFW joysticks and
	// gamepads, and "default", in place.
	InputShutdown();
	EXPECT_EQ(GetGamepadNames(), SortedNames("gamepad_slot_"));
	EXPECT_EQ(GetJoystickNames().size(), 17u);
	InputInit();
}

// A second shutdown has nothing left to disconnect: it must not take a listener connected since then.
TEST_F(InputTest, SecondShutdownLeavesLaterListenersAlone) {
	InputShutdown();
	// Counted after the first shutdown, so input's own listener is no longer in the number.
	const size_t listeners = new_window_signal.GetListenerCount();
	{
		ManyListeners later(new_window_signal);
		InputShutdown();
		EXPECT_EQ(new_window_signal.GetListenerCount(), listeners + later.connections.size());
	}
	InputInit();
}

TEST_F(InputTest, AbsentJoysticks) {
	const JoystickState joystick = ReadJoystick("joystick_slot_3");
	// The bitwise or is zero only when both counts are zero, so one check covers the two.
	EXPECT_EQ(joystick.axis_count | joystick.button_count, 0);
	EXPECT_FALSE(joystick.connected);
	EXPECT_EQ(DeviceNameJoystick("joystick_slot_3"), "");
	EXPECT_FALSE(ReadGamepad("gamepad_slot_3").connected);
	EXPECT_FALSE(ReadGamepad("default").connected);
	// Reading an absent device is normal and must not be logged.
	EXPECT_TRUE(log.lines.empty());
}

TEST(GLFWJoystickRecord, LargeDevicesAreReadUpToTheRecord) {
	float axes[40];
	for (int i = 0; i < 40; ++i)
		axes[i] = float(i);
	unsigned char buttons[600] = {};
	// One pressed button at each end of what the record can hold and one beyond it. Index 599 is
	// cut off at 512, which leaves the count of 2 below.
	buttons[0] = buttons[511] = buttons[599] = GLFW_PRESS;

	JoystickState state = ToJoystickState(axes, 40, buttons, 600);
	EXPECT_TRUE(state.connected);
	EXPECT_EQ(state.axis_count, 32);
	EXPECT_EQ(state.button_count, 512);
	EXPECT_EQ(state.Axes(31), 31.f);
	// The device's axis 32 holds 32, but it lies past the record, so asking for it gives 0 and not
	// a stray value.
	EXPECT_EQ(state.Axes(32), 0.f);
	EXPECT_EQ(state.buttons.count(), 2u);
	EXPECT_TRUE(state.Button(511));

	state = ToJoystickState(axes, 2, buttons, 3);
	EXPECT_EQ(state.axis_count, 2);
	EXPECT_EQ(state.button_count, 3);
	EXPECT_EQ(state.Axes(1), 1.f);
	// The array does hold a 2 here, but the device reported only two axes, so index 2 counts as
	// absent.
	EXPECT_EQ(state.Axes(2), 0.f);
	EXPECT_EQ(state.buttons.count(), 1u);

	// An absent joystick, or one that reports only axes or only buttons, is not connected.
	const struct {
		const float *axes;
		int axis_count;
		const unsigned char *buttons;
		int button_count;
	} absent[] = {{nullptr, 5, nullptr, 5}, {axes, 2, nullptr, 0}, {nullptr, 0, buttons, 3}};
	for (const auto &a : absent) {
		state = ToJoystickState(a.axes, a.axis_count, a.buttons, a.button_count);
		EXPECT_FALSE(state.connected);
		// A null array counts as empty whatever count comes with it: the first case passes 5 and
		// must give 0. The array that is present keeps its count even though the device is not
		// connected.
		EXPECT_EQ(state.axis_count, a.axes ? a.axis_count : 0);
		EXPECT_EQ(state.button_count, a.buttons ? a.button_count : 0);
	}
}

TEST_F(InputTest, DefaultGamepadFollowsTheGameControllerSlots) {
	auto controller = std::make_shared<GameController>();
	controller->extended_gamepad.button_x = true;
	SetConnectedGameControllers({controller});
	EXPECT_TRUE(ReadGamepad("default").button[GB_ButtonX]);
	// With no controller left, "default" goes on to its fallback, the GLFW gamepad.
	SetConnectedGameControllers({});
	EXPECT_FALSE(ReadGamepad("default").connected); // GLFW joystick 0: absent

	// A second InputInit while input is up does nothing: "default" still follows the controllers, and new windows
	// are listened to once, by the listener InputShutdown removes.
	const size_t listeners = new_window_signal.GetListenerCount();
	InputInit();
	SetConnectedGameControllers({controller});
	EXPECT_TRUE(ReadGamepad("default").connected);
	EXPECT_TRUE(ReadGamepad("gamecontroller_slot_0").connected);
	SetConnectedGameControllers({});
	EXPECT_EQ(new_window_signal.GetListenerCount(), listeners);
	InputShutdown();
	EXPECT_EQ(new_window_signal.GetListenerCount(), listeners - 1);
	// Started again after the shutdown.
	InputInit();
	EXPECT_EQ(new_window_signal.GetListenerCount(), listeners);
	SetConnectedGameControllers({controller});
	EXPECT_TRUE(ReadGamepad("default").connected);
	SetConnectedGameControllers({});
}

TEST_F(InputTest, KeyNames) {
	EXPECT_STREQ(GetKeyName(K_A, "default"), "a");
	// A key without a name gives nullptr and not an empty string, so a caller has to check before
	// using the text.
	EXPECT_EQ(GetKeyName(K_Escape, "default"), nullptr);
	EXPECT_EQ(GetKeyName(K_OEM1, "default"), nullptr);
	EXPECT_EQ(GetKeyName(K_Last), nullptr);
}

TEST_F(InputTest, ScrollSumsReachTheMouseReader) {
	Window *window = FocusedWindow();
	// Setting a callback returns the previous one, which is how the test gets hold of it. It is
	// put back at once because the real wheel step further down needs it.
	auto scroll = glfwSetScrollCallback(GetGLFWWindow(window), nullptr);
	ASSERT_NE(scroll, nullptr);
	glfwSetScrollCallback(GetGLFWWindow(window), scroll);
	ReadMouse(); // starts from empty sums

	scroll(GetGLFWWindow(window), 0, 0.5);
	scroll(GetGLFWWindow(window), -0.25, 0.5);
	MouseState state = ReadMouse("default");
	// Scroll steps add up until a read takes them: 0.5 + 0.5 gives 1 in both fields. The
	// whole-number field drops fractions, so -0.25 sideways shows as 0 there and in full in
	// hwheel_delta.
	EXPECT_EQ(state.wheel, 1);
	EXPECT_EQ(state.wheel_delta, 1.f);
	EXPECT_EQ(state.hwheel, 0);
	EXPECT_EQ(state.hwheel_delta, -0.25f);

	scroll(GetGLFWWindow(window), 0, 0.5);
	state = ReadMouse("default");
	EXPECT_EQ(state.wheel, 0);
	EXPECT_EQ(state.WheelDelta(), 0.5f);
	EXPECT_EQ(ReadMouse("default").wheel_delta, 0.f); // consumed

	// A real wheel step from the X server.
	x11::SendButton(GetDisplay(), GetWindowHandle(window), 4, true);
	x11::SendButton(GetDisplay(), GetWindowHandle(window), 4, false);
	float wheel = 0;
	PollUntil([&] {
		Focus(window); // the reader needs a window in focus, which other processes may have taken
		// Reading empties the sum, so the polls add up what they get and stop at the first step.
		return (wheel += ReadMouse().wheel_delta) != 0;
	});
	EXPECT_EQ(wheel, 1.f);
	DestroyWindow(window);
}

TEST_F(InputTest, WindowsBeforeInputInitGetNoCallbacks) {
	InputShutdown();
	// The count has to be known before the check for null callbacks means anything: a leftover
	// input listener would set callbacks on the window made next.
	if (new_window_signal.GetListenerCount() != 1) // the open-window list's
		GTEST_SKIP() << "an earlier test in this process initialised input twice";
	Window *before = NewWindow(64, 64, 32, WV_Hidden);
	InputInit();
	Window *after = NewWindow(64, 64, 32, WV_Hidden);
	// The setter returns the callback held before, so null means that input never attached one to
	// this window.
	EXPECT_EQ(glfwSetScrollCallback(GetGLFWWindow(before), nullptr), nullptr);
	EXPECT_EQ(glfwSetCharCallback(GetGLFWWindow(before), nullptr), nullptr);
	EXPECT_NE(glfwSetScrollCallback(GetGLFWWindow(after), nullptr), nullptr);
	EXPECT_NE(glfwSetCharCallback(GetGLFWWindow(after), nullptr), nullptr);
	DestroyWindow(before);
	DestroyWindow(after);

	InputShutdown(); // windows made after the shutdown get none either
	Window *late = NewWindow(64, 64, 32, WV_Hidden);
	EXPECT_EQ(glfwSetScrollCallback(GetGLFWWindow(late), nullptr), nullptr);
	DestroyWindow(late);
	InputInit();
}

TEST_F(InputTest, TypedCharactersReachTheTextSignal) {
	Window *window = NewWindow(64, 64, 32, WV_Hidden);
	// Fetched so that the test can call it directly; a hidden window would get no typed
	// characters.
	auto character = glfwSetCharCallback(GetGLFWWindow(window), nullptr);
	ASSERT_NE(character, nullptr);
	std::vector<std::string> texts;
	auto connection = on_text_input.Connect([&](const char *text) { texts.push_back(text); });

	// One character for each UTF-8 length from one to four bytes, for example 0x20AC, which takes
	// three.
	const struct {
		unsigned code_point;
		const char *utf8;
	} cases[] = {{'a', "a"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"}};
	for (const auto &c : cases) {
		texts.clear();
		character(GetGLFWWindow(window), c.code_point);
		// ASSERT, because the next line reads texts[0], which must exist.
		ASSERT_EQ(texts.size(), 1u);
		EXPECT_EQ(texts[0], c.utf8);
	}
	// The listener refers to the local texts, so it must be gone before the test returns.
	on_text_input.Disconnect(connection);
	DestroyWindow(window);
}

TEST_F(InputTest, MousePositionGrowsUpward) {
	Window *window = FocusedWindow(200, 100);
	int width = 0, height = 0;
	// The client height is asked for and not assumed to be 100, because the flipped y coordinate
	// is measured against it.
	GetWindowClientSize(window, width, height);
	// GLFW moves the pointer only for a window with the X server's focus, which other test processes take: take
	// it back and retry until the pointer stays.
	auto read_at = [&](double x, double y) {
		MouseState state;
		PollUntil([&] {
			glfwFocusWindow(GetGLFWWindow(window));
			glfwSetCursorPos(GetGLFWWindow(window), x, y);
			Focus(window);
			// Read in the same pass that checks the pointer, so the state returned belongs to the
			// position that held.
			state = ReadMouse();
			double cx = -1, cy = -1;
			glfwGetCursorPos(GetGLFWWindow(window), &cx, &cy);
			return cx == x && cy == y;
		});
		return state;
	};
	MouseState top = read_at(10, 0);
	EXPECT_EQ(top.x, 10);
	// GLFW counts y downward from the top and the engine upward from the bottom, so y becomes
	// height - y: 0 gives height, and height gives 0.
	EXPECT_EQ(top.y, height);
	MouseState bottom = read_at(150, height);
	EXPECT_EQ(bottom.x, 150);
	EXPECT_EQ(bottom.y, 0);
	DestroyWindow(window);
}

TEST_F(InputTest, ButtonsStayHiddenForThreeReadsAfterFocusReturns) {
	ASSERT_EQ(GetWindowInFocus(), nullptr);
	// This read without focus is what starts the hiding: the next three reads show no buttons and
	// the fourth does.
	EXPECT_TRUE(ReadMouse().button.none()); // no focus: all zero, counter set

	Window *window = FocusedWindow();
	// Asks GLFW directly. A ReadMouse while waiting for the press could use up the hidden reads
	// that are counted below.
	auto left = [&] { return glfwGetMouseButton(GetGLFWWindow(window), GLFW_MOUSE_BUTTON_LEFT); };
	Hold(
	    window, [&] { x11::SendButton(GetDisplay(), GetWindowHandle(window), 1, true); },
	    [&] { return left() == GLFW_PRESS; });
	ASSERT_EQ(left(), GLFW_PRESS);
	for (int read = 0; read < 3; ++read)
		EXPECT_FALSE(ReadMouse().button[MB_0]) << read;
	EXPECT_TRUE(ReadMouse().button[MB_0]);

	Mouse mouse("default");
	mouse.Update();
	EXPECT_TRUE(mouse.Pressed(MB_0)); // the first update compares against all zero
	mouse.Update();
	EXPECT_FALSE(mouse.Pressed(MB_0));
	EXPECT_TRUE(mouse.Down(MB_0));
	x11::SendButton(GetDisplay(), GetWindowHandle(window), 1, false);
	PollUntil([&] { return left() == GLFW_RELEASE; });
	// Polling may have let another window take the focus. Without it the mouse reads all zero,
	// which would look like a release too.
	Focus(window);
	mouse.Update();
	EXPECT_TRUE(mouse.Released(MB_0));
	DestroyWindow(window);
}

TEST_F(InputTest, KeyboardOfTheWindowInFocus) {
	EXPECT_TRUE(ReadKeyboard().key.none()); // no window in focus
	Window *window = FocusedWindow();
	Hold(
	    window,
	    [&] {
		    x11::SendKey(GetDisplay(), GetWindowHandle(window), XK_a, true);
		    x11::SendKey(GetDisplay(), GetWindowHandle(window), XK_Shift_L, true);
	    },
	    [&] {
		    return glfwGetKey(GetGLFWWindow(window), GLFW_KEY_A) == GLFW_PRESS &&
		           glfwGetKey(GetGLFWWindow(window), GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS;
	    });

	Keyboard keyboard("default");
	keyboard.Update();
	EXPECT_TRUE(keyboard.Pressed(K_A));
	EXPECT_TRUE(keyboard.Down(K_LShift));
	EXPECT_EQ(keyboard.GetState().key.count(), 2u);
	keyboard.Update();
	EXPECT_FALSE(keyboard.Pressed(K_A));
	EXPECT_TRUE(keyboard.Down(K_A));

	x11::SendKey(GetDisplay(), GetWindowHandle(window), XK_a, false);
	x11::SendKey(GetDisplay(), GetWindowHandle(window), XK_Shift_L, false);
	// Shift's release is sent last and events from one sender arrive in order, so once it is seen,
	// A's release has been handled as well.
	PollUntil([&] { return glfwGetKey(GetGLFWWindow(window), GLFW_KEY_LEFT_SHIFT) == GLFW_RELEASE; });
	Focus(window);
	keyboard.Update();
	EXPECT_TRUE(keyboard.Released(K_A));
	DestroyWindow(window);
	// Destroying the window leaves none in focus, so no key may stay down.
	EXPECT_TRUE(ReadKeyboard().key.none());
}
