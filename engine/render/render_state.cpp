#include "engine/render/render_state.h"

#include <bgfx/bgfx.h>

namespace qv {

namespace {

// By BlendMode value; BM_Opaque blends nothing.
constexpr uint64_t kBlendBits[] = {
    0x2222000,   // BM_Additive: ONE, ONE
    0x6565000,   // BM_Alpha: SRC_ALPHA, INV_SRC_ALPHA
    0x1B2222000, // BM_Darken: ONE, ONE, min
    0x242222000, // BM_Lighten: ONE, ONE, max
    0x1919000,   // BM_Multiply: DST_COLOR, ZERO
    0,           // BM_Opaque
    0x4242000,   // BM_Screen: ONE, INV_SRC_COLOR
    0x9A9A9000,  // BM_LinearBurn: DST_COLOR, INV_DST_COLOR, subtract
    0x2265000,   // BM_AlphaRGB_AddAlpha: SRC_ALPHA, INV_SRC_ALPHA; alpha ONE, ONE
};

static_assert(kBlendBits[BM_Alpha] ==
              BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA));
static_assert(kBlendBits[BM_Darken] == (BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE) |
                                        BGFX_STATE_BLEND_EQUATION(BGFX_STATE_BLEND_EQUATION_MIN)));

} // namespace

uint64_t GetBlendModeBits(BlendMode blend) {
	return blend >= BM_Additive && blend <= BM_AlphaRGB_AddAlpha ? kBlendBits[blend] : 0;
}

RenderState ComputeRenderState(BlendMode blend, DepthTest depth_test, FaceCulling culling, bool write_z, bool write_r,
                               bool write_g, bool write_b, bool write_a) {
	uint64_t state = BGFX_STATE_MSAA;
	if (write_r)
		state |= BGFX_STATE_WRITE_R;
	if (write_g)
		state |= BGFX_STATE_WRITE_G;
	if (write_b)
		state |= BGFX_STATE_WRITE_B;
	if (write_a)
		state |= BGFX_STATE_WRITE_A;
	if (write_z)
		state |= BGFX_STATE_WRITE_Z;
	if (culling == FC_Clockwise)
		state |= BGFX_STATE_CULL_CW;
	else if (culling == FC_CounterClockwise)
		state |= BGFX_STATE_CULL_CCW;
	if (depth_test >= DT_Less && depth_test <= DT_Always)
		state |= uint64_t(depth_test + 1) << BGFX_STATE_DEPTH_TEST_SHIFT;
	state |= GetBlendModeBits(blend);
	return {state, 0};
}

RenderState ComputeRenderState(BlendMode blend, bool write_z, bool write_r, bool write_g, bool write_b, bool write_a) {
	return ComputeRenderState(blend, DT_Less, FC_Clockwise, write_z, write_r, write_g, write_b, write_a);
}

} // namespace qv
