// Object components: the model reference, the material slots and their names, the bones, the model bounds
// and the handle members.
#include "engine/render/model_display_list.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/pool.h"
#include "engine/scene/ref_list.h"
#include "engine/scene/scene.h"
#include "foundation/format.h"

namespace qv {

namespace {

// Scene holds the object records in the pool objects, and its getters and setters look the gen_ref
// up there first, so a reference that is no longer live leads to a fallback or a refused write.
// The Object members find their scene through shared helpers and pass their ref on. A record has
// two lists matched by slot index, materials and material_infos. The single-slot setters grow only
// the list they write, so the lengths can differ and code that reads both must check each one.
const char *const StaleObject = ObjectWarnings.stale;
const char *const InvalidSlot = "Invalid object material slot index";
const char *const InvalidBone = "Invalid bone index";

// What the slot getters give when they have no material of the object's to give. Reset each time it is handed
// out: a caller may write through the reference, and that must not reach the next reader.
Material &SharedDefaultMaterial() {
	// One instance serves all callers, so two references handed out here name the same material,
	// and a later call wipes what was written through an earlier one.
	static Material shared;
	shared = Material{};
	return shared;
}

// Whether a slot setter may grow its list to the slot.
bool CanGrowToSlot(const Scene::Object_ *object, size_t slot_idx) {
	if (!object) {
		warn(StaleObject);
		return false;
	}
	// Must pass before GrowToSlot runs, which has no limit of its own and would allocate slot_idx
	// + 1 entries for whatever index it is given.
	if (!IsStorableRefListIndex(slot_idx)) {
		warn(InvalidSlot);
		return false;
	}
	return true;
}

// Extends the list just far enough and never shrinks it: slot 3 of a one-entry list resizes it to
// 4, with slots 1 and 2 left as defaults. Growth may reallocate, so material references and
// pointers taken earlier must not be used afterwards.
template <typename T> T &GrowToSlot(std::vector<T> &list, size_t slot_idx) {
	if (slot_idx >= list.size())
		list.resize(slot_idx + 1);
	return list[slot_idx];
}

} // namespace

Object Scene::CreateObject() { return {cell, objects.add_ref(Object_{})}; }

// Sets no names: material_infos stays as a default record has it, whatever the number of
// materials.
Object Scene::CreateObject(const ModelRef &model, std::vector<Material> materials) {
	Object_ record;
	record.model = model;
	record.materials = std::move(materials);
	return {cell, objects.add_ref(std::move(record))};
}

void Scene::DestroyObject(gen_ref ref) { objects.remove_ref(ref); }

ModelRef Scene::GetObjectModel(gen_ref ref) const {
	return ReadField(objects.get(ref), &Object_::model, InvalidModelRef, StaleObject);
}
void Scene::SetObjectModel(gen_ref ref, const ModelRef &model) {
	WriteField(objects.get(ref), &Object_::model, model, StaleObject);
}

Material &Scene::GetObjectMaterial(gen_ref ref, size_t slot_idx) {
	Object_ *object = objects.get(ref);
	if (!object) {
		warn(StaleObject);
		return SharedDefaultMaterial();
	}
	// A slot past the end gets the shared default without a warning, and writes through it never
	// reach the object. SetObjectMaterial is what creates a slot.
	return slot_idx < object->materials.size() ? object->materials[slot_idx] : SharedDefaultMaterial();
}

void Scene::SetObjectMaterial(gen_ref ref, size_t slot_idx, Material mat) {
	Object_ *object = objects.get(ref);
	if (CanGrowToSlot(object, slot_idx))
		GrowToSlot(object->materials, slot_idx) = std::move(mat);
}

// The first slot with the name decides, so with duplicate names the later slots are not reached.
// The pointer goes into the materials list and is good only until that list is resized or the
// object destroyed.
Material *Scene::GetObjectMaterial(gen_ref ref, const std::string &name) {
	Object_ *object = objects.get(ref);
	if (!object) {
		warn(StaleObject);
		return nullptr;
	}
	for (size_t i = 0; i < object->material_infos.size(); ++i)
		if (object->material_infos[i].name == name) {
			// A named slot may have no material yet: with three names and one material, the name
			// of slot 2 matches but ends in the warning below. Slots after it lie past the
			// materials too, so the search can stop.
			if (i < object->materials.size())
				return &object->materials[i];
			break;
		}
	warn(format("Object has no material named '%1'").arg(name).c_str());
	return nullptr;
}

std::string Scene::GetObjectMaterialName(gen_ref ref, size_t slot_idx) const {
	const Object_ *object = objects.get(ref);
	if (!object) {
		warn(StaleObject);
		return {};
	}
	// The limit is the length of the name list, so a slot that has a material but no info entry is
	// refused here.
	if (slot_idx >= object->material_infos.size()) {
		warn(InvalidSlot);
		return {};
	}
	return object->material_infos[slot_idx].name;
}

void Scene::SetObjectMaterialName(gen_ref ref, size_t slot_idx, const std::string &name) {
	Object_ *object = objects.get(ref);
	if (CanGrowToSlot(object, slot_idx))
		GrowToSlot(object->material_infos, slot_idx).name = name;
}

size_t Scene::GetObjectMaterialCount(gen_ref ref) const {
	if (const Object_ *object = objects.get(ref))
		return object->materials.size();
	warn(StaleObject);
	return 0;
}

void Scene::SetObjectMaterialCount(gen_ref ref, size_t count) {
	Object_ *object = objects.get(ref);
	if (!object) {
		warn(StaleObject);
	} else if (!IsStorableListCount(count)) {
		warn("Invalid object material count");
	} else {
		// Resizing both lists together brings them back to one length: five materials and three
		// names set to 2 become two of each, and set to 6 become six of each with defaults added.
		object->material_infos.resize(count);
		object->materials.resize(count);
	}
}

size_t Scene::GetObjectBoneCount(gen_ref ref) const {
	if (const Object_ *object = objects.get(ref))
		return object->bones.size();
	warn(StaleObject);
	return 0;
}

// Growing keeps the bones already set and gives the new entries InvalidNodeRef; shrinking drops
// the tail.
void Scene::SetObjectBoneCount(gen_ref ref, size_t count) {
	Object_ *object = objects.get(ref);
	if (!object)
		warn(StaleObject);
	else if (!IsStorableListCount(count))
		warn("Invalid object bone count");
	else
		object->bones.resize(count, InvalidNodeRef);
}

bool Scene::SetObjectBone(gen_ref ref, size_t idx, gen_ref node) {
	Object_ *object = objects.get(ref);
	if (!object) {
		warn(StaleObject);
		return false;
	}
	// Unlike the material setters this does not grow the list, so SetObjectBoneCount has to come
	// first.
	if (idx >= object->bones.size()) {
		warn(InvalidBone);
		return false;
	}
	object->bones[idx] = node;
	return true;
}

gen_ref Scene::GetObjectBone(gen_ref ref, size_t idx) const {
	const Object_ *object = objects.get(ref);
	// InvalidNodeRef also stands for a bad index and for a bone not yet set, so the result alone
	// does not tell these cases apart.
	if (!object)
		return InvalidNodeRef;
	if (idx >= object->bones.size()) {
		warn(InvalidBone);
		return InvalidNodeRef;
	}
	return object->bones[idx];
}

// The model is found as the display lists find it, except that a reference that is not live has no bounds.
bool Scene::GetObjectMinMax(gen_ref ref, const PipelineResources &resources, MinMax &out) const {
	// out is written only once a model with bounds has been found, so it keeps its old value
	// whenever the result is false.
	const Object_ *object = objects.get(ref);
	if (!object) {
		warn(StaleObject);
		return false;
	}
	if (!resources.models.IsValid(object->model))
		return false;
	const Model &model =
	    GetDisplayListModel(resources.models, GetDisplayListModelIndex(resources.models, object->model));
	if (model.bounds.empty())
		return false;
	// Starting from the first box keeps the origin out of the union: boxes spanning 2 to 3 and 5
	// to 7 on an axis give 2 to 7, where a zeroed start would give 0 to 7.
	out = model.bounds.front();
	for (size_t i = 1; i < model.bounds.size(); ++i) {
		out.mn = Min(out.mn, model.bounds[i].mn);
		out.mx = Max(out.mx, model.bounds[i].mx);
	}
	return true;
}

ModelRef Object::GetModelRef() const {
	return ForwardGet(*this, ObjectWarnings, InvalidModelRef, &Scene::GetObjectModel);
}
void Object::SetModelRef(ModelRef model) { ForwardSet(*this, ObjectWarnings, &Scene::SetObjectModel, model); }
void Object::ClearModelRef() { ForwardSet(*this, ObjectWarnings, &Scene::SetObjectModel, InvalidModelRef); }

// Const covers the handle only; the material returned can be written through.
Material &Object::GetMaterial(size_t slot_idx) const {
	Scene *scene = SceneOrWarn(*this, ObjectWarnings);
	return scene ? scene->GetObjectMaterial(ref, slot_idx) : SharedDefaultMaterial();
}

void Object::SetMaterial(size_t slot_idx, Material mat) {
	if (Scene *scene = SceneOrWarn(*this, ObjectWarnings))
		scene->SetObjectMaterial(ref, slot_idx, std::move(mat));
}

Material *Object::GetMaterial(const std::string &name) const {
	Scene *scene = SceneOrWarn(*this, ObjectWarnings);
	return scene ? scene->GetObjectMaterial(ref, name) : nullptr;
}

std::string Object::GetMaterialName(size_t slot_idx) const {
	return WithScene(*this, ObjectWarnings, std::string(),
	                 [&](Scene &s) { return s.GetObjectMaterialName(ref, slot_idx); });
}
void Object::SetMaterialName(size_t slot_idx, const std::string &name) {
	WithScene(*this, ObjectWarnings, [&](Scene &s) { s.SetObjectMaterialName(ref, slot_idx, name); });
}
size_t Object::GetMaterialCount() const {
	return ForwardGet(*this, ObjectWarnings, size_t(0), &Scene::GetObjectMaterialCount);
}
void Object::SetMaterialCount(size_t count) {
	ForwardSet(*this, ObjectWarnings, &Scene::SetObjectMaterialCount, count);
}
size_t Object::GetBoneCount() const { return ForwardGet(*this, ObjectWarnings, size_t(0), &Scene::GetObjectBoneCount); }
void Object::SetBoneCount(size_t count) { ForwardSet(*this, ObjectWarnings, &Scene::SetObjectBoneCount, count); }

bool Object::SetBone(size_t idx, gen_ref node) {
	return WithScene(*this, ObjectWarnings, false, [&](Scene &s) { return s.SetObjectBone(ref, idx, node); });
}
gen_ref Object::GetBone(size_t idx) const {
	return WithScene(*this, ObjectWarnings, InvalidNodeRef, [&](Scene &s) { return s.GetObjectBone(ref, idx); });
}

Node Object::GetBoneNode(size_t idx) const { return {cell, GetBone(idx)}; }
// Stores only the ref, and GetBoneNode later pairs it with this object's cell, so the node has to
// belong to the same scene as the object.
bool Object::SetBoneNode(size_t idx, const Node &node) { return SetBone(idx, node.ref); }

bool Object::GetMinMax(const PipelineResources &resources, MinMax &out) const {
	return WithScene(*this, ObjectWarnings, false, [&](Scene &s) { return s.GetObjectMinMax(ref, resources, out); });
}

} // namespace qv
