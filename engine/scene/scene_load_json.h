// The JSON scene document: one record object per component, the names of the scene's enumerations, and the
// entry points that print the document as text or encode it as MessagePack. The document itself is written
// and read by Scene::Save_json and Scene::Load_json.
//
// The readers fail by the JSON library's exceptions (out_of_range 401 and 403, type_error 302, 304, 305) and
// let them pass: a record keeps what was read before, and what a load created stays in the scene and the
// context. Every required member is read with checked access.
#pragma once

#include "engine/render/json.h"
#include "engine/scene/scene.h"
#include "foundation/data.h"
#include "foundation/io.h"

#include <string>

namespace qv {

// {"znear", "zfar"}, both required when read.
void to_json(json &j, const CameraZRange &range);
void from_json(const json &j, CameraZRange &range);

// Names from fixed tables: a value without a name writes the first name, a name without a value (another
// kind included) reads as the first value. A collision of the convex-mesh type 6 is "mesh_convex".
void to_json(json &j, const ProbeType &type);
void from_json(const json &j, ProbeType &type);
void to_json(json &j, const LightType &type);
void from_json(const json &j, LightType &type);
void to_json(json &j, const LightShadowType &type);
void from_json(const json &j, LightShadowType &type);
void to_json(json &j, const RigidBodyType &type);
void from_json(const json &j, RigidBodyType &type);
void to_json(json &j, const CollisionType &type);
void from_json(const json &j, CollisionType &type);

// The member converted into value when j is an object that holds it (a conversion its kind does not allow
// raises type error 302); otherwise value is left untouched, silently.
template <typename T> void js_at_safe(const json &j, const std::string &name, T &value) {
	if (!j.is_object())
		return;
	if (const auto member = j.find(name); member != j.end())
		value = member->get<T>();
}

// One record object each: every member always written, except an object's empty lists, a script's
// parameters of type none and an instance's empty animation name. Rotations of a transform are written in
// degrees; those of a collision are not converted.
void SaveComponent(const Scene::Transform_ *record, json &j);
void SaveComponent(const Scene::Camera_ *record, json &j);
void SaveComponent(const Scene::Object_ *record, json &j, const PipelineResources &resources);
void SaveComponent(const Scene::Light_ *record, json &j);
void SaveComponent(const Scene::RigidBody_ *record, json &j);
void SaveComponent(const Scene::Collision_ *record, json &j);
void SaveComponent(const Scene::Script_ *record, json &j);
void SaveComponent(const Scene::Instance_ *record, json &j);

// Fill a record made by its creation function: an absent optional member keeps the creation default. A saved
// node index (a transform's parent, a bone) is kept as the reference with that index and all 32 high bits
// set, for the document reader to translate. The object's model and materials are loaded, queued or only
// reserved in the caches as the three booleans say.
void LoadComponent(Scene::Transform_ *record, const json &j);
void LoadComponent(Scene::Camera_ *record, const json &j);
void LoadComponent(Scene::Object_ *record, const json &j, const Reader &reader, const ReadProvider &provider,
                   PipelineResources &resources, const PipelineInfo &pipeline, bool queue_model_loads,
                   bool queue_texture_loads, bool do_not_load_resources);
void LoadComponent(Scene::Light_ *record, const json &j);
void LoadComponent(Scene::RigidBody_ *record, const json &j);
void LoadComponent(Scene::Collision_ *record, const json &j);
void LoadComponent(Scene::Script_ *record, const json &j);
void LoadComponent(Scene::Instance_ *record, const json &j);

// Every node. The file is tab-indented text; the data form is MessagePack written at the buffer's cursor,
// true when every byte was written.
bool SaveSceneJsonToFile(const char *path, const Scene &scene, const PipelineResources &resources, uint32_t flags);
bool SaveSceneJsonToData(Data &data, const Scene &scene, const PipelineResources &resources, uint32_t flags);

// The text opened with messages, parsed (a missing file or bad text gives a null document, which Load_json
// refuses) and read with the same tables for what it names; the handle is closed on every road out, the
// library's exceptions included.
bool LoadSceneJsonFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                           LoadSceneContext &ctx, uint32_t flags);
bool LoadSceneJsonFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags);
// The whole buffer, whatever its cursor, as exactly one MessagePack value: anything else returns false before
// the scene or the context is touched.
bool LoadSceneJsonFromData(const Data &data, const char *name, Scene &scene, const Reader &deps_reader,
                           const ReadProvider &deps_provider, PipelineResources &resources,
                           const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags);

} // namespace qv
