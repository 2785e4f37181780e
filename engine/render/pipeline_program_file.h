// Pipeline program files: the JSON description of a program family, its optional shader features (one bit
// of the variant index each, in listed order) and the uniforms its shaders read, with their defaults.
// Loading reads only the description and reserves one empty slot per variant and pipeline configuration;
// variant kit programs are loaded when first drawn. Rendering thread only; the uniform loaders create kit
// uniforms, so the renderer must be up.
#pragma once

#include <vector>

#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "foundation/io.h"

namespace qv {

// A file may list this many features at most; more fail the read, since each doubles the slot list.
inline constexpr size_t kMaxPipelineProgramFeatures = 16;

// The listed features; ok tells whether the file was read and parsed (and listed no more than the cap). The
// file is opened silently; silent keeps the unknown-feature warnings out of the log.
std::vector<PipelineProgramFeature> LoadPipelineProgramFeatures(const Reader &reader, const ReadProvider &provider,
                                                                const char *path, bool &ok, bool silent);
// These also catch what the read throws, log it at debug level and return no features.
std::vector<PipelineProgramFeature> LoadPipelineProgramFeaturesFromFile(const char *path, bool &ok, bool silent);
std::vector<PipelineProgramFeature> LoadPipelineProgramFeaturesFromAssets(const char *name, bool &ok, bool silent);

// Appends the "Vec4"/"Color" and "Sampler" uniforms of the file, each with its kit uniform; a sampler's
// default texture goes through the texture cache, with the flags of its meta sidecar. Entries that cannot be
// used are skipped with a warning, whatever silent says. False, lists untouched, when the file was not read.
bool LoadPipelineProgramUniforms(const Reader &reader, const ReadProvider &provider, const char *path,
                                 std::vector<TextureUniform> &texture_uniforms, std::vector<Vec4Uniform> &vec4_uniforms,
                                 PipelineResources &resources, bool silent);
bool LoadPipelineProgramUniformsFromFile(const char *path, std::vector<TextureUniform> &texture_uniforms,
                                         std::vector<Vec4Uniform> &vec4_uniforms, PipelineResources &resources,
                                         bool silent);
bool LoadPipelineProgramUniformsFromAssets(const char *name, std::vector<TextureUniform> &texture_uniforms,
                                           std::vector<Vec4Uniform> &vec4_uniforms, PipelineResources &resources,
                                           bool silent);

// Never fails as a whole: a file that cannot be read gives a program without slots or uniforms, with a
// warning whatever silent says. No kit program is loaded here.
PipelineProgram LoadPipelineProgram(const Reader &reader, const ReadProvider &provider, const char *path,
                                    PipelineResources &resources, const PipelineInfo &pipeline, bool silent);
PipelineProgram LoadPipelineProgramFromFile(const char *path, PipelineResources &resources,
                                            const PipelineInfo &pipeline, bool silent);
PipelineProgram LoadPipelineProgramFromAssets(const char *name, PipelineResources &resources,
                                              const PipelineInfo &pipeline, bool silent);

// The cached program of exactly that path, or the one loaded now and added under it, also when the load
// failed: a path is read once until its entry is destroyed.
PipelineProgramRef LoadPipelineProgramRef(const Reader &reader, const ReadProvider &provider, const char *path,
                                          PipelineResources &resources, const PipelineInfo &pipeline, bool silent);
PipelineProgramRef LoadPipelineProgramRefFromFile(const char *path, PipelineResources &resources,
                                                  const PipelineInfo &pipeline, bool silent);
PipelineProgramRef LoadPipelineProgramRefFromAssets(const char *name, PipelineResources &resources,
                                                    const PipelineInfo &pipeline, bool silent);

} // namespace qv
