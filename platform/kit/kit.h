// What the kit layer offers beyond the kit's own interface: the back-end choice and object counts.
#pragma once
#include <bgfx/bgfx.h>

namespace qv::kit {

// The renderer that bgfx::init picks when the caller leaves the type to the kit: the environment
// variable QV_KIT_BACKEND ("noop" or "opengl") when that back end is available, else the first
// available of OpenGL and Noop.
bgfx::RendererType::Enum DefaultRenderer();

// Kit objects alive now (destroyed ones no longer count); memory blocks not yet released.
struct LiveCounts {
	uint32_t textures;
	uint32_t frame_buffers;
	uint32_t uniforms;
	uint32_t shaders;
	uint32_t programs;
	uint32_t index_buffers;
	uint32_t vertex_buffers;
	uint32_t memory_blocks;
};

LiveCounts GetLiveCounts();

} // namespace qv::kit
