// Compute in the forms scripts call it: a dispatch given only its group counts binds nothing and names no view.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

#include "engine/compute/compute.h"

namespace qv::bind {

inline bool DispatchCompute(uint16_t &view_id, bgfx::ProgramHandle program, uint32_t x, uint32_t y, uint32_t z) {
	return qv::DispatchCompute(view_id, program, x, y, z, {}, {}, {}, {}, {});
}

} // namespace qv::bind
