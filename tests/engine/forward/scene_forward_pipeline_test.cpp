// A scene submitted to the forward pipeline on the Noop renderer: the views it uses and how they are set up,
// the lights, sort keys and probe it reads from the scene, and what reaches each draw.
#include <string>
#include <vector>

#include "engine/forward/scene_forward_pipeline.h"
#include "engine/render/kit_matrix.h"
#include "foundation/math/projection.h"
#include "foundation/math/rotation.h"
#include "platform/kit/kit.h"
#include "scene_forward_fixture.h"

namespace {

// Expected in the slots of a view-id array for passes that took no view. The tests below rely on
// slot 0 holding the opaque pass and slot 1 the transparent one.
constexpr uint16_t kNone = 0xFFFF;
using Views = qv::SceneForwardPipelinePassViewId;

// Spreads a colour into an array, so that one EXPECT_EQ compares all four channels and prints them
// on a mismatch.
std::array<float, 4> Channels(const qv::Color &c) { return {c.r, c.g, c.b, c.a}; }

// Gives each test a started Noop renderer, a pipeline, a "plane" model and two materials. Nothing
// is drawn until the test submits, and the recorded views are read after bgfx::frame().
class SceneSubmissionTest : public SceneForwardTest {
protected:
	void SetUp() override {
		SceneForwardTest::SetUp();
		StartNoop();
		Mount();
		CreatePipeline(1024);
		// The address is kept while a second material is added, so AddMaterial must return a
		// reference that stays valid when more materials follow.
		white = &AddMaterial({1, 1, 1, 1}, {1, 0.5f, 0, 1});
		glass = &AddMaterial({1, 0, 0, 0.5f}, {1, 0.5f, 0, 1});
		// Alpha blending replaces the state the material was created with. The tests count on
		// objects using it landing in the transparent pass, while those using white land in the
		// opaque one.
		glass->state = qv::ComputeRenderState(qv::BM_Alpha, qv::DT_Less, qv::FC_Disabled, false, true, true, true, true);
		AddPlane(1);
	}

	// Submits the scene from its current camera over the window, into the back buffer.
	void Submit(uint16_t &view_id, Views &views, const char *name = "scene") {
		// view_id is taken by reference and ends one past the last view used, so a second
		// submission in the same frame needs a start that does not overlap. The true selects the
		// horizontal field-of-view axis.
		qv::SubmitSceneToPipeline(view_id, scene, {0, 0, kWidth, kHeight}, true, *pipeline, *resources, views,
		                          BGFX_INVALID_HANDLE, name);
	}

	// The draws of a recorded view, in execution order.
	std::vector<qv::kit::RecordedDraw> Draws(bgfx::ViewId id) {
		// A view the last frame did not record gives an empty list, so a size check fails instead
		// of a null pointer being read.
		const qv::kit::View *v = recorded_view(id);
		if (!v)
			return {};
		// The views share one draw array per frame, each owning the range of num_draws entries
		// from first_draw. The range is copied out, so the result does not depend on later frames.
		return {last().draws.begin() + v->first_draw, last().draws.begin() + v->first_draw + v->num_draws};
	}

	// The program table holds ten configurations for each material variant, in sequence: variant 2
	// with configuration 9 is entry 29. The index uses white's variant, so checks on glass draws
	// also require both materials to share it.
	uint32_t Variant(uint8_t config) const {
		return resources->programs.Get(pbr).programs[size_t(white->variant) * 10 + config].handle.idx;
	}

	qv::Material *white = nullptr, *glass = nullptr;
};

TEST_F(SceneSubmissionTest, ViewsRunSpotSlicesOpaqueTransparentFromTheCallersIdAndOnlyThePassesStayInTheArray) {
	AddLinearLight(kDown, qv::LST_Map, {10, 50, 100, 500});
	// This spot light casts no shadow, yet the spot shadow view is still expected: it takes the
	// first id, ahead of the four slices of the linear light.
	AddSpotLight({0, 5, 0}, kDown, qv::LST_None, 0.3f, 0.5f);
	AddObject("plane", *white, {0, 0, 0});
	AddObject("plane", *glass, {0, 1, 0});
	AddCamera({0, 5, -10}, {0.5f, 0, 0});
	ComputeWorld();

	// From 3, the spot map takes 3, the slices 4 to 7, the opaque pass 8 and the transparent pass
	// 9, which leaves 10 as the next free id.
	uint16_t view_id = 3;
	Views views;
	// Filled with a value that is no expected result, so that a slot the submission failed to
	// write would show. The shadow slots must come back as kNone although shadow views did run.
	views.fill(7);
	Submit(view_id, views);
	// Both submissions go into one frame, so this one starts well past the ids of the first. With
	// a null name the shadow views get an empty name, while the two passes spell the null out.
	uint16_t unnamed_id = 20;
	Views unnamed;
	Submit(unnamed_id, unnamed, nullptr);
	bgfx::frame();

	EXPECT_EQ(view_id, 10);
	EXPECT_EQ(views, (Views{8, 9, kNone, kNone, kNone, kNone, kNone, kNone}));
	EXPECT_EQ(unnamed, (Views{25, 26, kNone, kNone, kNone, kNone, kNone, kNone}));
	const std::vector<std::pair<uint16_t, std::string>> names = {
	    {3, "Shadow map slot 1 for scene"},
	    {4, "Shadow map slot 0 (slice 0) for scene"},
	    {5, "Shadow map slot 0 (slice 1) for scene"},
	    {6, "Shadow map slot 0 (slice 2) for scene"},
	    {7, "Shadow map slot 0 (slice 3) for scene"},
	    {8, "Opaque pass: scene"},
	    {9, "Transparent pass: scene"},
	    {20, ""},
	    {24, ""},
	    {25, "Opaque pass: (nullptr)"},
	    {26, "Transparent pass: (nullptr)"}};
	for (const auto &[id, name] : names) {
		const qv::kit::View *v = recorded_view(id);
		ASSERT_NE(v, nullptr) << id;
		EXPECT_EQ(v->name, name) << id;
	}
	EXPECT_EQ(recorded_view(3)->frame_buffer.idx, pipeline->framebuffers.at("spot_shadow_map").idx);
	EXPECT_EQ(recorded_view(4)->frame_buffer.idx, pipeline->framebuffers.at("linear_shadow_map").idx);

	// Computed with the same axis and window size that Submit uses, so the matrices can be
	// compared exactly, without a tolerance.
	const qv::ViewState camera = scene.ComputeCurrentCameraViewState(qv::ComputeAspectRatioX(kWidth, kHeight));
	for (uint16_t id : {8, 9}) {
		const qv::kit::View *v = recorded_view(id);
		// Descending depth draws the largest sort key first, which puts the farthest transparent
		// surface behind the nearer ones when blending.
		EXPECT_EQ(v->mode, id == 8 ? bgfx::ViewMode::Default : bgfx::ViewMode::DepthDescending);
		EXPECT_EQ(v->rect.width, kWidth);
		EXPECT_EQ(v->rect.height, kHeight);
		EXPECT_FALSE(bgfx::isValid(v->frame_buffer));
		EXPECT_EQ(std::vector<float>(v->view, v->view + 16), Floats(camera.view));
		EXPECT_EQ(std::vector<float>(v->proj, v->proj + 16), Floats(camera.proj));
	}

	// The common preparation alone records the spot map only.
	qv::SceneForwardPipelineRenderData data;
	// The slots are preset because the two preparation steps fill the array between them: the
	// common one writes the spot map to slot 6, and the view-dependent one adds the slices in
	// slots 2 to 5, leaving slot 6 as it was.
	views.fill(kNone);
	view_id = 40;
	qv::PrepareSceneForwardPipelineCommonRenderData(view_id, scene, data, *pipeline, *resources, views, "scene");
	EXPECT_EQ(view_id, 41);
	EXPECT_EQ(views, (Views{kNone, kNone, kNone, kNone, kNone, kNone, 40, kNone}));
	// Runs after the common step and on the same data, and continues from the view id that step
	// left: 41 to 44 go to the four slices, which depend on the camera.
	qv::PrepareSceneForwardPipelineViewDependentRenderData(view_id, camera, scene, data, *pipeline, *resources, views,
	                                                       "scene");
	EXPECT_EQ(views, (Views{kNone, kNone, 41, 42, 43, 44, 40, kNone}));
	bgfx::frame();
}

TEST_F(SceneSubmissionTest, TheOpaquePassClearsWhatTheCanvasAsksAndTheTransparentPassNothing) {
	AddCamera({0, 0, -5}, {0, 0, 0});
	ComputeWorld();
	// In eight bits per channel these are 0.2 * 255 = 0x33, 0.4 * 255 = 0x66, 0.6 * 255 = 0x99 and
	// 0xFF, packed as red, green, blue, alpha in the value checked below.
	scene.canvas.color = {0.2f, 0.4f, 0.6f, 1};
	const struct {
		bool clear_z, clear_color;
		uint16_t flags;
	} cases[] = {{true, true, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH},
	             {true, false, BGFX_CLEAR_DEPTH},
	             {false, true, BGFX_CLEAR_COLOR},
	             {false, false, BGFX_CLEAR_NONE}};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "clear_z " << c.clear_z << ", clear_color " << c.clear_color);
		scene.canvas.clear_z = c.clear_z;
		scene.canvas.clear_color = c.clear_color;
		uint16_t view_id = 0;
		Views views;
		Submit(view_id, views);
		bgfx::frame();
		EXPECT_EQ(view_id, 2) << "no light, no shadow view";
		const qv::kit::View *opaque = recorded_view(0), *transparent = recorded_view(1);
		ASSERT_NE(opaque, nullptr);
		ASSERT_NE(transparent, nullptr);
		EXPECT_EQ(opaque->clear_flags, c.flags);
		// With no clear flag set the colour and depth values have no effect, so they are compared
		// just for the cases that clear something.
		if (c.flags) {
			EXPECT_EQ(opaque->clear_rgba, 0x336699FFu);
			EXPECT_EQ(opaque->clear_depth, 1.f);
		}
		// The transparent pass draws over the opaque result in the same target, so a clear here
		// would erase it.
		EXPECT_EQ(transparent->clear_flags, BGFX_CLEAR_NONE);
	}
}

// Both passes draw with configuration 1 + s0 + 2 s1, the shadow views with 9; rigid lists outside the camera
// are culled, skinned ones never.
TEST_F(SceneSubmissionTest, EveryDrawOfBothPassesUsesTheShadowConfigurationAndSkinnedListsAreNeverCulled) {
	// One identity bind matrix and a bone table naming bone 0 let the plane be drawn skinned.
	// Objects without a bone count still use the same model as rigid ones.
	qv::Model &plane = resources->models.GetBySlot(resources->models.Has("plane").ref.idx);
	plane.bind_pose = {qv::Mat4::Identity};
	plane.lists[0].bones_table = {0};
	AddObject("plane", *white, {0, 0, 0});
	AddObject("plane", *white, {0, 0, -50}); // behind the camera
	AddObject("plane", *glass, {0, 1, 0});
	const qv::gen_ref skinned = AddObject("plane", *white, {0, 0, -60});
	const qv::gen_ref object = scene.GetNodeObjectRef(skinned);
	scene.SetObjectBoneCount(object, 1);
	// The object's single bone is its own node. With the identity bind pose the skinning matrix
	// equals the node's world matrix, which is why the draw's translation can be checked as z =
	// -60.
	scene.SetObjectBone(object, 0, skinned);
	AddCamera({0, 5, -10}, {0.5f, 0, 0});
	const qv::gen_ref linear = AddLinearLight(kDown, qv::LST_None, {10, 50, 100, 500});
	const qv::gen_ref spot = AddSpotLight({0, 5, 0}, kDown, qv::LST_None, 0.3f, 0.5f);

	// The spot view is there in all four cases; a mapped linear light adds four slices, giving 1
	// or 5 shadow views. The configuration for both lights mapped is 1 + 1 + 2 = 4.
	const struct {
		qv::LightShadowType s0, s1;
		uint8_t config;
		uint16_t shadow_views;
	} cases[] = {{qv::LST_None, qv::LST_None, 1, 1},
	             {qv::LST_Map, qv::LST_None, 2, 5},
	             {qv::LST_None, qv::LST_Map, 3, 1},
	             {qv::LST_Map, qv::LST_Map, 4, 5}};
	for (const auto &c : cases) {
		SCOPED_TRACE(int(c.config));
		scene.SetLightShadowType(scene.GetNodeLightRef(linear), c.s0);
		scene.SetLightShadowType(scene.GetNodeLightRef(spot), c.s1);
		ComputeWorld();
		uint16_t view_id = 0;
		Views views;
		Submit(view_id, views);
		bgfx::frame();
		// Fatal on a mismatch, because the passes are looked up below by their position right
		// after the shadow views.
		ASSERT_EQ(view_id, c.shadow_views + 2);
		for (uint16_t id = 0; id < c.shadow_views; ++id)
			for (const qv::kit::RecordedDraw &d : Draws(id))
				EXPECT_EQ(d.program.idx, Variant(9)) << "shadow view " << id;

		// The rigid plane at z = -50 must be missing here, while the skinned one, farther behind
		// the camera at -60, must be present and come after the rigid draws.
		const std::vector<qv::kit::RecordedDraw> opaque = Draws(c.shadow_views), transparent =
		                                                                             Draws(c.shadow_views + 1);
		ASSERT_EQ(opaque.size(), 2u) << "the plane in view, then the skinned one behind the camera";
		EXPECT_EQ(opaque[1].transforms[14], -60);
		ASSERT_EQ(transparent.size(), 1u);
		for (const std::vector<qv::kit::RecordedDraw> *pass : {&opaque, &transparent})
			for (const qv::kit::RecordedDraw &d : *pass)
				EXPECT_EQ(d.program.idx, Variant(c.config));
	}
}

TEST_F(SceneSubmissionTest, SortKeysComeFromTheNearestCornerAndTheFarthestTransparentListIsDrawnFirst) {
	resources->models.default_value.bounds = {{{-1, -1, -1}, {1, 1, 1}}};
	// Three vertices are enough to span half a unit each way on all axes, so a box centred at z =
	// 20.5 has its nearest corner at depth 20.
	const uint16_t box = AddModel("box", {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}},
	                              std::vector<qv::Vec3>(3, {0, 0, -1}), {0, 1, 2});
	const uint32_t at20 = scene.GetNodeTransformRef(AddObject("box", *glass, {0, 0, 20.5f})).idx;
	const uint32_t at5 = scene.GetNodeTransformRef(AddObject("box", *glass, {0, 0, 5.5f})).idx;
	AddCamera({0, 0, 0}, {0, 0, 0}, 0.1f, 100, 1.f);
	// These two transforms belong to no node. They supply world matrices for the key computation
	// and add no draws to the submission further down.
	const uint32_t straddling = scene.CreateTransform({0, 0, 0.2f}, {0, 0, 0}, {1, 1, 1}).ref.idx;
	const uint32_t farther = scene.CreateTransform({0, 0, 11}, {0, 0, 0}, {1, 1, 1}).ref.idx;
	ComputeWorld();
	// The matrix index 1000 used below must lie past the scene's, so the last transform created
	// has to sit in a lower slot.
	ASSERT_LT(farther, 1000u);
	const qv::ViewState camera = scene.ComputeCurrentCameraViewState({1, 1});

	// A valid key is 100000 plus 1000 per unit of depth to the nearest corner: 20 gives 120000,
	// and the default model at 11 with bounds of 1 gives 110000. The straddling box reaches from
	// -0.3 to 0.7 and its depth counts as 0. Entries that cannot be resolved get 0, below the
	// valid keys.
	const struct {
		const char *what;
		qv::ModelDisplayList list;
		uint32_t key;
	} cases[] = {
	    {"nearest corner at 20", {glass, at20, box, 0}, 120000},
	    {"nearest corner at 5", {glass, at5, box, 0}, 105000},
	    {"straddling the camera plane", {glass, straddling, box, 0}, 100000},
	    {"the default model's bounds", {glass, farther, qv::DefaultModelIndex, 0}, 110000},
	    {"a model slot not in use", {glass, at5, 900, 0}, 0},
	    {"a list past the model's bounds", {glass, at5, box, 1}, 0},
	    {"a matrix past the scene's", {glass, 1000, box, 0}, 0},
	};
	std::vector<qv::ModelDisplayList> lists;
	for (const auto &c : cases)
		lists.push_back(c.list);
	const std::vector<uint32_t> keys = qv::ComputeModelDisplayListSortKeys(scene, camera, lists, *resources);
	ASSERT_EQ(keys.size(), lists.size());
	for (size_t i = 0; i < lists.size(); ++i)
		EXPECT_EQ(keys[i], cases[i].key) << cases[i].what;
	// Skinned lists are not measured: each gets key 0, and the result still has one key per list.
	EXPECT_EQ(qv::ComputeSkinnedModelDisplayListSortKeys(scene, camera, std::vector<qv::SkinnedModelDisplayList>(3),
	                                                     *resources),
	          (std::vector<uint32_t>{0, 0, 0}));

	uint16_t view_id = 0;
	Views views;
	Submit(view_id, views);
	bgfx::frame();
	// Without lights there are no shadow views, so view 0 is the opaque pass and view 1 the
	// transparent one. The sort key arrives as the draw's depth.
	const std::vector<qv::kit::RecordedDraw> drawn = Draws(1);
	ASSERT_EQ(drawn.size(), 2u);
	EXPECT_EQ(drawn[0].depth, 120000u);
	EXPECT_EQ(drawn[0].transforms[14], 20.5f);
	EXPECT_EQ(drawn[1].depth, 105000u);
}

TEST_F(SceneSubmissionTest, LightRecordsComeFromTheEnabledLightNodes) {
	const qv::gen_ref spot = AddSpotLight({1, 2, 3}, kDown, qv::LST_Map, 0.2f, 0.4f, 0.5f, 30);
	scene.SetLightDiffuseColor(scene.GetNodeLightRef(spot), {1, 0.5f, 0.25f, 1});
	scene.SetLightDiffuseIntensity(scene.GetNodeLightRef(spot), 2);
	scene.SetLightSpecularIntensity(scene.GetNodeLightRef(spot), 3);
	scene.SetLightRadius(scene.GetNodeLightRef(spot), 7);
	scene.SetLightPriority(scene.GetNodeLightRef(spot), 4);
	// Two of the five lights must be skipped: this one, whose node is disabled, and the later spot
	// whose node carries the instance-disabled flag. The others keep their creation order: spot,
	// linear, point.
	const qv::gen_ref disabled = AddLinearLight(kDown, qv::LST_Map, {1, 2, 3, 4});
	scene.DisableNode(disabled);
	const qv::gen_ref linear = AddLinearLight(kDown, qv::LST_None, {1, 2, 3, 4});
	const qv::gen_ref hidden = AddSpotLight({0, 0, 0}, kDown, qv::LST_None, 0.2f, 0.4f);
	scene.SetNodeFlags(hidden, qv::NF_InstanceDisabled);
	const qv::gen_ref point = AddNode({4, 5, 6});
	scene.SetNodeLight(point, scene.CreatePointLight(9, {1, 1, 1}, 1, {1, 1, 1}, 1, 0, qv::LST_None, 0.5f).ref);
	ComputeWorld();
	ASSERT_EQ(scene.GetLights().size(), 5u);

	// Starts with two entries to show that the call replaces the contents: appending would give
	// five records instead of three.
	std::vector<qv::ForwardPipelineLight> out(2);
	qv::GetSceneForwardPipelineLights(scene, out);
	ASSERT_EQ(out.size(), 3u);

	const qv::ForwardPipelineLight &s = out[0];
	EXPECT_EQ(s.type, qv::FPLT_Spot);
	EXPECT_EQ(s.shadow_type, qv::FPST_Map);
	EXPECT_EQ(Floats(s.world), Floats(scene.GetNodeWorldMatrix(spot)));
	// Intensity is multiplied into all four channels, alpha included: {1, 0.5, 0.25, 1} times 2.
	// Specular was left at its default colour, and its intensity of 3 gives 3 throughout.
	EXPECT_EQ(Channels(s.diffuse), (std::array<float, 4>{2, 1, 0.5f, 2}));
	EXPECT_EQ(Channels(s.specular), (std::array<float, 4>{3, 3, 3, 3}));
	EXPECT_EQ(s.radius, 7);
	EXPECT_EQ(s.inner_angle, 0.2f);
	EXPECT_EQ(s.outer_angle, 0.4f);
	EXPECT_EQ(s.shadow_near, 0.5f);
	EXPECT_EQ(s.shadow_far, 30);
	EXPECT_EQ(s.priority, 4);
	EXPECT_EQ(s.pssm_split.w, 0);

	const qv::ForwardPipelineLight &l = out[1];
	EXPECT_EQ(l.type, qv::FPLT_Linear);
	EXPECT_EQ(l.shadow_type, qv::FPST_None);
	// The splits are filled for the linear light alone; in return its radius, cone angles and
	// shadow range stay 0. The spot and point records are checked for the reverse.
	EXPECT_EQ(l.pssm_split.z, 3);
	EXPECT_EQ(l.radius, 0);
	EXPECT_EQ(l.outer_angle, 0);
	EXPECT_EQ(l.shadow_far, 0);
	EXPECT_EQ(Floats(l.world), Floats(scene.GetNodeWorldMatrix(linear)));

	const qv::ForwardPipelineLight &p = out[2];
	EXPECT_EQ(p.type, qv::FPLT_Point);
	EXPECT_EQ(p.radius, 9);
	EXPECT_EQ(p.shadow_bias, 0.5f);
	EXPECT_EQ(p.inner_angle, 0);
	EXPECT_EQ(p.shadow_near, 0);
	EXPECT_EQ(p.pssm_split.x, 0);
}

TEST_F(SceneSubmissionTest, TheProbeMatrixFollowsTheProbeTypeAndStaleMapsGiveTheDefaultTexture) {
	// The default texture gets a handle of its own, so a fallback to it can be told apart from the
	// brdf texture below.
	resources->textures.default_value = {0x10, bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0)};
	const qv::Texture brdf = {0x20, bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0)};
	qv::Probe probe;
	// An empty reference names no texture, so the irradiance slot has to resolve to the default
	// one.
	probe.irradiance_map = qv::TextureRef{};
	probe.radiance_map = resources->textures.Add("radiance", brdf);
	probe.trs = {{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {2, 3, 4}};
	probe.parallax = 51;
	const qv::Mat3 rotation = qv::RotationMat3(probe.trs.rot);

	// A sphere takes its x scale for all three axes, so {2, 3, 4} becomes {2, 2, 2}; a cube keeps
	// the three scales. The value 7 is neither type and gives the identity.
	const struct {
		uint8_t type;
		qv::Mat4 matrix;
	} cases[] = {{qv::PT_Sphere, qv::TransformationMat4({1, 2, 3}, rotation, {2, 2, 2})},
	             {qv::PT_Cube, qv::TransformationMat4({1, 2, 3}, rotation, {2, 3, 4})},
	             {7, qv::Mat4::Identity}};
	for (const auto &c : cases) {
		SCOPED_TRACE(int(c.type));
		probe.type = qv::ProbeType(c.type);
		qv::UpdateForwardPipelineProbe(*pipeline, probe, resources->textures.Add("radiance", brdf), *resources);
		EXPECT_EQ(pipeline->uniform_values[qv::FPU_ProbeMatrix].value, Floats(c.matrix));
		const std::vector<float> &data = pipeline->uniform_values[qv::FPU_ProbeData].value;
		// The first component is the probe type, the second the parallax byte mapped to 0..1, here
		// 51 / 255 = 0.2. The last two stay at -1.
		EXPECT_EQ(data, (std::vector<float>{float(c.type), 0.2f, -1, -1}));
	}
	EXPECT_EQ(pipeline->uniform_textures[qv::FPS_IrradianceMap].texture.handle.idx,
	          resources->textures.default_value.handle.idx);
	EXPECT_EQ(pipeline->uniform_textures[qv::FPS_RadianceMap].texture.handle.idx, brdf.handle.idx);
	EXPECT_EQ(pipeline->uniform_textures[qv::FPS_BrdfMap].texture.handle.idx, brdf.handle.idx);
	bgfx::destroy(resources->textures.default_value.handle); // the cache destroys the one it holds
}

TEST_F(SceneSubmissionTest, TheFovAxisFormTakesTheAspectRatioAndTheResolutionFromTheRectangle) {
	AddCamera({0, 0, -5}, {0, 0, 0});
	ComputeWorld();
	for (bool horizontal : {true, false}) {
		SCOPED_TRACE(horizontal);
		uint16_t view_id = 0;
		Views views;
		// The rectangle is given by its edges, so the size is 170 - 10 = 160 by 116 - 20 = 96. As
		// it is not square, the two axis choices give different projections, and the resolution
		// must hold the size rather than the far edges.
		qv::SubmitSceneToPipeline(view_id, scene, {10, 20, 170, 116}, horizontal, *pipeline, *resources, views,
		                          BGFX_INVALID_HANDLE, "scene");
		bgfx::frame();
		const qv::kit::View *v = recorded_view(0);
		ASSERT_NE(v, nullptr);
		EXPECT_EQ(v->rect.x, 10);
		EXPECT_EQ(v->rect.y, 20);
		EXPECT_EQ(v->rect.width, 160);
		EXPECT_EQ(v->rect.height, 96);
		const qv::ViewState expected = scene.ComputeCurrentCameraViewState(
		    horizontal ? qv::ComputeAspectRatioX(160, 96) : qv::ComputeAspectRatioY(160, 96));
		EXPECT_EQ(std::vector<float>(v->proj, v->proj + 16), Floats(expected.proj));
		EXPECT_EQ(pipeline->uniform_values[qv::FPU_Resolution].value, (std::vector<float>{160, 96, -1, -1}));
	}
}

// Render data prepared from one scene, then used with a scene of fewer world matrices (another one, or the
// same after Clear): the entries past them are left out of culling and drawing, the others are drawn.
TEST_F(SceneSubmissionTest, EntriesNamingMatricesPastTheScenesAreLeftOut) {
	qv::Model &plane = resources->models.GetBySlot(resources->models.Has("plane").ref.idx);
	plane.bind_pose = {qv::Mat4::Identity};
	plane.lists[0].bones_table = {0};
	AddCamera({0, 5, -10}, {0.5f, 0, 0}); // transform slot 0
	AddObject("plane", *white, {0, 0, 0}); // slot 1
	AddObject("plane", *glass, {0, 1, 0}); // slot 2
	// Pads the transform slots: these nodes take 3 to 42, so the objects added next start at slot
	// 43, past the matrices of the small scene below.
	for (int i = 0; i < 40; ++i)
		AddNode({0, 0, 0});
	for (float x : {1.f, 2.f}) {
		AddObject("plane", *white, {x, 0, 0});
		AddObject("plane", *glass, {x, 1, 0});
	}
	const qv::gen_ref skinned = AddObject("plane", *white, {0, 0, 0});
	scene.SetObjectBoneCount(scene.GetNodeObjectRef(skinned), 1);
	scene.SetObjectBone(scene.GetNodeObjectRef(skinned), 0, skinned);
	AddLinearLight(kDown, qv::LST_Map, {10, 50, 100, 500});
	ComputeWorld();
	const qv::ViewState camera = scene.ComputeCurrentCameraViewState({1, 1});

	// Identity matrices below slot 43: the entries of slots 1 and 2 stay.
	qv::Scene small;
	// Three transforms cover slots 0 to 2, so the entries for slots 1 and 2 find an identity
	// matrix. Update has to run before the world matrices are read.
	for (int i = 0; i < 3; ++i)
		small.SetNodeTransform(small.CreateNode("n").ref, small.CreateTransform().ref);
	small.Update(0);
	ASSERT_GE(small.GetWorldMatrices().size(), 3u);
	// With more than 43 matrices slot 43 would resolve too, and the drawn counts below would no
	// longer hold.
	ASSERT_LE(small.GetWorldMatrices().size(), 43u);

	// With the small scene one entry per pass survives: slot 1 in the opaque pass and slot 2 in
	// the transparent one. The skinned object's bone matrix lies past the end, so it drops out
	// too. The Clear case must stay last, since it empties the scene the other cases prepare from.
	const struct {
		const char *what;
		bool per_view_with_small, submit_with_small, clear;
		size_t drawn; // in each pass
	} cases[] = {{"submitted with the small scene", false, true, false, 1},
	             {"prepared per view and submitted with the small scene", true, true, false, 1},
	             {"after Clear", false, false, true, 0}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		qv::SceneForwardPipelineRenderData data;
		Views views;
		uint16_t view_id = 0;
		qv::PrepareSceneForwardPipelineCommonRenderData(view_id, scene, data, *pipeline, *resources, views, "a");
		ASSERT_EQ(data.opaque.size(), 3u);
		ASSERT_EQ(data.skinned_opaque.size(), 1u);
		// Cleared after the lists were built, so the data still names matrices the scene no longer
		// has. The camera state was computed earlier and is unaffected.
		if (c.clear)
			scene.Clear();
		qv::PrepareSceneForwardPipelineViewDependentRenderData(view_id, camera, c.per_view_with_small ? small : scene,
		                                                       data, *pipeline, *resources, views, "a");
		qv::SubmitSceneToForwardPipeline(view_id, c.submit_with_small ? small : scene, {0, 0, 64, 64}, camera,
		                                 *pipeline, data, *resources, views, BGFX_INVALID_HANDLE, "a");
		bgfx::frame();
		// The slices come from the light held in the prepared data, so four views are used even
		// when the scene is cleared or replaced. The spot map takes none, as no spot light was
		// added.
		ASSERT_EQ(view_id, 6) << "four slices and the two passes";
		EXPECT_EQ(Draws(4).size(), c.drawn);
		EXPECT_EQ(Draws(5).size(), c.drawn);
		if (c.per_view_with_small) {
			EXPECT_EQ(Draws(0).size(), 1u) << "slice 0 draws the one caster within the small scene's matrices";
		}
	}
}

TEST(ScreenSpaceRect, DividesOrDoublesEachCoordinateForTheRatio) {
	// Odd and negative coordinates show the rounding: integer division truncates toward zero, so
	// at half size -3 becomes -1 rather than -2, and 101 becomes 50. Each edge is scaled on its
	// own, so a small rectangle can collapse: at an eighth, 5 and 7 both become 0. Equal and Count
	// return the input unchanged.
	const qv::Rect<int> rect = {-3, 5, 101, 7};
	const struct {
		bgfx::BackbufferRatio::Enum ratio;
		qv::Rect<int> out;
	} cases[] = {{bgfx::BackbufferRatio::Half, {-1, 2, 50, 3}},     {bgfx::BackbufferRatio::Quarter, {0, 1, 25, 1}},
	             {bgfx::BackbufferRatio::Eighth, {0, 0, 12, 0}},    {bgfx::BackbufferRatio::Sixteenth, {0, 0, 6, 0}},
	             {bgfx::BackbufferRatio::Double, {-6, 10, 202, 14}}, {bgfx::BackbufferRatio::Equal, rect},
	             {bgfx::BackbufferRatio::Count, rect}};
	for (const auto &c : cases) {
		const qv::Rect<int> r = qv::ScreenSpaceRect(rect, c.ratio);
		EXPECT_EQ((std::array<int, 4>{r.sx, r.sy, r.ex, r.ey}), (std::array<int, 4>{c.out.sx, c.out.sy, c.out.ex, c.out.ey}))
		    << int(c.ratio);
	}
}

} // namespace
