// Pipeline program files on the Noop back end: features and their variant slots, uniforms and their kit
// uniforms, the program cache, and how a material's textures and flags select its variant.
#include "resources_fixture.h"

#include "engine/render/pipeline_program_file.h"
#include "engine/render/pipeline_program_variant.h"
#include "engine/render/resource_meta.h"
#include "support/memory_file.h"

namespace {

using Features = std::vector<qv::PipelineProgramFeature>;

const qv::TextureRef kSomeTexture{{3, 1}}; // any reference that is not the invalid one

// The kit counts live objects when a frame runs.
uint16_t LiveUniforms() {
	// A count taken before and after a load can be compared because each call runs a frame first,
	// which lets pending creations and destructions take effect.
	bgfx::frame();
	return bgfx::getStats()->numUniforms;
}

uint16_t LivePrograms() {
	bgfx::frame();
	return bgfx::getStats()->numPrograms;
}

// The name is copied into a string because info, which holds its characters, ends with this
// function.
std::string UniformName(bgfx::UniformHandle handle) {
	bgfx::UniformInfo info;
	bgfx::getUniformInfo(handle, info);
	return info.name;
}

// Helpers that write a program file into the test's directory and load it. Loaded uniforms land in
// the two lists below, and a test that creates some must call release_uniforms itself, or the
// kit's uniform count stays raised.
class PipelineProgramTest : public ResourcesTest {
protected:
	std::string write(const std::string &text, const std::string &name = "p.json") {
		qv_test::write_text(path(name), text);
		return path(name);
	}

	// Goes through the loader that takes an explicit reader and provider. The result comes back in
	// two parts: the list, and ok, which tells a file without features from one that could not be
	// read.
	Features features(const std::string &text, bool &ok, bool silent = false) {
		const std::string path = write(text);
		return qv::LoadPipelineProgramFeatures(qv::g_file_reader, qv::g_file_read_provider, path.c_str(), ok, silent);
	}

	bool uniforms(const std::string &text, bool silent = false) {
		const std::string path = write(text);
		return qv::LoadPipelineProgramUniformsFromFile(path.c_str(), texture_uniforms, vec4_uniforms, resources, silent);
	}

	// bgfx hands out the same uniform again for a repeated name and counts the references, so each
	// entry needs its own destroy. Clearing the lists afterwards keeps a second call from
	// destroying a handle twice.
	void release_uniforms() {
		for (auto &u : texture_uniforms)
			bgfx::destroy(u.uniform);
		for (auto &u : vec4_uniforms)
			bgfx::destroy(u.uniform);
		texture_uniforms.clear();
		vec4_uniforms.clear();
	}

	// A program with nothing but features, without slots or uniforms. That is enough for picking a
	// variant and for filling in missing values.
	qv::PipelineProgramRef add_program(const Features &listed) {
		qv::PipelineProgram program;
		program.features = listed;
		return resources.programs.Add("test.json", program);
	}

	std::vector<qv::TextureUniform> texture_uniforms;
	std::vector<qv::Vec4Uniform> vec4_uniforms;
};

TEST_F(PipelineProgramTest, FeaturesAreReadInListedOrderFromEachShapeOfTheKey) {
	using namespace qv;
	// The key may be an array, a single string or an object. An object is read in the order of its
	// sorted keys, so "a" comes before "b" although the text lists "b" first. Entries that are not
	// strings are dropped, and repeated names stay repeated.
	const struct {
		const char *text;
		Features expected;
	} cases[] = {
	    {"{}", {}},
	    {"[\"OptionalSkinning\"]", {}}, // a root that is not an object has no keys
	    {"{\"features\": []}", {}},
	    {"{\"features\": [\"OptionalSkinning\", 7, null, {}, \"OptionalDiffuseMap\"]}", {OptionalSkinning, OptionalDiffuseMap}},
	    {"{\"features\": \"AmbientUV1\"}", {AmbientUV1}},
	    {"{\"features\": {\"b\": \"OptionalAlphaCut\", \"a\": \"DiffuseUV1\"}}", {DiffuseUV1, OptionalAlphaCut}},
	    {"{\"features\": [\"OptionalNormalMap\", \"OptionalNormalMap\"]}", {OptionalNormalMap, OptionalNormalMap}},
	    {"{\"features\": [\"OptionalBaseColorOpacityMap\", \"OptionalOcclusionRoughnessMetalnessMap\", "
	     "\"OptionalDiffuseMap\", \"OptionalSpecularMap\", \"OptionalLightMap\", \"OptionalSelfMap\", "
	     "\"OptionalOpacityMap\", \"OptionalAmbientMap\", \"OptionalReflectionMap\", \"OptionalNormalMap\", "
	     "\"NormalMapInWorldSpace\", \"DiffuseUV1\", \"SpecularUV1\", \"AmbientUV1\", \"OptionalSkinning\", "
	     "\"OptionalAlphaCut\"]}",
	     {OptionalBaseColorOpacityMap, OptionalOcclusionRoughnessMetalnessMap, OptionalDiffuseMap, OptionalSpecularMap,
	      OptionalLightMap, OptionalSelfMap, OptionalOpacityMap, OptionalAmbientMap, OptionalReflectionMap,
	      OptionalNormalMap, NormalMapInWorldSpace, DiffuseUV1, SpecularUV1, AmbientUV1, OptionalSkinning,
	      OptionalAlphaCut}},
	};
	for (const auto &c : cases) {
		// Starts as false, so a loader that never sets it fails the check.
		bool ok = false;
		EXPECT_EQ(features(c.text, ok), c.expected) << c.text;
		EXPECT_TRUE(ok) << c.text;
	}
	// Covers the whole table: the entries 7, null and {} were skipped without a warning, unlike
	// unknown texts.
	EXPECT_TRUE(log.lines.empty());
}

// Feature names are matched with their case, so the lower-case spelling counts as unknown. Silent
// changes only the log: the returned list and ok are the same in both runs.
TEST_F(PipelineProgramTest, UnknownFeatureTextsWarnUnlessSilent) {
	const std::string text = "{\"features\": [\"OptionalDiffuseMap\", \"optionaldiffusemap\", \"Bogus\"]}";
	bool ok = false;
	EXPECT_EQ(features(text, ok, true), Features{qv::OptionalDiffuseMap});
	EXPECT_TRUE(ok);
	EXPECT_TRUE(log.lines.empty());

	EXPECT_EQ(features(text, ok, false), Features{qv::OptionalDiffuseMap});
	const std::string path = (dir.path / "p.json").string();
	EXPECT_EQ(logged(qv::LL_Warning),
	          (std::vector<std::string>{"Ignoring unknown pipeline shader feature 'optionaldiffusemap' in '" + path + "'",
	                                    "Ignoring unknown pipeline shader feature 'Bogus' in '" + path + "'"}));
}

TEST_F(PipelineProgramTest, FeaturesThatCannotBeReadAreNotOk) {
	// Set to true before each failing load, so that the loader has to lower it.
	bool ok = true;
	const std::string missing = (dir.path / "missing.json").string();
	EXPECT_TRUE(qv::LoadPipelineProgramFeaturesFromFile(missing.c_str(), ok, false).empty());
	EXPECT_FALSE(ok);
	EXPECT_TRUE(log.lines.empty()); // the open is silent

	ok = true;
	EXPECT_TRUE(features("{\"features\": [", ok).empty());
	EXPECT_FALSE(ok);
	ASSERT_EQ(logged(qv::LL_Warning).size(), 1u);
	// rfind with position 0 returns 0 only if the text starts with the prefix. The rest of the
	// message is left open, as it depends on the parser.
	EXPECT_EQ(logged(qv::LL_Warning)[0].rfind("JSON error: ", 0), 0u);

	// Seventeen features would make 131072 slots per configuration: refused as a whole.
	std::string many = "{\"features\": [";
	// Repeating one name is enough to pass the limit, because each listed entry counts as a
	// feature of its own: 2 to the power of 17 is 131072.
	for (int i = 0; i < 17; ++i)
		many += std::string(i ? ", " : "") + "\"OptionalSkinning\"";
	ok = true;
	EXPECT_TRUE(features(many + "]}", ok, true).empty());
	EXPECT_FALSE(ok);
}

TEST_F(PipelineProgramTest, AProgramHasOneEmptySlotPerVariantAndConfigurationAndNoKitProgram) {
	const std::string path =
	    write("{\"features\": [\"OptionalDiffuseMap\", \"OptionalSkinning\"]}", "pbr.program.json");
	const uint16_t programs_before = LivePrograms();
	// Two configurations and two features give 2 x 2 variants x 2 configurations = 8 slots.
	const qv::PipelineInfo pipeline{"forward", {{"A"}, {"B"}}};

	const qv::PipelineProgram program = qv::LoadPipelineProgramFromFile(path.c_str(), resources, pipeline, false);
	EXPECT_EQ(program.features, (Features{qv::OptionalDiffuseMap, qv::OptionalSkinning}));
	ASSERT_EQ(program.programs.size(), 8u);
	for (const qv::ProgramHandle &slot : program.programs) {
		// 0xFFFF is the index bgfx uses for an invalid handle. Loading the description only sizes
		// the list, so the kit's program count must not move.
		EXPECT_EQ(slot.handle.idx, 0xFFFF);
		EXPECT_FALSE(slot.loaded);
	}
	// Only ".json" is cut from the path, so the inner ".program" stays in the name.
	EXPECT_EQ(program.name, (dir.path / "pbr.program").string());
	EXPECT_EQ(program.pipeline.name, "forward");
	EXPECT_EQ(program.pipeline.configs, pipeline.configs);
	// The program carries the provider and reader it was loaded with, which is checked here by
	// comparing their function pointers.
	EXPECT_EQ(program.read_provider.open, qv::g_file_read_provider.open);
	EXPECT_EQ(program.reader.read, qv::g_file_reader.read);
	EXPECT_EQ(LivePrograms(), programs_before);
	EXPECT_TRUE(log.lines.empty());

	// A material with the diffuse map and the skinning bit: variant 3, slot 3 x 2 + 1 in configuration 1.
	qv::Material material;
	material.program = resources.programs.Add(path.c_str(), program);
	material.textures["uDiffuseMap"].texture = kSomeTexture;
	// Bit 0 of the flags is skinning. The diffuse map is the first listed feature and worth 1,
	// skinning is the second and worth 2, which makes variant 3.
	material.flags = 1;
	qv::UpdateMaterialPipelineProgramVariant(material, resources);
	EXPECT_EQ(material.variant, 3);
	EXPECT_EQ(material.variant * int(pipeline.configs.size()) + 1, 7);

	const std::string twice = write("{\"features\": [\"OptionalSkinning\", \"OptionalSkinning\"]}", "twice.json");
	// A feature listed twice takes two bits, so one configuration gets 4 slots. Without features
	// there is still one variant, hence 3 slots for the 3 configurations below.
	EXPECT_EQ(qv::LoadPipelineProgramFromFile(twice.c_str(), resources, {"p", {{}}}, true).programs.size(), 4u);
	EXPECT_EQ(qv::LoadPipelineProgramFromFile(write("{}").c_str(), resources, {"p", {{}, {}, {}}}, true).programs.size(),
	          3u);
}

TEST_F(PipelineProgramTest, AProgramWhoseFileCannotBeReadWarnsAlwaysAndHasNoSlots) {
	const std::string missing = (dir.path / "missing.json").string();
	for (const bool silent : {false, true}) {
		log.lines.clear();
		const qv::PipelineProgram program =
		    qv::LoadPipelineProgramFromFile(missing.c_str(), resources, {"p", {{}, {}}}, silent);
		// No slots at all marks a program that failed to load. One that was read but lists no
		// features would have a slot for each configuration, here 2.
		EXPECT_TRUE(program.programs.empty());
		EXPECT_TRUE(program.features.empty());
		EXPECT_TRUE(program.vec4_uniforms.empty() && program.texture_uniforms.empty());
		EXPECT_EQ(program.name, (dir.path / "missing").string());
		// Features and uniforms are read separately, so one missing file gives two warnings, in
		// that order and also when silent is set.
		EXPECT_EQ(logged(qv::LL_Warning),
		          (std::vector<std::string>{"Failed to load pipeline program features '" + missing + "'",
		                                    "Failed to load pipeline program uniforms '" + missing + "'"}))
		    << silent;
	}
}

TEST_F(PipelineProgramTest, Vec4AndColorUniformsTakeUpToFourNumbersOverOnes) {
	const uint16_t before = LiveUniforms();
	ASSERT_TRUE(uniforms(R"({"uniforms": [
		{"name": "uA", "type": "Vec4", "value": [0.5, 0.25]},
		{"name": "uB", "type": "Color", "value": [1, 2, 3, 4, 5, 6]},
		{"name": "uC", "type": "Vec4", "value": 7, "extra": true},
		{"name": "uD", "type": "Mat4", "value": [1]},
		{"name": "uE", "type": "vec4"}
	]})"));
	ASSERT_EQ(vec4_uniforms.size(), 3u);
	EXPECT_TRUE(texture_uniforms.empty());
	// Numbers from the file replace the ones from the front: [0.5, 0.25] leaves z and w at 1, the
	// fifth and sixth numbers of uB are dropped, and the plain 7 of uC is not an array and changes
	// nothing. "vec4" is skipped because type names are matched with their case.
	const struct {
		const char *name;
		qv::Vec4 value;
		bool is_color;
	} expected[] = {{"uA", {0.5f, 0.25f, 1.f, 1.f}, false}, {"uB", {1.f, 2.f, 3.f, 4.f}, true}, {"uC", {1.f, 1.f, 1.f, 1.f}, false}};
	for (size_t i = 0; i < 3; ++i) {
		const qv::Vec4Uniform &u = vec4_uniforms[i];
		EXPECT_EQ(UniformName(u.uniform), expected[i].name);
		EXPECT_EQ(u.value.x, expected[i].value.x) << i;
		EXPECT_EQ(u.value.y, expected[i].value.y) << i;
		EXPECT_EQ(u.value.z, expected[i].value.z) << i;
		EXPECT_EQ(u.value.w, expected[i].value.w) << i;
		EXPECT_EQ(u.is_color, expected[i].is_color) << i;
	}
	EXPECT_EQ(LiveUniforms(), before + 3);
	EXPECT_TRUE(log.lines.empty()); // other types are skipped without a word
	release_uniforms();
}

TEST_F(PipelineProgramTest, SamplersNeedAChannelWhateverSilentSays) {
	const uint16_t before = LiveUniforms();
	ASSERT_TRUE(uniforms(R"({"uniforms": [
		{"name": "uNoChannel", "type": "Sampler", "value": "t.png"},
		{"name": "uMap", "type": "Sampler", "channel": 3},
		{"name": "uOther", "type": "Sampler", "channel": 255, "value": 12}
	]})", true));
	// 255 is the highest channel accepted; 256 is refused in the test of malformed entries. A
	// missing value and the number 12 both leave the texture invalid, and neither is worth a
	// warning.
	ASSERT_EQ(texture_uniforms.size(), 2u);
	EXPECT_EQ(UniformName(texture_uniforms[0].uniform), "uMap");
	EXPECT_EQ(texture_uniforms[0].channel, 3);
	EXPECT_EQ(texture_uniforms[0].texture, qv::InvalidTextureRef);
	EXPECT_EQ(texture_uniforms[1].channel, 255);
	EXPECT_EQ(texture_uniforms[1].texture, qv::InvalidTextureRef);
	EXPECT_EQ(LiveUniforms(), before + 2); // none left behind for the refused entry
	const std::string path = (dir.path / "p.json").string();
	// The load above was silent, yet this warning is expected: silent does not cover faulty
	// definitions.
	EXPECT_EQ(logged(qv::LL_Warning),
	          std::vector<std::string>{"Ignoring invalid uniform 'uNoChannel' sampler definition in '" + path +
	                                   "': no channel specified"});
	release_uniforms();
}

TEST_F(PipelineProgramTest, ASamplersDefaultTextureGoesThroughTheCacheWithItsSidecarsFlags) {
	const std::string texture = write_png("t.png");
	// The sidecar's name is the whole texture path plus ".meta", here t.png.meta.
	qv_test::write_text(texture + ".meta", R"({"profiles": {"default": {"wrap-U": "Mirror", "sRGB": true}}})");
	const uint64_t flags = qv::LoadTextureMetaFromFile(texture, false);
	// Makes sure the sidecar yields flags other than those of a texture without one. If they were
	// equal, the comparison of cached flags below would prove nothing.
	ASSERT_NE(flags, qv::LoadTextureMetaFromFile((dir.path / "none.png").string(), false));

	const qv::json entry = {{"name", "uMap"}, {"type", "Sampler"}, {"channel", 1}, {"value", texture}};
	// The inner braces become a JSON array because the two entries are objects, not pairs that
	// start with a string. The outer pair does start with one, so it becomes an object.
	ASSERT_TRUE(uniforms(qv::json{{"uniforms", {entry, entry}}}.dump()));
	ASSERT_EQ(texture_uniforms.size(), 2u);
	const qv::TextureRef ref = texture_uniforms[0].texture;
	EXPECT_EQ(texture_uniforms[1].texture, ref); // loaded once
	EXPECT_EQ(resources.textures.Has(texture.c_str()), ref);
	EXPECT_EQ(resources.textures.Get(ref).flags, flags);
	EXPECT_TRUE(bgfx::isValid(resources.textures.Get(ref).handle));
	// Destroys the uniform once for each of the two entries. The texture itself stays in the
	// cache.
	release_uniforms();
}

TEST_F(PipelineProgramTest, MalformedUniformEntriesAreSkippedWithAWarningAndNoKitUniform) {
	// One fault in each: not an object, a missing or non-string name or type, a value that is not
	// a number inside the array, or a channel that is not a whole number from 0 to 255.
	const char *entries[] = {
	    R"("uA")",
	    R"([1, 2])",
	    R"({"type": "Vec4"})",
	    R"({"name": "uA"})",
	    R"({"name": 5, "type": "Vec4"})",
	    R"({"name": "uA", "type": ["Vec4"]})",
	    R"({"name": "uA", "type": "Vec4", "value": [1, "2"]})",
	    R"({"name": "uA", "type": "Color", "value": [true]})",
	    R"({"name": "uA", "type": "Sampler", "channel": "1"})",
	    R"({"name": "uA", "type": "Sampler", "channel": 256})",
	    R"({"name": "uA", "type": "Sampler", "channel": -1})",
	    R"({"name": "uA", "type": "Sampler", "channel": 1.5})",
	    R"({"name": "uA", "type": "Sampler", "channel": null})",
	};
	const uint16_t before = LiveUniforms();
	for (const char *entry : entries) {
		log.lines.clear();
		// The load counts as a success because the file itself was readable; a bad entry costs
		// only that entry. Silent is on, and the warning still has to appear.
		EXPECT_TRUE(uniforms(std::string("{\"uniforms\": [") + entry + "]}", true)) << entry;
		EXPECT_TRUE(vec4_uniforms.empty() && texture_uniforms.empty()) << entry;
		EXPECT_EQ(logged(qv::LL_Warning).size(), 1u) << entry;
		EXPECT_EQ(LiveUniforms(), before) << entry;
		// Keeps an entry that was accepted against expectation from failing the checks of the
		// entries after it.
		release_uniforms();
	}
	// The entries around a malformed one still load.
	ASSERT_TRUE(uniforms(R"({"uniforms": [{"name": "uA", "type": "Vec4"}, 3, {"name": "uB", "type": "Color"}]})"));
	EXPECT_EQ(vec4_uniforms.size(), 2u);
	release_uniforms();
}

TEST_F(PipelineProgramTest, UniformsThatCannotBeReadLeaveTheListsAlone) {
	// A placeholder that shows whether a failed load clears or changes the lists.
	vec4_uniforms.push_back({});
	EXPECT_FALSE(qv::LoadPipelineProgramUniformsFromFile((dir.path / "missing.json").string().c_str(), texture_uniforms,
	                                                     vec4_uniforms, resources, false));
	EXPECT_FALSE(uniforms("not json"));
	EXPECT_EQ(vec4_uniforms.size(), 1u);
	EXPECT_TRUE(texture_uniforms.empty());
	// A "uniforms" key of the wrong type and a root without keys count as readable files that
	// define no uniforms.
	EXPECT_TRUE(uniforms("{\"uniforms\": 3}"));
	EXPECT_TRUE(uniforms("[]"));
	// Cleared by hand, as the placeholder never received a uniform from the kit and must not reach
	// release_uniforms.
	vec4_uniforms.clear();
}

TEST_F(PipelineProgramTest, TheCacheReadsAPathOnceEvenWhenItsReadFailed) {
	const std::string good = write("{\"features\": [\"OptionalSkinning\"]}", "good.json");
	const std::string missing = (dir.path / "missing.json").string();
	const qv::PipelineInfo pipeline{"forward", {{}}};
	for (const std::string &path : {good, missing}) {
		// Resets the record, so the counts below belong to one path at a time.
		RecordedReads() = {};
		const qv::PipelineProgramRef first = qv::LoadPipelineProgramRef(qv::g_file_reader, RecordingReadProvider(),
		                                                                path.c_str(), resources, pipeline, true);
		const size_t opens = RecordedReads().opens.size();
		EXPECT_EQ(opens, 2u); // the features and the uniforms are separate reads
		for (const RecordedOpen &open : RecordedReads().opens)
			EXPECT_TRUE(open.silent);
		// Two closes are expected for the missing file as well, so opens and closes stay paired
		// when the open fails.
		EXPECT_EQ(RecordedReads().closes, 2);

		const qv::PipelineProgramRef second = qv::LoadPipelineProgramRef(qv::g_file_reader, RecordingReadProvider(),
		                                                                 path.c_str(), resources, pipeline, true);
		// The failed program is cached like the good one: the second call returns the same
		// reference without opening anything. A file that appears later is therefore not picked up
		// while the entry stays in the cache.
		EXPECT_EQ(first, second);
		EXPECT_EQ(RecordedReads().opens.size(), opens);
		EXPECT_EQ(resources.programs.GetName(first), path); // the key is the path as given
		EXPECT_EQ(resources.programs.Get(first).name, path.substr(0, path.size() - 5)); // ".json" cut
	}
	// One feature gives two variants, and with a single configuration that makes 2 slots.
	EXPECT_EQ(resources.programs.Get(resources.programs.Has(good.c_str())).programs.size(), 2u);
}

TEST_F(PipelineProgramTest, VariantsAreNumberedByFeatureBitsAndNamedAfterTheProgram) {
	using namespace qv;
	EXPECT_EQ(GetPipelineProgramVariantCount({}), 1u);
	EXPECT_EQ(GetPipelineProgramVariantCount({OptionalSkinning, OptionalSkinning, DiffuseUV1}), 8u);
	EXPECT_EQ(GetPipelineProgramFeatureStateCount(OptionalAlphaCut), 2);
	EXPECT_EQ(GetPipelineProgramVariantIndex({}, {}), 0);
	const Features three = {OptionalDiffuseMap, OptionalSkinning, OptionalNormalMap};
	// The first feature is the lowest bit: 1 x 1 + 0 x 2 + 1 x 4 = 5.
	EXPECT_EQ(GetPipelineProgramVariantIndex(three, {1, 0, 1}), 5);
	// 0 + 2 + 4 = 6. If the fourth state counted, it would add 8.
	EXPECT_EQ(GetPipelineProgramVariantIndex(three, {0, 1, 1, 1}), 6); // entries past the features do not count
	EXPECT_EQ(GetPipelineProgramVariantName("pbr", three, {1, 0, 1}), "pbr_var-5");
	EXPECT_EQ(GetPipelineProgramVariantName("a/b", {}, {}), "a/b_var-0");
	// The program name must go into the result as plain text. If it were treated as a format
	// string, its percent signs would be replaced.
	EXPECT_EQ(GetPipelineProgramVariantName("50%2%1", three, {1, 0, 1}), "50%2%1_var-5");
}

TEST_F(PipelineProgramTest, FeatureStatesFollowValidTexturesAndFlagBits) {
	using namespace qv;
	const Features maps = {OptionalBaseColorOpacityMap, OptionalOcclusionRoughnessMetalnessMap, OptionalDiffuseMap,
	                       OptionalSpecularMap, OptionalLightMap, OptionalSelfMap, OptionalOpacityMap,
	                       OptionalAmbientMap, OptionalReflectionMap, OptionalNormalMap};
	// Parallel to maps: names[i] is the texture that switches on maps[i], so both lists must keep
	// the same order.
	const char *names[] = {"uBaseOpacityMap", "uOcclusionRoughnessMetalnessMap", "uDiffuseMap", "uSpecularMap",
	                       "uLightMap", "uSelfMap", "uOpacityMap", "uAmbientMap", "uReflectionMap", "uNormalMap"};
	for (size_t i = 0; i < maps.size(); ++i) {
		Material material;
		material.textures[names[i]].texture = kSomeTexture;
		// A texture under a name that no feature asks for must not switch anything on.
		material.textures["uOther"].texture = kSomeTexture;
		std::vector<int> expected(maps.size(), 0);
		expected[i] = 1;
		EXPECT_EQ(GetMaterialPipelineProgramFeatureStates(material, maps), expected) << names[i];
	}

	// Ordered by flag bit, so the index in this list is the bit number: skinning is bit 0 and
	// alpha cut is bit 5.
	const Features switches = {OptionalSkinning, DiffuseUV1, SpecularUV1, AmbientUV1, NormalMapInWorldSpace,
	                           OptionalAlphaCut};
	for (int bit = 0; bit < 8; ++bit) {
		Material material;
		material.flags = uint8_t(1 << bit);
		std::vector<int> expected(switches.size(), 0);
		// Bits 6 and 7 belong to no feature and leave all states at 0.
		if (bit < 6)
			expected[bit] = 1;
		EXPECT_EQ(GetMaterialPipelineProgramFeatureStates(material, switches), expected) << bit;
	}

	// An entry whose reference is invalid is no texture; a stale one still is; values outside the table add nothing.
	Material material;
	material.textures["uDiffuseMap"].texture = InvalidTextureRef;
	material.textures["uNormalMap"].texture = TextureRef{{0, 7}};
	// Four features give only two states, because the unknown ones are left out and not reported
	// as 0. The result lines up with the list only when each feature in it is known.
	EXPECT_EQ(GetMaterialPipelineProgramFeatureStates(
	              material, {OptionalDiffuseMap, PipelineProgramFeature(16), OptionalNormalMap, PipelineProgramFeature(99)}),
	          (std::vector<int>{0, 1}));
}

TEST_F(PipelineProgramTest, MissingMapsGetTheirStandInValuesOnce) {
	using namespace qv;
	Material material;
	// Ten map features and two switches, of which five get a colour. The light, opacity, ambient
	// and reflection maps, the normal map and both switches get none.
	material.program = add_program({OptionalBaseColorOpacityMap, OptionalOcclusionRoughnessMetalnessMap,
	                                OptionalDiffuseMap, OptionalSpecularMap, OptionalLightMap, OptionalSelfMap,
	                                OptionalOpacityMap, OptionalAmbientMap, OptionalReflectionMap, OptionalNormalMap,
	                                OptionalSkinning, OptionalAlphaCut});
	const uint16_t before = LiveUniforms();
	CreateMissingMaterialProgramValuesFromFile(material, resources);

	const struct {
		const char *name;
		std::vector<float> value;
	} expected[] = {
	    {"uBaseOpacityColor", {0.75f, 0.75f, 0.75f, 1.f}}, {"uDiffuseColor", {0.75f, 0.75f, 0.75f, 0.1f}},
	    {"uOcclusionRoughnessMetalnessColor", {1.f, 0.5f, 0.1f, 1.f}}, {"uSelfColor", {0.f, 0.f, 0.f, 1.f}},
	    {"uSpecularColor", {0.75f, 0.75f, 0.75f, 0.25f}},
	};
	ASSERT_EQ(material.values.size(), 5u);
	for (const auto &e : expected) {
		// Asked before the subscript below, which would otherwise insert an empty value under the
		// missing name.
		ASSERT_TRUE(material.values.contains(e.name)) << e.name;
		const Material::Value &value = material.values[e.name];
		EXPECT_EQ(value.type, bgfx::UniformType::Vec4);
		EXPECT_EQ(value.value, e.value) << e.name;
		EXPECT_EQ(value.count, 1);
		EXPECT_EQ(UniformName(value.uniform), e.name);
	}
	EXPECT_EQ(LiveUniforms(), before + 5);
	// The messages follow the program's feature order, not the order of the table above.
	EXPECT_EQ(logged(LL_Debug), (std::vector<std::string>{"Creating missing material vec4 uniform uBaseOpacityColor",
	                                                      "Creating missing material vec4 uniform uOcclusionRoughnessMetalnessColor",
	                                                      "Creating missing material vec4 uniform uDiffuseColor",
	                                                      "Creating missing material vec4 uniform uSpecularColor",
	                                                      "Creating missing material vec4 uniform uSelfColor"}));

	// Kept as they are the second time.
	log.lines.clear();
	// A single 9 is nothing the function would write itself, so finding it again proves that an
	// existing value is neither replaced nor completed to four numbers.
	material.values["uSelfColor"].value = {9.f};
	CreateMissingMaterialProgramValuesFromAssets(material, resources);
	EXPECT_EQ(material.values["uSelfColor"].value, std::vector<float>{9.f});
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(LiveUniforms(), before + 5);
	Destroy(material);
}

TEST_F(PipelineProgramTest, AnEntryOfTheMapNameIsEnoughToNeedNoStandIn) {
	using namespace qv;
	Material material;
	material.program = add_program({OptionalDiffuseMap, OptionalSpecularMap});
	// The key is present but its reference is invalid. The feature state looks at the reference
	// and gives 0, while the search for missing values looks only for the key, so the two answers
	// differ on purpose here.
	material.textures["uDiffuseMap"].texture = InvalidTextureRef;
	EXPECT_EQ(GetMaterialPipelineProgramFeatureStates(material, {OptionalDiffuseMap}), std::vector<int>{0});
	CreateMissingMaterialProgramValues(material, resources, g_file_reader, g_file_read_provider);
	EXPECT_FALSE(material.values.contains("uDiffuseColor"));
	EXPECT_TRUE(material.values.contains("uSpecularColor"));
	Destroy(material);

	// Nothing for a program reference that is not valid.
	Material orphan;
	// The same index with the next generation refers to no program in the cache, so the call must
	// return before it looks at any features.
	orphan.program = PipelineProgramRef{{material.program.ref.idx, material.program.ref.gen + 1}};
	CreateMissingMaterialProgramValuesFromFile(orphan, resources);
	EXPECT_TRUE(orphan.values.empty());
}

TEST_F(PipelineProgramTest, TheVariantIsKeptWithoutAValidProgram) {
	using namespace qv;
	Material material;
	// An arbitrary number that shows whether the call writes to the field. The material has no
	// program yet, so it must survive.
	material.variant = 5;
	material.flags = 1;
	UpdateMaterialPipelineProgramVariant(material, resources);
	EXPECT_EQ(material.variant, 5);

	material.program = add_program({});
	UpdateMaterialPipelineProgramVariant(material, resources);
	// A valid program without features has the single variant 0, which replaces the 5.
	EXPECT_EQ(material.variant, 0);

	const PipelineProgramRef stale = material.program;
	// Leaves the material holding a reference whose program is gone. The update must notice that
	// and keep the 2.
	resources.programs.Destroy(stale);
	material.variant = 2;
	UpdateMaterialPipelineProgramVariant(material, resources);
	EXPECT_EQ(material.variant, 2);
}

// Every truncation and a flip of every byte of a file that uses each key, served from memory that ends where
// the file ends: no throw, a slot list that matches the features read, and no kit uniform left behind.
TEST_F(PipelineProgramTest, DamagedFilesLoadWithoutThrowingOrLeaking) {
	// Besides valid entries the text holds an unknown feature, a number among the features, a
	// fifth colour number, a sampler without a channel, an unknown type and a bare 7, so the
	// damage also hits the paths that skip entries.
	const std::string text = R"({"features": ["OptionalDiffuseMap", "OptionalSkinning", "X", 3], "uniforms": [
		{"name": "uC", "type": "Color", "value": [0.5, 0.25, 1, 1, 9]}, {"name": "uV", "type": "Vec4", "value": [1]},
		{"name": "uM", "type": "Sampler", "channel": 0, "value": "t.png"}, {"name": "uN", "type": "Sampler", "channel": 1},
		{"name": "uB", "type": "Sampler"}, {"name": "uS", "type": "Mat4"}, 7]})";
	std::vector<std::vector<uint8_t>> inputs;
	// Starts with the empty file and stops one byte short of the full text.
	for (size_t n = 0; n < text.size(); ++n)
		inputs.emplace_back(text.begin(), text.begin() + n);
	for (size_t i = 0; i < text.size(); ++i)
		for (const uint8_t with : {uint8_t(0x00), uint8_t('"'), uint8_t('['), uint8_t(text[i] ^ 0x20)}) {
			// Each byte is replaced in turn by a zero byte, a quote, a bracket and itself with bit
			// 0x20 flipped. The flip changes the case of letters and turns '[' into '{'. Where the
			// byte already was a quote or a bracket, the undamaged text is loaded too.
			inputs.emplace_back(text.begin(), text.end());
			inputs.back()[i] = with;
		}

	const uint16_t before = LiveUniforms();
	const qv::PipelineInfo pipeline{"p", {{}, {}}};
	for (const std::vector<uint8_t> &input : inputs) {
		// Its own copy, so that a read past the end meets the end of the allocation.
		const std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size() + 1]);
		std::copy(input.begin(), input.end(), exact.get());
		// The loader reads straight from this buffer, so it must stay alive until the load below
		// has returned.
		qv_test::ServeBytes(exact.get(), input.size());
		qv::PipelineProgram program;
		ASSERT_NO_THROW(program = qv::LoadPipelineProgram(qv::g_data_reader, qv_test::kServedBytes, "p.json", resources,
		                                                  pipeline, true));
		// A list without slots is accepted only when no features were read either. Otherwise the
		// count must be the variants times the two configurations, so an intact file without
		// features still needs 2 slots.
		EXPECT_EQ(program.programs.size(),
		          program.features.empty() && program.programs.empty()
		              ? 0u
		              : size_t(qv::GetPipelineProgramVariantCount(program.features)) * 2);
		// The program was returned by value and never added to the cache, so it is destroyed on
		// its own. DestroyAll then empties the cache, where the default texture of uM ends up, so
		// each input starts from the same state.
		qv::Destroy(program);
		resources.DestroyAll();
	}
	// Compared once after the loop: a single uniform lost by any of the inputs would raise the
	// count.
	EXPECT_EQ(LiveUniforms(), before);
}

} // namespace
