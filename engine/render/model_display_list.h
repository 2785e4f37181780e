// What a scene hands the renderer to draw each frame: one display list of a cached model with a material and
// the index of its world matrix (or of one matrix per bone).
#pragma once

#include <cstdint>

#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/resource_cache.h"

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

} // namespace qv
