// The parts of a recorded frame that the kit's front end hands to a back end and the Noop recorder shows to
// tests: view settings, vertex and index ranges, compute bindings, blits and read-backs.
#pragma once
#include <bgfx/bgfx.h>

#include <string>

namespace qv::kit {

struct Rect {
	uint16_t x = 0, y = 0, width = 0, height = 0;
};

struct View {
	bgfx::ViewId id = 0;
	std::string name;
	Rect rect;
	uint16_t clear_flags = 0;
	uint32_t clear_rgba = 0;
	float clear_depth = 1.0f;
	uint8_t clear_stencil = 0;
	bgfx::ViewMode::Enum mode = bgfx::ViewMode::Default;
	bgfx::FrameBufferHandle frame_buffer = BGFX_INVALID_HANDLE; // invalid: the back buffer
	float view[16];                                             // column order
	float proj[16];
	uint32_t first_blit = 0, num_blits = 0;          // into Frame::blits, run before the dispatches
	uint32_t first_dispatch = 0, num_dispatches = 0; // into Frame::dispatches, in submission order, before the draws
	uint32_t first_draw = 0, num_draws = 0;          // into Frame::draws, in execution order
};

enum class Source : uint8_t { None, Static, Transient };

struct VertexStream {
	Source source = Source::None;
	bgfx::VertexBufferHandle handle = BGFX_INVALID_HANDLE; // static buffers
	uint32_t offset = 0;                                   // transient buffers: byte offset in Frame::transient_vb
	uint32_t start = 0;
	uint32_t num = 0;
	bgfx::VertexLayout layout;
};

struct IndexRange {
	Source source = Source::None;
	bgfx::IndexBufferHandle handle = BGFX_INVALID_HANDLE;
	uint32_t offset = 0; // transient buffers: byte offset in Frame::transient_ib
	uint32_t first = 0;
	uint32_t num = 0;
	bool index32 = false;
};

enum class BindingKind : uint8_t { VertexBuffer, DynamicVertexBuffer, Image };

// A buffer or image at a compute stage; the handle of its kind is invalid when the call named no live
// object (or an image level or format the texture does not have): the stage then binds nothing.
struct Binding {
	uint8_t stage = 0;
	BindingKind kind = BindingKind::VertexBuffer;
	bgfx::Access::Enum access = bgfx::Access::Read;
	bgfx::VertexBufferHandle buffer = BGFX_INVALID_HANDLE;
	bgfx::DynamicVertexBufferHandle dynamic_buffer = BGFX_INVALID_HANDLE;
	bgfx::TextureHandle texture = BGFX_INVALID_HANDLE;
	uint8_t mip = 0;                                                 // images
	bgfx::TextureFormat::Enum format = bgfx::TextureFormat::Unknown; // images: the texture's own for Count
};

struct Blit {
	bgfx::ViewId view;
	bgfx::TextureHandle dst;
	uint16_t dst_x, dst_y;
	bgfx::TextureHandle src;
	uint16_t src_x, src_y, width, height; // clipped to both textures
};

struct ReadBack {
	bgfx::TextureHandle texture;
	void *data;
	uint8_t mip;
};

} // namespace qv::kit
