// A scene submitted to the forward pipeline from a script: the pass view ids of the step-by-step path and of the
// one-call submission, the argument messages, and the pixels of a lit scene on OpenGL; the AAA settings, the AAA
// pipeline's life and its submissions, on Noop and in pixels.
#include <array>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "binding/bind_Lua.h"
#include "engine/forward/scene_forward_fixture.h"
#include "engine/forward/scene_forward_pipeline_aaa.h"
#include "engine/render/frame_buffer.h"
#include "foundation/assets.h"
#include "lua_harness.h"
#include "platform/kit/kit.h"
#include "support/process.h"

namespace {

// The side of the fixture's square target. The rectangles written as 0, 0, 64, 64 in the scripts
// must stay equal to it, because the pixel lookup of the lit scene test scales by this constant.
constexpr int kSize = 64;

// Adds red, green and blue and leaves alpha out. The bytes promote to int, so the result runs from
// 0 to 765 without wrapping, and the brightness thresholds below are on that scale.
int Sum(const std::array<uint8_t, 4> &c) { return c[0] + c[1] + c[2]; }

// The fixture's scene, pipeline, resources and target as the globals scene, fp, res and target.
class SceneForwardScripts : public SceneForwardTest {
protected:
	void Start(bool opengl) {
		if (opengl) {
			if (!StartOpenGL())
				GTEST_SKIP() << "the kit has no OpenGL back end here";
		} else {
			StartNoop();
		}
		// The pipeline and the target have to exist before their boxes are made further down,
		// since the scripts get the pipeline itself and a copy of the target's handle.
		Mount();
		CreatePipeline(512);
		CreateTarget(kSize);
		white = &AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1});
		// A 16 by 16 square at height 0 with its four normals pointing up, cut into the triangles
		// 0 1 2 and 0 2 3.
		AddModel("ground", {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8}}, std::vector<qv::Vec3>(4, {0, 1, 0}),
		         {0, 1, 2, 0, 2, 3});
		AddSphere(1);
		lua.open("qv", luaopen_quorvel);
		// The scene, pipeline and resources boxes refer to the fixture's own objects. What a test
		// changes from C++ is therefore seen by its scripts, and the objects must outlive the Lua
		// state.
		gen_from_c_Scene(lua.L, &scene, qv::bind::NonOwning);
		lua_setglobal(lua.L, "scene");
		gen_from_c_ForwardPipeline(lua.L, pipeline.get(), qv::bind::NonOwning);
		lua_setglobal(lua.L, "fp");
		gen_from_c_PipelineResources(lua.L, resources.get(), qv::bind::NonOwning);
		lua_setglobal(lua.L, "res");
		// Unlike the boxes above, this one holds its own copy of the handle, so giving target
		// another value later would not reach the scripts.
		gen_from_c_FrameBufferHandle(lua.L, &target, qv::bind::Copy);
		lua_setglobal(lua.L, "target");
		// Drops what the setup logged, so the log holds only what the test itself causes.
		log.lines.clear();
	}
	// Lua closes first because its boxes point at the scene, pipeline and resources without owning
	// them, and the base class is about to take those down.
	void TearDown() override {
		lua.close();
		SceneForwardTest::TearDown();
	}
	// Runs the chunks in order in one Lua state, so a global set by one case is there for the
	// later ones, and reordering cases can break them. Several return values come back joined by a
	// comma and a space, a chunk without a return gives an empty string, and a failure gives text
	// starting with "error: ". A mismatch is reported with its chunk and the remaining cases still
	// run.
	void expect(std::initializer_list<std::pair<std::string, std::string>> cases) {
		for (const auto &[chunk, expected] : cases)
			EXPECT_EQ(lua.run(chunk.c_str()), expected) << chunk;
	}

	// A white sphere two units over the ground, a camera looking at it from above and behind.
	void AddSphereOverGround(qv::LightShadowType shadow) {
		AddObject("ground", *white, {0, 0, 0});
		AddObject("sphere", *white, {0, 2, 0});
		// The pitch aims the camera at the origin: it stands 5 up and 12 back, so the angle down
		// is atan2(5, 12), about 0.39 radians. The origin thus lands in the middle of the picture.
		AddCamera({0, 5, -12}, {std::atan2(5.f, 12.f), 0, 0}, 0.1f, 100, 0.8f);
		// The light shines straight down, which puts the sphere's shadow around the origin. The
		// reference is kept so that a test can change the shadow type later.
		light = AddLinearLight(kDown, shadow, {20, 40, 60, 80});
		scene.environment.ambient = {0.2f, 0.4f, 0.6f, 1};
		ComputeWorld();
	}

	qv_test::LuaState lua;
	qv::Material *white = nullptr;
	qv::gen_ref light{};
};

// Prints the eight entries of the views box in the global name.
constexpr const char *kEntries = "function entries(v) local t = {} for p = 0, 7 do "
                                 "t[#t + 1] = qv.GetSceneForwardPipelinePassViewId(v, p) end "
                                 "return table.concat(t, ' ') end ";

TEST_F(SceneForwardScripts, TheStepsAndTheOneCallSubmissionAdvanceTheViewIds) {
	Start(false);
	AddSphereOverGround(qv::LST_Map);
	// Both lights cast mapped shadows, so both shadow steps have views to hand out: one for the
	// spot light in the common step, and four for the splits of the linear light in the view
	// dependent step.
	AddSpotLight({0, 6, 0}, kDown, qv::LST_Map, 0.5f, 0.6f);
	// The spot light was added after the helper had computed the world transforms, so they are
	// computed again.
	ComputeWorld();
	// The chunk only defines the global function entries and returns nothing, hence the empty
	// string.
	ASSERT_EQ(lua.run(kEntries), "");
	// Ids are handed out in sequence. The common step starts at 3, gives the spot shadow 3 and
	// returns 4; the next gives the splits 4 to 7 and returns 8; the submission takes 8 and 9 and
	// returns 10. It fills a new box, with 65535 for passes it did not submit, and leaves views
	// alone. The one-call form covers the same range from 3 to 10. A start of 70000 wraps to 16
	// bits, 70000 - 65536 = 4464, so it ends at 4471. Pass numbers wrap as well: 9 reads entry 1.
	expect({
	    {"views = qv.SceneForwardPipelinePassViewId() data = qv.SceneForwardPipelineRenderData() "
	     "return entries(views)",
	     "0 0 0 0 0 0 0 0"},
	    {"local id, back = qv.PrepareSceneForwardPipelineCommonRenderData(3, scene, data, fp, res, views) "
	     "return id, rawequal(back, views), qv.GetSceneForwardPipelinePassViewId(views, qv.SFPP_Slot1Spot)",
	     "4, true, 3"},
	    {"vs = scene:ComputeCurrentCameraViewState(qv.Vec2(1, 1)) "
	     "local id, back = qv.PrepareSceneForwardPipelineViewDependentRenderData(4, vs, scene, data, fp, res, views, 'x') "
	     "return id, rawequal(back, views), entries(views)",
	     "8, true, 0 0 4 5 6 7 3 0"},
	    {"rect = qv.IntRect(0, 0, 64, 64) "
	     "local id, out = qv.SubmitSceneToForwardPipeline(8, scene, rect, vs, fp, data, res) "
	     "submitted = out return id, rawequal(out, views), entries(out), entries(views)",
	     "10, false, 8 9 65535 65535 65535 65535 65535 65535, 0 0 4 5 6 7 3 0"},
	    {"local id, out = qv.SubmitSceneToPipeline(3, scene, rect, vs, fp, res) return id, entries(out)",
	     "10, 8 9 65535 65535 65535 65535 65535 65535"},
	    {"local id, out = qv.SubmitSceneToPipeline(3, scene, rect, true, fp, res, target, 'cam') return id, entries(out)",
	     "10, 8 9 65535 65535 65535 65535 65535 65535"},
	    {"local id, out = qv.SubmitSceneToPipeline(70000, scene, rect, false, fp, res) return id, entries(out)",
	     "4471, 4469 4470 65535 65535 65535 65535 65535 65535"},
	    {"return qv.GetSceneForwardPipelinePassViewId(submitted, 9), qv.GetSceneForwardPipelinePassViewId(views, -1)",
	     "9, 0"},
	});
	// The boxes hold no readable keys, and take no constructor argument.
	expect({
	    {"views.x = 1 data.opaque = 2 return views.x, views[1], data.opaque", "nil, nil, nil"},
	    {"return qv.SceneForwardPipelinePassViewId(1)",
	     "error: incorrect number of arguments to SceneForwardPipelinePassViewId constructor"},
	    {"return qv.SceneForwardPipelineRenderData(views)",
	     "error: incorrect number of arguments to SceneForwardPipelineRenderData constructor"},
	});
}

// A script's rectangle may span more than an int holds: every submission computes its extents without
// overflowing (the sanitizer run halts on a signed overflow), at the back buffer's ratio and at the AAA ratios.
TEST_F(SceneForwardScripts, RectanglesWiderThanAnIntSubmitInEveryForm) {
	Start(false);
	AddSphereOverGround(qv::LST_Map);
	// The first pipeline takes the default ratios and the second passes double and equal, so
	// scaling a rectangle up is covered besides scaling it down.
	ASSERT_EQ(lua.run("c = qv.ForwardPipelineAAAConfig() "
	                  "aaas = {qv.CreateForwardPipelineAAAFromAssets('core', c), "
	                  "qv.CreateForwardPipelineAAAFromAssets('core', c, qv.BR_Double, qv.BR_Equal)} "
	                  "return qv.IsValid(aaas[1]), qv.IsValid(aaas[2])"),
	          "true, true");
	// The first height is 2147483648, one more than an int holds. The second width is 4294967295,
	// and the third rectangle is inverted, with extents of -4294967295. The fourth is only 76
	// wide, but its left edge is 2 to the power 30, so doubling it for a double ratio already
	// leaves the range of an int.
	for (const char *r : {"0, -2147483648, 100, 0", "-2147483648, 0, 2147483647, 64",
	                      "2147483647, 2147483647, -2147483648, -2147483648", "1073741824, 0, 1073741900, 64"}) {
		SCOPED_TRACE(r);
		// Four plain submissions and three for each of the two AAA pipelines make the expected 10.
		// A Lua call in the middle of a table list gives one value but the last one gives all of
		// them, so the fourth call is in parentheses; otherwise its views box would become an
		// eleventh entry. Each submission starts at view 0 and must return an integer of at least
		// 2. The first value that does not is returned in place of the count, which makes it
		// appear in the failure message.
		EXPECT_EQ(lua.run(qv_test::Fill(
		              "local r = qv.IntRect($r) local vs = scene:ComputeCurrentCameraViewState(qv.Vec2(1, 1)) "
		              "local views, data = qv.SceneForwardPipelinePassViewId(), qv.SceneForwardPipelineRenderData() "
		              "local ids = {qv.SubmitSceneToPipeline(0, scene, r, vs, fp, res), "
		              "qv.SubmitSceneToPipeline(0, scene, r, true, fp, res), "
		              "qv.SubmitSceneToPipeline(0, scene, r, false, fp, res), "
		              "(qv.SubmitSceneToForwardPipeline(0, scene, r, vs, fp, data, res))} "
		              "for _, a in ipairs(aaas) do "
		              "ids[#ids + 1] = qv.SubmitSceneToPipeline(0, scene, r, vs, fp, res, a, c, 1) "
		              "ids[#ids + 1] = qv.SubmitSceneToPipeline(0, scene, r, true, fp, res, a, c, 2) "
		              "ids[#ids + 1] = qv.SubmitSceneToForwardPipeline(0, scene, r, vs, fp, data, res, views, a, c, 3) "
		              "end qv.Frame() "
		              "for _, id in ipairs(ids) do if math.type(id) ~= 'integer' or id < 2 then return id end end "
		              "return #ids",
		              {{"$r", r}})),
		          "10");
	}
	// The pipelines are destroyed by hand, because collecting their boxes does not free the kit
	// resources.
	EXPECT_EQ(lua.run("for _, a in ipairs(aaas) do qv.DestroyForwardPipelineAAA(a) end"), "");
}

TEST_F(SceneForwardScripts, FogAndLightsComeFromTheScene) {
	Start(false);
	AddSphereOverGround(qv::LST_None);
	AddSpotLight({0, 6, 0}, kDown, qv::LST_None, 0.5f, 0.6f);
	scene.environment.fog_near = 2;
	scene.environment.fog_far = 30;
	scene.environment.fog_color = qv::Color::Red;
	// The globals f and l outlive their chunks, and f is read again below. The linear light was
	// added first and is expected at index 0, the spot light at index 1. The expected type numbers
	// come from the engine's enum, so the test does not fix their values.
	expect({
	    {"f = qv.GetSceneForwardPipelineFog(scene) return f.near, f.far, f.color.r, getmetatable(f).__name",
	     "2.0, 30.0, 1.0, ForwardPipelineFog"},
	    {"l = qv.GetSceneForwardPipelineLights(scene) return l:size(), l:at(0).type, l:at(1).type",
	     "2, " + std::to_string(int(qv::FPLT_Linear)) + ", " + std::to_string(int(qv::FPLT_Spot))},
	});
	// The engine's value becomes 5 after the script fetched its box. Reading 2.0 afterwards proves
	// that the box does not look into the scene.
	scene.environment.fog_near = 5;
	EXPECT_EQ(lua.run("return f.near"), "2.0") << "the fog box owns a copy";
}

TEST_F(SceneForwardScripts, ArgumentsAreCheckedInDeclarationOrder) {
	Start(false);
	AddSphereOverGround(qv::LST_None);
	// A box of the type Pipeline, used below to show that it is refused where a ForwardPipeline is
	// expected.
	qv::Pipeline plain;
	gen_from_c_Pipeline(lua.L, &plain, qv::bind::NonOwning);
	lua_setglobal(lua.L, "plain");
	qv::ForwardPipelineAAA idle; // no call gets past its checks
	gen_from_c_ForwardPipelineAAA(lua.L, &idle, qv::bind::NonOwning);
	lua_setglobal(lua.L, "aaa");
	// Valid values for the parameters. Each type case below then spoils one argument, so the
	// reported position can only come from that one.
	ASSERT_EQ(lua.run("views = qv.SceneForwardPipelinePassViewId() data = qv.SceneForwardPipelineRenderData() "
	                  "rect = qv.IntRect(0, 0, 64, 64) vs = scene:ComputeCurrentCameraViewState(qv.Vec2(1, 1)) "
	                  "c = qv.ForwardPipelineAAAConfig()"),
	          "");
	const std::string submit = "error: incorrect type for argument ";
	// SubmitSceneToPipeline has two forms that part at argument 4. Up to there a refusal names the
	// parameter of both forms, even when they are the same, as in "Scene scene or Scene scene".
	// Once argument 4 has picked the view state or the bool, later messages name one parameter.
	// Integer parameters go by Lua's number subtype: 3.0 is refused as a view id and 1.0 as a
	// pass, although both are whole.
	expect({
	    {"return qv.SubmitSceneToPipeline(0, scene, rect, vs, fp)",
	     "error: incorrect number of arguments to function SubmitSceneToPipeline"},
	    {"return qv.SubmitSceneToPipeline(3.0, scene, rect, vs, fp, res)",
	     submit + "1 to function SubmitSceneToPipeline, expected uint16_t view_id or uint16_t view_id"},
	    {"return qv.SubmitSceneToPipeline(0, fp, rect, vs, fp, res)",
	     submit + "2 to function SubmitSceneToPipeline, expected Scene scene or Scene scene"},
	    {"return qv.SubmitSceneToPipeline(0, scene, vs, vs, fp, res)",
	     submit + "3 to function SubmitSceneToPipeline, expected IntRect rect or IntRect rect"},
	    {"return qv.SubmitSceneToPipeline(0, scene, rect, 1, fp, res)",
	     submit + "4 to function SubmitSceneToPipeline, expected ViewState view_state or bool fov_axis_is_horizontal"},
	    {"return qv.SubmitSceneToPipeline(0, scene, rect, vs, plain, res)",
	     submit + "5 to function SubmitSceneToPipeline, expected ForwardPipeline pipeline"},
	    {"return qv.SubmitSceneToPipeline(0, scene, rect, true, fp, res, 1)",
	     submit + "7 to function SubmitSceneToPipeline, expected FrameBufferHandle fb"},
	    {"return qv.SubmitSceneToPipeline(0, scene, rect, true, fp, res, target, vs)",
	     submit + "8 to function SubmitSceneToPipeline, expected const_char_ptr debug_name"},
	    {"return qv.SubmitSceneToForwardPipeline(0, scene, rect, vs, fp, data)",
	     "error: incorrect number of arguments to function SubmitSceneToForwardPipeline"},
	    {"return qv.SubmitSceneToForwardPipeline(0, scene, rect, vs, fp, data, res, 1)",
	     submit + "8 to function SubmitSceneToForwardPipeline, expected FrameBufferHandle frame_buffer"},
	    {"return qv.SubmitSceneToForwardPipeline(0, scene, rect, vs, fp, data, res, target, {})",
	     submit + "9 to function SubmitSceneToForwardPipeline, expected const_char_ptr debug_name"},
	    {"return qv.PrepareSceneForwardPipelineCommonRenderData(0, scene, data, fp, res, data)",
	     submit + "6 to function PrepareSceneForwardPipelineCommonRenderData, expected "
	              "SceneForwardPipelinePassViewId views"},
	    {"return qv.GetSceneForwardPipelinePassViewId(views, 1.0)",
	     submit + "2 to function GetSceneForwardPipelinePassViewId, expected SceneForwardPipelinePass pass"},
	});
	// The AAA forms: from 9 arguments on SubmitSceneToPipeline, from 11 on SubmitSceneToForwardPipeline.
	const std::string pipeline_form = "return qv.SubmitSceneToPipeline(0, scene, rect, true, fp, res, ";
	// This prefix already holds 7 arguments and the one above holds 6, which is what the counts in
	// the next cases build on.
	const std::string forward_form = "return qv.SubmitSceneToForwardPipeline(0, scene, rect, vs, fp, data, res, ";
	// The argument count picks the form before any type is looked at. With its prefix of 6,
	// SubmitSceneToPipeline has 9 arguments after aaa, c and the frame, takes a frame buffer and a
	// name up to 11, and refuses 12. SubmitSceneToForwardPipeline adds views as well: 7 + 3 = 10
	// falls between its plain form, which ends at 9, and its AAA form, so it is a count error, as
	// is 14. The frame must be an integer number, so both 0.5 and the string '0' are refused.
	expect({
	    {pipeline_form + "aaa, c, 0, target, 'x', 1)",
	     "error: incorrect number of arguments to function SubmitSceneToPipeline"},
	    {"return qv.SubmitSceneToPipeline(0, scene, rect, vs, fp, res, c, c, 0)",
	     submit + "7 to function SubmitSceneToPipeline, expected ForwardPipelineAAA aaa"},
	    {pipeline_form + "aaa, aaa, 0)", submit + "8 to function SubmitSceneToPipeline, expected ForwardPipelineAAAConfig aaa_config"},
	    {pipeline_form + "aaa, c, 0.5)", submit + "9 to function SubmitSceneToPipeline, expected int frame"},
	    {pipeline_form + "aaa, c, 0, 1)",
	     submit + "10 to function SubmitSceneToPipeline, expected FrameBufferHandle frame_buffer"},
	    {pipeline_form + "aaa, c, 0, target, {})",
	     submit + "11 to function SubmitSceneToPipeline, expected const_char_ptr debug_name"},
	    {forward_form + "views, aaa, c)", "error: incorrect number of arguments to function SubmitSceneToForwardPipeline"},
	    {forward_form + "views, aaa, c, 0, target, 'x', 1)",
	     "error: incorrect number of arguments to function SubmitSceneToForwardPipeline"},
	    {forward_form + "data, aaa, c, 0)",
	     submit + "8 to function SubmitSceneToForwardPipeline, expected SceneForwardPipelinePassViewId views"},
	    {forward_form + "views, views, c, 0)",
	     submit + "9 to function SubmitSceneToForwardPipeline, expected ForwardPipelineAAA aaa"},
	    {forward_form + "views, aaa, aaa, 0)",
	     submit + "10 to function SubmitSceneToForwardPipeline, expected ForwardPipelineAAAConfig aaa_config"},
	    {forward_form + "views, aaa, c, '0')", submit + "11 to function SubmitSceneToForwardPipeline, expected int frame"},
	    {forward_form + "views, aaa, c, 0, vs)",
	     submit + "12 to function SubmitSceneToForwardPipeline, expected FrameBufferHandle frame_buffer"},
	    {forward_form + "views, aaa, c, 0, target, true)",
	     submit + "13 to function SubmitSceneToForwardPipeline, expected const_char_ptr debug_name"},
	    {"return qv.CreateForwardPipelineAAAFromAssets('core', c, 1.5)",
	     submit + "3 to function CreateForwardPipelineAAAFromAssets, expected BackbufferRatio ssgi_ratio"},
	    {"return qv.CreateForwardPipelineAAAFromFile('core', aaa)",
	     submit + "2 to function CreateForwardPipelineAAAFromFile, expected ForwardPipelineAAAConfig config"},
	    {"return qv.LoadForwardPipelineAAAConfigFromAssets({}, c)",
	     submit + "1 to function LoadForwardPipelineAAAConfigFromAssets, expected const_char_ptr path"},
	    {"return qv.DestroyForwardPipelineAAA(c)",
	     submit + "1 to function DestroyForwardPipelineAAA, expected ForwardPipelineAAA pipeline"},
	    {"return aaa:Flip(qv.Vec3(1, 2, 3))",
	     submit + "1 to method Flip of ForwardPipelineAAA, expected ViewState view_state"},
	    {"return aaa:Flip(vs, vs)", "error: incorrect number of arguments to method Flip of ForwardPipelineAAA"},
	});
	// Flip stores the view state it is given, so a matrix that is still zero shows that neither
	// refused Flip call reached the record.
	EXPECT_EQ(idle.prv_view_state.view, qv::Mat4::Zero) << "a refused call changes nothing";
}

// A script renders the scene into the target; the ground under the sphere is in its shadow only with a map.
TEST_F(SceneForwardScripts, ASubmittedLitSceneShowsTheShadowOfItsObject) {
	Start(true);
	AddSphereOverGround(qv::LST_Map);
	// Renders the scene once through the script and gives the picture, or null unless exactly one
	// screenshot arrived. The pointer leads into the fixture's list, which the next call clears,
	// so pixels must be read before shooting again.
	auto shoot = [&]() -> const ScreenShot * {
		screen_shots.shots.clear();
		// The chunk returns nothing, so an empty string means that the submission raised no error.
		EXPECT_EQ(lua.run("qv.SubmitSceneToPipeline(0, scene, qv.IntRect(0, 0, 64, 64), true, fp, res, target)"), "");
		bgfx::requestScreenShot(target, "scene");
		bgfx::frame();
		return screen_shots.shots.size() == 1 ? &screen_shots.shots[0] : nullptr;
	};
	// The aspect ratio (1, 1) belongs to the square rectangle the script submits. With another one
	// the lookup below would compute the wrong pixels.
	const qv::ViewState camera = scene.ComputeCurrentCameraViewState({1, 1});
	// Finds the pixel that shows a world position: through the view and projection, then the
	// divide by w, then from the range -1 to 1 to pixels. Y is turned over because clip space
	// points up while rows count down. The origin, in the middle of the view, gives (0 + 0.5) * 64
	// = 32 on both axes. Nothing is clamped, so the point has to be inside the picture, and the
	// pixel shows whatever is nearest the camera there.
	auto at = [&](const ScreenShot &shot, const qv::Vec3 &p) {
		const qv::Vec3 v = camera.view * p;
		const qv::Vec4 clip = camera.proj * qv::Vec4(v.x, v.y, v.z, 1);
		return shot.rgba(uint32_t((clip.x / clip.w * 0.5f + 0.5f) * kSize),
		                 uint32_t((0.5f - clip.y / clip.w * 0.5f) * kSize));
	};
	const ScreenShot *shot = shoot();
	ASSERT_NE(shot, nullptr);
	// The origin lies right under the sphere. A point 3 units to the side is clear of the sphere's
	// radius of 1, so the vertical light reaches it.
	const int below = Sum(at(*shot, {0, 0, 0})), aside = Sum(at(*shot, {3, 0, 0}));
	EXPECT_GT(aside, below + 200) << below << " " << aside;
	// The first point is the top of the sphere, facing the light. The second is its front, where
	// the normal is at a right angle to the light and leaves the light no direct share.
	EXPECT_GT(Sum(at(*shot, {0, 3, 0})), Sum(at(*shot, {0, 2, -1})) + 100) << "lit from above, not from the front";

	// The shadow type is a property of the light component, so the node reference is first turned
	// into a light reference. Nothing else in the scene changes, which ties the difference between
	// the two pictures to the shadow map.
	scene.SetLightShadowType(scene.GetNodeLightRef(light), qv::LST_None);
	shot = shoot();
	ASSERT_NE(shot, nullptr);
	EXPECT_EQ(at(*shot, {0, 0, 0}), at(*shot, {3, 0, 0})) << "without a shadow map the ground is lit alike";
}

// Gives the C++ record behind a script's global, so a test can check what a script wrote,
// including fields that scripts cannot read. It points into the script's box, so callers must keep
// the global alive while using it, and they check for null first.
qv::ForwardPipelineAAAConfig *Config(lua_State *L, const char *name) {
	return qv_test::GlobalBox<qv::ForwardPipelineAAAConfig>(L, name, gen_check_ForwardPipelineAAAConfig,
	                                                       gen_to_c_ForwardPipelineAAAConfig);
}

// The same for a pipeline box. Because it is the record itself and not a copy, a Flip or a
// submission made by a script shows through a pointer fetched earlier.
qv::ForwardPipelineAAA *AAA(lua_State *L, const char *name) {
	return qv_test::GlobalBox<qv::ForwardPipelineAAA>(L, name, gen_check_ForwardPipelineAAA,
	                                                 gen_to_c_ForwardPipelineAAA);
}

TEST(SceneForwardClasses, TypeTagsAreThoseScriptsAndPeersKnow) {
	qv_test::LuaState lua; // the type table is filled when the module opens
	lua.open("qv", luaopen_quorvel);
	// The tags are written out as numbers, so a change to one of them fails here even if the
	// bindings still agree among themselves.
	for (const auto &[name, tag] : std::initializer_list<std::pair<const char *, uint32_t>>{
	         {"qv::SceneForwardPipelinePassViewId", 0xF42AAD6Bu},
	         {"qv::SceneForwardPipelineRenderData", 0x678DD2D8u},
	         {"qv::ForwardPipelineAAAConfig", 0x72BE326Au},
	         {"qv::ForwardPipelineAAA", 0xAE2A1567u}}) {
		// The assertion ends the test on an unknown name, because the next line reads through the
		// pointer.
		ASSERT_NE(gen_get_c_type_info(name), nullptr) << name;
		EXPECT_EQ(gen_get_c_type_info(name)->type_tag, tag) << name;
	}
}

// Every member is written once, so a setter reaching a neighbour or a hidden field shows.
TEST_F(SceneForwardScripts, TheAAASettingsAreSixteenMembersOverTheEngineRecord) {
	Start(false);
	// The cases build on one global c, so 4 and 2.5 set early on turn up again in the debugger
	// table. Members are floats in the engine and doubles in Lua, so 0.1 prints as
	// 0.10000000149012. Float members accept the numeric string '2.5', while sample_count refuses
	// 4.5. Reading compositing_params1 gives access to the member itself: writing p.x changes c,
	// which then reads 5.0. The debugger table lists sixteen names and holds values for the scalar
	// members, but nil for the vector asked for.
	expect({
	    {"c = qv.ForwardPipelineAAAConfig() return c.temporal_aa_weight, c.sample_count, c.max_distance, "
	     "c.z_thickness, c.bloom_threshold, c.bloom_bias, c.bloom_intensity, c.motion_blur, c.exposure, c.gamma, "
	     "c.dof_focus_point, c.dof_focus_length",
	     "0.10000000149012, 2, 100.0, 0.10000000149012, 5.0, 0.5, 0.10000000149012, 1.0, 1.0, 2.2000000476837, "
	     "0.0, 0.0"},
	    {"local t = {} for i = 0, 3 do local v = c['compositing_params' .. i] t[#t + 1] = v.x + v.y + v.z + v.w end "
	     "return table.concat(t, ' ')",
	     "0.0 0.0 0.0 0.0"},
	    {"c.sample_count = 4 return c.sample_count, math.type(c.sample_count)", "4, integer"},
	    {"c.sample_count = 4.5", "error: incorrect type for argument 1 to set member sample_count of "
	                             "ForwardPipelineAAAConfig, expected int sample_count"},
	    {"c.gamma = '2.5' c.exposure = 0.3 return c.gamma, c.exposure", "2.5, 0.30000001192093"},
	    {"c.gamma = {}",
	     "error: incorrect type for argument 1 to set member gamma of ForwardPipelineAAAConfig, expected float gamma"},
	    {"c.compositing_params0 = qv.Vec3(1, 2, 3)", "error: incorrect type for argument 1 to set member "
	                                                 "compositing_params0 of ForwardPipelineAAAConfig, expected Vec4 "
	                                                 "compositing_params0"},
	    {"c.temporal_aa_weight = 0.25 c.max_distance = 50 c.z_thickness = 0.5 c.bloom_threshold = 3 "
	     "c.bloom_bias = 0.75 c.bloom_intensity = 0.125 c.motion_blur = 0.5 c.dof_focus_point = 7 "
	     "c.dof_focus_length = 8 c.compositing_params0 = qv.Vec4(1, 2, 3, 4) "
	     "local p = c.compositing_params1 p.x = 5 c.compositing_params2 = qv.Vec4(6, 6, 6, 6) "
	     "c.compositing_params3 = qv.Vec4(9, 9, 9, 9) return c.compositing_params1.x, p.y",
	     "5.0, 0.0"},
	    {"local t = getmetatable(c).__debugger_extand(c) return #t, table.concat(t, ' '), t.sample_count, "
	     "math.type(t.sample_count), t.gamma, t.dof_focus_length, t.compositing_params0",
	     "16, temporal_aa_weight sample_count max_distance z_thickness bloom_threshold bloom_bias bloom_intensity "
	     "motion_blur exposure gamma dof_focus_point dof_focus_length compositing_params0 compositing_params1 "
	     "compositing_params2 compositing_params3, 4, integer, 2.5, 8.0, nil"},
	    {"return qv.ForwardPipelineAAAConfig(1)",
	     "error: incorrect number of arguments to ForwardPipelineAAAConfig constructor"},
	});
	// From here the record is read directly, so a getter and a setter that share the same wrong
	// field cannot hide it.
	const qv::ForwardPipelineAAAConfig *c = Config(lua.L, "c");
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->sample_count, 4);
	EXPECT_EQ(c->dof_focus_point, 7.f);
	EXPECT_EQ(c->compositing_params0.w, 4.f);
	EXPECT_EQ(c->compositing_params1.x, 5.f);
	EXPECT_EQ(c->compositing_params3.x, 9.f);
	// The next four fields have no script member. After the writes above they must still have
	// their defaults; a setter that missed its own field could show up here.
	EXPECT_EQ(c->shader_param_b, 0.1f);
	EXPECT_TRUE(c->use_compositing);
	EXPECT_EQ(c->shader_param_a, 1.f);
	EXPECT_EQ(c->debug_buffer, qv::FPAAADB_None);

	// A copy made for a peer carries the fields scripts cannot reach.
	qv::ForwardPipelineAAAConfig tuned;
	// The four hidden fields get values other than their defaults, since a copy that dropped them
	// would otherwise look the same.
	tuned.shader_param_b = 0.7f;
	tuned.use_compositing = false;
	tuned.shader_param_a = 3;
	tuned.debug_buffer = qv::FPAAADB_SSR;
	gen_from_c_ForwardPipelineAAAConfig(lua.L, &tuned, qv::bind::Copy);
	lua_setglobal(lua.L, "tuned");
	// Resetting the original before looking at the box matters: a box that merely referred to
	// tuned would now show the defaults.
	tuned = {};
	const qv::ForwardPipelineAAAConfig *copy = Config(lua.L, "tuned");
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->shader_param_b, 0.7f);
	EXPECT_FALSE(copy->use_compositing);
	EXPECT_EQ(copy->shader_param_a, 3.f);
	EXPECT_EQ(copy->debug_buffer, qv::FPAAADB_SSR);
}

// Saved settings load back except the two depth-of-field members, which the file does not hold; a file that
// does not load or parse gives false and changes nothing.
TEST_F(SceneForwardScripts, AAASettingsSaveAndLoadBackTheirStoredMembers) {
	Start(false);
	qv_test::TempDir dir;
	// The temporary folder is also an assets folder, so one file can be loaded by its full path
	// and by its bare name.
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	lua_pushstring(lua.L, dir.path.c_str());
	lua_setglobal(lua.L, "dir");
	// The function differ returns the names of the members in which two settings differ, taking
	// the list from the debugger table and comparing vectors as joined text. All sixteen members
	// of s are moved off their defaults, so one that is not stored cannot pass by chance. The file
	// cut.json stops in the middle of a number, so it opens but does not parse.
	ASSERT_EQ(lua.run("function differ(a, b) local t = getmetatable(a).__debugger_extand(a) local out = {} "
	                  "for _, n in ipairs(t) do local x, y = a[n], b[n] "
	                  "if type(x) ~= 'number' then x, y = tostring(x.x) .. x.y .. x.z .. x.w, "
	                  "tostring(y.x) .. y.y .. y.z .. y.w end if x ~= y then out[#out + 1] = n end end "
	                  "return table.concat(out, ' ') end "
	                  "s = qv.ForwardPipelineAAAConfig() s.temporal_aa_weight = 0.25 s.sample_count = 7 "
	                  "s.max_distance = 20 s.z_thickness = 0.3 s.bloom_threshold = 2 s.bloom_bias = 0.75 "
	                  "s.bloom_intensity = 0.2 s.motion_blur = 0.5 s.exposure = 1.5 s.gamma = 2 s.dof_focus_point = 4 "
	                  "s.dof_focus_length = 3 s.compositing_params0 = qv.Vec4(0.1, 0.2, 0.3, 0.4) "
	                  "s.compositing_params1 = qv.Vec4(-1, 0, 1, 2) s.compositing_params2 = qv.Vec4(5, 6, 7, 8) "
	                  "s.compositing_params3 = qv.Vec4(0.5, 0.5, 0.5, 0.5) "
	                  "local f = io.open(dir .. '/cut.json', 'w') f:write('{\"gamma\": 1.') f:close()"),
	          "");
	// The loaded l lacks the two depth-of-field values of s, so differ names exactly these. The
	// settings loaded through the assets folder are compared with l and not with s; both lack the
	// same two, so the list is empty and the result ends after the comma. For the failing loads
	// gamma is set to 3 beforehand: a load that reset the settings, or took the gamma from the cut
	// file, would change it.
	expect({
	    {"return qv.SaveForwardPipelineAAAConfigToFile(dir .. '/aaa.json', s)", "true"},
	    {"l = qv.ForwardPipelineAAAConfig() return qv.LoadForwardPipelineAAAConfigFromFile(dir .. '/aaa.json', l), "
	     "differ(s, l)",
	     "true, dof_focus_point dof_focus_length"},
	    {"a = qv.ForwardPipelineAAAConfig() return qv.LoadForwardPipelineAAAConfigFromAssets('aaa.json', a), "
	     "differ(l, a)",
	     "true, "},
	    {"m = qv.ForwardPipelineAAAConfig() m.gamma = 3 return qv.LoadForwardPipelineAAAConfigFromFile(dir .. "
	     "'/missing.json', m), qv.LoadForwardPipelineAAAConfigFromFile(dir .. '/cut.json', m), "
	     "qv.LoadForwardPipelineAAAConfigFromAssets('cut.json', m), m.gamma, m.sample_count",
	     "false, false, false, 3.0, 2"},
	    {"return qv.SaveForwardPipelineAAAConfigToFile(dir .. '/no/such/folder/aaa.json', s)", "false"},
	});
	// Taken off the list again so that later lookups in this process do not search this test's
	// folder.
	qv::RemoveAssetsFolder(dir.path.c_str());
}

// The create functions give a box whatever happens; the kit resources go with DestroyForwardPipelineAAA, never
// with a collected box.
TEST_F(SceneForwardScripts, AnAAAPipelineLivesFromItsCreateFunctionToItsDestroyFunction) {
	Start(false);
	AddSphereOverGround(qv::LST_None);
	// A frame lets bgfx work through what the setup queued before the baseline is counted.
	bgfx::frame();
	const qv::kit::LiveCounts start = qv::kit::GetLiveCounts();
	// The FromFile functions take a folder on disk, while the FromAssets functions take a name
	// inside the mounted assets.
	lua_pushstring(lua.L, QV_CORE_ASSETS "/core");
	lua_setglobal(lua.L, "core_folder");
	// Three pipelines cover no ratio, one ratio and both. The last one asks for a folder that does
	// not exist: it still gives a box of the same type, but IsValid tells it apart.
	expect({
	    {"c = qv.ForwardPipelineAAAConfig() a = qv.CreateForwardPipelineAAAFromAssets('core', c) "
	     "return qv.IsValid(a), getmetatable(a).__name",
	     "true, ForwardPipelineAAA"},
	    {"q = qv.CreateForwardPipelineAAAFromFile(core_folder, c, qv.BR_Quarter) return qv.IsValid(q)", "true"},
	    {"e = qv.CreateForwardPipelineAAAFromFile(core_folder, c, qv.BR_Equal, qv.BR_Double) return qv.IsValid(e)",
	     "true"},
	    {"m = qv.CreateForwardPipelineAAAFromAssets('missing', c) return qv.IsValid(m), getmetatable(m).__name",
	     "false, ForwardPipelineAAA"},
	});
	// Searching backwards from position 0 can match only at the start, so this checks that the
	// result begins with "error: " without fixing the rest of the message.
	EXPECT_EQ(lua.run("return qv.ForwardPipelineAAA()").rfind("error: ", 0), 0u) << "no constructor";
	using Ratio = bgfx::BackbufferRatio;
	// The third create argument is the SSGI ratio and the fourth the SSR ratio, both half when
	// left out. So q, which names only the first, is quarter and half.
	const std::initializer_list<std::tuple<const char *, Ratio::Enum, Ratio::Enum>> ratios = {
	    {"a", Ratio::Half, Ratio::Half}, {"q", Ratio::Quarter, Ratio::Half}, {"e", Ratio::Equal, Ratio::Double}};
	for (const auto &[name, ssgi, ssr] : ratios) {
		const qv::ForwardPipelineAAA *p = AAA(lua.L, name);
		ASSERT_NE(p, nullptr) << name;
		EXPECT_EQ(p->ssgi_ratio, ssgi) << name;
		EXPECT_EQ(p->ssr_ratio, ssr) << name;
		// Targets follow the back buffer (the fixture's window), not a fixed size.
		EXPECT_EQ(qv::kit::GetTextureFacts(p->depth.handle)->width, kWidth) << name;
	}
	// The first work target has the quarter ratio that q was created with, while its depth target
	// above has the full width.
	EXPECT_EQ(qv::kit::GetTextureFacts(AAA(lua.L, "q")->work[0].handle)->width, kWidth / 4);

	// Flip swaps the HDR histories and keeps the view.
	qv::ForwardPipelineAAA *a = AAA(lua.L, "a");
	// The indices are noted before the flip, because the record behind a changes in place.
	const uint16_t prv = a->prv_frame_hdr_fb.idx, next = a->next_frame_hdr_fb.idx;
	EXPECT_EQ(lua.run("vs = scene:ComputeCurrentCameraViewState(qv.Vec2(1, 1)) return a:Flip(vs)"), "");
	EXPECT_EQ(a->prv_frame_hdr_fb.idx, next);
	EXPECT_EQ(a->next_frame_hdr_fb.idx, prv);
	EXPECT_EQ(a->prv_view_state.view, scene.ComputeCurrentCameraViewState({1, 1}).view);

	// A collected box leaves its resources to whoever holds the record.
	const qv::ForwardPipelineAAA kept = *AAA(lua.L, "q");
	// Counted while all three valid pipelines exist, as the upper mark for the comparison after
	// the destroy calls.
	const qv::kit::LiveCounts all = qv::kit::GetLiveCounts();
	// Drops q without destroying it and collects, then destroys a and e through their functions.
	// Destroying a twice and the invalid m once must raise no error, since any error text would
	// replace the expected values.
	EXPECT_EQ(lua.run("q = nil collectgarbage() collectgarbage() qv.DestroyForwardPipelineAAA(a) "
	                  "qv.DestroyForwardPipelineAAA(a) qv.DestroyForwardPipelineAAA(e) qv.DestroyForwardPipelineAAA(m) "
	                  "return qv.IsValid(a), qv.IsValid(e)"),
	          "false, false");
	// bgfx carries out destroy calls as frames pass, so two frames go by before the resources are
	// counted.
	bgfx::frame();
	bgfx::frame();
	const qv::kit::LiveCounts left = qv::kit::GetLiveCounts();
	EXPECT_LT(left.textures, all.textures);
	EXPECT_GT(left.textures, start.textures) << "the collected pipeline's textures are still there";
	// The destroy function changes the record it is given, and kept is const, so it works on a
	// second copy of the same handles.
	qv::ForwardPipelineAAA last = kept;
	qv::DestroyForwardPipelineAAA(last);
	bgfx::frame();
	bgfx::frame();
	const qv::kit::LiveCounts end = qv::kit::GetLiveCounts();
	// With the third pipeline gone, the textures, frame buffers, programs and uniforms must each
	// be back at the baseline, which rules out a leak in any of the four kinds.
	EXPECT_EQ(end.textures, start.textures);
	EXPECT_EQ(end.frame_buffers, start.frame_buffers);
	EXPECT_EQ(end.programs, start.programs);
	EXPECT_EQ(end.uniforms, start.uniforms);
}

// The AAA form of SubmitSceneToForwardPipeline fills the script's views and leaves the history alone; the AAA
// forms of SubmitSceneToPipeline give a new views box and flip with the view they rendered.
TEST_F(SceneForwardScripts, TheAAASubmissionsFillTheViewsTheyAreGivenAndOnlyTheOneCallFormsFlip) {
	Start(false);
	AddSphereOverGround(qv::LST_Map);
	ASSERT_EQ(lua.run(kEntries), "");
	// Runs the two preparing steps and keeps the next free view in the global id. The engine's
	// call and the script's call below both start from it, which makes their results comparable.
	ASSERT_EQ(lua.run("c = qv.ForwardPipelineAAAConfig() a = qv.CreateForwardPipelineAAAFromAssets('core', c) "
	                  "views = qv.SceneForwardPipelinePassViewId() data = qv.SceneForwardPipelineRenderData() "
	                  "rect = qv.IntRect(0, 0, 160, 96) vs = scene:ComputeCurrentCameraViewState(qv.Vec2(1, 1)) "
	                  "id = qv.PrepareSceneForwardPipelineCommonRenderData(3, scene, data, fp, res, views) "
	                  "id = qv.PrepareSceneForwardPipelineViewDependentRenderData(id, vs, scene, data, fp, res, views)"),
	          "");
	qv::ForwardPipelineAAA *a = AAA(lua.L, "a");
	ASSERT_TRUE(a && qv::IsValid(*a));
	// The two history buffers as they were before any submission. The checks below compare against
	// these to tell no flip, one flip and two flips apart.
	const uint16_t prv = a->prv_frame_hdr_fb.idx, next = a->next_frame_hdr_fb.idx;

	// The engine's own call on the same objects gives the ids the script must see.
	const qv::ViewState vs = scene.ComputeCurrentCameraViewState({1, 1});
	// Starts from the script's id and is advanced by the engine's call to the next free view. The
	// script's global keeps its old value, so the script can submit from the same start.
	uint16_t engine_id = 0;
	std::string engine_views;
	{
		// The very render data the script prepared, reached through its box, so both submissions
		// draw the same lists.
		auto *data = qv_test::GlobalBox<qv::SceneForwardPipelineRenderData>(
		    lua.L, "data", gen_check_SceneForwardPipelineRenderData, gen_to_c_SceneForwardPipelineRenderData);
		ASSERT_NE(data, nullptr);
		lua_getglobal(lua.L, "id");
		engine_id = uint16_t(lua_tointeger(lua.L, -1));
		lua_pop(lua.L, 1);
		qv::SceneForwardPipelinePassViewId views{};
		qv::SubmitSceneToForwardPipeline(engine_id, scene, {0, 0, 160, 96}, vs, *pipeline, *data, *resources, views,
		                                 *a, qv::ForwardPipelineAAAConfig{}, 0, qv::InvalidFrameBufferHandle,
		                                 "scene");
		// Builds the same text as the script function entries: the values with single spaces
		// between them.
		for (uint16_t v : views)
			engine_views += (engine_views.empty() ? "" : " ") + std::to_string(v);
		// These entries are the shadow passes. The array started as zeros, so 0xFFFF here was
		// written by the submission itself.
		for (int pass = qv::SFPP_Slot0LinearSplit0; pass <= qv::SFPP_Slot1Spot; ++pass)
			EXPECT_EQ(views[pass], 0xFFFF) << "only the opaque, transparent and depth pre-pass entries are set";
	}
	// Packing the results counts them: this form returns the id alone and writes into the box it
	// was given. The shadow ids that the preparing steps had put in views are replaced, just as in
	// the engine's array.
	EXPECT_EQ(lua.run("local r = table.pack(qv.SubmitSceneToForwardPipeline(id, scene, rect, vs, fp, data, res, "
	                  "views, a, c, 0)) return r.n, r[1], entries(views)"),
	          "1, " + std::to_string(engine_id) + ", " + engine_views);
	EXPECT_EQ(a->prv_frame_hdr_fb.idx, prv) << "no flip";
	EXPECT_EQ(a->next_frame_hdr_fb.idx, next);

	expect({
	    {"local id, out = qv.SubmitSceneToPipeline(3, scene, rect, vs, fp, res, a, c, 1) "
	     "return math.type(id), id > 3, rawequal(out, views), getmetatable(out).__name",
	     "integer, true, false, SceneForwardPipelinePassViewId"},
	});
	// One flip swaps the two buffers, so the old next buffer is now the previous one. The stored
	// view is the one just rendered, ready to serve as history for the following frame.
	EXPECT_EQ(a->prv_frame_hdr_fb.idx, next) << "flipped after submitting";
	EXPECT_EQ(a->next_frame_hdr_fb.idx, prv);
	EXPECT_EQ(a->prv_view_state.view, vs.view);

	// The start wraps to 70000 - 65536 = 4464, and the returned id must lie beyond that and still
	// fit in 16 bits.
	EXPECT_EQ(lua.run("local id, out = qv.SubmitSceneToPipeline(70000, scene, rect, false, fp, res, a, c, 2, target, "
	                  "'aaa') return id > 4464 and id < 65536"),
	          "true");
	// The second flip brings the first buffer back to its old place.
	EXPECT_EQ(a->prv_frame_hdr_fb.idx, prv);
	// The false argument says that the field of view axis is not horizontal, which gives the ratio
	// (1, h / w), here 96 / 160 = 0.6. The rectangle is not square so that a wrong ratio shows.
	const qv::ViewState tall = scene.ComputeCurrentCameraViewState({1, 96.f / 160.f});
	EXPECT_EQ(Floats(a->prv_view_state.proj), Floats(tall.proj)) << "the camera at the aspect ratio (1, h / w)";

	// Render data of another scene: the submission skips what that scene cannot draw.
	EXPECT_EQ(lua.run("local other = qv.Scene() "
	                  "local n = qv.SubmitSceneToForwardPipeline(id, other, rect, vs, fp, data, res, views, a, c, 3) "
	                  "local m = qv.SubmitSceneToForwardPipeline(id, other, rect, vs, fp, data, res) "
	                  "return math.type(n), math.type(m)"),
	          "integer, integer");
	EXPECT_EQ(lua.run("qv.DestroyForwardPipelineAAA(a) return qv.IsValid(a)"), "false");
}

// The AAA chain from a script into a frame buffer: the sphere's shadow on the ground, and the script's grading
// of the compositing pass.
TEST_F(SceneForwardScripts, ASceneThroughTheAAAChainShowsItsShadowAndTheScriptsGrading) {
	Start(true);
	AddSphereOverGround(qv::LST_Map);
	// The texture has the size of the window, because the AAA targets follow the back buffer. The
	// fixture's 64 pixel target is not used here.
	bgfx::TextureHandle color = bgfx::createTexture2D(kWidth, kHeight, false, 1, bgfx::TextureFormat::RGBA8,
	                                                  BGFX_TEXTURE_RT | BGFX_SAMPLER_POINT | BGFX_SAMPLER_UVW_CLAMP);
	// The last argument hands the texture over to the frame buffer, so color must not be destroyed
	// separately.
	bgfx::FrameBufferHandle out = bgfx::createFrameBuffer(1, &color, true);
	ASSERT_TRUE(bgfx::isValid(out));
	gen_from_c_FrameBufferHandle(lua.L, &out, qv::bind::Copy);
	lua_setglobal(lua.L, "out");
	ASSERT_EQ(lua.run("c = qv.ForwardPipelineAAAConfig() a = qv.CreateForwardPipelineAAAFromAssets('core', c) "
	                  "frame = 0 return qv.IsValid(a)"),
	          "true");
	// Renders the given number of frames and then takes one picture, null unless exactly one
	// arrived. The frame number is a Lua global that keeps counting across calls, so a later call
	// continues the sequence and the history of the earlier one. As before, the next call replaces
	// the picture behind the returned pointer.
	auto shoot = [&](int frames) -> const ScreenShot * {
		for (int i = 0; i < frames; ++i) {
			EXPECT_EQ(lua.run("frame = frame + 1 qv.SubmitSceneToPipeline(0, scene, qv.IntRect(0, 0, " +
			                  std::to_string(kWidth) + ", " + std::to_string(kHeight) + "), true, fp, res, a, c, "
			                  "frame, out)"),
			          "");
			bgfx::frame();
		}
		screen_shots.shots.clear();
		bgfx::requestScreenShot(out, "aaa");
		bgfx::frame();
		return screen_shots.shots.size() == 1 ? &screen_shots.shots[0] : nullptr;
	};
	// The scripts pass true for a horizontal field of view axis, which matches the ratio (w / h,
	// 1). The lookup below needs the same camera to find the right pixels.
	const qv::ViewState camera = scene.ComputeCurrentCameraViewState({float(kWidth) / kHeight, 1});
	auto at = [&](const ScreenShot &shot, const qv::Vec3 &p) {
		const qv::Vec3 v = camera.view * p;
		const qv::Vec4 clip = camera.proj * qv::Vec4(v.x, v.y, v.z, 1);
		return shot.rgba(uint32_t((clip.x / clip.w * 0.5f + 0.5f) * kWidth),
		                 uint32_t((0.5f - clip.y / clip.w * 0.5f) * kHeight));
	};
	// Eight frames let the temporal history build up before the pixels are judged.
	const ScreenShot *shot = shoot(8);
	ASSERT_NE(shot, nullptr);
	// Stored by value, since it is compared with a pixel of the second picture after the first one
	// is gone.
	const std::array<uint8_t, 4> aside = at(*shot, {3, 0, 0});
	EXPECT_GT(Sum(aside), Sum(at(*shot, {0, 0, 0})) + 100) << "the ground under the sphere is in its shadow";

	// Changes the settings record the submissions already use, so the next frame picks it up
	// without creating the pipeline again. The first component shifts red by -0.25, and 0.25 * 255
	// is about 64 steps.
	ASSERT_EQ(lua.run("c.compositing_params1 = qv.Vec4(-0.25, 0, 0, 0)"), "");
	// One more frame is enough for the new grading to show, while the scene and its history stay
	// as they were.
	shot = shoot(1);
	ASSERT_NE(shot, nullptr);
	const std::array<uint8_t, 4> graded = at(*shot, {3, 0, 0});
	// Red must drop by 64 and green stay put, each within 6 steps to leave room for small changes
	// between frames. This shows that the first component acts on red and leaves green alone.
	EXPECT_NEAR(graded[0], aside[0] - 64, 6) << int(aside[0]);
	EXPECT_NEAR(graded[1], aside[1], 6);
	EXPECT_EQ(lua.run("qv.DestroyForwardPipelineAAA(a)"), "");
}

} // namespace
