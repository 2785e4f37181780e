// What the rendering benchmarks draw with: the Noop kit, a program of empty shaders and a one-list quad model.
#pragma once
#include <bgfx/bgfx.h>

#include <cstdio>
#include <vector>

#include "engine/render/model.h"
#include "tests/support/shader_file.h"

namespace qv_bench {

inline bool StartNoopKit(uint16_t width, uint16_t height) {
	bgfx::Init init;
	init.type = bgfx::RendererType::Noop;
	init.resolution.width = width;
	init.resolution.height = height;
	if (bgfx::init(init))
		return true;
	std::fprintf(stderr, "the Noop kit did not start\n");
	return false;
}

inline bgfx::ProgramHandle MakeEmptyProgram() {
	auto shader = [](char kind) {
		const std::vector<uint8_t> file = qv_test::shader_file(kind, 11, 0, 0);
		return bgfx::createShader(bgfx::copy(file.data(), uint32_t(file.size())));
	};
	return bgfx::createProgram(shader('V'), shader('F'), true);
}

// The unit square at z = 0, its bounds and material index 0.
inline qv::Model MakeQuadModel() {
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
	const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
	qv::Model model;
	model.lists.push_back({bgfx::createIndexBuffer(bgfx::copy(indices, sizeof(indices))),
	                       bgfx::createVertexBuffer(bgfx::copy(positions, sizeof(positions)), layout),
	                       {}});
	model.bounds.push_back({qv::Vec3(0, 0, 0), qv::Vec3(1, 1, 0)});
	model.mats.push_back(0);
	return model;
}

} // namespace qv_bench
