/*
 * Drives the GLFW window system against a live X server: start and shutdown, windows, focus,
 * cursor, monitors, callbacks and errors. Tests that check start or shutdown call WindowSystemInit
 * and WindowSystemShutdown themselves, while the TEST_F ones leave that to their fixture. Effects
 * are observed from several sides: the window signals, captured log lines, captured assertions,
 * and GLFW or X queries on the same window. Changes that pass through the X server arrive later,
 * so those tests poll before they check. Where real input would be needed, the installed GLFW
 * callback is fetched and called directly.
 */
#include "glfw_fixture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "foundation/assert.h"
#include "foundation/format.h"
#include "x11_events.h"

using namespace qv;

namespace {

// Everything the three window signals announce, in order.
struct SignalLog {
	std::vector<std::string> events;
	Signal<void(const Window *)>::Connection on_new, on_destroy;
	Signal<void(const Window *, bool)>::Connection on_focus;

	// The listeners capture this, so the object has to stay where it was built until the
	// destructor disconnects them.
	SignalLog() {
		on_new = new_window_signal.Connect([this](const Window *w) {
			// The title is read at the moment of the announcement, so the log shows what a
			// listener would see then, not what the window is called later.
			std::string title;
			GetWindowTitle(w, title);
			events.push_back("new " + title);
		});
		on_focus = window_focus_signal.Connect(
		    [this](const Window *, bool focused) { events.push_back(focused ? "focus" : "blur"); });
		on_destroy = destroy_window_signal.Connect([this](const Window *) { events.push_back("destroy"); });
	}
	~SignalLog() {
		// Without this the signals would go on calling lambdas that push into a destroyed vector.
		new_window_signal.Disconnect(on_new);
		window_focus_signal.Disconnect(on_focus);
		destroy_window_signal.Disconnect(on_destroy);
	}
};

// Engine assertions raised while it lives, as "source function condition message".
struct AssertCapture {
	// Static because the handler below captures nothing and so has no instance to write to.
	// Captures therefore share one list, and a new one empties it.
	static inline std::vector<std::string> raised;
	// Initialized before the constructor body runs, so it holds the handler that was in place
	// before the replacement.
	const assert_handler previous = trigger_assert;

	AssertCapture() {
		raised.clear();
		// Records and returns, so the code that raised the assertion carries on after it.
		trigger_assert = [](const char *source, int, const char *function, const char *condition, const char *message) {
			raised.push_back(std::string(source) + " " + function + " " + condition + " " + message);
		};
	}
	~AssertCapture() { trigger_assert = previous; }
};

} // namespace

TEST(HiDPIMode, StartsOnAndIsStored) {
	// Expects the initial value of a process-wide setting, so a test that runs earlier must not
	// leave it changed; this one puts HDM_On back at the end.
	EXPECT_EQ(GetHiDPIMode(), HDM_On);
	SetHiDPIMode(HDM_Off); // works with the window system down
	EXPECT_EQ(GetHiDPIMode(), HDM_Off);
	SetHiDPIMode(HDM_On);
}

TEST(WindowSystemDown, WindowCreationLogsAndFails) {
	LogCapture log;
	AssertCapture asserts;
	EXPECT_EQ(NewWindow(64, 64, 32, WV_Windowed), nullptr);
	EXPECT_EQ(NewFullscreenWindow(nullptr, 0, MR_0), nullptr);
	EXPECT_EQ(NewWindowFrom(nullptr), nullptr);
	// Counts the lines instead of looking for one, since each of the three entries has to log the
	// error itself.
	EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
	                        [](const LogLine &line) {
		                        return line.level == LL_Error && line.msg == "WindowSystemInit() was not called!";
	                        }),
	          3);
	EXPECT_EQ(GetDisplay(), nullptr);
}

// The default assertion handler returns, so the start goes on as if GLFW had started.
TEST(WindowSystemStart, FailingGLFWRaisesTheAssertionAndGoesOn) {
	// Copied into a string because the pointer from getenv may not outlive unsetenv.
	const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
	unsetenv("DISPLAY"); // GLFW cannot start without an X server
	LogCapture log;
	const size_t on_new = new_window_signal.GetListenerCount();
	{
		// The inner scope puts the previous assertion handler back as soon as the start has been
		// checked.
		AssertCapture asserts;
		WindowSystemInit();
		EXPECT_EQ(asserts.raised, (std::vector<std::string>{"platform/glfw/window_system.cpp WindowSystemInit "
		                                                    "ret == GLFW_TRUE Failed to initialize window system"}));
	}
	// Later tests need the X server again, so the variable is restored before any ASSERT can leave
	// the test.
	setenv("DISPLAY", display.c_str(), 1);
	ASSERT_FALSE(log.lines.empty());
	EXPECT_EQ(log.lines[0].level, LL_Error);
	EXPECT_NE(log.lines[0].msg.find("DISPLAY"), std::string::npos) << log.lines[0].msg; // GLFW's own description

	EXPECT_EQ(new_window_signal.GetListenerCount(), on_new + 1); // the open-window list is connected
	log.lines.clear();
	EXPECT_EQ(NewWindow(64, 64, 32, WV_Windowed), nullptr);
	// Creation fails because GLFW is down, not because the start was skipped: after a failed start
	// the system still counts as initialized.
	EXPECT_FALSE(log.Has(LL_Error, "WindowSystemInit() was not called!"));
	// Disconnects the open-window list that the failed start connected, so the next start begins
	// afresh.
	WindowSystemShutdown();
}

TEST_F(WindowSystemTest, NewWindowIsAnnouncedThenFocused) {
	SignalLog signals;
	Window *window = NewWindow("Game", 320, 240, 32, WV_Windowed);
	ASSERT_NE(window, nullptr);
	// Before any poll: the creation's own announcements only.
	// Xvfb focuses a new window, unless another test process's window has just taken the focus.
	ASSERT_EQ(signals.events.size(), 2u);
	// The announcement goes out before the caller's title is applied: listeners still see the
	// default one, while the query below gives "Game".
	EXPECT_EQ(signals.events[0], "new Quorvel");
	const bool focused = signals.events[1] == "focus";
	// The focus query has to agree with the event, whichever way the server decided.
	EXPECT_EQ(GetWindowInFocus(), focused ? window : nullptr);

	std::string title;
	EXPECT_TRUE(GetWindowTitle(window, title));
	EXPECT_EQ(title, "Game");
	EXPECT_TRUE(IsWindowOpen(window));

	int w = 0, h = 0;
	EXPECT_TRUE(GetWindowClientSize(window, w, h));
	EXPECT_EQ(w, 320);
	EXPECT_EQ(h, 240);
	// On X11 GLFW reports the framebuffer in the same pixels as the window, so both sizes match.
	EXPECT_TRUE(GetWindowFrameBufferSize(window, w, h));
	EXPECT_EQ(w, 320);
	EXPECT_EQ(h, 240);
	EXPECT_TRUE(DestroyWindow(window));
	EXPECT_EQ(signals.events.back(), "destroy");
	EXPECT_FALSE(IsWindowOpen(window));
	EXPECT_EQ(GetWindowInFocus(), nullptr);
}

TEST_F(WindowSystemTest, HiddenWindowIsNotFocusedAtCreation) {
	SignalLog signals;
	Window *window = NewWindow(64, 64, 32, WV_Hidden);
	ASSERT_NE(window, nullptr);
	// A hidden window gets neither a focus nor a blur event, just the announcement.
	EXPECT_EQ(signals.events, (std::vector<std::string>{"new Quorvel"}));
	EXPECT_EQ(GetWindowInFocus(), nullptr);
	EXPECT_FALSE(glfwGetWindowAttrib(GetGLFWWindow(window), GLFW_VISIBLE));
	ShowWindow(window);
	EXPECT_TRUE(glfwGetWindowAttrib(GetGLFWWindow(window), GLFW_VISIBLE));
	HideWindow(window);
	EXPECT_FALSE(glfwGetWindowAttrib(GetGLFWWindow(window), GLFW_VISIBLE));
	DestroyWindow(window);
}

TEST_F(WindowSystemTest, UndecoratedWindow) {
	Window *window = NewWindow(64, 64, 32, WV_Undecorated);
	ASSERT_NE(window, nullptr);
	EXPECT_FALSE(glfwGetWindowAttrib(GetGLFWWindow(window), GLFW_DECORATED));
	DestroyWindow(window);
}

TEST_F(WindowSystemTest, FullscreenRequestsOutsideTheMonitorListGiveNull) {
	SignalLog signals;
	const auto monitors = GetMonitors();
	ASSERT_FALSE(monitors.empty());
	// Any 4 + n names monitor n, however large n is.
	const WindowVisibility beyond_the_list[] = {WindowVisibility(WV_FullscreenMonitor1 + int(monitors.size())),
	                                            WindowVisibility(WV_FullscreenMonitor1 + 16)};
	for (WindowVisibility visibility : beyond_the_list)
		EXPECT_EQ(NewWindow(64, 64, 32, visibility), nullptr) << visibility;
	EXPECT_EQ(NewFullscreenWindow(nullptr, 0, MR_0), nullptr);
	int mode_count = 0;
	// A Monitor pointer is the GLFWmonitor pointer under another type, which is why casts like
	// this one work throughout these tests.
	glfwGetVideoModes(reinterpret_cast<GLFWmonitor *>(monitors[0]), &mode_count);
	// -1 and mode_count are the nearest values on either side of the valid range, 0 to mode_count
	// - 1.
	EXPECT_EQ(NewFullscreenWindow(monitors[0], -1, MR_0), nullptr);
	EXPECT_EQ(NewFullscreenWindow("Title", monitors[0], mode_count, MR_0), nullptr);
	// The refusals come before any announcement, so listeners never hear of a window that does not
	// exist.
	EXPECT_TRUE(signals.events.empty());
}

TEST_F(WindowSystemTest, FullscreenWindowOnAMonitor) {
	const auto monitors = GetMonitors();
	ASSERT_FALSE(monitors.empty());
	std::vector<MonitorMode> modes;
	ASSERT_TRUE(GetMonitorModes(monitors[0], modes));

	Window *window = NewFullscreenWindow("Full", monitors[0], 0, MR_90);
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(glfwGetWindowMonitor(GetGLFWWindow(window)), reinterpret_cast<GLFWmonitor *>(monitors[0]));
	std::string title;
	GetWindowTitle(window, title);
	EXPECT_EQ(title, "Full");
	DestroyWindow(window);

	// Mode rectangles start at 0, so ex and ey are the width and height. Asking for the size of
	// mode 0 gives the second way into full screen a size the monitor offers.
	window = NewWindow(modes[0].rect.ex, modes[0].rect.ey, 32, WV_FullscreenMonitor1);
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(glfwGetWindowMonitor(GetGLFWWindow(window)), reinterpret_cast<GLFWmonitor *>(monitors[0]));
	DestroyWindow(window);
}

TEST_F(WindowSystemTest, CloseRequestFromTheUser) {
	SignalLog signals;
	Window *window = NewWindow("Closing", 64, 64, 32, WV_Windowed);
	ASSERT_NE(window, nullptr);
	// The request travels through the X server, so nothing changes until a later poll delivers it.
	x11::SendCloseRequest(GetDisplay(), GetWindowHandle(window));
	PollUntil([&] { return !IsWindowOpen(window); });

	// Closing and destroying are separate steps: the request takes the window off the open list
	// and announces "destroy", but the object stays usable until DestroyWindow.
	EXPECT_FALSE(IsWindowOpen(window));
	// Focus changes from other test processes' windows may come in between.
	EXPECT_EQ(std::count(signals.events.begin(), signals.events.end(), "destroy"), 1);
	std::string title;
	EXPECT_TRUE(GetWindowTitle(window, title)); // still alive
	EXPECT_EQ(title, "Closing");
	EXPECT_TRUE(DestroyWindow(window));
	EXPECT_FALSE(IsWindowOpen(window));
}

TEST_F(WindowSystemTest, LosingFocusClearsOnlyTheFocusedWindow) {
	// Hidden windows get no focus from the server, so the calls below are the sole source of focus
	// events.
	Window *a = NewWindow(64, 64, 32, WV_Hidden);
	Window *b = NewWindow(64, 64, 32, WV_Hidden);
	ASSERT_TRUE(a && b);
	SignalLog signals;
	// One callback serves both windows: it is fetched from a and called for b as well, and tells
	// them apart by its GLFW window argument.
	auto focus = FocusCallbackOf(a);
	ASSERT_NE(focus, nullptr);

	focus(GetGLFWWindow(a), GLFW_TRUE);
	EXPECT_EQ(GetWindowInFocus(), a);
	// The blur is announced all the same, but the window in focus is cleared only if it is the one
	// that lost it.
	focus(GetGLFWWindow(b), GLFW_FALSE); // b was not in focus
	EXPECT_EQ(GetWindowInFocus(), a);
	focus(GetGLFWWindow(a), GLFW_FALSE);
	EXPECT_EQ(GetWindowInFocus(), nullptr);
	EXPECT_EQ(signals.events, (std::vector<std::string>{"focus", "blur", "blur"}));

	// Destroying the window in focus has to clear the focus too, or GetWindowInFocus would return
	// a dead pointer.
	focus(GetGLFWWindow(b), GLFW_TRUE);
	DestroyWindow(b);
	EXPECT_EQ(GetWindowInFocus(), nullptr);
	DestroyWindow(a);
}

TEST_F(WindowSystemTest, CursorModesFollowTheWindowInFocus) {
	ShowCursor(); // no window in focus: nothing
	HideCursor();
	DisableCursor();

	Window *window = NewWindow(64, 64, 32, WV_Hidden);
	ASSERT_NE(window, nullptr);
	// The cursor functions take no window; they act on the one in focus, so one is needed before
	// the modes can change.
	Focus(window);
	const struct {
		void (*set)();
		int mode;
	} cases[] = {
	    {HideCursor, GLFW_CURSOR_HIDDEN}, {DisableCursor, GLFW_CURSOR_DISABLED}, {ShowCursor, GLFW_CURSOR_NORMAL}};
	// ShowCursor comes last because normal is GLFW's initial mode: after the other two, reading it
	// back proves that the call did something.
	for (const auto &c : cases) {
		c.set();
		EXPECT_EQ(glfwGetInputMode(GetGLFWWindow(window), GLFW_CURSOR), c.mode);
	}
	DestroyWindow(window);
}

TEST_F(WindowSystemTest, TitleSizeAndPosition) {
	Window *window = NewWindow(200, 100, 32, WV_Windowed);
	ASSERT_NE(window, nullptr);
	EXPECT_TRUE(SetWindowTitle(window, "Renamed"));
	std::string title;
	GetWindowTitle(window, title);
	EXPECT_EQ(title, "Renamed");

	EXPECT_TRUE(SetWindowClientSize(window, 300, 150));
	// The server applies the new size in its own time. The checks after the poll repeat the
	// condition so that a failure reports the size actually seen.
	PollUntil([&] {
		int w = 0, h = 0;
		GetWindowClientSize(window, w, h);
		return w == 300 && h == 150;
	});
	int w = 0, h = 0;
	GetWindowClientSize(window, w, h);
	EXPECT_EQ(w, 300);
	EXPECT_EQ(h, 150);

	EXPECT_TRUE(SetWindowPos(window, {40, 30}));
	PollUntil([&] { return GetWindowPos(window).x == 40; });
	EXPECT_EQ(GetWindowPos(window).x, 40);
	EXPECT_EQ(GetWindowPos(window).y, 30);

	GLFWmonitor *primary = glfwGetPrimaryMonitor();
	const GLFWvidmode *mode = glfwGetVideoMode(primary);
	int mx = 0, my = 0;
	glfwGetMonitorPos(primary, &mx, &my);
	CenterWindow(window);
	// The monitor's origin plus half of the space left over, using the 300x150 size set above. On
	// a 1280x1024 monitor at 0,0 that is x = (1280 - 300) / 2 = 490 and y = (1024 - 150) / 2 =
	// 437.
	const int cx = mx + (mode->width - 300) / 2, cy = my + (mode->height - 150) / 2;
	PollUntil([&] { return GetWindowPos(window).x == cx; });
	EXPECT_EQ(GetWindowPos(window).x, cx);
	EXPECT_EQ(GetWindowPos(window).y, cy);

	const tVec2<float> scale = GetWindowContentScale(window);
	EXPECT_GT(scale.x, 0.f);
	EXPECT_GT(scale.y, 0.f);

	// 4 by 4 pixels with 4 bytes each, the RGBA layout GLFW takes for icons.
	unsigned char pixels[4 * 4 * 4] = {};
	const Icon icon = {4, 4, pixels};
	SetWindowIcon(window, 1, &icon);
	SetWindowIcon(window, 0, nullptr); // back to the default icon
	DestroyWindow(window);
}

TEST_F(WindowSystemTest, NativeHandlesAreTheX11Ones) {
	Window *window = NewWindow(64, 64, 32, WV_Windowed);
	ASSERT_NE(window, nullptr);
	ASSERT_NE(GetDisplay(), nullptr);
	// Asks the X server itself for the width, which gives 64 only if the display and the handle
	// both belong to this window.
	EXPECT_EQ(x11::GetWidth(GetDisplay(), GetWindowHandle(window)), 64);
	DestroyWindow(window);
}

TEST_F(WindowSystemTest, DropAndRefreshCallbacksReachTheirWindow) {
	Window *a = NewWindow(64, 64, 32, WV_Hidden);
	Window *b = NewWindow(64, 64, 32, WV_Hidden);
	ASSERT_TRUE(a && b);
	std::vector<std::string> seen;
	SetWindowDropCallback(a, [&](const Window *w, int count, const char **paths) {
		seen.push_back(std::string(w == a ? "a" : "?") + ":" + std::to_string(count) + ":" + paths[1]);
	});
	SetWindowRefreshCallback(b, [&](const Window *w) { seen.push_back(w == b ? "refresh b" : "?"); });

	// Setting a GLFW callback returns the one it replaces. That yields the engine's own function,
	// which can then be called without a real drag or repaint.
	auto drop = glfwSetDropCallback(GetGLFWWindow(a), nullptr);
	auto refresh = glfwSetWindowRefreshCallback(GetGLFWWindow(b), nullptr);
	ASSERT_TRUE(drop && refresh);
	// The second path holds the UTF-8 bytes of an accented letter, which must arrive unchanged.
	const char *paths[] = {"/tmp/one", "/tmp/d\xC3\xA9ux"};
	drop(GetGLFWWindow(a), 2, paths);
	drop(GetGLFWWindow(b), 2, paths); // b has no drop callback
	refresh(GetGLFWWindow(b));
	refresh(GetGLFWWindow(a));
	// Four calls leave two entries: a window without a callback of that kind ignores the event.
	EXPECT_EQ(seen, (std::vector<std::string>{"a:2:/tmp/d\xC3\xA9ux", "refresh b"}));
	DestroyWindow(a);
	DestroyWindow(b);
}

TEST_F(WindowSystemTest, Monitors) {
	const auto monitors = GetMonitors();
	ASSERT_FALSE(monitors.empty());
	// GLFW lists the primary monitor first, and GetMonitors keeps that order.
	EXPECT_TRUE(IsPrimaryMonitor(monitors[0]));
	for (Monitor *monitor : monitors) {
		auto glfw_monitor = reinterpret_cast<GLFWmonitor *>(monitor);
		EXPECT_TRUE(IsMonitorConnected(monitor));
		EXPECT_EQ(GetMonitorName(monitor), glfwGetMonitorName(glfw_monitor));

		int x = 0, y = 0;
		glfwGetMonitorPos(glfw_monitor, &x, &y);
		const GLFWvidmode *current = glfwGetVideoMode(glfw_monitor);
		ASSERT_NE(current, nullptr);
		const Rect<int> rect = GetMonitorRect(monitor);
		EXPECT_EQ(rect.sx, x);
		EXPECT_EQ(rect.sy, y);
		// The far corner is a position on the desktop, not a size: a monitor at x = 1920 that is
		// 1280 wide ends at 3200.
		EXPECT_EQ(rect.ex, x + current->width);
		EXPECT_EQ(rect.ey, y + current->height);

		// Whatever modes the server offers (Xvfb's are not hard-coded here), in GLFW's order.
		int count = 0;
		const GLFWvidmode *glfw_modes = glfwGetVideoModes(glfw_monitor, &count);
		std::vector<MonitorMode> modes(count + 3); // extra entries are dropped
		ASSERT_TRUE(GetMonitorModes(monitor, modes));
		ASSERT_EQ(modes.size(), size_t(count));
		for (int i = 0; i < count; ++i) {
			const GLFWvidmode &m = glfw_modes[i];
			// A 640 by 480 mode at 60 Hz is named "640x480 60Hz".
			EXPECT_EQ(modes[i].name, format("%1x%2 %3Hz").arg(m.width).arg(m.height).arg(m.refreshRate).text);
			EXPECT_EQ(modes[i].rect.sx, 0);
			EXPECT_EQ(modes[i].rect.sy, 0);
			EXPECT_EQ(modes[i].rect.ex, m.width);
			EXPECT_EQ(modes[i].rect.ey, m.height);
			EXPECT_EQ(modes[i].frequency, m.refreshRate);
			EXPECT_EQ(modes[i].rotation, MR_0);
			EXPECT_EQ(modes[i].supported_rotations, MR_0);
		}
		int mm_w = 0, mm_h = 0;
		glfwGetMonitorPhysicalSize(glfw_monitor, &mm_w, &mm_h);
		EXPECT_EQ(GetMonitorSizeMM(monitor).x, mm_w);
		EXPECT_EQ(GetMonitorSizeMM(monitor).y, mm_h);
	}
	int dummy = 0;
	// The address of an int is no monitor, so the answer has to come from comparing pointers with
	// the monitor list, not from reading through this one.
	EXPECT_FALSE(IsMonitorConnected(reinterpret_cast<Monitor *>(&dummy)));
}

// Null windows and monitors give each function's failure value instead of reaching GLFW.
TEST_F(WindowSystemTest, NullWindowAndMonitor) {
	// Values no function here would write, so they show whether an output was touched. On null the
	// client size leaves its outputs alone, while the framebuffer size sets them to 0.
	int w = 7, h = 9;
	EXPECT_FALSE(GetWindowClientSize(nullptr, w, h));
	EXPECT_EQ(w, 7);
	EXPECT_EQ(h, 9);
	EXPECT_FALSE(GetWindowFrameBufferSize(nullptr, w, h));
	EXPECT_EQ(w, 0);
	EXPECT_EQ(h, 0);
	EXPECT_FALSE(SetWindowClientSize(nullptr, 10, 10));
	std::string title = "kept";
	EXPECT_FALSE(GetWindowTitle(nullptr, title));
	EXPECT_EQ(title, "kept");
	EXPECT_FALSE(SetWindowTitle(nullptr, "x"));
	// Null counts as already destroyed, hence true where the other calls report failure.
	EXPECT_TRUE(DestroyWindow(nullptr));
	EXPECT_FALSE(IsWindowOpen(nullptr));
	EXPECT_EQ(GetWindowHandle(nullptr), nullptr);
	EXPECT_FALSE(WindowHasFocus(nullptr));
	EXPECT_EQ(GetWindowPos(nullptr).x, 0);
	EXPECT_FALSE(SetWindowPos(nullptr, {1, 1}));
	EXPECT_EQ(GetWindowContentScale(nullptr).x, 0.f);
	EXPECT_EQ(GetMonitorSizeMM(nullptr).x, 0);
	// These return nothing, so the test is that they come back and, as the last check shows, log
	// nothing.
	ShowWindow(nullptr);
	HideWindow(nullptr);
	CenterWindow(nullptr);
	SetWindowIcon(nullptr, 0, nullptr);
	SetWindowDropCallback(nullptr, [](const Window *, int, const char **) {});
	SetWindowRefreshCallback(nullptr, [](const Window *) {});

	const Rect<int> rect = GetMonitorRect(nullptr);
	EXPECT_EQ(rect.sx | rect.sy | rect.ex | rect.ey, 0);
	std::vector<MonitorMode> modes(2);
	EXPECT_FALSE(GetMonitorModes(nullptr, modes));
	// On failure the caller's vector keeps its two entries instead of being emptied.
	EXPECT_EQ(modes.size(), 2u);
	EXPECT_FALSE(IsPrimaryMonitor(nullptr));
	EXPECT_FALSE(IsMonitorConnected(nullptr));
	EXPECT_EQ(GetMonitorName(nullptr), "");
	EXPECT_TRUE(log.lines.empty());
}

// The sizes GLFW refuses are refused before they reach it (below); an attribute it does not know reaches it.
TEST_F(WindowSystemTest, GLFWErrorsReachTheLog) {
	Window *window = NewWindow(64, 48, 32, WV_Hidden);
	ASSERT_NE(window, nullptr);
	log.lines.clear();
	glfwGetWindowAttrib(GetGLFWWindow(window), 0);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, LL_Error);
	// GLFW's message quotes the unknown attribute as eight hex digits, so 0 appears as 0x00000000.
	EXPECT_NE(log.lines[0].msg.find("0x00000000"), std::string::npos) << log.lines[0].msg;
	DestroyWindow(window);
}

// GLFW asserts on a negative side and X ends the process on a zero one (GLFW scales a new window's size in
// floats first, so INT_MAX comes out as INT_MIN): each entry refuses such a size before GLFW sees it.
TEST_F(WindowSystemTest, SizesGLFWOrXCannotTakeAreRefused) {
	Window *live = NewWindow(64, 48, 32, WV_Hidden);
	ASSERT_NE(live, nullptr);
	// Connected after the live window was created, so an event in this log can come only from a
	// size that should have been refused.
	SignalLog signals;
	// Each bad value is tried as width and as height beside a valid side, so a check of one side
	// alone would be caught.
	const std::pair<int, int> refused[] = {{-1, 100},
	                                       {100, -1},
	                                       {INT_MIN, 100},
	                                       {100, INT_MIN},
	                                       {0, 100},
	                                       {100, 0},
	                                       {INT_MAX, 33},
	                                       {33, INT_MAX},
	                                       {kMaxWindowSide + 1, 100},
	                                       {100, kMaxWindowSide + 1}};
	// Each entry is wrapped to give true on success, so a single loop can run the 5 entries
	// through the 10 sizes.
	const std::pair<const char *, std::function<bool(int, int)>> entries[] = {
	    {"NewWindow", [](int w, int h) { return NewWindow(w, h, 32, WV_Windowed) != nullptr; }},
	    {"NewWindow hidden", [](int w, int h) { return NewWindow(w, h, 32, WV_Hidden) != nullptr; }},
	    {"NewWindow full screen", [](int w, int h) { return NewWindow(w, h, 32, WV_Fullscreen) != nullptr; }},
	    {"NewWindow titled", [](int w, int h) { return NewWindow("t", w, h, 32, WV_Windowed) != nullptr; }},
	    {"SetWindowClientSize", [&](int w, int h) { return SetWindowClientSize(live, w, h); }},
	};
	for (const auto &[name, entry] : entries)
		for (const auto &[w, h] : refused) {
			// Emptied before each call so that the message found belongs to this size and this
			// entry, not to an earlier one.
			log.lines.clear();
			EXPECT_FALSE(entry(w, h)) << name << " " << w << "x" << h;
			EXPECT_TRUE(log.Has(LL_Error,
			                    format("Invalid window size %1x%2: each side goes from 1 to 16384").arg(w).arg(h).text))
			    << name << " " << w << "x" << h;
		}
	EXPECT_TRUE(signals.events.empty());
	UpdateWindow(nullptr);
	// The refused resizes must have left the live window at its original size.
	int w = 0, h = 0;
	GetWindowClientSize(live, w, h);
	EXPECT_EQ(w, 64);
	EXPECT_EQ(h, 48);

	// The largest side is a size like any other.
	Window *wide = NewWindow(kMaxWindowSide, 1, 32, WV_Hidden);
	ASSERT_NE(wide, nullptr);
	GetWindowClientSize(wide, w, h);
	EXPECT_EQ(w, kMaxWindowSide);
	EXPECT_TRUE(SetWindowClientSize(live, 1, kMaxWindowSide));
	DestroyWindow(wide);
	DestroyWindow(live);
}

// Xlib's default handler ends the process on an X error: while the window system runs, its own handler logs the
// error; GLFW's handlers during its calls do not displace it, and shutdown puts back the one it found.
TEST(WindowSystemXErrors, AreLoggedWhileTheSystemRuns) {
	void *const before = x11::CurrentErrorHandler();
	// Installed before the start, so it is the handler the window system finds and has to put back
	// at shutdown.
	x11::SetErrorHandler(x11::CountingErrorHandler());
	LogCapture log;
	WindowSystemInit();
	Window *window = NewWindow(64, 48, 32, WV_Windowed);
	ASSERT_NE(window, nullptr);
	// Gives GLFW work to do first, so the error below also shows that the engine's handler is
	// still in place after GLFW's calls.
	SetWindowClientSize(window, 80, 60);
	UpdateWindow(window);
	const int counted = x11::CountedErrors();
	log.lines.clear();
	const unsigned long gone = x11::ChangePropertyOfAGoneWindow(GetDisplay());
	// An unchanged count means the error did not reach the handler underneath; the single log line
	// shows where it went instead.
	EXPECT_EQ(x11::CountedErrors(), counted);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, LL_Error);
	char expected[128];
	std::snprintf(expected, sizeof(expected),
	              "X error BadWindow (invalid Window parameter) on request X_ChangeProperty (resource 0x%lx)", gone);
	EXPECT_EQ(log.lines[0].msg, expected);
	DestroyWindow(window);
	WindowSystemShutdown();
	EXPECT_EQ(x11::CurrentErrorHandler(), x11::CountingErrorHandler());
	// The counting handler was this test's own, so the one found at the beginning goes back last.
	x11::SetErrorHandler(before);
}

// A window whose X window the server refused (here: its id is not this client's) comes back from GLFW all the
// same; it is no window: null, nothing announced, so no later call reaches it.
TEST_F(WindowSystemTest, AWindowTheServerRefusedIsNull) {
	SignalLog signals;
	x11::HandOutForeignIds(GetDisplay());
	Window *refused = NewWindow("refused", 64, 48, 32, WV_Windowed);
	// Has to come before the next creation, or that window would be refused as well.
	x11::StopForeignIds(GetDisplay());
	EXPECT_EQ(refused, nullptr);
	EXPECT_TRUE(signals.events.empty());
	EXPECT_TRUE(log.Has(LL_Error, "The window system could not create the window"));
	EXPECT_EQ(GetWindowInFocus(), nullptr);
	// A refusal must not spoil the window system: the following window is created normally.
	Window *next = NewWindow(64, 48, 32, WV_Hidden);
	EXPECT_NE(next, nullptr);
	DestroyWindow(next);
}

TEST_F(WindowSystemTest, NewWindowFromIsUnavailable) {
	AssertCapture asserts;
	// Not null, so the failure is not a null check at work. The value 1 is no usable address and
	// must not be read through.
	EXPECT_EQ(NewWindowFrom(reinterpret_cast<void *>(1)), nullptr);
	EXPECT_EQ(asserts.raised,
	          (std::vector<std::string>{"platform/glfw/window_system.cpp NewWindowFrom false Unimplemented"}));
	EXPECT_TRUE(log.lines.empty());
}

TEST(WindowSystemShutdown, ForgetsWindowsGLFWTookDown) {
	WindowSystemInit();
	Window *window = NewWindow(64, 64, 32, WV_Windowed);
	ASSERT_NE(window, nullptr);
	// The server may give the focus to another window, so it is set here to make sure that
	// shutdown has something to clear.
	Focus(window);
	ASSERT_EQ(GetWindowInFocus(), window);
	int drops = 0;
	SetWindowDropCallback(window, [&](const Window *, int, const char **) { ++drops; });
	// Fetched while GLFW is still running, since GLFW functions other than a few need it
	// initialized.
	auto drop = glfwSetDropCallback(GetGLFWWindow(window), nullptr);
	ASSERT_NE(drop, nullptr);
	WindowSystemShutdown();
	EXPECT_EQ(GetWindowInFocus(), nullptr);
	EXPECT_FALSE(IsWindowOpen(window));
	drop(GetGLFWWindow(window), 0, nullptr); // looks the dead window up only: its callback is gone
	EXPECT_EQ(drops, 0);
	EXPECT_TRUE(DestroyWindow(window)); // already gone with GLFW: nothing to do

	// The signals are connected to the open-window list again by the next start.
	WindowSystemInit();
	window = NewWindow(64, 64, 32, WV_Hidden);
	EXPECT_TRUE(IsWindowOpen(window));
	DestroyWindow(window);
	EXPECT_FALSE(IsWindowOpen(window));
	WindowSystemShutdown();
}

// A second shutdown has nothing left to disconnect: it must not take listeners connected since then.
TEST(WindowSystemShutdown, SecondShutdownLeavesLaterListenersAlone) {
	WindowSystemInit();
	WindowSystemShutdown();
	// Taken after the first shutdown, so these counts hold just the listeners that do not belong
	// to the window system.
	const size_t on_new = new_window_signal.GetListenerCount(), on_destroy = destroy_window_signal.GetListenerCount();
	// Connects a number of listeners to each signal, so that a leftover connection disconnected a
	// second time would be likely to hit one of them and lower the count.
	ManyListeners later_on_destroy(destroy_window_signal), later_on_new(new_window_signal);
	WindowSystemShutdown();
	EXPECT_EQ(new_window_signal.GetListenerCount(), on_new + later_on_new.connections.size());
	EXPECT_EQ(destroy_window_signal.GetListenerCount(), on_destroy + later_on_destroy.connections.size());
}
