/*
 * Wraps GLFW windows and monitors on X11 behind opaque pointers, which are the GLFW pointers
 * themselves after a cast, and tracks which windows exist, which are open and which one has the
 * focus. Creation checks the size, builds the window, records it and then emits the signals; event
 * polling runs the callbacks that update the focus and announce a close request. A closed window
 * leaves the open list but stays alive until DestroyWindow or shutdown, so the two lists can
 * differ. WindowSystemInit has to run before a window is made.
 */
#include "platform/glfw/window_system.h"

#include <algorithm>
#include <map>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "foundation/assert.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "platform/glfw/x11_errors.h"

namespace qv {

Signal<void(const Window *)> new_window_signal;
Signal<void(const Window *, bool)> window_focus_signal;
// Can be emitted twice for one window, at the close request and again in DestroyWindow, so
// listeners must accept a window they have already let go.
Signal<void(const Window *)> destroy_window_signal;
Signal<void()> window_system_shutdown_signal;

// Read when a window is created; a change leaves existing windows as they are.
static HiDPIMode g_hi_dpi_mode = HDM_On;
static bool glfw_initialized = false;
// Kept up to date by the focus callback and cleared when its window is destroyed. Input readers
// and cursor functions depend on it and treat null as no focus.
static const Window *window_in_focus = nullptr;
static std::vector<const Window *> open_window_list;
static std::map<const Window *, WindowDropCallback> drop_callbacks;
static std::map<const Window *, WindowRefreshCallback> refresh_callbacks;

// Windows created and not yet destroyed, so that shutdown can free the title cells of the ones GLFW takes down.
static std::vector<const Window *> live_windows;

static Signal<void(const Window *)>::Connection open_list_on_new, open_list_on_destroy;

// Held as the GLFW user pointer: GLFW's own title can only be written.
struct WindowTitleCell {
	std::string title;
};

// No wrapper object exists: a Window pointer is the GLFW pointer under another type, so null stays
// null. The const is cast away because GLFW takes non-const pointers even for queries.
static GLFWwindow *glfw(const Window *window) { return reinterpret_cast<GLFWwindow *>(const_cast<Window *>(window)); }
static GLFWmonitor *glfw(const Monitor *monitor) {
	return reinterpret_cast<GLFWmonitor *>(const_cast<Monitor *>(monitor));
}
static Window *as_window(GLFWwindow *window) { return reinterpret_cast<Window *>(window); }

// Asks GLFW for the pointer, so the window must still be alive, and created by CreateWindow, which
// stores the cell.
static WindowTitleCell *title_cell(const Window *window) {
	return static_cast<WindowTitleCell *>(glfwGetWindowUserPointer(glfw(window)));
}

void SetHiDPIMode(HiDPIMode mode) { g_hi_dpi_mode = mode; }
HiDPIMode GetHiDPIMode() { return g_hi_dpi_mode; }

static void ErrorCallback(int code, const char *description) { error(description); }

static void ConnectWindowSystemSignals() {
	open_list_on_new = new_window_signal.Connect([](const Window *window) {
		// Keeps each window in the list once, so that a single erase is enough to remove it.
		if (std::find(open_window_list.begin(), open_window_list.end(), window) == open_window_list.end())
			open_window_list.push_back(window);
	});
	open_list_on_destroy = destroy_window_signal.Connect([](const Window *window) {
		auto i = std::find(open_window_list.begin(), open_window_list.end(), window);
		// A window that was closed first is already gone from the list when DestroyWindow emits
		// the signal again.
		if (i != open_window_list.end())
			open_window_list.erase(i);
	});
}

// Forgets the connections too: a later call must not disconnect a listener that reuses their memory.
static void DisconnectWindowSystemSignals() {
	new_window_signal.Disconnect(std::exchange(open_list_on_new, {}));
	destroy_window_signal.Disconnect(std::exchange(open_list_on_destroy, {}));
}

void WindowSystemInit() {
	// GLFW allows this before glfwInit, and setting it first means that errors during
	// initialization are reported too.
	glfwSetErrorCallback(ErrorCallback);
	const int ret = glfwInit();
	if (ret != GLFW_TRUE)
		trigger_assert("platform/glfw/window_system.cpp", __LINE__, "WindowSystemInit", "ret == GLFW_TRUE",
		               "Failed to initialize window system");
	InstallXErrorHandler();
	// Connected before a window can be created, so the first one is listed as well.
	ConnectWindowSystemSignals();
	glfw_initialized = true;
}

void WindowSystemShutdown() {
	window_system_shutdown_signal.Emit(); // what still runs on a window stops while the window is there
	// Terminating destroys the windows still alive, without any signal: forget them so that readers running
	// later see no window instead of dead ones.
	for (const Window *window : live_windows)
		delete title_cell(window);
	// The cells had to be freed before glfwTerminate, while GLFW could still return the user
	// pointers. With the list empty, a late DestroyWindow on one of these windows returns early.
	live_windows.clear();
	glfwTerminate();
	DisconnectWindowSystemSignals();
	// Cleared by hand because glfwTerminate emits no destroy signal that would empty it.
	open_window_list.clear();
	window_in_focus = nullptr;
	drop_callbacks.clear();
	refresh_callbacks.clear();
	RestoreXErrorHandler(); // after the errors of GLFW's own shutdown
	glfw_initialized = false;
}

// Handles the pending events of every window, not just the one passed. The focus, close, scroll,
// character, drop and refresh callbacks run inside this call, so the state they keep is current
// when it returns.
bool UpdateWindow(const Window *) {
	glfwPollEvents();
	return true;
}

void *GetDisplay() { return glfw_initialized ? glfwGetX11Display() : nullptr; }

//
std::vector<Monitor *> GetMonitors() {
	int count = 0;
	GLFWmonitor **monitors = glfwGetMonitors(&count);
	std::vector<Monitor *> out;
	// The array belongs to GLFW and can be null when no monitor is found, so the pointers are
	// copied into a vector of our own.
	for (int i = 0; monitors && i < count; ++i)
		out.push_back(reinterpret_cast<Monitor *>(monitors[i]));
	return out;
}

// Without the null test, a null monitor would count as primary when GLFW has no monitor and
// returns null as well.
bool IsPrimaryMonitor(const Monitor *monitor) { return monitor && glfwGetPrimaryMonitor() == glfw(monitor); }

bool IsMonitorConnected(const Monitor *monitor) {
	// GLFW cannot list monitors before it is initialized or after it is terminated.
	if (!monitor || !glfw_initialized)
		return false;
	const auto monitors = GetMonitors();
	// Compares addresses and never looks inside the monitor, so a pointer to an unplugged one can
	// be passed.
	return std::find(monitors.begin(), monitors.end(), monitor) != monitors.end();
}

std::string GetMonitorName(const Monitor *monitor) {
	const char *name = monitor ? glfwGetMonitorName(glfw(monitor)) : nullptr;
	return name ? name : "";
}

Rect<int> GetMonitorRect(const Monitor *monitor) {
	if (!monitor)
		return {0, 0, 0, 0};
	const GLFWvidmode *mode = glfwGetVideoMode(glfw(monitor));
	if (!mode)
		return {0, 0, 0, 0};
	int x = 0, y = 0;
	glfwGetMonitorPos(glfw(monitor), &x, &y);
	// Left, top, right, bottom in desktop coordinates: a 1280x1024 monitor placed at (1920, 0)
	// gives {1920, 0, 3200, 1024}.
	return {x, y, x + mode->width, y + mode->height};
}

tVec2<int> GetMonitorSizeMM(const Monitor *monitor) {
	int width = 0, height = 0;
	if (monitor)
		glfwGetMonitorPhysicalSize(glfw(monitor), &width, &height);
	return {width, height};
}

bool GetMonitorModes(const Monitor *monitor, std::vector<MonitorMode> &modes) {
	int count = 0;
	const GLFWvidmode *glfw_modes = monitor ? glfwGetVideoModes(glfw(monitor), &count) : nullptr;
	// On failure the caller's vector is left as it was; on success its old content is replaced.
	if (!glfw_modes || count <= 0)
		return false;
	modes.resize(count);
	for (int i = 0; i < count; ++i) {
		const GLFWvidmode &m = glfw_modes[i];
		// Gives a name such as "1920x1080 60Hz". The position in the vector is the mode_index that
		// NewFullscreenWindow takes, as both go through GLFW's list in order.
		modes[i].name = format("%1x%2 %3Hz").arg(m.width).arg(m.height).arg(m.refreshRate).text;
		modes[i].rect = {0, 0, m.width, m.height};
		modes[i].frequency = m.refreshRate;
		modes[i].rotation = MR_0;
		modes[i].supported_rotations = MR_0;
	}
	return true;
}

//
static void WindowFocusCallback(GLFWwindow *glfw_window, int focused) {
	const Window *window = as_window(glfw_window);
	// The loss is applied only if this window still holds the focus. When focus moves from A to B
	// and the gain of B is handled first, the later loss of A must not clear B.
	if (focused == GLFW_TRUE)
		window_in_focus = window;
	else if (window_in_focus == window)
		window_in_focus = nullptr;
	// Emitted after window_in_focus is updated, so listeners that call GetWindowInFocus see the
	// new state.
	window_focus_signal.Emit(window, focused == GLFW_TRUE);
}

// The window stays alive until DestroyWindow; only the open-window list forgets it.
static void WindowCloseCallback(GLFWwindow *window) { destroy_window_signal.Emit(as_window(window)); }

// GLFW asserts on a negative side; X refuses a zero side and takes sides in 16 bits (see kMaxWindowSide).
static bool IsValidWindowSize(int width, int height) {
	if (width >= 1 && height >= 1 && width <= kMaxWindowSide && height <= kMaxWindowSide)
		return true;
	error(format("Invalid window size %1x%2: each side goes from 1 to %3")
	          .arg(width)
	          .arg(height)
	          .arg(kMaxWindowSide)
	          .c_str());
	return false;
}

static Window *CreateWindow(int width, int height, GLFWmonitor *monitor) {
	if (!IsValidWindowSize(width, height))
		return nullptr;
	// GLFW creates no OpenGL context for the window; whatever draws into it brings its own
	// graphics setup.
	glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
	glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
	// With a content scale of 2 on X11, a window asked for at 800x600 becomes 1600x1200 when this
	// is on.
	glfwWindowHint(GLFW_SCALE_TO_MONITOR, GetHiDPIMode() == HDM_On ? GLFW_TRUE : GLFW_FALSE);

	GLFWwindow *glfw_window = glfwCreateWindow(width, height, "Quorvel", monitor, nullptr);
	if (!glfw_window)
		return nullptr;
	// A window whose X window the server refused never reaches the window list or the kit.
	if (!XWindowExists(glfwGetX11Display(), glfwGetX11Window(glfw_window))) {
		// At this point the window has no title cell, is in no list and has been announced to no
		// listener, so destroying it is all the cleanup there is.
		glfwDestroyWindow(glfw_window);
		error("The window system could not create the window");
		return nullptr;
	}

	Window *window = as_window(glfw_window);
	// Set before the signals below, so a listener can already ask for the title. The cell is freed
	// in DestroyWindow or at shutdown.
	glfwSetWindowUserPointer(glfw_window, new WindowTitleCell{"Quorvel"});
	live_windows.push_back(window);
	glfwSetWindowFocusCallback(glfw_window, WindowFocusCallback);
	glfwSetWindowCloseCallback(glfw_window, WindowCloseCallback);

	// Comes before the focus report, so listeners learn of a window before they hear about its
	// focus.
	new_window_signal.Emit(window);
	// The focus callback was not yet installed while the window was being created, so the current
	// focus is read and reported once by hand. A window that starts hidden gets no such report.
	if (glfwGetWindowAttrib(glfw_window, GLFW_VISIBLE))
		WindowFocusCallback(glfw_window, glfwGetWindowAttrib(glfw_window, GLFW_FOCUSED));
	return window;
}

static void WarnIfNotInitialized() {
	if (!glfw_initialized)
		error("WindowSystemInit() was not called!");
}

Window *NewWindow(int width, int height, int bpp, WindowVisibility visibility) {
	WarnIfNotInitialized();
	// GLFW keeps hints from one creation to the next; without the reset, a window made after a
	// hidden one would be hidden too.
	glfwDefaultWindowHints();

	// A null monitor makes GLFW create an ordinary window instead of a fullscreen one.
	GLFWmonitor *monitor = nullptr;
	if (visibility == WV_Fullscreen) {
		monitor = glfwGetPrimaryMonitor();
	} else if (visibility >= WV_FullscreenMonitor1) {
		int count = 0;
		GLFWmonitor **monitors = glfwGetMonitors(&count);
		// Values from WV_FullscreenMonitor1 up count monitors: the next value gives index 1, the
		// second monitor, and null is returned if there is just one. Other visibility values must
		// therefore stay below WV_FullscreenMonitor1.
		const int index = visibility - WV_FullscreenMonitor1;
		if (!monitors || index >= count)
			return nullptr;
		monitor = monitors[index];
	} else if (visibility == WV_Hidden) {
		glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
	} else if (visibility == WV_Undecorated) {
		glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
	}
	return CreateWindow(width, height, monitor);
}

Window *NewWindow(const char *title, int width, int height, int bpp, WindowVisibility visibility) {
	// The window is created with the default title and renamed afterwards, so listeners of
	// new_window_signal do not see the requested title yet.
	Window *window = NewWindow(width, height, bpp, visibility);
	if (window)
		SetWindowTitle(window, title ? title : "");
	return window;
}

Window *NewFullscreenWindow(const Monitor *monitor, int mode_index, MonitorRotation rotation) {
	WarnIfNotInitialized();
	glfwDefaultWindowHints();

	if (!monitor)
		return nullptr;
	int count = 0;
	const GLFWvidmode *modes = glfwGetVideoModes(glfw(monitor), &count);
	// The count stays 0 when the list cannot be read, and an index outside it creates nothing.
	if (!modes || mode_index < 0 || mode_index >= count)
		return nullptr;
	return CreateWindow(modes[mode_index].width, modes[mode_index].height, glfw(monitor));
}

Window *NewFullscreenWindow(const char *title, const Monitor *monitor, int mode_index, MonitorRotation rotation) {
	Window *window = NewFullscreenWindow(monitor, mode_index, rotation);
	if (window)
		SetWindowTitle(window, title ? title : "");
	return window;
}

Window *NewWindowFrom(void *native_handle) {
	WarnIfNotInitialized();
	trigger_assert("platform/glfw/window_system.cpp", __LINE__, "NewWindowFrom", "false", "Unimplemented");
	return nullptr;
}

bool DestroyWindow(Window *window) {
	// A window that shutdown took down is already gone: touching it would be a use after free.
	auto live = std::find(live_windows.begin(), live_windows.end(), window);
	// Null also ends here, since it is never in the list, and destroying a window twice is a no-op
	// that returns true.
	if (live == live_windows.end())
		return true;
	destroy_window_signal.Emit(window); // after a close request this finds nothing left to remove
	drop_callbacks.erase(window);
	refresh_callbacks.erase(window);
	// GLFW drops a window's callbacks before destroying it, so no focus loss would arrive to clear
	// this.
	if (window_in_focus == window)
		window_in_focus = nullptr;
	// The cell is found through the window's user pointer, so it has to be freed before
	// glfwDestroyWindow.
	delete title_cell(window);
	live_windows.erase(live);
	glfwDestroyWindow(glfw(window));
	return true;
}

bool IsLiveWindow(const Window *window) {
	// Compares addresses without touching the window, so it can be asked about one that is already
	// destroyed.
	return window && std::find(live_windows.begin(), live_windows.end(), window) != live_windows.end();
}

//
bool IsWindowOpen(const Window *window) {
	// Turns false at the close request, while IsLiveWindow still says true until the window is
	// destroyed.
	return std::find(open_window_list.begin(), open_window_list.end(), window) != open_window_list.end();
}

void *GetWindowHandle(const Window *window) {
	// The X11 window id is a number carried in a pointer: convert it back to an integer and never
	// dereference it.
	return window ? reinterpret_cast<void *>(static_cast<uintptr_t>(glfwGetX11Window(glfw(window)))) : nullptr;
}

bool GetWindowClientSize(const Window *window, int &width, int &height) {
	// Leaves width and height untouched for a null window, whereas GetWindowFrameBufferSize sets
	// them to 0 first.
	if (!window)
		return false;
	glfwGetWindowSize(glfw(window), &width, &height);
	return true;
}

bool SetWindowClientSize(Window *window, int width, int height) {
	if (!window || !IsValidWindowSize(width, height))
		return false;
	glfwSetWindowSize(glfw(window), width, height);
	return true;
}

bool GetWindowFrameBufferSize(const Window *window, int &width, int &height) {
	width = height = 0;
	if (!window)
		return false;
	glfwGetFramebufferSize(glfw(window), &width, &height);
	return true;
}

tVec2<float> GetWindowContentScale(const Window *window) {
	float x = 0, y = 0;
	if (window)
		glfwGetWindowContentScale(glfw(window), &x, &y);
	return {x, y};
}

bool GetWindowTitle(const Window *window, std::string &title) {
	if (!window)
		return false;
	// Read from our own copy, which holds the last title set through SetWindowTitle or the default
	// from creation.
	title = title_cell(window)->title;
	return true;
}

bool SetWindowTitle(Window *window, const std::string &title) {
	if (!window)
		return false;
	glfwSetWindowTitle(glfw(window), title.c_str());
	// Keeps the copy in step with GLFW; a title set through GLFW directly would not show up in
	// GetWindowTitle.
	title_cell(window)->title = title;
	return true;
}

void ShowWindow(Window *window) {
	if (window)
		glfwShowWindow(glfw(window));
}

void HideWindow(Window *window) {
	if (window)
		glfwHideWindow(glfw(window));
}

bool WindowHasFocus(const Window *window) {
	// Asks GLFW for this window's state directly, while GetWindowInFocus returns what the focus
	// callbacks recorded.
	return window && glfwGetWindowAttrib(glfw(window), GLFW_FOCUSED) == GLFW_TRUE;
}

const Window *GetWindowInFocus() { return window_in_focus; }

tVec2<int> GetWindowPos(const Window *window) {
	int x = 0, y = 0;
	if (window)
		glfwGetWindowPos(glfw(window), &x, &y);
	return {x, y};
}

bool SetWindowPos(Window *window, const tVec2<int> &position) {
	if (!window)
		return false;
	glfwSetWindowPos(glfw(window), position.x, position.y);
	return true;
}

static void SetCursorMode(int mode) {
	// The mode belongs to the window that has the focus at the time of the call. Without one
	// nothing happens, and a window focused later keeps its own mode.
	if (window_in_focus)
		glfwSetInputMode(glfw(window_in_focus), GLFW_CURSOR, mode);
}

void ShowCursor() { SetCursorMode(GLFW_CURSOR_NORMAL); }
void HideCursor() { SetCursorMode(GLFW_CURSOR_HIDDEN); }
// Beyond hiding the cursor, this mode holds it in the window and lets its position run without
// limits.
void DisableCursor() { SetCursorMode(GLFW_CURSOR_DISABLED); }

void SetWindowIcon(const Window *window, int count, const Icon *icons) {
	if (!window || count < 0)
		return;
	std::vector<GLFWimage> images(count);
	for (int i = 0; i < count; ++i)
		images[i] = {icons[i].width, icons[i].height, icons[i].pixels};
	// GLFW copies the pixels during the call, so the icons need not outlive it. A count of 0
	// passes null and brings back the default icon.
	glfwSetWindowIcon(glfw(window), count, count ? images.data() : nullptr);
}

void CenterWindow(Window *window) {
	GLFWmonitor *monitor = glfwGetPrimaryMonitor();
	if (!window || !monitor)
		return;
	const GLFWvidmode *mode = glfwGetVideoMode(monitor);
	if (!mode)
		return;
	int mx = 0, my = 0, w = 0, h = 0;
	glfwGetMonitorPos(monitor, &mx, &my);
	glfwGetWindowSize(glfw(window), &w, &h);
	// The monitor's own position is added because window positions span the whole desktop. With
	// the primary monitor at x 1920 and 1920 wide, a window 800 wide lands at 1920 + (1920 - 800)
	// / 2 = 2480. A window wider than the monitor hangs over equally on both sides.
	glfwSetWindowPos(glfw(window), mx + (mode->width - w) / 2, my + (mode->height - h) / 2);
}

// GLFW takes a plain function pointer, so this one function serves all windows and finds the
// callback of each in the map. GLFW frees the paths after the call; a callback that needs them
// later must copy them.
static void GLFW_window_drop_cb_proxy(GLFWwindow *window, int count, const char **paths) {
	auto i = drop_callbacks.find(as_window(window));
	if (i != drop_callbacks.end() && i->second)
		i->second(as_window(window), count, paths);
}

static void GLFW_window_refresh_cb_proxy(GLFWwindow *window) {
	auto i = refresh_callbacks.find(as_window(window));
	// An empty callback is skipped, so setting one turns the notification off without removing the
	// proxy.
	if (i != refresh_callbacks.end() && i->second)
		i->second(as_window(window));
}

void SetWindowDropCallback(const Window *window, WindowDropCallback callback) {
	// Replaces an earlier callback for the same window; DestroyWindow and shutdown remove the
	// entry.
	drop_callbacks[window] = std::move(callback);
	if (window)
		glfwSetDropCallback(glfw(window), GLFW_window_drop_cb_proxy);
}

void SetWindowRefreshCallback(const Window *window, WindowRefreshCallback callback) {
	refresh_callbacks[window] = std::move(callback);
	if (window)
		glfwSetWindowRefreshCallback(glfw(window), GLFW_window_refresh_cb_proxy);
}

GLFWwindow *GetGLFWWindow(const Window *window) { return glfw(window); }

} // namespace qv
