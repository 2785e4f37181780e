// A scene submitted to the forward pipeline from a script: the pass view ids of the step-by-step path and of the
// one-call submission, the argument messages, and the pixels of a lit scene on OpenGL.
#include <array>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <utility>

#include "binding/bind_Lua.h"
#include "engine/forward/scene_forward_fixture.h"
#include "lua_harness.h"

namespace {

constexpr int kSize = 64;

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
		Mount();
		CreatePipeline(512);
		CreateTarget(kSize);
		white = &AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1});
		AddModel("ground", {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8}}, std::vector<qv::Vec3>(4, {0, 1, 0}),
		         {0, 1, 2, 0, 2, 3});
		AddSphere(1);
		lua.open("qv", luaopen_quorvel);
		gen_from_c_Scene(lua.L, &scene, qv::bind::NonOwning);
		lua_setglobal(lua.L, "scene");
		gen_from_c_ForwardPipeline(lua.L, pipeline.get(), qv::bind::NonOwning);
		lua_setglobal(lua.L, "fp");
		gen_from_c_PipelineResources(lua.L, resources.get(), qv::bind::NonOwning);
		lua_setglobal(lua.L, "res");
		gen_from_c_FrameBufferHandle(lua.L, &target, qv::bind::Copy);
		lua_setglobal(lua.L, "target");
		log.lines.clear();
	}
	void TearDown() override {
		lua.close();
		SceneForwardTest::TearDown();
	}
	void expect(std::initializer_list<std::pair<std::string, std::string>> cases) {
		for (const auto &[chunk, expected] : cases)
			EXPECT_EQ(lua.run(chunk.c_str()), expected) << chunk;
	}

	// A white sphere two units over the ground, a camera looking at it from above and behind.
	void AddSphereOverGround(qv::LightShadowType shadow) {
		AddObject("ground", *white, {0, 0, 0});
		AddObject("sphere", *white, {0, 2, 0});
		AddCamera({0, 5, -12}, {std::atan2(5.f, 12.f), 0, 0}, 0.1f, 100, 0.8f);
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
	AddSpotLight({0, 6, 0}, kDown, qv::LST_Map, 0.5f, 0.6f);
	ComputeWorld();
	ASSERT_EQ(lua.run(kEntries), "");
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

TEST_F(SceneForwardScripts, FogAndLightsComeFromTheScene) {
	Start(false);
	AddSphereOverGround(qv::LST_None);
	AddSpotLight({0, 6, 0}, kDown, qv::LST_None, 0.5f, 0.6f);
	scene.environment.fog_near = 2;
	scene.environment.fog_far = 30;
	scene.environment.fog_color = qv::Color::Red;
	expect({
	    {"f = qv.GetSceneForwardPipelineFog(scene) return f.near, f.far, f.color.r, getmetatable(f).__name",
	     "2.0, 30.0, 1.0, ForwardPipelineFog"},
	    {"l = qv.GetSceneForwardPipelineLights(scene) return l:size(), l:at(0).type, l:at(1).type",
	     "2, " + std::to_string(int(qv::FPLT_Linear)) + ", " + std::to_string(int(qv::FPLT_Spot))},
	});
	scene.environment.fog_near = 5;
	EXPECT_EQ(lua.run("return f.near"), "2.0") << "the fog box owns a copy";
}

TEST_F(SceneForwardScripts, ArgumentsAreCheckedInDeclarationOrder) {
	Start(false);
	AddSphereOverGround(qv::LST_None);
	qv::Pipeline plain;
	gen_from_c_Pipeline(lua.L, &plain, qv::bind::NonOwning);
	lua_setglobal(lua.L, "plain");
	ASSERT_EQ(lua.run("views = qv.SceneForwardPipelinePassViewId() data = qv.SceneForwardPipelineRenderData() "
	                  "rect = qv.IntRect(0, 0, 64, 64) vs = scene:ComputeCurrentCameraViewState(qv.Vec2(1, 1))"),
	          "");
	const std::string submit = "error: incorrect type for argument ";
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
}

// A script renders the scene into the target; the ground under the sphere is in its shadow only with a map.
TEST_F(SceneForwardScripts, ASubmittedLitSceneShowsTheShadowOfItsObject) {
	Start(true);
	AddSphereOverGround(qv::LST_Map);
	auto shoot = [&]() -> const ScreenShot * {
		screen_shots.shots.clear();
		EXPECT_EQ(lua.run("qv.SubmitSceneToPipeline(0, scene, qv.IntRect(0, 0, 64, 64), true, fp, res, target)"), "");
		bgfx::requestScreenShot(target, "scene");
		bgfx::frame();
		return screen_shots.shots.size() == 1 ? &screen_shots.shots[0] : nullptr;
	};
	const qv::ViewState camera = scene.ComputeCurrentCameraViewState({1, 1});
	auto at = [&](const ScreenShot &shot, const qv::Vec3 &p) {
		const qv::Vec3 v = camera.view * p;
		const qv::Vec4 clip = camera.proj * qv::Vec4(v.x, v.y, v.z, 1);
		return shot.rgba(uint32_t((clip.x / clip.w * 0.5f + 0.5f) * kSize),
		                 uint32_t((0.5f - clip.y / clip.w * 0.5f) * kSize));
	};
	const ScreenShot *shot = shoot();
	ASSERT_NE(shot, nullptr);
	const int below = Sum(at(*shot, {0, 0, 0})), aside = Sum(at(*shot, {3, 0, 0}));
	EXPECT_GT(aside, below + 200) << below << " " << aside;
	EXPECT_GT(Sum(at(*shot, {0, 3, 0})), Sum(at(*shot, {0, 2, -1})) + 100) << "lit from above, not from the front";

	scene.SetLightShadowType(scene.GetNodeLightRef(light), qv::LST_None);
	shot = shoot();
	ASSERT_NE(shot, nullptr);
	EXPECT_EQ(at(*shot, {0, 0, 0}), at(*shot, {3, 0, 0})) << "without a shadow map the ground is lit alike";
}

} // namespace
