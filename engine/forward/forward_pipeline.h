// The forward renderer's GPU state: the two shadow depth maps with their frame buffers, the uniforms every
// forward draw sets, and the "forward" pipeline description whose configuration selects each draw's program
// variant. The update functions only change the values held here; the scene submission hands them to draws.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

#include "engine/forward/forward_pipeline_lights.h"
#include "engine/render/pipeline.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"
#include "foundation/math/color.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector.h"

namespace qv {

// uniform_values and uniform_textures hold the uniforms in this order.
enum ForwardPipelineUniform : uint8_t {
	FPU_Clock,
	FPU_FogColor,
	FPU_FogState,
	FPU_AmbientColor,
	FPU_LightPos,
	FPU_LightDir,
	FPU_LightDiffuse,
	FPU_LightSpecular,
	FPU_LinearShadowMatrix,
	FPU_LinearShadowSlice,
	FPU_SpotShadowMatrix,
	FPU_ShadowState,
	FPU_Resolution,
	FPU_Projection,
	FPU_MainProjection,
	FPU_MainInvProjection,
	FPU_PreviousViewProjection,
	FPU_ViewProjUnjittered,
	FPU_AAAParams,
	FPU_MainInvView,
	FPU_ProbeMatrix,
	FPU_InvProbeMatrix,
	FPU_ProbeData,
	FPU_Count
};

enum ForwardPipelineSampler : uint8_t {
	FPS_IrradianceMap,
	FPS_RadianceMap,
	FPS_SSIrradianceMap,
	FPS_SSRadianceMap,
	FPS_BrdfMap,
	FPS_NoiseMap,
	FPS_LinearShadowMap,
	FPS_SpotShadowMap,
	FPS_Count
};

// Render target, compare less-or-equal: the flags of both shadow maps and of their samplers.
constexpr uint64_t ForwardPipelineShadowMapFlags = BGFX_TEXTURE_RT | BGFX_SAMPLER_COMPARE_LEQUAL;

struct ForwardPipeline : Pipeline {
	int32_t shadow_map_resolution = 0; // N: the spot map is N x N, the linear atlas 2N x 2N

	ForwardPipeline() = default;
	ForwardPipeline(const ForwardPipeline &) = default;
	ForwardPipeline(ForwardPipeline &&) noexcept = default;
	ForwardPipeline &operator=(const ForwardPipeline &) = default;
	ForwardPipeline &operator=(ForwardPipeline &&) noexcept = default;
	// Gives back this copy's uniform references only: the shadow textures and frame buffers stay for
	// DestroyPipeline.
	~ForwardPipeline();
};

struct ForwardPipelineFog {
	float near = 0.f, far = 0.f;
	Color color;
};

struct ForwardPipelineShadowData {
	Mat44 linear_shadow_mtx[4];                       // world to atlas texture space, per slice
	Vec4 linear_shadow_slice = {0.f, 0.f, 0.f, 0.f}; // far view distance of slices 0 to 3
	Mat44 spot_shadow_mtx;                            // world to spot map texture space
};

constexpr Vec4 default_pssm_split = {10.f, 50.f, 100.f, 500.f};

// The sizes reach the kit as 16-bit values (N and 2N modulo 65536); the kit's results are not checked: a map it
// refuses stays an invalid handle. N must be positive: 0 makes "uShadowState" infinite.
ForwardPipeline CreateForwardPipeline(int shadow_map_resolution = 1024, bool spot_16bit_shadow_map = true);

// "forward" and its ten configurations: 0 AAA attribute pass; 1 to 4 no shadow, slot 0, slot 1 and both
// shadows; 5 to 8 the same for the AAA opaque pass; 9 depth only.
const PipelineInfo &GetForwardPipelineInfo();

void UpdateForwardPipeline(ForwardPipeline &pipeline, const ForwardPipelineShadowData &shadow_data, const Color &ambient,
                           const ForwardPipelineLights &lights, const ForwardPipelineFog &fog,
                           const iVec2 &resolution);
void UpdateForwardPipelineProbe(ForwardPipeline &pipeline, Texture irradiance, Texture radiance, Texture brdf,
                                ProbeType type, const Mat4 &probe_matrix, float parallax);
void UpdateForwardPipelineNoise(ForwardPipeline &pipeline, Texture noise);
// Accepted for scripts that pass an ambient-occlusion texture; the forward shaders have no use for it.
void UpdateForwardPipelineAO(ForwardPipeline &pipeline, Texture ao);
void UpdateForwardPipelineAAA(ForwardPipeline &pipeline, Texture ssgi, Texture ssr);
// rect and jitter are not read.
void UpdateForwardPipelineAAA(ForwardPipeline &pipeline, const Rect<int> &rect, const Mat4 &view, const Mat44 &proj,
                              const Mat4 &previous_view, const Mat44 &previous_proj, const tVec2<float> &jitter,
                              bgfx::BackbufferRatio::Enum ssgi_ratio, bgfx::BackbufferRatio::Enum ssr_ratio,
                              float temporal_aa_weight, float motion_blur, float exposure, float gamma,
                              int sample_count, float max_distance, float shader_param_a, float shader_param_b);

} // namespace qv
