// The resource store, programs, pipeline programs and view states in the forms scripts call them. The store's
// methods reach its caches; a lookup by reference gives a copy of the entry (naming the same kit objects), never
// a view into the cache, which its next Add or Destroy may move or free. Loaders are never silent.
#pragma once

#include <cstdint>
#include <string>

#include <bgfx/bgfx.h>

#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/view_state.h"

namespace qv::bind {

inline TextureRef AddTexture(PipelineResources &res, const char *name, const Texture &tex) {
	return res.textures.Add(name, tex);
}
inline ModelRef AddModel(PipelineResources &res, const char *name, const Model &mdl) { return res.models.Add(name, mdl); }
inline PipelineProgramRef AddProgram(PipelineResources &res, const char *name, const PipelineProgram &prg) {
	return res.programs.Add(name, prg);
}

inline TextureRef HasTexture(const PipelineResources &res, const char *name) { return res.textures.Has(name); }
inline ModelRef HasModel(const PipelineResources &res, const char *name) { return res.models.Has(name); }
inline PipelineProgramRef HasProgram(const PipelineResources &res, const char *name) { return res.programs.Has(name); }

// A value naming the kit objects of the entry itself (a copy read with Get) updates the entry with itself: its
// kit objects are released once and the entry keeps them released, as the cache does for its own value.
void UpdateTexture(PipelineResources &res, const TextureRef &ref, const Texture &tex);
void UpdateModel(PipelineResources &res, const ModelRef &ref, const Model &mdl);
void UpdateProgram(PipelineResources &res, const PipelineProgramRef &ref, const PipelineProgram &prg);

inline Texture GetTexture(const PipelineResources &res, const TextureRef &ref) { return res.textures.Get(ref); }
inline Model GetModel(const PipelineResources &res, const ModelRef &ref) { return res.models.Get(ref); }
inline PipelineProgram GetProgram(const PipelineResources &res, const PipelineProgramRef &ref) {
	return res.programs.Get(ref);
}

inline std::string GetTextureName(const PipelineResources &res, const TextureRef &ref) {
	return res.textures.GetName(ref);
}
inline std::string GetModelName(const PipelineResources &res, const ModelRef &ref) { return res.models.GetName(ref); }
inline std::string GetProgramName(const PipelineResources &res, const PipelineProgramRef &ref) {
	return res.programs.GetName(ref);
}

inline void DestroyAllTextures(PipelineResources &res) { res.textures.DestroyAll(); }
inline void DestroyAllModels(PipelineResources &res) { res.models.DestroyAll(); }
inline void DestroyAllPrograms(PipelineResources &res) { res.programs.DestroyAll(); }
inline void DestroyTexture(PipelineResources &res, const TextureRef &ref) { res.textures.Destroy(ref); }
inline void DestroyModel(PipelineResources &res, const ModelRef &ref) { res.models.Destroy(ref); }
inline void DestroyProgram(PipelineResources &res, const PipelineProgramRef &ref) { res.programs.Destroy(ref); }

inline bool HasTextureInfo(const PipelineResources &res, const TextureRef &ref) {
	return res.texture_infos.contains(ref.ref);
}
// All zero when the store has none.
bgfx::TextureInfo GetTextureInfo(const PipelineResources &res, const TextureRef &ref);

bgfx::ProgramHandle LoadProgramFromFile(const char *path);
bgfx::ProgramHandle LoadProgramFromFile(const char *vertex_shader_path, const char *fragment_shader_path);
bgfx::ProgramHandle LoadProgramFromAssets(const char *name);
bgfx::ProgramHandle LoadProgramFromAssets(const char *vertex_shader_name, const char *fragment_shader_name);
// Releases the kit program (nothing while the renderer is down); the box keeps its value.
void DestroyProgram(bgfx::ProgramHandle handle);

uint64_t LoadTextureFlagsFromFile(const std::string &path);
uint64_t LoadTextureFlagsFromAssets(const std::string &name);

PipelineProgram LoadPipelineProgramFromFile(const char *path, PipelineResources &resources, const PipelineInfo &pipeline);
PipelineProgram LoadPipelineProgramFromAssets(const char *name, PipelineResources &resources,
                                              const PipelineInfo &pipeline);
PipelineProgramRef LoadPipelineProgramRefFromFile(const char *path, PipelineResources &resources,
                                                  const PipelineInfo &pipeline);
PipelineProgramRef LoadPipelineProgramRefFromAssets(const char *name, PipelineResources &resources,
                                                    const PipelineInfo &pipeline);

// No offsets.
ViewState ComputeOrthographicViewState(const Mat4 &world, float size, float znear, float zfar,
                                       const tVec2<float> &aspect_ratio);
ViewState ComputePerspectiveViewState(const Mat4 &world, float fov, float znear, float zfar,
                                      const tVec2<float> &aspect_ratio);

} // namespace qv::bind
