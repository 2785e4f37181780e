// Vertices built on the CPU in any kit layout, for geometry that lives one frame.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

namespace qv {

struct Vertices {
	bgfx::VertexLayout layout;
	std::vector<uint8_t> data; // packed vertices, layout stride bytes each
	int idx = -1;              // the vertex the setters write; -1 for none
	uint32_t flags = 0;        // bit i: kit attribute i written for the current vertex
};

} // namespace qv
