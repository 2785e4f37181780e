// Bloom: the light above a threshold, spread by a chain of half-size steps down and back up, added to the
// input. Two frame buffers take turns as source and target; their order belongs to the object.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/render_buffer_factory.h"
#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector.h"

namespace qv {

struct Bloom {
	bgfx::FrameBufferHandle in = BGFX_INVALID_HANDLE;  // "Bloom IN FB"
	bgfx::FrameBufferHandle out = BGFX_INVALID_HANDLE; // "Bloom OUT FB"
	bgfx::ProgramHandle prg_threshold = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle prg_downsample = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle prg_upsample = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle prg_combine = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_source = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_input = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_params = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_source_rect = BGFX_INVALID_HANDLE;
};

// RGBA16F, render target, clamped in U and V.
constexpr uint64_t kBloomTargetFlags = 0x100000000aull;

// path is the shader folder itself. Warns "failed to create bloom uniforms." or "failed to load bloom
// programs."; frame buffers the factory could not make leave it invalid without a message.
Bloom CreateBloom(const Reader &ir, const ReadProvider &ip, const char *path, const RenderBufferResourceFactory &factory,
                  bgfx::BackbufferRatio::Enum ratio);
Bloom CreateBloomFromFile(const char *path, const RenderBufferResourceFactory &factory,
                          bgfx::BackbufferRatio::Enum ratio);
Bloom CreateBloomFromAssets(const char *path, const RenderBufferResourceFactory &factory,
                            bgfx::BackbufferRatio::Enum ratio);
bool IsValid(const Bloom &bloom);
void DestroyBloom(Bloom &bloom);

// 2 + 2n views, n = floor(log2(min side)) / 2; every view but the combine exchanges in and out.
void ApplyBloom(uint16_t &view_id, const Rect<int> &rect, const Texture &input, const tVec2<int> &size,
                bgfx::FrameBufferHandle output, Bloom &bloom, float threshold, float smoothness, float intensity);
// Sized from the back buffer in the kit's statistics.
void ApplyBloom(uint16_t &view_id, const Rect<int> &rect, const Texture &input, bgfx::FrameBufferHandle output,
                Bloom &bloom, float threshold, float smoothness, float intensity);

} // namespace qv
