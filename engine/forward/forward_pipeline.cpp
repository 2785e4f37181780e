/*
 * Builds the forward pipeline's shadow maps and its table of shader uniforms, then refills that
 * table from scene data. CreateForwardPipeline must come first: it lays out values and samplers in
 * enum order, and the update functions find their slots by enum index. They write floats or
 * texture handles in place and do not submit anything to the renderer themselves. Each update
 * covers its own group of slots (lights, fog and shadows, probe, noise, or screen-space effects),
 * so a slot keeps its last value until its own update runs again.
 */
#include "engine/forward/forward_pipeline.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/render/kit_matrix.h"
#include "foundation/clock.h"

namespace qv {

namespace {

// Describes one uniform's storage: count is its number of array elements, each 4 floats for a
// vector or 16 for a matrix.
struct ValueUniform {
	const char *name;
	bool matrix; // Mat4, else Vec4
	uint16_t count;
};

// In ForwardPipelineUniform order.
constexpr ValueUniform kValueUniforms[FPU_Count] = {
    {"uClock", false, 1},
    {"uFogColor", false, 1},
    {"uFogState", false, 1},
    {"uAmbientColor", false, 1},
    {"uLightPos", false, 8},
    {"uLightDir", false, 8},
    {"uLightDiffuse", false, 8},
    {"uLightSpecular", false, 8},
    {"uLinearShadowMatrix", true, 4},
    {"uLinearShadowSlice", false, 1},
    {"uSpotShadowMatrix", true, 1},
    {"uShadowState", false, 1},
    {"uResolution", false, 1},
    {"uProjection", false, 1},
    {"uMainProjection", true, 1},
    {"uMainInvProjection", true, 1},
    {"uPreviousViewProjection", true, 1},
    {"uViewProjUnjittered", true, 1},
    {"uAAAParams", false, 3},
    {"uMainInvView", true, 1},
    {"uProbeMatrix", true, 1},
    {"uInvProbeMatrix", true, 1},
    {"uProbeData", false, 1},
};

// The stage is the texture unit the sampler is bound to; stages 8 to 15 are taken here, so other
// textures drawn with this pipeline need different ones.
struct SamplerUniform {
	const char *name;
	uint8_t stage;
};

// In ForwardPipelineSampler order.
constexpr SamplerUniform kSamplers[FPS_Count] = {
    {"uIrradianceMap", 8}, {"uRadianceMap", 9}, {"uSSIrradianceMap", 10}, {"uSSRadianceMap", 11},
    {"uBrdfMap", 12},      {"uNoiseMap", 13},   {"uLinearShadowMap", 14}, {"uSpotShadowMap", 15},
};

// These names serve as map keys for both the texture and its framebuffer, and as the debug names
// given to bgfx.
const char kLinearShadowMap[] = "linear_shadow_map";
const char kSpotShadowMap[] = "spot_shadow_map";

// The floats of element i of a value uniform, or null when the pipeline does not hold them (a default or
// destroyed pipeline, a copy made while the renderer was down): updates then write nothing.
float *Floats(ForwardPipeline &pipeline, ForwardPipelineUniform u, size_t element) {
	const size_t per = kValueUniforms[u].matrix ? 16 : 4;
	// The slot must exist and hold the whole element. For element 2 of the three-vector uAAAParams
	// this asks for 12 floats, and the pointer returned starts at float 8.
	if (u >= pipeline.uniform_values.size() || pipeline.uniform_values[u].value.size() < (element + 1) * per)
		return nullptr;
	return pipeline.uniform_values[u].value.data() + element * per;
}

void SetVec4(ForwardPipeline &pipeline, ForwardPipelineUniform u, const Vec4 &v, size_t element = 0) {
	if (float *f = Floats(pipeline, u, element)) {
		f[0] = v.x;
		f[1] = v.y;
		f[2] = v.z;
		f[3] = v.w;
	}
}

// Takes exactly eight vectors, the element count the four light uniforms are declared with.
void SetVec4s(ForwardPipeline &pipeline, ForwardPipelineUniform u, const Vec4 (&v)[8]) {
	for (size_t i = 0; i < 8; ++i)
		SetVec4(pipeline, u, v[i], i);
}

// Works for both Mat4 and Mat44: to_bgfx turns either into the 16 floats bgfx expects, so the
// matrix's own memory layout is not copied directly.
template <typename M> void SetMatrix(ForwardPipeline &pipeline, ForwardPipelineUniform u, const M &m, size_t element = 0) {
	if (float *f = Floats(pipeline, u, element)) {
		const std::array<float, 16> kit = to_bgfx(m);
		std::copy(kit.begin(), kit.end(), f);
	}
}

void SetTexture(ForwardPipeline &pipeline, ForwardPipelineSampler s, const Texture &texture) {
	// Replaces the texture only; the sampler and stage set at creation stay. Without the slot
	// nothing happens, as with values.
	if (s < pipeline.uniform_textures.size())
		pipeline.uniform_textures[s].texture = texture;
}

// How many full-size pixels one pixel of the scaled buffer spans along an axis: Half gives 2,
// Double gives 0.5. Any ratio not listed, including equal size, gives 1.
float RatioFactor(bgfx::BackbufferRatio::Enum ratio) {
	switch (ratio) {
	case bgfx::BackbufferRatio::Half:
		return 2.f;
	case bgfx::BackbufferRatio::Quarter:
		return 4.f;
	case bgfx::BackbufferRatio::Eighth:
		return 8.f;
	case bgfx::BackbufferRatio::Sixteenth:
		return 16.f;
	case bgfx::BackbufferRatio::Double:
		return 0.5f;
	default:
		return 1.f;
	}
}

// A missing name gives an invalid handle and, unlike operator[], does not add an entry to the map.
bgfx::TextureHandle FindTexture(const ForwardPipeline &pipeline, const char *name) {
	const auto i = pipeline.textures.find(name);
	return i == pipeline.textures.end() ? bgfx::TextureHandle BGFX_INVALID_HANDLE : i->second;
}

PipelineInfo MakeForwardPipelineInfo() {
	const std::string aaa_prepass = "FORWARD_PIPELINE_AAA_PREPASS=1", aaa = "FORWARD_PIPELINE_AAA=1",
	                  forward = "FORWARD_PIPELINE=1", slot0 = "SLOT0_SHADOWS=1", slot1 = "SLOT1_SHADOWS=1";
	// Between the prepass and the depth-only set, the four shadow combinations (none, slot 0, slot
	// 1, both) appear twice in the same order, first for plain forward and then with AAA.
	return {"forward",
	        {{aaa_prepass, aaa, forward},
	         {forward},
	         {forward, slot0},
	         {forward, slot1},
	         {forward, slot0, slot1},
	         {aaa, forward},
	         {aaa, forward, slot0},
	         {aaa, forward, slot1},
	         {aaa, forward, slot0, slot1},
	         {"DEPTH_ONLY=1"}}};
}

// Built when the library loads, as the scripts' module variables need it.
const PipelineInfo g_forward_pipeline_info = MakeForwardPipelineInfo();

} // namespace

ForwardPipeline::~ForwardPipeline() = default;

ForwardPipeline CreateForwardPipeline(int shadow_map_resolution, bool spot_16bit_shadow_map) {
	ForwardPipeline pipeline;
	pipeline.shadow_map_resolution = shadow_map_resolution;

	// The linear map is twice as wide and high as the spot map: 1024 gives 2048 × 2048 and 1024 ×
	// 1024. Sizes are narrowed to 16 bits, so the resolution must be positive and no more than
	// 32,767.
	const uint16_t n = uint16_t(shadow_map_resolution), n2 = uint16_t(2 * shadow_map_resolution);
	pipeline.textures[kLinearShadowMap] =
	    bgfx::createTexture2D(n2, n2, false, 1, bgfx::TextureFormat::D32, ForwardPipelineShadowMapFlags);
	pipeline.textures[kSpotShadowMap] =
	    bgfx::createTexture2D(n, n, false, 1, spot_16bit_shadow_map ? bgfx::TextureFormat::D16 : bgfx::TextureFormat::D32,
	                          ForwardPipelineShadowMapFlags);
	for (const auto &[name, texture] : pipeline.textures)
		bgfx::setName(texture, name.c_str());

	// Passing false leaves the textures out of the framebuffers' ownership: destroying a
	// framebuffer does not destroy its texture, so each has to be released separately.
	for (const auto &[name, texture] : pipeline.textures)
		pipeline.framebuffers[name] = bgfx::createFrameBuffer(1, &texture, false);
	for (const auto &[name, framebuffer] : pipeline.framebuffers)
		bgfx::setName(framebuffer, name.c_str());

	pipeline.uniform_values.reserve(FPU_Count);
	// Pushed in table order, so an entry's position equals its enum value. The zero fill also
	// gives each value its full size, which Floats checks before it allows a write.
	for (const ValueUniform &u : kValueUniforms)
		pipeline.uniform_values.push_back(u.matrix ? MakeUniformSetValue(u.name, Mat4::Zero, u.count)
		                                           : MakeUniformSetValue(u.name, Vec4::Zero, u.count));

	pipeline.uniform_textures.reserve(FPS_Count);
	// Samplers start with an empty texture in enum order; those other than the two shadow maps
	// stay so until an update function supplies one.
	for (const SamplerUniform &s : kSamplers)
		pipeline.uniform_textures.push_back(MakeUniformSetTexture(s.name, {}, s.stage));
	// The shadow maps belong to the pipeline and do not change from frame to frame, so they are
	// set once here and not by the updates.
	SetTexture(pipeline, FPS_LinearShadowMap, {ForwardPipelineShadowMapFlags, FindTexture(pipeline, kLinearShadowMap)});
	SetTexture(pipeline, FPS_SpotShadowMap, {ForwardPipelineShadowMapFlags, FindTexture(pipeline, kSpotShadowMap)});
	return pipeline;
}

const PipelineInfo &GetForwardPipelineInfo() { return g_forward_pipeline_info; }

void UpdateForwardPipeline(ForwardPipeline &pipeline, const ForwardPipelineShadowData &shadow_data, const Color &ambient,
                           const ForwardPipelineLights &lights, const ForwardPipelineFog &fog, const iVec2 &resolution) {
	// Nanoseconds to seconds, divided as double before narrowing to float so that a large clock
	// value loses less precision. Only the first component is written.
	if (float *clock = Floats(pipeline, FPU_Clock, 0))
		clock[0] = float(double(get_clock()) / 1e9);

	SetVec4(pipeline, FPU_FogColor, {fog.color.r, fog.color.g, fog.color.b, fog.color.a});
	const float fog_range = fog.far - fog.near;
	// Sends the reciprocal of the range so that a shader can multiply: near 10 and far 60 give 10
	// and 0.02. Equal planes give 0 instead of a division by zero.
	SetVec4(pipeline, FPU_FogState, {fog.near, fog_range == 0.f ? 0.f : 1.f / fog_range, 0.f, 0.f});

	SetVec4(pipeline, FPU_AmbientColor, {ambient.r, ambient.g, ambient.b, ambient.a});

	SetVec4s(pipeline, FPU_LightPos, lights.pos);
	SetVec4s(pipeline, FPU_LightDir, lights.dir);
	SetVec4s(pipeline, FPU_LightDiffuse, lights.diffuse);
	SetVec4s(pipeline, FPU_LightSpecular, lights.specular);

	// One matrix for each element of the four-matrix array, each 16 floats further on.
	for (size_t k = 0; k < 4; ++k)
		SetMatrix(pipeline, FPU_LinearShadowMatrix, shadow_data.linear_shadow_mtx[k], k);
	SetVec4(pipeline, FPU_LinearShadowSlice, shadow_data.linear_shadow_slice);
	SetMatrix(pipeline, FPU_SpotShadowMatrix, shadow_data.spot_shadow_mtx);

	// The size of one spot map texel in texture coordinates: 1/1024 for a resolution of 1024. The
	// biases beside it come from the first two lights.
	const float texel = 1.f / float(pipeline.shadow_map_resolution);
	SetVec4(pipeline, FPU_ShadowState, {texel, texel, lights.lights[0].shadow_bias, lights.lights[1].shadow_bias});

	SetVec4(pipeline, FPU_Resolution, {float(resolution.x), float(resolution.y), -1.f, -1.f});
}

void UpdateForwardPipelineProbe(ForwardPipeline &pipeline, Texture irradiance, Texture radiance, Texture brdf,
                                ProbeType type, const Mat4 &probe_matrix, float parallax) {
	SetTexture(pipeline, FPS_IrradianceMap, irradiance);
	SetTexture(pipeline, FPS_RadianceMap, radiance);
	SetTexture(pipeline, FPS_BrdfMap, brdf);
	SetMatrix(pipeline, FPU_ProbeMatrix, probe_matrix);
	// The inverse is computed here from the same matrix, so the two uniforms cannot drift apart.
	SetMatrix(pipeline, FPU_InvProbeMatrix, InverseFast(probe_matrix));
	// Uniforms are floats, so the probe type travels as its enum number.
	SetVec4(pipeline, FPU_ProbeData, {float(type), parallax, -1.f, -1.f});
}

void UpdateForwardPipelineNoise(ForwardPipeline &pipeline, Texture noise) { SetTexture(pipeline, FPS_NoiseMap, noise); }

void UpdateForwardPipelineAO(ForwardPipeline &, Texture) {}

// Sets only the two screen-space textures; the overload below sets the matrices and parameters,
// and neither calls the other.
void UpdateForwardPipelineAAA(ForwardPipeline &pipeline, Texture ssgi, Texture ssr) {
	SetTexture(pipeline, FPS_SSIrradianceMap, ssgi);
	SetTexture(pipeline, FPS_SSRadianceMap, ssr);
}

void UpdateForwardPipelineAAA(ForwardPipeline &pipeline, const Rect<int> &, const Mat4 &view, const Mat44 &proj,
                              const Mat4 &previous_view, const Mat44 &previous_proj, const tVec2<float> &,
                              bgfx::BackbufferRatio::Enum ssgi_ratio, bgfx::BackbufferRatio::Enum ssr_ratio,
                              float temporal_aa_weight, float motion_blur, float exposure, float gamma,
                              int sample_count, float max_distance, float shader_param_a, float shader_param_b) {
	// The terms for going back from clip to view space. The reciprocals undo the x and y scale: a
	// scale of 2 is sent as 0.5.
	SetVec4(pipeline, FPU_Projection, {1.f / proj.m[0][0], 1.f / proj.m[1][1], proj.m[2][2], proj.m[2][3]});
	// The product applies the view first and then the projection, taking world space straight to
	// clip space; the previous frame's pair below is combined in the same order.
	SetMatrix(pipeline, FPU_ViewProjUnjittered, proj * view);
	SetMatrix(pipeline, FPU_PreviousViewProjection, previous_proj * previous_view);
	SetMatrix(pipeline, FPU_MainProjection, proj);
	// A projection is not an affine transform, so it goes through the general Inverse, while the
	// view matrix uses InverseFast.
	SetMatrix(pipeline, FPU_MainInvProjection, Inverse(proj));
	// Three vectors share one uniform. Element 0 holds the two buffer ratios as factors, then the
	// temporal weight and motion blur.
	SetVec4(pipeline, FPU_AAAParams, {RatioFactor(ssgi_ratio), RatioFactor(ssr_ratio), temporal_aa_weight, motion_blur},
	        0);
	// Gamma is sent inverted, ready to use as an exponent: 2.2 becomes about 0.4545, and it must
	// not be zero. The sample count becomes a float like the rest.
	SetVec4(pipeline, FPU_AAAParams, {exposure, 1.f / gamma, float(sample_count), max_distance}, 1);
	SetVec4(pipeline, FPU_AAAParams, {shader_param_a, shader_param_b, 0.f, 0.f}, 2);
	SetMatrix(pipeline, FPU_MainInvView, InverseFast(view));
}

} // namespace qv
