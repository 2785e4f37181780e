// The OpenGL back end: start-up on the caller's window, caps that describe GL, reset and shutdown.
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

#include <algorithm>

namespace qv::kit::gl {

Gl &gl() {
	static Gl g;
	return g;
}

namespace {

GLint get_int(GLenum name) {
	GLint value = 0;
	glGetIntegerv(name, &value);
	return value;
}

void debug_message(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar *message, const void *) {
	if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
		warn("OpenGL: %s", message);
}

// GL draws with clip-space depth -1..1 and counts texture rows from the bottom.
void describe(bgfx::Caps &caps) {
	caps = {};
	caps.homogeneousDepth = true;
	caps.originBottomLeft = true;
	// Every 4.5 core context has these: compute, 32-bit indices, array, 3D and cube-array textures, image
	// copies and texture reads.
	caps.supported = BGFX_CAPS_COMPUTE | BGFX_CAPS_INDEX32 | BGFX_CAPS_TEXTURE_2D_ARRAY | BGFX_CAPS_TEXTURE_3D |
	                 BGFX_CAPS_TEXTURE_BLIT | BGFX_CAPS_TEXTURE_READ_BACK | BGFX_CAPS_TEXTURE_CUBE_ARRAY;
	caps.numGPUs = 1;
	auto &l = caps.limits;
	l.maxTextureSize = uint32_t(get_int(GL_MAX_TEXTURE_SIZE));
	l.maxTextureLayers = uint32_t(get_int(GL_MAX_ARRAY_TEXTURE_LAYERS));
	l.maxTextureSamplers = uint32_t(std::min(get_int(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 16));
	l.maxFBAttachments =
	    uint32_t(std::min(get_int(GL_MAX_COLOR_ATTACHMENTS), get_int(GL_MAX_DRAW_BUFFERS)) + 1); // and a depth one
	l.maxVertexStreams = uint32_t(std::min(get_int(GL_MAX_VERTEX_ATTRIB_BINDINGS), 4));
	// A compute stage is a sampler unit, an image unit and a storage-buffer binding at once.
	l.maxComputeBindings =
	    uint32_t(std::min({get_int(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS), get_int(GL_MAX_COMPUTE_IMAGE_UNIFORMS),
	                       get_int(GL_MAX_IMAGE_UNITS), get_int(GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS),
	                       get_int(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 16}));
	probe_formats(caps);
}

bool init(const bgfx::Init &init, bgfx::Caps &caps) {
	if (!init.platformData.nwh) {
		warn("OpenGL: no native window to draw in");
		return false;
	}
	Gl &g = gl();
	g = Gl{};
	if (!open_context(init.platformData.ndt, init.platformData.nwh))
		return false;
	describe(g.caps); // before debug output: the probes make errors on purpose
	if (init.debug) {
		glEnable(GL_DEBUG_OUTPUT);
		glDebugMessageCallback(debug_message, nullptr);
	}
	caps = g.caps;
	caps.rendererType = bgfx::RendererType::OpenGL;
	g.max_anisotropy = std::max(get_int(GL_MAX_TEXTURE_MAX_ANISOTROPY), 1);
	g.max_attributes = std::min(get_int(GL_MAX_VERTEX_ATTRIBS), 32);
	glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &g.max_storage_block);
	make_timers();
	// Rows of any width: under the default 4-byte alignment a 3x3 RGB8 upload loses bytes and a read of it
	// writes past the caller's buffer.
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glEnable(GL_FRAMEBUFFER_SRGB);
	glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
	glCreateVertexArrays(1, &g.vertex_array);
	const bgfx::Resolution &r = init.resolution;
	make_back_buffer({uint16_t(std::min<uint32_t>(r.width, UINT16_MAX)),
	                  uint16_t(std::min<uint32_t>(r.height, UINT16_MAX)), r.reset, r.format});
	set_swap_interval(r.reset & BGFX_RESET_VSYNC);
	return true;
}

void shutdown() {
	make_current();
	Gl &g = gl();
	destroy_samplers();
	destroy_timers();
	destroy_back_buffer();
	glDeleteVertexArrays(1, &g.vertex_array);
	glDeleteBuffers(1, &g.transient_vb);
	glDeleteBuffers(1, &g.transient_ib);
	close_context();
	g = Gl{};
}

void reset(const BackBuffer &back_buffer) {
	make_current();
	Gl &g = gl();
	bool anisotropy_changed = (g.back_buffer.reset_flags ^ back_buffer.reset_flags) & BGFX_RESET_MAXANISOTROPY;
	make_back_buffer(back_buffer);
	if (anisotropy_changed)
		destroy_samplers();
	set_swap_interval(back_buffer.reset_flags & BGFX_RESET_VSYNC);
}

} // namespace

} // namespace qv::kit::gl

namespace qv::kit {

const Backend &GlBackend() {
	using namespace gl;
	static const Backend backend = {
	    "OpenGL",
	    bgfx::RendererType::OpenGL,
	    egl_available,
	    init,
	    shutdown,
	    reset,
	    create_texture,
	    resize_texture,
	    update_texture,
	    destroy_texture,
	    create_frame_buffer,
	    destroy_frame_buffer,
	    create_uniform,
	    destroy_uniform,
	    create_shader,
	    destroy_shader,
	    create_program,
	    destroy_program,
	    create_index_buffer,
	    destroy_index_buffer,
	    create_vertex_buffer,
	    destroy_vertex_buffer,
	    create_dynamic_vertex_buffer,
	    destroy_dynamic_vertex_buffer,
	    render,
	    read_frame_buffer,
	};
	return backend;
}

} // namespace qv::kit
