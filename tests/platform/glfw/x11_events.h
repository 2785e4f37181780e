// Events a window manager or the X server would send, posted to our windows through Xlib.
// Kept apart from the tests: Xlib's global names clash with the engine's.
#pragma once

namespace x11 {

// display and window are GetDisplay() and GetWindowHandle().
void SendCloseRequest(void *display, void *window);
void SendButton(void *display, void *window, unsigned button, bool pressed); // X11 buttons: 1 left, 4/5 wheel
void SendKey(void *display, void *window, unsigned long keysym, bool pressed);
int GetWidth(void *display, void *window); // -1 when the server does not know the window

} // namespace x11
