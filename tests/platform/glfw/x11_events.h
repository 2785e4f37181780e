// Events a window manager or the X server would send, posted to our windows through Xlib, and requests the server
// refuses. Kept apart from the tests: Xlib's global names clash with the engine's.
#pragma once

namespace x11 {

// display and window are GetDisplay() and GetWindowHandle().
void SendCloseRequest(void *display, void *window);
void SendButton(void *display, void *window, unsigned button, bool pressed); // X11 buttons: 1 left, 4/5 wheel
void SendKey(void *display, void *window, unsigned long keysym, bool pressed);
int GetWidth(void *display, void *window); // -1 when the server does not know the window

// A property change on a window that no longer exists, answered before this returns; gives that window's id.
unsigned long ChangePropertyOfAGoneWindow(void *display);

// Xlib's process-wide error handler: the one in place, and one that only counts the errors it receives.
void *CurrentErrorHandler();
void *CountingErrorHandler();
int CountedErrors();
void SetErrorHandler(void *handler);

// Until StopForeignIds, every id the display hands out for a new resource is one outside this client's range,
// which the server refuses.
void HandOutForeignIds(void *display);
void StopForeignIds(void *display);

} // namespace x11
