/*
 * Builds a depth pyramid with compute: one dispatch fills mip 0 from the depth texture, then each
 * further mip is computed from the one before it. Creation allocates the texture with a full mip
 * chain and loads both programs, releasing everything if a handle is invalid. ComputeHiZ also
 * refreshes hiz.info, which the trace pass reads, so it has to run before any tracing.
 */
#include "engine/postprocess/hiz.h"

#include <algorithm>

#include "engine/postprocess/pass_handles.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/program.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"

namespace qv {

namespace {

// Rounds up to whole groups of 16 texels, with at least one: 0 and 16 give 1, 17 gives (17 + 15) /
// 16 = 2.
uint32_t Groups(int texels) { return uint32_t(std::max(1, texels) + 15) / 16; }

} // namespace

HiZ _CreateHiZ(const Reader &ir, const ReadProvider &ip, const char *path, const RenderBufferResourceFactory &factory,
               bgfx::BackbufferRatio::Enum ratio) {
	HiZ hiz;
	// Kept because ComputeHiZ divides the full size by it, and the trace pass compares its own
	// ratio with it.
	hiz.ratio = ratio;
	hiz.u_depth = CreateSampler("u_depth");
	hiz.u_projection = bgfx::createUniform("u_projection", bgfx::UniformType::Mat4, 1);
	hiz.u_zThickness = CreateVec4("u_zThickness");
	hiz.pyramid = {kHiZPyramidFlags, factory.texture2d(ratio, true, 1, bgfx::TextureFormat::RG32F, kHiZPyramidFlags)};
	hiz.copy_program = LoadComputeProgram(ir, ip, format("%1/shader/hiz_copy_cs.sc").arg(path).c_str(), false);
	hiz.compute_program = LoadComputeProgram(ir, ip, format("%1/shader/hiz_compute_cs.sc").arg(path).c_str(), false);
	if (!IsValid(hiz)) {
		DestroyHiZ(hiz);
		return hiz;
	}
	bgfx::setName(hiz.pyramid.handle, "hiz.pyramid");
	return hiz;
}

HiZ CreateHiZFromFile(const char *path, const RenderBufferResourceFactory &factory, bgfx::BackbufferRatio::Enum ratio) {
	return _CreateHiZ(g_file_reader, g_file_read_provider, path, factory, ratio);
}

HiZ CreateHiZFromAssets(const char *path, const RenderBufferResourceFactory &factory,
                        bgfx::BackbufferRatio::Enum ratio) {
	return _CreateHiZ(g_assets_reader, g_assets_read_provider, path, factory, ratio);
}

bool IsValid(const HiZ &hiz) {
	return AreValid(hiz.pyramid.handle, hiz.copy_program, hiz.compute_program, hiz.u_depth, hiz.u_projection,
	                hiz.u_zThickness);
}

void DestroyHiZ(HiZ &hiz) {
	ReleaseKitHandles(hiz.pyramid.handle, hiz.copy_program, hiz.compute_program, hiz.u_depth, hiz.u_projection,
	                  hiz.u_zThickness);
}

void ComputeHiZ(uint16_t &view_id, const tVec2<int> &size, const Rect<int> &rect, const Mat44 &projection,
                float z_thickness, const Texture &depth, HiZ &hiz) {
	const int divisor = BackbufferRatioDivisor(hiz.ratio);
	// The size is worked out from the arguments and the texture is not asked, so size must match
	// the one the pyramid was made for. With 1920x1080 and a divisor of 2, info becomes 960x540
	// with 10 mips. Depth, layers and format are passed by value, so reading them from the struct
	// being overwritten is fine.
	bgfx::calcTextureSize(hiz.info, uint16_t(size.x / divisor), uint16_t(size.y / divisor), hiz.info.depth,
	                      hiz.info.cubeMap, true, hiz.info.numLayers, hiz.info.format);

	bgfx::setUniform(hiz.u_projection, to_bgfx(projection).data());
	const float thickness[4] = {z_thickness, 0.f, 0.f, 0.f};
	bgfx::setUniform(hiz.u_zThickness, thickness);

	const int width = hiz.info.width, height = hiz.info.height;
	bgfx::setViewName(view_id, "HiZ copy");
	bgfx::setViewRect(view_id, uint16_t(rect.sx), uint16_t(rect.sy), uint16_t(GetWidth(rect)),
	                  uint16_t(GetHeight(rect)));
	// The cast keeps the low 32 bits, where bgfx has its sampler flags, and drops texture-only
	// bits such as render target.
	bgfx::setTexture(0, hiz.u_depth, depth.handle, uint32_t(depth.flags));
	bgfx::setImage(1, hiz.pyramid.handle, 0, bgfx::Access::Write);
	bgfx::dispatch(view_id, hiz.copy_program, Groups(width), Groups(height), 1);
	++view_id;

	// A level narrower than 16 texels still takes one group, or the top levels would never be written.
	for (int i = 1; i < hiz.info.numMips; ++i) {
		// bgfx runs views in id order, so a view per level makes sure level i - 1 is written
		// before level i reads it. At 960x540 that is 1 copy and 9 levels, and view_id ends 10
		// higher.
		bgfx::setViewName(view_id, format("HiZ level %1").arg(i).c_str());
		bgfx::setImage(0, hiz.pyramid.handle, uint8_t(i - 1), bgfx::Access::Read);
		bgfx::setImage(1, hiz.pyramid.handle, uint8_t(i), bgfx::Access::Write);
		bgfx::dispatch(view_id, hiz.compute_program, Groups(width >> i), Groups(height >> i), 1);
		++view_id;
	}
}

} // namespace qv
