// Screen-space reflections: one rough-mirror ray per pixel through the HiZ pyramid.
#pragma once

#include "engine/postprocess/hiz.h"

namespace qv {

struct SSR {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_color = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr1 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_noise = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_probe = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_hiz = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_depthTexInfos = BGFX_INVALID_HANDLE;
};

SSR _CreateSSR(const Reader &ir, const ReadProvider &ip, const char *path);
SSR CreateSSRFromFile(const char *path);
SSR CreateSSRFromAssets(const char *path);
bool IsValid(const SSR &pass);
void DestroySSR(SSR &pass);

// The caller sets the forward pipeline's values the shader reads ("uProjection", "uMainProjection",
// "uMainInvView", "uAAAParams", "uAmbientColor") just before.
void ComputeSSR(uint16_t &view_id, const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio, const Texture &color,
               const Texture &attr0, const Texture &attr1, const Texture &probe, const Texture &noise, const HiZ &hiz,
               bgfx::FrameBufferHandle frame_buffer, const SSR &pass);

} // namespace qv
