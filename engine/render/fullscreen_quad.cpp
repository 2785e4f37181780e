/*
 * Fills this frame's transient buffers with a textured quad. The two public forms differ in their
 * corner positions and in how v follows the texture origin; both hand four vertices to one helper
 * that checks for space, allocates and copies.
 */
#include "engine/render/fullscreen_quad.h"

#include <cstring>

#include "engine/render/vertices.h"

namespace qv {

namespace {

// Two triangles over the four vertices, each position then texture coordinate.
bool CreateQuad(bgfx::TransientIndexBuffer &index_buffer, bgfx::TransientVertexBuffer &vertex_buffer,
                const float (&vertices)[4][5]) {
	const bgfx::VertexLayout &layout = PosTexCoord0Layout();
	// Both buffers are checked before either is allocated, so a failure uses up no transient
	// space.
	if (bgfx::getAvailTransientIndexBuffer(6) != 6 || bgfx::getAvailTransientVertexBuffer(4, layout) != 4)
		return false;

	bgfx::allocTransientIndexBuffer(&index_buffer, 6);
	const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
	std::memcpy(index_buffer.data, indices, sizeof indices);

	bgfx::allocTransientVertexBuffer(&vertex_buffer, 4, layout);
	// A raw copy of 4 x 5 floats, 80 bytes, so the array must match the layout's 20-byte vertex.
	std::memcpy(vertex_buffer.data, vertices, sizeof vertices);
	return true;
}

} // namespace

bool CreateFullscreenQuad(bgfx::TransientIndexBuffer &index_buffer, bgfx::TransientVertexBuffer &vertex_buffer) {
	const bool origin_bottom_left = bgfx::getCaps()->originBottomLeft;
	// With a bottom-left origin v runs from 1 at y = 0 to 0 at y = 1, otherwise from 0 to 1.
	const float v_y0 = origin_bottom_left ? 1.f : 0.f, v_y1 = 1.f - v_y0; // v at y = 0 and y = 1
	const float vertices[4][5] = {
	    {0.f, 0.f, 0.f, 0.f, v_y0},
	    {1.f, 0.f, 0.f, 1.f, v_y0},
	    {1.f, 1.f, 0.f, 1.f, v_y1},
	    {0.f, 1.f, 0.f, 0.f, v_y1},
	};
	return CreateQuad(index_buffer, vertex_buffer, vertices);
}

bool CreateClipSpaceQuad(bgfx::TransientIndexBuffer &index_buffer, bgfx::TransientVertexBuffer &vertex_buffer) {
	const float t = bgfx::getCaps()->originBottomLeft ? 0.f : 1.f;
	const float vertices[4][5] = {
	    {-1.f, -1.f, 0.f, 0.f, t},
	    {1.f, -1.f, 0.f, 1.f, t},
	    {1.f, 1.f, 0.f, 1.f, 1.f - t},
	    {-1.f, 1.f, 0.f, 0.f, 1.f - t},
	};
	return CreateQuad(index_buffer, vertex_buffer, vertices);
}

} // namespace qv
