// Per-draw state, submission, dispatches and encoders. Handles are checked here: a stale or invalid vertex
// or index buffer is dropped; a texture, compute buffer or image keeps its stage with the invalid handle,
// so back ends see the binding.
#include "platform/kit/src/front_end/state.h"

#include <algorithm>

namespace qv::kit {

// The encoder's address is its identity: its index in this array is also the index of its
// DrawState. Slot 0 belongs to the free functions, and begin hands out the others.
static bgfx::Encoder g_encoders[kMaxEncoders];

// encoder must point into g_encoders, as the subtraction means nothing for another pointer.
static DrawState &draw_state(const bgfx::Encoder *encoder) { return state().encoders[encoder - g_encoders]; }

// Drops only what is pending. Draws already submitted have their own copies in the view and frame
// lists.
static void clear_state(DrawState &d) {
	d.draw = Draw{};
	d.uniforms.clear();
	d.textures.clear();
	d.bindings.clear();
}

// Transient buffers carry this in handle.idx, which ties them to their frame. Fifteen bits keep it
// clear of the invalid handle, 0xFFFF; it repeats after 32768 frames, so frame 32769 has the token
// of frame 1.
uint16_t transient_token() { return uint16_t(state().frame_number & 0x7fff); }

// Empties what was recorded so that a new frame can start. An encoder taken with begin stays busy
// but loses its pending state, and matrix indices returned by setTransform no longer count.
void reset_frame() {
	State &s = state();
	for (ViewRecord &v : s.views) {
		v.touched = false;
		v.draws.clear();
		v.dispatches.clear();
		v.blits.clear();
	}
	for (DrawState &d : s.encoders)
		clear_state(d);
	Frame &f = s.frame;
	f.views.clear();
	f.draws.clear();
	f.dispatches.clear();
	f.blits.clear();
	f.matrices.clear();
	f.uniforms.clear();
	f.uniform_data.clear();
	f.textures.clear();
	f.bindings.clear();
	f.reads.clear();
	// Layout handles of transient vertex buffers are indices into this list, so they hold for one
	// frame only.
	s.transient_layouts.clear();
	s.scratch.clear();
	s.sequence = 0;
	s.num_draws = 0;
	s.num_blits = 0;
	// Only the fill marks go back to zero; the transient storage itself is left as it is and
	// written over.
	s.transient_vb_used = 0;
	s.transient_ib_used = 0;
}

// A matrix is 16 floats, so 48 floats are 3 matrices.
static uint32_t matrix_count() { return uint32_t(state().frame.matrices.size() / 16); }

// Offset of a transient allocation in its frame buffer, or -1 when it is not one of this frame's.
static int64_t transient_offset(const uint8_t *data, uint32_t size, uint16_t token, const std::vector<uint8_t> &pool,
                                uint32_t used) {
	// The token turns away an allocation kept from an earlier frame, whose address could still lie
	// inside the pool.
	if (!data || token != transient_token() || pool.empty())
		return -1;
	// Compared with the used part and not the whole pool, so a range nobody allocated this frame
	// is refused.
	if (data < pool.data() || data + size > pool.data() + used)
		return -1;
	return data - pool.data();
}

// first is clipped before num, so count - first cannot wrap. Of 100 elements, first 90 with num
// UINT32_MAX gives 90 and 10; first 150 gives 100 and 0, an empty range.
static void clip_range(uint32_t count, uint32_t &first, uint32_t &num) {
	first = std::min(first, count);
	num = std::min(num, count - first);
}

// offset is in bytes from the start of the transient pool, and 0 for a static buffer; first and
// num are in indices.
static void set_indices(IndexRange &r, Source source, bgfx::IndexBufferHandle handle, uint32_t offset, uint32_t count,
                        uint32_t first, uint32_t num, bool index32) {
	clip_range(count, first, num);
	r = {source, handle, offset, first, num, index32};
}

// The stream emptied, or null for a stream number past the limit.
static VertexStream *clear_stream(Draw &d, uint8_t stream) {
	if (stream >= state().caps.limits.maxVertexStreams)
		return nullptr;
	// num_streams is not lowered, so an emptied stream below it is still counted and holds the
	// default values.
	d.streams[stream] = VertexStream{};
	return &d.streams[stream];
}

static void set_stream(Draw &d, uint8_t stream, Source source, bgfx::VertexBufferHandle handle, uint32_t offset,
                       uint32_t count, uint32_t start, uint32_t num, const bgfx::VertexLayout &layout) {
	clip_range(count, start, num);
	d.streams[stream] = {source, handle, offset, start, num, layout};
	// One past the highest stream set: setting only stream 2 gives 3, with streams 0 and 1 left at
	// their defaults.
	d.num_streams = std::max<uint8_t>(d.num_streams, stream + 1);
}

// Samplers, buffers and images share the stages: a new binding takes the stage from any other.
static void free_stage(DrawState &ds, uint8_t stage) {
	std::erase_if(ds.textures, [&](const TextureBinding &b) { return b.stage == stage; });
	std::erase_if(ds.bindings, [&](const Binding &b) { return b.stage == stage; });
}

// Freeing the stage first keeps at most one entry per stage, so the sort by stage in dispatch has
// no ties.
static void set_binding(DrawState &ds, const Binding &binding) {
	free_stage(ds, binding.stage);
	ds.bindings.push_back(binding);
}

// Silent while the kit is down, when nothing binds.
static bool binding_stage(uint8_t stage, const char *call) {
	if (!state().up)
		return false;
	uint32_t stages = state().caps.limits.maxComputeBindings;
	if (stage < stages)
		return true;
	warn("%s: stage %u is past the %u compute stages", call, stage, stages);
	return false;
}

// The pending per-draw lists into the frame's, by stage.
template <typename Item> static void hand_over(DrawState &ds, Item &item) {
	// The item refers to its share of the frame's lists by start and count: with 10 uniforms
	// already in the frame and 3 pending, it gets 10 and 3. The pending lists are copied, not
	// moved, so they can serve the next submit when the caller discards nothing.
	Frame &f = state().frame;
	item.first_uniform = uint32_t(f.uniforms.size());
	item.num_uniforms = uint32_t(ds.uniforms.size());
	f.uniforms.insert(f.uniforms.end(), ds.uniforms.begin(), ds.uniforms.end());
	std::sort(ds.textures.begin(), ds.textures.end(),
	          [](const TextureBinding &a, const TextureBinding &b) { return a.stage < b.stage; });
	item.first_texture = uint32_t(f.textures.size());
	item.num_textures = uint32_t(ds.textures.size());
	f.textures.insert(f.textures.end(), ds.textures.begin(), ds.textures.end());
}

static bool below_call_limit(const char *call) {
	State &s = state();
	// Draws and dispatches are counted together in num_draws, so they share one limit.
	if (s.num_draws < s.caps.limits.maxDrawCalls)
		return true;
	warn("%s: more than %u draws and dispatches in one frame", call, s.caps.limits.maxDrawCalls);
	return false;
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

// Like the other setters, this changes the pending draw only; submit copies it into a view.
void Encoder::setState(uint64_t state, uint32_t rgba) {
	Draw &d = draw_state(this).draw;
	d.state = state;
	d.rgba = rgba;
}

// The rectangle travels in the draw itself and there is no cache of them, so the returned 0
// carries nothing.
uint16_t Encoder::setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
	Draw &d = draw_state(this).draw;
	d.has_scissor = true;
	d.scissor = {x, y, width, height};
	return 0;
}

// Appends to the matrix list shared by the whole frame and returns the index of the first one
// added, which the overload taking a cache index accepts until the next reset_frame.
uint32_t Encoder::setTransform(const void *mtx, uint16_t num) {
	Draw &d = draw_state(this).draw;
	std::vector<float> &matrices = qv::kit::state().frame.matrices;
	uint32_t first = matrix_count();
	// With no matrices or the kit down, nothing is stored and the draw is left with zero matrices.
	if (!mtx || !qv::kit::state().up)
		num = 0;
	// A batch is stored whole or not at all. The UINT32_MAX returned lies outside the list, so
	// passing it on as a cache index gives the identity.
	if (first + num > kMaxMatrices) {
		warn("setTransform: the frame's %u matrices are used up", kMaxMatrices);
		d.first_matrix = 0;
		d.num_matrices = 0;
		return UINT32_MAX;
	}
	const float *m = static_cast<const float *>(mtx);
	// mtx may be null when num is 0, so the pointer arithmetic is skipped.
	if (num)
		matrices.insert(matrices.end(), m, m + 16 * num);
	d.first_matrix = first;
	d.num_matrices = num;
	return first;
}

// A cache index outside the frame's matrices selects the identity.
void Encoder::setTransform(uint32_t cache, uint16_t num) {
	Draw &d = draw_state(this).draw;
	// Subtracting, after cache is known to be in range, avoids an overflowing sum. With 10
	// matrices, cache 8 takes num 2, but num 3 falls back to the identity.
	if (cache < matrix_count() && num <= matrix_count() - cache) {
		d.first_matrix = cache;
		d.num_matrices = num;
	} else {
		d.first_matrix = 0;
		d.num_matrices = 0;
	}
}

void Encoder::setUniform(UniformHandle handle, const void *value, uint16_t num) {
	State &s = qv::kit::state();
	UniformRecord *u = s.uniforms.get(handle.idx);
	if (!u || !value)
		return;
	// A type with no floats per element has no value to record.
	uint32_t per = floats_per_element(u->type);
	if (!per)
		return;
	// Cut to the size the uniform was created with. The caller must supply at least per * num
	// floats for the num that remains.
	num = std::min(num, u->num);
	DrawState &ds = draw_state(this);
	auto &data = s.frame.uniform_data;
	// Stores the offset where the floats will start, so it has to be built before the insert below
	// grows data.
	UniformValue value_record{handle, u->type, num, uint32_t(data.size())};
	const float *f = static_cast<const float *>(value);
	data.insert(data.end(), f, f + per * num);
	auto same = std::find_if(ds.uniforms.begin(), ds.uniforms.end(),
	                         [&](const UniformValue &v) { return v.handle.idx == handle.idx; });
	// Setting a uniform again replaces its pending record. The earlier floats stay in
	// uniform_data, because draws already submitted may point at them.
	if (same != ds.uniforms.end())
		*same = value_record;
	else
		ds.uniforms.push_back(value_record);
}

// UINT32_MAX is clipped to the buffer's count and so means all of it; the other short overloads
// for buffers do the same.
void Encoder::setIndexBuffer(IndexBufferHandle handle) { setIndexBuffer(handle, 0, UINT32_MAX); }

void Encoder::setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices) {
	IndexRange &r = draw_state(this).draw.indices;
	// Emptied first, so a stale handle leaves the draw without indices rather than with those of
	// the previous call.
	r = IndexRange{};
	if (IndexBufferRecord *ib = qv::kit::state().index_buffers.get(handle.idx))
		set_indices(r, Source::Static, handle, 0, ib->count, firstIndex, numIndices, ib->index32);
}

void Encoder::setIndexBuffer(const TransientIndexBuffer *tib) { setIndexBuffer(tib, 0, UINT32_MAX); }

void Encoder::setIndexBuffer(const TransientIndexBuffer *tib, uint32_t firstIndex, uint32_t numIndices) {
	State &s = qv::kit::state();
	IndexRange &r = draw_state(this).draw.indices;
	r = IndexRange{};
	if (!tib)
		return;
	// Returns -1 unless the allocation belongs to this frame, and then the range stays empty.
	int64_t offset = transient_offset(tib->data, tib->size, tib->handle.idx, s.frame.transient_ib, s.transient_ib_used);
	// The count comes from the byte size: 12 bytes hold 6 indices of 16 bits or 3 of 32.
	if (offset >= 0)
		set_indices(r, Source::Transient, BGFX_INVALID_HANDLE, uint32_t(offset), tib->size / (tib->isIndex16 ? 2 : 4),
		            firstIndex, numIndices, !tib->isIndex16);
}

void Encoder::setVertexBuffer(uint8_t stream, VertexBufferHandle handle) {
	setVertexBuffer(stream, handle, 0, UINT32_MAX);
}

void Encoder::setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices,
                              VertexLayoutHandle layoutHandle) {
	// The stream is emptied before the handle is looked up, so a stale buffer also removes what
	// was bound. v is null for a stream past the limit, and nothing is set.
	VertexStream *v = clear_stream(draw_state(this).draw, stream);
	VertexBufferRecord *vb = qv::kit::state().vertex_buffers.get(handle.idx);
	if (v && vb)
		set_stream(draw_state(this).draw, stream, Source::Static, handle, 0, vb->count, startVertex, numVertices,
		           vb->layout);
}

void Encoder::setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb) {
	setVertexBuffer(stream, tvb, 0, UINT32_MAX);
}

void Encoder::setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb, uint32_t startVertex,
                              uint32_t numVertices, VertexLayoutHandle layoutHandle) {
	State &s = qv::kit::state();
	VertexStream *v = clear_stream(draw_state(this).draw, stream);
	// A zero stride would divide by zero below, and the layout index must fall within this frame's
	// list.
	if (!v || !tvb || !tvb->stride || tvb->layoutHandle.idx >= s.transient_layouts.size())
		return;
	int64_t offset = transient_offset(tvb->data, tvb->size, tvb->handle.idx, s.frame.transient_vb, s.transient_vb_used);
	// The layout is copied into the stream, so the draw does not depend on transient_layouts
	// afterwards.
	if (offset >= 0)
		set_stream(draw_state(this).draw, stream, Source::Transient, BGFX_INVALID_HANDLE, uint32_t(offset),
		           tvb->size / tvb->stride, startVertex, numVertices, s.transient_layouts[tvb->layoutHandle.idx]);
}

void Encoder::setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags) {
	State &s = qv::kit::state();
	if (stage >= s.caps.limits.maxTextureSamplers)
		return;
	TextureRecord *t = s.textures.get(handle.idx);
	// Sampler and texture are checked separately: either can turn invalid while the binding itself
	// is kept.
	TextureBinding binding{stage, s.uniforms.get(sampler.idx) ? sampler : UniformHandle BGFX_INVALID_HANDLE,
	                       t ? handle : TextureHandle BGFX_INVALID_HANDLE, 0};
	// UINT32_MAX asks for the flags the texture was created with. Without a live texture the flags
	// stay 0.
	if (t)
		binding.flags = flags == UINT32_MAX ? uint32_t(t->desc.flags) : flags;
	DrawState &ds = draw_state(this);
	free_stage(ds, stage);
	ds.textures.push_back(binding);
}

// A buffer of either kind, at its field of the binding when it is alive.
template <typename Handle, typename Record>
static void set_buffer(Encoder *encoder, uint8_t stage, Handle handle, Access::Enum access, BindingKind kind,
                       Pool<Record> &pool, Handle Binding::*field) {
	if (!binding_stage(stage, "setBuffer"))
		return;
	Binding b{.stage = stage, .kind = kind, .access = access};
	// An access value out of range is treated like a dead buffer: the field keeps its default, and
	// the binding still takes the stage.
	if (unsigned(access) < Access::Count && pool.get(handle.idx))
		b.*field = handle;
	set_binding(draw_state(encoder), b);
}

// This overload and the next differ only in the pool searched and the field of Binding that
// receives the handle.
void Encoder::setBuffer(uint8_t stage, VertexBufferHandle handle, Access::Enum access) {
	set_buffer(this, stage, handle, access, BindingKind::VertexBuffer, qv::kit::state().vertex_buffers,
	           &Binding::buffer);
}

void Encoder::setBuffer(uint8_t stage, DynamicVertexBufferHandle handle, Access::Enum access) {
	set_buffer(this, stage, handle, access, BindingKind::DynamicVertexBuffer, qv::kit::state().dynamic_vertex_buffers,
	           &Binding::dynamic_buffer);
}

// The image's format must be one the back end reads or writes images in, as the access asks.
void Encoder::setImage(uint8_t stage, TextureHandle handle, uint8_t mip, Access::Enum access,
                       TextureFormat::Enum format) {
	State &s = qv::kit::state();
	if (!binding_stage(stage, "setImage"))
		return;
	Binding b{.stage = stage, .kind = BindingKind::Image, .access = access, .mip = mip};
	if (TextureRecord *t = s.textures.get(handle.idx); t && unsigned(access) < Access::Count) {
		// A format out of range, such as Count, stands for the texture's own format.
		b.format = unsigned(format) < TextureFormat::Count ? format : t->desc.format;
		// Read needs the read bit, Write the write bit, and ReadWrite both, since it passes both
		// tests.
		uint16_t need = (access != Access::Write ? BGFX_CAPS_FORMAT_TEXTURE_IMAGE_READ : 0) |
		                (access != Access::Read ? BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE : 0);
		// The format is tested against Count before it indexes caps.formats. When a test fails,
		// the image is bound with the invalid handle.
		if (mip >= t->desc.mips)
			warn("setImage: texture %u has no mip %u", handle.idx, mip);
		else if (unsigned(b.format) >= TextureFormat::Count || (s.caps.formats[b.format] & need) != need)
			warn("setImage: texture %u cannot be an image of format %d for that access", handle.idx, b.format);
		else
			b.texture = handle;
	}
	set_binding(draw_state(this), b);
}

void Encoder::touch(ViewId id) { bgfx::touch(id); }

// Flags other than BGFX_DISCARD_NONE clear the whole pending state, whichever parts they name.
void Encoder::discard(uint8_t flags) {
	if (flags != BGFX_DISCARD_NONE)
		clear_state(draw_state(this));
}

void Encoder::submit(ViewId id, ProgramHandle program, uint32_t depth, uint8_t flags) {
	State &s = qv::kit::state();
	DrawState &ds = draw_state(this);
	// While the kit is down no program is looked up, so the draw is refused but the discard at the
	// end still runs.
	ProgramRecord *p = s.up ? s.programs.get(program.idx) : nullptr;
	// A program without a fragment shader is one for dispatch. The call limit is tested last, so
	// it warns only about draws that would otherwise be accepted.
	if (p && isValid(p->fs) && id < s.views.size() && below_call_limit("submit")) {
		// A copy, so the pending draw is still there for the next submit if flags discard nothing.
		Draw d = ds.draw;
		d.view = id;
		d.program = program;
		d.depth = depth;
		// Draws and dispatches take numbers from one counter, which keeps their recorded order
		// even though a view holds them in separate lists.
		d.sequence = s.sequence++;
		hand_over(ds, d);
		s.views[id].draws.push_back(d);
		++s.num_draws;
	}
	// Runs for refused draws too, so their state does not leak into the next one.
	discard(flags);
}

// Only compute programs dispatch, on a renderer with compute, in groups of 1 to kMaxComputeGroups.
void Encoder::dispatch(ViewId id, ProgramHandle program, uint32_t numX, uint32_t numY, uint32_t numZ, uint8_t flags) {
	State &s = qv::kit::state();
	DrawState &ds = draw_state(this);
	ProgramRecord *p = s.up ? s.programs.get(program.idx) : nullptr;
	// The reverse of the test in submit: the program must have no fragment shader.
	bool accepted = p && !isValid(p->fs) && id < s.views.size() && (s.caps.supported & BGFX_CAPS_COMPUTE);
	uint32_t groups[3] = {numX, numY, numZ};
	for (uint32_t n : groups)
		if (n < 1 || n > kMaxComputeGroups) {
			// Zero groups are refused without a word. Too many are reported, but only if nothing
			// else had already ruled the dispatch out.
			if (accepted && n)
				warn("dispatch: %u groups, at most %u in each dimension", n, kMaxComputeGroups);
			accepted = false;
		}
	if (accepted && below_call_limit("dispatch")) {
		Frame &f = s.frame;
		Dispatch d{.view = id, .program = program, .groups = {numX, numY, numZ}, .sequence = s.sequence++};
		// Hands over uniforms and textures. Buffer and image bindings follow below, for dispatches
		// only: submit does not pass them on.
		hand_over(ds, d);
		std::sort(ds.bindings.begin(), ds.bindings.end(),
		          [](const Binding &a, const Binding &b) { return a.stage < b.stage; });
		// The start must be read before the insert, as in hand_over, or it would point past this
		// dispatch's own bindings.
		d.first_binding = uint32_t(f.bindings.size());
		d.num_bindings = uint32_t(ds.bindings.size());
		f.bindings.insert(f.bindings.end(), ds.bindings.begin(), ds.bindings.end());
		s.views[id].dispatches.push_back(d);
		++s.num_draws;
	}
	discard(flags);
}

void Encoder::blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX,
                   uint16_t srcY, uint16_t width, uint16_t height) {
	State &s = qv::kit::state();
	if (!s.up || id >= s.views.size())
		return;
	TextureRecord *d = s.textures.get(dst.idx);
	TextureRecord *r = s.textures.get(src.idx);
	if (!d || !r)
		return;
	// The only refusal here that warns; dead textures, corners outside the picture and a used-up
	// blit limit are passed over silently.
	if (!(d->desc.flags & BGFX_TEXTURE_BLIT_DST)) {
		warn("blit: texture %u was not created as a blit destination", dst.idx);
		return;
	}
	// Both corners must lie inside their textures, or the subtractions below would go negative.
	if (srcX >= r->desc.width || srcY >= r->desc.height || dstX >= d->desc.width || dstY >= d->desc.height)
		return;
	if (s.num_blits >= s.caps.limits.maxBlits)
		return;
	// Cut to what both textures have left. Width 100 from column 200 of a 256-wide source to
	// column 0 of a 64-wide destination gives min(100, 56, 64) = 56.
	width = std::min({uint32_t(width), uint32_t(r->desc.width - srcX), uint32_t(d->desc.width - dstX)});
	height = std::min({uint32_t(height), uint32_t(r->desc.height - srcY), uint32_t(d->desc.height - dstY)});
	s.views[id].blits.push_back({id, dst, dstX, dstY, src, srcX, srcY, width, height});
	++s.num_blits;
}

// The caller holds the encoder until it passes it to end; null means the kit is down or no encoder
// is free.
Encoder *begin(bool forThread) {
	State &s = qv::kit::state();
	if (!s.up)
		return nullptr;
	// Starts at 1 because slot 0 is the free functions'. maxEncoders must not exceed kMaxEncoders,
	// the size of g_encoders.
	for (uint32_t i = 1; i < s.caps.limits.maxEncoders; ++i)
		if (!s.encoder_busy[i]) {
			s.encoder_busy[i] = true;
			clear_state(s.encoders[i]);
			return &g_encoders[i];
		}
	return nullptr;
}

void end(Encoder *encoder) {
	State &s = qv::kit::state();
	// Null, the kit's own encoder in slot 0 and pointers outside the array are ignored.
	if (!encoder || encoder <= g_encoders || encoder >= g_encoders + kMaxEncoders)
		return;
	size_t i = encoder - g_encoders;
	// Work already submitted stays in the views; only state that was set and not submitted is
	// lost.
	s.encoder_busy[i] = false;
	clear_state(s.encoders[i]);
}

// The free functions record into the kit's own encoder.
static Encoder *main_encoder() { return &g_encoders[0]; }

// State set through these functions is separate from that of encoders obtained from begin, and a
// submit on one does not pick up what was set on the other.
void setState(uint64_t state, uint32_t rgba) { main_encoder()->setState(state, rgba); }
uint16_t setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
	return main_encoder()->setScissor(x, y, width, height);
}
// The index can be used with another encoder too, since the matrix list belongs to the frame and
// not to the encoder.
uint32_t setTransform(const void *mtx, uint16_t num) { return main_encoder()->setTransform(mtx, num); }
void setTransform(uint32_t cache, uint16_t num) { main_encoder()->setTransform(cache, num); }
void setUniform(UniformHandle handle, const void *value, uint16_t num) {
	main_encoder()->setUniform(handle, value, num);
}
void setIndexBuffer(IndexBufferHandle handle) { main_encoder()->setIndexBuffer(handle); }
void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices) {
	main_encoder()->setIndexBuffer(handle, firstIndex, numIndices);
}
void setIndexBuffer(const TransientIndexBuffer *tib) { main_encoder()->setIndexBuffer(tib); }
void setIndexBuffer(const TransientIndexBuffer *tib, uint32_t firstIndex, uint32_t numIndices) {
	main_encoder()->setIndexBuffer(tib, firstIndex, numIndices);
}
void setVertexBuffer(uint8_t stream, VertexBufferHandle handle) { main_encoder()->setVertexBuffer(stream, handle); }
void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices,
                     VertexLayoutHandle layoutHandle) {
	main_encoder()->setVertexBuffer(stream, handle, startVertex, numVertices, layoutHandle);
}
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb) { main_encoder()->setVertexBuffer(stream, tvb); }
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb, uint32_t startVertex, uint32_t numVertices,
                     VertexLayoutHandle layoutHandle) {
	main_encoder()->setVertexBuffer(stream, tvb, startVertex, numVertices, layoutHandle);
}
void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags) {
	main_encoder()->setTexture(stage, sampler, handle, flags);
}
void setBuffer(uint8_t stage, VertexBufferHandle handle, Access::Enum access) {
	main_encoder()->setBuffer(stage, handle, access);
}
void setBuffer(uint8_t stage, DynamicVertexBufferHandle handle, Access::Enum access) {
	main_encoder()->setBuffer(stage, handle, access);
}
void setImage(uint8_t stage, TextureHandle handle, uint8_t mip, Access::Enum access, TextureFormat::Enum format) {
	main_encoder()->setImage(stage, handle, mip, access, format);
}
void dispatch(ViewId id, ProgramHandle program, uint32_t numX, uint32_t numY, uint32_t numZ, uint8_t flags) {
	main_encoder()->dispatch(id, program, numX, numY, numZ, flags);
}
// Draws what the free setters above have gathered, then discards it as flags say.
void submit(ViewId id, ProgramHandle program, uint32_t depth, uint8_t flags) {
	main_encoder()->submit(id, program, depth, flags);
}
void discard(uint8_t flags) { main_encoder()->discard(flags); }
// A blit neither reads nor clears pending state, so it makes no difference which encoder records
// it.
void blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX, uint16_t srcY,
          uint16_t width, uint16_t height) {
	main_encoder()->blit(id, dst, dstX, dstY, src, srcX, srcY, width, height);
}

} // namespace bgfx
