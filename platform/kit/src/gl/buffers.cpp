// Static index and vertex buffers, the dynamic ones compute writes, and the frame's transient bytes. Every
// buffer object can be a storage buffer too.
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

#include <algorithm>

namespace qv::kit::gl {

namespace {

bool make_buffer(std::vector<Buffer> &buffers, uint16_t idx, const bgfx::Memory *mem) {
	make_current();
	Buffer &b = place(buffers, idx);
	glCreateBuffers(1, &b.name);
	b.size = std::max<GLsizeiptr>(mem->size, 1);
	glNamedBufferStorage(b.name, b.size, mem->size ? mem->data : nullptr, 0);
	return true;
}

void delete_buffer(std::vector<Buffer> &buffers, uint16_t idx) {
	make_current();
	if (Buffer *b = find(buffers, idx)) {
		glDeleteBuffers(1, &b->name);
		*b = Buffer{};
	}
}

} // namespace

bool create_index_buffer(bgfx::IndexBufferHandle handle, const bgfx::Memory *mem, uint16_t) {
	return make_buffer(gl().index_buffers, handle.idx, mem);
}

void destroy_index_buffer(bgfx::IndexBufferHandle handle) { delete_buffer(gl().index_buffers, handle.idx); }

bool create_vertex_buffer(bgfx::VertexBufferHandle handle, const bgfx::Memory *mem, const bgfx::VertexLayout &,
                          uint16_t) {
	return make_buffer(gl().vertex_buffers, handle.idx, mem);
}

void destroy_vertex_buffer(bgfx::VertexBufferHandle handle) { delete_buffer(gl().vertex_buffers, handle.idx); }

// Zeros from the start, so that runs repeat whatever the driver's memory held.
bool create_dynamic_vertex_buffer(bgfx::DynamicVertexBufferHandle handle, uint32_t size, const bgfx::VertexLayout &,
                                  uint16_t) {
	make_current();
	while (glGetError() != GL_NO_ERROR) {
	}
	Buffer &b = place(gl().dynamic_vertex_buffers, handle.idx);
	glCreateBuffers(1, &b.name);
	b.size = GLsizeiptr(size);
	glNamedBufferStorage(b.name, b.size, nullptr, 0);
	glClearNamedBufferData(b.name, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, nullptr);
	if (GLenum error = glGetError(); error != GL_NO_ERROR) {
		warn("OpenGL: no buffer of %u bytes (GL error 0x%x)", size, error);
		glDeleteBuffers(1, &b.name);
		b = Buffer{};
		return false;
	}
	return true;
}

void destroy_dynamic_vertex_buffer(bgfx::DynamicVertexBufferHandle handle) {
	delete_buffer(gl().dynamic_vertex_buffers, handle.idx);
}

// Only the bytes the frame's draws read go up, into a fresh store so no earlier frame waits on it.
void upload_transient(const Frame &frame) {
	uint64_t vertex_end = 0, index_end = 0;
	for (const Draw &d : frame.draws) {
		for (uint8_t s = 0; s < d.num_streams; ++s) {
			const VertexStream &v = d.streams[s];
			if (v.source == Source::Transient)
				vertex_end = std::max(vertex_end, v.offset + uint64_t(v.start + v.num) * v.layout.m_stride);
		}
		const IndexRange &i = d.indices;
		if (i.source == Source::Transient)
			index_end = std::max(index_end, i.offset + uint64_t(i.first + i.num) * (i.index32 ? 4 : 2));
	}
	Gl &g = gl();
	auto send = [](GLuint &buffer, const std::vector<uint8_t> &bytes, uint64_t end) {
		end = std::min<uint64_t>(end, bytes.size());
		if (!end)
			return;
		if (!buffer)
			glCreateBuffers(1, &buffer);
		glNamedBufferData(buffer, GLsizeiptr(end), bytes.data(), GL_STREAM_DRAW);
	};
	send(g.transient_vb, frame.transient_vb, vertex_end);
	send(g.transient_ib, frame.transient_ib, index_end);
}

} // namespace qv::kit::gl
