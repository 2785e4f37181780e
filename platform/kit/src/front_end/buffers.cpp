// Static index and vertex buffers, and the dynamic vertex buffers of compute.
#include "platform/kit/src/front_end/state.h"

namespace bgfx {

using namespace qv::kit;

// consume runs before the checks, so it sees the memory of refused calls too, and null. The memory
// is still read afterwards, so consume must leave it usable until the back end has been called.
IndexBufferHandle createIndexBuffer(const Memory *mem, uint16_t flags) {
	State &s = state();
	IndexBufferHandle handle = BGFX_INVALID_HANDLE;
	consume(mem);
	if (!s.up || !mem)
		return handle;
	bool index32 = flags & BGFX_BUFFER_INDEX32;
	if (index32 && !(s.caps.supported & BGFX_CAPS_INDEX32))
		return handle;
	// A full pool shows up as an index for which get finds no record.
	handle.idx = s.index_buffers.create();
	IndexBufferRecord *ib = s.index_buffers.get(handle.idx);
	if (!ib) {
		warn("createIndexBuffer: no room for another index buffer");
		return handle;
	}
	// Twelve bytes are six 16-bit or three 32-bit indices; leftover bytes that do not fill an
	// index are not counted.
	ib->count = mem->size / (index32 ? 4 : 2);
	ib->index32 = index32;
	// On failure the record is dropped, so no slot stays taken without a buffer behind it. handle
	// already holds that slot's index, so a new invalid handle is returned.
	if (!s.backend->create_index_buffer(handle, mem, flags)) {
		s.index_buffers.drop(handle.idx);
		return IndexBufferHandle BGFX_INVALID_HANDLE;
	}
	return handle;
}

VertexBufferHandle createVertexBuffer(const Memory *mem, const VertexLayout &layout, uint16_t flags) {
	State &s = state();
	VertexBufferHandle handle = BGFX_INVALID_HANDLE;
	consume(mem);
	if (!s.up || !mem)
		return handle;
	// The layout may come from a file: a malformed one would have the back end read past each vertex.
	const char *why = "";
	// Must come before the division by m_stride below.
	if (!layout_is_sound(layout, why)) {
		warn("createVertexBuffer: refused, %s", why);
		return handle;
	}
	handle.idx = s.vertex_buffers.create();
	VertexBufferRecord *vb = s.vertex_buffers.get(handle.idx);
	if (!vb) {
		warn("createVertexBuffer: no room for another vertex buffer");
		return handle;
	}
	// The encoder relies on both fields later: setVertexBuffer copies this layout into the draw's
	// stream and clips the requested range to count.
	vb->layout = layout;
	vb->count = mem->size / layout.m_stride;
	if (!s.backend->create_vertex_buffer(handle, mem, layout, flags)) {
		s.vertex_buffers.drop(handle.idx);
		return VertexBufferHandle BGFX_INVALID_HANDLE;
	}
	return handle;
}

// A stale handle finds no record, and the call does nothing.
void setName(IndexBufferHandle handle, const char *name, int32_t len) {
	if (IndexBufferRecord *ib = state().index_buffers.get(handle.idx))
		ib->name = name_of(name, len);
}

void setName(VertexBufferHandle handle, const char *name, int32_t len) {
	if (VertexBufferRecord *vb = state().vertex_buffers.get(handle.idx))
		vb->name = name_of(name, len);
}

// The destroy functions go through kill; drop serves the records whose creation failed in the back
// end.
void destroy(IndexBufferHandle handle) { state().index_buffers.kill(handle.idx); }

void destroy(VertexBufferHandle handle) { state().vertex_buffers.kill(handle.idx); }

// At most 2 GiB: sizes are 32-bit everywhere, and back ends take them as signed.
DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout &layout, uint16_t flags) {
	State &s = state();
	DynamicVertexBufferHandle handle = BGFX_INVALID_HANDLE;
	if (!s.up || num == 0 || layout.m_stride == 0)
		return handle;
	// The product needs 64 bits: 200,000,000 vertices of 32 bytes are 6,400,000,000 bytes, which
	// would wrap to 2,105,032,704 in 32 bits and pass the limit below.
	uint64_t size = uint64_t(num) * layout.m_stride;
	if (size > uint64_t(INT32_MAX)) {
		warn("createDynamicVertexBuffer: %u vertices of %u bytes are more than 2 GiB", num, layout.m_stride);
		return handle;
	}
	handle.idx = s.dynamic_vertex_buffers.create();
	DynamicVertexBufferRecord *vb = s.dynamic_vertex_buffers.get(handle.idx);
	if (!vb) {
		warn("createDynamicVertexBuffer: no room for another dynamic vertex buffer");
		return handle;
	}
	*vb = {layout, num, flags};
	// The cast loses nothing, as size was held to INT32_MAX above.
	if (!s.backend->create_dynamic_vertex_buffer(handle, uint32_t(size), layout, flags)) {
		s.dynamic_vertex_buffers.drop(handle.idx);
		return DynamicVertexBufferHandle BGFX_INVALID_HANDLE;
	}
	return handle;
}

void destroy(DynamicVertexBufferHandle handle) { state().dynamic_vertex_buffers.kill(handle.idx); }

} // namespace bgfx
