// Bloom and ambient occlusion as scripts drive them on views of their choosing, over a 1920 x 1080 back buffer on
// the Noop recorder, and the forward-pipeline downcast.
#include "engine/forward/forward_pipeline.h"
#include "engine/postprocess/bloom.h"
#include "engine/postprocess/sao.h"
#include "foundation/assets.h"
#include "foundation/log.h"
#include "render_scripts.h"
#include "support/process.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The position in the list is the view's offset from the id passed to ApplyBloom: the threshold at
// 0, five downsamples at 1 to 5, five upsamples at 6 to 10, the combine at 11. The tests work out
// expected ids from these positions, so the order matters.
const std::vector<std::string> kBloomViews = {
    "Bloom threshold",    "Bloom downsample 0", "Bloom downsample 1", "Bloom downsample 2",
    "Bloom downsample 3", "Bloom downsample 4", "Bloom upsample 0",   "Bloom upsample 1",
    "Bloom upsample 2",   "Bloom upsample 3",   "Bloom upsample 4",   "Bloom combine"};

// Scripts create and run the effects, and the tests then look at the recorded frame and at the C++
// objects inside the script's globals. The targets are sized from the back buffer, so SetUp resets
// it and runs one frame before an effect is made.
struct PostEffectScripts : RenderScripts {
	void SetUp() override {
		// The base fixture comes first, as the lines after it use its Lua state and start the
		// recorder.
		RenderScripts::SetUp();
		StartNoop();
		ASSERT_TRUE(qv::AddAssetsFolder(QV_CORE_ASSETS));
		// The effects load in two ways: core and shaders are full paths for the FromFile
		// functions, while the FromAssets functions take a path inside the assets folder added
		// above.
		lua.set("core", std::string(QV_CORE_ASSETS) + "/core");
		lua.set("shaders", std::string(QV_CORE_ASSETS) + "/core/shader");
		// The effects size their passes from the back buffer as the last frame reported it.
		expect({{"qv.RenderReset(1920, 1080) qv.Frame() "
		         "tex = qv.CreateTexture(64, 64, 'input', 0) fb = qv.CreateFrameBuffer(64, 64, qv.TF_RGBA8, qv.TF_D24, 1, "
		         "'output') out = fb.handle rect = qv.IntRect(0, 0, 1920, 1080) "
		         "proj = qv.ComputePerspectiveProjectionMatrix(0.1, 100, 1, qv.Vec2(1, 1))",
		         ""}});
	}
	void TearDown() override {
		// The folder was registered with the engine rather than with the fixture, so it is taken
		// out again before the base fixture shuts down.
		qv::RemoveAssetsFolder(QV_CORE_ASSETS);
		RenderScripts::TearDown();
	}
	// These give a pointer to the object in the box, not a copy, so a test sees what a later
	// script call does to it. The pointer holds only while the global keeps that box alive.
	qv::Bloom *bloom(const char *name) { return global<qv::Bloom>(name, gen_check_Bloom, gen_to_c_Bloom); }
	qv::SAO *sao(const char *name) { return global<qv::SAO>(name, gen_check_SAO, gen_to_c_SAO); }
	qv::ForwardPipeline *pipeline(const char *name) {
		return global<qv::ForwardPipeline>(name, gen_check_ForwardPipeline, gen_to_c_ForwardPipeline);
	}
	// The views of the last frame, by id, with their names.
	std::vector<std::pair<int, std::string>> views_run() {
		// The pairs keep the recorded order, so comparing two such lists checks ids, names and
		// sequence together.
		std::vector<std::pair<int, std::string>> views;
		for (const qv::kit::View &v : last().views)
			views.emplace_back(v.id, v.name);
		return views;
	}
	// UINT16_MAX is the index of an invalid bgfx handle. One valid handle among the ten is enough
	// to give false, so this rules out an effect that was only partly released or partly made.
	static bool AllInvalid(const qv::Bloom &b) {
		for (uint16_t idx : {b.in.idx, b.out.idx, b.prg_threshold.idx, b.prg_downsample.idx, b.prg_upsample.idx,
		                     b.prg_combine.idx, b.u_source.idx, b.u_input.idx, b.u_params.idx, b.u_source_rect.idx})
			if (idx != UINT16_MAX)
				return false;
		return true;
	}
};

// The test checks the size of the targets, then runs the effect with four start ids on one box,
// and finally changes the back buffer. The runs share the box, so each starts from the handles the
// last one left.
TEST_F(PostEffectScripts, BloomRunsItsTwelveViewsFromTheGivenIdWrappingAt16Bits) {
	expect({{"b = qv.CreateBloomFromFile(shaders, qv.BR_Half)", ""}});
	qv::Bloom *b = bloom("b");
	ASSERT_NE(b, nullptr);
	ASSERT_TRUE(qv::IsValid(*b));
	// Made over the back buffer: the targets follow its size.
	const auto facts = qv::kit::GetTextureFacts(bgfx::getTexture(b->in, 0));
	ASSERT_TRUE(facts);
	EXPECT_EQ(facts->width, 960);
	EXPECT_EQ(facts->height, 540);

	// Ids are cut to 16 bits, so 65536 starts at view 0. From 65535 the threshold is at view 65535
	// and is not among the recorded views, while the next pass wraps to 0: the list starts at name
	// 1 on view 0, and the returned id is 65535 + 12 - 65536 = 11.
	struct Case {
		int64_t given;
		int returned;
		int first_view; // of the recorded names, kBloomViews[skipped] at view first_view
		size_t skipped;
	} cases[] = {{0, 12, 0, 0}, {200, 212, 200, 0}, {65536, 12, 0, 0}, {65535, 11, 0, 1}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.given);
		// The old handles have to be copied, since b points into the box that the call changes.
		// Eleven is odd, so in and out end up the other way round after each run.
		const qv::Bloom before = *b;
		EXPECT_EQ(lua.run("return qv.ApplyBloom(" + std::to_string(c.given) + ", rect, tex, out, b, 1, 0.1, 1)"),
		          std::to_string(c.returned));
		// Eleven exchanges on the box's own value.
		EXPECT_EQ(b->in.idx, before.out.idx);
		EXPECT_EQ(b->out.idx, before.in.idx);
		expect({{"qv.Frame()", ""}});
		std::vector<std::pair<int, std::string>> wanted;
		// Skipped names still use up an id, so name i is expected at first_view + i - skipped:
		// with one skipped, the combine, name 11, is at view 10.
		for (size_t i = c.skipped; i < kBloomViews.size(); ++i)
			wanted.emplace_back(c.first_view + int(i - c.skipped), kBloomViews[i]);
		EXPECT_EQ(views_run(), wanted);
	}
	// The last case's combine, at view 10, drew into the script's frame buffer.
	const qv::kit::View *combine = recorded_view(10);
	ASSERT_NE(combine, nullptr);
	lua_getglobal(lua.L, "out");
	// The conversion gives the address of the handle inside the box. Popping the value does not
	// free it, because the global out still refers to it.
	void *out = nullptr;
	gen_to_c_FrameBufferHandle(lua.L, -1, &out);
	lua_pop(lua.L, 1);
	ASSERT_NE(out, nullptr);
	EXPECT_EQ(combine->frame_buffer.idx, static_cast<bgfx::FrameBufferHandle *>(out)->idx);

	// Targets of the back buffer follow it when it changes.
	expect({{"qv.RenderReset(800, 600) qv.Frame()", ""}});
	// The same texture handle is asked again: it was not made anew, but follows the back buffer at
	// half size, 800 x 600 giving 400 x 300.
	const auto resized = qv::kit::GetTextureFacts(bgfx::getTexture(b->in, 0));
	ASSERT_TRUE(resized);
	EXPECT_EQ(resized->width, 400);
	EXPECT_EQ(resized->height, 300);
	expect({{"qv.DestroyBloom(b)", ""}});
}

// The expected list of views has one entry, so an extra pass, or one on another id, would fail the
// comparison.
TEST_F(PostEffectScripts, OcclusionUsesTheGivenViewAloneAndReturnsNothing) {
	expect({{"s = qv.CreateSAOFromAssets('core', qv.BR_Half) "
	         "a0, a1, noise = qv.CreateTexture(8, 8, 'a0', 0), qv.CreateTexture(8, 8, 'a1', 0), "
	         "qv.CreateTexture(4, 4, 'noise', 0)",
	         ""}});
	qv::SAO *s = sao("s");
	ASSERT_NE(s, nullptr);
	ASSERT_TRUE(qv::IsValid(*s));
	EXPECT_EQ(s->ratio, bgfx::BackbufferRatio::Half);

	// The second id is a Lua expression whose value, 65543, is cut to 16 bits and gives view 7
	// again.
	for (const char *given : {"7", "65536 + 7"}) {
		SCOPED_TRACE(given);
		// select('#') counts the results, so 0 means that nothing came back, not even a nil.
		EXPECT_EQ(lua.run(qv_test::Fill("return select('#', qv.ComputeSAO($v, rect, a0, a1, noise, out, s, proj, 0.05, "
		                                "2, 12, 9))",
		                                {{"$v", given}})),
		          "0");
		expect({{"qv.Frame()", ""}});
		EXPECT_EQ(views_run(), (std::vector<std::pair<int, std::string>>{{7, "SAO compute"}}));
		const qv::kit::View *v = recorded_view(7);
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(v->frame_buffer.idx, s->fb0.idx) << "into the effect's own first frame buffer";
		// The draws of the frame are in one list, and a view knows its first index and its count.
		// The count has to be checked before the list is indexed.
		ASSERT_EQ(v->num_draws, 1u);
		const qv::kit::RecordedDraw &d = last().draws[v->first_draw];
		ASSERT_EQ(d.textures.size(), 3u);
		std::vector<std::string> samplers;
		for (const qv::kit::RecordedTexture &t : d.textures)
			samplers.push_back(t.sampler_name);
		EXPECT_EQ(samplers, (std::vector<std::string>{"u_attr0", "u_attr1", "u_noise"}));
		// If no uniform has this name, the list stays empty and the size check below stops the
		// test before an element is read.
		std::vector<float> params;
		for (const qv::kit::RecordedUniform &u : d.uniforms)
			if (u.name == "u_params")
				params = u.values;
		ASSERT_GE(params.size(), 4u);
		EXPECT_EQ(params[3], 12.f) << "the sample count";
	}
	expect({{"qv.DestroySAO(s)", ""}});
}

// A script's rectangle may span more than an int holds: its extents are computed without overflowing (the
// sanitizer run halts on a signed overflow).
TEST_F(PostEffectScripts, RectanglesWiderThanAnIntRunThroughBothEffects) {
	// Both effects are made once and used for the three rectangles, so each round also starts from
	// what the one before left in them.
	expect({{"b = qv.CreateBloomFromFile(shaders, qv.BR_Half) s = qv.CreateSAOFromAssets('core', qv.BR_Half) "
	         "a0, a1, noise = qv.CreateTexture(8, 8, 'a0', 0), qv.CreateTexture(8, 8, 'a1', 0), "
	         "qv.CreateTexture(4, 4, 'noise', 0)",
	         ""}});
	// The first is 0 + 2147483648 high, one more than an int can hold. The second is 4294967295
	// wide, and the third has extents of -4294967295 in both directions.
	for (const char *r : {"0, -2147483648, 100, 0", "-2147483648, 0, 2147483647, 64",
	                      "2147483647, 2147483647, -2147483648, -2147483648"}) {
		SCOPED_TRACE(r);
		// The id returned by the bloom is the first free view, here 12, and goes straight to the
		// occlusion, so the two effects together fill views 0 to 12.
		EXPECT_EQ(lua.run(qv_test::Fill("local r = qv.IntRect($r) "
		                                "local id = qv.ApplyBloom(0, r, tex, out, b, 1, 0.1, 1) "
		                                "qv.ComputeSAO(id, r, a0, a1, noise, out, s, proj, 0.05, 2, 12, 9) return id",
		                                {{"$r", r}})),
		          "12");
		expect({{"qv.Frame()", ""}});
		EXPECT_EQ(views_run().size(), kBloomViews.size() + 1);
	}
	expect({{"qv.DestroyBloom(b) qv.DestroySAO(s)", ""}});
}

TEST_F(PostEffectScripts, OnlyTheDestroyFunctionsReleaseAndOnlyOnce) {
	// The counts are taken before an effect exists, so returning to them at the end means that
	// nothing made in between is left.
	const qv::kit::LiveCounts start = qv::kit::GetLiveCounts();
	auto same = [](const qv::kit::LiveCounts &a, const qv::kit::LiveCounts &b) {
		return a.frame_buffers == b.frame_buffers && a.programs == b.programs && a.uniforms == b.uniforms &&
		       a.textures == b.textures;
	};

	// Collecting a box frees its copy only: the kit objects stay for a copy made before.
	expect({{"dropped = qv.CreateBloomFromFile(shaders, qv.BR_Equal)", ""}});
	// The handles are plain values, so this copy can still name the objects after the box is gone.
	// The next line reuses the same global, which leaves the bloom's box without a reference.
	const qv::Bloom kept_bloom = *bloom("dropped");
	expect({{"dropped = qv.CreateSAOFromFile(core, qv.BR_Equal)", ""}});
	const qv::SAO kept_sao = *sao("dropped");
	ASSERT_TRUE(qv::IsValid(kept_bloom) && qv::IsValid(kept_sao));
	const qv::kit::LiveCounts made = qv::kit::GetLiveCounts();
	// Without this, the comparisons after it could hold merely because nothing had been counted.
	EXPECT_GT(made.frame_buffers, start.frame_buffers);
	// bgfx puts off destruction until a frame has passed, so two frames are run to let a release
	// by the collector show up in the counts.
	expect({{"dropped = nil collectgarbage() collectgarbage() qv.Frame() qv.Frame()", ""}});
	EXPECT_TRUE(same(qv::kit::GetLiveCounts(), made));
	// The destroy functions write invalid handles into their argument, so they need copies that
	// can be changed.
	qv::Bloom release_bloom = kept_bloom;
	qv::SAO release_sao = kept_sao;
	qv::DestroyBloom(release_bloom);
	qv::DestroySAO(release_sao);
	EXPECT_TRUE(same(qv::kit::GetLiveCounts(), start));

	// A second destroy finds invalid handles in the box: an effect made since, on the freed handles, survives it.
	expect({{"b = qv.CreateBloomFromFile(shaders, qv.BR_Equal) s = qv.CreateSAOFromAssets('core', qv.BR_Equal) "
	         "qv.DestroyBloom(b) qv.DestroySAO(s) "
	         "b2 = qv.CreateBloomFromAssets('core/shader', qv.BR_Equal) s2 = qv.CreateSAOFromAssets('core', qv.BR_Equal)",
	         ""}});
	EXPECT_TRUE(AllInvalid(*bloom("b")));
	EXPECT_FALSE(qv::IsValid(*sao("s")));
	const qv::kit::LiveCounts again = qv::kit::GetLiveCounts();
	// b2 and s2 were made after b and s were destroyed, so counts equal to those of the first pair
	// show that the destroyed pair was released in full.
	EXPECT_TRUE(same(again, made));
	// The boxes stay usable after the second destroy and still carry their class name; only the
	// handles in them are invalid.
	expect({{"qv.DestroyBloom(b) qv.DestroySAO(s) return getmetatable(b).__name, getmetatable(s).__name", "Bloom, SAO"}});
	EXPECT_TRUE(same(qv::kit::GetLiveCounts(), again));
	EXPECT_TRUE(qv::IsValid(*bloom("b2")) && qv::IsValid(*sao("s2")));
	expect({{"qv.DestroyBloom(b2) qv.DestroySAO(s2)", ""}});
	EXPECT_TRUE(same(qv::kit::GetLiveCounts(), start));
}

TEST_F(PostEffectScripts, PathsRatiosAndFailedLoads) {
	// A number is a path: the programs under "42", here a copy of the bloom shaders.
	qv_test::TempDir dir;
	fs::create_directory(dir.path / "42");
	// Four passes with a vertex and a fragment program each make eight files.
	for (const char *pass : {"threshold", "downsample", "upsample", "combine"})
		for (const char *ext : {".vsb", ".fsb"}) {
			const std::string name = std::string("bloom_") + pass + ext;
			fs::copy_file(fs::path(QV_CORE_ASSETS) / "core/shader" / name, dir.path / "42" / name);
		}
	const std::string cwd = fs::current_path().string();
	// The path 42 is relative, so the load only finds the copies from inside the temporary folder.
	// The working directory belongs to the whole process and is put back right after the call.
	ASSERT_EQ(chdir(dir.path.c_str()), 0);
	expect({{"numbered = qv.CreateBloomFromFile(42, qv.BR_Half)", ""}});
	ASSERT_EQ(chdir(cwd.c_str()), 0);
	EXPECT_TRUE(qv::IsValid(*bloom("numbered")));
	// A failed load logs a warning, as the cases below show, so an empty list confirms that the
	// programs really came from 42.
	EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{});

	// Programs that cannot be loaded: a box all of whose handles are invalid, and the engine's warning.
	for (const char *create : {"x = qv.CreateBloomFromFile('nowhere', qv.BR_Equal)",
	                           "y = qv.CreateBloomFromAssets('nowhere', 0)"}) {
		SCOPED_TRACE(create);
		// Lines from earlier loads are removed, so the last warning belongs to this call.
		log.lines.clear();
		expect({{create, ""}});
		const std::vector<std::string> warnings = logged(qv::LL_Warning);
		ASSERT_FALSE(warnings.empty());
		EXPECT_EQ(warnings.back(), "failed to load bloom programs.");
	}
	EXPECT_TRUE(AllInvalid(*bloom("x")) && AllInvalid(*bloom("y")));
	// Equal values, two boxes: equality is identity.
	expect({{"return getmetatable(x).__name, x == y, x == x", "Bloom, false, true"}});
	// A ratio has to be an integer, and even the whole float 1.0 is refused. The last case also
	// releases numbered: its first call succeeds, and the error comes from the second.
	expect({
	    {"return qv.CreateBloomFromFile('fx', 1.5)",
	     "error: incorrect type for argument 2 to function CreateBloomFromFile, expected BackbufferRatio ratio"},
	    {"return qv.CreateSAOFromAssets('core', 1.0)",
	     "error: incorrect type for argument 2 to function CreateSAOFromAssets, expected BackbufferRatio ratio"},
	    {"return qv.CreateSAOFromFile({}, 0)",
	     "error: incorrect type for argument 1 to function CreateSAOFromFile, expected const_char_ptr path"},
	    {"return qv.CreateBloomFromAssets('core/shader')",
	     "error: incorrect number of arguments to function CreateBloomFromAssets"},
	    {"qv.DestroyBloom(numbered) qv.DestroyBloom(x, y)", "error: incorrect number of arguments to function DestroyBloom"},
	});
}

// The fields are missing for scripts even though the C++ structs have them; in is a Lua keyword,
// hence b['in']. Neither class table has a __call, so qv.Bloom() fails with Lua's own message. In
// the type errors the other arguments have the right types, so each message points at one cause.
TEST_F(PostEffectScripts, ClassesHaveNothingButIdentityAndCallsCheckTheirArguments) {
	expect({
	    {"b = qv.CreateBloomFromAssets('core/shader', qv.BR_Equal) s = qv.CreateSAOFromAssets('core', qv.BR_Equal) "
	     "local mb, ms = getmetatable(b), getmetatable(s) "
	     "return getmetatable(qv.Bloom).__call, getmetatable(qv.SAO).__call, b['in'], b.u_params, s.ratio, "
	     "mb.__debugger_extand, ms.__debugger_extand, type(mb.__gc), b == s",
	     "nil, nil, nil, nil, nil, nil, nil, function, false"},
	    {"return qv.Bloom()", "error: attempt to call a table value (field 'Bloom')"},
	    {"return qv.ComputeSAO(0, rect, tex, tex, tex, out, s, proj, 0.05, 2, 12)",
	     "error: incorrect number of arguments to function ComputeSAO"},
	    {"return qv.ApplyBloom(0, rect, tex, out, b, 1, 0.1)", "error: incorrect number of arguments to function ApplyBloom"},
	    {"return qv.ApplyBloom(0, rect, tex, out, s, 1, 1, 1)",
	     "error: incorrect type for argument 5 to function ApplyBloom, expected Bloom bloom"},
	    {"return qv.ApplyBloom(0.0, rect, tex, out, b, 1, 1, 1)",
	     "error: incorrect type for argument 1 to function ApplyBloom, expected uint16_t view_id"},
	    {"return qv.ApplyBloom(0, rect, tex, out, b, 1, 1, {})",
	     "error: incorrect type for argument 8 to function ApplyBloom, expected float intensity"},
	    {"return qv.ComputeSAO(0, rect, tex, tex, tex, out, s, proj, 0.05, 2, 4.5, 9)",
	     "error: incorrect type for argument 11 to function ComputeSAO, expected int sample_count"},
	    {"return qv.ComputeSAO(0, rect, tex, tex, tex, out, s, qv.Mat4(), 0.05, 2, 4, 9)",
	     "error: incorrect type for argument 8 to function ComputeSAO, expected Mat44 projection"},
	    {"return qv.ComputeSAO(0, rect, tex, tex, tex, out, b, proj, 0.05, 2, 4, 9)",
	     "error: incorrect type for argument 7 to function ComputeSAO, expected SAO sao"},
	    {"return qv.DestroySAO(b)", "error: incorrect type for argument 1 to function DestroySAO, expected SAO sao"},
	});
	// Nothing was drawn by the refused calls.
	expect({{"qv.Frame() qv.DestroyBloom(b) qv.DestroySAO(s)", ""}});
	// The arguments are checked before a view is touched, so the frame after all these refusals
	// has recorded none.
	EXPECT_TRUE(last().views.empty());
}

// The cast makes a new box for the same C++ object. Two ForwardPipeline boxes on one object
// compare equal, while rawequal still sees two userdata.
TEST_F(PostEffectScripts, CastGivesAForwardPipelineBoxOnTheSameObject) {
	expect({
	    {"p = qv.CreateForwardPipeline(512) c = qv.Cast_Pipeline_To_ForwardPipeline(p) "
	     "return c == p, rawequal(c, p), getmetatable(c).__name",
	     "true, false, ForwardPipeline"},
	    {"return qv.Cast_Pipeline_To_ForwardPipeline(42)",
	     "error: incorrect type for argument 1 to function Cast_Pipeline_To_ForwardPipeline, expected Pipeline o"},
	    {"return qv.Cast_Pipeline_To_ForwardPipeline(qv.CreateBloomFromFile('nowhere', 0))",
	     "error: incorrect type for argument 1 to function Cast_Pipeline_To_ForwardPipeline, expected Pipeline o"},
	    {"return qv.Cast_Pipeline_To_ForwardPipeline(p, p)",
	     "error: incorrect number of arguments to function Cast_Pipeline_To_ForwardPipeline"},
	});
	ASSERT_NE(pipeline("c"), nullptr);
	EXPECT_EQ(pipeline("c"), pipeline("p"));
	EXPECT_EQ(pipeline("c")->shadow_map_resolution, 512);
	// The result works in the forward-pipeline functions.
	expect({{"qv.DestroyForwardPipeline(c)", ""}});
	// The textures were released through c but are gone from p as well, which shows one shared
	// object and not a copy.
	EXPECT_TRUE(pipeline("p")->textures.empty());

	// A box tagged Pipeline, pushed by the engine over a forward pipeline: the same object under another tag.
	qv::ForwardPipeline engine_pipeline = qv::CreateForwardPipeline(256, false);
	// The pipeline is a local variable of this test, so the box must not own it: collecting an
	// owning box would try to delete an object on the stack.
	gen_from_c_Pipeline(lua.L, &engine_pipeline, qv::bind::NonOwning);
	lua_setglobal(lua.L, "base");
	expect({{"cb = qv.Cast_Pipeline_To_ForwardPipeline(base) return cb == base, getmetatable(cb).__name",
	         "false, ForwardPipeline"}});
	// The script's comparison gave false because the two boxes have different tags, so the C++
	// pointer is what proves that they share the object.
	EXPECT_EQ(pipeline("cb"), &engine_pipeline);
	// Both globals are dropped and collected while engine_pipeline is still in scope, and the next
	// line can still read it because neither box owned it.
	expect({{"qv.DestroyForwardPipeline(cb) cb, base = nil, nil collectgarbage()", ""}});
	EXPECT_TRUE(engine_pipeline.textures.empty());

	// The result keeps the argument's box, and the object it owns, alive while it lives.
	expect({
	    {"local p = qv.CreateForwardPipeline(128) kept = setmetatable({p}, {__mode = 'v'}) "
	     "k = qv.Cast_Pipeline_To_ForwardPipeline(p) p = nil collectgarbage() collectgarbage() "
	     "return kept[1] ~= nil",
	     "true"},
	});
	ASSERT_NE(pipeline("k"), nullptr);
	EXPECT_EQ(pipeline("k")->shadow_map_resolution, 128);
	// The table kept holds its value weakly and does not keep p alive itself. Once k is gone
	// nothing refers to the original box, so both can be collected and the entry becomes nil. The
	// pipeline's resources are released first, while there is still a box to pass.
	expect({{"qv.DestroyForwardPipeline(k) k = nil collectgarbage() collectgarbage() return kept[1]", "nil"}});
}

} // namespace
