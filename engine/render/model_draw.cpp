/*
 * Submits model geometry straight to bgfx. DrawModel uploads the matrices once, then for each
 * display list binds the first of them again and hands the list's buffers to DrawDisplayList,
 * which sets uniforms, buffers and state and submits.
 */
#include "engine/render/model_draw.h"

#include <algorithm>
#include <array>

#include "engine/render/kit_matrix.h"

namespace qv {

void DrawDisplayList(bgfx::ViewId view_id, bgfx::IndexBufferHandle idx, bgfx::VertexBufferHandle vtx,
                     bgfx::ProgramHandle program, const std::vector<UniformSetValue> &values,
                     const std::vector<UniformSetTexture> &textures, RenderState state, uint32_t depth) {
	SetUniforms(values, textures);
	bgfx::setIndexBuffer(idx);
	bgfx::setVertexBuffer(0, vtx);
	bgfx::setState(state.state, state.rgba);
	bgfx::submit(view_id, program, depth, BGFX_DISCARD_ALL);
}

void DrawModel(bgfx::ViewId view_id, const Model &model, bgfx::ProgramHandle program,
               const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
               const Mat4 *matrices, size_t count, RenderState state, uint32_t depth) {
	// No matrix to draw with: the lists would take one past the frame's matrices.
	if (count == 0)
		return;
	// The kit counts matrices in 16 bits; more could never be drawn with.
	count = std::min<size_t>(count, UINT16_MAX);
	std::vector<float> kit_matrices(count * 16);
	for (size_t i = 0; i < count; ++i) {
		const std::array<float, 16> m = to_bgfx(matrices[i]);
		std::copy(m.begin(), m.end(), kit_matrices.begin() + i * 16);
	}
	// The return value is the cache index of the first uploaded matrix, so each list can refer to
	// it without another upload.
	const uint32_t cache = bgfx::setTransform(kit_matrices.data(), uint16_t(count));

	for (const DisplayList &list : model.lists) {
		// Needed for each list: the submit in DrawDisplayList discards the transform with the rest
		// of the per-draw state.
		bgfx::setTransform(cache, 1);
		DrawDisplayList(view_id, list.index_buffer, list.vertex_buffer, program, values, textures, state, depth);
	}
}

} // namespace qv
