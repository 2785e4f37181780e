#include "engine/render/fullscreen_quad.h"

#include <cstring>

#include "engine/render/vertices.h"

namespace qv {

bool CreateFullscreenQuad(bgfx::TransientIndexBuffer &index_buffer, bgfx::TransientVertexBuffer &vertex_buffer) {
	const bgfx::VertexLayout &layout = PosTexCoord0Layout();
	if (bgfx::getAvailTransientIndexBuffer(6) != 6 || bgfx::getAvailTransientVertexBuffer(4, layout) != 4)
		return false;

	bgfx::allocTransientIndexBuffer(&index_buffer, 6);
	const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
	std::memcpy(index_buffer.data, indices, sizeof indices);

	bgfx::allocTransientVertexBuffer(&vertex_buffer, 4, layout);
	const bool origin_bottom_left = bgfx::getCaps()->originBottomLeft;
	const float v_y0 = origin_bottom_left ? 1.f : 0.f, v_y1 = 1.f - v_y0; // v at y = 0 and y = 1
	const float vertices[4][5] = {
	    {0.f, 0.f, 0.f, 0.f, v_y0},
	    {1.f, 0.f, 0.f, 1.f, v_y0},
	    {1.f, 1.f, 0.f, 1.f, v_y1},
	    {0.f, 1.f, 0.f, 0.f, v_y1},
	};
	std::memcpy(vertex_buffer.data, vertices, sizeof vertices);
	return true;
}

} // namespace qv
