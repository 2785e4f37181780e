/*
 * Checks the models made for compute quads, first as objects and then as pixels. On the Noop
 * renderer, the number and size of the display lists follow from the quad count alone, and counts
 * of live buffers show what a model owns. On OpenGL, one frame is drawn into a float target and
 * read back, so each quad must show its own number in its own cell. The OpenGL part runs only
 * where a context can be started.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compute_fixture.h"
#include "engine/render/model_draw.h"

namespace {

TEST_F(ComputeTest, QuadModelsComeInListsOf0x4000Quads) {
	StartNoop();
	log.lines.clear();
	// Buffers are compared as a difference from this point, so whatever the renderer itself holds
	// doesn't matter.
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	qv::Model model = qv::CreateComputeQuadModel(0x4001);
	ASSERT_EQ(model.lists.size(), 2u);
	for (const qv::DisplayList &list : model.lists) {
		EXPECT_TRUE(bgfx::isValid(list.index_buffer));
		EXPECT_TRUE(bgfx::isValid(list.vertex_buffer));
		EXPECT_TRUE(list.bones_table.empty());
	}
	EXPECT_TRUE(model.mats.empty());
	EXPECT_TRUE(model.bounds.empty());
	EXPECT_TRUE(model.bind_pose.empty());
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, before.vertex_buffers + 2);
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, before.index_buffers + 2);
	qv::Destroy(model);

	// A full list is 0x4000 quads, and one quad more opens another: 0x8001 = 2 * 0x4000 + 1 gives
	// three. Zero and 0x200001 both give an empty model, and neither logs anything.
	EXPECT_EQ(qv::CreateComputeQuadModel(0x4000).lists.size(), 1u);
	EXPECT_EQ(qv::CreateComputeQuadModel(0x8001).lists.size(), 3u);
	EXPECT_TRUE(qv::CreateComputeQuadModel(0).lists.empty());
	EXPECT_TRUE(qv::CreateComputeQuadModel(0x200001).lists.empty());
	EXPECT_TRUE(log.lines.empty());
}

TEST(ComputeRenderState, PremultipliedAlphaWithoutDepthOrCulling) {
	const qv::RenderState state = qv::ComputePremultipliedRenderState();
	EXPECT_EQ(state.state, 0x626200fu);
	EXPECT_EQ(state.rgba, 0u);
}

// Quad q of the model lands on its own pixel, (q % 128, q / 128) of a 128 x 129 target, coloured q + 1: every
// quad is there once, whole, with its number as z, the one of the second list (16384) alone in the top row.
TEST_F(ComputeTest, OpenGLDrawsEveryQuadAtItsNumber) {
	QV_START_OPENGL_OR_SKIP();
	// 128 * 129 = 16512 cells for 16385 quads, so the last 127 cells must keep the clear value 0.
	constexpr uint16_t kW = 128, kH = 129;
	constexpr uint32_t kQuads = 0x4001;
	const bgfx::TextureHandle target = bgfx::createTexture2D(
	    kW, kH, false, 1, bgfx::TextureFormat::RGBA32F, BGFX_TEXTURE_RT | BGFX_TEXTURE_READ_BACK | BGFX_SAMPLER_POINT);
	// The frame buffer takes ownership of the texture, so destroying it at the end also releases
	// the target.
	const bgfx::FrameBufferHandle frame_buffer = bgfx::createFrameBuffer(1, &target, true);
	ASSERT_TRUE(bgfx::isValid(frame_buffer));
	bgfx::setViewFrameBuffer(0, frame_buffer);
	bgfx::setViewRect(0, 0, 0, kW, kH);
	bgfx::setViewClear(0, BGFX_CLEAR_COLOR, 0);

	qv::Model model = qv::CreateComputeQuadModel(kQuads);
	ASSERT_EQ(model.lists.size(), 2u);
	const bgfx::ProgramHandle program = MakeTestProgram("quad_cells");
	ASSERT_TRUE(bgfx::isValid(program));
	const qv::Mat4 identity = qv::Mat4::Identity;
	qv::RenderState state = qv::ComputePremultipliedRenderState();
	state.state &= ~qv::BlendStateMask; // the colour is a number: written as it is
	qv::DrawModel(0, model, program, {qv::MakeUniformSetValue("u_grid", qv::Vec4(kW, kH, 0, 0))}, {}, &identity, 1,
	              state);

	// The fill of -1 is neither the clear value nor a quad number, so texels that were not read
	// back count as wrong.
	std::vector<float> texels(size_t(kW) * kH * 4, -1.f);
	const uint32_t ready = bgfx::readTexture(target, texels.data());
	// readTexture returns the frame number at which the data is there; the limit of 8 keeps a
	// stalled renderer from hanging the test.
	for (int i = 0; i < 8 && bgfx::frame() < ready; ++i) {
	}
	const bool bottom_up = bgfx::getCaps()->originBottomLeft;
	int wrong = 0;
	for (uint32_t row = 0; row < kH && wrong < 5; ++row)
		for (uint32_t x = 0; x < kW && wrong < 5; ++x) {
			// With a top-left origin, row 0 is cell row 128, whose first cell is quad 16384 with
			// the value 16385.
			const uint32_t cell_y = bottom_up ? row : kH - 1 - row;
			const uint32_t q = cell_y * kW + x;
			const float want = q < kQuads ? float(q + 1) : 0.f;
			const float got = texels[(size_t(row) * kW + x) * 4];
			if (got != want) {
				ADD_FAILURE() << "cell (" << x << ", " << cell_y << "): " << got << ", want " << want;
				++wrong;
			}
		}
	qv::Destroy(model);
	bgfx::destroy(program);
	bgfx::destroy(frame_buffer);
}

} // namespace
