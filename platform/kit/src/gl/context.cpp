// The GL 4.5 core context, made through EGL on the caller's X11 window (windows come without a client
// API). eglGetDisplay is the first EGL call: libepoxy's eglGetPlatformDisplay aborts the process when
// no display is known yet.
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

namespace qv::kit::gl {

namespace {

const EGLint kConfigAttributes[] = {EGL_SURFACE_TYPE,
                                    EGL_WINDOW_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_NONE};

const EGLint kContextAttributes[] = {
    EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};

// An initialised display that offers OpenGL, or EGL_NO_DISPLAY.
EGLDisplay open_display(void *native_display) {
	EGLDisplay display =
	    eglGetDisplay(native_display ? static_cast<EGLNativeDisplayType>(native_display) : EGL_DEFAULT_DISPLAY);
	if (display == EGL_NO_DISPLAY)
		return EGL_NO_DISPLAY;
	if (!eglInitialize(display, nullptr, nullptr))
		return EGL_NO_DISPLAY;
	if (!eglBindAPI(EGL_OPENGL_API)) {
		eglTerminate(display);
		return EGL_NO_DISPLAY;
	}
	return display;
}

// The default display stays open once it offers GL 4.5: EGL's own connection, which keeps the driver
// loaded instead of loading it again at every start-up after the last display was terminated.
bool probe_default_display() {
	EGLDisplay display = open_display(nullptr);
	if (display == EGL_NO_DISPLAY)
		return false;
	EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
	EGLConfig config;
	EGLint count = 0;
	bool ok = false;
	if (eglChooseConfig(display, attributes, &config, 1, &count) && count > 0) {
		EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, kContextAttributes);
		ok = context != EGL_NO_CONTEXT;
		if (ok)
			eglDestroyContext(display, context);
	}
	if (!ok)
		eglTerminate(display);
	return ok;
}

} // namespace

// Asked once: the answer does not change while the process runs.
bool egl_available() {
	static const bool available = probe_default_display();
	return available;
}

bool open_context(void *native_display, void *native_window) {
	Context &c = gl().egl;
	c.display = open_display(native_display);
	if (c.display == EGL_NO_DISPLAY) {
		warn("OpenGL: no EGL display with OpenGL");
		return false;
	}
	// The first configuration the window accepts: its visual decides which.
	EGLConfig configs[64];
	EGLint count = 0;
	eglChooseConfig(c.display, kConfigAttributes, configs, 64, &count);
	auto window = static_cast<EGLNativeWindowType>(reinterpret_cast<uintptr_t>(native_window));
	EGLConfig config = nullptr;
	for (EGLint i = 0; i < count && c.surface == EGL_NO_SURFACE; ++i) {
		c.surface = eglCreateWindowSurface(c.display, configs[i], window, nullptr);
		config = configs[i];
	}
	if (c.surface == EGL_NO_SURFACE) {
		warn("OpenGL: no EGL surface on the window (EGL error 0x%x)", eglGetError());
		close_context();
		return false;
	}
	c.context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, kContextAttributes);
	if (c.context == EGL_NO_CONTEXT || !eglMakeCurrent(c.display, c.surface, c.surface, c.context)) {
		warn("OpenGL: no GL 4.5 core context (EGL error 0x%x)", eglGetError());
		close_context();
		return false;
	}
	if (epoxy_gl_version() < 45) {
		warn("OpenGL: the context offers GL %d.%d, not 4.5", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
		close_context();
		return false;
	}
	return true;
}

// Terminating the display while the caller's X11 display is still open: left to process exit, EGL
// would tear it down after the window system closed that display.
void close_context() {
	Context &c = gl().egl;
	if (c.display != EGL_NO_DISPLAY) {
		eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
		if (c.context != EGL_NO_CONTEXT)
			eglDestroyContext(c.display, c.context);
		if (c.surface != EGL_NO_SURFACE)
			eglDestroySurface(c.display, c.surface);
		eglTerminate(c.display);
	}
	c = Context{};
}

void make_current() {
	Context &c = gl().egl;
	if (eglGetCurrentContext() != c.context)
		eglMakeCurrent(c.display, c.surface, c.surface, c.context);
}

void set_swap_interval(bool vsync) { eglSwapInterval(gl().egl.display, vsync ? 1 : 0); }

// The back buffer, resolved when it is multisampled, scaled to the window's size, then shown.
void present() {
	Gl &g = gl();
	// Blits obey the scissor.
	glDisable(GL_SCISSOR_TEST);
	g.cache.scissor = false;
	uint16_t w = g.back_buffer.width, h = g.back_buffer.height;
	if (g.back_resolve)
		glBlitNamedFramebuffer(g.back_fbo, g.back_resolve, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
	EGLint width = 0, height = 0;
	eglQuerySurface(g.egl.display, g.egl.surface, EGL_WIDTH, &width);
	eglQuerySurface(g.egl.display, g.egl.surface, EGL_HEIGHT, &height);
	if (width > 0 && height > 0 && w && h) {
		// An sRGB back buffer is copied as stored.
		glDisable(GL_FRAMEBUFFER_SRGB);
		bool same_size = width == w && height == h;
		glBlitNamedFramebuffer(shown_back_buffer(), 0, 0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
		                       same_size ? GL_NEAREST : GL_LINEAR);
		glEnable(GL_FRAMEBUFFER_SRGB);
	}
	eglSwapBuffers(g.egl.display, g.egl.surface);
}

} // namespace qv::kit::gl
