// Loading scene files into a scene: the load and save flags, the entry that tells the binary form from JSON
// by its first four bytes, the file and asset forms of it, and what every scene file reader does at its end.
#pragma once

#include "engine/scene/scene.h"
#include "foundation/io.h"

#include <cstdint>
#include <vector>

namespace qv {

// The low 16 bits choose the sections of a scene file; the high bits are options.
inline constexpr uint32_t LSSF_Nodes = 0x1;
inline constexpr uint32_t LSSF_Scene = 0x2;
inline constexpr uint32_t LSSF_Anims = 0x4;
inline constexpr uint32_t LSSF_KeyValues = 0x8;
inline constexpr uint32_t LSSF_Physics = 0x10;
inline constexpr uint32_t LSSF_Scripts = 0x20;
inline constexpr uint32_t LSSF_All = 0xffff;
inline constexpr uint32_t LSSF_QueueTextureLoads = 0x10000;
inline constexpr uint32_t LSSF_FreezeMatrixToTransformOnSave = 0x20000;
inline constexpr uint32_t LSSF_DoNotLoadResources = 0x40000;
inline constexpr uint32_t LSSF_QueueModelLoads = 0x80000;
// Not a bit of its own: the two bits above together.
inline constexpr uint32_t LSSF_DoNotChangeCurrentCameraIfValid = 0xa0000;

// Any of these bits makes a load open its files without a failure message.
inline constexpr uint32_t LSSF_SilentMask = 0xb0000;
inline bool IsSilentLoad(uint32_t flags) { return (flags & LSSF_SilentMask) != 0; }

// An instance loads the nodes, anims, physics and scripts of its file, never its environment or key/values,
// with the caller's options.
inline uint32_t InstanceLoadFlags(uint32_t flags) {
	return (flags & 0xffff0000u) | LSSF_Nodes | LSSF_Anims | LSSF_Physics | LSSF_Scripts;
}

// At least 4 bytes, the first four "QVFF"; read at position 0, the position restored. The handle must be valid.
bool StartsWithBinarySceneMagic(const Reader &reader, const Handle &handle);

// The handle read as a binary scene when it holds at least 4 bytes starting "QVFF", else as JSON text; the
// position is the same after the peek. False without a message for an invalid handle.
bool LoadScene(const Reader &reader, const Handle &handle, const char *path, Scene &scene, const Reader &deps_reader,
               const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
               LoadSceneContext &ctx, uint32_t flags);

// Open the path (silently for IsSilentLoad flags), LoadScene with the same tables for what it names, close.
bool LoadSceneFromFile(const char *path, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                       LoadSceneContext &ctx, uint32_t flags);
bool LoadSceneFromAssets(const char *name, Scene &scene, PipelineResources &resources, const PipelineInfo &pipeline,
                         LoadSceneContext &ctx, uint32_t flags);

// The end of every scene file reader: unless the flags hold LSSF_DoNotLoadResources, each host the load created,
// in file order, is set up one level deeper with InstanceLoadFlags and its on-instantiate animation started.
void SetupLoadedInstances(Scene &scene, const std::vector<gen_ref> &hosts, const Reader &deps_reader,
                          const ReadProvider &deps_provider, PipelineResources &resources,
                          const PipelineInfo &pipeline, const LoadSceneContext &ctx, uint32_t flags);

// The two readers LoadScene hands a stream to; by default the scene's own. Tests put stand-ins here.
struct SceneFileReaders {
	bool (*binary)(Scene &scene, const Reader &reader, const Handle &handle, const char *path,
	               const Reader &deps_reader, const ReadProvider &deps_provider, PipelineResources &resources,
	               const PipelineInfo &pipeline, LoadSceneContext &ctx, uint32_t flags);
	bool (*json)(Scene &scene, const nlohmann::json &document, const char *path, const Reader &deps_reader,
	             const ReadProvider &deps_provider, PipelineResources &resources, const PipelineInfo &pipeline,
	             LoadSceneContext &ctx, uint32_t flags);
};
SceneFileReaders &GetSceneFileReaders();
const SceneFileReaders &DefaultSceneFileReaders();

} // namespace qv
