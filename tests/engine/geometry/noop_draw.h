// Drawing on the Noop kit: a program whose shaders match each other, for draws the recorder reads back.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "support/shader_file.h"

namespace qv_test {

// Owns its shaders.
inline bgfx::ProgramHandle NoopDrawProgram() {
	auto shader = [](char kind, uint32_t in, uint32_t out) {
		const std::vector<uint8_t> file = shader_file(kind, 11, in, out);
		return bgfx::createShader(bgfx::copy(file.data(), uint32_t(file.size())));
	};
	return bgfx::createProgram(shader('V', 1, 2), shader('F', 2, 3), true);
}

} // namespace qv_test
