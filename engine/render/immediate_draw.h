// Geometry of one frame: vertices (and 16-bit indices) copied into the kit's transient buffers and submitted
// at once. A draw the frame's transient space cannot hold is skipped, as is one whose indices would not fit
// 16 bits (more than 65536 vertices without an index list, more than 16384 sprites) or name a vertex past
// the end.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/render_state.h"
#include "engine/render/uniform_set.h"
#include "engine/render/vertices.h"
#include "foundation/math/mat3.h"
#include "foundation/math/vector.h"

namespace qv {

// The common body: indices null for 0, 1, ..., n - 1; submitted with the state word as given.
void DrawPrimitives(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
                    const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                    const std::vector<uint16_t> *indices, uint64_t state, uint32_t rgba, uint32_t depth);

// Line lists and triangle lists, whatever primitive type the state asks for.
void DrawLines(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
               const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
               const RenderState &state, uint32_t depth);
void DrawTriangles(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
                   const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                   const RenderState &state, uint32_t depth);
void DrawLines(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program, const RenderState &state,
               uint32_t depth);
void DrawTriangles(bgfx::ViewId view_id, const Vertices &vertices, bgfx::ProgramHandle program,
                   const RenderState &state, uint32_t depth);
void DrawLines(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
               bgfx::ProgramHandle program, const std::vector<UniformSetValue> &values,
               const std::vector<UniformSetTexture> &textures, const RenderState &state, uint32_t depth);
void DrawTriangles(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
                   bgfx::ProgramHandle program, const std::vector<UniformSetValue> &values,
                   const std::vector<UniformSetTexture> &textures, const RenderState &state, uint32_t depth);
void DrawLines(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
               bgfx::ProgramHandle program, const RenderState &state, uint32_t depth);
void DrawTriangles(bgfx::ViewId view_id, const std::vector<uint16_t> &indices, const Vertices &vertices,
                   bgfx::ProgramHandle program, const RenderState &state, uint32_t depth);

// One quad per position, spanned by the rotation's first two axes scaled by size: with the camera's rotation
// the quads face the camera. The layout must hold Position and TexCoord0; uv (0, 0) at P - X + Y.
void DrawSprites(bgfx::ViewId view_id, const Mat3 &rotation, const bgfx::VertexLayout &layout,
                 const std::vector<Vec3> &positions, const tVec2<float> &size, bgfx::ProgramHandle program,
                 const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                 const RenderState &state, uint32_t depth);
void DrawSprites(bgfx::ViewId view_id, const Mat3 &rotation, const bgfx::VertexLayout &layout,
                 const std::vector<Vec3> &positions, const tVec2<float> &size, bgfx::ProgramHandle program,
                 const RenderState &state, uint32_t depth);

} // namespace qv
