// The AAA frame on the Noop renderer: its views in order for each arrangement of ratios, what the scene
// passes, histories and final view are given, and who flips.
#include <functional>
#include <string>
#include <vector>

#include "engine/forward/scene_forward_pipeline_aaa.h"
#include "foundation/math/projection.h"
#include "scene_forward_fixture.h"

namespace {

using Ratio = bgfx::BackbufferRatio::Enum;
using Views = qv::SceneForwardPipelinePassViewId;
using qv::kit::RecordedDraw;
// Half and Equal are the two ratios the tests combine, for the SSGI and the SSR separately.
constexpr Ratio kEqual = bgfx::BackbufferRatio::Equal, kHalf = bgfx::BackbufferRatio::Half;
// The id that an entry of Views holds when its pass has no view.
constexpr uint16_t kNone = 0xFFFF;
constexpr int kW = 1280, kH = 720;

// Gives the first uniform of that name, or an empty vector when the draw set none, so a comparison
// with real values fails instead of reading out of range.
std::vector<float> UniformValues(const RecordedDraw &draw, const std::string &name) {
	for (const qv::kit::RecordedUniform &u : draw.uniforms)
		if (u.name == name)
			return u.values;
	return {};
}

// The texture a draw bound to that sampler, or an invalid one.
bgfx::TextureHandle TextureAt(const RecordedDraw &draw, const std::string &sampler, uint8_t *stage = nullptr) {
	for (const qv::kit::RecordedTexture &t : draw.textures)
		if (t.sampler_name == sampler) {
			// The stage is written on a match only; after a miss the caller's variable keeps its
			// old value.
			if (stage)
				*stage = t.stage;
			return t.texture;
		}
	// An unbound sampler and one bound to an invalid handle give the same result, so a test
	// expecting an invalid handle accepts both.
	return BGFX_INVALID_HANDLE;
}

// Each test calls Create for a pair of ratios, then Run for a frame, and looks at what the kit
// recorded through Id and Draw. The scene has an opaque and a blended plane, so both scene passes
// have something to draw. Nothing moves, so the world and the camera are computed once in SetUp.
class AAAFrameTest : public SceneForwardTest {
protected:
	void SetUp() override {
		SceneForwardTest::SetUp();
		StartNoop();
		Mount();
		CreatePipeline(256);
		white = &AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1});
		glass = &AddMaterial({1, 0, 0, 0.5f}, {1, 0.5f, 0, 1});
		// Alpha blending is what sends this plane to the transparent pass rather than the opaque
		// one.
		glass->state = qv::ComputeRenderState(qv::BM_Alpha, qv::DT_Less, qv::FC_Disabled, false, true, true, true, true);
		AddPlane(2);
		AddObject("plane", *white, {0, 0, 0});
		AddObject("plane", *glass, {0, 1, 0});
		AddCamera({0, 3, -6}, {0.5f, 0, 0});
		AddLinearLight(kDown, qv::LST_Map, {10, 50, 100, 500});
		ComputeWorld();
		camera = scene.ComputeCurrentCameraViewState(qv::ComputeAspectRatioX(kW, kH));
	}

	void TearDown() override {
		qv::DestroyForwardPipelineAAA(aaa);
		SceneForwardTest::TearDown();
	}

	void Create(Ratio ssgi, Ratio ssr) {
		// Frees the pipeline of an earlier call, or the empty one of the first call, so a test can
		// go through several ratios. Handles copied from aaa before this are stale afterwards.
		qv::DestroyForwardPipelineAAA(aaa);
		aaa = qv::CreateForwardPipelineAAAFromAssets("core", config, kW, kH, ssgi, ssr);
		ASSERT_TRUE(qv::IsValid(aaa));
	}

	// One frame of the AAA submission from view 10 on, after both preparations; the names of its views.
	std::vector<std::string> Run(int frame, const qv::Rect<int> &rect = {0, 0, kW, kH},
	                             bgfx::FrameBufferHandle target = BGFX_INVALID_HANDLE, const char *name = "scene") {
		qv::SceneForwardPipelineRenderData data;
		// The preparations count their views from 0 and the submission from 10. The names and Id
		// then skip the shadow views by their id, which works as long as the preparations need no
		// more than ten.
		uint16_t prepared = 0;
		qv::PrepareSceneForwardPipelineCommonRenderData(prepared, scene, data, *pipeline, *resources, views, name);
		qv::PrepareSceneForwardPipelineViewDependentRenderData(prepared, camera, scene, data, *pipeline, *resources,
		                                                       views, name);
		// Set back on each run; afterwards it is one past the last view of the frame, which the
		// tests use to find the final view.
		view_id = first;
		qv::SubmitSceneToForwardPipeline(view_id, scene, rect, camera, *pipeline, data, *resources, views, aaa, config,
		                                 frame, kW, kH, target, name);
		bgfx::frame();
		std::vector<std::string> names;
		// The rfind with position 0 tests for a prefix. The bloom views have different names, and
		// folding them into one lets Expected list them by number alone.
		for (const qv::kit::View &v : last().views)
			if (v.id >= first)
				names.push_back(v.name.rfind("Bloom ", 0) == 0 ? "Bloom" : v.name);
		return names;
	}

	// The id of the n-th view of that name in the last frame.
	uint16_t Id(const std::string &name, int n = 0) {
		for (const qv::kit::View &v : last().views)
			if (v.id >= first && v.name == name && n-- == 0)
				return v.id;
		ADD_FAILURE() << "no view " << name;
		return 0;
	}

	const RecordedDraw &Draw(uint16_t id, size_t i = 0) {
		const qv::kit::View *v = recorded_view(id);
		// Static, so the reference returned after a failure stays valid and the test can go on.
		static const RecordedDraw none{};
		if (!v || v->num_draws <= i) {
			ADD_FAILURE() << "view " << id << " has no draw " << i;
			return none;
		}
		return last().draws[v->first_draw + i];
	}

	uint32_t Variant(const qv::Material &m, uint8_t config_index) const {
		// The program table holds ten configurations for each material variant, so variant 1 with
		// configuration 6 is entry 16.
		return resources->programs.Get(pbr).programs[size_t(m.variant) * 10 + config_index].handle.idx;
	}

	// Builds the list from the ratios: a Downsample when either effect runs below full size, and
	// an Upsample after each effect that does.
	static std::vector<std::string> Expected(Ratio ssgi, Ratio ssr, bool dof) {
		std::vector<std::string> names = {"Attribute buffers: scene"};
		if (ssgi != kEqual || ssr != kEqual)
			names.push_back("Downsample");
		names.push_back("HiZ copy");
		// The pyramid starts at half size only when both effects are at half. A width of 640
		// halves nine times to reach 1, and 1280 ten times.
		const int levels = ssgi != kEqual && ssr != kEqual ? 9 : 10;
		for (int i = 1; i <= levels; ++i)
			names.push_back("HiZ level " + std::to_string(i));
		names.insert(names.end(), {"SSGI", "Temporal accumulation"});
		names.insert(names.end(), 6, "AAA blur");
		if (ssgi != kEqual)
			names.push_back("Upsample");
		names.insert(names.end(), {"SSR", "Temporal accumulation"});
		if (ssr != kEqual)
			names.push_back("Upsample");
		names.insert(names.end(), {"Opaque pass: scene", "Transparent pass: scene", "TAA", "Motion Blur"});
		names.insert(names.end(), 10, "Bloom");
		if (dof)
			names.push_back("DoF");
		names.push_back("Final compositing to back buffer");
		return names;
	}

	qv::Material *white = nullptr, *glass = nullptr;
	qv::ViewState camera;
	qv::ForwardPipelineAAA aaa;
	qv::ForwardPipelineAAAConfig config;
	Views views;
	// Fixed above the ids of the preparations' views; Run, Id and the expected view ids depend on
	// it.
	static constexpr uint16_t first = 10;
	uint16_t view_id = 0;
};

TEST_F(AAAFrameTest, TheViewsRunInTheirOrderForEachArrangementOfRatios) {
	const struct {
		Ratio ssgi, ssr;
		float dof;
		// The totals are written out so that a mistake in Expected cannot hide. Both at half gives
		// 39, both equal loses the Downsample and two Upsamples but gains a HiZ level, making 37.
		size_t count;
	} cases[] = {{kHalf, kHalf, 0, 39}, {kEqual, kEqual, 0, 37}, {kHalf, kEqual, 0, 39}, {kHalf, kHalf, 2, 40}};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "ratios " << c.ssgi << " " << c.ssr << ", dof " << c.dof);
		Create(c.ssgi, c.ssr);
		config.dof_focus_length = c.dof;
		const std::vector<std::string> names = Run(0);
		EXPECT_EQ(names, Expected(c.ssgi, c.ssr, c.dof != 0));
		EXPECT_EQ(names.size(), c.count);
		// The id advances by exactly the number of views, so the frame takes one id per view and
		// leaves no gaps.
		EXPECT_EQ(view_id, first + c.count);
		// The light casts a shadow, yet its slots read kNone: after the submission only the
		// opaque, transparent and attribute passes have an id.
		EXPECT_EQ(views, (Views{Id("Opaque pass: scene"), Id("Transparent pass: scene"), kNone, kNone, kNone, kNone,
		                        kNone, first}));
	}
}

TEST_F(AAAFrameTest, HalfSSGIWithEqualSSRDownsamplesForSSGIAloneAndBuildsHiZAtFullSize) {
	Create(kHalf, kEqual);
	// The rectangle is half the output's size, so the widths below show that the views follow the
	// rectangle: 320 at half ratio and 640 at full.
	Run(0, {0, 0, 640, 360});
	EXPECT_EQ(recorded_view(Id("Downsample"))->rect.width, 320);
	const RecordedDraw &ssgi = Draw(Id("SSGI"));
	EXPECT_EQ(TextureAt(ssgi, "u_attr0").idx, aaa.downsample.attr0.handle.idx);
	EXPECT_EQ(TextureAt(ssgi, "u_color").idx, aaa.downsample.color.handle.idx);
	EXPECT_EQ(recorded_view(Id("SSGI"))->rect.width, 320);
	const RecordedDraw &ssr = Draw(Id("SSR"));
	EXPECT_EQ(TextureAt(ssr, "u_attr0").idx, aaa.attr0.handle.idx);
	// The SSR runs at full size here, so it reads the previous frame's colour directly and not the
	// downsampled copy.
	EXPECT_EQ(TextureAt(ssr, "u_color").idx, bgfx::getTexture(aaa.prv_frame_hdr_fb, 0).idx);
	EXPECT_EQ(recorded_view(Id("SSR"))->rect.width, 640);
	EXPECT_EQ(recorded_view(Id("Upsample"))->frame_buffer.idx, aaa.ssgi_output_fb.idx);
	// HiZ reads the full-size attributes.
	const qv::kit::View *copy = recorded_view(Id("HiZ copy"));
	ASSERT_NE(copy, nullptr);
	ASSERT_GE(copy->num_dispatches, 1u);
	const qv::kit::RecordedDispatch &d = last().dispatches[copy->first_dispatch];
	ASSERT_FALSE(d.textures.empty());
	EXPECT_EQ(d.textures[0].texture.idx, aaa.attr0.handle.idx);
	// The opaque pass lights from the SSGI output and this frame's SSR history.
	const RecordedDraw &opaque = Draw(Id("Opaque pass: scene"));
	EXPECT_EQ(TextureAt(opaque, "uSSIrradianceMap").idx, aaa.ssgi_output.handle.idx);
	// At full ratio the SSR needs no upsampling, so the opaque pass takes the accumulated history
	// itself, entry 0 for frame 0.
	EXPECT_EQ(TextureAt(opaque, "uSSRadianceMap").idx, aaa.ssr_history[0].handle.idx);
}

TEST_F(AAAFrameTest, FramesPickHistoriesNoiseAndJitterAndTheScenePassesTheirConfigurations) {
	Create(kHalf, kHalf);
	// An odd and an even frame, so that both histories are seen as the one written and the one
	// read.
	for (int frame : {5, 6}) {
		SCOPED_TRACE(testing::Message() << "frame " << frame);
		// The accumulation writes history p and reads 1 - p. Frame 5 writes entry 1 and reads 0,
		// and frame 6 does the reverse.
		const size_t p = size_t(frame & 1);
		Run(frame);
		const uint16_t ssgi_accumulation = Id("Temporal accumulation", 0), ssr_accumulation = Id("Temporal accumulation", 1);
		EXPECT_EQ(recorded_view(ssgi_accumulation)->frame_buffer.idx, aaa.ssgi_history_fb[p].idx);
		EXPECT_EQ(recorded_view(ssr_accumulation)->frame_buffer.idx, aaa.ssr_history_fb[p].idx);
		EXPECT_EQ(TextureAt(Draw(ssgi_accumulation), "u_previous").idx, aaa.ssgi_history[1 - p].handle.idx);
		EXPECT_EQ(TextureAt(Draw(ssr_accumulation), "u_previous").idx, aaa.ssr_history[1 - p].handle.idx);
		EXPECT_EQ(TextureAt(Draw(Id("SSGI")), "u_noise").idx, aaa.noise[size_t(frame)].handle.idx);
		EXPECT_EQ(TextureAt(Draw(Id("Motion Blur")), "u_noise").idx, aaa.noise[size_t(frame)].handle.idx);

		// The offset is added to the terms that multiply z. In a perspective projection w grows
		// with z, so after the division the picture shifts by the same amount at every depth. Clip
		// space is 2 wide, so j.x / kW moves it by half of j.x in pixels.
		const qv::tVec2<float> j = qv::TAAHaltonJitter8(frame);
		qv::Mat44 jittered = camera.proj;
		jittered.m[0][2] += j.x / kW;
		jittered.m[1][2] += j.y / kH;
		const struct {
			const char *view;
			const qv::Material *material;
			uint8_t config;
		} passes[] = {{"Attribute buffers: scene", white, 0},
		              {"Opaque pass: scene", white, 6},
		              {"Transparent pass: scene", glass, 2}};
		for (const auto &pass : passes) {
			SCOPED_TRACE(pass.view);
			const qv::kit::View *v = recorded_view(Id(pass.view));
			EXPECT_EQ(std::vector<float>(v->proj, v->proj + 16), Floats(jittered));
			EXPECT_EQ(std::vector<float>(v->view, v->view + 16), Floats(camera.view));
			const RecordedDraw &draw = Draw(v->id);
			EXPECT_EQ(draw.program.idx, Variant(*pass.material, pass.config));
			// The jitter goes into the view's projection only, while the shaders are given the
			// steady matrix.
			EXPECT_EQ(UniformValues(draw, "uMainProjection"), Floats(camera.proj));
			const std::vector<float> resolution = UniformValues(draw, "uResolution");
			ASSERT_EQ(resolution.size(), 4u);
			EXPECT_EQ(resolution[0], float(kW));
			EXPECT_EQ(resolution[1], float(kH));
		}
		const qv::kit::View *attributes = recorded_view(first);
		EXPECT_EQ(attributes->frame_buffer.idx, aaa.attributes_fb.idx);
		EXPECT_EQ(attributes->clear_flags, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH);
		// Colour is cleared to zero and depth to the far plane, so pixels that no object covers
		// hold known values.
		EXPECT_EQ(attributes->clear_rgba, 0u);
		EXPECT_EQ(attributes->clear_depth, 1.f);
		EXPECT_EQ(recorded_view(Id("Opaque pass: scene"))->frame_buffer.idx, aaa.frame_hdr_fb.idx);
		// The screen passes get the pipeline's values too.
		EXPECT_EQ(UniformValues(Draw(Id("TAA")), "uMainProjection"), Floats(camera.proj));
		EXPECT_FALSE(UniformValues(Draw(Id("SSR")), "uAAAParams").empty());
	}
}

TEST_F(AAAFrameTest, TheFinalViewCoversTheOutputAndShowsWhatTheSettingsAsk) {
	// Must come before the table of cases, which copies handles out of aaa; another Create would
	// leave them stale.
	Create(kHalf, kHalf);
	config.compositing_params0 = {1, 2, 3, 4};
	config.compositing_params3 = {5, 6, 7, 8};
	const bgfx::TextureHandle colour = bgfx::createTexture2D(kW, kH, false, 1, bgfx::TextureFormat::RGBA8,
	                                                         BGFX_TEXTURE_RT);
	// The frame buffer owns the colour texture, so destroying the target at the end frees both.
	const bgfx::FrameBufferHandle target = bgfx::createFrameBuffer(1, &colour, true);
	const struct {
		bool compositing;
		qv::ForwardPipelineAAADebugBuffer debug;
		bgfx::FrameBufferHandle target;
		const char *name;
		bgfx::TextureHandle shown;
	} cases[] = {
	    {true, qv::FPAAADB_None, BGFX_INVALID_HANDLE, "Final compositing to back buffer", aaa.frame_hdr.handle},
	    {true, qv::FPAAADB_SSGI, target, "Final compositing to target framebuffer", aaa.ssgi_output.handle},
	    {true, qv::FPAAADB_SSR, BGFX_INVALID_HANDLE, "Final compositing to back buffer", aaa.ssr_output.handle},
	    {true, qv::ForwardPipelineAAADebugBuffer(7), BGFX_INVALID_HANDLE, "Final compositing to back buffer",
	     BGFX_INVALID_HANDLE},
	    {false, qv::FPAAADB_SSR, target, "Copying to back buffer", aaa.frame_hdr.handle},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		config.use_compositing = c.compositing;
		config.debug_buffer = c.debug;
		// The rectangle is deliberately smaller than the output and moved from the corner, to show
		// that the final view ignores it and covers all of 1280 x 720.
		const std::vector<std::string> names = Run(0, {40, 30, 600, 400}, c.target);
		EXPECT_EQ(names.back(), c.name);
		const qv::kit::View *v = recorded_view(uint16_t(view_id - 1));
		EXPECT_EQ(v->name, c.name);
		EXPECT_EQ(v->rect.x, 0);
		EXPECT_EQ(v->rect.y, 0);
		EXPECT_EQ(v->rect.width, kW);
		EXPECT_EQ(v->rect.height, kH);
		EXPECT_EQ(v->frame_buffer.idx, c.target.idx);
		EXPECT_EQ(v->clear_flags, BGFX_CLEAR_NONE);
		EXPECT_EQ(std::vector<float>(v->view, v->view + 16), Floats(qv::Mat44::Identity));
		EXPECT_EQ(std::vector<float>(v->proj, v->proj + 16), Floats(qv::Mat44::Identity));
		const RecordedDraw &draw = Draw(v->id);
		uint8_t stage = 0xff;
		if (c.compositing) {
			EXPECT_EQ(draw.program.idx, aaa.compositing_program.idx);
			EXPECT_EQ(TextureAt(draw, "u_color", &stage).idx, c.shown.idx);
			// The debug value 7 selects no buffer, so no texture is found, stage stays as it was
			// and there is nothing to compare.
			if (bgfx::isValid(c.shown)) {
				EXPECT_EQ(stage, 0);
			}
			EXPECT_EQ(TextureAt(draw, "u_depth", &stage).idx, aaa.depth.handle.idx);
			EXPECT_EQ(stage, 1);
			// The four parameter vectors follow each other in one array. The second and third were
			// never set, so zeros stand between 1 to 4 and 5 to 8.
			EXPECT_EQ(UniformValues(draw, "uCompositingParams"),
			          (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8}));
			EXPECT_FALSE(UniformValues(draw, "uAAAParams").empty());
		} else {
			// The plain copy always shows the frame: this case asks for the SSR buffer and still
			// gets frame_hdr.
			EXPECT_EQ(draw.program.idx, aaa.copy_program.idx);
			EXPECT_EQ(TextureAt(draw, "u_copyColor", &stage).idx, c.shown.idx);
			EXPECT_EQ(stage, 0);
			EXPECT_EQ(TextureAt(draw, "u_copyDepth", &stage).idx, aaa.depth.handle.idx);
			EXPECT_EQ(stage, 1);
		}
		EXPECT_EQ(draw.state, qv::ComputeRenderState(qv::BM_Opaque, qv::DT_Always, qv::FC_Clockwise, true, true, true,
		                                             true, true)
		                          .state);
	}
	bgfx::destroy(target);
}

TEST_F(AAAFrameTest, BloomFeedsDepthOfFieldThroughThePreviousFrameNotTheNextHistory) {
	Create(kHalf, kHalf);
	config.dof_focus_length = 3;
	Run(0);
	const uint16_t combine = Id("Bloom combine");
	// With depth of field on, the bloom needs somewhere other than frame_hdr to write, as that is
	// where the depth of field puts its result. The previous frame has been read by then, so it
	// serves as scratch space.
	EXPECT_EQ(recorded_view(combine)->frame_buffer.idx, aaa.prv_frame_hdr_fb.idx);
	EXPECT_EQ(TextureAt(Draw(Id("DoF")), "u_color").idx, bgfx::getTexture(aaa.prv_frame_hdr_fb, 0).idx);
	EXPECT_EQ(recorded_view(Id("DoF"))->frame_buffer.idx, aaa.frame_hdr_fb.idx);
	// The TAA result in next_frame_hdr_fb becomes the previous frame after the flip, so writing
	// bloom or blur there would feed them back into the history.
	EXPECT_EQ(recorded_view(Id("TAA"))->frame_buffer.idx, aaa.next_frame_hdr_fb.idx);
	config.dof_focus_length = 0;
	Run(0);
	// Without depth of field the bloom is the last to write and goes straight to the frame that is
	// shown.
	EXPECT_EQ(recorded_view(Id("Bloom combine"))->frame_buffer.idx, aaa.frame_hdr_fb.idx);
}

TEST_F(AAAFrameTest, ThePipelineFormFlipsAndTheSubmissionAloneDoesNot) {
	Create(kHalf, kHalf);
	// Copies of the handles, because a flip swaps the members and would leave nothing to compare
	// with.
	const bgfx::FrameBufferHandle prv = aaa.prv_frame_hdr_fb, next = aaa.next_frame_hdr_fb;
	Run(0);
	EXPECT_EQ(aaa.prv_frame_hdr_fb.idx, prv.idx);
	// The stored camera stays zero until the first flip, which shows that Run left it alone.
	EXPECT_EQ(aaa.prv_view_state.proj, qv::Mat44::Zero);

	view_id = 0;
	// This form prepares, submits and flips in one call. A null name is allowed and appears as
	// (nullptr) in the view names.
	qv::SubmitSceneToPipeline(view_id, scene, {0, 0, kW, kH}, camera, *pipeline, *resources, views, aaa, config, 1,
	                          BGFX_INVALID_HANDLE, nullptr);
	bgfx::frame();
	EXPECT_EQ(aaa.prv_frame_hdr_fb.idx, next.idx);
	EXPECT_EQ(aaa.next_frame_hdr_fb.idx, prv.idx);
	EXPECT_EQ(aaa.prv_view_state.proj, camera.proj);
	EXPECT_EQ(aaa.prv_view_state.view, camera.view);
	EXPECT_EQ(views[qv::SFPP_Slot0LinearSplit0], kNone) << "only the three passes are kept";
	EXPECT_EQ(recorded_view(views[qv::SFPP_DepthPrepass])->name, "Attribute buffers: (nullptr)");

	// The camera form sees through the current camera with the rectangle's aspect ratio.
	view_id = 0;
	// The second flip swaps the buffers back, so prv is the previous frame again. The rectangle
	// has the aspect ratio used in SetUp, which makes the projection equal to camera.proj.
	qv::SubmitSceneToPipeline(view_id, scene, {0, 0, kW, kH}, true, *pipeline, *resources, views, aaa, config, 2,
	                          BGFX_INVALID_HANDLE, "scene");
	bgfx::frame();
	EXPECT_EQ(aaa.prv_frame_hdr_fb.idx, prv.idx);
	EXPECT_EQ(aaa.prv_view_state.proj, camera.proj);
}

} // namespace
