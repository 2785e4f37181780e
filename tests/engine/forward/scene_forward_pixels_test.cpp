// Scenes submitted to the forward pipeline on OpenGL with the engine's pbr program: the shadows of both light
// slots as they show on a plane, and a transparent object blended over an opaque one.
#include <cmath>
#include <string>

#include "engine/forward/scene_forward_pipeline.h"
#include "foundation/math/projection.h"
#include "scene_forward_fixture.h"

namespace {

constexpr int kSize = 64;

int Sum(const std::array<uint8_t, 4> &c) { return c[0] + c[1] + c[2]; }

class SceneForwardPixels : public SceneForwardTest {
protected:
	void SetUp() override {
		SceneForwardTest::SetUp();
		if (!StartOpenGL())
			GTEST_SKIP() << "the kit has no OpenGL back end here";
		Mount();
		CreatePipeline(512);
		CreateTarget(kSize);
		white = &AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1});
		AddSquare("ground", 8, 0);
		scene.environment.ambient = {0.2f, 0.4f, 0.6f, 1};
	}

	// A square of side 2 h at height y, facing up.
	void AddSquare(const char *name, float h, float y) {
		AddModel(name, {{-h, y, -h}, {h, y, -h}, {h, y, h}, {-h, y, h}}, std::vector<qv::Vec3>(4, {0, 1, 0}),
		         {0, 1, 2, 0, 2, 3});
	}

	// The camera 13 units from the origin, looking at it from above and behind.
	void AddLookingCamera() { AddCamera({0, 5, -12}, {std::atan2(5.f, 12.f), 0, 0}, 0.1f, 100, 0.8f); }

	// Renders the scene into the target and keeps the picture.
	void Shoot() {
		ComputeWorld();
		screen_shots.shots.clear();
		uint16_t view_id = 0;
		qv::SceneForwardPipelinePassViewId views;
		qv::SubmitSceneToPipeline(view_id, scene, {0, 0, kSize, kSize}, true, *pipeline, *resources, views, target,
		                          "scene");
		bgfx::requestScreenShot(target, "scene");
		bgfx::frame();
		ASSERT_EQ(screen_shots.shots.size(), 1u);
		shot = &screen_shots.shots[0];
		EXPECT_TRUE(logged(qv::LL_Warning).empty()) << logged(qv::LL_Warning)[0];
	}

	// The pixel showing a world point.
	std::array<uint8_t, 4> At(const qv::Vec3 &p) {
		const qv::ViewState camera = scene.ComputeCurrentCameraViewState({1, 1});
		const qv::Vec3 v = camera.view * p;
		const qv::Vec4 clip = camera.proj * qv::Vec4(v.x, v.y, v.z, 1);
		const float x = (clip.x / clip.w * 0.5f + 0.5f) * kSize, y = (0.5f - clip.y / clip.w * 0.5f) * kSize;
		return shot->rgba(uint32_t(x), uint32_t(y));
	}

	const ScreenShot *shot = nullptr;
	qv::Material *white = nullptr;
	const std::array<uint8_t, 4> ambient = {51, 102, 153, 255};
};

// A sphere of radius 1 two units over the ground under a linear light shining straight down, seen 13 units
// away: the ground below it is in its shadow, the ground 3 units aside is not, in whichever slice both lie.
TEST_F(SceneForwardPixels, ALinearLightsShadowDarkensTheGroundBelowASphereInEachSlice) {
	AddSphere(1);
	AddObject("ground", *white, {0, 0, 0});
	AddObject("sphere", *white, {0, 2, 0});
	AddLookingCamera();
	const qv::gen_ref light = AddLinearLight(kDown, qv::LST_Map, {});
	const qv::gen_ref light_record = scene.GetNodeLightRef(light);

	const struct {
		int slice;
		qv::Vec4 split;
	} cases[] = {{0, {20, 40, 60, 80}}, {1, {5, 20, 40, 80}}, {2, {2, 5, 20, 80}}, {3, {1, 2, 5, 80}}};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "slice " << c.slice);
		scene.SetLightPSSMSplit(light_record, c.split);
		Shoot();
		const std::array<uint8_t, 4> below = At({0, 0, 0}), aside = At({3, 0, 0});
		EXPECT_EQ(below, ambient) << "in the shadow only the ambient light is left";
		EXPECT_GT(Sum(aside), Sum(ambient) + 200) << Sum(aside);
	}

	scene.SetLightShadowType(light_record, qv::LST_None);
	Shoot();
	EXPECT_EQ(At({0, 0, 0}), At({3, 0, 0})) << "without a shadow map the ground is lit alike";
	EXPECT_GT(Sum(At({0, 0, 0})), Sum(ambient) + 200);
}

// A spot light 6 units up shining down with a shadow map, a box of side 1 halfway down: the ground behind the
// box is dark, the ground 2 units aside inside the cone is lit.
TEST_F(SceneForwardPixels, ASpotLightsShadowMapDarkensTheGroundBehindABox) {
	AddCube("box", 0.5f);
	AddObject("ground", *white, {0, 0, 0});
	AddObject("box", *white, {0, 3, 0});
	AddLookingCamera();
	AddSpotLight({0, 6, 0}, kDown, qv::LST_Map, 0.5f, 0.6f, 1, 20);
	Shoot();
	EXPECT_EQ(At({0, 0, 0}), ambient);
	EXPECT_GT(Sum(At({2, 0, 0})), Sum(ambient) + 200);
	EXPECT_EQ(At({5, 0, 0}), ambient) << "outside the cone";
}

// Under a linear light from above (no ambient light), a red square of opacity 0.5 one unit over the white
// ground blends half and half with it.
TEST_F(SceneForwardPixels, ATransparentObjectBlendsOverTheOpaqueOneBehindIt) {
	qv::Material &glass = AddMaterial({1, 0, 0, 0.5f}, {1, 0.5f, 0, 1});
	glass.state = qv::ComputeRenderState(qv::BM_Alpha, qv::DT_Less, qv::FC_Disabled, false, true, true, true, true);
	AddSquare("glass", 1, 0);
	scene.environment.ambient = {0, 0, 0, 1};
	AddObject("ground", *white, {0, 0, 0});
	AddObject("glass", glass, {0, 1, 0});
	AddLookingCamera();
	AddLinearLight(kDown, qv::LST_None, {10, 50, 100, 500});
	Shoot();
	const std::array<uint8_t, 4> ground = At({3, 0, 0}), blended = At({0, 1, 0});
	EXPECT_GT(Sum(ground), 600) << "the ground beside the glass is lit white";
	EXPECT_NEAR(blended[0], ground[0], 3);
	for (int channel : {1, 2})
		EXPECT_NEAR(blended[channel], ground[channel] / 2, 3) << channel;
}

} // namespace
