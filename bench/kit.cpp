// 10,000 small draws a frame through the kit on OpenGL, against the same draws in raw GL on a context of
// the baseline's own: a quad each, with its own transform and colour, into a target that is then shown.
// Both passes end with glFinish, so the GPU's work is in both figures. Needs a display (Xvfb will do).
#include "bench/paired.h"
#include "platform/glfw/window_system.h"

#include <bgfx/bgfx.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDraws = 10000;
constexpr uint16_t kSize = 256;
constexpr double kTarget = 1.2;

// Neither shader text has a #version line. compile() puts one in front for the raw GL side, while
// shader_file() hands the kit the text as it stands, so a change here reaches both sides alike.
const char kVertex[] = "in vec3 a_position;\n"
                       "uniform mat4 u_modelViewProj;\n"
                       "void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n";
const char kFragment[] = "uniform vec4 u_colour;\n"
                         "out vec4 o_colour;\n"
                         "void main() { o_colour = u_colour; }\n";

// Corners of a unit square at z = 0, three floats each. The index triples 0,1,2 and 0,2,3 share
// the diagonal from corner 0 to corner 2.
const float kQuad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};

// Per draw: a 2x2-pixel quad somewhere on the target, and a colour.
struct Draws {
	std::vector<float> models; // 16 floats each, column order
	std::vector<float> colours;
	Draws() : models(16 * kDraws), colours(4 * kDraws) {
		for (int i = 0; i < kDraws; ++i) {
			float *m = &models[16 * size_t(i)];
			// 64 bytes are the 16 floats of this one matrix; the lines below set only the elements
			// that are not zero.
			std::memset(m, 0, 64);
			// Clip space is 2 units across and the target 256 pixels, so this scale maps one unit
			// of the quad to one pixel.
			m[0] = m[5] = 2.0f / kSize;
			m[10] = m[15] = 1.0f;
			// Elements 12 and 13 are the translation in column order. Draws fill a grid of 120
			// columns and 80 rows: draw 125 is column 5, row 1, at x = -0.917, y = -0.975. The
			// grid has 9,600 cells, so draws from 9,600 on start again at the first row.
			m[12] = -1.0f + 2.0f * float(i % 120) / 120.0f;
			m[13] = -1.0f + 2.0f * float(i / 120 % 80) / 80.0f;
			float *c = &colours[4 * size_t(i)];
			// The periods 7, 11 and 13 share no factor, so a colour comes back only after 1,001
			// draws and each draw's uniform differs from the one before.
			c[0] = float(i % 7) / 7.0f, c[1] = float(i % 11) / 11.0f, c[2] = float(i % 13) / 13.0f, c[3] = 1.0f;
		}
	}
};

// Filled before main and only read afterwards; both sides take their matrices and colours from
// these same arrays.
Draws draws;

// A shader file of the kit's format: version 11, equal hashes, the uniform table, the GLSL.
const bgfx::Memory *shader_file(char kind, const char *code, bool with_colour) {
	std::vector<uint8_t> out;
	auto u8 = [&](uint32_t v) { out.push_back(uint8_t(v)); };
	// Low byte first: 0x0102 is written as 02 01. u32 builds on this, low half first.
	auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
	auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
	auto entry = [&](const char *name, uint8_t type) {
		// The name goes in as a length byte and its characters without a terminator, so it can't
		// be longer than 255 characters.
		u8(uint32_t(std::strlen(name)));
		out.insert(out.end(), name, name + std::strlen(name));
		u8(type), u8(1), u16(0), u16(1), u8(0), u8(0), u16(bgfx::TextureFormat::Count);
	};
	u8(uint8_t(kind)), u8('S'), u8('H'), u8(11);
	// bgfx refuses to link a vertex and a fragment shader whose interface hashes differ; zero in
	// each file makes the two match.
	u32(0), u32(0);
	// The table has one entry because each of the two shaders declares exactly one uniform. A
	// second uniform in either text needs this count and another entry.
	u16(1);
	with_colour ? entry("u_colour", bgfx::UniformType::Vec4) : entry("u_modelViewProj", bgfx::UniformType::Mat4);
	u32(uint32_t(std::strlen(code)));
	out.insert(out.end(), code, code + std::strlen(code));
	// The closing zero is not part of the length written before the code.
	u8(0);
	// The bytes have to be copied, since the vector is gone once this returns.
	return bgfx::copy(out.data(), uint32_t(out.size()));
}

struct KitSide {
	qv::Window *window = nullptr;
	bgfx::ProgramHandle program;
	bgfx::UniformHandle colour;
	bgfx::VertexBufferHandle vb;
	bgfx::IndexBufferHandle ib;

	bool start() {
		window = qv::NewWindow(kSize, kSize, 32, qv::WV_Hidden);
		// bgfx takes the native display and window from here when it starts, so this has to come
		// before init.
		bgfx::PlatformData pd = {};
		pd.ndt = qv::GetDisplay();
		pd.nwh = qv::GetWindowHandle(window);
		bgfx::setPlatformData(pd);
		bgfx::Init init;
		init.type = bgfx::RendererType::OpenGL;
		init.resolution.width = kSize;
		init.resolution.height = kSize;
		if (!window || !bgfx::init(init))
			return false;
		// The last argument gives the shaders to the program, which is why their handles aren't
		// kept.
		program = bgfx::createProgram(bgfx::createShader(shader_file('V', kVertex, false)),
		                              bgfx::createShader(shader_file('F', kFragment, true)), true);
		// bgfx matches uniforms by name, so this has to be the name in the shader's table and in
		// its code.
		colour = bgfx::createUniform("u_colour", bgfx::UniformType::Vec4);
		bgfx::VertexLayout layout;
		layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
		vb = bgfx::createVertexBuffer(bgfx::copy(kQuad, sizeof kQuad), layout);
		ib = bgfx::createIndexBuffer(bgfx::copy(kIndices, sizeof kIndices));
		// Into the back buffer, which the kit then copies to the window as the baseline does its target.
		bgfx::setViewRect(0, 0, 0, kSize, kSize);
		// The same grey as GlSide's clear: 0.125 x 255 is 31.9, which rounds to 32, or 0x20.
		bgfx::setViewClear(0, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0x202020ff);
		return bgfx::isValid(program) && bgfx::isValid(vb) && bgfx::isValid(ib);
	}

	void frame() {
		// submit drops the transform, buffers and state it used, so each draw sets all of them
		// again.
		for (int i = 0; i < kDraws; ++i) {
			bgfx::setTransform(&draws.models[16 * size_t(i)]);
			bgfx::setUniform(colour, &draws.colours[4 * size_t(i)]);
			bgfx::setVertexBuffer(0, vb);
			bgfx::setIndexBuffer(ib);
			// No blending, culling or depth test, which is also how a new GL context starts, so
			// the raw side needs no state calls to match.
			bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
			bgfx::submit(0, program);
		}
		bgfx::frame();
		glFinish();
	}
};

GLuint compile(GLenum type, const char *code) {
	GLuint shader = glCreateShader(type);
	// GL joins the strings in order, and #version has to come before any other code.
	const char *sources[2] = {"#version 450 core\n", code};
	glShaderSource(shader, 2, sources, nullptr);
	glCompileShader(shader);
	return shader;
}

// Raw GL on an EGL context and window surface of its own, drawing the same into its own target.
struct GlSide {
	qv::Window *window = nullptr;
	EGLDisplay display = EGL_NO_DISPLAY;
	EGLSurface surface = EGL_NO_SURFACE;
	EGLContext context = EGL_NO_CONTEXT;
	GLuint program = 0, vao = 0, vb = 0, ib = 0, fbo = 0, colour_rb = 0, depth_rb = 0;
	// -1 is what GL returns for a uniform it can't find.
	GLint mvp = -1, colour = -1;

	bool start() {
		window = qv::NewWindow(kSize, kSize, 32, qv::WV_Hidden);
		display = eglGetDisplay(EGL_DEFAULT_DISPLAY); // a connection of its own
		// The order matters: EGL has to be initialized before use, and it creates OpenGL ES
		// contexts unless the desktop API is bound first.
		if (!window || display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
		    !eglBindAPI(EGL_OPENGL_API))
			return false;
		const EGLint config_attributes[] = {
		    EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_NONE};
		EGLConfig configs[64];
		EGLint count = 0;
		eglChooseConfig(display, config_attributes, configs, 64, &count);
		auto native = static_cast<EGLNativeWindowType>(reinterpret_cast<uintptr_t>(qv::GetWindowHandle(window)));
		EGLConfig config = nullptr;
		// A config may not fit the window's visual, so each is tried until one yields a surface.
		// The loop then stops with config still holding that one, and the context is made from it.
		// With no match, surface stays EGL_NO_SURFACE and start() fails below.
		for (EGLint i = 0; i < count && surface == EGL_NO_SURFACE; ++i)
			surface = eglCreateWindowSurface(display, config = configs[i], native, nullptr);
		// The glCreate* and glNamed* calls below need 4.5, as does the #version 450 in compile().
		const EGLint context_attributes[] = {
		    EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
		    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
		context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
		if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
		    !eglMakeCurrent(display, surface, surface, context))
			return false;
		// Without this a swap could wait for the display's refresh and the wait would be timed as
		// drawing. It acts on the current context, so it follows eglMakeCurrent.
		eglSwapInterval(display, 0);
		program = glCreateProgram();
		glAttachShader(program, compile(GL_VERTEX_SHADER, kVertex));
		glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragment));
		glLinkProgram(program);
		mvp = glGetUniformLocation(program, "u_modelViewProj");
		colour = glGetUniformLocation(program, "u_colour");
		glCreateBuffers(1, &vb);
		glNamedBufferStorage(vb, sizeof kQuad, kQuad, 0);
		glCreateBuffers(1, &ib);
		glNamedBufferStorage(ib, sizeof kIndices, kIndices, 0);
		glCreateVertexArrays(1, &vao);
		// 12 bytes are one vertex of kQuad: three floats, tightly packed.
		glVertexArrayVertexBuffer(vao, 0, vb, 0, 12);
		glVertexArrayElementBuffer(vao, ib);
		GLint position = glGetAttribLocation(program, "a_position");
		glEnableVertexArrayAttrib(vao, GLuint(position));
		glVertexArrayAttribFormat(vao, GLuint(position), 3, GL_FLOAT, GL_FALSE, 0);
		glVertexArrayAttribBinding(vao, GLuint(position), 0);
		glCreateRenderbuffers(1, &colour_rb);
		glNamedRenderbufferStorage(colour_rb, GL_RGBA8, kSize, kSize);
		glCreateRenderbuffers(1, &depth_rb);
		glNamedRenderbufferStorage(depth_rb, GL_DEPTH24_STENCIL8, kSize, kSize);
		glCreateFramebuffers(1, &fbo);
		glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_rb);
		glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_rb);
		// A program that failed to link has no uniform locations, so mvp >= 0 also stands for a
		// good link.
		return glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && mvp >= 0;
	}

	void frame() {
		// The kit draws with another context, so this side makes its own current before any GL
		// call.
		eglMakeCurrent(display, surface, surface, context);
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
		glViewport(0, 0, kSize, kSize);
		const float clear[4] = {0.125f, 0.125f, 0.125f, 1.0f}, depth = 1.0f;
		glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clear);
		glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
		glUseProgram(program);
		glBindVertexArray(vao);
		for (int i = 0; i < kDraws; ++i) {
			// GL_FALSE because the matrices are already in column order.
			glUniformMatrix4fv(mvp, 1, GL_FALSE, &draws.models[16 * size_t(i)]);
			glUniform4fv(colour, 1, &draws.colours[4 * size_t(i)]);
			glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
		}
		// Framebuffer 0 is the window's back buffer. Source and destination are the same size, so
		// pixels are copied one to one.
		glBlitNamedFramebuffer(fbo, 0, 0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
		eglSwapBuffers(display, surface);
		glFinish();
	}
};

KitSide kit;
GlSide raw;

} // namespace

int main(int argc, char **argv) {
	qv::WindowSystemInit();
	if (!kit.start() || !raw.start()) {
		std::fprintf(stderr, "bench_kit: needs a display with OpenGL 4.5 (run under xvfb-run)\n");
		return 1;
	}
	// A frame takes 60 to 140 ms on software GL: the default minimum time would give one or two iterations.
	qv_bench::AddPair(
	    "kit_10000_draws_a_frame", kTarget, [] { kit.frame(); }, [] { raw.frame(); })
	    ->MinTime(10.0);
	int status = qv_bench::RunPairs(argc, argv);
	// The kit is shut down while its window and display still exist; the window system goes last.
	bgfx::shutdown();
	qv::WindowSystemShutdown();
	return status;
}
