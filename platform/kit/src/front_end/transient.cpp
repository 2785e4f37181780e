// Transient vertex and index buffers: bump allocations in per-frame pools.
#include "platform/kit/src/front_end/state.h"

#include <algorithm>

namespace qv::kit {

// Scratch memory for allocations the pools cannot hold: written by the caller, never drawn.
static uint8_t *scratch(uint64_t size) {
	constexpr uint64_t kMaxScratch = 256u << 20;
	// Null for zero or oversized requests leaves the caller's buffer with null data and size 0.
	if (size == 0 || size > kMaxScratch)
		return nullptr;
	State &s = state();
	// The state owns the block. Growth of the vector moves the owning pointers and not the blocks,
	// so addresses handed out earlier stay good.
	s.scratch.emplace_back(new uint8_t[size]);
	return s.scratch.back().get();
}

// Works for alignments that are not powers of two, as vertex strides often are: 20 aligned to 12
// gives 24. Alignment must not be zero.
static uint32_t align_up(uint32_t value, uint32_t alignment) {
	uint64_t v = (uint64_t(value) + alignment - 1) / alignment * alignment;
	return uint32_t(std::min<uint64_t>(v, UINT32_MAX));
}

// Elements of unit bytes that still fit in a frame pool of which used bytes are taken.
static uint32_t available(const std::vector<uint8_t> &pool, uint32_t used, uint32_t unit) {
	// A zero unit, such as a layout without a stride, would divide by zero in align_up.
	if (!state().up || !unit)
		return 0;
	uint32_t start = align_up(used, unit);
	uint32_t capacity = uint32_t(pool.size());
	// With 100 bytes of capacity, 20 used and a unit of 12, start is 24 and 6 elements fit. The
	// comparison keeps the subtraction from wrapping.
	return start >= capacity ? 0 : (capacity - start) / unit;
}

static uint32_t available_vertices(uint32_t stride) {
	return available(state().frame.transient_vb, state().transient_vb_used, stride);
}

static uint32_t available_indices(uint32_t index_size) {
	return available(state().frame.transient_ib, state().transient_ib_used, index_size);
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32) {
	return std::min(num, available_indices(index32 ? 4 : 2));
}

uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout &layout) {
	return std::min(num, available_vertices(layout.m_stride));
}

void allocTransientIndexBuffer(TransientIndexBuffer *tib, uint32_t num, bool index32) {
	if (!tib)
		return;
	State &s = state();
	uint32_t index_size = index32 ? 4 : 2;
	*tib = TransientIndexBuffer{nullptr, 0, 0, BGFX_INVALID_HANDLE, !index32};
	if (num && num <= available_indices(index_size)) {
		// Starting on a multiple of the index size makes startIndex exact: with 6 bytes used,
		// 32-bit indices start at byte 8, which is index 2.
		uint32_t offset = align_up(s.transient_ib_used, index_size);
		tib->data = s.frame.transient_ib.data() + offset;
		tib->size = num * index_size;
		tib->startIndex = offset / index_size;
		tib->handle.idx = transient_token();
		s.transient_ib_used = offset + tib->size;
	} else if ((tib->data = scratch(uint64_t(num) * index_size))) {
		// The handle stays invalid and startIndex 0, which sets a scratch buffer apart from one in
		// the pool.
		tib->size = num * index_size;
	}
}

void allocTransientVertexBuffer(TransientVertexBuffer *tvb, uint32_t num, const VertexLayout &layout) {
	if (!tvb)
		return;
	State &s = state();
	uint32_t stride = layout.m_stride;
	*tvb = TransientVertexBuffer{nullptr, 0, 0, uint16_t(stride), BGFX_INVALID_HANDLE, BGFX_INVALID_HANDLE};
	// Layout handles are 16 bits wide with UINT16_MAX as the invalid one, so once that many
	// layouts are stored, further allocations go to scratch.
	if (num && num <= available_vertices(stride) && s.transient_layouts.size() < UINT16_MAX) {
		uint32_t offset = align_up(s.transient_vb_used, stride);
		tvb->data = s.frame.transient_vb.data() + offset;
		tvb->size = num * stride;
		tvb->startVertex = offset / stride;
		tvb->handle.idx = transient_token();
		// Taken before the push, so it is the index of the layout stored next. Each allocation
		// stores its own copy.
		tvb->layoutHandle.idx = uint16_t(s.transient_layouts.size());
		s.transient_layouts.push_back(layout);
		s.transient_vb_used = offset + tvb->size;
	} else if ((tvb->data = scratch(uint64_t(num) * stride))) {
		tvb->size = num * stride;
	}
}

} // namespace bgfx
