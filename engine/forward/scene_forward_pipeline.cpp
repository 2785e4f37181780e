/*
 * Turns a scene into forward-pipeline draws. A common step gathers display lists, packs the lights
 * into slots and renders the spot shadow; a per-camera step renders the linear shadow slices,
 * culls the lists and takes the fog; the submission then loads the uniforms and draws an opaque
 * and a transparent view. The steps hand their results on through SceneForwardPipelineRenderData
 * and must run in that order, since the camera step reads the lists and light slots of the common
 * one. View ids are taken in increasing order, and bgfx renders views by ascending id unless told
 * otherwise, so the shadow maps are drawn before the passes that sample them.
 */
#include "engine/forward/scene_forward_pipeline.h"

#include <algorithm>
#include <limits>

#include "engine/forward/display_list_guard.h"
#include "engine/forward/scene_forward_passes.h"
#include "engine/forward/shadow_maps.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/render_buffer_factory.h"
#include "engine/render/sort_key.h"
#include "foundation/format.h"
#include "foundation/math/projection.h"
#include "foundation/math/rotation.h"

namespace qv {

namespace {

// An empty light slot is all zero, which reads as FPST_None, so it yields 0 without a separate
// test for emptiness.
uint8_t ShadowBit(const ForwardPipelineLight &light) { return light.shadow_type == FPST_Map ? 1 : 0; }

// The bounds of a list's display list, or null when its model slot is not in use or the list has none.
const MinMax *GetDisplayListBounds(const ResourceCache<Model> &models, const ModelDisplayList &list) {
	// DefaultModelIndex is let through without asking the cache whether the slot is used. For
	// other indices the test has to come before the model lookup below.
	if (list.model != DefaultModelIndex && !models.list.is_used(list.model))
		return nullptr;
	const Model &model = GetDisplayListModel(models, list.model);
	// The pointer refers to the model's own bounds vector, so it is good only while that vector is
	// left unchanged; the callers here use it at once.
	return list.list_idx < model.bounds.size() ? &model.bounds[list.list_idx] : nullptr;
}

// Depth of the corner nearest to the camera, turned into a sort key. Corners with view depths from
// 3 to 7 give the key of 3; a box reaching from -2 to 5 straddles the camera plane and gives the
// key of 0.
uint32_t BoundsSortKey(const Mat4 &view, const Mat4 &world, const MinMax &bounds) {
	const Mat4 m = view * world;
	float z = std::numeric_limits<float>::max();
	// The three low bits of i choose the maximum or minimum on x, y and z, so 0 to 7 visit the
	// eight corners: i = 5 (binary 101) takes mx.x, mn.y, mx.z.
	for (int i = 0; i < 8; ++i) {
		const Vec3 corner((i & 1) ? bounds.mx.x : bounds.mn.x, (i & 2) ? bounds.mx.y : bounds.mn.y,
		                  (i & 4) ? bounds.mx.z : bounds.mn.z);
		z = std::min(z, (m * corner).z);
	}
	// Clamped here so that ComputeSortKey is not handed a negative depth.
	return ComputeSortKey(z <= 0.f ? 0.f : z);
}

} // namespace

// bgfx keeps a view's settings from frame to frame, and ids are handed out afresh each time, so
// name, rectangle, target, clear, mode and transform are all set again here. A setting left out
// would come from whichever pass last had this id.
void SetUpPassView(uint16_t view_id, const char *name_format, const char *debug_name, const Rect<int> &rect,
                   bgfx::FrameBufferHandle frame_buffer, uint16_t clear_flags, uint32_t clear_rgba,
                   bgfx::ViewMode::Enum mode, const Mat4 &view, const Mat44 &proj) {
	// Without a touch, bgfx skips a view that receives no draws, and its clear would not happen
	// for an empty scene.
	bgfx::touch(view_id);
	bgfx::setViewName(view_id, format(name_format).arg(debug_name).c_str());
	// bgfx takes an origin and a size, while rect holds two corners: {10, 20, 110, 70} becomes
	// origin 10, 20 and size 100 by 50.
	bgfx::setViewRect(view_id, uint16_t(rect.sx), uint16_t(rect.sy), uint16_t(GetWidth(rect)),
	                  uint16_t(GetHeight(rect)));
	bgfx::setViewFrameBuffer(view_id, frame_buffer);
	bgfx::setViewClear(view_id, clear_flags, clear_rgba, 1.f, 0);
	bgfx::setViewMode(view_id, mode);
	// The arrays from to_bgfx are temporaries that live until the end of this statement; that is
	// enough, because bgfx copies both matrices during the call.
	bgfx::setViewTransform(view_id, to_bgfx(view).data(), to_bgfx(proj).data());
}

PassClear GetCanvasClear(const Scene &scene) {
	const Scene::Canvas &canvas = scene.canvas;
	const uint16_t clear = uint16_t((canvas.clear_color ? BGFX_CLEAR_COLOR : 0) | (canvas.clear_z ? BGFX_CLEAR_DEPTH : 0));
	// With only clear_z set the colour is still converted and passed on, but bgfx ignores it
	// because the colour flag is absent.
	return {clear, clear ? ColorToABGR32(canvas.color) : 0};
}

// Slot 1 weighs 2 so that the four combinations stay distinct: shadows in both slots give 1 + 2 *
// 1 = 3. Slots 2 to 7 are not looked at, so a shadow type set there does not change the program
// configuration.
uint8_t GetShadowConfigOffset(const ForwardPipelineLights &lights) {
	return uint8_t(ShadowBit(lights.lights[0]) + 2 * ShadowBit(lights.lights[1]));
}

// Passes null for the sort keys, as opaque draws need no depth order to look right. The rigid
// lists are the frustum-culled ones, whereas the skinned ones are a plain copy of what the scene
// gave.
void DrawOpaqueLists(uint16_t view_id, const SceneForwardPipelineRenderData &render_data, uint8_t config,
                     const ForwardPipeline &pipeline, const std::vector<Mat4> &matrices,
                     const std::vector<Mat4> *prv_matrices, PipelineResources &resources) {
	DrawModelDisplayListsWithinMatrices(view_id, render_data.opaque_culled, nullptr, config, pipeline.uniform_values,
	                                    pipeline.uniform_textures, matrices, prv_matrices, resources);
	DrawSkinnedModelDisplayListsWithinMatrices(view_id, render_data.skinned_opaque_view, nullptr, config,
	                                           pipeline.uniform_values, pipeline.uniform_textures, matrices,
	                                           prv_matrices, resources);
}

// Keys are matched to lists by position, so a list vector must not be reordered or resized between
// computing its keys and drawing it. The keys order the draws only if the view was set to a
// depth-sorted mode, as both submissions do with DepthDescending.
void DrawTransparentLists(uint16_t view_id, const Scene &scene, const ViewState &view_state,
                          const SceneForwardPipelineRenderData &render_data, uint8_t config,
                          const ForwardPipeline &pipeline, PipelineResources &resources) {
	const std::vector<Mat4> &matrices = scene.GetWorldMatrices();
	const std::vector<uint32_t> keys =
	    ComputeModelDisplayListSortKeys(scene, view_state, render_data.transparent_culled, resources);
	DrawModelDisplayListsWithinMatrices(view_id, render_data.transparent_culled, &keys, config,
	                                    pipeline.uniform_values, pipeline.uniform_textures, matrices, nullptr,
	                                    resources);
	// These keys are all 0, the lowest draw depth, so in a depth-descending view skinned
	// transparent lists come after rigid ones with a larger key, whatever their real distance.
	const std::vector<uint32_t> skinned_keys =
	    ComputeSkinnedModelDisplayListSortKeys(scene, view_state, render_data.skinned_transparent_view, resources);
	DrawSkinnedModelDisplayListsWithinMatrices(view_id, render_data.skinned_transparent_view, &skinned_keys, config,
	                                           pipeline.uniform_values, pipeline.uniform_textures, matrices, nullptr,
	                                           resources);
}

// Builds the records afresh: out is emptied first, so a caller may reuse one vector from frame to
// frame. Their order matters, because the slot packing breaks equal priorities by input order.
void GetSceneForwardPipelineLights(const Scene &scene, std::vector<ForwardPipelineLight> &out) {
	out.clear();
	const std::vector<Node> nodes = scene.GetLights();
	out.reserve(nodes.size());
	for (const Node &node : nodes) {
		if (!node.IsEnabled())
			continue;
		const gen_ref light = scene.GetNodeLightRef(node.ref);
		ForwardPipelineLight record;
		record.world = scene.GetTransformWorldMatrix(scene.GetNodeTransformRef(node.ref).idx);
		const Color diffuse = scene.GetLightDiffuseColor(light), specular = scene.GetLightSpecularColor(light);
		// The intensities are multiplied in here since the record has no field for them; later
		// steps see only the product.
		record.diffuse = diffuse * scene.GetLightDiffuseIntensity(light);
		record.specular = specular * scene.GetLightSpecularIntensity(light);
		switch (scene.GetLightType(light)) {
		case LT_Spot:
			record.type = FPLT_Spot;
			record.radius = scene.GetLightRadius(light);
			record.inner_angle = scene.GetLightInnerAngle(light);
			record.outer_angle = scene.GetLightOuterAngle(light);
			record.shadow_near = scene.GetLightShadowNear(light);
			record.shadow_far = scene.GetLightShadowFar(light);
			break;
		// A linear light keeps the record's default radius of 0, meaning unbounded, and default
		// shadow planes; its shadow ranges come from the split distances instead.
		case LT_Linear:
			record.type = FPLT_Linear;
			record.pssm_split = scene.GetLightPSSMSplit(light);
			break;
		// Any type other than spot or linear lands here and is treated as a point light, so a new
		// scene light type needs its own case above.
		default:
			record.type = FPLT_Point;
			record.radius = scene.GetLightRadius(light);
			break;
		}
		record.shadow_type = scene.GetLightShadowType(light) == LST_Map ? FPST_Map : FPST_None;
		record.priority = scene.GetLightPriority(light);
		record.shadow_bias = scene.GetLightShadowBias(light);
		out.push_back(record);
	}
}

ForwardPipelineFog GetSceneForwardPipelineFog(const Scene &scene) {
	return {scene.environment.fog_near, scene.environment.fog_far, scene.environment.fog_color};
}

// The result has one key per list at the same index. An unusable entry gets 0 instead of being
// dropped, because a missing key would shift the keys of the lists after it.
std::vector<uint32_t> ComputeModelDisplayListSortKeys(const Scene &scene, const ViewState &view_state,
                                                      const std::vector<ModelDisplayList> &lists,
                                                      const PipelineResources &resources) {
	const std::vector<Mat4> &matrices = scene.GetWorldMatrices();
	std::vector<uint32_t> keys;
	keys.reserve(lists.size());
	for (const ModelDisplayList &list : lists) {
		const MinMax *bounds = GetDisplayListBounds(resources.models, list);
		// The order of the tests matters: the bounds pointer and the matrix index are both checked
		// before matrices[list.mtx_idx] and *bounds are evaluated.
		keys.push_back(bounds && IsWithinMatrices(list, matrices.size())
		                   ? BoundsSortKey(view_state.view, matrices[list.mtx_idx], *bounds)
		                   : 0);
	}
	return keys;
}

std::vector<uint32_t> ComputeSkinnedModelDisplayListSortKeys(const Scene &, const ViewState &,
                                                             const std::vector<SkinnedModelDisplayList> &lists,
                                                             const PipelineResources &) {
	// The vector still needs the full length, since the drawing code gets it alongside the lists.
	return std::vector<uint32_t>(lists.size(), 0);
}

// Run once per scene, before any camera is prepared. What it leaves in render_data does not depend
// on a view, so several cameras can share it.
void PrepareSceneForwardPipelineCommonRenderData(uint16_t &view_id, const Scene &scene,
                                                 SceneForwardPipelineRenderData &render_data,
                                                 const ForwardPipeline &pipeline, PipelineResources &resources,
                                                 SceneForwardPipelinePassViewId &views, const char *debug_name) {
	scene.GetModelDisplayLists(render_data.opaque, render_data.transparent, render_data.skinned_opaque,
	                           render_data.skinned_transparent, resources);

	std::vector<ForwardPipelineLight> lights;
	GetSceneForwardPipelineLights(scene, lights);
	render_data.lights = PrepareForwardPipelineLights(lights);

	ForwardPipelineShadowViews shadow_views;
	// Needs the packed slots, not the raw records, so it follows PrepareForwardPipelineLights. It
	// gets the full opaque lists, as there is no camera yet to cull against.
	GenerateSpotShadowMapForForwardPipeline(view_id, render_data.opaque, render_data.skinned_opaque,
	                                        scene.GetWorldMatrices(), render_data.lights, pipeline, resources,
	                                        shadow_views, render_data.shadow_data, debug_name);
	// Shadow view entries 0 to 3 belong to the linear light's slices, which the camera step
	// copies; entry 4 is the spot's.
	views[SFPP_Slot1Spot] = shadow_views[4];
}

// May be repeated for further cameras after one common preparation, since it reads the full lists
// and writes only the culled and per-view copies. Each run overwrites the previous camera's
// results, so submit a camera before preparing the next with the same render_data.
void PrepareSceneForwardPipelineViewDependentRenderData(uint16_t &view_id, const ViewState &view_state,
                                                        const Scene &scene,
                                                        SceneForwardPipelineRenderData &render_data,
                                                        const ForwardPipeline &pipeline, PipelineResources &resources,
                                                        SceneForwardPipelinePassViewId &views, const char *debug_name) {
	const std::vector<Mat4> &matrices = scene.GetWorldMatrices();

	ForwardPipelineShadowViews shadow_views;
	// Gets the unculled lists on purpose: an object outside the camera's frustum can still cast a
	// shadow into it.
	GenerateLinearShadowMapForForwardPipeline(view_id, view_state, render_data.opaque, render_data.skinned_opaque,
	                                          matrices, render_data.lights, pipeline, resources, shadow_views,
	                                          render_data.shadow_data, debug_name);
	// Relies on the four slice enumerators being consecutive: s = 2 writes entry 2 + 2 = 4,
	// SFPP_Slot0LinearSplit2.
	for (int s = 0; s < 4; ++s)
		views[SFPP_Slot0LinearSplit0 + s] = shadow_views[size_t(s)];

	// Culling works in place on the copy, which keeps render_data.opaque whole for the next
	// camera. The copy also leaves out entries whose matrix index is past the end, before culling
	// looks up their matrices.
	CopyModelDisplayListsWithinMatrices(render_data.opaque, matrices.size(), render_data.opaque_culled);
	CullModelDisplayLists(view_state.frustum, render_data.opaque_culled, matrices, resources);
	CopyModelDisplayListsWithinMatrices(render_data.transparent, matrices.size(), render_data.transparent_culled);
	CullModelDisplayLists(view_state.frustum, render_data.transparent_culled, matrices, resources);

	// Skinned lists are copied whole, with no frustum test.
	render_data.skinned_opaque_view = render_data.skinned_opaque;
	render_data.skinned_transparent_view = render_data.skinned_transparent;

	render_data.fog = GetSceneForwardPipelineFog(scene);
}

void UpdateForwardPipelineProbe(ForwardPipeline &pipeline, const Probe &probe, TextureRef brdf,
                                const PipelineResources &resources) {
	const TransformTRS &trs = probe.trs;
	Mat4 probe_matrix = Mat4::Identity;
	// A probe scaled {2, 3, 4} gets the scale {2, 2, 2} as a sphere, which keeps it round, and {2,
	// 3, 4} as a cube.
	if (probe.type == PT_Sphere)
		probe_matrix = TransformationMat4(trs.pos, RotationMat3(trs.rot), {trs.scl.x, trs.scl.x, trs.scl.x});
	else if (probe.type == PT_Cube)
		probe_matrix = TransformationMat4(trs.pos, RotationMat3(trs.rot), trs.scl);

	// Resolves to the overload taking textures and a matrix. The parallax goes from 0..255 to
	// 0..1: 51 becomes 0.2.
	UpdateForwardPipelineProbe(pipeline, resources.textures.Get(probe.irradiance_map),
	                           resources.textures.Get(probe.radiance_map), resources.textures.Get(brdf), probe.type,
	                           probe_matrix, float(probe.parallax) / 255.f);
}

void SubmitSceneToForwardPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect,
                                  const ViewState &view_state, ForwardPipeline &pipeline,
                                  const SceneForwardPipelineRenderData &render_data, PipelineResources &resources,
                                  SceneForwardPipelinePassViewId &views, bgfx::FrameBufferHandle frame_buffer,
                                  const char *debug_name) {
	// This also wipes the shadow entries the preparation wrote; a caller who needs those ids must
	// copy them before submitting.
	views.fill(0xFFFF);

	// The uniforms have to be in place before the draws below, which pass pipeline.uniform_values
	// and uniform_textures along with each list.
	UpdateForwardPipeline(pipeline, render_data.shadow_data, scene.environment.ambient, render_data.lights,
	                      render_data.fog, {int(GetWidth(rect)), int(GetHeight(rect))});
	UpdateForwardPipelineProbe(pipeline, scene.environment.probe, scene.environment.brdf_map, resources);

	// Gives 1 to 4: no shadow is 1, a shadow in slot 1 alone is 3, both are 4.
	const uint8_t config = uint8_t(1 + GetShadowConfigOffset(render_data.lights));

	const PassClear clear = GetCanvasClear(scene);
	SetUpPassView(view_id, "Opaque pass: %1", debug_name, rect, frame_buffer, clear.flags, clear.rgba,
	              bgfx::ViewMode::Default, view_state.view, view_state.proj);
	DrawOpaqueLists(view_id, render_data, config, pipeline, scene.GetWorldMatrices(), nullptr, resources);
	views[SFPP_Opaque] = view_id;
	++view_id;

	// Nothing is cleared, so the opaque pass's colour and depth stay to blend over and test
	// against. DepthDescending draws the far lists first, which blending needs.
	SetUpPassView(view_id, "Transparent pass: %1", debug_name, rect, frame_buffer, BGFX_CLEAR_NONE, 0,
	              bgfx::ViewMode::DepthDescending, view_state.view, view_state.proj);
	DrawTransparentLists(view_id, scene, view_state, render_data, config, pipeline, resources);
	views[SFPP_Transparent] = view_id;
	++view_id;
}

void PrepareSceneForwardPipelineRenderData(uint16_t &view_id, const Scene &scene, const ViewState &view_state,
                                           SceneForwardPipelineRenderData &render_data,
                                           const ForwardPipeline &pipeline, PipelineResources &resources,
                                           SceneForwardPipelinePassViewId &views, const char *debug_name) {
	PrepareSceneForwardPipelineCommonRenderData(view_id, scene, render_data, pipeline, resources, views, debug_name);
	PrepareSceneForwardPipelineViewDependentRenderData(view_id, view_state, scene, render_data, pipeline, resources,
	                                                   views, debug_name);
}

ViewState ComputeCurrentCameraViewState(const Scene &scene, const Rect<int> &rect, bool fov_axis_is_horizontal) {
	// Converted to float before the ratio is taken, so no integer division cuts it short.
	const float w = float(GetWidth(rect)), h = float(GetHeight(rect));
	return scene.ComputeCurrentCameraViewState(fov_axis_is_horizontal ? ComputeAspectRatioX(w, h)
	                                                                  : ComputeAspectRatioY(w, h));
}

void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, const ViewState &view_state,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, bgfx::FrameBufferHandle frame_buffer,
                           const char *debug_name) {
	// Local, so nothing carries over from one call to the next; it has to outlive only the
	// submission below.
	SceneForwardPipelineRenderData render_data;
	PrepareSceneForwardPipelineRenderData(view_id, scene, view_state, render_data, pipeline, resources, views,
	                                      debug_name);
	SubmitSceneToForwardPipeline(view_id, scene, rect, view_state, pipeline, render_data, resources, views,
	                             frame_buffer, debug_name);
}

void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, bool fov_axis_is_horizontal,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, bgfx::FrameBufferHandle frame_buffer,
                           const char *debug_name) {
	SubmitSceneToPipeline(view_id, scene, rect, ComputeCurrentCameraViewState(scene, rect, fov_axis_is_horizontal),
	                      pipeline, resources, views, frame_buffer, debug_name);
}

// Corners are scaled one by one, so the size can round differently from the position: at half
// ratio {1, 1, 4, 4} becomes {0, 0, 2, 2}, a width of 3 turning into 2.
Rect<int> ScreenSpaceRect(const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio) {
	if (ratio == bgfx::BackbufferRatio::Double) {
		// Doubled in 64 bits: a script's corner may lie beyond half an int, and then wraps (the kit's view
		// rectangles are 16-bit anyway).
		const auto twice = [](int c) { return int(int64_t(c) * 2); };
		return {twice(rect.sx), twice(rect.sy), twice(rect.ex), twice(rect.ey)};
	}
	// Integer division drops the fraction toward zero, so -3 / 2 is -1 and not -2.
	const int d = BackbufferRatioDivisor(ratio);
	return {rect.sx / d, rect.sy / d, rect.ex / d, rect.ey / d};
}

} // namespace qv
