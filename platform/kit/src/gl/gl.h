// The OpenGL back end's shared parts: the context, its objects by handle, the GL state it last set.
// Objects live in vectors indexed by handle slot and remember the full handle they were made for, so a
// handle whose slot went to a newer object finds nothing.
#pragma once
#include "platform/kit/src/backend.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace qv::kit::gl {

// How a kit format lives in GL. internal 0: GL has no form of it.
struct GlFormat {
	GLenum internal;
	GLenum internal_srgb; // 0: no sRGB form
	GLenum format;        // of uploads and reads; 0 for compressed formats
	GLenum type;
	bool alpha_only; // R8 read as alpha
};
const GlFormat &gl_format(bgfx::TextureFormat::Enum format);
// Fills caps.formats from what this GL really creates, samples, renders to, with and without
// multisampling, and keeps the sample counts of each format.
void probe_formats(bgfx::Caps &caps);
// The most samples GL renders that format with, up to wanted; 1 when it has no multisampling.
GLsizei samples_for(bgfx::TextureFormat::Enum format, uint32_t wanted);

// A multisampled render target renders into its renderbuffer and is sampled, blitted and read as the
// texture its renderbuffer resolves into; a write-only one has no texture (name 0).
struct Texture {
	uint16_t idx = UINT16_MAX; // the kit handle it was made for
	GLuint name = 0;
	GLenum target = 0;
	GLuint msaa = 0; // renderbuffer of a multisampled render target
	GLsizei samples = 1;
	TextureDesc desc;
};

// A multisampled frame buffer renders into its attachments' renderbuffers; resolve holds their textures
// at the same attachment points, brought up to date after each view that changed them.
struct FrameBuffer {
	uint16_t idx = UINT16_MAX;
	GLuint name = 0;
	GLuint resolve = 0; // multisampled ones only
	uint16_t width = 0, height = 0;
	uint8_t num_colour = 0;
	bgfx::TextureFormat::Enum colour_formats[8] = {};
	uint8_t resolved_colour = 0;  // bit i: colour attachment i has a texture to resolve into
	GLbitfield resolved_rest = 0; // depth and stencil bits to resolve
	bool dirty = false;           // rendered since the last resolve
};

struct Shader {
	uint16_t idx = UINT16_MAX;
	GLuint name = 0;
};

// Kit uniforms meet the uniforms of programs by name: a value set through a uniform that was destroyed
// and made again under the same name within one frame is still the value of that name. Names are
// numbered once (Gl::name_ids), so draws compare numbers.

// A value uniform of a linked program.
struct ProgramValue {
	GLint location;
	GLenum gl_type;
	GLint size; // array elements
	uint32_t name_id;
	bool holds_value;     // set by an earlier draw, to be cleared when a draw leaves it unset
	uint32_t set_in_draw; // the draw that set it last
};

struct ProgramSampler {
	GLint location;
	uint32_t name_id;
	GLint unit; // the texture unit the uniform holds now
};

struct Program {
	uint16_t idx = UINT16_MAX;
	GLuint name = 0;
	bool compute = false;
	GLint attributes[bgfx::Attrib::Count]; // locations, -1 when unused
	std::vector<ProgramValue> values;
	std::vector<ProgramSampler> samplers;
	GLint predefined[size_t(Predefined::None)]; // locations, -1 when unused
	GLint model_size = 0;                       // elements of u_model
	uint32_t view_serial = 0;                   // the view whose matrices it holds
};

struct Buffer {
	uint16_t idx = UINT16_MAX;
	GLuint name = 0;
	GLsizeiptr size = 0;
	bool warned = false; // that it is larger than a storage block can be
};

struct Uniform {
	uint16_t idx = UINT16_MAX;
	uint32_t name_id = 0;
};

// The GL state the back end set last, so draws change only what differs.
struct StateCache {
	bool valid = false; // state, rgba and scissor below hold
	uint64_t state = 0;
	uint32_t rgba = 0;
	bool scissor = false;
	GLint scissor_rect[4] = {};
	GLuint program = 0;
	GLuint textures[16] = {};
	GLuint samplers[16] = {};
	GLuint index_buffer = 0;
	uint32_t enabled_attributes = 0;              // by location
	uint32_t image_stages = 0, buffer_stages = 0; // compute stages holding an image or a storage buffer
	GLuint vertex_buffers[4] = {};
	GLintptr vertex_offsets[4] = {};
	GLsizei vertex_strides[4] = {};
	// The attribute formats of the vertex array: for this program, from these stream layouts.
	GLuint format_program = 0;
	uint8_t format_streams = 0;
	bgfx::VertexLayout format_layouts[4];
};

// GL_TIMESTAMP queries around a frame, kept until GL has their results: they are not ready right after
// the frame, and waiting for them would stall it.
struct FrameTimer {
	GLuint begin = 0, end = 0;
	bool pending = false;
};
constexpr uint32_t kFrameTimers = 8;

struct Context {
	EGLDisplay display = EGL_NO_DISPLAY;
	EGLContext context = EGL_NO_CONTEXT;
	EGLSurface surface = EGL_NO_SURFACE;
};

struct Gl {
	Context egl;
	bgfx::Caps caps = {};
	BackBuffer back_buffer = {};
	GLuint back_fbo = 0, back_colour = 0, back_depth = 0;
	GLuint back_resolve = 0, back_resolve_colour = 0; // of a multisampled back buffer
	GLsizei back_samples = 1;
	GLuint vertex_array = 0;
	GLuint transient_vb = 0, transient_ib = 0;
	GLint max_anisotropy = 1;
	GLint max_attributes = 16;
	GLint64 max_storage_block = 0;                           // bytes
	uint32_t sample_counts[bgfx::TextureFormat::Count] = {}; // by format: bit n, 2^n samples render
	FrameTimer timers[kFrameTimers];
	uint32_t next_timer = 0;
	int64_t gpu_begin = 0, gpu_end = 0; // of the latest frame GL finished
	uint32_t draws_run = 0, dispatches_run = 0;
	uint32_t view_serial = 0; // counts views run, for what programs hold
	uint32_t draw_serial = 0;
	std::vector<float> zeros; // values of uniforms a draw leaves unset
	std::vector<Texture> textures;
	std::vector<FrameBuffer> frame_buffers;
	std::vector<Shader> shaders;
	std::vector<Program> programs;
	std::vector<Buffer> index_buffers;
	std::vector<Buffer> vertex_buffers;
	std::vector<Buffer> dynamic_vertex_buffers;
	std::vector<Uniform> uniforms;
	std::unordered_map<std::string, uint32_t> name_ids; // of uniform names, from 1
	std::vector<std::pair<uint32_t, GLuint>> samplers;  // by sampler flags
	StateCache cache;
};

Gl &gl();

// The object made for a full handle, or null when there is none or its slot holds another.
template <typename T> T *find(std::vector<T> &objects, uint16_t idx) {
	uint16_t s = idx & kSlotMask;
	if (idx == UINT16_MAX || s >= objects.size() || objects[s].idx != idx)
		return nullptr;
	return &objects[s];
}

// A fresh record for a handle, in its slot.
template <typename T> T &place(std::vector<T> &objects, uint16_t idx) {
	uint16_t s = idx & kSlotMask;
	if (s >= objects.size())
		objects.resize(s + 1);
	objects[s] = T{};
	objects[s].idx = idx;
	return objects[s];
}

// Context (context.cpp)
bool egl_available();
bool open_context(void *native_display, void *native_window);
void close_context();
// Makes the back end's context current when another one is.
void make_current();
void present();
void set_swap_interval(bool vsync);

// The back end's entries (backend.cpp lists them)
bool create_texture(bgfx::TextureHandle handle, const TextureDesc &desc, const bgfx::Memory *mem);
void resize_texture(bgfx::TextureHandle handle, const TextureDesc &desc);
void update_texture(bgfx::TextureHandle handle, const TextureUpdate &update, const bgfx::Memory *mem);
void destroy_texture(bgfx::TextureHandle handle);
bool create_frame_buffer(bgfx::FrameBufferHandle handle, const FrameBufferDesc &desc);
void destroy_frame_buffer(bgfx::FrameBufferHandle handle);
bool create_uniform(bgfx::UniformHandle handle, const UniformDesc &desc);
void destroy_uniform(bgfx::UniformHandle handle);
bool create_shader(bgfx::ShaderHandle handle, const ShaderDesc &desc);
void destroy_shader(bgfx::ShaderHandle handle);
bool create_program(bgfx::ProgramHandle handle, bgfx::ShaderHandle vs, bgfx::ShaderHandle fs);
void destroy_program(bgfx::ProgramHandle handle);
bool create_index_buffer(bgfx::IndexBufferHandle handle, const bgfx::Memory *mem, uint16_t flags);
void destroy_index_buffer(bgfx::IndexBufferHandle handle);
bool create_vertex_buffer(bgfx::VertexBufferHandle handle, const bgfx::Memory *mem, const bgfx::VertexLayout &layout,
                          uint16_t flags);
void destroy_vertex_buffer(bgfx::VertexBufferHandle handle);
bool create_dynamic_vertex_buffer(bgfx::DynamicVertexBufferHandle handle, uint32_t size,
                                  const bgfx::VertexLayout &layout, uint16_t flags);
void destroy_dynamic_vertex_buffer(bgfx::DynamicVertexBufferHandle handle);
void render(const Frame &frame, bgfx::Stats &stats);
void read_frame_buffer(bgfx::FrameBufferHandle handle, uint16_t width, uint16_t height, uint8_t *bgra);

// The number of a uniform name (shaders.cpp), and of the name of a kit uniform; 0 for no uniform.
uint32_t name_id(const std::string &name);
uint32_t name_id(bgfx::UniformHandle handle);

// Textures and samplers (textures.cpp)
GLuint sampler_for(uint32_t flags);
void destroy_samplers();
void read_texture(const ReadBack &read);
void blit(const Blit &blit);

// Frame buffers (frame_buffers.cpp)
// Where a texture of that format attaches; colour ones at GL_COLOR_ATTACHMENT0 and on.
GLenum attachment_of(bgfx::TextureFormat::Enum format);
// A multisampled frame buffer's textures made to show what it rendered; nothing for the others.
void resolve(FrameBuffer &fb);
void make_back_buffer(const BackBuffer &back_buffer);
void destroy_back_buffer();
// The back buffer as the window and screenshots see it: resolved when it is multisampled.
GLuint shown_back_buffer();

// Compute stages (compute.cpp): a dispatch's buffers and images bound, the stages it leaves empty
// unbound.
void bind_compute_stages(const Frame &frame, const Dispatch &dispatch);

// GPU times (timers.cpp)
void make_timers();
void destroy_timers();
// Starts timing a frame; false when every query is still waiting for GL.
bool begin_frame_timer();
void end_frame_timer();
// The latest frame GL finished, never waiting for one.
void collect_frame_timers();

// The bytes of the frame's transient buffers that its draws read (buffers.cpp)
void upload_transient(const Frame &frame);

} // namespace qv::kit::gl
