// What a scene hands the renderer to draw each frame: one display list of a cached model with a material and
// the index of its world matrix (or of one matrix per bone).
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/resource_cache.h"
#include "engine/render/uniform_set.h"
#include "foundation/math/frustum.h"
#include "foundation/math/mat4.h"

namespace qv {

// The model index of an entry that stands for the cache's default model.
inline constexpr uint16_t DefaultModelIndex = 0xFFFF;
// The bone limit of a skinned draw.
inline constexpr uint16_t MaxSkinnedBoneCount = 32;

struct ModelDisplayList {
	const Material *mat = nullptr; // must outlive the draw
	uint32_t mtx_idx = 0;          // into the caller's matrices
	uint16_t model = 0;            // slot in the model cache; 0xFFFF: the cache's empty default model
	uint16_t list_idx = 0;         // display list within that model
};

struct SkinnedModelDisplayList {
	const Material *mat = nullptr;
	uint32_t mtx_idxs[MaxSkinnedBoneCount] = {};       // per bone, into the caller's matrices
	uint32_t bind_pose_idxs[MaxSkinnedBoneCount] = {}; // per bone, into the model's bind pose
	uint16_t bone_count = 0;                           // at most 32
	uint16_t model = 0;                                // as ModelDisplayList::model
	uint16_t list_idx = 0;
};

// The index an entry gives a model reference: its slot when the reference is live and the slot fits below
// 0xFFFF, else the default model's. A slot of 65535 or above would otherwise wrap onto another model.
inline uint16_t GetDisplayListModelIndex(const ResourceCache<Model> &models, ModelRef ref) {
	return models.IsValid(ref) && ref.ref.idx < DefaultModelIndex ? uint16_t(ref.ref.idx) : DefaultModelIndex;
}

// The model an entry's index names.
inline const Model &GetDisplayListModel(const ResourceCache<Model> &models, uint16_t model) {
	return model == DefaultModelIndex ? models.default_value : models.GetBySlot(model);
}

// Removes the entries whose model-space bounds, moved by their matrix, lie outside the frustum, and those that
// could not be drawn (a model slot not in use, a list or bounds index past the model's); the others keep their
// order. Every mtx_idx must index matrices.
void CullModelDisplayLists(const Frustum &frustum, std::vector<ModelDisplayList> &lists,
                           const std::vector<Mat4> &matrices, const PipelineResources &resources);

// Each entry with the variant its material selects in its pipeline program, for configuration config; a
// variant is loaded the first time it is drawn. The caller's values and textures are set after the
// material's and the program's. A run of entries sharing a matrix index uploads that matrix once. Entries whose
// model slot is not in use or whose list is past the model's draw nothing.
void DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists, uint8_t config,
                           const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                           const std::vector<Mat4> &matrices, PipelineResources &resources);
// With a sort depth per entry for the submits.
void DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists,
                           const std::vector<uint32_t> &depths, uint8_t config,
                           const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                           const std::vector<Mat4> &matrices, PipelineResources &resources);
// With last frame's matrices, sent as "uPreviousModel".
void DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists, uint8_t config,
                           const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                           const std::vector<Mat4> &matrices, const std::vector<Mat4> &prv_matrices,
                           PipelineResources &resources);

// The same with a palette of bone x bind-pose matrices per entry (no upload shared between entries), of at
// most 32 bones; an entry with a bind-pose index past the model's draws nothing.
void DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                  uint8_t config, const std::vector<UniformSetValue> &values,
                                  const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                  PipelineResources &resources);
void DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                  const std::vector<uint32_t> &depths, uint8_t config,
                                  const std::vector<UniformSetValue> &values,
                                  const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                  PipelineResources &resources);
void DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                  uint8_t config, const std::vector<UniformSetValue> &values,
                                  const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                  const std::vector<Mat4> &prv_matrices, PipelineResources &resources);

// The common bodies; depths and prv_matrices may be null.
void _DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists,
                            const std::vector<uint32_t> *depths, uint8_t config,
                            const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                            const std::vector<Mat4> &matrices, const std::vector<Mat4> *prv_matrices,
                            PipelineResources &resources);
void _DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                   const std::vector<uint32_t> *depths, uint8_t config,
                                   const std::vector<UniformSetValue> &values,
                                   const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                   const std::vector<Mat4> *prv_matrices, PipelineResources &resources);

// One display list with its material's program variant (loaded on request), the material's values and
// textures, the program's defaults for the rest, then the caller's; the transform is set before. One that
// draws nothing (no such slot, a variant that did not load) discards the kit state set for it, as a submit does.
void _RenderPipelineStageDisplayList(bgfx::ViewId view_id, const DisplayList &display_list, const Material &mat,
                                     uint8_t config, PipelineResources &resources,
                                     const std::vector<UniformSetValue> &values,
                                     const std::vector<UniformSetTexture> &textures, uint32_t depth);

} // namespace qv
