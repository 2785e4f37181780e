// The hierarchical depth pyramid: per texel the (min, max) view depth of its block, one mip per level, built
// by compute from attr0's depth.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/render_buffer_factory.h"
#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/mat44.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector.h"

namespace qv {

struct HiZ {
	bgfx::BackbufferRatio::Enum ratio = bgfx::BackbufferRatio::Equal;
	// As last computed: RG32F, one layer, a full mip chain.
	bgfx::TextureInfo info = {bgfx::TextureFormat::RG32F, 0, 0, 0, 0, 1, 1, 0, false};
	Texture pyramid;
	bgfx::ProgramHandle copy_program = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle compute_program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_depth = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_projection = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_zThickness = BGFX_INVALID_HANDLE;
};

// Render target, point sampling, clamped in U and V.
constexpr uint64_t kPassTargetFlags = 0x100000054aull;
constexpr uint64_t kHiZPyramidFlags = kPassTargetFlags | BGFX_TEXTURE_COMPUTE_WRITE;

HiZ _CreateHiZ(const Reader &ir, const ReadProvider &ip, const char *path, const RenderBufferResourceFactory &factory,
               bgfx::BackbufferRatio::Enum ratio);
HiZ CreateHiZFromFile(const char *path, const RenderBufferResourceFactory &factory, bgfx::BackbufferRatio::Enum ratio);
HiZ CreateHiZFromAssets(const char *path, const RenderBufferResourceFactory &factory,
                        bgfx::BackbufferRatio::Enum ratio);
bool IsValid(const HiZ &hiz);
void DestroyHiZ(HiZ &hiz);

// One copy view and one view per further mip; size is the full-size target's, divided here by the ratio.
void ComputeHiZ(uint16_t &view_id, const tVec2<int> &size, const Rect<int> &rect, const Mat44 &projection,
                float z_thickness, const Texture &depth, HiZ &hiz);

} // namespace qv
