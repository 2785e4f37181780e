// The full-screen quad: its bytes as the Noop recorder kept them, and, on OpenGL, a render target sampled
// through it.
#include "render_fixture.h"

#include <cstring>

#include "engine/render/fullscreen_quad.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/views.h"

namespace {

using FullscreenQuadTest = RenderTest;

// Five packed floats, 20 bytes, the same as the stride DrawQuad checks. The recorded bytes are
// copied straight over this struct, so its order and size must match the quad's layout.
struct QuadVertex {
	float x, y, z, u, v;
};

// Draws the quad once and returns the recorded vertices and indices.
void DrawQuad(std::vector<QuadVertex> &vertices, std::vector<uint16_t> &indices) {
	bgfx::TransientIndexBuffer tib;
	bgfx::TransientVertexBuffer tvb;
	// A failed ASSERT leaves only this helper. The caller goes on with whatever the vectors hold,
	// which is why it checks the vertex count before it indexes.
	ASSERT_TRUE(qv::CreateFullscreenQuad(tib, tvb));
	EXPECT_EQ(tvb.stride, 20);
	// Transient buffers are good for the current frame only, so they are bound and submitted
	// before frame() is called.
	bgfx::setIndexBuffer(&tib);
	bgfx::setVertexBuffer(0, &tvb);
	bgfx::submit(0, MakeTestProgram("textured"));
	bgfx::frame();
	// The recorder hands out the last finished frame, so this has to follow frame().
	const qv::kit::RecordedFrame *f = qv::kit::LastRecordedFrame();
	ASSERT_NE(f, nullptr);
	ASSERT_EQ(f->draws.size(), 1u);
	const qv::kit::RecordedDraw &d = f->draws[0];
	ASSERT_EQ(d.stream_bytes.size(), 1u);
	// Counts are derived from the byte sizes: 80 bytes make 4 vertices, and 12 bytes of 16-bit
	// indices make 6.
	vertices.resize(d.stream_bytes[0].size() / sizeof(QuadVertex));
	std::memcpy(vertices.data(), d.stream_bytes[0].data(), vertices.size() * sizeof(QuadVertex));
	indices.resize(d.index_bytes.size() / 2);
	std::memcpy(indices.data(), d.index_bytes.data(), indices.size() * 2);
}

TEST_F(FullscreenQuadTest, VerticesFollowTheTextureOrigin) {
	for (bool bottom_left : {false, true}) {
		SCOPED_TRACE(bottom_left ? "origin bottom-left" : "origin top-left");
		// Set before the start, so that the renderer comes up with this origin.
		qv::kit::NoopCaps().originBottomLeft = bottom_left;
		StartNoop();
		std::vector<QuadVertex> vertices;
		std::vector<uint16_t> indices;
		DrawQuad(vertices, indices);
		// Two triangles that share the edge between corners 0 and 2.
		EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
		ASSERT_EQ(vertices.size(), 4u);
		// The positions are the same for both origins and only v is turned. With a bottom-left
		// origin the corner at (0, 0) gets v = 1, with a top-left one v = 0.
		const float top = bottom_left ? 1.f : 0.f, bottom = 1.f - top;
		const QuadVertex expected[4] = {
		    {0, 0, 0, 0, top}, {1, 0, 0, 1, top}, {1, 1, 0, 1, bottom}, {0, 1, 0, 0, bottom}};
		for (int i = 0; i < 4; ++i) {
			EXPECT_EQ(vertices[i].x, expected[i].x) << i;
			EXPECT_EQ(vertices[i].y, expected[i].y) << i;
			EXPECT_EQ(vertices[i].z, expected[i].z) << i;
			EXPECT_EQ(vertices[i].u, expected[i].u) << i;
			EXPECT_EQ(vertices[i].v, expected[i].v) << i;
		}
		// Each pass needs a new start to pick up the other origin.
		qv::RenderShutdown();
	}
}

// Uses up one pool at a time and leaves the other with room. An allocation made before both pools
// were checked would show as a drop in the one that still has space.
TEST_F(FullscreenQuadTest, NoRoomInTheFrameGivesFalseAndAllocatesNothing) {
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	for (bool fill_vertices : {true, false}) {
		SCOPED_TRACE(fill_vertices ? "vertex pool used up" : "index pool used up");
		StartNoop();
		if (fill_vertices) {
			bgfx::TransientVertexBuffer all;
			// The query returns at most what is left, so asking for UINT32_MAX and allocating the
			// answer empties the pool for this layout. What remains is less than one 12-byte
			// vertex, far below the 80 bytes of the quad.
			bgfx::allocTransientVertexBuffer(&all, bgfx::getAvailTransientVertexBuffer(UINT32_MAX, layout), layout);
		} else {
			bgfx::TransientIndexBuffer all;
			bgfx::allocTransientIndexBuffer(&all, bgfx::getAvailTransientIndexBuffer(UINT32_MAX));
		}
		// Measured after the filling, so any change from here on is the work of
		// CreateFullscreenQuad.
		const uint32_t indices = bgfx::getAvailTransientIndexBuffer(UINT32_MAX);
		const uint32_t vertices = bgfx::getAvailTransientVertexBuffer(UINT32_MAX, layout);
		bgfx::TransientIndexBuffer tib;
		bgfx::TransientVertexBuffer tvb;
		EXPECT_FALSE(qv::CreateFullscreenQuad(tib, tvb));
		EXPECT_EQ(bgfx::getAvailTransientIndexBuffer(UINT32_MAX), indices);
		EXPECT_EQ(bgfx::getAvailTransientVertexBuffer(UINT32_MAX, layout), vertices);
		qv::RenderShutdown();
	}
}

// A 64 x 64 target, red in its top half and blue below, drawn through the quad into a second target with a
// top-left pixel projection: the copy must come out upright.
TEST_F(FullscreenQuadTest, OnOpenGLATargetSamplesUpright) {
	QV_START_OPENGL_OR_SKIP();
	// Clamping and point sampling are part of the texture itself, because setTexture below passes
	// no flags and bgfx then uses those from creation.
	const uint64_t rt = BGFX_TEXTURE_RT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP | BGFX_SAMPLER_POINT;
	bgfx::TextureHandle source_texture = bgfx::createTexture2D(64, 64, false, 1, bgfx::TextureFormat::RGBA8, rt);
	bgfx::TextureHandle copy_texture = bgfx::createTexture2D(64, 64, false, 1, bgfx::TextureFormat::RGBA8, rt);
	// The last argument hands the textures to the frame buffers. Destroying the frame buffers at
	// the end frees them, and they must not be destroyed a second time.
	const bgfx::FrameBufferHandle source = bgfx::createFrameBuffer(1, &source_texture, true);
	const bgfx::FrameBufferHandle copy = bgfx::createFrameBuffer(1, &copy_texture, true);
	ASSERT_TRUE(bgfx::isValid(source));
	ASSERT_TRUE(bgfx::isValid(copy));

	// Views 0 and 1 paint the same target by clearing alone: first all of it blue, then rows 0 to
	// 31 red. In the other order the blue clear would wipe out the red half.
	qv::SetView2D(0, 0, 0, 64, 64, 0.f, 1.f, BGFX_CLEAR_COLOR, qv::Color::Blue, 1.f, 0, false);
	qv::SetView2D(1, 0, 0, 64, 32, 0.f, 1.f, BGFX_CLEAR_COLOR, qv::Color::Red, 1.f, 0, false); // the top half
	// Depth -1..1: the quad's z = 0 lies inside on either clip-depth convention.
	qv::SetView2D(2, 0, 0, 64, 64, -1.f, 1.f, BGFX_CLEAR_COLOR, qv::Color::Black, 1.f, 0, false);
	bgfx::setViewFrameBuffer(0, source);
	bgfx::setViewFrameBuffer(1, source);
	bgfx::setViewFrameBuffer(2, copy);
	// A view without a draw is not cleared unless it is touched. View 2 needs no touch, since the
	// quad is submitted to it.
	bgfx::touch(0);
	bgfx::touch(1);

	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	const bgfx::UniformHandle sampler = bgfx::createUniform("s_texture", bgfx::UniformType::Sampler);
	bgfx::setTexture(0, sampler, bgfx::getTexture(source));
	bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
	ASSERT_TRUE(SubmitFullscreenQuad(2, program, 64.f, 64.f));
	bgfx::requestScreenShot(copy, "quad");
	bgfx::frame();

	ASSERT_EQ(screen_shots.shots.size(), 1u);
	const ScreenShot &shot = screen_shots.shots[0];
	ASSERT_EQ(shot.width, 64u);
	ASSERT_EQ(shot.height, 64u);
	const std::array<uint8_t, 4> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
	// Row 8 lies in the red half and row 56 in the blue one, so an upside-down copy would swap the
	// two colours.
	EXPECT_EQ(shot.rgba(32, 8), red) << "top";
	EXPECT_EQ(shot.rgba(32, 56), blue) << "bottom";
	bgfx::destroy(sampler);
	bgfx::destroy(program);
	bgfx::destroy(copy);
	bgfx::destroy(source);
}

} // namespace
