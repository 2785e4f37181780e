// Start-up, reset, frames and shutdown of the kit; caps and stats.
#include "platform/kit/kit.h"
#include "platform/kit/src/backends.h"
#include "platform/kit/src/front_end/state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::kit {

// Gives the first back end of this type that also reports itself available, so null covers both an
// unlisted type and one that cannot run here. available() is asked only of back ends whose type
// matches.
static const Backend *find_backend(bgfx::RendererType::Enum type) {
	for (const Backend *b : Backends())
		if (b->type == type && b->available())
			return b;
	return nullptr;
}

// An empty QV_KIT_BACKEND counts as unset, and names are compared by exact case. Count stands for
// "name not recognised", so "OpenGL" leaves wanted at Count and ends in the warning and the
// fallback, as does a known name whose back end is unavailable.
bgfx::RendererType::Enum DefaultRenderer() {
	if (const char *setting = std::getenv("QV_KIT_BACKEND"); setting && *setting) {
		bgfx::RendererType::Enum wanted = bgfx::RendererType::Count;
		if (std::strcmp(setting, "noop") == 0)
			wanted = bgfx::RendererType::Noop;
		else if (std::strcmp(setting, "opengl") == 0)
			wanted = bgfx::RendererType::OpenGL;
		if (wanted != bgfx::RendererType::Count && find_backend(wanted))
			return wanted;
		warn("QV_KIT_BACKEND '%s' is not an available back end; choosing one", setting);
	}
	// Order is preference: Noop is taken only when OpenGL is unavailable. The last return can name
	// a back end that is itself unavailable; init then finds none and returns false.
	for (bgfx::RendererType::Enum type : {bgfx::RendererType::OpenGL, bgfx::RendererType::Noop})
		if (find_backend(type))
			return type;
	return bgfx::RendererType::Noop;
}

bool IsRendererAvailable(bgfx::RendererType::Enum type) { return find_backend(type) != nullptr; }

// Counts live objects only: one that was destroyed but still waits for the end of the frame is
// already left out. The last number is different, as it includes memory blocks already handed over
// and not yet released.
LiveCounts GetLiveCounts() {
	State &s = state();
	return {
	    s.textures.alive(),       s.frame_buffers.alive(), s.uniforms.alive(),       s.shaders.alive(),
	    s.programs.alive(),       s.index_buffers.alive(), s.vertex_buffers.alive(), s.dynamic_vertex_buffers.alive(),
	    uint32_t(s.memory.size())};
}

// A limit of the back end, never above what the front end can hold; 0 means "no lower limit".
static uint32_t limit(uint32_t backend_value, uint32_t front_end_max) {
	// With a front-end maximum of 64, a back-end value of 200 gives 64, 16 gives 16 and 0 gives
	// 64.
	return backend_value ? std::min(backend_value, front_end_max) : front_end_max;
}

// Runs on the caps the back end has just filled in. init sizes the pools and views from the
// result, so a limit left above the front end's maximum would carry through to them.
static void settle_caps(bgfx::Caps &caps, const Backend &backend, const bgfx::Init &init) {
	caps.rendererType = backend.type;
	auto &l = caps.limits;
	l.maxViews = limit(l.maxViews, kMaxViews);
	l.maxTextures = limit(l.maxTextures, kMaxTextures - 1); // slot 0 is never handed out
	l.maxFrameBuffers = limit(l.maxFrameBuffers, kMaxFrameBuffers);
	l.maxPrograms = limit(l.maxPrograms, kMaxPrograms);
	l.maxShaders = limit(l.maxShaders, kMaxShaders);
	l.maxUniforms = limit(l.maxUniforms, kMaxUniforms);
	l.maxIndexBuffers = limit(l.maxIndexBuffers, kMaxBuffers);
	l.maxVertexBuffers = limit(l.maxVertexBuffers, kMaxBuffers);
	l.maxDynamicVertexBuffers = limit(l.maxDynamicVertexBuffers, kMaxBuffers);
	// Without compute the 0 must be set here, because limit would turn a back-end 0 into the full
	// maximum.
	l.maxComputeBindings = caps.supported & BGFX_CAPS_COMPUTE ? limit(l.maxComputeBindings, kMaxComputeBindings) : 0;
	l.maxDrawCalls = limit(l.maxDrawCalls, kMaxDrawCalls);
	l.maxBlits = limit(l.maxBlits, kMaxBlits);
	l.maxTextureSamplers = limit(l.maxTextureSamplers, kMaxTextureSamplers);
	l.maxVertexStreams = limit(l.maxVertexStreams, kMaxVertexStreams);
	l.maxFBAttachments = limit(l.maxFBAttachments, kMaxFrameBufferAttachments);
	// The smaller of the back end's and the caller's number wins: a back-end 0 with a requested 4
	// gives 4. A requested 0 makes the inner result 0, which limit reads as kMaxEncoders.
	l.maxEncoders =
	    limit(std::min<uint32_t>(l.maxEncoders ? l.maxEncoders : kMaxEncoders, init.limits.maxEncoders), kMaxEncoders);
	l.maxTextureSize = l.maxTextureSize ? l.maxTextureSize : 16384;
	l.maxTextureLayers = l.maxTextureLayers ? l.maxTextureLayers : 1;
	// These sizes come from the caller's Init alone; whatever the back end put there is
	// overwritten.
	l.transientVbSize = init.limits.transientVbSize;
	l.transientIbSize = init.limits.transientIbSize;
	l.minResourceCbSize = init.limits.minResourceCbSize;
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

// Only stores the data; init reads it, so it has to be set before init to count there. shutdown
// leaves it in place for a later init.
void setPlatformData(const PlatformData &data) { state().platform_data = data; }

// The state is first written after the back end's own init has succeeded, so the early returns
// leave it as it was and init can be tried again, for instance with another type.
bool init(const Init &init) {
	State &s = state();
	if (s.up) {
		warn("init: the kit is already running");
		return false;
	}
	RendererType::Enum type = init.type == RendererType::Count ? DefaultRenderer() : init.type;
	const Backend *backend = find_backend(type);
	if (!backend)
		return false;

	Init settings = init;
	settings.type = type;
	// An Init that names a type often sets only its own native window: the rest comes from setPlatformData.
	PlatformData &pd = settings.platformData;
	// Fields are filled one by one, so a caller's own window can be combined with a stored display
	// or context. A non-null field in the Init wins.
	for (auto field : {&PlatformData::ndt, &PlatformData::nwh, &PlatformData::context, &PlatformData::backBuffer,
	                   &PlatformData::backBufferDS})
		if (!(pd.*field))
			pd.*field = s.platform_data.*field;
	Caps caps = {};
	if (!backend->init(settings, caps))
		return false;
	settle_caps(caps, *backend, settings);

	s.backend = backend;
	s.init = settings;
	s.caps = caps;
	s.stats = {};
	s.debug_flags = 0;
	s.frame_number = 0;
	// Sizes are clamped before narrowing to 16 bits: a width of 70000 becomes 65535, where a bare
	// cast would wrap it to 4464.
	s.back_buffer = {uint16_t(std::min<uint32_t>(settings.resolution.width, UINT16_MAX)),
	                 uint16_t(std::min<uint32_t>(settings.resolution.height, UINT16_MAX)), settings.resolution.reset,
	                 settings.resolution.format};

	const auto &l = caps.limits;
	// The extra slot makes up for the reserved one: a limit of 100 opens 101 slots and hands out 1
	// to 100.
	s.textures.open(uint16_t(l.maxTextures + 1), 1); // texture 0 would read as the UI font atlas
	s.frame_buffers.open(uint16_t(l.maxFrameBuffers));
	s.uniforms.open(uint16_t(l.maxUniforms));
	s.shaders.open(uint16_t(l.maxShaders));
	s.programs.open(uint16_t(l.maxPrograms));
	s.index_buffers.open(uint16_t(l.maxIndexBuffers));
	s.vertex_buffers.open(uint16_t(l.maxVertexBuffers));
	s.dynamic_vertex_buffers.open(uint16_t(l.maxDynamicVertexBuffers));
	s.uniform_names.clear();
	s.views.assign(l.maxViews, ViewRecord{});
	for (uint32_t i = 0; i < l.maxViews; ++i) {
		ViewRecord &v = s.views[i];
		v.settings.id = ViewId(i);
		// Views start with identity matrices: k % 5 is 0 at 0, 5, 10 and 15, the diagonal of a 4x4
		// matrix.
		for (int k = 0; k < 16; ++k)
			v.settings.view[k] = v.settings.proj[k] = (k % 5 == 0) ? 1.0f : 0.0f;
	}
	for (uint32_t i = 0; i < kMaxEncoders; ++i)
		s.encoder_busy[i] = false;
	s.frame = Frame{};
	s.frame.transient_vb.assign(l.transientVbSize, 0);
	s.frame.transient_ib.assign(l.transientIbSize, 0);
	s.up = true;
	reset_frame();
	return true;
}

// Objects and memory go first, because burying objects calls the back end through s.backend, which
// must still be running and set. Closing the pools keeps their slot generations, so handles from
// this run stay stale after another init.
void shutdown() {
	State &s = state();
	if (!s.up)
		return;
	destroy_all_objects();
	release_all_memory();
	s.backend->shutdown();
	s.screen_shots.clear();
	s.scratch.clear();
	s.frame = Frame{};
	s.views.clear();
	s.textures.close();
	s.frame_buffers.close();
	s.uniforms.close();
	s.shaders.close();
	s.programs.close();
	s.index_buffers.close();
	s.vertex_buffers.close();
	s.dynamic_vertex_buffers.close();
	s.uniform_names.clear();
	s.caps = {};
	s.stats = {};
	s.backend = nullptr;
	s.up = false;
}

void reset(uint32_t width, uint32_t height, uint32_t flags, TextureFormat::Enum format) {
	State &s = state();
	if (!s.up)
		return;
	s.back_buffer.width = uint16_t(std::min<uint32_t>(width, UINT16_MAX));
	s.back_buffer.height = uint16_t(std::min<uint32_t>(height, UINT16_MAX));
	s.back_buffer.reset_flags = flags;
	// A format outside the enum's range, such as Count, keeps the current one.
	if (unsigned(format) < TextureFormat::Count)
		s.back_buffer.format = format;
	s.backend->reset(s.back_buffer);
	resize_ratio_objects();
}

// Returns the number of the frame just run, starting at 1 after init, or 0 when the kit is not
// running. The order matters: rendering and screenshots come first, and only then are handed-over
// memory and destroyed objects let go, since the frame may still use them.
uint32_t frame(bool capture) {
	State &s = state();
	if (!s.up)
		return 0;
	Frame &f = s.frame;
	f.number = s.frame_number + 1;
	f.width = s.back_buffer.width;
	f.height = s.back_buffer.height;
	f.reset_flags = s.back_buffer.reset_flags;
	f.debug_flags = s.debug_flags;
	assemble_frame(f);

	// The back end adds what it ran: draws, dispatches, GPU times.
	Stats &st = s.stats;
	// Cleared for each frame and filled before render, which gets the same struct to add to. The
	// blit count is read from the assembled frame, so assemble_frame has to come first.
	st = {};
	st.numBlit = uint32_t(f.blits.size());
	st.numFrameBuffers = s.frame_buffers.alive();
	st.numIndexBuffers = s.index_buffers.alive();
	st.numPrograms = s.programs.alive();
	st.numShaders = s.shaders.alive();
	st.numTextures = s.textures.alive();
	st.numUniforms = s.uniforms.alive();
	st.numVertexBuffers = s.vertex_buffers.alive();
	st.numDynamicVertexBuffers = s.dynamic_vertex_buffers.alive();
	st.transientVbUsed = int32_t(s.transient_vb_used);
	st.transientIbUsed = int32_t(s.transient_ib_used);
	st.width = s.back_buffer.width;
	st.height = s.back_buffer.height;
	s.backend->render(f, st);
	take_screen_shots();

	// Written only after the back end has run, so until then s.frame_number still holds the
	// previous frame's number.
	s.frame_number = f.number;
	release_consumed();
	bury_dead_objects();
	reset_frame();
	return s.frame_number;
}

// Takes effect when the next frame copies the flags. init sets them to 0, so flags set before it
// are lost.
void setDebug(uint32_t debug) { state().debug_flags = debug; }

RendererType::Enum getRendererType() {
	State &s = state();
	return s.up ? s.caps.rendererType : RendererType::Noop;
}

const char *getRendererName(RendererType::Enum type) {
	switch (type) {
	case RendererType::Noop:
		return "Noop";
	case RendererType::Direct3D9:
		return "Direct3D 9";
	case RendererType::Direct3D11:
		return "Direct3D 11";
	case RendererType::Direct3D12:
		return "Direct3D 12";
	case RendererType::Gnm:
		return "GNM";
	case RendererType::Metal:
		return "Metal";
	case RendererType::Nvn:
		return "NVN";
	case RendererType::OpenGLES:
		return "OpenGL ES";
	case RendererType::OpenGL:
		return "OpenGL";
	case RendererType::Vulkan:
		return "Vulkan";
	default:
		return "Unknown";
	}
}

// Points into the state, so the address stays the same across runs while the contents change: init
// fills them and shutdown zeroes them.
const Caps *getCaps() { return &state().caps; }

// The contents are rewritten by each frame; copy them to compare frames.
const Stats *getStats() { return &state().stats; }

// Only queues the request; the next frame takes the picture after rendering. An invalid handle
// means the back buffer, while a valid but dead one is refused here.
void requestScreenShot(FrameBufferHandle handle, const char *filePath) {
	State &s = state();
	if (!s.up || !filePath || !*filePath)
		return;
	if (isValid(handle) && !s.frame_buffers.get(handle.idx)) {
		warn("requestScreenShot: frame buffer %u is not alive", handle.idx);
		return;
	}
	s.screen_shots.push_back({handle, filePath});
}

} // namespace bgfx
