/*
 * Posts synthetic close, button and key events to a window, reads a window's width, and provokes
 * requests the X server refuses. Window handles travel as pointers holding the id, which xid()
 * turns back. To count refusals, save CurrentErrorHandler(), install CountingErrorHandler() before
 * the request and restore the saved one afterwards.
 */
#include "x11_events.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <cstdint>

namespace x11 {

static ::Window xid(void *window) { return static_cast<::Window>(reinterpret_cast<uintptr_t>(window)); }

// The server hands the event to clients that selected an event in mask; an empty mask goes to the
// window's creator instead, which is how a close request arrives.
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
	// Failure raises an X error too, so -1 is reached when the error handler returns; Xlib's
	// default one exits the process.
	if (!XGetWindowAttributes(static_cast<Display *>(display), xid(window), &attributes))
		return -1;
	return attributes.width;
}

unsigned long ChangePropertyOfAGoneWindow(void *display_) {
	auto display = static_cast<Display *>(display_);
	const ::Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
	XDestroyWindow(display, gone);
	const unsigned char value = 1;
	XChangeProperty(display, gone, XA_CUT_BUFFER0, XA_STRING, 8, PropModeReplace, &value, 1);
	// Waits until the server has handled the queued requests, so the error reaches the handler
	// before the id is returned.
	XSync(display, False);
	return gone;
}

static int counted_errors = 0;
static int CountError(Display *, XErrorEvent *) { return ++counted_errors, 0; }

void *CurrentErrorHandler() {
	// Xlib has no getter, so the handler is swapped out to learn it and put straight back; Xlib's
	// default is active in between.
	XErrorHandler current = XSetErrorHandler(nullptr);
	XSetErrorHandler(current);
	return reinterpret_cast<void *>(current);
}

void *CountingErrorHandler() { return reinterpret_cast<void *>(CountError); }
int CountedErrors() { return counted_errors; }
void SetErrorHandler(void *handler) { XSetErrorHandler(reinterpret_cast<XErrorHandler>(handler)); }

static XID foreign_id = 0;
static XID (*own_allocator)(Display *) = nullptr;
static XID ForeignId(Display *) { return foreign_id; }

// The last id of a neighbouring client's range: the server refuses it, and no client gets that far.
void HandOutForeignIds(void *display_) {
	auto display = static_cast<Display *>(display_);
	// Flipping the bit above the mask moves to the neighbouring range and setting the mask bits
	// picks its last id: base 0x400000 with mask 0x1fffff gives 0x600000, then 0x7fffff.
	foreign_id = (display->resource_base ^ (display->resource_mask + 1)) | display->resource_mask;
	// Kept for StopForeignIds(); a second call before that would save ForeignId here and lose the
	// real allocator.
	own_allocator = display->resource_alloc;
	display->resource_alloc = ForeignId;
}

void StopForeignIds(void *display) { static_cast<Display *>(display)->resource_alloc = own_allocator; }

} // namespace x11
