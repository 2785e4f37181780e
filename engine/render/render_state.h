// What a draw hands to bgfx::setState, and the blend, depth and culling choices it is built from. The enum
// values are those of scripts and stored materials.
#pragma once

#include <cstdint>

namespace qv {

struct RenderState {
	uint64_t state = 0; // kit render state bits: write masks, depth test, blending, culling, primitive, MSAA
	uint32_t rgba = 0;  // kit blend factor colour
};

enum BlendMode : int32_t {
	BM_Additive,
	BM_Alpha,
	BM_Darken,
	BM_Lighten,
	BM_Multiply,
	BM_Opaque,
	BM_Screen,
	BM_LinearBurn,
	BM_AlphaRGB_AddAlpha,
	BM_Undefined,
};

enum DepthTest : int32_t {
	DT_Less,
	DT_LessEqual,
	DT_Equal,
	DT_GreaterEqual,
	DT_Greater,
	DT_NotEqual,
	DT_Never,
	DT_Always,
	DT_Disabled,
};

enum FaceCulling : int32_t {
	FC_Disabled,
	FC_Clockwise,
	FC_CounterClockwise,
};

// The blend field of a kit state word: blend functions and equations.
inline constexpr uint64_t BlendStateMask = 0x3FFFFF000;
// The blend bits of a mode; none for BM_Opaque and for values outside the table.
uint64_t GetBlendModeBits(BlendMode blend);

// MSAA with the writes asked for; values outside the tables (scripts pass any integer) add nothing. rgba 0.
RenderState ComputeRenderState(BlendMode blend, DepthTest depth_test, FaceCulling culling, bool write_z, bool write_r,
                               bool write_g, bool write_b, bool write_a);
// Depth test less, clockwise culling.
RenderState ComputeRenderState(BlendMode blend, bool write_z, bool write_r, bool write_g, bool write_b, bool write_a);

} // namespace qv
