// A scene drawn through the forward pipeline in three steps, so that one scene can be seen from several
// cameras in a frame: the common preparation per scene (display lists, light slots, spot shadow), the
// preparation per camera (linear shadow atlas, culling, fog) and the submission of the opaque and the
// depth-sorted transparent pass. SubmitSceneToPipeline does all three. Every function that renders uses kit
// views from view_id on and advances it past them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/forward/forward_pipeline.h"
#include "engine/forward/forward_pipeline_lights.h"
#include "engine/render/model_display_list.h"
#include "engine/render/view_state.h"
#include "engine/scene/scene.h"
#include "foundation/math/rect.h"

namespace qv {

// Owned by the caller and rebuilt each frame; the culled lists and the per-view skinned copies are those of
// the last camera prepared. The lists point at the scene's materials: keep the scene's objects as they are
// until the submission.
struct SceneForwardPipelineRenderData {
	std::vector<ModelDisplayList> opaque, opaque_culled, transparent, transparent_culled;
	std::vector<SkinnedModelDisplayList> skinned_opaque, skinned_opaque_view, skinned_transparent,
	    skinned_transparent_view;
	ForwardPipelineLights lights;
	ForwardPipelineShadowData shadow_data;
	ForwardPipelineFog fog;
};

enum SceneForwardPipelinePass : uint8_t {
	SFPP_Opaque = 0,
	SFPP_Transparent = 1,
	SFPP_Slot0LinearSplit0 = 2,
	SFPP_Slot0LinearSplit1 = 3,
	SFPP_Slot0LinearSplit2 = 4,
	SFPP_Slot0LinearSplit3 = 5,
	SFPP_Slot1Spot = 6,
	SFPP_DepthPrepass = 7,
};

// The kit view of each pass, by SceneForwardPipelinePass; 0xFFFF: the pass used none.
using SceneForwardPipelinePassViewId = std::array<uint16_t, 8>;

// The enabled light nodes of the scene as light records, in node order.
void GetSceneForwardPipelineLights(const Scene &scene, std::vector<ForwardPipelineLight> &out);
ForwardPipelineFog GetSceneForwardPipelineFog(const Scene &scene);

// One draw depth per list: the sort key of the nearest corner of its bounds in view space (0 for corners at
// or behind the camera plane). Entries naming no model slot in use, a list past the model's bounds or a
// matrix past the scene's get key 0.
std::vector<uint32_t> ComputeModelDisplayListSortKeys(const Scene &scene, const ViewState &view_state,
                                                      const std::vector<ModelDisplayList> &lists,
                                                      const PipelineResources &resources);
// Key 0 for each.
std::vector<uint32_t> ComputeSkinnedModelDisplayListSortKeys(const Scene &scene, const ViewState &view_state,
                                                             const std::vector<SkinnedModelDisplayList> &lists,
                                                             const PipelineResources &resources);

// Sets views[SFPP_Slot1Spot] only; only opaque lists cast shadows.
void PrepareSceneForwardPipelineCommonRenderData(uint16_t &view_id, const Scene &scene,
                                                 SceneForwardPipelineRenderData &render_data,
                                                 const ForwardPipeline &pipeline, PipelineResources &resources,
                                                 SceneForwardPipelinePassViewId &views, const char *debug_name);
// Sets the four slice entries of views only.
void PrepareSceneForwardPipelineViewDependentRenderData(uint16_t &view_id, const ViewState &view_state,
                                                        const Scene &scene,
                                                        SceneForwardPipelineRenderData &render_data,
                                                        const ForwardPipeline &pipeline, PipelineResources &resources,
                                                        SceneForwardPipelinePassViewId &views, const char *debug_name);

// The probe's maps and the BRDF map from the texture cache (its default texture for a stale reference); the
// probe matrix of a sphere scales by scale.x alone, of a cube by the whole scale, of any other type is the
// identity.
void UpdateForwardPipelineProbe(ForwardPipeline &pipeline, const Probe &probe, TextureRef brdf,
                                const PipelineResources &resources);

// Resets every entry of views, then renders the opaque and the transparent pass into frame_buffer (the back
// buffer when invalid) over rect {start x, start y, end x, end y}. Entries naming a matrix past the scene's
// world matrices are left out. A null debug_name names the passes "(nullptr)".
void SubmitSceneToForwardPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect,
                                  const ViewState &view_state, ForwardPipeline &pipeline,
                                  const SceneForwardPipelineRenderData &render_data, PipelineResources &resources,
                                  SceneForwardPipelinePassViewId &views, bgfx::FrameBufferHandle frame_buffer,
                                  const char *debug_name);

// The three steps with a render data of their own: only the opaque and transparent entries of views survive.
void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, const ViewState &view_state,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, bgfx::FrameBufferHandle frame_buffer,
                           const char *debug_name);
// Seen from the scene's current camera, its aspect ratio taken from rect along the field-of-view axis.
void SubmitSceneToPipeline(uint16_t &view_id, const Scene &scene, const Rect<int> &rect, bool fov_axis_is_horizontal,
                           ForwardPipeline &pipeline, PipelineResources &resources,
                           SceneForwardPipelinePassViewId &views, bgfx::FrameBufferHandle frame_buffer,
                           const char *debug_name);

// Each coordinate divided by 2, 4, 8 or 16 (toward zero) or doubled for those ratios; any other unchanged.
Rect<int> ScreenSpaceRect(const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio);

} // namespace qv
