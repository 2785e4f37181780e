// The forward pipeline's two shadows, as depth-only renders of the display lists: the light in slot 0 casts a
// four-slice parallel-split shadow into the 2N x 2N "linear_shadow_map" atlas, the light in slot 1 one
// perspective map into "spot_shadow_map". Each fills the world-to-texture matrices the pbr shaders read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/forward/forward_pipeline.h"
#include "engine/render/model_display_list.h"
#include "engine/render/view_state.h"
#include "foundation/math/mat4.h"

namespace qv {

// Entries 0 to 3 the atlas slices, 4 the spot map; 0xFFFF: no view.
using ForwardPipelineShadowViews = std::array<uint16_t, 5>;

// Clip space to texture space on the running kit (its depth range and texture origin).
Mat4 ComputeShadowBiasMatrix();

// Each call sets every entry of views to 0xFFFF first, then uses one kit view per map it renders, from view_id
// on, recording each in views. Nothing is rendered (shadow_data keeps its values) when the slot holds no light
// of that kind or the pipeline lacks the map; the linear shadow also needs FPST_Map and an invertible camera
// projection. Lists are copied before culling; skinned lists are never culled. Entries naming a matrix past
// matrices cast nothing. debug_name may be null: the views are then left unnamed.
void GenerateLinearShadowMapForForwardPipeline(uint16_t &view_id, const ViewState &view_state,
                                               const std::vector<ModelDisplayList> &lists,
                                               const std::vector<SkinnedModelDisplayList> &skinned_lists,
                                               const std::vector<Mat4> &matrices, const ForwardPipelineLights &lights,
                                               const ForwardPipeline &pipeline, PipelineResources &resources,
                                               ForwardPipelineShadowViews &views,
                                               ForwardPipelineShadowData &shadow_data, const char *debug_name);
// Any light in slot 1 gets a map, whatever its shadow type.
void GenerateSpotShadowMapForForwardPipeline(uint16_t &view_id, const std::vector<ModelDisplayList> &lists,
                                             const std::vector<SkinnedModelDisplayList> &skinned_lists,
                                             const std::vector<Mat4> &matrices, const ForwardPipelineLights &lights,
                                             const ForwardPipeline &pipeline, PipelineResources &resources,
                                             ForwardPipelineShadowViews &views, ForwardPipelineShadowData &shadow_data,
                                             const char *debug_name);

} // namespace qv
