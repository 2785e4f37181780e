// The AAA frame on OpenGL with the engine's shaders, 256 x 144, read back as floats: a still scene settles,
// reflections and bounced light show where they should, motion smears along its direction, bright light
// blooms, and the compositing formula holds.
#include <cmath>
#include <string>
#include <vector>

#include "engine/forward/scene_forward_pipeline_aaa.h"
#include "foundation/math/projection.h"
#include "scene_forward_fixture.h"

namespace {

// Both sides are even, so the passes created at half ratio work on 128 x 72. The output texture,
// Read and At share this pair, which keeps the index y * kW + x valid.
constexpr int kW = 256, kH = 144;

// Laid out as one RGBA32F pixel, because bgfx::readTexture writes straight into a vector of these.
// Another member or a different order would break the readback.
struct Texel {
	float r, g, b, a;
};

// A test fills the scene, adds a camera, sets config, runs Frames and then reads pixels with Read
// and At. The histories in aaa and the frame counter carry over from one Frame to the next within
// a test.
class AAAPixels : public SceneForwardTest {
protected:
	void SetUp() override {
		SceneForwardTest::SetUp();
		// Skipping here leaves aaa and output_fb at their defaults, and GoogleTest still calls
		// TearDown, which is why that checks output_fb before destroying it.
		if (!StartOpenGL())
			GTEST_SKIP() << "the kit has no OpenGL back end here";
		Mount();
		CreatePipeline(256);
		aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, kW, kH, bgfx::BackbufferRatio::Half,
		                                             bgfx::BackbufferRatio::Half);
		ASSERT_TRUE(qv::IsValid(aaa));
		// Without compositing the last view copies the frame as it is, so tests read unencoded
		// values unless they turn it on.
		config.use_compositing = false;
		// The texture is rendered to and then read by the CPU, and bgfx::readTexture needs the
		// read-back flag for that.
		const uint64_t flags = BGFX_TEXTURE_RT | BGFX_TEXTURE_READ_BACK | BGFX_SAMPLER_POINT | BGFX_SAMPLER_UVW_CLAMP;
		output = bgfx::createTexture2D(kW, kH, false, 1, bgfx::TextureFormat::RGBA32F, flags);
		// The last argument hands the texture to the frame buffer, so destroying output_fb frees
		// output as well.
		output_fb = bgfx::createFrameBuffer(1, &output, true);
		ASSERT_TRUE(bgfx::isValid(output_fb));
		scene.environment.ambient = {0.1f, 0.1f, 0.1f, 1};
		scene.canvas.color = {0, 0, 0, 1};
	}

	void TearDown() override {
		qv::DestroyForwardPipelineAAA(aaa);
		if (bgfx::isValid(output_fb))
			bgfx::destroy(output_fb);
		SceneForwardTest::TearDown();
	}

	// The camera 8 units from the origin, looking at it from above and behind.
	void AddLookingCamera() { AddCamera({0, 4, -7}, {std::atan2(4.f, 7.f), 0, 0}, 0.1f, 100, 0.8f); }

	// One frame through the pipeline form into the output, the world brought up to date first.
	void Frame() {
		ComputeWorld();
		uint16_t view_id = 0;
		qv::SceneForwardPipelinePassViewId views;
		// Prepared runs while the arguments are evaluated, before the submission starts. Both work
		// on the same view_id and views, so the submission goes on from the ids the preparations
		// leave.
		qv::SubmitSceneToForwardPipeline(view_id, scene, {0, 0, kW, kH}, Camera(), *pipeline,
		                                 Prepared(view_id, views), *resources, views, aaa, config, frame, kW, kH,
		                                 output_fb, "scene");
		// This form of the submission does not flip. Without this call the next frame would find
		// neither this frame's picture nor its camera as the previous ones.
		aaa.Flip(Camera());
		bgfx::frame();
		// The counter selects the noise, the jitter and which history is written, so it keeps
		// growing across the cases of a test.
		++frame;
	}

	void Frames(int n) {
		for (int i = 0; i < n; ++i)
			Frame();
	}

	qv::ViewState Camera() { return scene.ComputeCurrentCameraViewState(qv::ComputeAspectRatioX(kW, kH)); }

	// Returns the member, not a copy, so the result holds until the next call, which starts again
	// from empty data.
	const qv::SceneForwardPipelineRenderData &Prepared(uint16_t &view_id, qv::SceneForwardPipelinePassViewId &views) {
		data = {};
		qv::PrepareSceneForwardPipelineCommonRenderData(view_id, scene, data, *pipeline, *resources, views, "scene");
		qv::PrepareSceneForwardPipelineViewDependentRenderData(view_id, Camera(), scene, data, *pipeline, *resources,
		                                                       views, "scene");
		return data;
	}

	// The output of the last frame, rows from the bottom.
	std::vector<Texel> Read() {
		// Starting from -1 makes pixels that the readback never filled differ from black ones.
		std::vector<Texel> texels(size_t(kW) * kH, Texel{-1, -1, -1, -1});
		// The call only queues the copy and returns the frame number at which the data is there.
		// The vector must stay alive until then, so the loop runs frames until that number, eight
		// at most. They submit no views and leave the frame counter alone.
		const uint32_t ready = bgfx::readTexture(output, texels.data());
		for (int i = 0; i < 8 && bgfx::frame() < ready; ++i) {
		}
		return texels;
	}

	// The pixel showing a world point, in the rows of Read.
	static Texel At(const std::vector<Texel> &texels, const qv::ViewState &camera, const qv::Vec3 &p) {
		// Projects the point without jitter, divides by w and maps -1..1 to pixels: (0.5, -0.5)
		// gives x = 192 and y = 36.
		const qv::Vec3 v = camera.view * p;
		const qv::Vec4 clip = camera.proj * qv::Vec4(v.x, v.y, v.z, 1);
		const int x = int((clip.x / clip.w * 0.5f + 0.5f) * kW), y = int((clip.y / clip.w * 0.5f + 0.5f) * kH);
		EXPECT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH) << x << ", " << y;
		// A failed EXPECT does not leave the function, so the clamp keeps the index inside the
		// vector for a point off the screen.
		return texels[size_t(std::clamp(y, 0, kH - 1)) * kW + size_t(std::clamp(x, 0, kW - 1))];
	}

	qv::ForwardPipelineAAA aaa;
	qv::ForwardPipelineAAAConfig config;
	qv::SceneForwardPipelineRenderData data;
	bgfx::TextureHandle output = BGFX_INVALID_HANDLE;
	bgfx::FrameBufferHandle output_fb = BGFX_INVALID_HANDLE;
	int frame = 0;
};

TEST_F(AAAPixels, AStillSceneSettlesWithoutNaN) {
	qv::Material &white = AddMaterial({0.8f, 0.8f, 0.8f, 1}, {1, 0.5f, 0, 1});
	AddSphere(1, 16, 24);
	AddPlane(6);
	AddObject("plane", white, {0, 0, 0});
	AddObject("sphere", white, {0, 1, 0});
	AddLookingCamera();
	AddLinearLight({1.1f, 0.4f, 0}, qv::LST_Map, {10, 50, 100, 500}, 1);
	Frames(40);
	// One running mean per colour channel for each group of eight frames. Averaging evens out the
	// changes from frame to frame, so what remains is slow drift.
	std::vector<double> sums[2] = {std::vector<double>(size_t(kW) * kH * 3), std::vector<double>(size_t(kW) * kH * 3)};
	int nans = 0;
	for (int half = 0; half < 2; ++half)
		for (int i = 0; i < 8; ++i) {
			Frame();
			const std::vector<Texel> texels = Read();
			for (size_t t = 0; t < texels.size(); ++t) {
				const Texel &c = texels[t];
				// Counted apart because the comparison below would miss them: std::max(worst, NaN)
				// returns worst.
				nans += std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a);
				sums[half][t * 3] += c.r / 8;
				sums[half][t * 3 + 1] += c.g / 8;
				sums[half][t * 3 + 2] += c.b / 8;
			}
		}
	EXPECT_EQ(nans, 0);
	double worst = 0;
	// Values are cut at 1 first, so 2.5 against 3 counts as no difference.
	for (size_t i = 0; i < sums[0].size(); ++i)
		worst = std::max(worst, std::abs(std::min(sums[0][i], 1.0) - std::min(sums[1][i], 1.0)));
	EXPECT_LE(worst, 2.0 / 255) << "the averages of frames 40 to 47 and 48 to 55 differ";
	// Something was drawn and lit.
	const Texel lit = At(Read(), Camera(), {3, 0, -2});
	// The point lies on the floor, clear of the sphere. The ambient light is only 0.1, so 0.3
	// needs light from elsewhere.
	EXPECT_GT(lit.r, 0.3f);
}

TEST_F(AAAPixels, AMirrorFloorReflectsTheBoxStandingOnIt) {
	qv::Material &mirror = AddMaterial({1, 1, 1, 1}, {1, 0, 1, 1});
	qv::Material &red = AddMaterial({1, 0, 0, 1}, {1, 1, 0, 1});
	// No light is added here, so the box's own colour is what makes it bright enough to be
	// reflected.
	qv::SetMaterialValue(red, "uSelfColor", qv::Vec4(1, 0, 0, 1));
	AddCube("box", 0.5f);
	AddPlane(6);
	AddObject("plane", mirror, {0, 0, 0});
	AddObject("box", red, {0, 0.5f, 0});
	AddLookingCamera();
	config.debug_buffer = qv::FPAAADB_SSR;
	// The debug buffer is shown by the compositing view alone; the plain copy would show the frame
	// instead.
	config.use_compositing = true;
	config.max_distance = 2; // rays of a few steps per unit: the box stands close
	Frames(8);
	const std::vector<Texel> texels = Read();
	const qv::ViewState camera = Camera();
	// The box's near face is at z = -0.5, so the first point lies 0.1 in front of it and its
	// mirrored ray hits red. From x = 3 the ray passes the box.
	const Texel below = At(texels, camera, {0, 0, -0.6f}), aside = At(texels, camera, {3, 0, -0.6f});
	EXPECT_GT(below.r, 0.1f);
	EXPECT_GT(below.r, 2 * below.g) << below.r << " " << below.g;
	EXPECT_LT(aside.r, 0.05f) << "nothing stands there to reflect";
}

TEST_F(AAAPixels, AWhiteFloorTakesTheColourOfALitRedWallBesideIt) {
	qv::Material &white = AddMaterial({1, 1, 1, 1}, {1, 1, 0, 1});
	qv::Material &red = AddMaterial({1, 0, 0, 1}, {1, 1, 0, 1});
	qv::SetMaterialValue(red, "uSelfColor", qv::Vec4(2, 0, 0, 1));
	AddCube("wall", 1);
	AddPlane(6);
	AddObject("plane", white, {0, 0, 0});
	// The scale turns the cube of side 2 into a thin wall with x from -1.6 to -1.4, y from 0 to 2
	// and z from -2 to 2.
	AddObject("wall", red, {-1.5f, 1, 0}, {0, 0, 0}, {0.1f, 1, 2});
	AddLookingCamera();
	AddLinearLight({1.2f, 0.5f, 0}, qv::LST_None, {10, 50, 100, 500});
	config.debug_buffer = qv::FPAAADB_SSGI;
	config.use_compositing = true;
	config.max_distance = 3;
	Frames(12);
	const std::vector<Texel> texels = Read();
	const qv::ViewState camera = Camera();
	// The near point is 0.3 from the wall's face at x = -1.4. The far one is 4.9 away, beyond the
	// max_distance of 3.
	const Texel near = At(texels, camera, {-1.1f, 0, -0.5f}), far = At(texels, camera, {3.5f, 0, -0.5f});
	EXPECT_GT(near.r, near.g * 1.2f) << near.r << " " << near.g;
	EXPECT_NEAR(far.r, far.g, 0.02f + 0.1f * far.g) << "far from the wall the bounce is neutral";
}

// Each pixel gathers along its own velocity: a box moved along x spreads its colour over its edges across x,
// its edges across y stay sharp, and a still box keeps every edge.
TEST_F(AAAPixels, AMovingBoxSmearsAlongItsMotionAndAStillOneDoesNot) {
	qv::Material &bright = AddMaterial({0, 0, 0, 1}, {1, 1, 0, 1});
	qv::SetMaterialValue(bright, "uSelfColor", qv::Vec4(1, 1, 1, 1));
	AddCube("box", 0.5f);
	const qv::gen_ref box = AddObject("box", bright, {0, 0.5f, 0});
	// The camera looks straight along Z at the box's height, so motion along x stays horizontal on
	// the screen.
	AddCamera({0, 0.5f, -6}, {0, 0, 0}, 0.1f, 100, 0.8f);
	config.temporal_aa_weight = 1; // no history: what spreads is the motion blur's alone
	scene.environment.ambient = {0, 0, 0, 1};

	const struct {
		float step;
		bool smears;
	} cases[] = {{0.f, false}, {0.4f, true}};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "step " << c.step);
		const qv::gen_ref transform = scene.GetNodeTransformRef(box);
		scene.SetTransformPos(transform, {0, 0.5f, 0});
		// Two frames at rest make the previous position the start, so the single frame after the
		// move sees exactly c.step of motion.
		Frames(2);
		scene.SetTransformPos(transform, {c.step, 0.5f, 0});
		Frame();
		const std::vector<Texel> texels = Read();
		const qv::ViewState camera = Camera();
		// Just inside the trailing (left) edge, and as far inside the top edge.
		const Texel trailing = At(texels, camera, {c.step - 0.45f, 0.5f, -0.5f});
		// The top edge is at y = 1, so this is 0.05 inside it, as trailing is 0.05 inside the left
		// edge at c.step - 0.5.
		const Texel top = At(texels, camera, {c.step, 0.95f, -0.5f});
		const Texel centre = At(texels, camera, {c.step, 0.5f, -0.5f});
		EXPECT_GT(centre.r, 0.9f);
		EXPECT_GT(top.r, 0.9f) << "nothing moves along y";
		if (c.smears)
			EXPECT_LT(trailing.r, 0.8f);
		else
			EXPECT_GT(trailing.r, 0.9f);
		// Outside the box nothing moves: the blur leaves the background as it is.
		EXPECT_LT(At(texels, camera, {c.step, 1.2f, -0.5f}).r, 0.01f);
	}
}

TEST_F(AAAPixels, ABrightSphereBloomsAroundItUnlessTheIntensityIsZero) {
	qv::Material &glow = AddMaterial({0, 0, 0, 1}, {1, 1, 0, 1});
	qv::SetMaterialValue(glow, "uSelfColor", qv::Vec4(50, 50, 50, 1));
	AddSphere(0.5f, 12, 16);
	AddObject("sphere", glow, {0, 1, 0});
	AddLookingCamera();
	scene.environment.ambient = {0, 0, 0, 1};
	// With the history and the motion blur off and no ambient light, what shows beside the sphere
	// comes from the bloom.
	config.temporal_aa_weight = 1;
	config.motion_blur = 0;
	for (float intensity : {0.1f, 0.f}) {
		SCOPED_TRACE(testing::Message() << "intensity " << intensity);
		config.bloom_intensity = intensity;
		Frames(2);
		// 0.9 from the axis of a sphere of radius 0.5, so the background is sampled, not the
		// sphere.
		const Texel around = At(Read(), Camera(), {0.9f, 1, 0});
		if (intensity > 0)
			EXPECT_GT(around.r, 0.05f);
		else
			EXPECT_LT(around.r, 0.01f);
	}
}

TEST_F(AAAPixels, CompositingExposesEncodesAndGradesAFlatColour) {
	const float c[3] = {204 / 255.f, 102 / 255.f, 51 / 255.f};
	// The scene has no objects, so the canvas colour fills the picture and any pixel would do.
	scene.canvas.color = {c[0], c[1], c[2], 1};
	AddLookingCamera();
	config.use_compositing = true;
	config.bloom_intensity = 0;
	config.exposure = 1.5f;
	config.gamma = 2.f;
	config.compositing_params0 = {0.5f, 0, -0.25f, 0};
	config.compositing_params1 = {0.02f, 0.03f, 0, 0};
	config.compositing_params2 = {0.3f, 0, 0, 0};
	Frames(2);
	const Texel got = Read()[size_t(kH / 2) * kW + kW / 2];
	float rgb[3];
	for (int i = 0; i < 3; ++i) {
		const float gain = i == 0 ? 0.5f : i == 2 ? -0.25f : 0.f, offset = i == 0 ? 0.02f : i == 1 ? 0.03f : 0.f;
		// Exposure, then the power 1 / gamma, then gain and offset. For red, 1 - exp(-0.8 * 1.5) =
		// 0.699, its root is 0.836, and times 1.5 plus 0.02 it is 1.274.
		rgb[i] = std::pow(1 - std::exp(-c[i] * 1.5f), 0.5f) * (1 + gain) + offset;
	}
	const float luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
	// Moves each channel away from the luma by 1 + 0.3. With a luma of 0.800, red becomes 0.800 +
	// 0.474 * 1.3 = 1.416, a value above 1 that only a float output can hold.
	const float want[3] = {luma + (rgb[0] - luma) * 1.3f, luma + (rgb[1] - luma) * 1.3f, luma + (rgb[2] - luma) * 1.3f};
	EXPECT_NEAR(got.r, want[0], 2 / 255.f);
	EXPECT_NEAR(got.g, want[1], 2 / 255.f);
	EXPECT_NEAR(got.b, want[2], 2 / 255.f);
	EXPECT_EQ(got.a, 1.f);

	// Without grading: only the exposure and the encoding.
	config.compositing_params0 = config.compositing_params1 = config.compositing_params2 = {0, 0, 0, 0};
	// One frame is enough, since these settings act in the last view and the flat colour stays the
	// same.
	Frames(1);
	const Texel plain = Read()[size_t(kH / 2) * kW + kW / 2];
	EXPECT_NEAR(plain.g, std::pow(1 - std::exp(-c[1] * 1.5f), 0.5f), 2 / 255.f);
}

} // namespace
