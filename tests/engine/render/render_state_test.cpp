// Kit render states built from blend modes, depth tests, culling and write masks.
#include <gtest/gtest.h>

#include "engine/render/render_state.h"

namespace {

constexpr uint64_t kMSAA = 0x0100000000000000;

// Only the one choice in the full form, everything else off: the bits that choice adds.
uint64_t Blend(int mode) {
	return qv::ComputeRenderState(qv::BlendMode(mode), qv::DT_Disabled, qv::FC_Disabled, false, false, false, false,
	                              false)
	           .state &
	       ~kMSAA;
}
uint64_t Depth(int test) {
	return qv::ComputeRenderState(qv::BM_Opaque, qv::DepthTest(test), qv::FC_Disabled, false, false, false, false,
	                              false)
	           .state &
	       ~kMSAA;
}
uint64_t Culling(int culling) {
	return qv::ComputeRenderState(qv::BM_Opaque, qv::DT_Disabled, qv::FaceCulling(culling), false, false, false, false,
	                              false)
	           .state &
	       ~kMSAA;
}

TEST(RenderState, EveryBlendDepthAndCullingValueAddsItsBits) {
	const uint64_t blend[] = {0x2222000, 0x6565000, 0x1B2222000, 0x242222000, 0x1919000,
	                          0,         0x4242000, 0x9A9A9000,  0x2265000,   0};
	for (int mode = 0; mode < 10; ++mode)
		EXPECT_EQ(Blend(mode), blend[mode]) << "blend mode " << mode;
	for (int test = 0; test < 8; ++test)
		EXPECT_EQ(Depth(test), uint64_t(test + 1) << 4) << "depth test " << test;
	EXPECT_EQ(Culling(qv::FC_Clockwise), 0x1000000000u);
	EXPECT_EQ(Culling(qv::FC_CounterClockwise), 0x2000000000u);

	// None, and values past the tables (scripts pass any integer).
	for (int v : {-1, 10, 200})
		EXPECT_EQ(Blend(v), 0u) << v;
	for (int v : {-1, int(qv::DT_Disabled), 9, 100})
		EXPECT_EQ(Depth(v), 0u) << v;
	for (int v : {-1, int(qv::FC_Disabled), 3, 50})
		EXPECT_EQ(Culling(v), 0u) << v;
}

TEST(RenderState, WritesAndTheTwoForms) {
	const qv::RenderState none =
	    qv::ComputeRenderState(qv::BM_Opaque, qv::DT_Disabled, qv::FC_Disabled, false, false, false, false, false);
	EXPECT_EQ(none.state, 0x0100000000000000u);
	EXPECT_EQ(none.rgba, 0u);

	const qv::RenderState alpha = qv::ComputeRenderState(qv::BM_Alpha, true, true, true, true, true);
	EXPECT_EQ(alpha.state, 0x010000500656501Fu);
	EXPECT_EQ(alpha.rgba, 0u);

	// write_z, write_r, write_g, write_b, write_a, one at a time, in the short form (depth less, clockwise).
	const uint64_t bits[] = {0x4000000000, 0x1, 0x2, 0x4, 0x8};
	for (int i = 0; i < 5; ++i) {
		bool w[5] = {};
		w[i] = true;
		EXPECT_EQ(qv::ComputeRenderState(qv::BM_Opaque, w[0], w[1], w[2], w[3], w[4]).state,
		          kMSAA | 0x1000000010u | bits[i])
		    << "write flag " << i;
	}
}

} // namespace
