// Scalable ambient occlusion: occlusion of each pixel by the view-space points around it, into an R8 target.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/mat44.h"
#include "foundation/math/rect.h"

namespace qv {

struct SAO {
	bgfx::BackbufferRatio::Enum ratio = bgfx::BackbufferRatio::Equal;
	bgfx::FrameBufferHandle fb0 = BGFX_INVALID_HANDLE; // the occlusion
	bgfx::FrameBufferHandle fb1 = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle prg_compute = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle prg_blur = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr1 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_noise = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_input = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_params = BGFX_INVALID_HANDLE; // two vectors
	bgfx::UniformHandle u_projection_infos = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_reserved = BGFX_INVALID_HANDLE; // never made
};

// R8, render target, clamped in U and V.
constexpr uint64_t kSAOTargetFlags = 0x100000000aull;

// Keeps what it made: a handle whose creation failed stays invalid. Logs nothing of its own.
SAO _CreateSAO(const Reader &ir, const ReadProvider &ip, const char *path, bgfx::BackbufferRatio::Enum ratio);
SAO CreateSAOFromFile(const char *path, bgfx::BackbufferRatio::Enum ratio);
SAO CreateSAOFromAssets(const char *path, bgfx::BackbufferRatio::Enum ratio);
// What ComputeSAO draws with: the first frame buffer, the compute program and the five uniforms it sets.
bool IsValid(const SAO &sao);
void DestroySAO(SAO &sao);

// One view "SAO compute" into fb0; output and sharpness take no part.
void ComputeSAO(uint16_t &view_id, const Rect<int> &rect, const Texture &attr0, const Texture &attr1,
                const Texture &noise, bgfx::FrameBufferHandle output, const SAO &sao, const Mat44 &projection,
                float bias, float radius, int sample_count, float sharpness);

} // namespace qv
