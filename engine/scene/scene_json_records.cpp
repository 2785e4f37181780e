// The record objects of the JSON scene document, the names of the scene's enumerations and the depth range.
#include "engine/render/json_math.h"
#include "engine/render/material_file.h"
#include "engine/render/resource_load_queue.h"
#include "engine/scene/scene_load_json.h"
#include "engine/scene/unit_fraction.h"

#include <algorithm>

namespace qv {

namespace {

// Single float products both ways: the float nearest to pi/2 writes as 90 and reads back unchanged.
constexpr float DegreesPerRadian = 57.2957763671875f;
// Ninety times this constant is about 1.5707963146, which is less than half a float step from the
// float nearest to pi/2, so the product rounds onto that float. Changing the last digits of either
// constant can break the round trip.
constexpr float RadiansPerDegree = 0.01745329238474369f;

// The cast gives value 6 a constant of its own, so the name table can pair it with a string like
// the other collision types.
constexpr CollisionType CT_MeshConvex = CollisionType(6);

// A saved node index, kept for the document reader to translate: all high bits set, so it names no live node.
gen_ref SavedNodeRef(const json &j) {
	// Null, which SavedIndex writes for a missing link, comes back as the invalid reference. A
	// saved 5 becomes {5, 0xFFFFFFFF} and must be translated before it is used to reach a node.
	return j.is_null() ? invalid_gen_ref : gen_ref{GetJsonInteger<uint32_t>(j), 0xFFFFFFFF};
}

// Only the index goes into the file, so the number has a meaning only inside the document that
// holds it. Both arms are wrapped in json because the conditional operator needs one common type.
json SavedIndex(gen_ref ref) { return ref == invalid_gen_ref ? json(nullptr) : json(ref.idx); }

Vec3 Scaled(const Vec3 &v, float k) { return {v.x * k, v.y * k, v.z * k}; }

// A missing member leaves q as it was, so the value already in the record acts as the default. A
// member that is present but is not a number makes get throw.
void ReadUnitFraction(const json &j, const char *name, uint8_t &q) {
	if (const auto member = j.find(name); member != j.end())
		q = EncodeUnitFraction(member->get<float>());
}

} // namespace

// Nests the two distances in one object, which the camera record stores under a single key.
void to_json(json &j, const CameraZRange &range) { j = {{"znear", range.znear}, {"zfar", range.zfar}}; }

// Both members are required, since at throws when one is missing. The near distance is stored
// before the far one is read, so a failure on the second leaves the range half updated.
void from_json(const json &j, CameraZRange &range) {
	range.znear = j.at("znear").get<float>();
	range.zfar = j.at("zfar").get<float>();
}

namespace {

// The pairs of each enumeration, in table order. The writer and the reader each keep a copy, made on first use.
JsonNameTable<ProbeType, 2> ProbeTypeNames() { return {{{PT_Sphere, "sphere"}, {PT_Cube, "cube"}}}; }

// These strings are part of the file format: renaming one here makes documents saved earlier hold
// a name the table no longer knows.
JsonNameTable<LightType, 3> LightTypeNames() {
	return {{{LT_Point, "point"}, {LT_Spot, "spot"}, {LT_Linear, "linear"}}};
}

JsonNameTable<LightShadowType, 2> LightShadowTypeNames() { return {{{LST_None, "none"}, {LST_Map, "map"}}}; }

// The size in the return type has to grow together with the list when a pair is added.
JsonNameTable<RigidBodyType, 3> RigidBodyTypeNames() {
	return {{{RBT_Dynamic, "dynamic"}, {RBT_Kinematic, "kinematic"}, {RBT_Static, "static"}}};
}

// The convex mesh has a name of its own: as a value without one it would be written "sphere" and come back so.
JsonNameTable<CollisionType, 7> CollisionTypeNames() {
	return {{{CT_Sphere, "sphere"},
	         {CT_Cube, "cube"},
	         {CT_Cone, "cone"},
	         {CT_Capsule, "capsule"},
	         {CT_Cylinder, "cylinder"},
	         {CT_Mesh, "mesh"},
	         {CT_MeshConvex, "mesh_convex"}}};
}

} // namespace

// The JSON library finds this overload through the enumeration's namespace when a record assigns
// its type to a member. Without such an overload the library would by default write the
// enumeration as a number.
void to_json(json &j, const ProbeType &type) {
	// A local static is built once, on the first call, even when several threads arrive together.
	static const auto names = ProbeTypeNames();
	WriteJsonName(j, type, names);
}

// Reached through get<ProbeType>(), the counterpart of the overload above; both build their table
// from the same function, so the two directions cannot drift apart.
void from_json(const json &j, ProbeType &type) {
	static const auto names = ProbeTypeNames();
	type = ReadJsonName(j, names);
}

void to_json(json &j, const LightType &type) {
	static const auto names = LightTypeNames();
	WriteJsonName(j, type, names);
}

void from_json(const json &j, LightType &type) {
	static const auto names = LightTypeNames();
	type = ReadJsonName(j, names);
}

void to_json(json &j, const LightShadowType &type) {
	static const auto names = LightShadowTypeNames();
	WriteJsonName(j, type, names);
}

void from_json(const json &j, LightShadowType &type) {
	static const auto names = LightShadowTypeNames();
	type = ReadJsonName(j, names);
}

void to_json(json &j, const RigidBodyType &type) {
	static const auto names = RigidBodyTypeNames();
	WriteJsonName(j, type, names);
}

void from_json(const json &j, RigidBodyType &type) {
	static const auto names = RigidBodyTypeNames();
	type = ReadJsonName(j, names);
}

// Value 6 is written as "mesh_convex" and not as "mesh", so the two mesh kinds stay distinct in
// the file.
void to_json(json &j, const CollisionType &type) {
	static const auto names = CollisionTypeNames();
	WriteJsonName(j, type, names);
}

void from_json(const json &j, CollisionType &type) {
	static const auto names = CollisionTypeNames();
	type = ReadJsonName(j, names);
}

// Rotation is the one field converted on the way out: the record holds radians and the file
// degrees, so a quarter turn is saved as 90.
void SaveComponent(const Scene::Transform_ *record, json &j) {
	j["pos"] = record->pos;
	j["rot"] = Scaled(record->rot, DegreesPerRadian);
	j["scl"] = record->scl;
	// A node without a parent still gets the key, with null as its value, because the loader
	// demands it.
	j["parent"] = SavedIndex(record->parent);
}

// All four members are required; at throws on the first one missing, and the fields before it have
// by then been overwritten.
void LoadComponent(Scene::Transform_ *record, const json &j) {
	record->pos = ReadJsonVec3(j.at("pos"));
	record->rot = Scaled(ReadJsonVec3(j.at("rot")), RadiansPerDegree);
	record->scl = ReadJsonVec3(j.at("scl"));
	// This is still an index of the document, not a live parent. It has to be translated once the
	// nodes exist.
	record->parent = SavedNodeRef(j.at("parent"));
}

// The two depth distances travel together as "zrange". The field of view is written just as the
// record holds it, without the degree conversion that transforms get.
void SaveComponent(const Scene::Camera_ *record, json &j) {
	j["zrange"] = CameraZRange{record->znear, record->zfar};
	j["fov"] = record->fov;
	j["ortho"] = record->ortho;
	j["size"] = record->size;
}

void LoadComponent(Scene::Camera_ *record, const json &j) {
	// Starts from the record's own distances, so if js_at_safe stores nothing, the two assignments
	// after it put the same values back.
	CameraZRange range{record->znear, record->zfar};
	js_at_safe(j, "zrange", range);
	record->znear = range.znear;
	record->zfar = range.zfar;
	js_at_safe(j, "fov", record->fov);
	js_at_safe(j, "ortho", record->ortho);
	js_at_safe(j, "size", record->size);
}

// Materials and their names go into two parallel arrays that always have the same length, so entry
// i of one belongs to entry i of the other.
void SaveComponent(const Scene::Object_ *record, json &j, const PipelineResources &resources) {
	j["name"] = resources.models.GetName(record->model);
	// Assigning an empty array first makes an object without materials save [] and not null.
	json &materials = j["materials"] = json::array();
	json &infos = j["material_infos"] = json::array();
	for (size_t i = 0; i < record->materials.size(); ++i) {
		// The new element is filled in place through the reference that emplace_back returns.
		SaveMaterial(record->materials[i], materials.emplace_back(), resources);
		// Names are padded or cut to the number of materials: three materials with one info give
		// one real name and two empty ones, while infos beyond the last material are not written.
		infos.push_back({{"name", i < record->material_infos.size() ? record->material_infos[i].name : ""}});
	}
	// An invalid bone is kept as null and not skipped, so the bones after it keep their positions
	// in the list.
	json &bones = j["bones"] = json::array();
	for (const gen_ref bone : record->bones)
		bones.push_back(SavedIndex(bone));
}

// Elements by index: a list given as an object or a single value fails with type error 305 once resized.
void LoadComponent(Scene::Object_ *record, const json &j, const Reader &reader, const ReadProvider &provider,
                   PipelineResources &resources, const PipelineInfo &pipeline, bool queue_model_loads,
                   bool queue_texture_loads, bool do_not_load_resources) {
	// The name must be present but may be empty, which is how an object without a model is
	// described; its model field is then left alone.
	const std::string name = j.at("name").get<std::string>();
	if (!name.empty())
		record->model = SkipLoadOrQueueModelLoad(reader, provider, name.c_str(), resources, queue_model_loads,
		                                         do_not_load_resources, false);
	// A missing list leaves the record's materials untouched, while an empty one clears them. This
	// block has to run before the names are read, because their count is taken from the materials.
	if (const auto materials = j.find("materials"); materials != j.end()) {
		record->materials.resize(materials->size());
		for (size_t i = 0; i < record->materials.size(); ++i)
			record->materials[i] = LoadMaterial((*materials)[i], reader, provider, resources, pipeline,
			                                    queue_texture_loads, do_not_load_resources, false);
	}
	if (const auto infos = j.find("material_infos"); infos != j.end()) {
		// Sized by the materials and not by the list in the file, which restores the pairing by
		// index.
		record->material_infos.resize(record->materials.size());
		// The smaller count keeps both sides in bounds: with three materials, five names give
		// three reads, and a single name gives one read and leaves the other two infos as resize
		// left them.
		const size_t named = std::min(record->material_infos.size(), infos->size());
		for (size_t i = 0; i < named; ++i)
			record->material_infos[i].name = (*infos)[i].at("name").get<std::string>();
	}
	// The bones hold document indices after this, like a transform's parent, and need the same
	// translation.
	if (const auto bones = j.find("bones"); bones != j.end()) {
		record->bones.resize(bones->size());
		for (size_t i = 0; i < record->bones.size(); ++i)
			record->bones[i] = SavedNodeRef((*bones)[i]);
	}
}

// The type and shadow type are written by name through the overloads above; the cone angles are
// written unscaled.
void SaveComponent(const Scene::Light_ *record, json &j) {
	j["type"] = record->type;
	j["shadow_type"] = record->shadow_type;
	j["diffuse"] = record->diffuse;
	j["diffuse_intensity"] = record->diffuse_intensity;
	j["specular"] = record->specular;
	j["specular_intensity"] = record->specular_intensity;
	j["radius"] = record->radius;
	j["inner_angle"] = record->inner_angle;
	j["outer_angle"] = record->outer_angle;
	j["pssm_split"] = record->pssm_split;
	j["priority"] = record->priority;
	j["shadow_bias"] = record->shadow_bias;
	j["shadow_near"] = record->shadow_near;
	j["shadow_far"] = record->shadow_far;
}

// Members read with at must exist or the load throws; those read with js_at_safe start from what
// the record already holds. Values are stored as the file gives them, since the limits applied by
// the Scene setters are not part of this path.
void LoadComponent(Scene::Light_ *record, const json &j) {
	record->type = j.at("type").get<LightType>();
	js_at_safe(j, "shadow_type", record->shadow_type);
	record->diffuse = j.at("diffuse").get<Color>();
	js_at_safe(j, "diffuse_intensity", record->diffuse_intensity);
	record->specular = j.at("specular").get<Color>();
	js_at_safe(j, "specular_intensity", record->specular_intensity);
	record->radius = j.at("radius").get<float>();
	record->inner_angle = j.at("inner_angle").get<float>();
	record->outer_angle = j.at("outer_angle").get<float>();
	js_at_safe(j, "pssm_split", record->pssm_split);
	record->priority = j.at("priority").get<float>();
	js_at_safe(j, "shadow_bias", record->shadow_bias);
	js_at_safe(j, "shadow_near", record->shadow_near);
	js_at_safe(j, "shadow_far", record->shadow_far);
}

// The damping, restitution and friction values are bytes in the record and are decoded to floats
// here, so the file does not depend on the packed form.
void SaveComponent(const Scene::RigidBody_ *record, json &j) {
	j["type"] = record->type;
	j["linear_damping"] = DecodeUnitFraction(record->linear_damping);
	j["angular_damping"] = DecodeUnitFraction(record->angular_damping);
	j["restitution"] = DecodeUnitFraction(record->restitution);
	j["friction"] = DecodeUnitFraction(record->friction);
	j["rolling_friction"] = DecodeUnitFraction(record->rolling_friction);
	j["continuous_collision_detection"] = record->continuous_collision_detection;
}

// Only the type is demanded with at. An absent fraction keeps the byte the record came with.
void LoadComponent(Scene::RigidBody_ *record, const json &j) {
	record->type = j.at("type").get<RigidBodyType>();
	ReadUnitFraction(j, "linear_damping", record->linear_damping);
	ReadUnitFraction(j, "angular_damping", record->angular_damping);
	ReadUnitFraction(j, "restitution", record->restitution);
	ReadUnitFraction(j, "friction", record->friction);
	ReadUnitFraction(j, "rolling_friction", record->rolling_friction);
	js_at_safe(j, "continuous_collision_detection", record->continuous_collision_detection);
}

void SaveComponent(const Scene::Collision_ *record, json &j) {
	j["type"] = record->type;
	j["mass"] = record->mass;
	j["path"] = record->path;
	j["pos"] = record->pos;
	// Written as the record holds it, unlike a transform's rotation, which is saved in degrees.
	// The loader likewise applies no scale.
	j["rot"] = record->rot;
	// The key is "scl" although the field is size; the loader uses the same key, so the two must
	// change together.
	j["scl"] = record->size;
}

// Each member is required, including the path, which must be present even when it is an empty
// string.
void LoadComponent(Scene::Collision_ *record, const json &j) {
	record->type = j.at("type").get<CollisionType>();
	record->mass = j.at("mass").get<float>();
	record->path = j.at("path").get<std::string>();
	record->pos = ReadJsonVec3(j.at("pos"));
	record->rot = ReadJsonVec3(j.at("rot"));
	record->size = ReadJsonVec3(j.at("scl"));
}

namespace {

// The numbers 1 to 4 select which field of the parameter is live. The same numbering is repeated
// in ScriptParamTypeName and ReadScriptParam, so a new kind has to be added in all three.
json ScriptParamValue(const ScriptParam &param) {
	switch (param.type) {
	case 1:
		return param.iv;
	case 2:
		return param.fv;
	case 3:
		return param.sv;
	case 4:
		return param.bv;
	}
	// SaveComponent does not get here, because it first drops parameters whose type has no name.
	return nullptr;
}

// The unused entry 0 lets the type number serve directly as the index: 3 gives "string". The range
// test comes before the lookup, so 0 or 5 gives null, which tells the caller to skip the
// parameter.
const char *ScriptParamTypeName(int32_t type) {
	static const char *const names[] = {nullptr, "int", "float", "string", "bool"};
	return type >= 1 && type <= 4 ? names[type] : nullptr;
}

// A type outside the four names gives the zero parameter, its value not looked at.
ScriptParam ReadScriptParam(const json &j) {
	// The type must be present and a string, or this throws; the value is required only for the
	// four known names.
	const std::string type = j.at("type").get<std::string>();
	ScriptParam param;
	if (type == "int") {
		param.iv = GetJsonInteger<int32_t>(j.at("value"));
		param.type = 1;
	} else if (type == "bool") {
		param.bv = j.at("value").get<bool>();
		param.type = 4;
	} else if (type == "float") {
		param.fv = j.at("value").get<float>();
		param.type = 2;
	} else if (type == "string") {
		param.sv = j.at("value").get<std::string>();
		param.type = 3;
	}
	return param;
}

} // namespace

// The "parameters" member is created by the first parameter that has a type name. A script with
// none saves only its path, and the loader accepts that.
void SaveComponent(const Scene::Script_ *record, json &j) {
	j["path"] = record->path;
	for (const auto &[name, param] : record->params)
		if (const char *type = ScriptParamTypeName(param.type))
			j["parameters"][name] = {{"type", type}, {"value", ScriptParamValue(param)}};
}

// Parameters of an object are named by their members, those of an array by their decimal index.
void LoadComponent(Scene::Script_ *record, const json &j) {
	record->path = j.at("path").get<std::string>();
	const auto params = j.find("parameters");
	if (params == j.end())
		return;
	// Entries are assigned by key, so a parameter already in the record is replaced when the file
	// names it and kept when it does not.
	for (const auto &item : params->items())
		record->params[item.key()] = ReadScriptParam(item.value());
}

// An empty animation name means there is none, and then the loop mode is left out as well.
void SaveComponent(const Scene::Instance_ *record, json &j) {
	j["name"] = record->name;
	if (!record->anim.empty()) {
		j["anim"] = record->anim;
		// The cast makes the mode go out as an AnimLoopMode, the type the loader asks for.
		j["loop_mode"] = AnimLoopMode(record->loop_mode);
	}
}

void LoadComponent(Scene::Instance_ *record, const json &j) {
	record->name = j.at("name").get<std::string>();
	// The two members form a pair: once "anim" is present, "loop_mode" is required and its absence
	// throws. Without "anim" both fields keep their values.
	if (const auto anim = j.find("anim"); anim != j.end()) {
		record->anim = anim->get<std::string>();
		record->loop_mode = j.at("loop_mode").get<AnimLoopMode>();
	}
}

} // namespace qv
