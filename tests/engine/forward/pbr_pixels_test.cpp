// The engine's pbr program drawn on OpenGL through the forward pipeline's uniforms: how its light slots,
// cones, ranges and shadow maps show.
#include <algorithm>

#include "engine/render/kit_matrix.h"
#include "engine/render/model_display_list.h"
#include "engine/render/views.h"
#include "forward_fixture.h"
#include "foundation/math/projection.h"

namespace {

constexpr int kSize = 64;
constexpr float kExtent = 16; // world units across the top view
const std::array<uint8_t, 4> kBlack = {0, 0, 0, 255};

// Axes (1, 0, 0), (0, 0, 1) and a Z axis down (0, -1, 0), at height y: looks or shines straight down.
qv::Mat4 DownAt(float y) { return qv::Mat4(1, 0, 0, 0, 0, 1, 0, -1, 0, 0, y, 0); }

int Sum(const std::array<uint8_t, 4> &c) { return c[0] + c[1] + c[2]; }

// Clip space to texture space on this renderer.
qv::Mat4 TextureBias() {
	const qv::NDCInfos &ndc = qv::GetNDCInfos();
	const float h = ndc.homogeneous_depth ? 0.5f : 0.f;
	return qv::TranslationMat4({0.5f, 0.5f, h}) *
	       qv::ScaleMat4({0.5f, ndc.origin_bottom_left ? 0.5f : -0.5f, ndc.homogeneous_depth ? 0.5f : 1.f});
}

class PbrPixels : public ForwardTest {
protected:
	void SetUp() override {
		ForwardTest::SetUp();
		if (!StartOpenGL())
			GTEST_SKIP() << "the kit has no OpenGL back end here";
		Mount();
		CreatePipeline(256);
		CreateTarget(kSize);
	}

	// View 1 looks down on the origin from above, kExtent units across.
	void TopView() {
		qv::SetViewOrthographic(1, 0, 0, kSize, kSize, DownAt(10), 0.1f, 100, kExtent,
		                        BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, qv::Color::Black, 1, 0, {0, 0});
		bgfx::setViewFrameBuffer(1, target);
	}

	// The pixel x world units right of the view's centre.
	std::array<uint8_t, 4> At(float x) const {
		return shot->rgba(uint32_t(kSize / 2 + x * kSize / kExtent), kSize / 2);
	}

	void Update(const std::vector<qv::ForwardPipelineLight> &lights, const qv::Color &ambient,
	            const qv::ForwardPipelineShadowData &shadows = {}) {
		qv::UpdateForwardPipeline(*pipeline, shadows, ambient, qv::PrepareForwardPipelineLights(lights), {0, 0, {}},
		                          {kSize, kSize});
	}

	void Draw(bgfx::ViewId view, const std::vector<qv::ModelDisplayList> &lists, uint8_t config) {
		std::vector<qv::Mat4> matrices(lists.size(), qv::Mat4::Identity);
		qv::DrawModelDisplayLists(view, lists, config, pipeline->uniform_values, pipeline->uniform_textures, matrices,
		                          *resources);
	}

	// Runs the frame and keeps the target's picture.
	void Shoot() {
		bgfx::requestScreenShot(target, "forward");
		bgfx::frame();
		ASSERT_EQ(screen_shots.shots.size(), 1u);
		shot = &screen_shots.shots[0];
		EXPECT_TRUE(logged(qv::LL_Warning).empty()) << logged(qv::LL_Warning)[0];
	}

	qv::Material &White() { return AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1}); }

	const ScreenShot *shot = nullptr;
	const qv::Color ambient = {0.2f, 0.4f, 0.6f, 1}; // 51, 102, 153 in bytes
	const std::array<uint8_t, 4> ambient_bytes = {51, 102, 153, 255};
};

TEST_F(PbrPixels, ALinearLightAlongTheViewAxisLightsASphereMostAtItsCentre) {
	const uint16_t sphere = AddSphere(1);
	qv::SetViewPerspective(1, 0, 0, kSize, kSize, qv::TranslationMat4({0, 0, -4}), 0.1f, 100,
	                       qv::FovToZoomFactor(1.0f), BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, qv::Color::Black, 1, 0,
	                       {0, 0});
	bgfx::setViewFrameBuffer(1, target);
	// Shining along +Z, away from the camera: the sphere's near side faces it.
	Update({qv::MakeForwardPipelineLinearLight(qv::Mat4::Identity, {1, 1, 1}, {1, 1, 1}, qv::default_pssm_split, 1,
	                                           qv::FPST_None, 0)},
	       {0, 0, 0, 1});
	Draw(1, {{&White(), 0, sphere, 0}}, 1);
	Shoot();

	const std::array<uint8_t, 4> centre = shot->rgba(kSize / 2, kSize / 2);
	const int silhouette = int(kSize / 2 * std::tan(std::asin(0.25f)) / std::tan(0.5f)); // in pixels from the centre
	const std::array<uint8_t, 4> rim = shot->rgba(kSize / 2 + silhouette - 2, kSize / 2);
	EXPECT_GT(Sum(centre), Sum(rim) + 60) << "centre " << Sum(centre) << ", rim " << Sum(rim);
	EXPECT_GT(Sum(rim), 0) << "the rim still faces the light a little";
	EXPECT_EQ(shot->rgba(kSize / 2 + silhouette + 3, kSize / 2), kBlack) << "beyond the silhouette";
	EXPECT_EQ(shot->rgba(1, 1), kBlack);
}

// Ambient light alone: each material reflects it by its base colour (white materials cannot show it), in every
// forward configuration (with and without the shadow maps of slots 0 and 1; the AAA transparent pass uses them).
TEST_F(PbrPixels, TheAmbientLightTakesTheBaseColourOfTheSurface) {
	struct Case {
		qv::Vec4 base;
		std::array<int, 3> bytes; // 0.6 times the base colour
	} cases[] = {
	    {{0, 0, 0, 1}, {0, 0, 0}},          {{0.25f, 0.25f, 0.25f, 1}, {38, 38, 38}},
	    {{0.5f, 0.5f, 0.5f, 1}, {76, 76, 76}}, {{1, 1, 1, 1}, {153, 153, 153}},
	    {{1, 0.5f, 0, 1}, {153, 76, 0}},     {{0, 0.25f, 1, 1}, {0, 38, 153}},
	};
	const uint16_t plane = AddPlane(kExtent / 2);
	Update({}, {0.6f, 0.6f, 0.6f, 1});
	for (const Case &c : cases) {
		qv::Material &material = AddMaterial(c.base, {1, 0.5f, 0, 1});
		for (uint8_t config = 1; config <= 4; ++config) {
			SCOPED_TRACE(::testing::Message() << "base " << c.base.x << ", " << c.base.y << ", " << c.base.z
			                                  << ", configuration " << int(config));
			screen_shots.shots.clear();
			TopView();
			Draw(1, {{&material, 0, plane, 0}}, config);
			Shoot();
			const std::array<uint8_t, 4> shown = At(0);
			for (int k = 0; k < 3; ++k)
				EXPECT_NEAR(shown[k], c.bytes[k], 1) << "channel " << k;
		}
	}
}

TEST_F(PbrPixels, APointLightFadesOverItsRadiusLeavingTheAmbientColourBeyondIt) {
	const uint16_t plane = AddPlane(kExtent / 2);
	TopView();
	Update({qv::MakeForwardPipelinePointLight(qv::TranslationMat4({0, 1, 0}), {1, 1, 1}, {1, 1, 1}, 4, 1,
	                                          qv::FPST_None, 0)},
	       ambient);
	Draw(1, {{&White(), 0, plane, 0}}, 1);
	Shoot();

	EXPECT_GT(Sum(At(0)), Sum(At(2)) + 30) << Sum(At(0)) << " under the light, " << Sum(At(2)) << " 2 units off";
	EXPECT_GT(Sum(At(2)), Sum(ambient_bytes));
	for (float x : {4.f, 5.f, 7.5f})
		EXPECT_EQ(At(x), ambient_bytes) << x << " units off";
	EXPECT_EQ(At(-5), ambient_bytes);
}

TEST_F(PbrPixels, ASpotLightLightsInsideItsOuterConeOnly) {
	const uint16_t plane = AddPlane(kExtent / 2);
	TopView();
	// 3 units up: the inner cone meets the plane 0.93 units out, the outer one 1.64 units out.
	Update({qv::MakeForwardPipelineSpotLight(DownAt(3), {1, 1, 1}, {1, 1, 1}, 0, 0.3f, 0.5f, 1, qv::FPST_None, 0)},
	       ambient);
	Draw(1, {{&White(), 0, plane, 0}}, 1);
	Shoot();

	EXPECT_GT(Sum(At(0)), Sum(ambient_bytes) + 100);
	EXPECT_GT(Sum(At(0.5f)), Sum(At(1.25f))) << "fading between the cones";
	EXPECT_GT(Sum(At(1.25f)), Sum(ambient_bytes));
	for (float x : {2.f, 3.f, 6.f})
		EXPECT_EQ(At(x), ambient_bytes) << x << " units off";
}

// A square occluder half a unit wide, 1.5 units over the plane, drawn only into the shadow map; the light 3 units
// over the plane. Below the occluder only the ambient colour is left; outside its shadow the light reaches.
TEST_F(PbrPixels, ShadowMapsOfSlotsZeroAndOneDarkenWhatTheyHide) {
	struct Case {
		const char *what;
		bool spot;
	} cases[] = {{"slot 1, spot map", true}, {"slot 0, linear atlas", false}};
	const uint16_t plane = AddPlane(kExtent / 2);
	const uint16_t occluder = AddModel("occluder", {{-0.25f, 1.5f, -0.25f}, {0.25f, 1.5f, -0.25f},
	                                                {0.25f, 1.5f, 0.25f}, {-0.25f, 1.5f, 0.25f}},
	                                   std::vector<qv::Vec3>(4, {0, 1, 0}), {0, 1, 2, 0, 2, 3});
	qv::Material &white = White();
	const int n = pipeline->shadow_map_resolution;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		screen_shots.shots.clear();

		qv::ForwardPipelineShadowData shadows;
		qv::ForwardPipelineLight light;
		const char *map = c.spot ? "spot_shadow_map" : "linear_shadow_map";
		qv::Mat4 eye;
		qv::Mat44 projection;
		uint16_t y = 0;
		if (c.spot) {
			light = qv::MakeForwardPipelineSpotLight(DownAt(3), {1, 1, 1}, {1, 1, 1}, 0, 0.6f, 0.7f, 1, qv::FPST_Map,
			                                         0.002f);
			eye = light.world;
			projection = qv::ComputePerspectiveProjectionMatrix(0.5f, 10, qv::FovToZoomFactor(1.4f), {1, 1});
			shadows.spot_shadow_mtx = TextureBias() * (projection * qv::InverseFast(eye));
		} else {
			light = qv::MakeForwardPipelineLinearLight(DownAt(3), {1, 1, 1}, {1, 1, 1}, qv::default_pssm_split, 1,
			                                           qv::FPST_Map, 0.002f);
			eye = DownAt(20);
			projection = qv::ComputeOrthographicProjectionMatrix(0, 40, kExtent, {1, 1});
			// Slice 0 takes the atlas quadrant at texture (0, 0) and covers every view depth here.
			const qv::Mat4 crop = qv::ScaleMat4({0.5f, 0.5f, 1});
			for (qv::Mat44 &m : shadows.linear_shadow_mtx)
				m = (crop * TextureBias()) * (projection * qv::InverseFast(eye));
			shadows.linear_shadow_slice = {100, 200, 300, 400};
			y = qv::GetNDCInfos().origin_bottom_left ? uint16_t(n) : 0;
		}
		Update({light}, ambient, shadows);

		bgfx::setViewRect(0, 0, y, uint16_t(n), uint16_t(n));
		bgfx::setViewClear(0, BGFX_CLEAR_DEPTH, 0, 1.f, 0);
		bgfx::setViewTransform(0, qv::to_bgfx(qv::InverseFast(eye)).data(), qv::to_bgfx(projection).data());
		bgfx::setViewFrameBuffer(0, pipeline->framebuffers.at(map));
		Draw(0, {{&white, 0, occluder, 0}, {&white, 0, plane, 0}}, 9);
		TopView();
		Draw(1, {{&white, 0, plane, 0}}, c.spot ? 3 : 2);
		Shoot();

		EXPECT_EQ(At(0), ambient_bytes) << "under the occluder";
		for (float x : {1.f, 1.5f})
			EXPECT_GT(Sum(At(x)), Sum(ambient_bytes) + 100) << x << " units off";
	}
}

} // namespace
