// Scene loads in the forms scripts call them: scripts never see a load context, so each load makes an empty one
// that lives for the call only. The result is the engine loader's, which logs why a load failed.
#pragma once

#include <cstdint>

#include "engine/scene/scene_load_binary.h"
#include "engine/scene/scene_load_json.h"
#include "foundation/data.h"

namespace qv::bind {

// The binary saves without the engine's last flag, which does nothing.
bool SaveSceneBinaryToFile(const char *path, const Scene &scene, const PipelineResources &resources, uint32_t flags);
bool SaveSceneBinaryToData(Data &data, const Scene &scene, const PipelineResources &resources, uint32_t flags);

bool LoadSceneBinaryFromFile(const char *path, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, uint32_t flags);
bool LoadSceneBinaryFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                               const PipelineInfo &pipeline, uint32_t flags);
// From the buffer's cursor, which advances; what the scene names is read through reader and provider.
bool LoadSceneBinaryFromData(const Data &data, const char *name, Scene &scene, const Reader &reader,
                             const ReadProvider &provider, PipelineResources &resources,
                             const PipelineInfo &pipeline, uint32_t flags);
// The same with what the scene names read from files, or from the assets.
bool LoadSceneBinaryFromDataAndFile(const Data &data, const char *name, Scene &scene, PipelineResources &resources,
                                    const PipelineInfo &pipeline, uint32_t flags);
bool LoadSceneBinaryFromDataAndAssets(const Data &data, const char *name, Scene &scene,
                                      PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags);

bool LoadSceneJsonFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                           uint32_t flags);
bool LoadSceneJsonFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, uint32_t flags);

// Binary or JSON by the first bytes.
bool LoadSceneFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                       uint32_t flags);
bool LoadSceneFromAssets(const char *name, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                         uint32_t flags);

} // namespace qv::bind
