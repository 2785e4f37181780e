// The two shadow maps on the Noop renderer: the views they use and how they are set up, the matrices they hand
// the shaders, and what they draw.
#include <cmath>
#include <string>
#include <vector>

#include "engine/forward/shadow_maps.h"
#include "engine/render/model_display_list.h"
#include "forward_fixture.h"
#include "foundation/math/projection.h"
#include "foundation/math/rotation.h"
#include "platform/kit/kit.h"

namespace {

// Marks a view that was not submitted. The tests fill the views with 1 to 5 first, so an entry the
// generator forgot to reset would show as a stale id.
constexpr uint16_t kNone = 0xFFFF;
// Far distances of the four slices along the camera's axis: slice 1 runs from 10 to 50, and slice
// 0 starts at the camera's near plane.
const qv::Vec4 kSplit = {10, 50, 100, 500};

// Turns the vector into an array so that one EXPECT_EQ compares all four components exactly and
// prints them on failure.
std::array<float, 4> Components(const qv::Vec4 &v) { return {v.x, v.y, v.z, v.w}; }

// Rebuilds an affine matrix from 16 floats in column order. Elements 3, 7, 11 and 15 are skipped
// because an affine matrix has the constant row 0, 0, 0, 1 there; elements 12 to 14 are the
// translation.
qv::Mat4 Affine(const float (&f)[16]) {
	return qv::Mat4(f[0], f[1], f[2], f[4], f[5], f[6], f[8], f[9], f[10], f[12], f[13], f[14]);
}

// Applies the matrix and divides by w, as a shader does before it samples a shadow map. The point
// must not give w = 0, as one in the plane of a spot light would.
qv::Vec3 Project(const qv::Mat44 &m, const qv::Vec3 &p) {
	const qv::Vec4 v = m * qv::Vec4(p.x, p.y, p.z, 1);
	return qv::Vec3(v.x, v.y, v.z) * (1 / v.w);
}

class ShadowMapTest : public ForwardTest {
protected:
	// Each test calls this itself instead of relying on SetUp, because the renderer's caps have to
	// be changed before the Noop renderer starts.
	void Start() {
		StartNoop();
		Mount();
		CreatePipeline(1024);
		white = &AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1});
		plane = AddPlane(1);
	}

	// A camera at (3, 2, -40) looking along +Z, turned a little, near 0.1.
	qv::ViewState Camera() const {
		// The near distance 0.1 is also where slice 0 begins, so the slice_starts table in the
		// linear test has to follow it.
		return qv::ComputePerspectiveViewState(qv::TransformationMat4({3, 2, -40}, qv::Vec3(0.1f, 0.2f, 0)), 0.9f,
		                                       0.1f, 1000, {1.6f, 1}, {0, 0}, {0, 0});
	}

	// Slot 0 a linear light shining down and a little sideways, slot 1 a spot light.
	qv::ForwardPipelineLights Lights(qv::ForwardPipelineShadowType linear_shadow,
	                                 qv::ForwardPipelineShadowType spot_shadow) const {
		qv::ForwardPipelineLight spot = qv::MakeForwardPipelineSpotLight(
		    spot_world, {1, 1, 1}, {1, 1, 1}, 0, 0.3f, 0.5f, 1, spot_shadow, 0.001f);
		// With the light at height 6 pointing down, these planes lie at y = 5.5 and y = -14, which
		// the spot test projects to depth 0 and 1.
		spot.shadow_near = 0.5f;
		spot.shadow_far = 20;
		return qv::PrepareForwardPipelineLights(
		    {qv::MakeForwardPipelineLinearLight(qv::TransformationMat4({5, 30, 0}, qv::Vec3(1.2f, 0.3f, 0.1f)), {1, 1, 1},
		                                        {1, 1, 1}, kSplit, 1, linear_shadow, 0.001f),
		     spot});
	}

	// Handle of the program for the white material's variant. Each variant takes ten consecutive
	// entries, one for each config, so variant 2 with config 9 is entry 29.
	uint32_t Variant(uint8_t config) const {
		return resources->programs.Get(pbr).programs[size_t(white->variant) * 10 + config].handle.idx;
	}

	// A quarter turn about X swings the light's +Z axis to point straight down.
	const qv::Mat4 spot_world = qv::TransformationMat4({0, 6, 0}, qv::Vec3(1.5707964f, 0, 0));
	qv::Material *white = nullptr;
	uint16_t plane = 0;
};

// Runs on a top-left and on a bottom-left renderer.
class LinearShadowMapTest : public ShadowMapTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinearShadowMapTest, FourSlicesFillTheAtlasQuadrantsWithSnappedLightFrames) {
	const bool bottom_left = GetParam();
	// Must come before Start, which brings the renderer up with these caps.
	qv::kit::NoopCaps().originBottomLeft = bottom_left;
	Start();
	const qv::ViewState camera = Camera();
	const qv::ForwardPipelineLights lights = Lights(qv::FPST_Map, qv::FPST_None);

	// Four slices take four consecutive views, so the id moves from 10 to 14, the next free one.
	uint16_t view_id = 10;
	qv::ForwardPipelineShadowViews views = {1, 2, 3, 4, 5};
	qv::ForwardPipelineShadowData data;
	qv::GenerateLinearShadowMapForForwardPipeline(view_id, camera, {}, {}, {}, lights, *pipeline, *resources, views,
	                                              data, "scene");
	bgfx::frame();
	EXPECT_EQ(view_id, 14);
	EXPECT_EQ(views, (qv::ForwardPipelineShadowViews{10, 11, 12, 13, kNone}));
	EXPECT_EQ(Components(data.linear_shadow_slice), Components(kSplit));

	const uint16_t n = 1024;
	// Slices 0 and 1 form the row the shaders address with v below 0.5. On a bottom-left renderer
	// that row's rectangle starts at y = n, yet the matrices checked below lead to the same
	// quadrants for both origins.
	const uint16_t top_left_y[4] = {0, 0, n, n}, bottom_left_y[4] = {n, n, 0, 0};
	const float slice_starts[4] = {0.1f, 10, 50, 100}, slice_ends[4] = {10, 50, 100, 500};
	// Takes world positions into the light's own frame, where the texel grid is aligned with x and
	// y.
	const qv::Mat4 light_inverse = qv::InverseFast(lights.lights[0].world);
	for (uint16_t s = 0; s < 4; ++s) {
		SCOPED_TRACE(s);
		const qv::kit::View *v = recorded_view(10 + s);
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(v->name, "Shadow map slot 0 (slice " + std::to_string(s) + ") for scene");
		EXPECT_EQ(v->rect.x, (s & 1) ? n : 0);
		EXPECT_EQ(v->rect.y, bottom_left ? bottom_left_y[s] : top_left_y[s]);
		EXPECT_EQ(v->rect.width, n);
		EXPECT_EQ(v->rect.height, n);
		EXPECT_EQ(v->clear_flags, BGFX_CLEAR_DEPTH);
		EXPECT_EQ(v->clear_depth, 1.f);
		EXPECT_EQ(v->mode, bgfx::ViewMode::Default);
		EXPECT_EQ(v->frame_buffer.idx, pipeline->framebuffers.at("linear_shadow_map").idx);

		// The light-space origin of the slice sits on its texel grid: the projection is 2R wide.
		const qv::Vec3 origin = light_inverse * qv::GetT(qv::InverseFast(Affine(v->view)));
		// An orthographic projection has 2 / width as its first element, so 2 / proj[0] is the
		// width and dividing by n gives one texel. A slice 512 units wide has proj[0] = 1/256 and
		// texels of 0.5.
		const float texel = 2.f / (v->proj[0] * n);
		// The remainder is the signed distance to the nearest multiple, so an origin a rounding
		// error below a grid line passes as well as one just above. Without the snapping, shadow
		// edges would shimmer as the camera moves.
		for (float c : {origin.x, origin.y})
			EXPECT_NEAR(std::remainder(c, texel), 0.f, texel * 0.01f) << c << " on a grid of " << texel;

		// A point of the camera's axis inside the slice lands in the slice's quadrant, inside the depth range.
		const float depth = (slice_starts[s] + slice_ends[s]) / 2;
		const qv::Vec3 p = Project(data.linear_shadow_mtx[s], qv::InverseFast(camera.view) * qv::Vec3(0, 0, depth));
		// Bit 0 of the slice picks the column and bit 1 the row: slice 2 has u from 0 to 0.5 and v
		// from 0.5 to 1.
		const float u0 = (s & 1) ? 0.5f : 0.f, v0 = (s & 2) ? 0.5f : 0.f;
		EXPECT_GT(p.x, u0);
		EXPECT_LT(p.x, u0 + 0.5f);
		EXPECT_GT(p.y, v0);
		EXPECT_LT(p.y, v0 + 0.5f);
		EXPECT_GT(p.z, 0.f);
		EXPECT_LT(p.z, 1.f);
	}
}

INSTANTIATE_TEST_SUITE_P(Origins, LinearShadowMapTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "BottomLeft" : "TopLeft"; });

TEST_F(ShadowMapTest, TheSpotMapLooksDownTheLightsConeAndIsMadeWhateverItsShadowType) {
	Start();
	uint16_t view_id = 7;
	qv::ForwardPipelineShadowViews views = {1, 2, 3, 4, 5};
	qv::ForwardPipelineShadowData data;
	// Both lights ask for no shadow, yet the spot map must still be rendered; only the linear map
	// depends on the shadow type.
	qv::GenerateSpotShadowMapForForwardPipeline(view_id, {}, {}, {}, Lights(qv::FPST_None, qv::FPST_None), *pipeline,
	                                            *resources, views, data, "scene");
	bgfx::frame();
	EXPECT_EQ(view_id, 8);
	// The four linear entries are reset too, so a caller that wants both maps cannot count on ids
	// left in the same views by an earlier call.
	EXPECT_EQ(views, (qv::ForwardPipelineShadowViews{kNone, kNone, kNone, kNone, 7}));

	const qv::kit::View *v = recorded_view(7);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->name, "Shadow map slot 1 for scene");
	EXPECT_EQ(v->rect.x, 0);
	EXPECT_EQ(v->rect.y, 0);
	EXPECT_EQ(v->rect.width, 1024);
	EXPECT_EQ(v->rect.height, 1024);
	EXPECT_EQ(v->clear_flags, BGFX_CLEAR_DEPTH);
	EXPECT_EQ(v->frame_buffer.idx, pipeline->framebuffers.at("spot_shadow_map").idx);

	// The light looks down from (0, 6, 0): its axis maps to the map's centre, its shadow planes to depth 0 and 1.
	const struct {
		float y, depth;
	} on_axis[] = {{5.5f, 0}, {-14, 1}};
	for (const auto &a : on_axis) {
		const qv::Vec3 p = Project(data.spot_shadow_mtx, {0, a.y, 0});
		EXPECT_NEAR(p.x, 0.5f, 1e-5f) << a.y;
		EXPECT_NEAR(p.y, 0.5f, 1e-5f) << a.y;
		EXPECT_NEAR(p.z, a.depth, 1e-5f) << a.y;
	}
	// The cone's edge (half-angle 0.5) meets the map's edge.
	const qv::Vec3 edge = Project(data.spot_shadow_mtx, {std::tan(0.5f) * 4, 2, 0});
	// At y = 2 the point is 4 units below the light, where the cone's radius is tan(0.5) * 4,
	// about 2.19. That is half the map's width there, so u comes to 1.
	EXPECT_NEAR(edge.x, 1.f, 1e-4f);
}

TEST_F(ShadowMapTest, NothingIsRenderedWithoutALightOfTheKindTheMapOrAnInvertibleProjection) {
	Start();
	struct Case {
		const char *what;
		bool linear;
		qv::ForwardPipelineLights lights;
		// Name of the framebuffer to take away, or null to leave the pipeline whole.
		const char *erase_map;
		// Keeps the entry but with an invalid handle, since finding the name in the map does not
		// prove that the framebuffer exists.
		bool invalid_map;
		bool singular;
	};
	qv::ForwardPipelineLights empty;
	const std::vector<Case> cases = {
	    {"linear: slot 0 empty", true, empty, nullptr, false, false},
	    {"linear: no shadow map asked", true, Lights(qv::FPST_None, qv::FPST_Map), nullptr, false, false},
	    {"linear: no atlas", true, Lights(qv::FPST_Map, qv::FPST_Map), "linear_shadow_map", false, false},
	    {"linear: a dead atlas", true, Lights(qv::FPST_Map, qv::FPST_Map), "linear_shadow_map", true, false},
	    {"linear: singular projection", true, Lights(qv::FPST_Map, qv::FPST_Map), nullptr, false, true},
	    {"spot: slot 1 empty", false, empty, nullptr, false, false},
	    {"spot: no map", false, Lights(qv::FPST_Map, qv::FPST_Map), "spot_shadow_map", false, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case edits its own copy, so a map taken away here is still there for the next case.
		qv::ForwardPipeline copy = *pipeline;
		if (c.erase_map) {
			if (c.invalid_map)
				copy.framebuffers[c.erase_map] = BGFX_INVALID_HANDLE;
			else
				copy.framebuffers.erase(c.erase_map);
		}
		// A zero projection has no inverse, so the corners of the camera's slices cannot be found
		// from it.
		qv::ViewState camera = Camera();
		if (c.singular)
			camera.proj = qv::Mat44::Zero;

		qv::ForwardPipelineShadowData data;
		// Recognisable values, to show that a call which renders nothing leaves the shadow data as
		// it found it.
		data.linear_shadow_slice = {1, 2, 3, 4};
		data.spot_shadow_mtx = qv::Mat44::Identity;
		uint16_t view_id = 30;
		qv::ForwardPipelineShadowViews views = {1, 2, 3, 4, 5};
		// A drawable object is supplied, so the empty draw list below comes from the early exit
		// and not from a lack of casters.
		const std::vector<qv::ModelDisplayList> lists = {{white, 0, plane, 0}};
		if (c.linear)
			qv::GenerateLinearShadowMapForForwardPipeline(view_id, camera, lists, {}, {qv::Mat4::Identity}, c.lights,
			                                              copy, *resources, views, data, "scene");
		else
			qv::GenerateSpotShadowMapForForwardPipeline(view_id, lists, {}, {qv::Mat4::Identity}, c.lights, copy,
			                                            *resources, views, data, "scene");
		bgfx::frame();
		// No view id may be consumed, but the views must still be reset from 1 to 5 to kNone.
		EXPECT_EQ(view_id, 30);
		EXPECT_EQ(views, (qv::ForwardPipelineShadowViews{kNone, kNone, kNone, kNone, kNone}));
		EXPECT_EQ(Components(data.linear_shadow_slice), Components({1, 2, 3, 4}));
		EXPECT_EQ(qv::to_bgfx(data.spot_shadow_mtx), qv::to_bgfx(qv::Mat44::Identity));
		EXPECT_TRUE(last().views.empty());
		EXPECT_TRUE(last().draws.empty());
	}
}

// Rigid lists are culled against the light's frustum on a copy; skinned ones are all drawn; entries naming a
// matrix past the given ones cast nothing; every draw is depth only.
TEST_F(ShadowMapTest, CastersAreCulledOnACopyDrawnDepthOnlyAndSkinnedOnesAreNeverCulled) {
	Start();
	qv::Model &model = resources->models.GetBySlot(plane);
	// The skinned entries use one bone, so the model needs one bind matrix; identity leaves the
	// bone's matrix unchanged.
	model.bind_pose = {qv::Mat4::Identity};
	// Matrix 0 is at the origin, matrix 1 far outside the light's frustum and matrix 2 just above
	// the origin. Index 3 is the first one past the end.
	const std::vector<qv::Mat4> matrices = {qv::TranslationMat4({0, 0, 0}), qv::TranslationMat4({100, 0, 0}),
	                                        qv::TranslationMat4({0, 0.5f, 0})};
	const std::vector<qv::ModelDisplayList> lists = {
	    {white, 0, plane, 0}, {white, 1, plane, 0}, {white, 2, plane, 0}, {white, 3, plane, 0}};
	qv::SkinnedModelDisplayList far_away;
	far_away.mat = white;
	far_away.bone_count = 1;
	// The same far matrix that gets the rigid plane culled, so the two kinds of list can be told
	// apart by whether x = 100 is drawn.
	far_away.mtx_idxs[0] = 1;
	far_away.model = plane;
	qv::SkinnedModelDisplayList past = far_away;
	past.mtx_idxs[0] = 3;

	for (bool linear : {false, true}) {
		SCOPED_TRACE(linear ? "linear" : "spot");
		uint16_t view_id = 2;
		qv::ForwardPipelineShadowViews views;
		qv::ForwardPipelineShadowData data;
		const std::vector<qv::ModelDisplayList> before = lists;
		if (linear)
			qv::GenerateLinearShadowMapForForwardPipeline(
			    view_id,
			    qv::ComputePerspectiveViewState(qv::TransformationMat4({0, 5, -5}, qv::Vec3(0.8f, 0, 0)), 0.9f, 0.1f,
			                                    100, {1, 1}, {0, 0}, {0, 0}),
			    lists, {far_away, past}, matrices, Lights(qv::FPST_Map, qv::FPST_None), *pipeline, *resources, views,
			    data, nullptr);
		else
			qv::GenerateSpotShadowMapForForwardPipeline(view_id, lists, {far_away, past}, matrices,
			                                            Lights(qv::FPST_None, qv::FPST_None), *pipeline, *resources,
			                                            views, data, nullptr);
		bgfx::frame();
		ASSERT_EQ(lists.size(), before.size()) << "the caller's list is not culled";

		// View 2 is the whole spot map in the first pass and slice 0 of the linear map in the
		// second; the other slices are not examined.
		const qv::kit::View *v = recorded_view(2);
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(v->name, "") << "no debug name, no view name";
		// The planes at x = 0, then the skinned one 100 units off.
		std::vector<float> xs;
		for (uint32_t i = v->first_draw; i < v->first_draw + v->num_draws; ++i) {
			const qv::kit::RecordedDraw &d = last().draws[i];
			// Config 9 is the depth-only program; a colour program here would mean the casters
			// were shaded for nothing.
			EXPECT_EQ(d.program.idx, Variant(9));
			ASSERT_GE(d.transforms.size(), 16u);
			// Element 12 of the first matrix is its x translation, enough to tell which entry was
			// drawn.
			xs.push_back(d.transforms[12]);
		}
		// The two zeros are matrices 0 and 2. The rigid plane at 100 is culled, both entries with
		// index 3 are dropped, and the skinned one at 100 stays.
		EXPECT_EQ(xs, (std::vector<float>{0, 0, 100}));
	}
}

} // namespace
