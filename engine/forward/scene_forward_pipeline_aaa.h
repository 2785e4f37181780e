// A scene drawn through the AAA pipeline: the attribute pass, screen-space global illumination and
// reflections with their histories, the lit opaque and transparent passes into an HDR frame, temporal
// anti-aliasing, motion blur, bloom, depth of field when asked, and a final compositing or copy into the
// target. The plain forward forms live beside it; this is the header scripts include.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

#include "engine/forward/forward_pipeline_aaa.h"
#include "engine/forward/scene_forward_pipeline.h"

namespace qv {

// Renders the prepared scene with frame (the caller's frame counter) choosing jitter, noise and histories.
// The output size S is width x height when both are non-zero, else the back buffer's; HiZ, bloom, the
// pipeline's "uResolution" and the final view use it, the scene passes rect. Does not Flip: a caller of
// this form calls aaa.Flip(view_state) after each frame. Only the depth pre-pass, opaque and transparent
// entries of views are set.
void SubmitSceneToForwardPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect,
                                  const ViewState &view_state, ForwardPipeline &pipeline,
                                  const SceneForwardPipelineRenderData &render_data, PipelineResources &resources,
                                  SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                                  const ForwardPipelineAAAConfig &aaa_config, int frame, uint16_t width,
                                  uint16_t height, bgfx::FrameBufferHandle frame_buffer, const char *debug_name);
// Sized from the back buffer.
void SubmitSceneToForwardPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect,
                                  const ViewState &view_state, ForwardPipeline &pipeline,
                                  const SceneForwardPipelineRenderData &render_data, PipelineResources &resources,
                                  SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                                  const ForwardPipelineAAAConfig &aaa_config, int frame,
                                  bgfx::FrameBufferHandle frame_buffer, const char *debug_name);

// Both preparations with a render data of their own, the submission, then aaa.Flip(view_state).
void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, const ViewState &view_state,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                           const ForwardPipelineAAAConfig &aaa_config, int frame,
                           bgfx::FrameBufferHandle frame_buffer, const char *debug_name);
// Seen from the scene's current camera, its aspect ratio taken from rect along the field-of-view axis.
void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, bool fov_axis_is_horizontal,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, ForwardPipelineAAA &aaa,
                           const ForwardPipelineAAAConfig &aaa_config, int frame,
                           bgfx::FrameBufferHandle frame_buffer, const char *debug_name);

} // namespace qv
