// What a draw hands to bgfx::setState.
#pragma once

#include <cstdint>

namespace qv {

struct RenderState {
	uint64_t state = 0; // kit render state bits: write masks, depth test, blending, culling, primitive, MSAA
	uint32_t rgba = 0;  // kit blend factor colour
};

} // namespace qv
