// The AAA pipeline object on the Noop renderer (what it makes, names, shares and gives back, and which
// resources it must have), and its settings file.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/forward/forward_pipeline_aaa.h"
#include "engine/render/program.h"
#include "forward_fixture.h"
#include "support/memory_file.h"

namespace {

namespace fs = std::filesystem;
using Ratio = bgfx::BackbufferRatio::Enum;
constexpr Ratio kEqual = bgfx::BackbufferRatio::Equal, kHalf = bgfx::BackbufferRatio::Half,
                kQuarter = bgfx::BackbufferRatio::Quarter;

// Vertex and index buffers are counted by the kit too but not compared here, so a leaked buffer
// would not show.
bool SameCounts(const qv::kit::LiveCounts &a, const qv::kit::LiveCounts &b) {
	return a.textures == b.textures && a.frame_buffers == b.frame_buffers && a.uniforms == b.uniforms &&
	       a.shaders == b.shaders && a.programs == b.programs;
}

// Prints the same five counts that SameCounts compares, so a failure shows which kind of resource
// differs.
std::string Describe(const qv::kit::LiveCounts &c) {
	std::ostringstream out;
	out << c.textures << " textures, " << c.frame_buffers << " frame buffers, " << c.uniforms << " uniforms, "
	    << c.shaders << " shaders, " << c.programs << " programs";
	return out.str();
}

// An array has the == and the element printing that the test macros use to compare and report
// vectors.
std::array<float, 4> F(const qv::Vec4 &v) { return {v.x, v.y, v.z, v.w}; }

// A handle the kit has no facts for gives 0, so a check against non-zero flags fails as a plain
// mismatch instead of reading an empty optional.
uint64_t FlagsOf(bgfx::TextureHandle t) {
	const std::optional<qv::kit::TextureFacts> facts = qv::kit::GetTextureFacts(t);
	return facts ? facts->flags : 0;
}

// Runs the pipeline object against the mounted core data. The object is a member so that TearDown
// still releases it when an ASSERT leaves a test early.
class AAAObjectTest : public ForwardTest {
protected:
	// Mounts the folder directly instead of calling Mount(), so the pbr program and its pipeline
	// resources are not loaded. Setting mounted makes the base TearDown remove the folder again.
	void SetUp() override {
		ForwardTest::SetUp();
		StartNoop();
		ASSERT_TRUE(qv::AddAssetsFolder(QV_CORE_ASSETS));
		mounted = true;
	}

	// The pipeline goes first, before the base class takes down what it was made on. Several tests
	// have already destroyed it or hold an invalid one, so the destroy call has to accept that.
	void TearDown() override {
		qv::DestroyForwardPipelineAAA(aaa);
		ForwardTest::TearDown();
	}

	// The core data without the pipeline programs, copied to a folder of its own, less the file named.
	std::string CopyCore(const std::string &without = "") {
		const fs::path from = fs::path(QV_CORE_ASSETS) / "core";
		// Directories are skipped and made only as parents of copied files. The generic form of
		// the relative path uses forward slashes on every platform, so it can match names such as
		// "shader/copy.fsb". The rfind at position 0 is a prefix test that drops every file whose
		// name begins with "pbr".
		for (const auto &entry : fs::recursive_directory_iterator(from)) {
			const fs::path relative = entry.path().lexically_relative(from);
			if (entry.is_directory() || relative.generic_string() == without ||
			    relative.filename().string().rfind("pbr", 0) == 0)
				continue;
			fs::create_directories((dir.path / relative).parent_path());
			// copy_file without options fails when the destination exists, so the folder must be
			// emptied before CopyCore runs a second time.
			fs::copy_file(entry.path(), dir.path / relative);
		}
		return dir.path.string();
	}

	qv::ForwardPipelineAAA aaa;
	qv::ForwardPipelineAAAConfig config;
	qv_test::TempDir dir;
};

TEST_F(AAAObjectTest, EqualRatiosShareOneWorkTargetMakeNoOutputsAndGiveEverythingBack) {
	bgfx::frame();
	// The baseline is taken after a frame and before the pipeline exists; the counts have to come
	// back to exactly this.
	const qv::kit::LiveCounts start = qv::kit::GetLiveCounts();
	KitWarnings kit_warnings;
	aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, 640, 360, kEqual, kEqual);
	ASSERT_TRUE(qv::IsValid(aaa));
	EXPECT_EQ(aaa.ssgi_ratio, kEqual);
	EXPECT_EQ(aaa.ssr_ratio, kEqual);
	// Both slots hold the same handle, so the destroy call must release it once only. The kit
	// warnings and the counts at the end watch for a mistake here.
	EXPECT_EQ(aaa.work[1].handle.idx, aaa.work[0].handle.idx);
	EXPECT_EQ(aaa.work_fb[1].idx, aaa.work_fb[0].idx);
	EXPECT_FALSE(bgfx::isValid(aaa.ssgi_output.handle));
	EXPECT_FALSE(bgfx::isValid(aaa.ssgi_output_fb));
	EXPECT_FALSE(bgfx::isValid(aaa.ssr_output.handle));
	EXPECT_FALSE(bgfx::isValid(aaa.ssr_output_fb));
	EXPECT_EQ(aaa.hiz.ratio, kEqual);
	EXPECT_EQ(qv::kit::GetTextureFacts(aaa.work[0].handle)->width, 640);

	qv::DestroyForwardPipelineAAA(aaa);
	EXPECT_FALSE(qv::IsValid(aaa));
	EXPECT_FALSE(bgfx::isValid(aaa.work_fb[1]));
	// bgfx puts off the release of destroyed resources until frames run, so the counts are read
	// only after two of them.
	bgfx::frame();
	bgfx::frame();
	EXPECT_TRUE(SameCounts(qv::kit::GetLiveCounts(), start)) << Describe(qv::kit::GetLiveCounts()) << " against "
	                                                         << Describe(start);
	// The message is evaluated only when the check fails, and then the list has at least one
	// entry, so the index is valid.
	EXPECT_TRUE(kit_warnings.lines.empty()) << kit_warnings.lines[0];
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
}

// The first ratio is for SSGI and the second for SSR. From 640 x 360, half gives a first work
// target 320 wide, and a quarter gives a second one 160 wide and an SSR history 90 high. Both
// outputs exist because neither ratio is equal, and they are full size.
TEST_F(AAAObjectTest, HalfAndQuarterMakeTwoWorkTargetsBothOutputsAndAHalfSizeHiZAllNamedAndClamped) {
	aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, 640, 360, kHalf, kQuarter);
	ASSERT_TRUE(qv::IsValid(aaa));
	EXPECT_NE(aaa.work[1].handle.idx, aaa.work[0].handle.idx);
	EXPECT_NE(aaa.work_fb[1].idx, aaa.work_fb[0].idx);
	// With two different ratios the depth pyramid has the half of SSGI here, not the quarter of
	// SSR.
	EXPECT_EQ(aaa.hiz.ratio, kHalf);
	EXPECT_EQ(qv::kit::GetTextureFacts(aaa.work[0].handle)->width, 320);
	EXPECT_EQ(qv::kit::GetTextureFacts(aaa.work[1].handle)->width, 160);
	EXPECT_EQ(qv::kit::GetTextureFacts(aaa.ssr_history[1].handle)->height, 90);
	EXPECT_EQ(qv::kit::GetTextureFacts(aaa.ssgi_output.handle)->width, 640);
	EXPECT_EQ(qv::kit::GetTextureFacts(aaa.depth.handle)->format, bgfx::TextureFormat::D24);

	const std::vector<std::pair<bgfx::TextureHandle, std::string>> textures = {
	    {aaa.depth.handle, "aaa.depth"},
	    {aaa.attr0.handle, "aaa.attr0"},
	    {aaa.attr1.handle, "aaa.attr1"},
	    {aaa.work[0].handle, "aaa.work[0]"},
	    {aaa.work[1].handle, "aaa.work[1]"},
	    {aaa.ssgi_history[0].handle, "aaa.ssgi_history_0"},
	    {aaa.ssgi_history[1].handle, "aaa.ssgi_history_1"},
	    {aaa.ssgi_output.handle, "aaa.ssgi_output"},
	    {aaa.ssr_history[0].handle, "aaa.ssr_history_0"},
	    {aaa.ssr_history[1].handle, "aaa.ssr_history_1"},
	    {aaa.ssr_output.handle, "aaa.ssr_output"},
	};
	for (const auto &[handle, name] : textures) {
		// A texture without a debug name compares as an empty string, so it is reported as a wrong
		// name.
		EXPECT_EQ(qv::kit::GetDebugName(handle).value_or(""), name);
		EXPECT_EQ(FlagsOf(handle), 0x100000000aull) << name;
	}
	const std::vector<std::pair<bgfx::FrameBufferHandle, std::string>> frame_buffers = {
	    {aaa.attributes_fb, "Attributes FB"},
	    {aaa.work_fb[0], "Work FB #0"},
	    {aaa.work_fb[1], "Work FB #1"},
	    {aaa.frame_hdr_fb, "Frame HDR FB"},
	    {aaa.work_frame_hdr_fb, "Work HDR frame FB"},
	    {aaa.prv_frame_hdr_fb, "Previous HDR frame FB"},
	    {aaa.next_frame_hdr_fb, "Next HDR frame FB"},
	};
	for (const auto &[handle, name] : frame_buffers)
		EXPECT_EQ(qv::kit::GetDebugName(handle).value_or(""), name);
	// In these three frame buffers, attachment 0 is the colour texture. In frame_hdr_fb it is the
	// depth, which is why the flags of frame_hdr are read from its own handle afterwards.
	for (bgfx::FrameBufferHandle fb : {aaa.work_frame_hdr_fb, aaa.prv_frame_hdr_fb, aaa.next_frame_hdr_fb})
		EXPECT_EQ(FlagsOf(bgfx::getTexture(fb, 0)), 0x100000000aull);
	EXPECT_EQ(FlagsOf(aaa.frame_hdr.handle), 0x100000000aull);
	// The passes' own targets keep their flags.
	EXPECT_EQ(FlagsOf(aaa.downsample.color.handle), qv::kPassTargetFlags);
	EXPECT_EQ(FlagsOf(aaa.hiz.pyramid.handle), qv::kHiZPyramidFlags);
	EXPECT_EQ(bgfx::getTexture(aaa.frame_hdr_fb, 0).idx, aaa.depth.handle.idx) << "shares the attributes' depth";
}

TEST_F(AAAObjectTest, ANoisePictureOrTheCompositingProgramIsRequiredAndTheCopyProgramIsNot) {
	bgfx::frame();
	const qv::kit::LiveCounts start = qv::kit::GetLiveCounts();
	// Each case leaves one file out of the copied data and says whether the pipeline must still
	// come out valid.
	const struct {
		std::string without;
		bool valid;
	} cases[] = {{"noise/LDR_RGBA_17.png", false},
	             {"shader/compositing.fsb", false},
	             {"shader/copy.fsb", true},
	             {"", true}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.without);
		// Leftovers of the previous case would make copy_file fail, and would also put back the
		// very file this case is meant to miss.
		fs::remove_all(dir.path);
		fs::create_directories(dir.path);
		const std::string path = CopyCore(c.without);
		aaa = qv::CreateForwardPipelineAAAFromFile(path.c_str(), config, kHalf, kHalf);
		EXPECT_EQ(qv::IsValid(aaa), c.valid);
		// Without the copy program the pipeline is valid but its copy_program handle is not, so
		// users of that handle have to check it separately.
		EXPECT_EQ(bgfx::isValid(aaa.copy_program), c.valid && c.without.empty());
		// Failure is all or nothing: resources made before the missing one was noticed are
		// released, and their handles read as invalid.
		if (!c.valid) {
			EXPECT_FALSE(bgfx::isValid(aaa.attributes_fb));
			EXPECT_FALSE(bgfx::isValid(aaa.noise[0].handle));
			EXPECT_FALSE(bgfx::isValid(aaa.bloom.in));
		}
		qv::DestroyForwardPipelineAAA(aaa);
		bgfx::frame();
		bgfx::frame();
		EXPECT_TRUE(SameCounts(qv::kit::GetLiveCounts(), start)) << Describe(qv::kit::GetLiveCounts());
	}
	// A folder that exists only as files is not in the assets.
	EXPECT_FALSE(qv::IsValid(qv::CreateForwardPipelineAAAFromAssets(dir.path.c_str(), config, kHalf, kHalf)));
	// The temporary from the failed call was never passed to a destroy function, so equal counts
	// show that the creation cleaned up after itself.
	bgfx::frame();
	bgfx::frame();
	EXPECT_TRUE(SameCounts(qv::kit::GetLiveCounts(), start)) << Describe(qv::kit::GetLiveCounts());
}

// A game's "u_color" of another type and the pipeline's sampler cannot share the name: whichever comes second
// gets the invalid handle, so a pipeline made after the game's uniform is invalid, and one made before keeps its
// sampler.
TEST_F(AAAObjectTest, AUniformNameTheGameUsesWithAnotherTypeFailsWhicheverComesSecond) {
	// The start of the kit's warning. It is followed by the type that already exists and then the
	// type asked for, so the two halves of the test expect opposite endings.
	const std::string refused = "createUniform: 'u_color' already exists with another type: ";
	bgfx::frame();
	const qv::kit::LiveCounts start = qv::kit::GetLiveCounts();
	{
		SCOPED_TRACE("the game's uniform first");
		const bgfx::UniformHandle game = bgfx::createUniform("u_color", bgfx::UniformType::Vec4);
		ASSERT_TRUE(bgfx::isValid(game));
		KitWarnings kit_warnings;
		// The result is stored without a destroy call, here and again when the second half assigns
		// over it. That loses nothing only because a failed creation holds no resources.
		aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, kHalf, kHalf);
		EXPECT_FALSE(qv::IsValid(aaa));
		EXPECT_FALSE(bgfx::isValid(aaa.u_color));
		EXPECT_FALSE(bgfx::isValid(aaa.attributes_fb)) << "the invalid pipeline gave everything back";
		// Stops the test when there are no warnings, since back() on an empty vector is undefined.
		ASSERT_FALSE(kit_warnings.lines.empty());
		EXPECT_EQ(kit_warnings.lines.back(), refused + "vec4 x1, not sampler x1");
		// The game's own uniform is in the counts as well and has to go before they are compared
		// with the start.
		bgfx::destroy(game);
		bgfx::frame();
		bgfx::frame();
		EXPECT_TRUE(SameCounts(qv::kit::GetLiveCounts(), start)) << Describe(qv::kit::GetLiveCounts());
	}
	{
		SCOPED_TRACE("the pipeline first");
		aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, kHalf, kHalf);
		ASSERT_TRUE(qv::IsValid(aaa));
		// Starts listening only once the pipeline is made, so the single warning expected belongs
		// to the game's refused uniform.
		KitWarnings kit_warnings;
		EXPECT_FALSE(bgfx::isValid(bgfx::createUniform("u_color", bgfx::UniformType::Vec4)));
		ASSERT_EQ(kit_warnings.lines.size(), 1u);
		EXPECT_EQ(kit_warnings.lines[0], refused + "sampler x1, not vec4 x1");
		EXPECT_TRUE(qv::IsValid(aaa));
		bgfx::UniformInfo info;
		// Asks for the type through the pipeline's handle, to show that the refused request did
		// not change the existing uniform.
		bgfx::getUniformInfo(aaa.u_color, info);
		EXPECT_EQ(info.type, bgfx::UniformType::Sampler);
	}
}

// The core programs a game draws text, Dear ImGui and lines with name no uniform the pipeline makes with another
// type, so a game may load them before the pipeline.
TEST_F(AAAObjectTest, TheCoreProgramsForTextImGuiAndLinesLeaveThePipelineItsUniforms) {
	// The programs stay alive while the pipeline is made, so their uniforms are still registered
	// when it asks for its own.
	std::vector<bgfx::ProgramHandle> programs;
	KitWarnings kit_warnings;
	for (const char *name :
	     {"core/shader/text", "core/shader/imgui", "core/shader/imgui_image", "core/shader/vertex_color"}) {
		programs.push_back(qv::LoadProgramFromAssets(name, false));
		EXPECT_TRUE(bgfx::isValid(programs.back())) << name;
	}
	aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, kHalf, kHalf);
	EXPECT_TRUE(qv::IsValid(aaa));
	// Comparing with an empty list, rather than calling empty(), makes a failure print the
	// warnings themselves.
	EXPECT_EQ(kit_warnings.lines, std::vector<std::string>{});
	for (const bgfx::ProgramHandle program : programs)
		bgfx::destroy(program);
}

TEST_F(AAAObjectTest, FlipExchangesTheHDRFramesAndKeepsTheLastViewState) {
	aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, kHalf, kHalf);
	ASSERT_TRUE(qv::IsValid(aaa));
	// A new pipeline has no previous frame, and its stored matrices are all zero until the first
	// Flip.
	EXPECT_EQ(aaa.prv_view_state.proj, qv::Mat44::Zero);
	EXPECT_EQ(aaa.prv_view_state.view, qv::Mat4::Zero);
	// The handles are copied before flipping. One Flip exchanges them and the second brings them
	// back to where they began.
	const bgfx::FrameBufferHandle prv = aaa.prv_frame_hdr_fb, next = aaa.next_frame_hdr_fb;
	qv::ViewState first, second;
	first.view = qv::TranslationMat4({1, 2, 3});
	second.proj = qv::Mat44::Identity;
	aaa.Flip(first);
	EXPECT_EQ(aaa.prv_frame_hdr_fb.idx, next.idx);
	EXPECT_EQ(aaa.next_frame_hdr_fb.idx, prv.idx);
	EXPECT_EQ(aaa.prv_view_state.view, first.view);
	aaa.Flip(second);
	EXPECT_EQ(aaa.prv_frame_hdr_fb.idx, prv.idx);
	EXPECT_EQ(aaa.next_frame_hdr_fb.idx, next.idx);
	EXPECT_EQ(aaa.prv_view_state.proj, qv::Mat44::Identity);
	// The second state set only the projection, yet the view is zero again: Flip replaces the
	// whole stored state and does not merge it with the last one.
	EXPECT_EQ(aaa.prv_view_state.view, qv::Mat4::Zero);
}

// Covers reading and writing of the settings alone. No renderer is started in these tests; the
// base class supplies the log that they check for warnings.
class AAASettingsTest : public RenderTest {
protected:
	std::string Path(const char *name) { return (dir.path / name).string(); }
	// The stream is a temporary that closes at the end of the statement, so the file is complete
	// before a test loads it.
	void Write(const char *name, const std::string &text) { std::ofstream(Path(name)) << text; }

	qv_test::TempDir dir;
};

// The closing brace is left off on purpose, so that each test can end the object or append further
// keys first.
constexpr const char *kTenScalars = R"({"taa_weight": 0.5, "sample_count": 7, "max_distance": 20.0,
	"z_thickness": 0.25, "bloom_threshold": 2.0, "bloom_bias": 0.75, "bloom_intensity": 0.3,
	"motion_blur": 0.5, "exposure": 1.5, "gamma": 2.0)";

TEST_F(AAASettingsTest, TheDefaultFileHoldsTheFourteenKeysInOrderWithTheirJSONKinds) {
	const qv::ForwardPipelineAAAConfig defaults;
	ASSERT_TRUE(qv::SaveForwardPipelineAAAConfigToFile(Path("aaa.json").c_str(), defaults));
	const std::string text = qv_test::read_text(Path("aaa.json"));
	// The count is written as an integer. The weight shows the float 0.1 widened to double, which
	// is why it has so many digits.
	EXPECT_NE(text.find("\"sample_count\": 2,"), std::string::npos) << text;
	EXPECT_NE(text.find("\"taa_weight\": 0.10000000149011612"), std::string::npos) << text;
	EXPECT_EQ(text.find("dof"), std::string::npos);
	const qv::json document = qv::json::parse(text);
	std::vector<std::string> keys;
	for (const auto &[key, value] : document.items())
		keys.push_back(key);
	EXPECT_EQ(keys, (std::vector<std::string>{"bloom_bias", "bloom_intensity", "bloom_threshold",
	                                          "compositing_params0", "compositing_params1", "compositing_params2",
	                                          "compositing_params3", "exposure", "gamma", "max_distance",
	                                          "motion_blur", "sample_count", "taa_weight", "z_thickness"}));
	EXPECT_TRUE(document["sample_count"].is_number_integer());
	EXPECT_TRUE(document["gamma"].is_number_float());
	EXPECT_EQ(document["compositing_params2"], qv::json::parse("[0.0, 0.0, 0.0, 0.0]"));
}

// The floats are compared exactly: widening to double loses nothing, and the text has enough
// digits to give the same value back.
TEST_F(AAASettingsTest, SavedSettingsLoadBackAndUnstoredMembersAreLeftAlone) {
	qv::ForwardPipelineAAAConfig saved;
	saved.temporal_aa_weight = 0.3f;
	saved.sample_count = 9;
	saved.max_distance = 42.5f;
	saved.z_thickness = 0.7f;
	saved.bloom_threshold = 3.25f;
	saved.bloom_bias = 0.125f;
	saved.bloom_intensity = 0.9f;
	saved.motion_blur = 0.4f;
	saved.exposure = 2.5f;
	saved.gamma = 1.8f;
	saved.compositing_params0 = {0.1f, 0.2f, 0.3f, 0.4f};
	saved.compositing_params3 = {-1, 2, -3, 4};
	// These members are not stored in the file, so the loaded settings keep their own zeros
	// instead of 5 and 6.
	saved.dof_focus_point = 5;
	saved.dof_focus_length = 6;
	ASSERT_TRUE(qv::SaveForwardPipelineAAAConfigToFile(Path("aaa.json").c_str(), saved));

	qv::ForwardPipelineAAAConfig loaded;
	// Members without a key get values before loading, so a loader that reset the settings to
	// defaults would be caught.
	loaded.use_compositing = false;
	loaded.debug_buffer = qv::FPAAADB_SSR;
	loaded.shader_param_a = 7;
	ASSERT_TRUE(qv::LoadForwardPipelineAAAConfigFromFile(Path("aaa.json").c_str(), loaded));
	EXPECT_EQ(loaded.temporal_aa_weight, 0.3f);
	EXPECT_EQ(loaded.sample_count, 9);
	EXPECT_EQ(loaded.max_distance, 42.5f);
	EXPECT_EQ(loaded.z_thickness, 0.7f);
	EXPECT_EQ(loaded.bloom_threshold, 3.25f);
	EXPECT_EQ(loaded.bloom_bias, 0.125f);
	EXPECT_EQ(loaded.bloom_intensity, 0.9f);
	EXPECT_EQ(loaded.motion_blur, 0.4f);
	EXPECT_EQ(loaded.exposure, 2.5f);
	EXPECT_EQ(loaded.gamma, 1.8f);
	EXPECT_EQ(F(loaded.compositing_params0), F(saved.compositing_params0));
	EXPECT_EQ(F(loaded.compositing_params3), F(saved.compositing_params3));
	EXPECT_EQ(loaded.dof_focus_point, 0.f);
	EXPECT_EQ(loaded.dof_focus_length, 0.f);
	EXPECT_FALSE(loaded.use_compositing);
	EXPECT_EQ(loaded.debug_buffer, qv::FPAAADB_SSR);
	EXPECT_EQ(loaded.shader_param_a, 7.f);

	// Ten scalar keys and no compositing key: the vectors stay.
	Write("scalars.json", std::string(kTenScalars) + "}");
	// Loads over the result of the first load: the scalars change, while the absent vectors keep
	// the values from the first file.
	ASSERT_TRUE(qv::LoadForwardPipelineAAAConfigFromFile(Path("scalars.json").c_str(), loaded));
	EXPECT_EQ(loaded.sample_count, 7);
	EXPECT_EQ(loaded.gamma, 2.f);
	EXPECT_EQ(F(loaded.compositing_params0), F(saved.compositing_params0));
	EXPECT_EQ(F(loaded.compositing_params3), F(saved.compositing_params3));
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
}

TEST_F(AAASettingsTest, ADocumentThatDoesNotReadLeavesTheSettingsAsTheyWereWithAWarning) {
	// Four ways to fail: a string where gamma needs a number, an array at the top level, missing
	// scalar keys, and a vector of three elements where a fourth is read. The last "2.0" in the
	// scalars is the value of gamma, so the replacement changes only that one.
	const struct {
		const char *name;
		std::string text;
		const char *error; // the library's, in the warning
	} cases[] = {
	    {"gamma_text.json", std::string(kTenScalars).replace(std::string(kTenScalars).rfind("2.0"), 3, "\"2.5\"") + "}",
	     "[json.exception.type_error.302]"},
	    {"array.json", "[1]", "[json.exception.type_error.304]"},
	    {"missing.json", R"({"taa_weight": 0.5, "sample_count": 7})", "[json.exception.out_of_range.403]"},
	    {"short_vector.json", std::string(kTenScalars) + R"(, "compositing_params1": [1, 2, 3]})",
	     "[json.exception.out_of_range.401]"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Each case must log exactly one warning, so those of the case before are dropped.
		log.lines.clear();
		Write(c.name, c.text);
		qv::ForwardPipelineAAAConfig config;
		config.exposure = 3;
		EXPECT_FALSE(qv::LoadForwardPipelineAAAConfigFromFile(Path(c.name).c_str(), config));
		EXPECT_EQ(config.exposure, 3.f);
		// Three of the documents hold a weight of 0.5, and it must not show up here. The file
		// loader therefore changes the caller's settings only after the whole document has been
		// read.
		EXPECT_EQ(config.temporal_aa_weight, 0.1f) << "members read before the error are not kept";
		const std::vector<std::string> warnings = logged(qv::LL_Warning);
		ASSERT_EQ(warnings.size(), 1u);
		// Only the beginning is compared, up to the library's error number; the wording after it
		// is left open.
		EXPECT_EQ(warnings[0].rfind("Invalid AAA settings '" + Path(c.name) + "': " + c.error, 0), 0u) << warnings[0];
	}

	// The value form keeps the library's exceptions, with what was read before them.
	qv::ForwardPipelineAAAConfig config;
	// Unlike the file loader, this form writes straight into the settings: the weight is already
	// 0.5 when the next missing key throws.
	EXPECT_THROW(qv::LoadForwardPipelineAAAConfig(qv::json::parse(R"({"taa_weight": 0.5})"), config), qv::json::exception);
	EXPECT_EQ(config.temporal_aa_weight, 0.5f);

	log.lines.clear();
	EXPECT_FALSE(qv::LoadForwardPipelineAAAConfigFromFile(Path("none.json").c_str(), config));
	Write("broken.json", "{");
	EXPECT_FALSE(qv::LoadForwardPipelineAAAConfigFromFile(Path("broken.json").c_str(), config));
	// A missing file and a document that does not parse leave the 0.5 from the call above in
	// place.
	EXPECT_EQ(config.temporal_aa_weight, 0.5f);
	// The folder "no" does not exist and saving does not create it, so the call reports failure.
	EXPECT_FALSE(qv::SaveForwardPipelineAAAConfigToFile((dir.path / "no" / "such.json").c_str(), config));
}

// Every byte of a saved file flipped, and the file cut at every length: each either reads or leaves the
// settings exactly as they were.
TEST_F(AAASettingsTest, FlippedAndCutFilesReadWholeOrNotAtAll) {
	qv::ForwardPipelineAAAConfig saved;
	saved.compositing_params2 = {1, 2, 3, 4};
	ASSERT_TRUE(qv::SaveForwardPipelineAAAConfigToFile(Path("aaa.json").c_str(), saved));
	const std::string text = qv_test::read_text(Path("aaa.json"));
	const std::vector<uint8_t> bytes(text.begin(), text.end());
	// The starting values differ from the saved ones, so a partly applied file would be visible.
	qv::ForwardPipelineAAAConfig start;
	start.exposure = 9;
	start.compositing_params3 = {5, 6, 7, 8};
	// A successful read is not checked further, because a changed byte can still give a valid
	// document with another value.
	auto check = [&](const std::vector<uint8_t> &input, const std::string &what) {
		qv_test::ServeBytes(input);
		qv::ForwardPipelineAAAConfig config = start;
		if (!qv::LoadForwardPipelineAAAConfig(qv::g_data_reader, qv_test::kServedBytes, "aaa.json", config)) {
			EXPECT_EQ(config.exposure, 9.f) << what;
			EXPECT_EQ(F(config.compositing_params3), F(start.compositing_params3)) << what;
		}
	};
	// The masks make different kinds of damage: 0x01 turns the digit 2 into 3, 0x20 switches the
	// case of a letter, and 0x80 takes an ASCII byte out of the ASCII range.
	for (size_t i = 0; i < bytes.size(); ++i)
		for (uint8_t mask : {uint8_t(0x01), uint8_t(0x20), uint8_t(0x80)}) {
			std::vector<uint8_t> flipped = bytes;
			flipped[i] ^= mask;
			check(flipped, "byte " + std::to_string(i) + " ^ " + std::to_string(mask));
		}
	// Runs from an empty file to one byte short of the full length; the complete file is read
	// separately below and must succeed.
	for (size_t n = 0; n < bytes.size(); ++n)
		check({bytes.begin(), bytes.begin() + std::ptrdiff_t(n)}, "cut at " + std::to_string(n));
	qv_test::ServeBytes(bytes);
	qv::ForwardPipelineAAAConfig whole = start;
	EXPECT_TRUE(qv::LoadForwardPipelineAAAConfig(qv::g_data_reader, qv_test::kServedBytes, "aaa.json", whole));
	EXPECT_EQ(F(whole.compositing_params2), F(saved.compositing_params2));
}

TEST_F(AAASettingsTest, TheAssetLoaderReadsOnlyTheAssets) {
	Write("aaa.json", std::string(kTenScalars) + "}");
	qv::ForwardPipelineAAAConfig config;
	// The file exists on disk, but its folder is not mounted yet, so the asset loader must not
	// find it by path.
	EXPECT_FALSE(qv::LoadForwardPipelineAAAConfigFromAssets(Path("aaa.json").c_str(), config));
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	EXPECT_TRUE(qv::LoadForwardPipelineAAAConfigFromAssets("aaa.json", config));
	// The load above is an EXPECT, so the folder is removed even when loading fails and does not
	// stay mounted for later tests.
	qv::RemoveAssetsFolder(dir.path.c_str());
	EXPECT_EQ(config.sample_count, 7);
}

} // namespace
