// Windows and monitors on GLFW. A Window* is the GLFW window itself and a Monitor* the GLFW monitor: the engine
// keeps no window object of its own. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/math/rect.h"
#include "foundation/math/vector.h"
#include "foundation/signal.h"

struct GLFWwindow;

namespace qv {

struct Window;
struct Monitor;

// Process-wide, applied to windows created afterwards: 0 scales windows to the monitor, 1 does not.
enum HiDPIMode : uint8_t { HDM_On = 0, HDM_Off = 1 };

void SetHiDPIMode(HiDPIMode mode);
HiDPIMode GetHiDPIMode();

// How NewWindow creates a window; 4 + n is full screen on monitor n of GetMonitors, for any n.
enum WindowVisibility : int {
	WV_Windowed = 0,
	WV_Undecorated = 1,
	WV_Fullscreen = 2,
	WV_Hidden = 3,
	WV_FullscreenMonitor1 = 4,
	WV_FullscreenMonitor2 = 5,
	WV_FullscreenMonitor3 = 6,
};

enum MonitorRotation : uint8_t { MR_0 = 1, MR_90 = 2, MR_180 = 4, MR_270 = 8 };

struct MonitorMode {
	std::string name; // "<width>x<height> <rate>Hz"
	Rect<int> rect = {0, 0, 0, 0};
	int frequency = 0;
	MonitorRotation rotation = MR_0;
	uint8_t supported_rotations = MR_0; // set of MR_ bits
};

// The layout of GLFW's image record: width x height RGBA8 pixels from the top-left corner.
struct Icon {
	int width = 0;
	int height = 0;
	unsigned char *pixels = nullptr;
};

// Emitted for every window created, on focus changes (and once for a visible window at creation), and by
// DestroyWindow or a close request from the user.
extern Signal<void(const Window *)> new_window_signal;
extern Signal<void(const Window *, bool)> window_focus_signal;
extern Signal<void(const Window *)> destroy_window_signal;
// Emitted by WindowSystemShutdown before GLFW takes the windows and the display connection down: the renderer
// stops on it.
extern Signal<void()> window_system_shutdown_signal;

void WindowSystemInit();
void WindowSystemShutdown();
// Polls the events of every window; all window and input callbacks run inside this call.
bool UpdateWindow(const Window *window);
// The X11 display, which the kit needs to create its own GL context on our client-API-less windows.
void *GetDisplay();

std::vector<Monitor *> GetMonitors();
bool IsPrimaryMonitor(const Monitor *monitor);
bool IsMonitorConnected(const Monitor *monitor); // reads nothing at the address; false with the system down
std::string GetMonitorName(const Monitor *monitor);
Rect<int> GetMonitorRect(const Monitor *monitor);
tVec2<int> GetMonitorSizeMM(const Monitor *monitor);
bool GetMonitorModes(const Monitor *monitor, std::vector<MonitorMode> &modes);

// The largest side of a window, in screen coordinates. X carries window sizes in 16 bits, and GLFW multiplies a
// new window's size by the content scale before it sends it: this leaves room for any scale below 4 (at 4 the
// side would wrap to 0 and the server refuse the window, which then fails as any refused window does).
constexpr int kMaxWindowSide = 16384;

// bpp is not used. Null on failure, with nothing emitted: a side below 1 or above kMaxWindowSide is refused with
// an error logged.
Window *NewWindow(int width, int height, int bpp, WindowVisibility visibility);
Window *NewWindow(const char *title, int width, int height, int bpp, WindowVisibility visibility);
// At the size of the monitor's video mode number mode_index; the rotation is not used.
Window *NewFullscreenWindow(const Monitor *monitor, int mode_index, MonitorRotation rotation);
Window *NewFullscreenWindow(const char *title, const Monitor *monitor, int mode_index, MonitorRotation rotation);
Window *NewWindowFrom(void *native_handle); // not available on this platform: null
bool DestroyWindow(Window *window);
// Whether window is an address a window maker handed out and DestroyWindow has not destroyed yet (a window the user
// closed is still live). Reads nothing at the address.
bool IsLiveWindow(const Window *window);

bool IsWindowOpen(const Window *window);
void *GetWindowHandle(const Window *window); // the X11 window
bool GetWindowClientSize(const Window *window, int &width, int &height);
bool SetWindowClientSize(Window *window, int width, int height); // false for a size NewWindow refuses
bool GetWindowFrameBufferSize(const Window *window, int &width, int &height);
tVec2<float> GetWindowContentScale(const Window *window);
bool GetWindowTitle(const Window *window, std::string &title);
bool SetWindowTitle(Window *window, const std::string &title);
void ShowWindow(Window *window);
void HideWindow(Window *window);
bool WindowHasFocus(const Window *window);
const Window *GetWindowInFocus();
tVec2<int> GetWindowPos(const Window *window);
bool SetWindowPos(Window *window, const tVec2<int> &position);

// Cursor mode of the window in focus; nothing when no window has focus.
void ShowCursor();
void HideCursor();
void DisableCursor();

void SetWindowIcon(const Window *window, int count, const Icon *icons); // count 0 restores the default icon
void CenterWindow(Window *window);                                      // on the primary monitor

using WindowDropCallback = std::function<void(const Window *window, int count, const char **paths)>;
using WindowRefreshCallback = std::function<void(const Window *window)>;
void SetWindowDropCallback(const Window *window, WindowDropCallback callback);
void SetWindowRefreshCallback(const Window *window, WindowRefreshCallback callback);

GLFWwindow *GetGLFWWindow(const Window *window);

} // namespace qv
