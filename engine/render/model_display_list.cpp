#include "engine/render/model_display_list.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/render/kit_matrix.h"
#include "engine/render/model_draw.h"
#include "engine/render/program.h"
#include "engine/render/render_init.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

namespace {

// The uniforms a draw has set from its material, searched linearly: a draw names a handful. The first 32 live
// on the stack, so a draw allocates only past them.
class NotedUniforms {
public:
	void note(bgfx::UniformHandle u) {
		if (count_ < fixed_.size())
			fixed_[count_++] = u.idx;
		else
			more_.push_back(u.idx);
	}

	bool has(bgfx::UniformHandle u) const {
		return std::find(fixed_.begin(), fixed_.begin() + count_, u.idx) != fixed_.begin() + count_ ||
		       std::find(more_.begin(), more_.end(), u.idx) != more_.end();
	}

private:
	std::array<uint16_t, 32> fixed_;
	size_t count_ = 0;
	std::vector<uint16_t> more_;
};

// Floats in one element of a uniform of that type; 0 for a type that holds none.
size_t FloatsPerElement(bgfx::UniformType::Enum type) {
	switch (type) {
	case bgfx::UniformType::Vec4:
		return 4;
	case bgfx::UniformType::Mat3:
		return 9;
	case bgfx::UniformType::Mat4:
		return 16;
	default:
		return 0;
	}
}

// The elements a material value can give without the kit reading past its floats.
uint16_t MaterialValueCount(const Material::Value &value) {
	const size_t per = FloatsPerElement(value.type);
	return per ? uint16_t(std::min<size_t>(value.count, value.value.size() / per)) : 0;
}

// The program of a material: the slot in the low 16 bits of its reference, unchecked for generation; 0xFFFF
// and slots not in use (a program destroyed while materials name it) give the empty default program.
PipelineProgram &GetMaterialProgram(ResourceCache<PipelineProgram> &programs, PipelineProgramRef ref) {
	const uint32_t slot = ref.ref.idx & 0xFFFF;
	return slot != 0xFFFF && programs.list.is_used(slot) ? programs.GetBySlot(slot) : programs.default_value;
}

// The slot of variant for configuration config, or null past the program's slots. Computed in 64 bits,
// refused before it could wrap; a negative variant selects nothing.
ProgramHandle *GetVariantSlot(PipelineProgram &program, int32_t variant, uint8_t config) {
	if (variant < 0)
		return nullptr;
	const uint64_t configs = program.pipeline.configs.size();
	if (configs && uint64_t(variant) > (UINT64_MAX - config) / configs)
		return nullptr;
	const uint64_t slot = uint64_t(variant) * configs + config;
	return slot < program.programs.size() ? &program.programs[slot] : nullptr;
}

// For a record that draws nothing: the transform and "uPreviousModel" set for it go, as its submit would have
// taken them, so that the next draw (a line list, a quad of another pass) does not inherit them.
void DropDrawState() { bgfx::discard(BGFX_DISCARD_ALL); }

// The model of an entry, or null when it names a slot not in use or a list past the model's lists (a destroyed
// model has none, though it keeps its bounds).
const Model *GetDrawableModel(const ResourceCache<Model> &models, uint16_t model, uint16_t list_idx) {
	if (model != DefaultModelIndex && !models.list.is_used(model))
		return nullptr;
	const Model &m = GetDisplayListModel(models, model);
	return list_idx < m.lists.size() ? &m : nullptr;
}

// The texture of a material or program entry when it has a kit texture: a stale or invalid reference has none.
void SetCachedTexture(const ResourceCache<Texture> &textures, uint8_t channel, bgfx::UniformHandle uniform,
                      TextureRef ref) {
	const Texture &texture = textures.Get(ref);
	if (bgfx::isValid(texture.handle))
		bgfx::setTexture(channel, uniform, texture.handle, uint32_t(texture.flags));
}

// The bone palette of an entry, world x bind pose per bone, into out in kit layout; false when a bind-pose
// index is past the model's.
bool MakeBonePalette(const SkinnedModelDisplayList &list, uint16_t bone_count, const std::vector<Mat4> &matrices,
                     const Model &model, float *out) {
	for (uint16_t j = 0; j < bone_count; ++j) {
		if (list.bind_pose_idxs[j] >= model.bind_pose.size())
			return false;
		const std::array<float, 16> m = to_bgfx(matrices[list.mtx_idxs[j]] * model.bind_pose[list.bind_pose_idxs[j]]);
		std::copy(m.begin(), m.end(), out + size_t(j) * 16);
	}
	return true;
}

} // namespace

void CullModelDisplayLists(const Frustum &frustum, std::vector<ModelDisplayList> &lists,
                           const std::vector<Mat4> &matrices, const PipelineResources &resources) {
	size_t kept = 0;
	for (const ModelDisplayList &list : lists) {
		const Model *model = GetDrawableModel(resources.models, list.model, list.list_idx);
		if (!model || list.list_idx >= model->bounds.size() ||
		    TestVisibility(frustum, matrices[list.mtx_idx] * model->bounds[list.list_idx]) == V_Outside)
			continue;
		lists[kept++] = list;
	}
	lists.resize(kept);
}

void _RenderPipelineStageDisplayList(bgfx::ViewId view_id, const DisplayList &display_list, const Material &mat,
                                     uint8_t config, PipelineResources &resources,
                                     const std::vector<UniformSetValue> &values,
                                     const std::vector<UniformSetTexture> &textures, uint32_t depth) {
	PipelineProgram &program = GetMaterialProgram(resources.programs, mat.program);
	ProgramHandle *slot = GetVariantSlot(program, mat.variant, config);
	if (!slot) {
		DropDrawState();
		return;
	}

	ProgramHandle &variant = *slot;
	if (!variant.loaded) {
		// Joined, not formatted: a "%3" in the program's path or the pipeline's name must stay as it is.
		const std::string name = program.name + "_var-" + std::to_string(mat.variant) + "_pipe-" +
		                         program.pipeline.name + "-cfg-" + std::to_string(config);
		log(format("On-request loading pipeline shader program '%1'").arg(name).c_str());
		variant.handle = LoadProgram(program.reader, program.read_provider, name.c_str(), false);
		variant.loaded = true; // a failed variant is not tried again before the program is reloaded
	}
	if (!bgfx::isValid(variant.handle)) {
		DropDrawState();
		return;
	}

	NotedUniforms noted;
	for (const auto &[name, value] : mat.values) {
		if (const uint16_t count = MaterialValueCount(value))
			bgfx::setUniform(value.uniform, value.value.data(), count);
		noted.note(value.uniform);
	}
	for (const Vec4Uniform &u : program.vec4_uniforms)
		if (!noted.has(u.uniform))
			bgfx::setUniform(u.uniform, &u.value.x, 1);

	for (const auto &[name, texture] : mat.textures) {
		SetCachedTexture(resources.textures, texture.channel, texture.uniform, texture.texture);
		noted.note(texture.uniform); // also unbound: the material's stale texture still hides the default
	}
	for (const TextureUniform &u : program.texture_uniforms)
		if (!noted.has(u.uniform))
			SetCachedTexture(resources.textures, u.channel, u.uniform, u.texture);

	DrawDisplayList(view_id, display_list.index_buffer, display_list.vertex_buffer, variant.handle, values, textures,
	                mat.state, depth);
}

void _DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists,
                            const std::vector<uint32_t> *depths, uint8_t config,
                            const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                            const std::vector<Mat4> &matrices, const std::vector<Mat4> *prv_matrices,
                            PipelineResources &resources) {
	const bgfx::UniformHandle previous_model = GetPreviousModelUniform();
	bool uploaded = false; // the first entry always uploads
	uint32_t uploaded_mtx_idx = 0, cache = 0;

	for (size_t i = 0; i < lists.size(); ++i) {
		const ModelDisplayList &list = lists[i];
		const Model *model = GetDrawableModel(resources.models, list.model, list.list_idx);
		if (!model)
			continue;

		if (uploaded && list.mtx_idx == uploaded_mtx_idx) {
			bgfx::setTransform(cache, 1);
		} else {
			cache = bgfx::setTransform(to_bgfx(matrices[list.mtx_idx]).data(), 1);
			uploaded = true;
			uploaded_mtx_idx = list.mtx_idx;
		}
		if (prv_matrices)
			bgfx::setUniform(previous_model, to_bgfx((*prv_matrices)[list.mtx_idx]).data(), 1);

		_RenderPipelineStageDisplayList(view_id, model->lists[list.list_idx], *list.mat, config, resources, values,
		                                textures, depths ? (*depths)[i] : 0);
	}
}

void _DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                   const std::vector<uint32_t> *depths, uint8_t config,
                                   const std::vector<UniformSetValue> &values,
                                   const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                   const std::vector<Mat4> *prv_matrices, PipelineResources &resources) {
	const bgfx::UniformHandle previous_model = GetPreviousModelUniform();
	float palette[MaxSkinnedBoneCount * 16];

	for (size_t i = 0; i < lists.size(); ++i) {
		const SkinnedModelDisplayList &list = lists[i];
		const Model *model = GetDrawableModel(resources.models, list.model, list.list_idx);
		if (!model)
			continue;
		// The entry holds 32 bones; a larger count would read past its index arrays.
		const uint16_t bone_count = std::min(list.bone_count, MaxSkinnedBoneCount);

		if (!MakeBonePalette(list, bone_count, matrices, *model, palette))
			continue;
		bgfx::setTransform(palette, bone_count);
		if (prv_matrices) {
			MakeBonePalette(list, bone_count, *prv_matrices, *model, palette);
			bgfx::setUniform(previous_model, palette, bone_count);
		}

		_RenderPipelineStageDisplayList(view_id, model->lists[list.list_idx], *list.mat, config, resources, values,
		                                textures, depths ? (*depths)[i] : 0);
	}
}

void DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists, uint8_t config,
                           const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                           const std::vector<Mat4> &matrices, PipelineResources &resources) {
	_DrawModelDisplayLists(view_id, lists, nullptr, config, values, textures, matrices, nullptr, resources);
}

void DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists,
                           const std::vector<uint32_t> &depths, uint8_t config,
                           const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                           const std::vector<Mat4> &matrices, PipelineResources &resources) {
	_DrawModelDisplayLists(view_id, lists, &depths, config, values, textures, matrices, nullptr, resources);
}

void DrawModelDisplayLists(bgfx::ViewId view_id, const std::vector<ModelDisplayList> &lists, uint8_t config,
                           const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                           const std::vector<Mat4> &matrices, const std::vector<Mat4> &prv_matrices,
                           PipelineResources &resources) {
	_DrawModelDisplayLists(view_id, lists, nullptr, config, values, textures, matrices, &prv_matrices, resources);
}

void DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                  uint8_t config, const std::vector<UniformSetValue> &values,
                                  const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                  PipelineResources &resources) {
	_DrawSkinnedModelDisplayLists(view_id, lists, nullptr, config, values, textures, matrices, nullptr, resources);
}

void DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                  const std::vector<uint32_t> &depths, uint8_t config,
                                  const std::vector<UniformSetValue> &values,
                                  const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                  PipelineResources &resources) {
	_DrawSkinnedModelDisplayLists(view_id, lists, &depths, config, values, textures, matrices, nullptr, resources);
}

void DrawSkinnedModelDisplayLists(bgfx::ViewId view_id, const std::vector<SkinnedModelDisplayList> &lists,
                                  uint8_t config, const std::vector<UniformSetValue> &values,
                                  const std::vector<UniformSetTexture> &textures, const std::vector<Mat4> &matrices,
                                  const std::vector<Mat4> &prv_matrices, PipelineResources &resources) {
	_DrawSkinnedModelDisplayLists(view_id, lists, nullptr, config, values, textures, matrices, &prv_matrices,
	                              resources);
}

} // namespace qv
