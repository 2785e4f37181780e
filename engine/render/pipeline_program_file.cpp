/*
 * Turns a pipeline program's JSON file into a PipelineProgram: its features, its uniforms with
 * their default textures, and a table of variant slots still to be loaded. LoadPipelineProgram
 * reads the document twice, once for features and once for uniforms, and when one part fails it
 * warns and keeps the other. The Ref loaders ask the program cache first and add what they had to
 * load. The FromFile and FromAssets forms differ only in the reader and provider they pass on,
 * except that the feature loaders also turn exceptions into a false ok.
 */
#include "engine/render/pipeline_program_file.h"

#include <cstring>
#include <string>

#include "engine/render/json.h"
#include "engine/render/pipeline_program_variant.h"
#include "engine/render/resource_meta.h"
#include "engine/render/texture.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

namespace qv {

namespace {

// By feature value; each is the feature's JSON text.
constexpr const char *kFeatureNames[] = {
    "OptionalBaseColorOpacityMap",
    "OptionalOcclusionRoughnessMetalnessMap",
    "OptionalDiffuseMap",
    "OptionalSpecularMap",
    "OptionalLightMap",
    "OptionalSelfMap",
    "OptionalOpacityMap",
    "OptionalAmbientMap",
    "OptionalReflectionMap",
    "OptionalNormalMap",
    "NormalMapInWorldSpace",
    "DiffuseUV1",
    "SpecularUV1",
    "AmbientUV1",
    "OptionalSkinning",
    "OptionalAlphaCut",
};

// The root's member of that key, or null; a root that is not an object has no keys.
const json *FindRootKey(const json &root, const char *key) {
	if (!root.is_object())
		return nullptr;
	// The pointer handed back looks into root, so it is good only while the caller's document
	// lives.
	const auto found = root.find(key);
	return found == root.end() ? nullptr : &*found;
}

// The index of the matching name is the enum value, so the table must keep the enum's order:
// "DiffuseUV1" stands at index 11 and is 11. The match is exact, case included, and feature is
// untouched when nothing matches.
bool FindFeature(const std::string &text, PipelineProgramFeature &feature) {
	for (uint32_t i = 0; i < std::size(kFeatureNames); ++i)
		if (text == kFeatureNames[i]) {
			feature = PipelineProgramFeature(i);
			return true;
		}
	return false;
}

// The text member of that key, or null.
const std::string *FindText(const json &entry, const char *key) {
	// A member of another kind, such as a number, counts as missing. The pointer looks into entry
	// and lives no longer than it.
	const auto found = entry.find(key);
	return found != entry.end() && found->is_string() ? found->get_ptr<const std::string *>() : nullptr;
}

// x, y, z, w from the first up to four numbers of an array "value"; false when one of them is no number.
bool ReadVec4Value(const json &entry, Vec4 &value) {
	const auto found = entry.find("value");
	// No array is not an error: value keeps what the caller put there, which is 1, 1, 1, 1 for a
	// new Vec4Uniform.
	if (found == entry.end() || !found->is_array())
		return true;
	float *components[] = {&value.x, &value.y, &value.z, &value.w};
	// Components without an element keep their old value and elements past the fourth are not
	// looked at: [0.5, 0.2] over the defaults gives 0.5, 0.2, 1, 1.
	for (size_t i = 0; i < 4 && i < found->size(); ++i) {
		const json &element = (*found)[i];
		// Components before the bad element are already written, so after false the caller must
		// drop the whole value.
		if (!element.is_number())
			return false;
		*components[i] = element.get<float>();
	}
	return true;
}

// The sampler's default texture, through the cache with the flags of its sidecar; invalid without a text.
TextureRef LoadSamplerTexture(const Reader &reader, const ReadProvider &provider, const json &entry,
                              PipelineResources &resources, bool silent) {
	const std::string *name = FindText(entry, "value");
	// A sampler without a default is still a valid uniform; the caller stores it with the invalid
	// reference.
	if (!name)
		return InvalidTextureRef;
	const uint64_t flags = LoadTextureMeta(reader, provider, *name, false);
	return LoadTexture(reader, provider, name->c_str(), flags, resources, silent);
}

// Adds at most one uniform, to the list its type selects. A malformed entry costs only itself,
// since the caller goes on with the next. The kit uniform is created after the checks that can
// reject the entry, so a rejected one leaves no handle to release.
void ReadUniform(const Reader &reader, const ReadProvider &provider, const char *path, const json &entry,
                 std::vector<TextureUniform> &texture_uniforms, std::vector<Vec4Uniform> &vec4_uniforms,
                 PipelineResources &resources, bool silent) {
	const std::string *name = entry.is_object() ? FindText(entry, "name") : nullptr;
	const std::string *type = entry.is_object() ? FindText(entry, "type") : nullptr;
	if (!name || !type) {
		warn(format("Ignoring invalid uniform definition in '%1': no name or type text").arg(path).c_str());
		return;
	}

	if (*type == "Vec4" || *type == "Color") {
		Vec4Uniform uniform;
		uniform.is_color = *type == "Color";
		if (!ReadVec4Value(entry, uniform.value)) {
			warn(format("Ignoring invalid uniform '%1' definition in '%2': value is not a list of numbers")
			         .arg(*name)
			         .arg(path)
			         .c_str());
			return;
		}
		// bgfx keeps uniforms by name and counts references: a name listed twice yields the same
		// handle twice, and each entry in the list needs its own release, as Destroy gives it.
		uniform.uniform = bgfx::createUniform(name->c_str(), bgfx::UniformType::Vec4, 1);
		vec4_uniforms.push_back(uniform);
	} else if (*type == "Sampler") {
		const auto channel = entry.find("channel");
		if (channel == entry.end()) {
			warn(format("Ignoring invalid uniform '%1' sampler definition in '%2': no channel specified")
			         .arg(*name)
			         .arg(path)
			         .c_str());
			return;
		}
		// The range is tested on the wide integer, before the cast to uint8_t below would turn 256
		// into 0. A number written as 2.0 is a float to the JSON library and is turned down as
		// well.
		if (!channel->is_number_integer() || channel->get<int64_t>() < 0 || channel->get<int64_t>() > 255) {
			warn(format("Ignoring invalid uniform '%1' sampler definition in '%2': channel is not an integer from 0 "
			            "to 255")
			         .arg(*name)
			         .arg(path)
			         .c_str());
			return;
		}
		TextureUniform uniform;
		uniform.uniform = bgfx::createUniform(name->c_str(), bgfx::UniformType::Sampler, 1);
		uniform.channel = uint8_t(channel->get<int64_t>());
		// The uniform is stored whatever comes of this load, so a missing texture does not cost
		// the sampler.
		uniform.texture = LoadSamplerTexture(reader, provider, entry, resources, silent);
		texture_uniforms.push_back(uniform);
	}
}

} // namespace

// An empty list has two meanings that only ok tells apart: a document that lists no known features
// (true), or one that could not be read or lists too many (false).
std::vector<PipelineProgramFeature> LoadPipelineProgramFeatures(const Reader &reader, const ReadProvider &provider,
                                                                const char *path, bool &ok, bool silent) {
	path = or_empty(path);
	ProfilerPerfSection section("LoadPipelineProgramFeatures", path);
	std::vector<PipelineProgramFeature> features;
	const json document = LoadJson(reader, provider, path, &ok);
	if (!ok)
		return features;

	if (const json *listed = FindRootKey(document, "features"))
		for (const json &element : *listed) { // a single text is one element, an object gives its values
			if (!element.is_string())
				continue;
			const std::string &text = element.get_ref<const std::string &>();
			// Left unset on purpose: it is read only after FindFeature returned true and filled
			// it.
			PipelineProgramFeature feature;
			if (FindFeature(text, feature))
				features.push_back(feature);
			else if (!silent)
				warn(format("Ignoring unknown pipeline shader feature '%1' in '%2'").arg(text).arg(path).c_str());
		}

	// Each feature doubles the number of variants, so this limit bounds the slot table
	// LoadPipelineProgram allocates. Unknown names are already gone here, but repeats count.
	if (features.size() > kMaxPipelineProgramFeatures) {
		if (!silent)
			warn(format("Too many pipeline shader features in '%1' (%2, at most %3)")
			         .arg(path)
			         .arg(features.size())
			         .arg(kMaxPipelineProgramFeatures)
			         .c_str());
		ok = false;
		// Cleared so that a caller never sizes a table from a list that was refused.
		features.clear();
	}
	return features;
}

// Whatever the load throws ends here as a false ok and an empty list, so testing ok is enough.
std::vector<PipelineProgramFeature> LoadPipelineProgramFeaturesFromFile(const char *path, bool &ok, bool silent) {
	try {
		return LoadPipelineProgramFeatures(g_file_reader, g_file_read_provider, path, ok, silent);
	} catch (...) {
		debug(format("Failed to read program features from file '%1'").arg(path).c_str());
		ok = false;
		return {};
	}
}

std::vector<PipelineProgramFeature> LoadPipelineProgramFeaturesFromAssets(const char *name, bool &ok, bool silent) {
	try {
		return LoadPipelineProgramFeatures(g_assets_reader, g_assets_read_provider, name, ok, silent);
	} catch (...) {
		debug(format("Failed to read program features from asset '%1'").arg(name).c_str());
		ok = false;
		return {};
	}
}

// Appends to both lists and leaves what they held. True means the document was read, even if every
// entry in it was ignored. The kit uniforms added become the caller's to release.
bool LoadPipelineProgramUniforms(const Reader &reader, const ReadProvider &provider, const char *path,
                                 std::vector<TextureUniform> &texture_uniforms, std::vector<Vec4Uniform> &vec4_uniforms,
                                 PipelineResources &resources, bool silent) {
	path = or_empty(path);
	ProfilerPerfSection section("LoadPipelineProgramUniforms", path);
	bool ok = false;
	const json document = LoadJson(reader, provider, path, &ok);
	if (!ok)
		return false;

	if (const json *uniforms = FindRootKey(document, "uniforms"))
		for (const json &entry : *uniforms)
			ReadUniform(reader, provider, path, entry, texture_uniforms, vec4_uniforms, resources, silent);
	return true;
}

bool LoadPipelineProgramUniformsFromFile(const char *path, std::vector<TextureUniform> &texture_uniforms,
                                         std::vector<Vec4Uniform> &vec4_uniforms, PipelineResources &resources,
                                         bool silent) {
	return LoadPipelineProgramUniforms(g_file_reader, g_file_read_provider, path, texture_uniforms, vec4_uniforms,
	                                   resources, silent);
}

bool LoadPipelineProgramUniformsFromAssets(const char *name, std::vector<TextureUniform> &texture_uniforms,
                                           std::vector<Vec4Uniform> &vec4_uniforms, PipelineResources &resources,
                                           bool silent) {
	return LoadPipelineProgramUniforms(g_assets_reader, g_assets_read_provider, name, texture_uniforms, vec4_uniforms,
	                                   resources, silent);
}

PipelineProgram LoadPipelineProgram(const Reader &reader, const ReadProvider &provider, const char *path,
                                    PipelineResources &resources, const PipelineInfo &pipeline, bool silent) {
	path = or_empty(path);
	PipelineProgram program;

	bool features_ok = false;
	program.features = LoadPipelineProgramFeatures(reader, provider, path, features_ok, silent);
	// Slots start with an invalid handle and loaded false. Three features and two configurations
	// make 8 x 2 = 16 slots, with variant 5 of configuration 1 at 5 x 2 + 1 = 11. Without features
	// the table stays empty, so there is no slot to index.
	if (features_ok)
		program.programs.resize(size_t(GetPipelineProgramVariantCount(program.features)) * pipeline.configs.size());
	else
		warn(format("Failed to load pipeline program features '%1'").arg(path).c_str());

	// Runs even when the features failed, as no uniform entry depends on them.
	if (!LoadPipelineProgramUniforms(reader, provider, path, program.texture_uniforms, program.vec4_uniforms, resources,
	                                 silent))
		warn(format("Failed to load pipeline program uniforms '%1'").arg(path).c_str());

	program.name = CutFileExtension(path);
	// The slot table was sized from these configurations, so their number must not change while
	// the slots are in use.
	program.pipeline = pipeline;
	// Kept because the variants are loaded after this call, from the same source as the program
	// file.
	program.read_provider = provider;
	program.reader = reader;
	return program;
}

PipelineProgram LoadPipelineProgramFromFile(const char *path, PipelineResources &resources,
                                            const PipelineInfo &pipeline, bool silent) {
	return LoadPipelineProgram(g_file_reader, g_file_read_provider, path, resources, pipeline, silent);
}

PipelineProgram LoadPipelineProgramFromAssets(const char *name, PipelineResources &resources,
                                              const PipelineInfo &pipeline, bool silent) {
	return LoadPipelineProgram(g_assets_reader, g_assets_read_provider, name, resources, pipeline, silent);
}

// The path alone is the cache key: when it is found, the reader, provider, pipeline and silent
// arguments play no part. A program whose parts failed to load is added like any other.
PipelineProgramRef LoadPipelineProgramRef(const Reader &reader, const ReadProvider &provider, const char *path,
                                          PipelineResources &resources, const PipelineInfo &pipeline, bool silent) {
	path = or_empty(path);
	if (const PipelineProgramRef ref = resources.programs.Has(path); ref != InvalidPipelineProgramRef)
		return ref;
	return resources.programs.Add(path, LoadPipelineProgram(reader, provider, path, resources, pipeline, silent));
}

PipelineProgramRef LoadPipelineProgramRefFromFile(const char *path, PipelineResources &resources,
                                                  const PipelineInfo &pipeline, bool silent) {
	return LoadPipelineProgramRef(g_file_reader, g_file_read_provider, path, resources, pipeline, silent);
}

PipelineProgramRef LoadPipelineProgramRefFromAssets(const char *name, PipelineResources &resources,
                                                    const PipelineInfo &pipeline, bool silent) {
	return LoadPipelineProgramRef(g_assets_reader, g_assets_read_provider, name, resources, pipeline, silent);
}

} // namespace qv
