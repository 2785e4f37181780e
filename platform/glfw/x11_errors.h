// X protocol errors on the window system's display connection. Xlib's default handler ends the process on the
// first one, which a script cannot catch: the window system puts a handler of its own in place for its lifetime,
// which logs the error and goes on.
#pragma once

namespace qv {

// The previous handler is kept and put back by RestoreXErrorHandler. A second install keeps the first one's.
void InstallXErrorHandler();
void RestoreXErrorHandler();

// Asks the server: GLFW hands back a window whose X window the server refused to create, since it checks only
// some of the requests that make it. The refusal itself is logged by the handler.
bool XWindowExists(void *display, unsigned long window);

} // namespace qv
