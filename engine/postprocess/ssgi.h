// Screen-space global illumination: irradiance gathered by rays through the HiZ pyramid.
#pragma once

#include "engine/postprocess/hiz.h"

namespace qv {

struct SSGI {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_color = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr1 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_noise = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_probe = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_depthTex = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_depthTexInfos = BGFX_INVALID_HANDLE;
};

SSGI _CreateSSGI(const Reader &ir, const ReadProvider &ip, const char *path);
SSGI CreateSSGIFromFile(const char *path);
SSGI CreateSSGIFromAssets(const char *path);
bool IsValid(const SSGI &pass);
void DestroySSGI(SSGI &pass);

// The caller sets the forward pipeline's values the shader reads ("uProjection", "uMainProjection",
// "uMainInvView", "uAAAParams", "uAmbientColor") just before.
void ComputeSSGI(uint16_t &view_id, const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio, const Texture &color,
               const Texture &attr0, const Texture &attr1, const Texture &probe, const Texture &noise, const HiZ &hiz,
               bgfx::FrameBufferHandle frame_buffer, const SSGI &pass);

} // namespace qv
