// The front end's one state: pools, views, the frame being recorded, memory blocks.
#pragma once
#include "platform/kit/src/backend.h"
#include "platform/kit/src/front_end/pool.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv::kit {

constexpr uint32_t kMaxViews = 256;
constexpr uint32_t kMaxTextures = 4096;
constexpr uint32_t kMaxFrameBuffers = 256;
constexpr uint32_t kMaxPrograms = 1024;
constexpr uint32_t kMaxShaders = 4096; // the core pipeline program alone packs over 1280 stages
constexpr uint32_t kMaxUniforms = 512;
constexpr uint32_t kMaxBuffers = 4096;
constexpr uint32_t kMaxEncoders = 8;
constexpr uint32_t kMaxDrawCalls = 65535;
constexpr uint32_t kMaxBlits = 1024;
constexpr uint32_t kMaxTextureSamplers = 16;
constexpr uint32_t kMaxComputeBindings = 16;
constexpr uint32_t kMaxComputeGroups = 65535; // per dimension, what every compute back end takes
constexpr uint32_t kMaxVertexStreams = 4;
constexpr uint32_t kMaxFrameBufferAttachments = 8;
constexpr uint32_t kMaxMatrices = 65536; // per frame

struct TextureRecord {
	TextureDesc desc;
	bgfx::BackbufferRatio::Enum ratio = bgfx::BackbufferRatio::Count; // Count: fixed size
	std::string name;
};

struct FrameBufferRecord {
	FrameBufferDesc desc;
	bool owns_textures = false;
	std::string name;
};

struct UniformRecord {
	std::string name;
	bgfx::UniformType::Enum type = bgfx::UniformType::Vec4;
	uint16_t num = 1;
	uint32_t refs = 0;
};

struct ShaderRecord {
	ShaderDesc desc;
	uint32_t refs = 0;        // the creator's and one per program
	bool creator_ref = false; // still held by whoever created it
	std::string name;
};

struct ProgramRecord {
	bgfx::ShaderHandle vs = BGFX_INVALID_HANDLE;
	bgfx::ShaderHandle fs = BGFX_INVALID_HANDLE; // invalid for compute programs
};

struct IndexBufferRecord {
	uint32_t count = 0;
	bool index32 = false;
	std::string name;
};

struct VertexBufferRecord {
	bgfx::VertexLayout layout;
	uint32_t count = 0;
	std::string name;
};

struct DynamicVertexBufferRecord {
	bgfx::VertexLayout layout;
	uint32_t count = 0;
	uint16_t flags = 0;
};

struct ViewRecord {
	View settings;
	bgfx::BackbufferRatio::Enum rect_ratio = bgfx::BackbufferRatio::Count;
	bool touched = false;
	std::vector<Draw> draws;
	std::vector<Dispatch> dispatches;
	std::vector<Blit> blits;
};

// Per-draw state of one encoder; pending uniforms, textures and bindings are not yet in the frame lists.
struct DrawState {
	Draw draw;
	std::vector<UniformValue> uniforms;
	std::vector<TextureBinding> textures;
	std::vector<Binding> bindings;
};

struct MemoryBlock {
	bgfx::Memory mem;
	bgfx::ReleaseFn release = nullptr;
	void *user_data = nullptr;
	bool owns_data = false;
	bool handed = false;
};

struct State {
	const Backend *backend = nullptr;
	bool up = false;
	bgfx::PlatformData platform_data = {};
	bgfx::Init init;
	bgfx::Caps caps = {};
	bgfx::Stats stats = {};
	BackBuffer back_buffer = {};
	uint32_t debug_flags = 0;
	uint32_t frame_number = 0; // frames rendered

	Pool<TextureRecord> textures;
	Pool<FrameBufferRecord> frame_buffers;
	Pool<UniformRecord> uniforms;
	Pool<ShaderRecord> shaders;
	Pool<ProgramRecord> programs;
	Pool<IndexBufferRecord> index_buffers;
	Pool<VertexBufferRecord> vertex_buffers;
	Pool<DynamicVertexBufferRecord> dynamic_vertex_buffers;
	std::unordered_map<std::string, uint16_t> uniform_names;

	std::vector<ViewRecord> views;
	DrawState encoders[kMaxEncoders]; // 0 is the one the free functions use
	bool encoder_busy[kMaxEncoders] = {};

	// The frame being recorded
	Frame frame;
	uint32_t sequence = 0;
	uint32_t num_draws = 0; // and dispatches: they share the draw-call limit
	uint32_t num_blits = 0;
	uint32_t transient_vb_used = 0;
	uint32_t transient_ib_used = 0;
	std::vector<bgfx::VertexLayout> transient_layouts; // by TransientVertexBuffer::layoutHandle
	std::vector<std::unique_ptr<uint8_t[]>> scratch;
	std::vector<ScreenShot> screen_shots;

	std::unordered_set<MemoryBlock *> memory;
	std::vector<MemoryBlock *> consumed; // released at the end of the next frame
};

State &state();

// Marks memory as handed to the kit; it is released at the end of the next frame, or at once while
// the kit is down (callers then return without reading it). False for null.
bool consume(const bgfx::Memory *mem);
void release_consumed();
void release_all_memory();

// Warnings of the kit layer, on stderr.
void warn(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Front-end parts used across units.
void assemble_frame(Frame &frame);
void reset_frame();
void bury_dead_objects();
void destroy_all_objects();
void resize_ratio_objects();
void take_screen_shots();
uint16_t transient_token(); // TransientVertexBuffer/IndexBuffer::handle of this frame's allocations
std::string name_of(const char *name, int32_t len);
// Whether a layout can be drawn from: a stride, known attribute words, every attribute inside the stride.
bool layout_is_sound(const bgfx::VertexLayout &layout, const char *&why);

} // namespace qv::kit
