/*
 * Turns a material's textures and flags into the number of one variant of its pipeline program.
 * One table, indexed by feature value, says what switches a feature on; the state test and the
 * filling in of constants for missing maps both read it. States come out in the order of the
 * program's feature list and are summed as binary digits, so that order fixes which bit a feature
 * owns. The number is stored in the material and must be computed again after its textures, flags
 * or program change. Filling in constants writes only material values, which the states ignore, so
 * either step may run first.
 */
#include "engine/render/pipeline_program_variant.h"

#include <set>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/string.h"

namespace qv {

namespace {

// What turns each feature on, by feature value, and the stand-in for a missing map (empty name: none).
struct FeatureTest {
	const char *texture; // the map's texture entry name, or null for a flag switch
	uint8_t flag_bit;
	const char *missing_name;
	Vec4 missing_value;
};

// The feature's value is the row index, so rows must stay in the order of the
// PipelineProgramFeature values; a row inserted in the middle would make later features test the
// wrong map or flag.
constexpr FeatureTest kFeatureTests[] = {
    {"uBaseOpacityMap", 0, "uBaseOpacityColor", {0.75f, 0.75f, 0.75f, 1.f}},
    {"uOcclusionRoughnessMetalnessMap", 0, "uOcclusionRoughnessMetalnessColor", {1.f, 0.5f, 0.1f, 1.f}},
    {"uDiffuseMap", 0, "uDiffuseColor", {0.75f, 0.75f, 0.75f, 0.1f}},
    {"uSpecularMap", 0, "uSpecularColor", {0.75f, 0.75f, 0.75f, 0.25f}},
    {"uLightMap", 0, nullptr, Vec4(0.f)},
    {"uSelfMap", 0, "uSelfColor", {0.f, 0.f, 0.f, 1.f}},
    {"uOpacityMap", 0, nullptr, Vec4(0.f)},
    {"uAmbientMap", 0, nullptr, Vec4(0.f)},
    {"uReflectionMap", 0, nullptr, Vec4(0.f)},
    {"uNormalMap", 0, nullptr, Vec4(0.f)},
    {nullptr, 4, nullptr, Vec4(0.f)}, // NormalMapInWorldSpace
    {nullptr, 1, nullptr, Vec4(0.f)}, // DiffuseUV1
    {nullptr, 2, nullptr, Vec4(0.f)}, // SpecularUV1
    {nullptr, 3, nullptr, Vec4(0.f)}, // AmbientUV1
    {nullptr, 0, nullptr, Vec4(0.f)}, // OptionalSkinning
    {nullptr, 5, nullptr, Vec4(0.f)}, // OptionalAlphaCut
};

// The unsigned cast turns a negative value into a large one, so a single comparison rejects values
// on both sides of the table. Callers have to handle the null.
const FeatureTest *GetFeatureTest(PipelineProgramFeature feature) {
	return uint32_t(feature) < std::size(kFeatureTests) ? &kFeatureTests[feature] : nullptr;
}

} // namespace

// Three features give 8 variants and sixteen give 65536; an empty list still gives 1, the program
// with nothing to switch.
uint32_t GetPipelineProgramVariantCount(const std::vector<PipelineProgramFeature> &features) {
	uint32_t count = 1;
	for (size_t i = 0; i < features.size(); ++i)
		count *= 2;
	return count;
}

int GetPipelineProgramFeatureStateCount(PipelineProgramFeature) { return 2; }

// The first listed feature weighs 1, the next 2, then 4: states {1, 0, 1} give 1 + 4 = 5. The loop
// ends with the shorter of the two lists.
int GetPipelineProgramVariantIndex(const std::vector<PipelineProgramFeature> &features, const std::vector<int> &states) {
	uint32_t index = 0, weight = 1; // unsigned: a 32nd feature wraps instead of overflowing
	for (size_t i = 0; i < features.size() && i < states.size(); ++i, weight *= 2)
		index += uint32_t(states[i]) * weight;
	return int(index);
}

std::string GetPipelineProgramVariantName(const char *name, const std::vector<PipelineProgramFeature> &features,
                                          const std::vector<int> &states) {
	// Joined, not formatted: a "%2" in the program's path must stay as it is.
	return std::string(or_empty(name)) + "_var-" + std::to_string(GetPipelineProgramVariantIndex(features, states));
}

std::vector<int> GetMaterialPipelineProgramFeatureStates(const Material &material,
                                                         const std::vector<PipelineProgramFeature> &features) {
	// An entry whose reference is invalid is left out, so its feature stays off. The transparent
	// comparator lets the table's C strings be looked up without building a std::string for each.
	std::set<std::string, std::less<>> textures;
	for (const auto &[name, texture] : material.textures)
		if (texture.texture != InvalidTextureRef)
			textures.insert(name);

	std::vector<int> states;
	states.reserve(features.size());
	// A switch is read by shifting its bit down: flags of 16 give 16 >> 4 = 1 for flag bit 4, but
	// (16 >> 1) & 1 = 0 for flag bit 1.
	for (const PipelineProgramFeature feature : features)
		if (const FeatureTest *test = GetFeatureTest(feature))
			states.push_back(test->texture ? int(textures.count(test->texture))
			                               : (material.flags >> test->flag_bit) & 1);
	return states;
}

void CreateMissingMaterialProgramValues(Material &material, PipelineResources &resources, const Reader &,
                                        const ReadProvider &) {
	if (!resources.programs.IsValid(material.program))
		return;
	for (const PipelineProgramFeature feature : resources.programs.Get(material.program).features) {
		const FeatureTest *test = GetFeatureTest(feature);
		if (test && test->missing_name && !material.textures.contains(test->texture))
			CreateMissingMaterialVec4(material, test->missing_name, test->missing_value);
	}
}

void CreateMissingMaterialProgramValuesFromFile(Material &material, PipelineResources &resources) {
	CreateMissingMaterialProgramValues(material, resources, g_file_reader, g_file_read_provider);
}

void CreateMissingMaterialProgramValuesFromAssets(Material &material, PipelineResources &resources) {
	CreateMissingMaterialProgramValues(material, resources, g_assets_reader, g_assets_read_provider);
}

void CreateMissingMaterialVec4(Material &material, const std::string &name, const Vec4 &value) {
	if (material.values.contains(name))
		return;
	debug(format("Creating missing material vec4 uniform %1").arg(name).c_str());
	Material::Value &entry = material.values[name];
	entry.type = bgfx::UniformType::Vec4;
	entry.value = {value.x, value.y, value.z, value.w};
	entry.count = 1;
	// The kit counts references by uniform name: creating a known name again returns the same
	// handle with its count raised, so this entry holds a reference of its own.
	entry.uniform = bgfx::createUniform(name.c_str(), bgfx::UniformType::Vec4, 1);
}

void UpdateMaterialPipelineProgramVariant(Material &material, const PipelineResources &resources) {
	if (!resources.programs.IsValid(material.program))
		return;
	const std::vector<PipelineProgramFeature> &features = resources.programs.Get(material.program).features;
	material.variant = GetPipelineProgramVariantIndex(features, GetMaterialPipelineProgramFeatureStates(material, features));
}

} // namespace qv
