// Scene loading: recognition of the file form, the file and asset entries, and the instance setups that end
// every reader.
#include "engine/scene/scene_load.h"
#include "engine/render/json.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

#include <cstring>

namespace qv {

namespace {

// Adapts the member function to a plain function, so that it can sit in the reader table beside
// the JSON one.
bool ReadBinary(Scene &scene, const Reader &reader, const Handle &handle, const char *path, const Reader &deps_reader,
                const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
                LoadSceneContext &ctx, uint32_t flags) {
	return scene.Load_binary(reader, handle, path, deps_reader, deps_provider, resources, pipeline, ctx, flags);
}

// Unlike the binary reader, this receives a parsed document, not a reader and handle, because
// LoadScene does the parsing.
bool ReadJson(Scene &scene, const json &document, const char *path, const Reader &deps_reader,
              const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
              LoadSceneContext &ctx, uint32_t flags) {
	return scene.Load_json(document, path, deps_reader, deps_provider, resources, pipeline, ctx, flags);
}

// The built-in pair. It is constant, so it stays available however the table in use is changed.
constexpr SceneFileReaders scene_readers{ReadBinary, ReadJson};

// The same reader and provider serve twice: for the scene file itself and for the resources it
// refers to.
bool LoadSceneThrough(const Reader &reader, const ReadProvider &provider, const char *path, Scene &scene,
                      PipelineResources &resources, const PipelineInfo &pipeline, LoadSceneContext &ctx,
                      uint32_t flags) {
	// The local object lives until LoadScene has returned. Whether the handle is valid is not
	// tested here, since LoadScene does that first.
	const OpenReadHandle file(provider, path, IsSilentLoad(flags));
	return LoadScene(reader, file.handle, path, scene, reader, provider, resources, pipeline, ctx, flags);
}

} // namespace

bool StartsWithBinarySceneMagic(const Reader &reader, const Handle &handle) {
	// Too short to hold the mark, so the file goes down the JSON path.
	if (reader.size(handle) < 4)
		return false;
	// The position is saved and put back, so the reader that runs next starts where the caller
	// left the handle, although the mark is looked for at the start of the file.
	const size_t at = reader.tell(handle);
	char magic[4] = {};
	reader.seek(handle, 0, SM_Start);
	const size_t got = reader.read(handle, magic, 4);
	reader.seek(handle, ptrdiff_t(at), SM_Start);
	// The count is checked as well, so a short read is not taken for a match.
	return got == 4 && std::memcmp(magic, "QVFF", 4) == 0;
}

// Returns a changeable reference to one table shared by the whole program; replacing a reader
// affects every later LoadScene call.
SceneFileReaders &GetSceneFileReaders() {
	// Starts as a copy, so changes to it do not reach the built-in pair.
	static SceneFileReaders readers = scene_readers;
	return readers;
}

// Gives the built-in readers, for instance to restore the shared table after a change.
const SceneFileReaders &DefaultSceneFileReaders() { return scene_readers; }

bool LoadScene(const Reader &reader, const Handle &handle, const char *path, Scene &scene, const Reader &deps_reader,
               const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
               LoadSceneContext &ctx, uint32_t flags) {
	if (!reader.is_valid(handle))
		return false;
	const SceneFileReaders &readers = GetSceneFileReaders();
	// The form is decided by content, not by the file name. The test must come before LoadJson,
	// which would otherwise be given binary data.
	if (StartsWithBinarySceneMagic(reader, handle))
		return readers.binary(scene, reader, handle, path, deps_reader, deps_provider, resources, pipeline, ctx,
		                      flags);
	// The document goes to the JSON reader without a check here, so judging a failed parse is left
	// to that reader.
	const json document = LoadJson(reader, handle);
	return readers.json(scene, document, path, deps_reader, deps_provider, resources, pipeline, ctx, flags);
}

bool LoadSceneFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                       LoadSceneContext &ctx, uint32_t flags) {
	return LoadSceneThrough(g_file_reader, g_file_read_provider, path, scene, resources, pipeline, ctx, flags);
}

bool LoadSceneFromAssets(const char *name, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                         LoadSceneContext &ctx, uint32_t flags) {
	return LoadSceneThrough(g_assets_reader, g_assets_read_provider, name, scene, resources, pipeline, ctx, flags);
}

void SetupLoadedInstances(Scene &scene, const std::vector<gen_ref> &hosts, const Reader &deps_reader,
                          const ReadProvider &deps_provider, PipelineResources &resources,
                          const PipelineInfo &pipeline, const LoadSceneContext &ctx, uint32_t flags) {
	// Without resources no instance is set up and no start animation is run; the hosts stay as
	// they were loaded.
	if (flags & LSSF_DoNotLoadResources)
		return;
	const uint32_t instance_flags = InstanceLoadFlags(flags);
	for (const gen_ref host : hosts) {
		// The context is constant, so the deeper level is passed as a value: at level 0 every host
		// is set up at level 1, and siblings do not add to each other's depth.
		scene.NodeSetupInstance(host, deps_reader, deps_provider, resources, pipeline, instance_flags,
		                        ctx.recursion_level + 1);
		scene.NodeStartOnInstantiateAnim(host);
	}
}

} // namespace qv
