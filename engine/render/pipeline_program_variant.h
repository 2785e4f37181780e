// Feature variants of pipeline programs: how a material's textures and flags select one variant of its
// program, how variants are numbered and named, and the constant values a material gets for the maps it
// lacks. Rendering thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "foundation/io.h"
#include "foundation/math/vector.h"

namespace qv {

// 2^features.size(), doubled once per listed feature in 32 bits.
uint32_t GetPipelineProgramVariantCount(const std::vector<PipelineProgramFeature> &features);
// Every feature is off or on.
int GetPipelineProgramFeatureStateCount(PipelineProgramFeature feature);
// The binary number whose bit i is states[i]; states holds at least one entry per feature.
int GetPipelineProgramVariantIndex(const std::vector<PipelineProgramFeature> &features, const std::vector<int> &states);
// name + "_var-" + the variant index.
std::string GetPipelineProgramVariantName(const char *name, const std::vector<PipelineProgramFeature> &features,
                                          const std::vector<int> &states);

// One 0 or 1 per feature (nothing for a value that names no feature): a map feature is on when the material
// has a texture entry of its name whose reference is not the invalid one, a switch when its flag bit is set.
std::vector<int> GetMaterialPipelineProgramFeatureStates(const Material &material,
                                                         const std::vector<PipelineProgramFeature> &features);

// For each map feature of the material's program that has a constant stand-in, the stand-in value when the
// material has no texture entry of that map's name (whatever the entry's reference). Nothing when the
// program reference is not valid. The reader and provider are not used.
void CreateMissingMaterialProgramValues(Material &material, PipelineResources &resources, const Reader &reader,
                                        const ReadProvider &provider);
void CreateMissingMaterialProgramValuesFromFile(Material &material, PipelineResources &resources);
void CreateMissingMaterialProgramValuesFromAssets(Material &material, PipelineResources &resources);

// A new Vec4 value entry with its kit uniform; an existing value of that name is kept as it is.
void CreateMissingMaterialVec4(Material &material, const std::string &name, const Vec4 &value);

// The variant the material's textures and flags select in its program; left alone when the program
// reference is not valid.
void UpdateMaterialPipelineProgramVariant(Material &material, const PipelineResources &resources);

} // namespace qv
