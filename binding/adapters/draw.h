// Models, frame buffers and draws in the forms scripts call them: loaders never silent and with no model
// description, a frame buffer's two textures as two results, and a model's matrices as one boxed matrix (no
// copy) or a list. A vertex builder shows its layout in place and its bytes by address.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/frame_buffer.h"
#include "engine/render/model.h"
#include "engine/render/model_draw.h"
#include "engine/render/model_file.h"
#include "engine/render/render_state.h"
#include "engine/render/texture.h"
#include "engine/render/uniform_set.h"
#include "engine/render/vertices.h"
#include "foundation/math/mat4.h"

namespace qv::bind {

inline Model LoadModelFromFile(const char *path) { return qv::LoadModelFromFile(path, nullptr, false); }
inline Model LoadModelFromAssets(const char *name) { return qv::LoadModelFromAssets(name, nullptr, false); }

inline bool IsValid(const FrameBuffer &frame_buffer) { return bgfx::isValid(frame_buffer.handle); }

inline void GetTextures(const FrameBuffer &frame_buffer, Texture &color, Texture &depth) {
	color = GetColorTexture(frame_buffer);
	depth = GetDepthTexture(frame_buffer);
}

inline void DrawModel(uint16_t view_id, const Model &model, bgfx::ProgramHandle program,
                      const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                      const Mat4 &matrix, RenderState state, uint32_t depth) {
	qv::DrawModel(view_id, model, program, values, textures, &matrix, 1, state, depth);
}
inline void DrawModel(uint16_t view_id, const Model &model, bgfx::ProgramHandle program,
                      const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                      const std::vector<Mat4> &matrices, RenderState state, uint32_t depth) {
	qv::DrawModel(view_id, model, program, values, textures, matrices.data(), matrices.size(), state, depth);
}

inline bgfx::VertexLayout &GetDecl(Vertices &vertices) { return vertices.layout; }
inline size_t GetSize(const Vertices &vertices) { return vertices.data.size(); }
// Valid until the builder reallocates; none while it holds no storage.
inline std::optional<intptr_t> GetData(Vertices &vertices) {
	if (vertices.data.capacity() == 0)
		return std::nullopt;
	return reinterpret_cast<intptr_t>(vertices.data.data());
}

} // namespace qv::bind
