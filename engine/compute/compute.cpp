/*
 * Creates and shares GPU buffers of 16-byte records, binds them with images and samplers, and
 * dispatches compute programs after checking the whole request. The creation and loading paths end
 * in MakeBuffer, which hands out a shared storage and registers its raw pointer, so renderer
 * shutdown can empty it while handles are still held. A dispatch therefore tests a buffer with
 * IsValid, not merely for null. One stage table passes through the three binding checks, and
 * recording starts only when they have passed. Quad geometry and a blend state for drawing the
 * results complete the set.
 */
#include "engine/compute/compute.h"

#include <algorithm>

#include "engine/render/kit_release.h"
#include "engine/render/kit_resource_registry.h"
#include "engine/render/render_init.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/io.h"
#include "foundation/log.h"

namespace qv {

namespace {

// Four 32-bit components. MakeBuffer's vertex layout must keep this same stride, or counts and
// byte sizes would disagree.
constexpr uint32_t kRecordSize = 16;
// The largest byte size, 0x2000000 × 16 = 0x20000000, still fits the 32-bit size passed to
// bgfx::copy.
constexpr uint32_t kMaxRecords = 0x2000000; // 512 MiB
constexpr uint32_t kMaxGroups = 65535;
constexpr uint32_t kMaxQuads = 0x200000;

// Also what renderer shutdown runs on every live storage.
void ReleaseStorageBuffers(void *holder) {
	// Takes a void pointer so that it can be registered as a callback. It can run more than once
	// on one storage, for example through DestroyComputeBuffer and later the destructor, so
	// releasing must leave the handles in a state that can be released again.
	ComputeBufferStorage &storage = *static_cast<ComputeBufferStorage *>(holder);
	ReleaseKitHandle(storage.dynamic_buffer);
	ReleaseKitHandle(storage.static_buffer);
}

// The enum has a fixed 32-bit underlying type, so a cast integer can hold a value that is neither
// of the two names.
bool IsKnownType(ComputeBufferType type) { return type == CBT_Float4 || type == CBT_UInt4; }

// Scripts pass any integer as an access.
bool IsKnownAccess(bgfx::Access::Enum access) { return uint32_t(access) <= bgfx::Access::ReadWrite; }

// Stages shared by buffers, images and samplers: false for a stage out of range or already taken.
bool TakeStage(std::vector<bool> &used, uint32_t stage) {
	// The range test comes first because it guards the index. With 8 stages, stage 8 fails, and so
	// does a second request for stage 3.
	if (stage >= used.size() || used[stage])
		return false;
	used[stage] = true;
	return true;
}

// IsValid must come first: it rejects null and destroyed buffers before b.buffer->writable is
// read. Any access other than Read needs a writable buffer, so one made from data can only be
// bound for reading.
bool AreBuffersBindable(const std::vector<ComputeBufferBinding> &buffers, std::vector<bool> &used) {
	for (const ComputeBufferBinding &b : buffers)
		if (!IsValid(b.buffer) || !IsKnownAccess(b.access) || (b.access != bgfx::Access::Read && !b.buffer->writable) ||
		    !TakeStage(used, b.stage))
			return false;
	return true;
}

bool AreImagesBindable(const std::vector<ImageBinding> &images, std::vector<bool> &used) {
	// Write and ReadWrite both need the compute-write flag the texture carries. Stages already
	// taken by buffers count as occupied here.
	for (const ImageBinding &b : images)
		if (!bgfx::isValid(b.texture.handle) || !IsKnownAccess(b.access) ||
		    (b.access != bgfx::Access::Read && !(b.texture.flags & BGFX_TEXTURE_COMPUTE_WRITE)) ||
		    !TakeStage(used, b.stage))
			return false;
	return true;
}

// Runs last on the same table, so a sampler at stage 2 fails if a buffer or an image already took
// stage 2.
bool AreSamplersBindable(const std::vector<UniformSetTexture> &textures, std::vector<bool> &used) {
	for (const UniformSetTexture &t : textures)
		if (!bgfx::isValid(t.texture.handle) || !TakeStage(used, t.stage))
			return false;
	return true;
}

} // namespace

ComputeBufferStorage::ComputeBufferStorage() = default;

ComputeBufferStorage::~ComputeBufferStorage() {
	// Both steps are needed: the first gives back the kit buffers, the second removes the raw
	// pointer from the registry, which would otherwise dangle at shutdown.
	ReleaseStorageBuffers(this);
	UnregisterComputeResource(this);
}

ComputeCaps GetComputeCaps() {
	ComputeCaps caps;
	// Set before the early return, so it stays true while the renderer is down; the other fields
	// keep their defaults.
	caps.image_write_reporting_complete = true;
	if (!IsRenderUp())
		return caps;
	const bgfx::Caps &kit = *bgfx::getCaps();
	// Per-format capability bits: one format can be sampled in a vertex shader yet not be writable
	// as an image, so each bit is tested separately.
	const uint16_t rgba32f = kit.formats[bgfx::TextureFormat::RGBA32F];
	caps.supported = (kit.supported & BGFX_CAPS_COMPUTE) != 0;
	caps.rgba32f_vertex_sampling = (rgba32f & BGFX_CAPS_FORMAT_TEXTURE_VERTEX) != 0;
	caps.rgba32f_image_write = (rgba32f & BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE) != 0;
	caps.image_write_reporting_complete = kit.rendererType != bgfx::RendererType::Metal;
	caps.max_bindings = kit.limits.maxComputeBindings;
	caps.max_views = kit.limits.maxViews;
	caps.max_texture_size = kit.limits.maxTextureSize;
	caps.renderer = bgfx::getRendererName(kit.rendererType);
	return caps;
}

ComputeFrameStats GetComputeFrameStats() {
	ComputeFrameStats stats;
	if (!IsRenderUp())
		return stats;
	const bgfx::Stats &kit = *bgfx::getStats();
	// The timer counts only with a positive frequency, which also guards the division below, and
	// with an end not before its begin. Otherwise the timing fields stay at their defaults while
	// the call counts are still filled.
	if (kit.gpuTimerFreq >= 1 && kit.gpuTimeBegin >= 1 && kit.gpuTimeEnd >= kit.gpuTimeBegin) {
		stats.gpu_timing_available = true;
		stats.gpu_timestamp = kit.gpuTimeEnd;
		// Ticks to milliseconds: 2,500 ticks at 1,000,000 ticks per second give 2.5 ms.
		stats.gpu_ms = double(kit.gpuTimeEnd - kit.gpuTimeBegin) * 1000.0 / double(kit.gpuTimerFreq);
	}
	stats.draw_calls = kit.numDraw;
	stats.compute_calls = kit.numCompute;
	return stats;
}

ComputeBuffer MakeBuffer(uint32_t count, ComputeBufferType type, const void *data) {
	// The capability check also covers a renderer that is down, so the bgfx calls below are not
	// reached in that state.
	if (count == 0 || count > kMaxRecords || !GetComputeCaps().supported || !IsKnownType(type)) {
		warn("Invalid compute buffer count/type or compute unavailable (maximum 512 MiB)");
		return {};
	}
	auto storage = std::make_shared<ComputeBufferStorage>();
	storage->count = count;
	// The dispatch check relies on this flag agreeing with the access flags chosen below: data
	// means read-only, no data means read and write.
	storage->writable = data == nullptr;

	// One layout for every type; the compute format tells the shader how to read a record.
	bgfx::VertexLayout layout;
	// Four floats make the 16-byte stride for unsigned records too; the layout only sizes a record
	// here.
	layout.begin().add(bgfx::Attrib::TexCoord0, 4, bgfx::AttribType::Float).end();
	const uint16_t flags = BGFX_BUFFER_COMPUTE_FORMAT_32X4 |
	                       (type == CBT_Float4 ? BGFX_BUFFER_COMPUTE_TYPE_FLOAT : BGFX_BUFFER_COMPUTE_TYPE_UINT) |
	                       (data ? BGFX_BUFFER_COMPUTE_READ : BGFX_BUFFER_COMPUTE_READ_WRITE);
	// bgfx::copy takes its own copy of the bytes, so the caller may free data as soon as this
	// returns.
	if (data)
		storage->static_buffer = bgfx::createVertexBuffer(bgfx::copy(data, count * kRecordSize), layout, flags);
	else
		storage->dynamic_buffer = bgfx::createDynamicVertexBuffer(count, layout, flags);
	// Leaving here destroys the storage, whose destructor unregisters it although it was not yet
	// registered.
	if (!IsValid(storage))
		return {};
	// The registry gets a raw pointer, which does not keep the storage alive; the destructor has
	// to withdraw it.
	RegisterComputeResource(storage.get(), ReleaseStorageBuffers);
	return storage;
}

ComputeBuffer CreateComputeBuffer(uint32_t count, ComputeBufferType type) { return MakeBuffer(count, type, nullptr); }

ComputeBuffer CreateComputeBufferFromData(const Data &data, ComputeBufferType type, uint32_t offset) {
	const size_t size = data.GetSize();
	// Testing offset against size first keeps size - offset from wrapping below zero, and refuses
	// empty data. With 40 bytes, offset 8 leaves 32 bytes, two records; offset 0 leaves a
	// remainder of 8 and is refused.
	if (offset >= size || size - offset > size_t(kMaxRecords) * kRecordSize || (size - offset) % kRecordSize) {
		warn("Compute input must contain complete 16-byte records after its offset, maximum 512 MiB");
		return {};
	}
	return MakeBuffer(uint32_t((size - offset) / kRecordSize), type, data.GetData() + offset);
}

ComputeBuffer LoadComputeBufferFromFile(const char *path, ComputeBufferType type, uint32_t offset) {
	Data data;
	if (!LoadDataFromFile(path, data))
		return {};
	return CreateComputeBufferFromData(data, type, offset);
}

ComputeBuffer LoadComputeBufferFromAssets(const char *name, ComputeBufferType type, uint32_t offset) {
	const Handle asset = g_assets_read_provider.open(name, true);
	if (!g_assets_reader.is_valid(asset)) {
		// The handle is closed on this path too, even though the reader found it not valid.
		g_assets_read_provider.close(asset);
		return {};
	}
	// The contents are read into memory before the asset is closed; the buffer is then made from
	// that memory alone.
	const Data data = LoadData(g_assets_reader, asset);
	g_assets_read_provider.close(asset);
	return CreateComputeBufferFromData(data, type, offset);
}

bool IsValid(const ComputeBuffer &buffer) {
	// Null is tested before the handles are read. A storage emptied by shutdown or
	// DestroyComputeBuffer is not null but still counts as invalid.
	return buffer && (bgfx::isValid(buffer->static_buffer) || bgfx::isValid(buffer->dynamic_buffer));
}

// The stored count outlives the kit buffers, so it is reported only while the buffer is valid.
uint32_t GetComputeBufferCount(const ComputeBuffer &buffer) { return IsValid(buffer) ? buffer->count : 0; }

void DestroyComputeBuffer(ComputeBuffer &buffer) {
	// Only the kit buffers go. The storage object and its registration remain until the last copy
	// of the shared pointer is dropped.
	if (buffer)
		ReleaseStorageBuffers(buffer.get());
}

ComputeBufferBinding MakeComputeBufferBinding(const ComputeBuffer &buffer, uint32_t stage, bgfx::Access::Enum access) {
	return {buffer, stage, access};
}

ImageBinding MakeImageBinding(const Texture &texture, uint32_t stage, bgfx::Access::Enum access, uint8_t mip) {
	return {texture, stage, mip, access};
}

bool DispatchComputeImpl(uint16_t view_id, bgfx::ProgramHandle program, uint32_t x, uint32_t y, uint32_t z,
                         const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                         const std::vector<ImageBinding> &images, const std::vector<ComputeBufferBinding> &buffers,
                         const std::string &debug_name) {
	const ComputeCaps caps = GetComputeCaps();
	// Zero groups are refused along each axis; a one-dimensional job passes 1 for the other two.
	auto groups_ok = [](uint32_t n) { return n >= 1 && n <= kMaxGroups; };
	if (!caps.supported || !bgfx::isValid(program) || !groups_ok(x) || !groups_ok(y) || !groups_ok(z) ||
	    view_id >= caps.max_views) {
		warn("Invalid compute dispatch program, view, group counts or compute unavailable");
		return false;
	}
	// Starts afresh for each dispatch and is sized by the device's binding limit, so the same
	// stages can be used again by the next one.
	std::vector<bool> used(caps.max_bindings, false);
	if (!AreBuffersBindable(buffers, used)) {
		warn("Invalid/destroyed/read-only compute buffer or duplicate/out-of-range stage");
		return false;
	}
	if (!AreImagesBindable(images, used)) {
		warn("Invalid compute image, missing compute-write flag or duplicate/out-of-range stage");
		return false;
	}
	if (!AreSamplersBindable(textures, used)) {
		warn("Invalid compute sampler or duplicate/out-of-range stage");
		return false;
	}

	if (!debug_name.empty())
		bgfx::setViewName(view_id, debug_name.c_str());
	// From here on bgfx state is being recorded, which is why no check that can fail comes later.
	SetUniforms(values, textures);
	for (const ComputeBufferBinding &b : buffers) {
		const ComputeBufferStorage &storage = *b.buffer;
		// A valid storage holds one of the two handles, so a static handle that is not valid means
		// the dynamic one is in use.
		if (bgfx::isValid(storage.static_buffer))
			bgfx::setBuffer(uint8_t(b.stage), storage.static_buffer, b.access);
		else
			bgfx::setBuffer(uint8_t(b.stage), storage.dynamic_buffer, b.access);
	}
	for (const ImageBinding &b : images)
		bgfx::setImage(uint8_t(b.stage), b.texture.handle, b.mip, b.access);
	// Discarding all state keeps these bindings from leaking into the next draw or dispatch.
	bgfx::dispatch(view_id, program, x, y, z, BGFX_DISCARD_ALL);
	return true;
}

bool DispatchCompute(uint16_t &view_id, bgfx::ProgramHandle program, uint32_t x, uint32_t y, uint32_t z,
                     const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                     const std::vector<ImageBinding> &images, const std::vector<ComputeBufferBinding> &buffers,
                     const std::string &debug_name) {
	if (!DispatchComputeImpl(view_id, program, x, y, z, values, textures, images, buffers, debug_name))
		return false;
	// A refused dispatch leaves the view number unchanged. Starting at view 5, success records
	// into 5 and hands back 6, so the next pass runs after it in view order.
	++view_id;
	return true;
}

bool DispatchComputeSameView(uint16_t view_id, bgfx::ProgramHandle program, uint32_t x, uint32_t y, uint32_t z,
                             const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                             const std::vector<ImageBinding> &images, const std::vector<ComputeBufferBinding> &buffers,
                             const std::string &debug_name) {
	return DispatchComputeImpl(view_id, program, x, y, z, values, textures, images, buffers, debug_name);
}

Model CreateComputeQuadModel(uint32_t count) {
	Model model;
	if (!IsRenderUp() || count == 0 || count > kMaxQuads)
		return model;
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();

	std::vector<float> vertices;
	std::vector<uint16_t> indices;
	// Splits the count into lists: 20,000 quads give one list of 16,384 and one of 3,616.
	for (uint32_t first = 0; first < count; first += kComputeQuadsPerList) {
		const uint32_t quads = std::min(kComputeQuadsPerList, count - first);
		vertices.clear();
		indices.clear();
		for (uint32_t k = 0; k < quads; ++k) {
			// The index runs on across lists, unlike the vertex numbers. The largest, 0x1FFFFF, is
			// below 2^24, so a float holds it exactly.
			const float q = float(first + k);
			vertices.insert(vertices.end(), {-1, -1, q, 1, -1, q, 1, 1, q, -1, 1, q});
			// Restarts at 0 in each list. The last quad of a full list starts at 4 × 16,383 =
			// 65,532, and its fourth vertex is 65,535, the highest 16-bit index.
			const uint16_t v = uint16_t(4 * k);
			// Two triangles sharing the diagonal from corner 0 to corner 2.
			indices.insert(indices.end(), {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)});
		}
		DisplayList list;
		// The copy lets both vectors be cleared and refilled for the next list.
		list.vertex_buffer =
		    bgfx::createVertexBuffer(bgfx::copy(vertices.data(), uint32_t(vertices.size() * sizeof(float))), layout);
		list.index_buffer = bgfx::createIndexBuffer(bgfx::copy(indices.data(), uint32_t(indices.size() * 2)));
		const bool made = bgfx::isValid(list.vertex_buffer) && bgfx::isValid(list.index_buffer);
		// Added before the check, so that Destroy also gets a list of which only one buffer was
		// created, along with the earlier complete lists.
		model.lists.push_back(std::move(list));
		if (!made) {
			Destroy(model);
			return model;
		}
	}
	return model;
}

RenderState ComputePremultipliedRenderState() {
	// The source is added as it is and the destination scaled by 1 - alpha: colour 0.25 with alpha
	// 0.5 over 0.5 gives 0.25 + 0.5 × 0.5 = 0.5. Colour not already multiplied by its alpha would
	// come out too bright.
	return {BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A |
	            BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_INV_SRC_ALPHA),
	        0};
}

} // namespace qv
