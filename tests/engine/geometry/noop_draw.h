// Drawing on the Noop kit: a program whose shaders match each other, for draws the recorder reads back, and the
// release of what a test made there.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/model.h"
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

// The engine releases kit handles only while its own renderer is up: on a kit started directly the test gives
// a model's buffers back itself.
inline void ReleaseBuffers(qv::Model &model) {
	for (const qv::DisplayList &list : model.lists) {
		if (bgfx::isValid(list.index_buffer))
			bgfx::destroy(list.index_buffer);
		if (bgfx::isValid(list.vertex_buffer))
			bgfx::destroy(list.vertex_buffer);
	}
	model.lists.clear();
}

} // namespace qv_test
