/*
 * Swaps Xlib's process-wide error handler for one that logs and returns, and puts the old one back
 * later; the window probe relies on it, since asking about a missing window itself raises an X
 * error.
 */
#include "platform/glfw/x11_errors.h"

#include <cstdio>

#include <X11/Xlib.h>

#include "foundation/log.h"

namespace qv {

namespace {

XErrorHandler previous_handler = nullptr;
bool installed = false;

// Runs inside Xlib: it may not send requests, only read Xlib's own error texts.
int LogXError(Display *display, XErrorEvent *event) {
	char text[256] = {}, request[64] = {}, number[16];
	XGetErrorText(display, event->error_code, text, sizeof(text));
	std::snprintf(number, sizeof(number), "%d", int(event->request_code));
	// The database is keyed by text; the number doubles as the default, so opcode 130 without an
	// entry prints as "130".
	XGetErrorDatabaseText(display, "XRequest", number, number, request, sizeof(request));
	char message[512];
	std::snprintf(message, sizeof(message), "X error %s on request %s (resource 0x%lx)", text, request,
	              event->resourceid);
	error(message);
	return 0;
}

} // namespace

void InstallXErrorHandler() {
	// Saving twice would record LogXError as the previous handler, and restoring would then leave
	// it installed.
	if (installed)
		return;
	previous_handler = XSetErrorHandler(LogXError);
	installed = true;
}

void RestoreXErrorHandler() {
	if (!installed)
		return;
	XSetErrorHandler(previous_handler);
	previous_handler = nullptr;
	installed = false;
}

bool XWindowExists(void *display, unsigned long window) {
	XWindowAttributes attributes;
	return display && XGetWindowAttributes(static_cast<Display *>(display), window, &attributes) != 0;
}

} // namespace qv
