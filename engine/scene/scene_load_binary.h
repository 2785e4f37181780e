// The binary scene file ("QVFF", marker 1, version 11; 10 also read): its entry points over files, assets and
// memory, and the records of the eight component kinds. A file identifies a node by its slot index when saved
// and a component by its position in the table of its kind; the reader maps both to what it creates.
#pragma once

#include "engine/scene/scene_load.h"

#include <cstdint>

namespace qv {

uint32_t GetSceneBinaryFormatVersion();

// The trailing bool of the save and load entries does nothing; the script interface passes it.
bool SaveSceneBinaryToFile(const char *path, const Scene &scene, const PipelineResources &resources, uint32_t flags,
                           bool);
// At the buffer's cursor, which advances; the buffer grows only when the writes pass its end.
bool SaveSceneBinaryToData(Data &data, const Scene &scene, const PipelineResources &resources, uint32_t flags, bool);

// At least four bytes starting "QVFF", whatever follows; the stream's position is left where it was.
bool IsBinarySceneFile(const char *path);
bool IsBinarySceneAsset(const char *name);

// The file or asset is read for the scene and opened for what it names.
bool LoadSceneBinaryFromFile(const char *path, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags, bool);
bool LoadSceneBinaryFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                               const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags, bool);
// From the buffer's cursor, which advances; what the scene names is read through reader and provider.
bool LoadSceneBinaryFromData(const Data &data, const char *name, Scene &scene, const Reader &reader,
                             const ReadProvider &provider, PipelineResources &resources,
                             const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags, bool);

// The component records. A transform stores its parent and an object its bones as node indices: the low 32
// bits of the references, which the scene reader maps to the nodes it created. An object names its model and
// the programs and textures of its materials by their cache names, and stores at most 65,535 materials and
// bones (with a warning).
void SaveComponent(const Scene::Transform_ *transform, const Writer &writer, const Handle &handle);
void SaveComponent(const Scene::Camera_ *camera, const Writer &writer, const Handle &handle);
void SaveComponent(const Scene::Object_ *object, const Writer &writer, const Handle &handle,
                   const PipelineResources &resources);
void SaveComponent(const Scene::Light_ *light, const Writer &writer, const Handle &handle);
void SaveComponent(const Scene::RigidBody_ *rigid_body, const Writer &writer, const Handle &handle);
void SaveComponent(const Scene::Collision_ *collision, const Writer &writer, const Handle &handle);
void SaveComponent(const Scene::Script_ *script, const Writer &writer, const Handle &handle);
void SaveComponent(const Scene::Instance_ *instance, const Writer &writer, const Handle &handle);

// Each fills a component made with its defaults; false when the record is not whole in the stream (what was
// read stays). A version 10 rigid body has no continuous collision detection byte. An object's model, material
// programs and textures load, queue or only reserve their cache entries as the four bools say.
bool LoadComponent(Scene::Transform_ *transform, const Reader &reader, const Handle &handle);
bool LoadComponent(Scene::Camera_ *camera, const Reader &reader, const Handle &handle);
bool LoadComponent(Scene::Object_ *object, const Reader &reader, const Handle &handle, const Reader &deps_reader,
                   const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
                   bool queue_model_loads, bool queue_texture_loads, bool do_not_load_resources, bool silent);
bool LoadComponent(Scene::Light_ *light, const Reader &reader, const Handle &handle);
bool LoadComponent(Scene::RigidBody_ *rigid_body, const Reader &reader, const Handle &handle, uint32_t version);
bool LoadComponent(Scene::Collision_ *collision, const Reader &reader, const Handle &handle);
bool LoadComponent(Scene::Script_ *script, const Reader &reader, const Handle &handle);
bool LoadComponent(Scene::Instance_ *instance, const Reader &reader, const Handle &handle);

} // namespace qv
