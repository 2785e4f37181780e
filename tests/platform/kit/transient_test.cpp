/*
 * Tests the memory that lasts for one frame: transient vertex and index buffers and the transform
 * cache. The buffer budgets are set in init before start(), allocations and draws then use them
 * up, and bgfx::frame() closes the frame and empties them. What a draw really bound is read
 * afterwards from last().draws.
 */
#include "kit_fixture.h"

#include <cstring>

namespace {

using Transient = KitTest;

TEST_F(Transient, AvailabilityIsTheAskedCountUpToWhatIsFree) {
	init.limits.transientVbSize = 1000;
	init.limits.transientIbSize = 100;
	start();
	bgfx::VertexLayout layout = pos_uv_layout(); // 20 bytes
	// At 20 bytes a vertex, 1000 bytes hold 50. The 100 index bytes hold 50 indices of 16 bits or
	// 25 of 32 bits.
	EXPECT_EQ(bgfx::getAvailTransientVertexBuffer(10, layout), 10u);
	EXPECT_EQ(bgfx::getAvailTransientVertexBuffer(100, layout), 50u);
	EXPECT_EQ(bgfx::getAvailTransientIndexBuffer(80), 50u);
	EXPECT_EQ(bgfx::getAvailTransientIndexBuffer(80, true), 25u);

	bgfx::TransientVertexBuffer tvb;
	bgfx::allocTransientVertexBuffer(&tvb, 45, layout);
	EXPECT_EQ(tvb.size, 900u);
	EXPECT_EQ(tvb.stride, 20);
	// 45 vertices used 900 bytes, so 100 bytes or 5 vertices are left.
	EXPECT_EQ(bgfx::getAvailTransientVertexBuffer(10, layout), 5u);
	bgfx::allocTransientVertexBuffer(&tvb, 5, layout);
	EXPECT_EQ(tvb.startVertex, 45u);
	EXPECT_EQ(bgfx::getAvailTransientVertexBuffer(1, layout), 0u);

	bgfx::frame();
	EXPECT_EQ(bgfx::getAvailTransientVertexBuffer(100, layout), 50u) << "every frame starts empty";
}

TEST_F(Transient, AnExhaustedFrameRefusesAndItsScratchIsNeverDrawn) {
	init.limits.transientVbSize = 200;
	init.limits.transientIbSize = 12;
	start();
	bgfx::VertexLayout layout = pos_uv_layout();
	bgfx::TransientVertexBuffer fits, short_vb;
	bgfx::TransientIndexBuffer short_ib;
	// Ten vertices use up the 200 bytes, so the next request finds nothing left. Seven 16-bit
	// indices need 14 bytes and the budget is 12.
	bgfx::allocTransientVertexBuffer(&fits, 10, layout);
	bgfx::allocTransientVertexBuffer(&short_vb, 4, layout);
	bgfx::allocTransientIndexBuffer(&short_ib, 7);
	ASSERT_NE(short_vb.data, nullptr) << "callers that do not ask first still get writable memory";
	EXPECT_EQ(short_vb.size, 80u);
	EXPECT_FALSE(bgfx::isValid(short_vb.handle));
	std::memset(short_vb.data, 0xab, short_vb.size);
	std::memset(short_ib.data, 0xcd, short_ib.size);

	bgfx::ProgramHandle program = make_program();
	// The refused buffers can be set without harm, but the draw records no stream and no index
	// source.
	bgfx::setVertexBuffer(0, &short_vb);
	bgfx::setIndexBuffer(&short_ib);
	bgfx::submit(0, program);
	bgfx::setVertexBuffer(0, &fits, 2, 5);
	bgfx::submit(0, program);
	bgfx::frame();
	ASSERT_EQ(last().draws.size(), 2u);
	EXPECT_TRUE(last().draws[0].streams.empty());
	EXPECT_EQ(last().draws[0].indices.source, qv::kit::Source::None);
	ASSERT_EQ(last().draws[1].streams.size(), 1u);
	EXPECT_EQ(last().draws[1].streams[0].source, qv::kit::Source::Transient);
	EXPECT_EQ(last().draws[1].streams[0].start, 2u);
	EXPECT_EQ(last().draws[1].streams[0].num, 5u);

	bgfx::setVertexBuffer(0, &fits); // last frame's buffer
	bgfx::submit(0, program);
	bgfx::frame();
	EXPECT_TRUE(last().draws[0].streams.empty()) << "transient buffers live for one frame";
}

TEST_F(Transient, TransformCacheIndicesServeLaterDrawsOfTheFrame) {
	start();
	bgfx::ProgramHandle program = make_program();
	float matrices[32] = {};
	for (int i = 0; i < 32; ++i)
		matrices[i] = float(i);
	// Caches two matrices and returns the index of the first, so cache + 1 selects floats 16 to 31
	// without passing them again.
	uint32_t cache = bgfx::setTransform(matrices, 2);
	bgfx::submit(0, program);
	bgfx::setTransform(cache + 1, 1);
	bgfx::submit(0, program);
	bgfx::setTransform(nullptr, 0);
	bgfx::submit(0, program);
	// A count of zero stores nothing and returns the next free index, 2 after the two matrices
	// above.
	uint32_t none = bgfx::setTransform(matrices, 0);
	bgfx::submit(0, program);
	bgfx::frame();

	const auto &draws = last().draws;
	ASSERT_EQ(draws.size(), 4u);
	EXPECT_EQ(draws[0].transforms, std::vector<float>(matrices, matrices + 32));
	EXPECT_EQ(draws[1].transforms, std::vector<float>(matrices + 16, matrices + 32));
	EXPECT_TRUE(draws[2].transforms.empty()) << "no matrix: the identity";
	EXPECT_TRUE(draws[3].transforms.empty());
	EXPECT_EQ(none, 2u);

	bgfx::setTransform(cache + 1, 1); // the cache is emptied by the frame
	bgfx::submit(0, program);
	bgfx::frame();
	EXPECT_TRUE(last().draws[0].transforms.empty());
}

} // namespace
