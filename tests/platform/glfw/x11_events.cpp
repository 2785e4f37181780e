#include "x11_events.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace x11 {

static ::Window xid(void *window) { return static_cast<::Window>(reinterpret_cast<uintptr_t>(window)); }

static void Send(Display *display, ::Window window, XEvent &event, long mask) {
	XSendEvent(display, window, False, mask, &event);
	XFlush(display);
}

void SendCloseRequest(void *display_, void *window) {
	auto display = static_cast<Display *>(display_);
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = xid(window);
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	Send(display, xid(window), event, NoEventMask);
}

void SendButton(void *display_, void *window, unsigned button, bool pressed) {
	auto display = static_cast<Display *>(display_);
	XEvent event = {};
	event.xbutton.type = pressed ? ButtonPress : ButtonRelease;
	event.xbutton.display = display;
	event.xbutton.window = xid(window);
	event.xbutton.root = DefaultRootWindow(display);
	event.xbutton.button = button;
	event.xbutton.same_screen = True;
	event.xbutton.time = CurrentTime;
	Send(display, xid(window), event, pressed ? ButtonPressMask : ButtonReleaseMask);
}

void SendKey(void *display_, void *window, unsigned long keysym, bool pressed) {
	auto display = static_cast<Display *>(display_);
	XEvent event = {};
	event.xkey.type = pressed ? KeyPress : KeyRelease;
	event.xkey.display = display;
	event.xkey.window = xid(window);
	event.xkey.root = DefaultRootWindow(display);
	event.xkey.keycode = XKeysymToKeycode(display, keysym);
	event.xkey.same_screen = True;
	event.xkey.time = CurrentTime;
	Send(display, xid(window), event, pressed ? KeyPressMask : KeyReleaseMask);
}

int GetWidth(void *display, void *window) {
	XWindowAttributes attributes = {};
	if (!XGetWindowAttributes(static_cast<Display *>(display), xid(window), &attributes))
		return -1;
	return attributes.width;
}

} // namespace x11
