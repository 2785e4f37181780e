// Models: display lists (kit index and vertex buffers) with their bounds, material slots and bind pose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "foundation/math/mat4.h"
#include "foundation/math/minmax.h"

namespace qv {

struct DisplayList {
	bgfx::IndexBufferHandle index_buffer = BGFX_INVALID_HANDLE;
	bgfx::VertexBufferHandle vertex_buffer = BGFX_INVALID_HANDLE;
	std::vector<uint16_t> bones_table; // as stored in the model file; empty for a rigid list
};

// The per-list vectors (bounds, lists, mats) have one entry per display list once loaded.
struct Model {
	std::vector<MinMax> bounds; // model space
	std::vector<DisplayList> lists;
	std::vector<uint16_t> mats; // material slot of each list
	std::vector<Mat4> bind_pose;
};

struct ModelInfo {
	bgfx::VertexLayout vs; // as read from the model file
	uint32_t tri_count = 0;
};

// Releases the buffers of every display list and empties the list vector; bounds, material slots and bind
// pose stay.
void Destroy(Model &model);

// 1 + the largest material slot; 1 for a model without lists.
size_t GetModelMaterialCount(const Model &model);

// Ready-made layouts, begun for the Noop renderer type.
bgfx::VertexLayout VertexLayoutPosFloatNormFloat();
bgfx::VertexLayout VertexLayoutPosFloatNormUInt8(); // normal normalized, as integer
bgfx::VertexLayout VertexLayoutPosFloatColorFloat();
bgfx::VertexLayout VertexLayoutPosFloatColorUInt8();              // colour normalized
bgfx::VertexLayout VertexLayoutPosFloatTexCoord0UInt8();          // uv normalized, then 2 bytes of padding
bgfx::VertexLayout VertexLayoutPosFloatNormUInt8TexCoord0UInt8(); // normal as integer, both normalized

} // namespace qv
