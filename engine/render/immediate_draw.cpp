/*
 * Draws short-lived geometry by funnelling each overload into DrawPrimitives, which checks the
 * input, copies it into transient buffers, binds it and submits. DrawLines and DrawTriangles only
 * fix the primitive type in the state word, and DrawSprites first builds indexed quads in memory.
 * A skipped draw returns before anything is bound and without telling the caller.
 */
#include "engine/render/immediate_draw.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace qv {

namespace {

constexpr size_t kMaxGeneratedIndices = 65536; // 0 to 65535
// Four vertices a sprite: 65536 / 4 = 16384, the last sprite using vertices 65532 to 65535.
constexpr size_t kMaxSprites = kMaxGeneratedIndices / 4;

// The old primitive bits are cleared first, since OR-ing lines onto another type would mix the two
// codes.
uint64_t LineList(uint64_t state) { return (state & ~BGFX_STATE_PT_MASK) | BGFX_STATE_PT_LINES; }
// In bgfx a triangle list is the absence of primitive type bits, so clearing them is enough.
uint64_t TriangleList(uint64_t state) { return state & ~BGFX_STATE_PT_MASK; }

// Empty lists that the overloads without uniforms pass on by reference.
const std::vector<UniformSetValue> kNoValues;
const std::vector<UniformSetTexture> kNoTextures;

} // namespace

void DrawPrimitives(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
                    const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                    const std::vector<uint16_t> *indices, uint64_t state, uint32_t rgba, uint32_t depth) {
	const size_t n = vertices.GetCount();
	// Keeps the cast to 32 bits below from losing part of the count.
	if (n == 0 || n > UINT32_MAX)
		return;
	if (indices) {
		// The empty test has to come first, because max_element of an empty list returns end,
		// which must not be dereferenced. The largest index decides for the whole list: with 4
		// vertices, 3 passes and 4 skips the draw.
		if (indices->empty() || indices->size() > UINT32_MAX ||
		    *std::max_element(indices->begin(), indices->end()) >= n)
			return;
	} else if (n > kMaxGeneratedIndices) {
		return;
	}
	const uint32_t num_vertices = uint32_t(n);
	const uint32_t num_indices = indices ? uint32_t(indices->size()) : num_vertices;
	// Both calls return at most what was asked for, so a smaller number means the draw does not
	// fit. Both are tested before either allocation, so a draw short of index space does not use
	// up vertex space, and the copies below never meet a smaller buffer.
	if (bgfx::getAvailTransientVertexBuffer(num_vertices, vertices.layout) != num_vertices ||
	    bgfx::getAvailTransientIndexBuffer(num_indices) != num_indices)
		return;

	bgfx::TransientVertexBuffer tvb;
	bgfx::allocTransientVertexBuffer(&tvb, num_vertices, vertices.layout);
	// Widened to size_t before multiplying, so the byte count is not worked out in 32 bits.
	std::memcpy(tvb.data, vertices.data.data(), size_t(num_vertices) * vertices.layout.getStride());
	bgfx::TransientIndexBuffer tib;
	// Allocates 16-bit indices by default, which the cast below relies on.
	bgfx::allocTransientIndexBuffer(&tib, num_indices);
	uint16_t *out = reinterpret_cast<uint16_t *>(tib.data);
	// Without a list the indices count up from 0; at 65536 vertices the last one written is 65535,
	// and the counter wraps only after that.
	if (indices)
		std::copy(indices->begin(), indices->end(), out);
	else
		std::iota(out, out + num_indices, uint16_t(0));

	bgfx::setVertexBuffer(0, &tvb);
	bgfx::setIndexBuffer(&tib);
	SetUniforms(values, textures);
	bgfx::setState(state, rgba);
	// Discarding everything keeps these buffers, textures and state from carrying over into the
	// next submit.
	bgfx::submit(view_id, program, depth, BGFX_DISCARD_ALL);
}

// Each two vertices in sequence form a separate segment; the null index list asks DrawPrimitives
// to number them.
void DrawLines(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
               const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
               const RenderState &state, uint32_t depth) {
	DrawPrimitives(view_id, vertices, program, values, textures, nullptr, LineList(state.state), state.rgba, depth);
}

void DrawTriangles(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
                   const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                   const RenderState &state, uint32_t depth) {
	DrawPrimitives(view_id, vertices, program, values, textures, nullptr, TriangleList(state.state), state.rgba, depth);
}

void DrawLines(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program, const RenderState &state,
               uint32_t depth) {
	DrawLines(view_id, vertices, program, kNoValues, kNoTextures, state, depth);
}

void DrawTriangles(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
                   const RenderState &state, uint32_t depth) {
	DrawTriangles(view_id, vertices, program, kNoValues, kNoTextures, state, depth);
}

// Passes the list's address even when it is empty, so an empty list draws nothing instead of
// falling back to sequential indices.
void DrawLines(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
               bgfx::ProgramHandle program, const std::vector<UniformSetValue> &values,
               const std::vector<UniformSetTexture> &textures, const RenderState &state, uint32_t depth) {
	DrawPrimitives(view_id, vertices, program, values, textures, &indices, LineList(state.state), state.rgba, depth);
}

void DrawTriangles(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
                   bgfx::ProgramHandle program, const std::vector<UniformSetValue> &values,
                   const std::vector<UniformSetTexture> &textures, const RenderState &state, uint32_t depth) {
	DrawPrimitives(view_id, vertices, program, values, textures, &indices, TriangleList(state.state), state.rgba,
	               depth);
}

void DrawLines(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
               bgfx::ProgramHandle program, const RenderState &state, uint32_t depth) {
	DrawLines(view_id, indices, vertices, program, kNoValues, kNoTextures, state, depth);
}

void DrawTriangles(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
                   bgfx::ProgramHandle program, const RenderState &state, uint32_t depth) {
	DrawTriangles(view_id, indices, vertices, program, kNoValues, kNoTextures, state, depth);
}

// Expands each position into four corners and six indices on the CPU, so all sprites go out in one
// draw call.
void DrawSprites(bgfx::ViewId view_id, const Mat3 &rotation, const bgfx::VertexLayout &layout,
                 const std::vector<Vec3> &positions, const tVec2<float> &size, bgfx::ProgramHandle program,
                 const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                 const RenderState &state, uint32_t depth) {
	// Also keeps the uint16_t cast of the indices below from wrapping.
	if (positions.empty() || positions.size() > kMaxSprites)
		return;
	// Size is a half extent, as the corners lie at plus and minus these vectors: with unit axes,
	// size (0.5, 1) gives a quad 1 wide and 2 high.
	const Vec3 x = GetX(rotation) * size.x, y = GetY(rotation) * size.y;
	Vertices vertices(layout, positions.size() * 4);
	std::vector<uint16_t> indices;
	indices.reserve(positions.size() * 6);
	for (size_t i = 0; i < positions.size(); ++i) {
		const Vec3 &p = positions[i];
		const size_t v = i * 4;
		vertices.Begin(v).SetPos(p - x + y).SetTexCoord0({0.f, 0.f});
		vertices.Begin(v + 1).SetPos(p + x + y).SetTexCoord0({1.f, 0.f});
		vertices.Begin(v + 2).SetPos(p + x - y).SetTexCoord0({1.f, 1.f});
		vertices.Begin(v + 3).SetPos(p - x - y).SetTexCoord0({0.f, 1.f});
		// Two triangles share the diagonal from corner 0 to corner 2. The third sprite has v = 8
		// and adds 8, 9, 10, 8, 10, 11.
		for (size_t k : {0, 1, 2, 0, 2, 3})
			indices.push_back(uint16_t(v + k));
	}
	vertices.End(false);
	DrawPrimitives(view_id, vertices, program, values, textures, &indices, TriangleList(state.state), state.rgba,
	               depth);
}

void DrawSprites(bgfx::ViewId view_id, const Mat3 &rotation, const bgfx::VertexLayout &layout,
                 const std::vector<Vec3> &positions, const tVec2<float> &size, bgfx::ProgramHandle program,
                 const RenderState &state, uint32_t depth) {
	DrawSprites(view_id, rotation, layout, positions, size, program, kNoValues, kNoTextures, state, depth);
}

} // namespace qv
