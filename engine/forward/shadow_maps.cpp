/*
 * Renders depth from two lights' points of view and keeps, for each map, the matrix that takes a
 * world position to its place and depth in the texture. Both generators follow one path: check the
 * light and its frame buffer, derive a light view and projection, store the matrix, set up a bgfx
 * view, draw the casters and advance view_id. The linear form runs this for four depth slices of
 * the camera's view, each in its own quadrant of one frame buffer; the spot form runs it once. A
 * slice's quadrant is worked out twice, for the matrix and for the viewport, and the two must
 * agree.
 */
#include "engine/forward/shadow_maps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/forward/display_list_guard.h"
#include "engine/render/kit_matrix.h"
#include "foundation/format.h"
#include "foundation/math/frustum.h"
#include "foundation/math/projection.h"

namespace qv {

namespace {

// Pull-back of each slice's light eye along the light direction, and the depth range added for it.
constexpr float kSlicePullBack = 200.f;

// The pipeline's frame buffer of that name when it holds a live one; drawing into an invalid handle would
// draw into the back buffer.
bool FindShadowFrameBuffer(const ForwardPipeline &pipeline, const char *name, bgfx::FrameBufferHandle &out) {
	const auto i = pipeline.framebuffers.find(name);
	if (i == pipeline.framebuffers.end() || !bgfx::isValid(i->second))
		return false;
	// Written on success only; both generators return on false before reading it.
	out = i->second;
	return true;
}

void SetUpShadowView(uint16_t view_id, uint16_t x, uint16_t y, uint16_t size, const Mat4 &view, const Mat44 &proj,
                     bgfx::FrameBufferHandle frame_buffer) {
	// An empty submission makes bgfx process the view even when no caster is drawn, so the depth
	// clear still happens and an empty slice does not keep the last frame's shadows.
	bgfx::touch(view_id);
	bgfx::setViewMode(view_id, bgfx::ViewMode::Default);
	bgfx::setViewRect(view_id, x, y, size, size);
	// The clear covers the view's rectangle only, which lets four slices share one atlas without
	// wiping each other. Depth 1 is the farthest value, so an untouched texel shadows nothing.
	bgfx::setViewClear(view_id, BGFX_CLEAR_DEPTH, 0, 1.f, 0);
	// The converted matrices are temporaries that live until the end of this call; bgfx copies
	// them during it.
	bgfx::setViewTransform(view_id, to_bgfx(view).data(), to_bgfx(proj).data());
	bgfx::setViewFrameBuffer(view_id, frame_buffer);
}

// The depth-only draws of one shadow view: a copy of lists culled against the light's frustum, then every
// skinned list.
void DrawShadowCasters(uint16_t view_id, const Frustum &frustum, const std::vector<ModelDisplayList> &lists,
                       const std::vector<SkinnedModelDisplayList> &skinned_lists, const std::vector<Mat4> &matrices,
                       const ForwardPipeline &pipeline, PipelineResources &resources) {
	constexpr uint8_t depth_only = 9;
	std::vector<ModelDisplayList> culled;
	// Each view starts again from the full lists, because what one slice's frustum rejects may
	// still cast into the next slice.
	CopyModelDisplayListsWithinMatrices(lists, matrices.size(), culled);
	CullModelDisplayLists(frustum, culled, matrices, resources);
	DrawModelDisplayLists(view_id, culled, depth_only, pipeline.uniform_values, pipeline.uniform_textures, matrices,
	                      resources);
	DrawSkinnedModelDisplayListsWithinMatrices(view_id, skinned_lists, nullptr, depth_only, pipeline.uniform_values,
	                                           pipeline.uniform_textures, matrices, nullptr, resources);
}

Vec3 Lerp(const Vec3 &a, const Vec3 &b, float k) { return a + (b - a) * k; }

} // namespace

// Scales first, then shifts: clip x from -1 to 1 becomes 0 to 1. Clip y = 1 becomes 0 where
// textures start at the top and 1 where they start at the bottom. Depth is remapped only where
// clip depth runs from -1 to 1; elsewhere it is already 0 to 1.
Mat4 ComputeShadowBiasMatrix() {
	const bgfx::Caps &caps = *bgfx::getCaps();
	const bool homogeneous = caps.homogeneousDepth, bottom_left = caps.originBottomLeft;
	return TranslationMat4({0.5f, 0.5f, homogeneous ? 0.5f : 0.f}) *
	       ScaleMat4({0.5f, bottom_left ? 0.5f : -0.5f, homogeneous ? 0.5f : 1.f});
}

void GenerateLinearShadowMapForForwardPipeline(uint16_t &view_id, const ViewState &view_state,
                                               const std::vector<ModelDisplayList> &lists,
                                               const std::vector<SkinnedModelDisplayList> &skinned_lists,
                                               const std::vector<Mat4> &matrices, const ForwardPipelineLights &lights,
                                               const ForwardPipeline &pipeline, PipelineResources &resources,
                                               ForwardPipelineShadowViews &views,
                                               ForwardPipelineShadowData &shadow_data, const char *debug_name) {
	views.fill(0xFFFF);

	const ForwardPipelineLight &light = lights.lights[0];
	bgfx::FrameBufferHandle frame_buffer;
	if (light.type == 0 || light.shadow_type == FPST_None ||
	    !FindShadowFrameBuffer(pipeline, "linear_shadow_map", frame_buffer))
		return;

	bool invertible = false;
	const Mat44 inverse_proj = Inverse(view_state.proj, invertible);
	if (!invertible)
		return;

	const int n = pipeline.shadow_map_resolution;
	const Vec4 &split = light.pssm_split;
	float znear, zfar;
	ExtractZRangeFromProjectionMatrix(view_state.proj, znear, zfar);
	const Mat4 camera = InverseFast(view_state.view);
	const Mat4 &light_world = light.world;
	const Vec3 light_z = GetZ(light_world);
	const Mat4 light_inverse = InverseFast(light_world);

	// The camera's near corners and the points of its corner rays at view depth split.w, in world space.
	Vec3 near_corners[4], far_corners[4];
	{
		constexpr float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
		Vec3 clip_near[4], clip_far[4];
		for (int i = 0; i < 4; ++i) {
			const Vec4 a = inverse_proj * Vec4(xy[i][0], xy[i][1], 0.f, 1.f);
			const Vec4 b = inverse_proj * Vec4(xy[i][0], xy[i][1], 1.f, 1.f);
			clip_near[i] = Vec3(a.x, a.y, a.z) * (1.f / a.w);
			clip_far[i] = Vec3(b.x, b.y, b.z) * (1.f / b.w);
		}
		// In a perspective view the difference of two points on a corner ray is itself a multiple
		// of that ray from the eye, so scaling it by k brings its view depth to split.w.
		const float k = split.w / (clip_far[0].z - clip_near[0].z);
		for (int i = 0; i < 4; ++i) {
			near_corners[i] = camera * clip_near[i];
			far_corners[i] = camera * ((clip_far[i] - clip_near[i]) * k);
		}
	}

	const float splits[4] = {split.x, split.y, split.z, split.w};
	shadow_data.linear_shadow_slice = split; // each slice ends at its split
	const float depth_span = split.w - znear;
	const Mat4 bias = ComputeShadowBiasMatrix();
	const bool bottom_left = bgfx::getCaps()->originBottomLeft;
	const uint16_t size = uint16_t(n);

	for (int s = 0; s < 4; ++s) {
		// Slices share their boundaries: each starts where the previous one ended, and the first
		// starts at the camera's near plane.
		const float d0 = s == 0 ? znear : splits[s - 1], d1 = splits[s];

		Vec3 corners[8];
		for (int i = 0; i < 4; ++i) {
			// The factor is 0 at znear and 1 at split.w. With znear 1 and splits 11, 31, 61 and
			// 101, depth_span is 100 and slice 1 runs from 0.1 to 0.3 along the corner rays.
			corners[i] = Lerp(near_corners[i], far_corners[i], (d0 - znear) / depth_span);
			corners[4 + i] = Lerp(near_corners[i], far_corners[i], (d1 - znear) / depth_span);
		}
		Vec3 centre(0.f, 0.f, 0.f);
		for (const Vec3 &c : corners)
			centre = centre + c;
		centre = centre * (1.f / 8.f);
		// A sphere around the corners, not a box, sets the slice's size: its radius does not
		// change as the camera turns, so the texel size used for snapping holds steady.
		float radius = 0.f;
		for (const Vec3 &c : corners)
			radius = std::max(radius, Dist(centre, c));

		// Whole shadow texels in light space, so that the slice does not shimmer as the camera moves. A slice of
		// no extent has no texel to snap to.
		Vec3 eye = light_inverse * (centre - light_z * kSlicePullBack);
		// World size of one texel: radius 51.2 on a 1024 map gives 0.1, and an eye at x = 3.27
		// moves to 3.2. The guard also matters because fmod by zero gives NaN. Light-space z needs
		// no snapping, since moving along the light does not shift the texel grid.
		const float texel = 2.f * radius / float(n);
		if (texel > 0.f) {
			eye.x -= std::fmod(eye.x, texel);
			eye.y -= std::fmod(eye.y, texel);
		}
		Mat4 slice_world = light_world;
		SetT(slice_world, light_world * eye);
		const Mat4 slice_view = InverseFast(slice_world);
		// The sphere's centre lies kSlicePullBack in front of the eye, so a far plane at radius +
		// kSlicePullBack just reaches the sphere's far side.
		const Mat44 proj =
		    ComputeOrthographicProjectionMatrix(0.f, radius + kSlicePullBack, 2.f * radius, {1.f, 1.f}, {0.f, 0.f});

		// Shrinks the full 0 to 1 texture range to one quadrant: slice 1 maps u = 0.5 to 0.75 and
		// leaves v in the first half.
		Mat4 crop = ScaleMat4({0.5f, 0.5f, 1.f});
		SetT(crop, {(s & 1) ? 0.5f : 0.f, (s & 2) ? 0.5f : 0.f, 0.f});
		// Applied right to left: world, slice view, clip, texture, then atlas quadrant. The crop
		// must follow the bias because its offsets are in texture units.
		shadow_data.linear_shadow_mtx[s] = (crop * bias) * (proj * slice_view);

		const Frustum frustum = MakeFrustum(proj, slice_world);
		if (debug_name)
			bgfx::setViewName(view_id, format("Shadow map slot 0 (slice %1) for %2").arg(s).arg(debug_name).c_str());
		const uint16_t x = (s & 1) ? size : 0;
		// bgfx view rectangles count y from the top. Where texture v starts at the bottom, slices
		// 0 and 1, cropped to v below 0.5, must therefore be drawn in the lower half, at y = size.
		const uint16_t y = bottom_left ? ((s & 2) ? 0 : size) : ((s & 2) ? size : 0);
		SetUpShadowView(view_id, x, y, size, slice_view, proj, frame_buffer);
		DrawShadowCasters(view_id, frustum, lists, skinned_lists, matrices, pipeline, resources);

		views[size_t(s)] = view_id;
		++view_id;
	}
}

void GenerateSpotShadowMapForForwardPipeline(uint16_t &view_id, const std::vector<ModelDisplayList> &lists,
                                             const std::vector<SkinnedModelDisplayList> &skinned_lists,
                                             const std::vector<Mat4> &matrices, const ForwardPipelineLights &lights,
                                             const ForwardPipeline &pipeline, PipelineResources &resources,
                                             ForwardPipelineShadowViews &views, ForwardPipelineShadowData &shadow_data,
                                             const char *debug_name) {
	views.fill(0xFFFF);

	const ForwardPipelineLight &light = lights.lights[1];
	bgfx::FrameBufferHandle frame_buffer;
	if (light.type == 0 || !FindShadowFrameBuffer(pipeline, "spot_shadow_map", frame_buffer))
		return;

	const Mat4 view = InverseFast(light.world);
	// outer_angle is measured from the cone's axis, so it is doubled for the full field of view:
	// 30 degrees gives 60. The aspect ratio is 1 to 1 because the map is square.
	const Mat44 proj = ComputePerspectiveProjectionMatrix(light.shadow_near, light.shadow_far,
	                                                      FovToZoomFactor(2.f * light.outer_angle), {1.f, 1.f},
	                                                      {0.f, 0.f}, {0.f, 0.f});
	const Frustum frustum = MakeFrustum(proj, light.world);
	shadow_data.spot_shadow_mtx = ComputeShadowBiasMatrix() * (proj * view);

	if (debug_name)
		bgfx::setViewName(view_id, format("Shadow map slot 1 for %1").arg(debug_name).c_str());
	SetUpShadowView(view_id, 0, 0, uint16_t(pipeline.shadow_map_resolution), view, proj, frame_buffer);
	DrawShadowCasters(view_id, frustum, lists, skinned_lists, matrices, pipeline, resources);

	// Index 4 follows the four slices. Advancing view_id afterwards leaves the caller's next pass
	// a fresh id.
	views[4] = view_id;
	++view_id;
}

} // namespace qv
