// What a dispatch binds besides samplers: vertex buffers as storage buffers, texture levels as images. A
// stage is the binding number of both, as shaders declare it (layout(binding = stage)).
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

#include <algorithm>

namespace qv::kit::gl {

namespace {

const GLenum kAccess[bgfx::Access::Count] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE};

Buffer *buffer_of(const Binding &b) {
	Gl &g = gl();
	if (b.kind == BindingKind::VertexBuffer)
		return find(g.vertex_buffers, b.buffer.idx);
	return find(g.dynamic_vertex_buffers, b.dynamic_buffer.idx);
}

// A storage block holds at most max_storage_block bytes: a larger buffer binds that much of its start.
void bind_buffer(const Binding &b, uint32_t &stages) {
	Gl &g = gl();
	Buffer *found = buffer_of(b);
	if (!found) {
		glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b.stage, 0);
		return;
	}
	Buffer &buffer = *found;
	GLsizeiptr size = buffer.size;
	if (g.max_storage_block > 0 && size > g.max_storage_block) {
		if (!buffer.warned)
			warn("OpenGL: a buffer of %lld bytes at stage %u is larger than a storage block (%lld bytes): its first "
			     "%lld bytes are bound",
			     (long long)size, b.stage, (long long)g.max_storage_block, (long long)g.max_storage_block);
		buffer.warned = true;
		size = GLsizeiptr(g.max_storage_block);
	}
	glBindBufferRange(GL_SHADER_STORAGE_BUFFER, b.stage, buffer.name, 0, size);
	stages |= 1u << b.stage;
}

// Images in the linear form of their format: sRGB formats have no image form, and GL takes a format of
// the same texel size for it.
void bind_image(const Binding &b, uint32_t &stages) {
	Texture *t = find(gl().textures, b.texture.idx);
	GLenum format = gl_format(b.format).internal;
	if (!t || !t->name || !format || unsigned(b.access) >= bgfx::Access::Count) {
		glBindImageTexture(b.stage, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
		return;
	}
	GLboolean layered = t->target == GL_TEXTURE_2D ? GL_FALSE : GL_TRUE;
	glBindImageTexture(b.stage, t->name, b.mip, layered, 0, kAccess[b.access], format);
	stages |= 1u << b.stage;
}

} // namespace

void bind_compute_stages(const Frame &frame, const Dispatch &dispatch) {
	StateCache &c = gl().cache;
	uint32_t images = 0, buffers = 0;
	for (uint32_t i = 0; i < dispatch.num_bindings; ++i) {
		const Binding &b = frame.bindings[dispatch.first_binding + i];
		if (b.kind == BindingKind::Image)
			bind_image(b, images);
		else
			bind_buffer(b, buffers);
	}
	for (GLuint stage = 0; stage < 32; ++stage) {
		uint32_t bit = 1u << stage;
		if ((c.image_stages & bit) && !(images & bit))
			glBindImageTexture(stage, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
		if ((c.buffer_stages & bit) && !(buffers & bit))
			glBindBufferBase(GL_SHADER_STORAGE_BUFFER, stage, 0);
	}
	c.image_stages = images;
	c.buffer_stages = buffers;
}

} // namespace qv::kit::gl
