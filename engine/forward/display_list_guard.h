// Display lists drawn against world matrices they may not have been taken from: render data kept across a
// scene's Clear, or prepared from one scene and submitted with another. Entries naming a matrix past the
// vector are left out instead of read past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/model_display_list.h"

namespace qv {

bool IsWithinMatrices(const ModelDisplayList &list, size_t matrix_count);
// Every bone's index, up to the 32 an entry holds.
bool IsWithinMatrices(const SkinnedModelDisplayList &list, size_t matrix_count);

// to = the entries of from within matrix_count, in order: a copy that culling can take.
void CopyModelDisplayListsWithinMatrices(const std::vector<ModelDisplayList> &from, size_t matrix_count,
                                         std::vector<ModelDisplayList> &to);

// _DrawModelDisplayLists and _DrawSkinnedModelDisplayLists over the entries within matrices (and prv_matrices
// when given); depths, when given, hold one per entry of lists. Lists that are all within are drawn as given.
void DrawModelDisplayListsWithinMatrices(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists,
                                         const std::vector<uint32_t> *depths, uint8_t config,
                                         const std::vector<UniformSetValue> &values,
                                         const std::vector<UniformSetTexture> &textures,
                                         const std::vector<Mat4> &matrices, const std::vector<Mat4> *prv_matrices,
                                         PipelineResources &resources);
void DrawSkinnedModelDisplayListsWithinMatrices(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                                const std::vector<uint32_t> *depths, uint8_t config,
                                                const std::vector<UniformSetValue> &values,
                                                const std::vector<UniformSetTexture> &textures,
                                                const std::vector<Mat4> &matrices,
                                                const std::vector<Mat4> *prv_matrices, PipelineResources &resources);

} // namespace qv
