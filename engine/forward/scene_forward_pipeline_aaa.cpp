/*
 * Renders a scene with screen-space lighting and temporal effects. An attribute pass comes first;
 * SSGI and SSR trace its buffers against last frame's colour, and their results feed the opaque
 * pass. Transparent lists, TAA, motion blur, bloom and optional depth of field follow, and a
 * full-screen quad puts the outcome on the target. ForwardPipelineAAA carries the state between
 * frames: history pairs chosen by the parity of the frame number, the previous colour and the
 * previous view. Flip must therefore run once after each submitted frame, which
 * SubmitSceneToPipeline does itself and SubmitSceneToForwardPipeline leaves to its caller.
 */
#include "engine/forward/scene_forward_pipeline_aaa.h"

#include "engine/forward/scene_forward_passes.h"
#include "engine/postprocess/screen_pass.h"
#include "engine/render/fullscreen_quad.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/render_state.h"
#include "engine/render/uniform_set.h"
#include "foundation/math/mat4.h"

namespace qv {

namespace {

using Ratio = bgfx::BackbufferRatio::Enum;
// A chain at this ratio works on the full-size buffers and skips the upsample.
constexpr Ratio kEqual = bgfx::BackbufferRatio::Equal;

// Attachment 0 of a frame buffer, sampled as the object's targets are.
Texture ColorOf(bgfx::FrameBufferHandle frame_buffer) {
	// An invalid frame buffer gives an invalid texture, so bgfx::getTexture is asked only about a
	// valid one. The returned handle is borrowed from the frame buffer and is not destroyed here.
	if (!bgfx::isValid(frame_buffer))
		return {kAAATargetFlags, BGFX_INVALID_HANDLE};
	return {kAAATargetFlags, bgfx::getTexture(frame_buffer, 0)};
}

// The projection shifted by the jitter, j in pixels of rect over [-1, 1].
Mat44 JitteredProjection(const Mat44 &proj, const tVec2<float> &j, const Rect<int> &rect) {
	Mat44 jittered = proj;
	// The added term is multiplied by view depth and the perspective divide takes that out again,
	// so the whole image shifts equally at any distance. Clip space is 2 wide: at width 1000 a
	// pixel is 0.002, and j.x = 1 adds 0.001, half a pixel.
	jittered.m[0][2] += j.x / float(GetWidth(rect));
	jittered.m[1][2] += j.y / float(GetHeight(rect));
	return jittered;
}

// The SSGI or SSR chain's result: the upsampled output at a reduced ratio, else this frame's history.
Texture Result(Ratio ratio, const Texture &output, const std::array<Texture, 2> &history, int p) {
	// At full ratio no upsample ran this frame, so output would not hold this frame's result;
	// entry p is the one the accumulation has just written.
	return ratio != kEqual ? output : history[size_t(p)];
}

// Draws frame_hdr, or a debug texture, over the whole target from 0, 0 to size, not only over the
// scene's rect. It consumes one view id, even when no quad could be made.
void SubmitFinalView(uint16_t &view_id, const tVec2<int> &size, const ForwardPipeline &pipeline,
                     const ForwardPipelineAAA &aaa, const ForwardPipelineAAAConfig &config, const Texture &ssgi,
                     const Texture &ssr, bgfx::FrameBufferHandle frame_buffer) {
	const bool to_back_buffer = !bgfx::isValid(frame_buffer);
	const char *name = !config.use_compositing ? "Copying to back buffer"
	                   : to_back_buffer        ? "Final compositing to back buffer"
	                                           : "Final compositing to target framebuffer";
	bgfx::touch(view_id);
	bgfx::setViewName(view_id, name);
	bgfx::setViewRect(view_id, 0, 0, uint16_t(size.x), uint16_t(size.y));
	bgfx::setViewFrameBuffer(view_id, frame_buffer);
	// The kit keeps a view's settings between frames, and this id served other views before.
	bgfx::setViewClear(view_id, BGFX_CLEAR_NONE, 0, 1.f, 0);
	bgfx::setViewMode(view_id, bgfx::ViewMode::Default);
	const std::array<float, 16> identity = to_bgfx(Mat4::Identity);
	// The quad's corners are already in clip space, so both transforms are the identity.
	bgfx::setViewTransform(view_id, identity.data(), identity.data());

	bgfx::TransientIndexBuffer index_buffer;
	bgfx::TransientVertexBuffer vertex_buffer;
	// Transient buffers come from a limited per-frame pool; when the quad cannot be allocated the
	// draw is skipped and the view stays empty.
	if (CreateClipSpaceQuad(index_buffer, vertex_buffer)) {
		bgfx::ProgramHandle program = aaa.copy_program;
		if (config.use_compositing) {
			// Only these three debug values choose a picture; for any other the pointer is null
			// and stage 0 is left without a texture.
			const Texture *shown = config.debug_buffer == FPAAADB_None   ? &aaa.frame_hdr
			                       : config.debug_buffer == FPAAADB_SSGI ? &ssgi
			                       : config.debug_buffer == FPAAADB_SSR  ? &ssr
			                                                             : nullptr;
			if (shown)
				bgfx::setTexture(0, aaa.u_color, shown->handle, kClampSamplerFlags);
			bgfx::setTexture(1, aaa.u_depth, aaa.depth.handle, uint32_t(aaa.depth.flags));
			SetUniforms(pipeline.uniform_values, {});
			const Vec4 params[4] = {config.compositing_params0, config.compositing_params1, config.compositing_params2,
			                        config.compositing_params3};
			// Sent as one array of four vectors, so the order here has to match the indices the
			// compositing shader uses.
			bgfx::setUniform(aaa.u_compositing_params, params, 4);
			program = aaa.compositing_program;
		} else {
			bgfx::setTexture(0, aaa.u_copy_color, aaa.frame_hdr.handle, kClampSamplerFlags);
			bgfx::setTexture(1, aaa.u_copy_depth, aaa.depth.handle, uint32_t(aaa.depth.flags));
		}
		// DT_Always lets the quad through whatever depth the target already holds.
		const RenderState state = ComputeRenderState(BM_Opaque, DT_Always, FC_Clockwise, true, true, true, true, true);
		bgfx::setState(state.state, state.rgba);
		bgfx::setIndexBuffer(&index_buffer);
		bgfx::setVertexBuffer(0, &vertex_buffer);
		bgfx::submit(view_id, program, 0);
	}
	++view_id;
}

} // namespace

// Each step reads what an earlier one wrote, so their order is fixed. frame should rise by one per
// call, as it picks the jitter, the noise and the history buffers.
void SubmitSceneToForwardPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect,
                                  const ViewState &view_state, ForwardPipeline &pipeline,
                                  const SceneForwardPipelineRenderData &render_data, PipelineResources &resources,
                                  SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                                  const ForwardPipelineAAAConfig &config, int frame, uint16_t width, uint16_t height,
                                  bgfx::FrameBufferHandle frame_buffer, const char *debug_name) {
	// Clears the shadow entries too, as the plain submission does; the two SSGI and SSR chains and
	// the post effects record no view ids here.
	views.fill(0xFFFF);

	tVec2<int> size(width, height);
	// One zero is enough to replace both dimensions: 0 by 720 takes width and height from the back
	// buffer.
	if (!width || !height) {
		const bgfx::Stats *stats = bgfx::getStats();
		size = {int(stats->width), int(stats->height)};
	}
	UpdateForwardPipeline(pipeline, render_data.shadow_data, scene.environment.ambient, render_data.lights,
	                      render_data.fog, size);

	const tVec2<float> j = TAAHaltonJitter8(frame);
	// The projection goes in without the jitter, which is passed separately as j. The previous
	// view and projection are those kept in aaa since the last Flip, so skipping a Flip would pair
	// this frame with an older view.
	UpdateForwardPipelineAAA(pipeline, rect, view_state.view, view_state.proj, aaa.prv_view_state.view,
	                         aaa.prv_view_state.proj, j, aaa.ssgi_ratio, aaa.ssr_ratio, config.temporal_aa_weight,
	                         config.motion_blur, config.exposure, config.gamma, config.sample_count,
	                         config.max_distance, config.shader_param_a, config.shader_param_b);
	UpdateForwardPipelineProbe(pipeline, scene.environment.probe, scene.environment.brdf_map, resources);

	// The attribute, opaque and transparent passes all use this one matrix; a different offset in
	// any of them would misalign its pixels with the attribute buffers.
	const Mat44 jittered = JitteredProjection(view_state.proj, j, rect);
	const std::vector<Mat4> &matrices = scene.GetWorldMatrices();

	SetUpPassView(view_id, "Attribute buffers: %1", debug_name, rect, aaa.attributes_fb,
	              BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0, bgfx::ViewMode::Default, view_state.view, jittered);
	// Configuration 0 writes the attributes. This is the only draw given last frame's matrices,
	// and transparent lists are not part of it.
	DrawOpaqueLists(view_id, render_data, 0, pipeline, matrices, &scene.GetPreviousWorldMatrices(), resources);
	views[SFPP_DepthPrepass] = view_id;
	++view_id;

	// The history pairs swap roles each frame: frame 7 has p = 1, writes entry 1 and reads entry
	// 0; frame 8 writes 0 and reads 1. Two calls in a row with the same parity would read a
	// history older than the last frame.
	const int p = frame & 1;
	// Cycles through 64 textures: frame 63 uses entry 63, frame 64 starts again at 0.
	const Texture &noise = aaa.noise[size_t(frame & 63)];
	UpdateForwardPipelineNoise(pipeline, noise);

	// This frame's colour does not exist yet, so the traces below sample last frame's finished TAA
	// result.
	const Texture previous = ColorOf(aaa.prv_frame_hdr_fb);
	const Texture &dc = aaa.downsample.color, &da = aaa.downsample.attr0;
	const Rect<int> half = ScreenSpaceRect(rect, bgfx::BackbufferRatio::Half);
	// Needed as soon as one of the chains runs at a lowered ratio; with both at full size nothing
	// reads the downsampled buffers.
	if (aaa.ssgi_ratio != kEqual || aaa.ssr_ratio != kEqual)
		ComputeDownsample(view_id, half, previous, aaa.attr0, aaa.depth, aaa.downsample);

	// Both chains share one depth pyramid. It is built from the half-size attributes only when
	// neither chain is at full size; a single full-size chain is enough to require the full-size
	// one.
	if (aaa.ssgi_ratio != kEqual && aaa.ssr_ratio != kEqual)
		ComputeHiZ(view_id, size, half, view_state.proj, config.z_thickness, da, aaa.hiz);
	else
		ComputeHiZ(view_id, size, rect, view_state.proj, config.z_thickness, aaa.attr0, aaa.hiz);

	const std::vector<UniformSetTexture> no_textures;
	// A lowered ratio traces the downsampled buffers and is brought back up to full size afterwards.
	const bool ssgi_lowered = aaa.ssgi_ratio != kEqual;
	const Rect<int> ssgi_rect = ScreenSpaceRect(rect, aaa.ssgi_ratio);
	const Texture &ssgi_color = ssgi_lowered ? dc : previous, &ssgi_attr0 = ssgi_lowered ? da : aaa.attr0;
	const Texture irradiance = resources.textures.Get(scene.environment.probe.irradiance_map);
	// The pipeline's values are set again before each of these steps. The texture list is empty
	// because the steps get their textures as arguments.
	SetUniforms(pipeline.uniform_values, no_textures);
	ComputeSSGI(view_id, ssgi_rect, aaa.ssgi_ratio, ssgi_color, ssgi_attr0, aaa.attr1, irradiance, noise, aaa.hiz,
	            aaa.work_fb[0], aaa.ssgi);
	SetUniforms(pipeline.uniform_values, no_textures);
	// Combines the fresh trace in work[0] with last frame's entry 1 - p and writes entry p.
	// Reading and writing different entries avoids sampling a texture that is being rendered to.
	ComputeTemporalAccumulation(view_id, ssgi_rect, aaa.work[0], aaa.ssgi_history[size_t(1 - p)], aaa.attr1,
	                            aaa.ssgi_history_fb[size_t(p)], aaa.temporal_accumulation);
	// The accumulation has consumed work_fb[0], so it is free to serve the blur. What is left in
	// ssgi_history_fb[p] is both this frame's result and the history the next frame reads.
	ComputeAAABlur(view_id, ssgi_rect, ssgi_attr0, aaa.ssgi_history_fb[size_t(p)], aaa.work_fb[0], aaa.blur);
	// The upsample gets both the low and the full-size attributes and writes a separate output,
	// leaving the history at the low size for the next frame.
	if (ssgi_lowered)
		ComputeUpsample(view_id, rect, aaa.ssgi_history[size_t(p)], da, aaa.attr0, aaa.ssgi_output_fb, aaa.upsample);

	// Same path as SSGI with its own ratio, work buffer and history pair, but without a blur after
	// the accumulation.
	const bool ssr_lowered = aaa.ssr_ratio != kEqual;
	const Rect<int> ssr_rect = ScreenSpaceRect(rect, aaa.ssr_ratio);
	const Texture &ssr_color = ssr_lowered ? dc : previous, &ssr_attr0 = ssr_lowered ? da : aaa.attr0;
	const Texture radiance = resources.textures.Get(scene.environment.probe.radiance_map);
	SetUniforms(pipeline.uniform_values, no_textures);
	ComputeSSR(view_id, ssr_rect, aaa.ssr_ratio, ssr_color, ssr_attr0, aaa.attr1, radiance, noise, aaa.hiz,
	           aaa.work_fb[1], aaa.ssr);
	SetUniforms(pipeline.uniform_values, no_textures);
	ComputeTemporalAccumulation(view_id, ssr_rect, aaa.work[1], aaa.ssr_history[size_t(1 - p)], aaa.attr1,
	                            aaa.ssr_history_fb[size_t(p)], aaa.temporal_accumulation);
	if (ssr_lowered)
		ComputeUpsample(view_id, rect, aaa.ssr_history[size_t(p)], da, aaa.attr0, aaa.ssr_output_fb, aaa.upsample);

	const Texture ssgi = Result(aaa.ssgi_ratio, aaa.ssgi_output, aaa.ssgi_history, p);
	const Texture ssr = Result(aaa.ssr_ratio, aaa.ssr_output, aaa.ssr_history, p);
	// Has to precede the opaque draws, which take these two results through the pipeline's uniform
	// textures.
	UpdateForwardPipelineAAA(pipeline, ssgi, ssr);

	const uint8_t shadows = GetShadowConfigOffset(render_data.lights);
	const PassClear clear = GetCanvasClear(scene);
	SetUpPassView(view_id, "Opaque pass: %1", debug_name, rect, aaa.frame_hdr_fb, clear.flags, clear.rgba,
	              bgfx::ViewMode::Default, view_state.view, jittered);
	// Configurations 5 to 8: a shadow in slot 0 alone gives 5 + 1 = 6. The transparent pass adds
	// the same offset to 1 and so uses the plain forward programs.
	DrawOpaqueLists(view_id, render_data, uint8_t(5 + shadows), pipeline, matrices, nullptr, resources);
	views[SFPP_Opaque] = view_id;
	++view_id;

	SetUpPassView(view_id, "Transparent pass: %1", debug_name, rect, aaa.frame_hdr_fb, BGFX_CLEAR_NONE, 0,
	              bgfx::ViewMode::DepthDescending, view_state.view, jittered);
	DrawTransparentLists(view_id, scene, view_state, render_data, uint8_t(1 + shadows), pipeline, resources);
	views[SFPP_Transparent] = view_id;
	++view_id;

	SetUniforms(pipeline.uniform_values, no_textures);
	// The output goes to its own buffer because it must survive untouched until the next frame
	// reads it as previous; the later effects therefore write elsewhere.
	ApplyTAA(view_id, rect, aaa.frame_hdr, previous, aaa.attr0, aaa.attr1, aaa.next_frame_hdr_fb, aaa.taa);
	SetUniforms(pipeline.uniform_values, no_textures);
	ApplyMotionBlur(view_id, rect, ColorOf(aaa.next_frame_hdr_fb), aaa.attr0, aaa.attr1, noise, aaa.work_frame_hdr_fb,
	                aaa.motion_blur);

	const Texture blurred = ColorOf(aaa.work_frame_hdr_fb);
	// An exact zero switches depth of field off. Both branches end in frame_hdr_fb, the buffer the
	// final view samples; TAA was the last to read its old content, so it can be overwritten.
	if (config.dof_focus_length == 0.f) {
		ApplyBloom(view_id, rect, blurred, size, aaa.frame_hdr_fb, aaa.bloom, config.bloom_threshold, config.bloom_bias,
		           config.bloom_intensity);
	} else {
		// Into the previous frame, unread from here on and overwritten by next frame's TAA: the next frame's
		// buffer becomes the history at Flip and must hold TAA's result alone.
		ApplyBloom(view_id, rect, blurred, size, aaa.prv_frame_hdr_fb, aaa.bloom, config.bloom_threshold,
		           config.bloom_bias, config.bloom_intensity);
		// Reads the bloom result from the previous-frame buffer and writes frame_hdr_fb, so source
		// and target differ.
		ApplyDof(view_id, rect, kEqual, ColorOf(aaa.prv_frame_hdr_fb), aaa.attr0, aaa.frame_hdr_fb, aaa.dof,
		         config.dof_focus_point, config.dof_focus_length);
	}

	// ssgi and ssr go along only for the debug views; the normal picture comes from frame_hdr.
	SubmitFinalView(view_id, size, pipeline, aaa, config, ssgi, ssr, frame_buffer);
}

void SubmitSceneToForwardPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect,
                                  const ViewState &view_state, ForwardPipeline &pipeline,
                                  const SceneForwardPipelineRenderData &render_data, PipelineResources &resources,
                                  SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                                  const ForwardPipelineAAAConfig &aaa_config, int frame,
                                  bgfx::FrameBufferHandle frame_buffer, const char *debug_name) {
	// Zero width and height select the back buffer's size, even when frame_buffer names another
	// target; use the overload above to give a size.
	SubmitSceneToForwardPipeline(view_id, scene, rect, view_state, pipeline, render_data, resources, views, aaa,
	                             aaa_config, frame, 0, 0, frame_buffer, debug_name);
}

void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, const ViewState &view_state,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                           const ForwardPipelineAAAConfig &aaa_config, int frame, bgfx::FrameBufferHandle frame_buffer,
                           const char *debug_name) {
	SceneForwardPipelineRenderData render_data;
	PrepareSceneForwardPipelineRenderData(view_id, scene, view_state, render_data, pipeline, resources, views,
	                                      debug_name);
	SubmitSceneToForwardPipeline(view_id, scene, rect, view_state, pipeline, render_data, resources, views, aaa,
	                             aaa_config, frame, frame_buffer, debug_name);
	// Comes after the submission, which still reads the old previous colour and view. The same
	// view_state that was drawn is handed over, so that next frame's reprojection starts from the
	// camera this image was seen through.
	aaa.Flip(view_state);
}

void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, bool fov_axis_is_horizontal,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                           const ForwardPipelineAAAConfig &aaa_config, int frame, bgfx::FrameBufferHandle frame_buffer,
                           const char *debug_name) {
	// The camera state is computed once, so the view that is drawn and the one passed to Flip are
	// the same.
	SubmitSceneToPipeline(view_id, scene, rect, ComputeCurrentCameraViewState(scene, rect, fov_axis_is_horizontal),
	                      pipeline, resources, views, aaa, aaa_config, frame, frame_buffer, debug_name);
}

} // namespace qv
