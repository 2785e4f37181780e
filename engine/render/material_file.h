// The two stored forms of a material: the material JSON object that JSON scene documents embed, and the
// binary material record that binary scene files embed and that a material file holds alone. Both are
// outside data: a damaged form gives what could be read, never a crash. Rendering thread only.
#pragma once

#include <string>

#include "engine/render/json.h"
#include "engine/render/material.h"
#include "engine/render/pipeline_resources.h"
#include "foundation/io.h"

namespace qv {

// JSON names of the state enums: a value or text outside the table maps to its first row (BM_Additive,
// DT_Less, FC_Disabled), as does a JSON value that is not a text.
void to_json(json &j, const FaceCulling &culling);
void from_json(const json &j, FaceCulling &culling);
void to_json(json &j, const DepthTest &test);
void from_json(const json &j, DepthTest &test);
void to_json(json &j, const BlendMode &mode);
void from_json(const json &j, BlendMode &mode);

// The key's value as T when the key is there with the JSON type of T (a text for the enums, a boolean for
// bool), else the default.
FaceCulling GetOptional(const json &j, const char *key, FaceCulling default_value);
DepthTest GetOptional(const json &j, const char *key, DepthTest default_value);
BlendMode GetOptional(const json &j, const char *key, BlendMode default_value);
bool GetOptional(const json &j, const char *key, bool default_value);

// How the readers turn the names they read into references, at the point where they read them: the program
// once, after its name (also when that could not be read: ""), each texture when its entry names one.
struct MaterialNameResolver {
	virtual PipelineProgramRef ResolveProgram(const std::string &name) = 0;
	virtual TextureRef ResolveTexture(const std::string &name) = 0;

protected:
	~MaterialNameResolver() = default;
};

// The reading halves of the loaders. Kit uniforms are made only while the renderer is up; an entry taken
// again by a repeated name gives back its earlier uniform. The JSON form skips, with a warning unless silent,
// what has the wrong JSON type or lacks a required key ("program" then reads as ""). The binary record stops
// at its first failed read, with what was read so far, and tells whether the record was whole. The variant is
// not computed.
void ReadMaterial(const json &j, Material &material, MaterialNameResolver &resolver, bool silent);
bool ReadMaterial(const Reader &ir, const Handle &h, Material &material, MaterialNameResolver &resolver);

// The material of a stored form, its program and textures resolved through the caches: with
// do_not_load_resources unknown names only reserve empty entries; otherwise a cached name is used as it is
// and a new one is loaded (textures: or queued behind a placeholder with queue_texture_loads) through
// reader and provider. The variant is computed at the end. silent covers the JSON form's warnings and the
// program and texture loaders' own messages. read_whole, when given, tells whether the binary record was whole.
Material LoadMaterial(const json &j, const Reader &reader, const ReadProvider &provider, PipelineResources &resources,
                      const PipelineInfo &pipeline, bool queue_texture_loads, bool do_not_load_resources, bool silent);
Material LoadMaterial(const Reader &ir, const Handle &h, const Reader &resource_reader,
                      const ReadProvider &resource_provider, PipelineResources &resources, const PipelineInfo &pipeline,
                      bool queue_texture_loads, bool do_not_load_resources, bool silent, bool *read_whole = nullptr);
// One record read from the path, opened with messages (a missing file reads as an empty record); the same
// source serves the program and textures.
Material LoadMaterialFromFile(const char *path, PipelineResources &resources, const PipelineInfo &pipeline,
                              bool queue_texture_loads, bool do_not_load_resources, bool silent);
Material LoadMaterialFromAssets(const char *name, PipelineResources &resources, const PipelineInfo &pipeline,
                                bool queue_texture_loads, bool do_not_load_resources, bool silent);

// The cached material of that name, nothing read; or one record read from the handle and added under the
// name. The file and asset forms open the path first (a missing file is reported also for a cached name) and
// close it in every case.
MaterialRef LoadMaterialRef(const Reader &ir, const Handle &h, const char *name, const Reader &resource_reader,
                            const ReadProvider &resource_provider, PipelineResources &resources,
                            const PipelineInfo &pipeline, bool queue_texture_loads, bool do_not_load_resources,
                            bool silent);
MaterialRef LoadMaterialRefFromFile(const char *path, PipelineResources &resources, const PipelineInfo &pipeline,
                                    bool queue_texture_loads, bool do_not_load_resources, bool silent);
MaterialRef LoadMaterialRefFromAssets(const char *name, PipelineResources &resources, const PipelineInfo &pipeline,
                                      bool queue_texture_loads, bool do_not_load_resources, bool silent);

// The program and textures are named by their cache names: "" (JSON: no "path"; binary: has-texture 0)
// for a reference that is not valid in its cache. Write results are not checked; both return true.
bool SaveMaterial(const Material &material, json &out, const PipelineResources &resources);
bool SaveMaterial(const Material &material, const Writer &iw, const Handle &h, const PipelineResources &resources);
// The binary record as a material file; false only when the file cannot be opened for writing.
bool SaveMaterialToFile(const char *path, const Material &material, const PipelineResources &resources);

} // namespace qv

namespace bgfx {

// JSON names of the uniform types, found by the JSON library's argument-dependent lookup: "sampler", "end",
// "vec4", "mat3", "mat4"; anything else maps to Sampler.
void to_json(qv::json &j, const UniformType::Enum &type);
void from_json(const qv::json &j, UniformType::Enum &type);

} // namespace bgfx
