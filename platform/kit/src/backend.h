// The interface between the kit's front end and a back end.
// The front end validates every call, owns the handle pools, the memory blocks and the frame being
// recorded; a back end only turns accepted objects and finished frames into work of its own. The handles
// of calls and of a frame's views, draws, blits and reads are of live objects, or of objects destroyed
// while that frame was recorded, which the back end still holds until after it. A frame buffer's
// attachments are not: it keeps the handles of textures it does not own after they die, and a reset
// remakes it from them. Back ends look objects up by full handle (slot and generation) and leave out
// what they no longer hold. slot() gives a handle's dense pool index.
#pragma once
#include <bgfx/bgfx.h>

#include <string>
#include <vector>

#include "platform/kit/frame_parts.h"

namespace qv::kit {

constexpr uint16_t kSlotBits = 12;
constexpr uint16_t kSlotMask = (1u << kSlotBits) - 1;

// Dense index of a handle in its pool (the high bits of a handle carry the slot's generation).
template <typename Handle> inline uint16_t slot(Handle handle) { return handle.idx & kSlotMask; }

struct TextureDesc {
	uint16_t width = 0;
	uint16_t height = 0;
	uint16_t depth = 1; // 1 for 2D and cube textures
	uint16_t layers = 1;
	uint8_t mips = 1;
	bool cube = false;
	bgfx::TextureFormat::Enum format = bgfx::TextureFormat::Unknown;
	uint64_t flags = 0;
};

struct TextureUpdate {
	uint16_t layer, mip, x, y, width, height;
	uint32_t pitch; // bytes between rows of mem
};

struct FrameBufferDesc {
	uint8_t num = 0;
	bgfx::TextureHandle attachments[8];
	uint16_t width = 0; // of the first attachment
	uint16_t height = 0;
};

// The kit's own uniforms, filled per draw by back ends that draw.
enum class Predefined : uint8_t {
	ViewRect,
	ViewTexel,
	View,
	InvView,
	Proj,
	InvProj,
	ViewProj,
	InvViewProj,
	Model,
	ModelView,
	ModelViewProj,
	AlphaRef4,
	None
};

struct ShaderUniform {
	std::string name;
	uint8_t type = 0;  // bgfx::UniformType, flags masked off
	uint8_t flags = 0; // the compiler's high four bits
	uint8_t num = 0;
	uint16_t reg_index = 0;
	uint16_t reg_count = 0;
	uint8_t texture_component = 0;
	uint8_t texture_dimension = 0;
	uint16_t texture_format = 0;
	Predefined predefined = Predefined::None;
	bgfx::UniformHandle handle = BGFX_INVALID_HANDLE; // the kit uniform, for value and sampler entries
};

struct ShaderDesc {
	char kind = 0; // 'V', 'F' or 'C'
	uint8_t version = 0;
	uint32_t input_hash = 0;
	uint32_t output_hash = 0;
	std::vector<ShaderUniform> uniforms;
	std::string code;
};

struct UniformDesc {
	std::string name;
	bgfx::UniformType::Enum type;
	uint16_t num;
};

// Floats in one element of a value uniform; 0 for the types that carry no value.
inline uint32_t floats_per_element(bgfx::UniformType::Enum type) {
	switch (type) {
	case bgfx::UniformType::Vec4:
		return 4;
	case bgfx::UniformType::Mat3:
		return 9;
	case bgfx::UniformType::Mat4:
		return 16;
	default:
		return 0;
	}
}

struct UniformValue {
	bgfx::UniformHandle handle;
	bgfx::UniformType::Enum type;
	uint16_t num;
	uint32_t offset; // into Frame::uniform_data
};

struct TextureBinding {
	uint8_t stage;
	bgfx::UniformHandle sampler;
	bgfx::TextureHandle texture;
	uint32_t flags; // sampler flags in force: the override, or the texture's own
};

struct Draw {
	bgfx::ViewId view = 0;
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	uint64_t state = BGFX_STATE_DEFAULT;
	uint32_t rgba = 0;
	uint32_t depth = 0;
	uint32_t sequence = 0;     // submission order within the frame
	uint32_t first_matrix = 0; // into Frame::matrices; num_matrices 0 means identity
	uint16_t num_matrices = 0;
	bool has_scissor = false;
	Rect scissor;
	uint32_t first_uniform = 0, num_uniforms = 0; // into Frame::uniforms
	uint32_t first_texture = 0, num_textures = 0; // into Frame::textures
	uint8_t num_streams = 0;
	VertexStream streams[4];
	IndexRange indices;
};

struct Dispatch {
	bgfx::ViewId view = 0;
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	uint32_t groups[3] = {1, 1, 1};
	uint32_t sequence = 0;                        // submission order within the frame, shared with draws
	uint32_t first_uniform = 0, num_uniforms = 0; // into Frame::uniforms
	uint32_t first_texture = 0, num_textures = 0; // into Frame::textures
	uint32_t first_binding = 0, num_bindings = 0; // into Frame::bindings, by stage
};

struct ScreenShot {
	bgfx::FrameBufferHandle frame_buffer;
	std::string path;
};

struct Frame {
	uint32_t number = 0; // what frame() returns for it
	uint16_t width = 0, height = 0;
	uint32_t reset_flags = 0;
	uint32_t debug_flags = 0;
	std::vector<View> views; // the views that run, ascending id
	std::vector<Draw> draws;
	std::vector<Dispatch> dispatches;
	std::vector<Blit> blits;
	std::vector<float> matrices; // 16 floats each, column order
	std::vector<UniformValue> uniforms;
	std::vector<float> uniform_data;
	std::vector<TextureBinding> textures;
	std::vector<Binding> bindings;
	std::vector<uint8_t> transient_vb;
	std::vector<uint8_t> transient_ib;
	std::vector<ReadBack> reads; // after all views
};

struct BackBuffer {
	uint16_t width, height;
	uint32_t reset_flags;
	bgfx::TextureFormat::Enum format;
};

// One back end. create_* return false when the object cannot be made; the front end then hands
// out the invalid handle. Memory passed in is readable for the duration of the call only.
struct Backend {
	const char *name;
	bgfx::RendererType::Enum type;
	bool (*available)();
	bool (*init)(const bgfx::Init &init, bgfx::Caps &caps);
	void (*shutdown)();
	void (*reset)(const BackBuffer &back_buffer);

	bool (*create_texture)(bgfx::TextureHandle handle, const TextureDesc &desc, const bgfx::Memory *mem);
	void (*resize_texture)(bgfx::TextureHandle handle, const TextureDesc &desc);
	void (*update_texture)(bgfx::TextureHandle handle, const TextureUpdate &update, const bgfx::Memory *mem);
	void (*destroy_texture)(bgfx::TextureHandle handle);

	bool (*create_frame_buffer)(bgfx::FrameBufferHandle handle, const FrameBufferDesc &desc);
	void (*destroy_frame_buffer)(bgfx::FrameBufferHandle handle);

	bool (*create_uniform)(bgfx::UniformHandle handle, const UniformDesc &desc);
	void (*destroy_uniform)(bgfx::UniformHandle handle);

	bool (*create_shader)(bgfx::ShaderHandle handle, const ShaderDesc &desc);
	void (*destroy_shader)(bgfx::ShaderHandle handle);
	// fs is invalid for compute programs.
	bool (*create_program)(bgfx::ProgramHandle handle, bgfx::ShaderHandle vs, bgfx::ShaderHandle fs);
	void (*destroy_program)(bgfx::ProgramHandle handle);

	bool (*create_index_buffer)(bgfx::IndexBufferHandle handle, const bgfx::Memory *mem, uint16_t flags);
	void (*destroy_index_buffer)(bgfx::IndexBufferHandle handle);
	bool (*create_vertex_buffer)(bgfx::VertexBufferHandle handle, const bgfx::Memory *mem,
	                             const bgfx::VertexLayout &layout, uint16_t flags);
	void (*destroy_vertex_buffer)(bgfx::VertexBufferHandle handle);
	// size bytes of zeros.
	bool (*create_dynamic_vertex_buffer)(bgfx::DynamicVertexBufferHandle handle, uint32_t size,
	                                     const bgfx::VertexLayout &layout, uint16_t flags);
	void (*destroy_dynamic_vertex_buffer)(bgfx::DynamicVertexBufferHandle handle);

	// Runs a recorded frame: views in order, then the read-backs. Fills the stats of what it ran: draws,
	// dispatches and GPU times (the front end has filled the rest).
	void (*render)(const Frame &frame, bgfx::Stats &stats);
	// Fills width x height BGRA pixels of a frame buffer (invalid: the back buffer), top row first.
	void (*read_frame_buffer)(bgfx::FrameBufferHandle handle, uint16_t width, uint16_t height, uint8_t *bgra);
};

// Texture-format facts shared by the front end and the back ends
struct FormatInfo {
	uint8_t bits_per_pixel;
	uint8_t block_width;
	uint8_t block_height;
	uint8_t block_bytes;
	uint8_t min_blocks_x;
	uint8_t min_blocks_y;
	bool compressed;
	bool depth;
};
const FormatInfo &format_info(bgfx::TextureFormat::Enum format);
// Bytes of a texture of that shape, all mips, faces and layers.
uint32_t texture_bytes(const TextureDesc &desc);
// Bytes of one image of one mip level (one face of one layer; every slice of a 3D level).
uint64_t level_bytes(bgfx::TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth);
// Levels of a full mip chain down to 1x1x1.
uint8_t mip_count(uint32_t width, uint32_t height, uint32_t depth);

const Backend &NoopBackend();
const Backend &GlBackend();

} // namespace qv::kit
