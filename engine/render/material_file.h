// The two stored forms of a material: the material JSON object that JSON scene documents embed, and the
// binary material record that binary scene files embed and that a material file holds alone. Both are
// outside data: a damaged form gives what could be read, never a crash. Rendering thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// What a stored material names, in reading order, before the names are looked up in the caches.
struct MaterialNames {
	std::string program;
	std::vector<std::pair<std::string, std::string>> textures; // entry name, texture name (never empty)
};

// The reading halves of the loaders: fill material and names from the stored form. Kit uniforms are made
// only while the renderer is up; an entry taken again by a repeated name gives back its earlier uniform.
// The JSON form skips, with a warning unless silent, what has the wrong JSON type or lacks a required key
// ("program" then reads as ""). The binary record stops at its first failed read, with what was read so far.
void ReadMaterial(const json &j, Material &material, MaterialNames &names, bool silent);
void ReadMaterial(const Reader &ir, const Handle &h, Material &material, MaterialNames &names);

// The program and textures are named by their cache names: "" (JSON: no "path"; binary: has-texture 0)
// for a reference that is not valid in its cache. Write results are not checked; both return true.
bool SaveMaterial(const Material &material, json &out, const PipelineResources &resources);
bool SaveMaterial(const Material &material, const Writer &iw, const Handle &h, const PipelineResources &resources);

} // namespace qv

namespace bgfx {

// JSON names of the uniform types, found by the JSON library's argument-dependent lookup: "sampler", "end",
// "vec4", "mat3", "mat4"; anything else maps to Sampler.
void to_json(qv::json &j, const UniformType::Enum &type);
void from_json(const qv::json &j, UniformType::Enum &type);

} // namespace bgfx
