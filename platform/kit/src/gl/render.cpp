// Running a frame: each view in order (target, viewport, clear, blits, dispatches, draws, and the resolve
// of a multisampled target), then the reads, then the back buffer to the window, timed on the GPU. View
// rectangles and scissors are top-left based; GL counts rows from the bottom of the target, so y becomes
// the target's height - y - height.
#include "foundation/math/mat44.h"
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

#include <algorithm>
#include <cstring>

namespace qv::kit::gl {

namespace {

// set_predefined falls back to this when a draw brings no matrices, and for dispatches, which pass
// a null pointer and a count of 0.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Kit matrices are 16 floats in column order.
Mat44 to_mat44(const float *f) {
	Mat44 m;
	// The float at f[c * 4 + r] is row r of column c: f[13] has c = 3 and r = 1, so it lands in
	// m.m[1][3], the y of a translation.
	for (int c = 0; c < 4; ++c)
		for (int r = 0; r < 4; ++r)
			m.m[r][c] = f[c * 4 + r];
	return m;
}

// The reverse of to_mat44. The result is in column order, so it goes to glUniformMatrix4fv without
// a transpose.
void from_mat44(const Mat44 &m, float *f) {
	for (int c = 0; c < 4; ++c)
		for (int r = 0; r < 4; ++r)
			f[c * 4 + r] = m.m[r][c];
}

// What the predefined uniforms of one view hold.
struct ViewUniforms {
	// New for each view. set_predefined compares it with the serial a program last saw to tell
	// whether that program still holds another view's values.
	uint32_t serial;
	// Kept as matrices as well as floats, because set_predefined multiplies them by the model
	// matrix of each draw.
	Mat44 view, view_proj;
	float values[size_t(Predefined::Model)][16]; // the view's own ones, by Predefined value
};

// Computes once per view all that its draws and dispatches share, the three inverses included, so
// that set_predefined only has to copy it.
void make_view_uniforms(const View &v, ViewUniforms &u) {
	u.serial = ++gl().view_serial;
	u.view = to_mat44(v.view);
	Mat44 proj = to_mat44(v.proj);
	// Matrices apply to column vectors, so the view acts first and the projection second.
	u.view_proj = proj * u.view;
	float *rect = u.values[size_t(Predefined::ViewRect)];
	rect[0] = v.rect.x, rect[1] = v.rect.y, rect[2] = v.rect.width, rect[3] = v.rect.height;
	float *texel = u.values[size_t(Predefined::ViewTexel)];
	// One over the size, with 0 for an empty rectangle instead of a division by zero: a width of
	// 1280 gives 0.00078125.
	texel[0] = v.rect.width ? 1.0f / v.rect.width : 0.0f, texel[1] = v.rect.height ? 1.0f / v.rect.height : 0.0f;
	texel[2] = texel[3] = 0.0f;
	from_mat44(u.view, u.values[size_t(Predefined::View)]);
	from_mat44(Inverse(u.view), u.values[size_t(Predefined::InvView)]);
	from_mat44(proj, u.values[size_t(Predefined::Proj)]);
	from_mat44(Inverse(proj), u.values[size_t(Predefined::InvProj)]);
	from_mat44(u.view_proj, u.values[size_t(Predefined::ViewProj)]);
	from_mat44(Inverse(u.view_proj), u.values[size_t(Predefined::InvViewProj)]);
}

// Render state bits to GL, changing only what differs from the last draw.
void apply_state(uint64_t state, uint32_t rgba) {
	StateCache &c = gl().cache;
	if (c.valid && c.state == state && c.rgba == rgba)
		return;
	// A bit set here differs from the last draw. With no valid cache every bit counts as changed,
	// so each block below runs and GL is set in full.
	uint64_t changed = c.valid ? c.state ^ state : ~uint64_t(0);
	if (changed & BGFX_STATE_WRITE_MASK) {
		// The colour write bits lie in the low byte and survive the conversion to GLboolean. The
		// depth write bit lies far higher and would be cut to 0, hence the explicit choice below.
		glColorMask(state & BGFX_STATE_WRITE_R, state & BGFX_STATE_WRITE_G, state & BGFX_STATE_WRITE_B,
		            state & BGFX_STATE_WRITE_A);
		glDepthMask(state & BGFX_STATE_WRITE_Z ? GL_TRUE : GL_FALSE);
	}
	// The depth write bit belongs in this check because, with no test asked for, it alone decides
	// whether GL's depth test is on.
	if (changed & (BGFX_STATE_DEPTH_TEST_MASK | BGFX_STATE_WRITE_Z)) {
		static const GLenum funcs[8] = {GL_LESS,    GL_LEQUAL,   GL_EQUAL, GL_GEQUAL,
		                                GL_GREATER, GL_NOTEQUAL, GL_NEVER, GL_ALWAYS};
		uint32_t test = uint32_t((state & BGFX_STATE_DEPTH_TEST_MASK) >> BGFX_STATE_DEPTH_TEST_SHIFT);
		// No test but depth writes: GL writes no depth with its test off, so the test passes always.
		if (test == 0 && !(state & BGFX_STATE_WRITE_Z)) {
			glDisable(GL_DEPTH_TEST);
		} else {
			glEnable(GL_DEPTH_TEST);
			// The field counts from 1, so a value of 2 takes funcs[1], GL_LEQUAL. A 0 gets here
			// only with depth writes on and becomes GL_ALWAYS.
			glDepthFunc(test >= 1 && test <= 8 ? funcs[test - 1] : GL_ALWAYS);
		}
	}
	// The blend colour is not part of the state bits, so it needs its own comparison. An invalid
	// cache needs none, since changed then has every bit set.
	if ((changed & (BGFX_STATE_BLEND_MASK | BGFX_STATE_BLEND_EQUATION_MASK)) || (c.valid && c.rgba != rgba)) {
		// Indexed by the 4-bit factor fields, which count from 1 for zero and 2 for one. The
		// unused values 0, 14 and 15 have entries so that no field can index past the table.
		static const GLenum factors[16] = {GL_ZERO,
		                                   GL_ZERO,
		                                   GL_ONE,
		                                   GL_SRC_COLOR,
		                                   GL_ONE_MINUS_SRC_COLOR,
		                                   GL_SRC_ALPHA,
		                                   GL_ONE_MINUS_SRC_ALPHA,
		                                   GL_DST_ALPHA,
		                                   GL_ONE_MINUS_DST_ALPHA,
		                                   GL_DST_COLOR,
		                                   GL_ONE_MINUS_DST_COLOR,
		                                   GL_SRC_ALPHA_SATURATE,
		                                   GL_CONSTANT_COLOR,
		                                   GL_ONE_MINUS_CONSTANT_COLOR,
		                                   GL_ZERO,
		                                   GL_ZERO};
		static const GLenum equations[8] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
		                                    GL_MIN,      GL_MAX,           GL_FUNC_ADD,
		                                    GL_FUNC_ADD, GL_FUNC_ADD};
		// Four factors of 4 bits, lowest first: source colour, destination colour, source alpha,
		// destination alpha. Ordinary alpha blending is 0x6565, where 5 is GL_SRC_ALPHA and 6 is
		// GL_ONE_MINUS_SRC_ALPHA.
		uint32_t blend = uint32_t((state & BGFX_STATE_BLEND_MASK) >> BGFX_STATE_BLEND_SHIFT);
		// The alpha equation (bits 31-33) crosses into the high word.
		uint32_t equation = uint32_t((state & BGFX_STATE_BLEND_EQUATION_MASK) >> BGFX_STATE_BLEND_EQUATION_SHIFT);
		// An empty factor field means no blending at all. The equation and the blend colour are
		// then not sent; a later draw that turns blending on changes the factor bits and so sends
		// everything.
		if (!blend) {
			glDisable(GL_BLEND);
		} else {
			glEnable(GL_BLEND);
			glBlendFuncSeparate(factors[blend & 15], factors[(blend >> 4) & 15], factors[(blend >> 8) & 15],
			                    factors[(blend >> 12) & 15]);
			// The low three bits are the colour equation and the next three the alpha equation.
			glBlendEquationSeparate(equations[equation & 7], equations[(equation >> 3) & 7]);
			// The colour is packed with red in the top byte and alpha in the lowest.
			glBlendColor((rgba >> 24) / 255.0f, ((rgba >> 16) & 0xff) / 255.0f, ((rgba >> 8) & 0xff) / 255.0f,
			             (rgba & 0xff) / 255.0f);
		}
	}
	if ((changed & BGFX_STATE_MSAA) && (state & BGFX_STATE_MSAA))
		glEnable(GL_MULTISAMPLE);
	else if (changed & BGFX_STATE_MSAA)
		glDisable(GL_MULTISAMPLE);
	// Clockwise and counter-clockwise as seen with y up, GL's front faces being counter-clockwise.
	if (changed & BGFX_STATE_CULL_MASK) {
		uint64_t cull = state & BGFX_STATE_CULL_MASK;
		// Any other value of the field, 0 included, turns culling off.
		if (cull == BGFX_STATE_CULL_CW || cull == BGFX_STATE_CULL_CCW) {
			glEnable(GL_CULL_FACE);
			glCullFace(cull == BGFX_STATE_CULL_CW ? GL_BACK : GL_FRONT);
		} else {
			glDisable(GL_CULL_FACE);
		}
	}
	// Recorded only once GL has been brought in line, so the next draw is compared with what is
	// really set.
	c.valid = true;
	c.state = state;
	c.rgba = rgba;
}

// Takes a rectangle already counted from the bottom. With on false the rectangle is ignored, and
// the cached one stays true because GL keeps its scissor box while the test is off.
void apply_scissor(bool on, GLint x, GLint y, GLint width, GLint height) {
	StateCache &c = gl().cache;
	if (on != c.scissor) {
		on ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
		c.scissor = on;
	}
	if (on && (c.scissor_rect[0] != x || c.scissor_rect[1] != y || c.scissor_rect[2] != width ||
	           c.scissor_rect[3] != height)) {
		glScissor(x, y, width, height);
		c.scissor_rect[0] = x, c.scissor_rect[1] = y, c.scissor_rect[2] = width, c.scissor_rect[3] = height;
	}
}

// What the back end last set is unknown at the start of a frame.
void forget_state() {
	StateCache &c = gl().cache;
	// The default cache must describe what GL really holds. The scissor test and the vertex
	// attributes are therefore switched off below, to match a cache that starts with neither.
	c = StateCache{};
	glDisable(GL_SCISSOR_TEST);
	// No object is expected to have the name GLuint(-1), so the first comparison of each slot
	// differs and the first bind goes through. A 0 would not do, since 0 is a real value meaning
	// nothing bound.
	c.program = GLuint(-1);
	c.index_buffer = GLuint(-1);
	for (int i = 0; i < 16; ++i)
		c.textures[i] = c.samplers[i] = GLuint(-1);
	for (int i = 0; i < 4; ++i)
		c.vertex_buffers[i] = GLuint(-1);
	c.format_program = GLuint(-1);
	c.image_stages = c.buffer_stages = 0xffff; // the first dispatch empties what it does not bind
	for (GLint location = 0; location < gl().max_attributes; ++location)
		glDisableVertexArrayAttrib(gl().vertex_array, GLuint(location));
}

// Where a view renders. The height is that of the whole target, not of the view, since y is
// flipped against it.
struct Target {
	GLuint fbo;
	FrameBuffer *fb; // null for the back buffer
	uint16_t height;
};

enum class ClearKind { Float, Int, Uint };

// GL leaves the result undefined when an integer attachment is cleared with floats, or a signed
// one with unsigned values, so the clear call has to follow the attachment's format.
ClearKind clear_kind(bgfx::TextureFormat::Enum format) {
	const GlFormat &g = gl_format(format);
	bool integer = g.format == GL_RED_INTEGER || g.format == GL_RG_INTEGER || g.format == GL_RGB_INTEGER ||
	               g.format == GL_RGBA_INTEGER;
	if (!integer)
		return ClearKind::Float;
	return g.type == GL_BYTE || g.type == GL_SHORT || g.type == GL_INT ? ClearKind::Int : ClearKind::Uint;
}

// Within the view's rectangle, whatever the last draw's masks were: a depth clear under a false depth
// mask clears nothing.
void clear(const View &v, const Target &t, GLint y) {
	// GL's framebuffer clears ignore the viewport but obey the scissor, so the scissor is what
	// confines them to the view.
	apply_scissor(true, v.rect.x, y, v.rect.width, v.rect.height);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glDepthMask(GL_TRUE);
	glStencilMask(0xff);
	// The masks were just set behind the cache's back. Dropping it makes the next apply_state send
	// everything again, its own write masks included.
	gl().cache.valid = false;
	if (v.clear_flags & BGFX_CLEAR_COLOR) {
		uint32_t rgba = v.clear_rgba;
		// Red comes from the top byte: 0xff8000ff gives 255, 128, 0, 255. Float attachments get
		// these over 255 (1, 0.502, 0, 1), integer attachments the byte values themselves.
		uint32_t bytes[4] = {rgba >> 24, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff, rgba & 0xff};
		float colour[4] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
		GLint ints[4] = {GLint(bytes[0]), GLint(bytes[1]), GLint(bytes[2]), GLint(bytes[3])};
		// The clear colour goes to every colour attachment of a frame buffer; a target with none
		// skips the loop. The back buffer counts as one float attachment.
		uint8_t n = t.fb ? t.fb->num_colour : 1;
		for (uint8_t i = 0; i < n; ++i) {
			ClearKind kind = t.fb ? clear_kind(t.fb->colour_formats[i]) : ClearKind::Float;
			if (kind == ClearKind::Float)
				glClearNamedFramebufferfv(t.fbo, GL_COLOR, i, colour);
			else if (kind == ClearKind::Int)
				glClearNamedFramebufferiv(t.fbo, GL_COLOR, i, ints);
			else
				glClearNamedFramebufferuiv(t.fbo, GL_COLOR, i, bytes);
		}
	}
	bool depth = v.clear_flags & BGFX_CLEAR_DEPTH, stencil = v.clear_flags & BGFX_CLEAR_STENCIL;
	GLint stencil_value = v.clear_stencil;
	// A combined clear sets both parts in one call. The separate calls leave the part that was not
	// asked for as it is.
	if (depth && stencil)
		glClearNamedFramebufferfi(t.fbo, GL_DEPTH_STENCIL, 0, v.clear_depth, stencil_value);
	else if (depth)
		glClearNamedFramebufferfv(t.fbo, GL_DEPTH, 0, &v.clear_depth);
	else if (stencil)
		glClearNamedFramebufferiv(t.fbo, GL_STENCIL, 0, &stencil_value);
}

// Compares only what set_vertex_format turns into GL state: the stride, the offsets and the packed
// attribute descriptions.
bool same_layout(const bgfx::VertexLayout &a, const bgfx::VertexLayout &b) {
	return a.m_stride == b.m_stride && std::memcmp(a.m_offset, b.m_offset, sizeof a.m_offset) == 0 &&
	       std::memcmp(a.m_attributes, b.m_attributes, sizeof a.m_attributes) == 0;
}

// Attribute formats from the program's inputs and the streams' layouts. Normalised types are normalised
// float attributes; as-int only changes how vertexPack stores them.
void set_vertex_format(const Program &p, const Draw &d) {
	Gl &g = gl();
	StateCache &c = g.cache;
	// Formats depend on the program as well as the layouts, because the same attribute can have
	// another location in another program.
	bool same = c.format_program == p.name && c.format_streams == d.num_streams;
	// A stored stride of 0 marks a stream that had no source. A stream that has since gained or
	// lost its buffer therefore does not match, and the attributes are worked out again.
	for (uint8_t s = 0; same && s < d.num_streams; ++s)
		same = same_layout(c.format_layouts[s], d.streams[s].layout) &&
		       (c.format_layouts[s].m_stride != 0) == (d.streams[s].source != Source::None);
	if (same)
		return;
	static const GLenum types[bgfx::AttribType::Count] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_INT_2_10_10_10_REV, GL_SHORT,
	                                                      GL_HALF_FLOAT, GL_FLOAT};
	// One bit per location in use, compared below with the bits left by the last draw. Locations
	// from 32 up would not fit and are skipped.
	uint32_t enabled = 0;
	for (int a = 0; a < bgfx::Attrib::Count; ++a) {
		GLint location = p.attributes[a];
		if (location < 0 || location >= 32)
			continue;
		// The first stream that has the attribute supplies it; the break keeps later streams from
		// overriding it.
		for (uint8_t s = 0; s < d.num_streams; ++s) {
			const VertexStream &stream = d.streams[s];
			if (stream.source == Source::None || !stream.layout.has(bgfx::Attrib::Enum(a)))
				continue;
			uint8_t num;
			bgfx::AttribType::Enum type;
			bool normalized, as_int;
			stream.layout.decode(bgfx::Attrib::Enum(a), num, type, normalized, as_int);
			// GL takes packed 10-bit attributes with four components only.
			GLint size = type == bgfx::AttribType::Uint10 ? 4 : num;
			glVertexArrayAttribFormat(g.vertex_array, GLuint(location), size, types[type], normalized,
			                          stream.layout.m_offset[a]);
			// The binding index is the stream's index, the same one under which
			// bind_vertex_buffers attaches the stream's buffer.
			glVertexArrayAttribBinding(g.vertex_array, GLuint(location), s);
			enabled |= 1u << location;
			break;
		}
	}
	// Only differences are sent. An attribute the last draw used and this one lacks must be
	// disabled, or GL would go on fetching it from a binding meant for other data.
	for (GLuint location = 0; location < 32; ++location) {
		uint32_t bit = 1u << location;
		if ((enabled & bit) && !(c.enabled_attributes & bit))
			glEnableVertexArrayAttrib(g.vertex_array, location);
		else if (!(enabled & bit) && (c.enabled_attributes & bit))
			glDisableVertexArrayAttrib(g.vertex_array, location);
	}
	c.enabled_attributes = enabled;
	c.format_program = p.name;
	c.format_streams = d.num_streams;
	for (uint8_t s = 0; s < d.num_streams; ++s) {
		c.format_layouts[s] = d.streams[s].layout;
		if (d.streams[s].source == Source::None)
			c.format_layouts[s].m_stride = 0;
	}
}

// False when a buffer the draw names is gone.
bool bind_vertex_buffers(const Draw &d) {
	Gl &g = gl();
	StateCache &c = g.cache;
	for (uint8_t s = 0; s < d.num_streams; ++s) {
		const VertexStream &v = d.streams[s];
		if (v.source == Source::None)
			continue;
		// Transient vertices share one buffer and begin at the stream's byte offset. A static
		// buffer has its own object and starts at 0.
		GLuint buffer = g.transient_vb;
		GLintptr offset = GLintptr(v.offset);
		if (v.source == Source::Static) {
			Buffer *b = find(g.vertex_buffers, v.handle.idx);
			if (!b)
				return false;
			buffer = b->name;
			offset = 0;
		}
		GLsizei stride = v.layout.m_stride;
		// The first vertex goes into the binding's offset, not into the draw call, so indices
		// count from it: start 10 with a stride of 32 adds 320 bytes.
		offset += GLintptr(v.start) * stride;
		if (c.vertex_buffers[s] != buffer || c.vertex_offsets[s] != offset || c.vertex_strides[s] != stride) {
			glVertexArrayVertexBuffer(g.vertex_array, s, buffer, offset, stride);
			c.vertex_buffers[s] = buffer;
			c.vertex_offsets[s] = offset;
			c.vertex_strides[s] = stride;
		}
	}
	return true;
}

// Writes to the program in use, so glUseProgram must come first, as it does in run_draw and
// run_dispatch.
void upload_value(GLint location, bgfx::UniformType::Enum type, GLsizei count, const float *data) {
	if (type == bgfx::UniformType::Vec4)
		glUniform4fv(location, count, data);
	else if (type == bgfx::UniformType::Mat3)
		glUniformMatrix3fv(location, count, GL_FALSE, data);
	else
		glUniformMatrix4fv(location, count, GL_FALSE, data);
}

// find_uniforms records only vec4, mat3 and mat4 values, so whatever is neither of the first two
// is a mat4.
bgfx::UniformType::Enum kit_type(GLenum gl_type) {
	return gl_type == GL_FLOAT_VEC4   ? bgfx::UniformType::Vec4
	       : gl_type == GL_FLOAT_MAT3 ? bgfx::UniformType::Mat3
	                                  : bgfx::UniformType::Mat4;
}

// A value the draw or dispatch does not set goes back to zero: setUniform holds for the next one only.
template <typename Item> void set_uniforms(Program &p, const Frame &f, const Item &d) {
	Gl &g = gl();
	// A fresh serial marks the values set for this item, so no flags need clearing between draws.
	uint32_t serial = ++g.draw_serial;
	for (uint32_t i = 0; i < d.num_uniforms; ++i) {
		const UniformValue &u = f.uniforms[d.first_uniform + i];
		uint32_t id = name_id(u.handle);
		for (ProgramValue &v : p.values) {
			if (v.name_id != id)
				continue;
			// A value of another type than the shader declares is not uploaded or marked. If the
			// uniform still holds an earlier value, the loop below zeroes it.
			if (kit_type(v.gl_type) == u.type) {
				// Elements beyond the shader's array are dropped: 8 given to an array of 4 uploads
				// 4.
				upload_value(v.location, u.type, std::min<GLsizei>(u.num, v.size), f.uniform_data.data() + u.offset);
				v.holds_value = true;
				v.set_in_draw = serial;
			}
			break;
		}
	}
	// Uniforms keep their values in the program across draws. Only those holding a value are
	// zeroed, and the flag is then cleared, so a uniform left unset for many draws is uploaded as
	// zeros once.
	for (ProgramValue &v : p.values)
		if (v.holds_value && v.set_in_draw != serial) {
			bgfx::UniformType::Enum type = kit_type(v.gl_type);
			size_t floats = size_t(floats_per_element(type)) * size_t(v.size);
			if (g.zeros.size() < floats)
				g.zeros.resize(floats, 0.0f);
			upload_value(v.location, type, v.size, g.zeros.data());
			v.holds_value = false;
		}
}

// The view's uniforms, and the model ones from num matrices at model (none: the identity).
void set_predefined(Program &p, const float *model, uint16_t num, const ViewUniforms &vu) {
	// GL keeps uniforms per program, so the view's values are sent once for each program and view,
	// not at every draw.
	if (p.view_serial != vu.serial) {
		p.view_serial = vu.serial;
		// Relies on the enum placing the view's uniforms before Model. The two vectors among them
		// need the vec4 call, the rest are matrices.
		for (size_t i = 0; i < size_t(Predefined::Model); ++i) {
			GLint location = p.predefined[i];
			if (location < 0)
				continue;
			if (i == size_t(Predefined::ViewRect) || i == size_t(Predefined::ViewTexel))
				glUniform4fv(location, 1, vu.values[i]);
			else
				glUniformMatrix4fv(location, 1, GL_FALSE, vu.values[i]);
		}
	}
	const GLint *loc = p.predefined;
	if (!num)
		model = kIdentity;
	// Never more matrices than the shader's array holds. With num 0 the count becomes 1, which
	// matches the single identity matrix.
	if (loc[size_t(Predefined::Model)] >= 0)
		glUniformMatrix4fv(loc[size_t(Predefined::Model)], std::min<GLint>(std::max<GLint>(num, 1), p.model_size),
		                   GL_FALSE, model);
	GLint model_view = loc[size_t(Predefined::ModelView)], model_view_proj = loc[size_t(Predefined::ModelViewProj)];
	// The products use the first matrix only, and are worked out only for programs that take them.
	if (model_view >= 0 || model_view_proj >= 0) {
		Mat44 m = to_mat44(model);
		float out[16];
		if (model_view >= 0) {
			from_mat44(vu.view * m, out);
			glUniformMatrix4fv(model_view, 1, GL_FALSE, out);
		}
		if (model_view_proj >= 0) {
			from_mat44(vu.view_proj * m, out);
			glUniformMatrix4fv(model_view_proj, 1, GL_FALSE, out);
		}
	}
	if (loc[size_t(Predefined::AlphaRef4)] >= 0)
		glUniform4f(loc[size_t(Predefined::AlphaRef4)], 0.0f, 0.0f, 0.0f, 0.0f);
}

// Textures by stage; the program's sampler uniform of each binding takes that stage.
template <typename Item> void bind_textures(Program &p, const Frame &f, const Item &d) {
	Gl &g = gl();
	StateCache &c = g.cache;
	for (uint32_t i = 0; i < d.num_textures; ++i) {
		const TextureBinding &b = f.textures[d.first_texture + i];
		if (b.stage >= 16)
			continue;
		Texture *t = find(g.textures, b.texture.idx);
		// A texture that is gone binds 0 to its stage, along with no sampler object, so a texture
		// from an earlier draw does not linger there.
		GLuint name = t ? t->name : 0;
		GLuint sampler = name ? sampler_for(b.flags) : 0;
		if (c.textures[b.stage] != name) {
			glBindTextureUnit(b.stage, name);
			c.textures[b.stage] = name;
		}
		if (c.samplers[b.stage] != sampler) {
			glBindSampler(b.stage, sampler);
			c.samplers[b.stage] = sampler;
		}
		uint32_t id = name_id(b.sampler);
		// The unit is remembered per program and starts at -1, so a sampler's first binding is
		// always sent. An id of 0 belongs to no uniform and is skipped.
		for (ProgramSampler &s : p.samplers)
			if (id && s.name_id == id && s.unit != b.stage) {
				glUniform1i(s.location, b.stage);
				s.unit = b.stage;
			}
	}
}

void run_draw(const Frame &f, const Draw &d, const View &v, const Target &t, const ViewUniforms &vu) {
	Gl &g = gl();
	Program *p = find(g.programs, d.program.idx);
	if (!p || p->compute)
		return;
	// The shortest stream limits the count: streams of 100 and 80 vertices draw 80. If no stream
	// has a source the value stays UINT32_MAX, and nothing is drawn.
	uint32_t vertices = UINT32_MAX;
	for (uint8_t s = 0; s < d.num_streams; ++s)
		if (d.streams[s].source != Source::None)
			vertices = std::min(vertices, d.streams[s].num);
	const IndexRange &ir = d.indices;
	if (vertices == UINT32_MAX || vertices == 0 || (ir.source != Source::None && ir.num == 0))
		return;
	GLuint index_buffer = 0;
	if (ir.source == Source::Static) {
		Buffer *b = find(g.index_buffers, ir.handle.idx);
		if (!b)
			return;
		index_buffer = b->name;
	} else if (ir.source == Source::Transient) {
		index_buffer = g.transient_ib;
	}
	// Must come before the uniform and texture steps, whose glUniform calls act on the program in
	// use.
	if (g.cache.program != p->name) {
		glUseProgram(p->name);
		g.cache.program = p->name;
	}
	set_vertex_format(*p, d);
	if (!bind_vertex_buffers(d))
		return;
	apply_state(d.state, d.rgba);
	if (d.has_scissor) {
		// The scissor is cut to the view's rectangle. In a target 720 high, rows 100 to 150 give a
		// GL y of 720 - 150 = 570. Rectangles that do not meet get a size of 0, and nothing
		// passes.
		int x0 = std::max(d.scissor.x, v.rect.x), y0 = std::max(d.scissor.y, v.rect.y);
		int x1 = std::min(d.scissor.x + d.scissor.width, v.rect.x + v.rect.width);
		int y1 = std::min(d.scissor.y + d.scissor.height, v.rect.y + v.rect.height);
		apply_scissor(true, x0, t.height - std::max(y0, y1), std::max(x1 - x0, 0), std::max(y1 - y0, 0));
	} else {
		apply_scissor(false, 0, 0, 0, 0);
	}
	set_uniforms(*p, f, d);
	set_predefined(*p, f.matrices.data() + 16 * size_t(d.first_matrix), d.num_matrices, vu);
	bind_textures(*p, f, d);
	GLenum mode = (d.state & BGFX_STATE_PT_MASK) == BGFX_STATE_PT_LINES ? GL_LINES : GL_TRIANGLES;
	++g.draws_run;
	if (ir.source == Source::None) {
		glDrawArrays(mode, 0, GLsizei(vertices));
		return;
	}
	if (g.cache.index_buffer != index_buffer) {
		glVertexArrayElementBuffer(g.vertex_array, index_buffer);
		g.cache.index_buffer = index_buffer;
	}
	uint32_t size = ir.index32 ? 4 : 2;
	// A byte offset into the bound index buffer, which GL takes as a pointer: transient offset 256
	// and first index 6 at 16 bits give 256 + 12 = 268.
	uintptr_t offset = (ir.source == Source::Transient ? ir.offset : 0) + uintptr_t(ir.first) * size;
	glDrawElements(mode, GLsizei(ir.num), ir.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
	               reinterpret_cast<const void *>(offset));
}

// Each dispatch is followed by a barrier for whatever reads what it wrote next: later dispatches of the
// view, draws, blits and reads.
void run_dispatch(const Frame &f, const Dispatch &d, const ViewUniforms &vu) {
	Gl &g = gl();
	Program *p = find(g.programs, d.program.idx);
	if (!p || !p->compute)
		return;
	if (g.cache.program != p->name) {
		glUseProgram(p->name);
		g.cache.program = p->name;
	}
	set_uniforms(*p, f, d);
	set_predefined(*p, nullptr, 0, vu);
	bind_textures(*p, f, d);
	// Comes after bind_textures, which handles only sampled textures; the stages a dispatch binds
	// for compute are set here.
	bind_compute_stages(f, d);
	glDispatchCompute(d.groups[0], d.groups[1], d.groups[2]);
	glMemoryBarrier(GL_ALL_BARRIER_BITS);
	++g.dispatches_run;
}

void run_view(const Frame &f, const View &v) {
	Gl &g = gl();
	Target t{g.back_fbo, nullptr, g.back_buffer.height};
	if (isValid(v.frame_buffer)) {
		t.fb = find(g.frame_buffers, v.frame_buffer.idx);
		if (!t.fb)
			return; // could not be remade after a reset
		t.fbo = t.fb->name;
		t.height = t.fb->height;
	}
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
	// In a target 720 high, a view at y 100 with height 200 starts at row 420 from the bottom.
	GLint y = GLint(t.height) - v.rect.y - v.rect.height;
	glViewport(v.rect.x, y, v.rect.width, v.rect.height);
	bool renders = v.num_draws || (v.clear_flags & (BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL));
	// Marked before the clear, so it is already set for both resolves below.
	if (t.fb && renders)
		t.fb->dirty = true;
	if (v.clear_flags & (BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL))
		clear(v, t, y);
	if (v.num_blits && t.fb)
		resolve(*t.fb); // a blit of the view's own target reads its clear
	for (uint32_t i = 0; i < v.num_blits; ++i)
		blit(f.blits[v.first_blit + i]);
	// The matrix inverses are skipped for views that only clear or blit. All dispatches run before
	// the first draw, so draws can use what they wrote.
	if (v.num_dispatches || v.num_draws) {
		ViewUniforms vu;
		make_view_uniforms(v, vu);
		for (uint32_t i = 0; i < v.num_dispatches; ++i)
			run_dispatch(f, f.dispatches[v.first_dispatch + i], vu);
		for (uint32_t i = 0; i < v.num_draws; ++i)
			run_draw(f, f.draws[v.first_draw + i], v, t, vu);
	}
	// Done before the next view starts, so later views and the reads at the end of the frame find
	// this view's result in the textures.
	if (t.fb)
		resolve(*t.fb);
}

} // namespace

// Needs the frame complete, as every view refers to its draws, dispatches and blits by index
// ranges into the frame's arrays. Stats are filled at the end from the counters that run_draw and
// run_dispatch raise, so skipped items are not counted.
void render(const Frame &frame, bgfx::Stats &stats) {
	make_current();
	Gl &g = gl();
	collect_frame_timers();
	bool timed = begin_frame_timer();
	forget_state();
	glBindVertexArray(g.vertex_array);
	// Before any view, since draws with transient streams or indices read from these buffers.
	upload_transient(frame);
	g.draws_run = g.dispatches_run = 0;
	for (const View &v : frame.views)
		run_view(frame, v);
	// After all views, so a read returns a texture as the whole frame left it, wherever in the
	// frame it was asked for.
	for (const ReadBack &read : frame.reads)
		read_texture(read);
	if (timed)
		end_frame_timer();
	present();
	collect_frame_timers();
	stats.numDraw = g.draws_run;
	stats.numCompute = g.dispatches_run;
	stats.gpuTimerFreq = 1000000000; // GL_TIMESTAMP counts nanoseconds
	// The times come from the timers collected so far, so they can belong to an earlier frame than
	// the counts above.
	stats.gpuTimeBegin = g.gpu_begin;
	stats.gpuTimeEnd = g.gpu_end;
}

} // namespace qv::kit::gl
