/*
 * Forwards scene saves and loads to the engine functions of the same names, filling in the
 * arguments scripts do not pass. Each load that calls the engine directly declares its own context
 * on the stack, so successive loads share only the scene and resources the caller hands in. The
 * two loads that pair a data buffer with files or assets go through LoadSceneBinaryFromData
 * instead, which supplies the context for them.
 */
#include "binding/adapters/scene_files.h"

#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv::bind {

bool SaveSceneBinaryToFile(const char *path, const Scene &scene, const PipelineResources &resources, uint32_t flags) {
	return qv::SaveSceneBinaryToFile(path, scene, resources, flags, false);
}

bool SaveSceneBinaryToData(Data &data, const Scene &scene, const PipelineResources &resources, uint32_t flags) {
	return qv::SaveSceneBinaryToData(data, scene, resources, flags, false);
}

bool LoadSceneBinaryFromFile(const char *path, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, uint32_t flags) {
	LoadSceneContext ctx;
	return qv::LoadSceneBinaryFromFile(path, scene, resources, pipeline, ctx, flags, false);
}

bool LoadSceneBinaryFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                               const PipelineInfo &pipeline, uint32_t flags) {
	LoadSceneContext ctx;
	return qv::LoadSceneBinaryFromAssets(name, scene, resources, pipeline, ctx, flags, false);
}

// The one binary load where the caller chooses the reader and provider; the two functions below
// reach the engine through it.
bool LoadSceneBinaryFromData(const Data &data, const char *name, Scene &scene, const Reader &reader,
                             const ReadProvider &provider, PipelineResources &resources,
                             const PipelineInfo &pipeline, uint32_t flags) {
	LoadSceneContext ctx;
	return qv::LoadSceneBinaryFromData(data, name, scene, reader, provider, resources, pipeline, ctx, flags, false);
}

bool LoadSceneBinaryFromDataAndFile(const Data &data, const char *name, Scene &scene, PipelineResources &resources,
                                    const PipelineInfo &pipeline, uint32_t flags) {
	// Calls the eight-argument form above, not the engine's, so no context is made here. The
	// reader and its provider are passed as a pair from the same source.
	return LoadSceneBinaryFromData(data, name, scene, g_file_reader, g_file_read_provider, resources, pipeline,
	                               flags);
}

bool LoadSceneBinaryFromDataAndAssets(const Data &data, const char *name, Scene &scene,
                                      PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags) {
	// Differs from the file form only in this pair, and both halves have to change together.
	return LoadSceneBinaryFromData(data, name, scene, g_assets_reader, g_assets_read_provider, resources, pipeline,
	                               flags);
}

bool LoadSceneJsonFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                           uint32_t flags) {
	// The JSON loader takes the context and flags but no trailing bool, unlike the binary one.
	LoadSceneContext ctx;
	return qv::LoadSceneJsonFromFile(path, scene, resources, pipeline, ctx, flags);
}

bool LoadSceneJsonFromAssets(const char *name, Scene &scene, PipelineResources &resources,
                             const PipelineInfo &pipeline, uint32_t flags) {
	LoadSceneContext ctx;
	return qv::LoadSceneJsonFromAssets(name, scene, resources, pipeline, ctx, flags);
}

bool LoadSceneFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                       uint32_t flags) {
	LoadSceneContext ctx;
	// The format is chosen inside the engine call, so flags are passed on unchanged whichever
	// format the file turns out to hold.
	return qv::LoadSceneFromFile(path, scene, resources, pipeline, ctx, flags);
}

bool LoadSceneFromAssets(const char *name, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                         uint32_t flags) {
	LoadSceneContext ctx;
	return qv::LoadSceneFromAssets(name, scene, resources, pipeline, ctx, flags);
}

} // namespace qv::bind
