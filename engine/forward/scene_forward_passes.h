// The steps the plain and the AAA scene submission share: both preparations, the camera, a pass view's set-up, the canvas clear, the light
// configuration, and the draws of the opaque and the depth-sorted transparent lists.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/forward/scene_forward_pipeline.h"

namespace qv {

// The common and the view-dependent preparation, one after the other.
void PrepareSceneForwardPipelineRenderData(uint16_t &view_id, const Scene &scene, const ViewState &view_state,
                                           SceneForwardPipelineRenderData &render_data,
                                           const ForwardPipeline &pipeline, PipelineResources &resources,
                                           SceneForwardPipelinePassViewId &views, const char *debug_name);
// The scene's current camera with the aspect ratio of rect along the field-of-view axis.
ViewState ComputeCurrentCameraViewState(const Scene &scene, const Rect<int> &rect, bool fov_axis_is_horizontal);

// One colour pass over rect: touched, named, cleared as asked, seen through view and proj.
void SetUpPassView(uint16_t view_id, const char *name_format, const char *debug_name, const Rect<int> &rect,
                   bgfx::FrameBufferHandle frame_buffer, uint16_t clear_flags, uint32_t clear_rgba,
                   bgfx::ViewMode::Enum mode, const Mat4 &view, const Mat44 &proj);

struct PassClear {
	uint16_t flags;
	uint32_t rgba;
};
// What the scene canvas asks the opaque pass to clear.
PassClear GetCanvasClear(const Scene &scene);

// 0 for no shadow in either slot, 1 for slot 0, 2 for slot 1, 3 for both: added to 1 for the forward passes
// and to 5 for the AAA opaque pass.
uint8_t GetShadowConfigOffset(const ForwardPipelineLights &lights);

// The culled opaque lists and the skinned ones of the view, last frame's matrices with them when given.
void DrawOpaqueLists(uint16_t view_id, const SceneForwardPipelineRenderData &render_data, uint8_t config,
                     const ForwardPipeline &pipeline, const std::vector<Mat4> &matrices,
                     const std::vector<Mat4> *prv_matrices, PipelineResources &resources);
// The culled transparent lists and the skinned ones of the view, each by its sort key.
void DrawTransparentLists(uint16_t view_id, const Scene &scene, const ViewState &view_state,
                          const SceneForwardPipelineRenderData &render_data, uint8_t config,
                          const ForwardPipeline &pipeline, PipelineResources &resources);

} // namespace qv
