// General-purpose compute on the kit: the renderer's compute capabilities and frame figures, buffers of 16-byte
// records shared between handles, bindings of buffers and images to compute stages, a validated dispatch, a
// model of many unit quads for drawing what compute made, and the premultiplied-alpha state to draw it with.
// Renderer shutdown takes every live buffer's kit buffers back (ReleaseComputeResources). Rendering thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/model.h"
#include "engine/render/render_state.h"
#include "engine/render/texture.h"
#include "engine/render/uniform_set.h"
#include "foundation/data.h"

namespace qv {

struct ComputeCaps {
	bool supported = false;
	bool rgba32f_vertex_sampling = false;
	bool rgba32f_image_write = false;
	bool image_write_reporting_complete = false; // false where the kit may leave image writes unreported
	uint32_t max_bindings = 0;
	uint32_t max_views = 0;
	uint32_t max_texture_size = 0;
	std::string renderer;
};

struct ComputeFrameStats {
	bool gpu_timing_available = false;
	int64_t gpu_timestamp = 0;
	double gpu_ms = 0;
	uint32_t draw_calls = 0;
	uint32_t compute_calls = 0;
};

enum ComputeBufferType : int32_t {
	CBT_Float4, // records of four 32-bit floats
	CBT_UInt4,  // records of four 32-bit unsigned integers
};

// The object behind every copy of a buffer. At most one handle is valid; both are invalid once the buffer is
// destroyed. Its kit buffers go when it dies, or earlier through DestroyComputeBuffer or renderer shutdown.
struct ComputeBufferStorage {
	bgfx::DynamicVertexBufferHandle dynamic_buffer = BGFX_INVALID_HANDLE; // empty buffers, written by compute
	bgfx::VertexBufferHandle static_buffer = BGFX_INVALID_HANDLE;         // buffers made from data
	uint32_t count = 0;                                                   // records
	bool writable = false;

	ComputeBufferStorage();
	ComputeBufferStorage(const ComputeBufferStorage &) = delete;
	ComputeBufferStorage &operator=(const ComputeBufferStorage &) = delete;
	~ComputeBufferStorage();
};

// Empty when creation failed; copies share one storage.
using ComputeBuffer = std::shared_ptr<ComputeBufferStorage>;

struct ComputeBufferBinding {
	ComputeBuffer buffer;
	uint32_t stage = 0;
	bgfx::Access::Enum access = bgfx::Access::Read;
};

// Keeps the texture by value: it does not keep the kit texture alive.
struct ImageBinding {
	Texture texture;
	uint32_t stage = 0;
	uint8_t mip = 0;
	bgfx::Access::Enum access = bgfx::Access::Read;
};

// While the renderer is down: all false and zero but image_write_reporting_complete, and no renderer name.
ComputeCaps GetComputeCaps();
// The kit's figures of the last frame; all zero while the renderer is down.
ComputeFrameStats GetComputeFrameStats();

// 1 to 0x2000000 records (512 MiB). Without data an empty, writable buffer (the kit's zeros until a compute
// write); with data a read-only buffer of count records copied from it. A bad count or type, or no compute,
// warns and gives an empty buffer; a buffer the kit refuses gives one silently.
ComputeBuffer MakeBuffer(uint32_t count, ComputeBufferType type, const void *data);
ComputeBuffer CreateComputeBuffer(uint32_t count, ComputeBufferType type);
// The bytes after offset, which must be whole records, at most 512 MiB of them, else a warning.
ComputeBuffer CreateComputeBufferFromData(const Data &data, ComputeBufferType type, uint32_t offset);
// A file or asset that cannot be opened gives an empty buffer, with no message from here.
ComputeBuffer LoadComputeBufferFromFile(const char *path, ComputeBufferType type, uint32_t offset);
ComputeBuffer LoadComputeBufferFromAssets(const char *name, ComputeBufferType type, uint32_t offset);

bool IsValid(const ComputeBuffer &buffer);
uint32_t GetComputeBufferCount(const ComputeBuffer &buffer); // 0 unless valid
// Every copy and binding of the buffer becomes invalid; nothing for an empty or destroyed buffer.
void DestroyComputeBuffer(ComputeBuffer &buffer);

ComputeBufferBinding MakeComputeBufferBinding(const ComputeBuffer &buffer, uint32_t stage, bgfx::Access::Enum access);
ImageBinding MakeImageBinding(const Texture &texture, uint32_t stage, bgfx::Access::Enum access, uint8_t mip = 0);

// Checks everything before recording anything: compute, program, group counts (1 to 65535) and view; then
// buffers, images and uniform textures, which share the stages below max_bindings. A failure warns and gives
// false. On success names the view when debug_name is not empty, binds all and dispatches x by y by z groups.
bool DispatchComputeImpl(uint16_t view_id, bgfx::ProgramHandle program, uint32_t x, uint32_t y, uint32_t z,
                         const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                         const std::vector<ImageBinding> &images, const std::vector<ComputeBufferBinding> &buffers,
                         const std::string &debug_name);
// Advances view_id by one when it dispatched.
bool DispatchCompute(uint16_t &view_id, bgfx::ProgramHandle program, uint32_t x, uint32_t y, uint32_t z,
                     const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                     const std::vector<ImageBinding> &images, const std::vector<ComputeBufferBinding> &buffers,
                     const std::string &debug_name);
// Leaves the view alone, so that several dispatches share one view.
bool DispatchComputeSameView(uint16_t view_id, bgfx::ProgramHandle program, uint32_t x, uint32_t y, uint32_t z,
                             const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                             const std::vector<ImageBinding> &images, const std::vector<ComputeBufferBinding> &buffers,
                             const std::string &debug_name);

// Quads in each display list of a compute quad model: 4 vertices each, so 16-bit indices reach them all.
constexpr uint32_t kComputeQuadsPerList = 0x4000;

// count unit quads (1 to 0x200000) in display lists of up to kComputeQuadsPerList: quad q of the model lies at
// z = q, so a vertex shader tells them apart. Display lists only. Empty while the renderer is down, for a count
// out of range and when the kit refuses a buffer; no message.
Model CreateComputeQuadModel(uint32_t count);

// Colour and alpha written, premultiplied-alpha blending, no depth test or write, no culling.
RenderState ComputePremultipliedRenderState();

} // namespace qv
