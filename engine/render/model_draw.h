// Direct draws of model geometry with a program, uniforms and a render state chosen by the caller.
// Rendering thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/model.h"
#include "engine/render/render_state.h"
#include "engine/render/uniform_set.h"
#include "foundation/math/mat4.h"

namespace qv {

// One submit of the buffers: the values and textures as SetUniforms sets them, the state, then the submit
// with depth, discarding all per-draw state. The transform is whatever the caller set before.
void DrawDisplayList(bgfx::ViewId view_id, bgfx::IndexBufferHandle idx, bgfx::VertexBufferHandle vtx,
                     bgfx::ProgramHandle program, const std::vector<UniformSetValue> &values,
                     const std::vector<UniformSetTexture> &textures, RenderState state, uint32_t depth = 0);

// Uploads the count matrices in one transform and draws every display list of the model in order with the
// first of them.
void DrawModel(bgfx::ViewId view_id, const Model &model, bgfx::ProgramHandle program,
               const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
               const Mat4 *matrices, size_t count, RenderState state, uint32_t depth = 0);

} // namespace qv
