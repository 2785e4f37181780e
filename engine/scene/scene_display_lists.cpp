// The draw entries of a scene's visible objects: one per display list of each object's model, split into
// opaque and transparent, rigid and skinned. Entries name matrices by transform slot and materials inside the
// object records; nothing is computed here.
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene.h"

#include <algorithm>

namespace qv {

void Scene::GetModelDisplayLists(std::vector<ModelDisplayList> &opaque, std::vector<ModelDisplayList> &transparent,
                                 std::vector<SkinnedModelDisplayList> &opaque_skinned,
                                 std::vector<SkinnedModelDisplayList> &transparent_skinned,
                                 const PipelineResources &resources) const {
	opaque.clear();
	transparent.clear();
	opaque_skinned.clear();
	transparent_skinned.clear();
	opaque.reserve(nodes.size());
	transparent.reserve(nodes.size());

	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i)) {
		const Node_ &node = nodes[i];
		if (node.flags & (NF_Disabled | NF_InstanceDisabled)) // the node's own flags only
			continue;
		const gen_ref transform = node.components[NCI_Transform];
		const Object_ *object = objects.get(node.components[NCI_Object]);
		if (!transforms.is_valid(transform) || !object)
			continue;
		const uint32_t t = transform.idx;

		const uint16_t model_index = GetDisplayListModelIndex(resources.models, object->model);
		const Model &model = GetDisplayListModel(resources.models, model_index);
		const bool skinned = !object->bones.empty() && object->bones.size() == model.bind_pose.size();

		for (size_t j = 0; j < model.lists.size(); ++j) {
			// A model whose per-list vectors disagree has no material index for the list: nothing to draw.
			if (j >= model.mats.size() || model.mats[j] >= object->materials.size())
				continue;
			const Material &material = object->materials[model.mats[j]];
			const bool is_opaque = GetMaterialBlendMode(material) == BM_Opaque;

			if (!skinned) {
				(is_opaque ? opaque : transparent).push_back({&material, t, model_index, uint16_t(j)});
				continue;
			}

			// A skinned draw takes at most 32 bones; the rest of a longer table is left out.
			const std::vector<uint16_t> &bones_table = model.lists[j].bones_table;
			SkinnedModelDisplayList entry;
			entry.mat = &material;
			entry.bone_count = uint16_t(std::min(bones_table.size(), size_t(MaxSkinnedBoneCount)));
			entry.model = model_index;
			entry.list_idx = uint16_t(j);
			for (uint16_t k = 0; k < entry.bone_count; ++k) {
				const uint16_t b = bones_table[k];
				entry.mtx_idxs[k] = t;
				entry.bind_pose_idxs[k] = 0;
				if (b >= object->bones.size())
					continue;
				entry.bind_pose_idxs[k] = b;
				const Node_ *bone = nodes.get(object->bones[b]);
				if (bone && transforms.is_valid(bone->components[NCI_Transform]))
					entry.mtx_idxs[k] = bone->components[NCI_Transform].idx;
			}
			(is_opaque ? opaque_skinned : transparent_skinned).push_back(entry);
		}
	}
}

} // namespace qv
