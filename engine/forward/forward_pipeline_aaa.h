// The AAA pipeline: the forward renderer's high-quality form, with an attribute pre-pass feeding screen-space
// global illumination and reflections, temporal anti-aliasing, motion blur, bloom, depth of field and a final
// compositing pass. ForwardPipelineAAA owns every target, program and pass that frame needs; its settings
// live apart in ForwardPipelineAAAConfig, read each frame, and in a JSON settings file.
#pragma once

#include <array>
#include <cstdint>

#include <bgfx/bgfx.h>

#include "engine/postprocess/aaa_blur.h"
#include "engine/postprocess/bloom.h"
#include "engine/postprocess/dof.h"
#include "engine/postprocess/downsample.h"
#include "engine/postprocess/hiz.h"
#include "engine/postprocess/motion_blur.h"
#include "engine/postprocess/ssgi.h"
#include "engine/postprocess/ssr.h"
#include "engine/postprocess/taa.h"
#include "engine/postprocess/temporal_accumulation.h"
#include "engine/postprocess/upsample.h"
#include "engine/render/json.h"
#include "engine/render/render_buffer_factory.h"
#include "engine/render/texture.h"
#include "engine/render/view_state.h"
#include "foundation/io.h"
#include "foundation/math/vector.h"

namespace qv {

// What the final pass shows.
enum ForwardPipelineAAADebugBuffer : int32_t { FPAAADB_None = 0, FPAAADB_SSGI = 1, FPAAADB_SSR = 2 };

struct ForwardPipelineAAAConfig {
	float temporal_aa_weight = 0.1f;
	int32_t sample_count = 2;
	float max_distance = 100.f;
	float z_thickness = 0.1f;
	float bloom_threshold = 5.f;
	float bloom_bias = 0.5f;
	float bloom_intensity = 0.1f;
	float motion_blur = 1.f;
	float exposure = 1.f;
	float gamma = 2.2f; // the frame passes 1 / gamma
	float shader_param_b = 0.1f;
	float dof_focus_point = 0.f;
	float dof_focus_length = 0.f; // 0: no depth of field
	Vec4 compositing_params0 = {0.f, 0.f, 0.f, 0.f};
	Vec4 compositing_params1 = {0.f, 0.f, 0.f, 0.f};
	Vec4 compositing_params2 = {0.f, 0.f, 0.f, 0.f};
	Vec4 compositing_params3 = {0.f, 0.f, 0.f, 0.f};
	bool use_compositing = true; // false: the final pass copies
	float shader_param_a = 1.f;
	ForwardPipelineAAADebugBuffer debug_buffer = FPAAADB_None;
};

// The flags of every target the object makes itself and of the colours it reads back from its frame
// buffers: render target, clamped in U and V.
constexpr uint64_t kAAATargetFlags = 0x100000000aull;

constexpr std::array<bgfx::FrameBufferHandle, 2> kNoFrameBuffers = {bgfx::FrameBufferHandle BGFX_INVALID_HANDLE,
                                                                  bgfx::FrameBufferHandle BGFX_INVALID_HANDLE};

struct ForwardPipelineAAA {
	std::array<Texture, 64> noise;
	bgfx::BackbufferRatio::Enum ssgi_ratio = bgfx::BackbufferRatio::Half, ssr_ratio = bgfx::BackbufferRatio::Half;

	Texture depth, attr0, attr1;
	bgfx::FrameBufferHandle attributes_fb = BGFX_INVALID_HANDLE; // owns depth, attr0 and attr1

	Downsample downsample;
	Upsample upsample;

	// Element 1 holds element 0's handles when both ratios are equal.
	std::array<Texture, 2> work;
	std::array<bgfx::FrameBufferHandle, 2> work_fb = kNoFrameBuffers;

	SSGI ssgi;
	std::array<Texture, 2> ssgi_history;
	std::array<bgfx::FrameBufferHandle, 2> ssgi_history_fb = kNoFrameBuffers;
	Texture ssgi_output; // only when ssgi_ratio is not Equal
	bgfx::FrameBufferHandle ssgi_output_fb = BGFX_INVALID_HANDLE;

	SSR ssr;
	std::array<Texture, 2> ssr_history;
	std::array<bgfx::FrameBufferHandle, 2> ssr_history_fb = kNoFrameBuffers;
	Texture ssr_output; // only when ssr_ratio is not Equal
	bgfx::FrameBufferHandle ssr_output_fb = BGFX_INVALID_HANDLE;

	TemporalAccumulation temporal_accumulation;
	HiZ hiz;
	TAA taa;
	Dof dof;
	AAABlur blur;
	MotionBlur motion_blur;

	Texture frame_hdr;
	bgfx::FrameBufferHandle frame_hdr_fb = BGFX_INVALID_HANDLE; // depth and frame_hdr, owning neither
	bgfx::FrameBufferHandle work_frame_hdr_fb = BGFX_INVALID_HANDLE;
	bgfx::FrameBufferHandle prv_frame_hdr_fb = BGFX_INVALID_HANDLE;  // last frame's result
	bgfx::FrameBufferHandle next_frame_hdr_fb = BGFX_INVALID_HANDLE; // this frame's result

	ViewState prv_view_state; // last frame's camera; all zero before the first Flip

	bgfx::UniformHandle u_color = BGFX_INVALID_HANDLE, u_depth = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_compositing_params = BGFX_INVALID_HANDLE; // four vectors
	bgfx::ProgramHandle compositing_program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_copy_color = BGFX_INVALID_HANDLE, u_copy_depth = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle copy_program = BGFX_INVALID_HANDLE;

	Bloom bloom;

	// After each submitted frame: this frame's result becomes the history, view_state the reprojection's.
	void Flip(const ViewState &view_state);
};

// The ten scalar keys by checked access (the library's out_of_range 403 for a missing one, its type errors
// for a wrong kind), then each compositing key present. Members read before an error keep their new values.
bool LoadForwardPipelineAAAConfig(const json &js, ForwardPipelineAAAConfig &config);
void SaveForwardPipelineAAAConfig(json &js, const ForwardPipelineAAAConfig &config);
// False, the settings unchanged, for a document that does not load or does not read (warning
// "Invalid AAA settings '%1': %2").
bool LoadForwardPipelineAAAConfig(const Reader &ir, const ReadProvider &ip, const char *name,
                                  ForwardPipelineAAAConfig &config);
bool LoadForwardPipelineAAAConfigFromFile(const char *path, ForwardPipelineAAAConfig &config);
bool LoadForwardPipelineAAAConfigFromAssets(const char *name, ForwardPipelineAAAConfig &config);
bool SaveForwardPipelineAAAConfigToFile(const char *path, const ForwardPipelineAAAConfig &config);

// path is the folder of "noise/..." and "shader/...". The result is valid or fully released; config is not
// read. The factory may be released once this returns.
ForwardPipelineAAA _CreateForwardPipelineAAA(const Reader &ir, const ReadProvider &ip, const char *path,
                                             const ForwardPipelineAAAConfig &config,
                                             const RenderBufferResourceFactory &factory,
                                             bgfx::BackbufferRatio::Enum ssgi_ratio,
                                             bgfx::BackbufferRatio::Enum ssr_ratio);
// Targets sized from the back buffer, following its resets.
ForwardPipelineAAA CreateForwardPipelineAAAFromFile(const char *path, const ForwardPipelineAAAConfig &config,
                                                    bgfx::BackbufferRatio::Enum ssgi_ratio,
                                                    bgfx::BackbufferRatio::Enum ssr_ratio);
ForwardPipelineAAA CreateForwardPipelineAAAFromAssets(const char *path, const ForwardPipelineAAAConfig &config,
                                                      bgfx::BackbufferRatio::Enum ssgi_ratio,
                                                      bgfx::BackbufferRatio::Enum ssr_ratio);
// Targets of width x height.
ForwardPipelineAAA CreateForwardPipelineAAAFromFile(const char *path, const ForwardPipelineAAAConfig &config,
                                                    uint16_t width, uint16_t height,
                                                    bgfx::BackbufferRatio::Enum ssgi_ratio,
                                                    bgfx::BackbufferRatio::Enum ssr_ratio);
ForwardPipelineAAA CreateForwardPipelineAAAFromAssets(const char *path, const ForwardPipelineAAAConfig &config,
                                                      uint16_t width, uint16_t height,
                                                      bgfx::BackbufferRatio::Enum ssgi_ratio,
                                                      bgfx::BackbufferRatio::Enum ssr_ratio);

// Depth of field and the copy program are not required.
bool IsValid(const ForwardPipelineAAA &aaa);
void DestroyForwardPipelineAAA(ForwardPipelineAAA &aaa);

} // namespace qv
