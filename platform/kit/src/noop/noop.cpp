// The Noop back end: accepts everything the front end accepts and records each frame it runs.
#include "platform/kit/noop.h"

#include <map>

#include "platform/kit/src/backend.h"

namespace qv::kit {

namespace {

// Stands in for a GPU by counting and recording on the CPU. The front end reaches it through the
// function table that NoopBackend returns: create calls succeed and raise a counter, destroy calls
// lower it, and render turns a Frame into a RecordedFrame that holds its own copies. All of this
// lives in the one object behind noop(), which the public functions at the end read, edit or
// clear. Edits made through NoopCaps have to come before init, because init hands out a copy of
// the capabilities.
constexpr size_t kKeptFrames = 64;

bgfx::Caps default_caps() {
	bgfx::Caps caps = {};
	caps.rendererType = bgfx::RendererType::Noop;
	caps.supported = BGFX_CAPS_COMPUTE | BGFX_CAPS_INDEX32 | BGFX_CAPS_TEXTURE_2D_ARRAY | BGFX_CAPS_TEXTURE_3D |
	                 BGFX_CAPS_TEXTURE_BLIT | BGFX_CAPS_TEXTURE_READ_BACK | BGFX_CAPS_TEXTURE_CUBE_ARRAY;
	caps.homogeneousDepth = false;
	caps.originBottomLeft = false;
	caps.limits.maxViews = 256;
	caps.limits.maxTextureSize = 16384;
	caps.limits.maxTextureLayers = 256;
	caps.limits.maxComputeBindings = 16;
	caps.limits.maxTextureSamplers = 16;
	for (int f = 0; f < bgfx::TextureFormat::Count; ++f) {
		const FormatInfo &fi = format_info(bgfx::TextureFormat::Enum(f));
		uint16_t sampled = BGFX_CAPS_FORMAT_TEXTURE_2D | BGFX_CAPS_FORMAT_TEXTURE_CUBE | BGFX_CAPS_FORMAT_TEXTURE_SRGB;
		uint16_t target = BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER | BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA;
		// The order of these tests matters. A format without a size gets nothing, whatever its
		// other fields say. Depth formats are tested next, so they never gain 3D, vertex or image
		// access. Compressed formats can be sampled, also in 3D, but not rendered to.
		if (fi.bits_per_pixel == 0)
			caps.formats[f] = BGFX_CAPS_FORMAT_TEXTURE_NONE;
		else if (fi.depth)
			caps.formats[f] = sampled | target;
		else if (fi.compressed)
			caps.formats[f] = sampled | BGFX_CAPS_FORMAT_TEXTURE_3D;
		else
			caps.formats[f] = sampled | target | BGFX_CAPS_FORMAT_TEXTURE_3D | BGFX_CAPS_FORMAT_TEXTURE_VERTEX |
			                  BGFX_CAPS_FORMAT_TEXTURE_IMAGE_READ | BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE;
	}
	return caps;
}

// Caps and frames outlive a session: neither init nor shutdown resets them, so they carry over
// until ResetNoopCaps or ClearRecording.
struct Noop {
	bgfx::Caps caps = default_caps();
	std::vector<RecordedFrame> frames;
	std::map<uint16_t, std::string> uniform_names;
	NoopObjects objects = {};
	bgfx::Init init;
};

// Built on the first call, so default_caps and its format lookups run then and not during static
// initialisation.
Noop &noop() {
	static Noop n;
	return n;
}

bool available() { return true; }

// Starts a session with no uniform names and all counts at zero. The caller gets a copy of the
// caps as they stand now; later edits do not reach that copy.
bool init(const bgfx::Init &init, bgfx::Caps &caps) {
	noop().init = init;
	caps = noop().caps;
	noop().uniform_names.clear();
	noop().objects = {};
	return true;
}

// Leaves the object counts alone, so a count above zero after shutdown still tells which objects
// were never destroyed, until the next init zeroes it.
void shutdown() { noop().uniform_names.clear(); }

void reset(const BackBuffer &) {}

bool create_texture(bgfx::TextureHandle, const TextureDesc &, const bgfx::Memory *) {
	// The handle is not looked at, here or in most of the pairs below: a count is right only if
	// each create is matched by exactly one destroy.
	++noop().objects.textures;
	return true;
}
void resize_texture(bgfx::TextureHandle, const TextureDesc &) {}
void update_texture(bgfx::TextureHandle, const TextureUpdate &, const bgfx::Memory *) {}
void destroy_texture(bgfx::TextureHandle) { --noop().objects.textures; }

bool create_frame_buffer(bgfx::FrameBufferHandle, const FrameBufferDesc &) {
	++noop().objects.frame_buffers;
	return true;
}
void destroy_frame_buffer(bgfx::FrameBufferHandle) { --noop().objects.frame_buffers; }

bool create_uniform(bgfx::UniformHandle handle, const UniformDesc &desc) {
	// Keyed by handle index, so a reused index takes the new name. Recorded frames hold their own
	// copy of the name and are not affected.
	noop().uniform_names[handle.idx] = desc.name;
	++noop().objects.uniforms;
	return true;
}
void destroy_uniform(bgfx::UniformHandle handle) {
	noop().uniform_names.erase(handle.idx);
	--noop().objects.uniforms;
}

bool create_shader(bgfx::ShaderHandle, const ShaderDesc &) {
	++noop().objects.shaders;
	return true;
}
void destroy_shader(bgfx::ShaderHandle) { --noop().objects.shaders; }

bool create_program(bgfx::ProgramHandle, bgfx::ShaderHandle, bgfx::ShaderHandle) {
	++noop().objects.programs;
	return true;
}
void destroy_program(bgfx::ProgramHandle) { --noop().objects.programs; }

bool create_index_buffer(bgfx::IndexBufferHandle, const bgfx::Memory *, uint16_t) {
	++noop().objects.index_buffers;
	return true;
}
void destroy_index_buffer(bgfx::IndexBufferHandle) { --noop().objects.index_buffers; }

bool create_vertex_buffer(bgfx::VertexBufferHandle, const bgfx::Memory *, const bgfx::VertexLayout &, uint16_t) {
	++noop().objects.vertex_buffers;
	return true;
}
void destroy_vertex_buffer(bgfx::VertexBufferHandle) { --noop().objects.vertex_buffers; }

bool create_dynamic_vertex_buffer(bgfx::DynamicVertexBufferHandle, uint32_t, const bgfx::VertexLayout &, uint16_t) {
	++noop().objects.dynamic_vertex_buffers;
	return true;
}
void destroy_dynamic_vertex_buffer(bgfx::DynamicVertexBufferHandle) { --noop().objects.dynamic_vertex_buffers; }

std::string uniform_name(bgfx::UniformHandle handle) {
	// Uses find and not operator[], which would add an empty entry for an unknown handle. Such a
	// handle yields an empty name.
	auto found = noop().uniform_names.find(handle.idx);
	return found == noop().uniform_names.end() ? std::string() : found->second;
}

// count elements of unit bytes from element first of an allocation at offset in a frame pool.
std::vector<uint8_t> pool_bytes(const std::vector<uint8_t> &pool, uint32_t offset, uint32_t first, uint32_t count,
                                uint32_t unit) {
	// Computed in 64 bits so that large counts cannot wrap past the size check. With offset 64,
	// first 2, count 3 and unit 12, the range is 88 to 124: a pool of 124 bytes serves it, one of
	// 123 gives an empty result.
	uint64_t begin = offset + uint64_t(first) * unit, end = begin + uint64_t(count) * unit;
	if (end > pool.size())
		return {};
	return {pool.begin() + begin, pool.begin() + end};
}

// The uniform values and textures of a draw or dispatch.
template <typename Item>
void record_inputs(const Frame &frame, const Item &item, std::vector<RecordedUniform> &uniforms,
                   std::vector<RecordedTexture> &textures) {
	for (uint32_t i = 0; i < item.num_uniforms; ++i) {
		const UniformValue &u = frame.uniforms[item.first_uniform + i];
		// The offset counts elements of uniform_data, not bytes. The copy runs over the whole
		// array: a type of 4 floats with num 3 takes 12 values.
		auto v = frame.uniform_data.begin() + u.offset;
		uniforms.push_back(
		    {u.handle, uniform_name(u.handle), u.type, u.num, {v, v + floats_per_element(u.type) * size_t(u.num)}});
	}
	for (uint32_t i = 0; i < item.num_textures; ++i) {
		const TextureBinding &t = frame.textures[item.first_texture + i];
		textures.push_back({t.stage, t.sampler, uniform_name(t.sampler), t.texture, t.flags});
	}
}

RecordedDispatch record_dispatch(const Frame &frame, const Dispatch &d) {
	// Filled by position, so the values must keep the member order of RecordedDispatch. The empty
	// lists at the end are filled below.
	RecordedDispatch r{d.view, d.program, {d.groups[0], d.groups[1], d.groups[2]}, d.sequence, {}, {}, {}};
	record_inputs(frame, d, r.uniforms, r.textures);
	auto b = frame.bindings.begin() + d.first_binding;
	r.bindings.assign(b, b + d.num_bindings);
	return r;
}

RecordedDraw record_draw(const Frame &frame, const Draw &d) {
	RecordedDraw r;
	r.view = d.view;
	r.program = d.program;
	r.state = d.state;
	r.rgba = d.rgba;
	r.depth = d.depth;
	r.sequence = d.sequence;
	r.transform_index = d.first_matrix;
	// A matrix is 16 values in the frame's shared array: first_matrix 3 with num_matrices 2 copies
	// elements 48 up to, not including, 80.
	auto m = frame.matrices.begin() + 16 * size_t(d.first_matrix);
	r.transforms.assign(m, m + 16 * size_t(d.num_matrices));
	record_inputs(frame, d, r.uniforms, r.textures);
	r.streams.assign(d.streams, d.streams + d.num_streams);
	// Adds one entry per stream, empty for those that are not transient, so stream_bytes[i]
	// belongs to streams[i]. Only transient data lies in the frame and can be copied here.
	for (const VertexStream &v : r.streams)
		r.stream_bytes.push_back(v.source == Source::Transient
		                             ? pool_bytes(frame.transient_vb, v.offset, v.start, v.num, v.layout.m_stride)
		                             : std::vector<uint8_t>());
	r.indices = d.indices;
	// Index bytes stay empty for other sources. With 16-bit indices, first 6 and num 3 copy bytes
	// 12 up to 18, counted from the allocation's offset.
	if (d.indices.source == Source::Transient)
		r.index_bytes =
		    pool_bytes(frame.transient_ib, d.indices.offset, d.indices.first, d.indices.num, d.indices.index32 ? 4 : 2);
	r.has_scissor = d.has_scissor;
	r.scissor = d.scissor;
	return r;
}

// No GPU, so no GPU timer: the frequency stays 0.
void render(const Frame &frame, bgfx::Stats &stats) {
	stats.numDraw = uint32_t(frame.draws.size());
	stats.numCompute = uint32_t(frame.dispatches.size());
	RecordedFrame r;
	r.number = frame.number;
	r.width = frame.width;
	r.height = frame.height;
	r.reset_flags = frame.reset_flags;
	r.debug_flags = frame.debug_flags;
	r.views = frame.views;
	r.blits = frame.blits;
	r.reads = frame.reads;
	r.draws.reserve(frame.draws.size());
	for (const Draw &d : frame.draws)
		r.draws.push_back(record_draw(frame, d));
	r.dispatches.reserve(frame.dispatches.size());
	for (const Dispatch &d : frame.dispatches)
		r.dispatches.push_back(record_dispatch(frame, d));
	auto &frames = noop().frames;
	// At 64 frames the oldest is dropped before the new one is added, so the 65th render leaves
	// frames 2 to 65. Testing for equality is enough because one frame is added per call.
	if (frames.size() == kKeptFrames)
		frames.erase(frames.begin());
	frames.push_back(std::move(r));
}

// Writes nothing: the caller's buffer keeps what it held.
void read_frame_buffer(bgfx::FrameBufferHandle, uint16_t, uint16_t, uint8_t *) {}

} // namespace

const Backend &NoopBackend() {
	// The entries are positional and must follow the member order of Backend. Being static, the
	// table can be referred to for the rest of the program.
	static const Backend backend = {
	    "Noop",
	    bgfx::RendererType::Noop,
	    available,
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

bgfx::Caps &NoopCaps() { return noop().caps; }

// Assigns in place, so a reference taken from NoopCaps stays valid and then shows the defaults.
void ResetNoopCaps() { noop().caps = default_caps(); }

const bgfx::Init &NoopInit() { return noop().init; }

const std::vector<RecordedFrame> &RecordedFrames() { return noop().frames; }

// The pointer goes into the live list: take it again after another render or ClearRecording. It is
// null while nothing is recorded.
const RecordedFrame *LastRecordedFrame() { return noop().frames.empty() ? nullptr : &noop().frames.back(); }

void ClearRecording() { noop().frames.clear(); }

NoopObjects GetNoopObjects() { return noop().objects; }

} // namespace qv::kit
