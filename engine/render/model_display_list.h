// What a scene hands the renderer to draw each frame: one display list of a cached model with a material and
// the index of its world matrix.
#pragma once

#include <cstdint>

#include "engine/render/material.h"

namespace qv {

struct ModelDisplayList {
	const Material *mat = nullptr; // must outlive the draw
	uint32_t mtx_idx = 0;          // into the caller's matrices
	uint16_t model = 0;            // slot in the model cache; 0xFFFF: the cache's empty default model
	uint16_t list_idx = 0;         // display list within that model
};

} // namespace qv
