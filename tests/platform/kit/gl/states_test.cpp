/*
 * Checks that bgfx state bits have the right effect in GL, judged by the pixels they leave. The
 * tests draw simple shapes into small off-screen targets, read them back and compare with colours
 * worked out by hand. Most walk a table of cases that share one target and program, and set the
 * view again for each case so that it starts from a fresh clear. State is set before every submit
 * because bgfx drops it after the draw.
 */
#include "gl_fixture.h"

#include <cmath>

namespace {

using bgfx::TextureFormat;
using GlStates = GlTest;

// A float target keeps blends exact and unclamped: dst (0.4, 0.2, 0.6, 0.5), src (0.2, 0.4, 0.1, 0.25).
TEST_F(GlStates, BlendPatternsOverAKnownColour) {
	struct Case {
		const char *name;
		uint64_t blend;
		// Worked by hand from the two colours above. Red under "alpha" is 0.2 * 0.25 + 0.4 * 0.75
		// = 0.35, and under "screen" 0.2 + 0.4 - 0.2 * 0.4 = 0.52. Linear burn gives 0.2 * 0.4 -
		// 0.4 * 0.6 = -0.16, which a normalised target would clamp to 0.
		Vec4f want;
	} cases[] = {
	    {"additive", 0x2222000, {0.6f, 0.6f, 0.7f, 0.75f}},
	    {"alpha", 0x6565000, {0.35f, 0.25f, 0.475f, 0.4375f}},
	    {"darken: min", 0x1B2222000, {0.2f, 0.2f, 0.1f, 0.25f}},
	    {"lighten: max", 0x242222000, {0.4f, 0.4f, 0.6f, 0.5f}},
	    {"multiply", 0x1919000, {0.08f, 0.08f, 0.06f, 0.125f}},
	    {"screen", 0x4242000, {0.52f, 0.52f, 0.64f, 0.625f}},
	    {"linear burn: subtract, both equations", 0x9A9A9000, {-0.16f, -0.08f, -0.18f, -0.125f}},
	    {"alpha colour, added alpha", 0x2265000, {0.35f, 0.25f, 0.475f, 0.75f}},
	    {"premultiplied", 0x6262000, {0.5f, 0.55f, 0.55f, 0.625f}},
	};
	Target t = target(4, 4, TextureFormat::RGBA32F);
	bgfx::ProgramHandle p = program("pos", "colour");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		view(0, t);
		quad(-1, -1, 1, 1);
		set_vec4("u_colour", 0.4f, 0.2f, 0.6f, 0.5f);
		// No blend bits here: this draw lays down the destination colour exactly, whatever the
		// clear left.
		bgfx::setState(kWriteColour);
		bgfx::submit(0, p);
		quad(-1, -1, 1, 1);
		set_vec4("u_colour", 0.2f, 0.4f, 0.1f, 0.25f);
		bgfx::setState(kWriteColour | c.blend);
		bgfx::submit(0, p);
		expect_near(read_floats(t)[5], c.want);
	}
}

// A red quad at depth 0.5 with the state under test, then a green one at 0.75 that passes a less test
// only where the first wrote no depth.
TEST_F(GlStates, DepthTestsAndWrites) {
	struct Case {
		const char *name;
		uint64_t state;
		// Red means the first quad's depth of 0.5 stopped the green one at 0.75. GL writes no
		// depth while its depth test is disabled, so the row without a test needs the test enabled
		// and passing everything.
		uint32_t want;
	} cases[] = {
	    {"less with depth write", BGFX_STATE_DEPTH_TEST_LESS | BGFX_STATE_WRITE_Z, 0xff0000ff},
	    {"less without depth write", BGFX_STATE_DEPTH_TEST_LESS, 0x00ff00ff},
	    {"no test but depth write: written", BGFX_STATE_WRITE_Z, 0xff0000ff},
	    {"neither", 0, 0x00ff00ff},
	    {"greater fails against the clear", BGFX_STATE_DEPTH_TEST_GREATER | BGFX_STATE_WRITE_Z, 0x00ff00ff},
	};
	bgfx::TextureHandle textures[2] = {bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, kTargetFlags),
	                                   bgfx::createTexture2D(4, 4, false, 1, TextureFormat::D24S8, BGFX_TEXTURE_RT)};
	// The final true hands both textures to the frame buffer, which destroys them along with
	// itself.
	Target t{textures[0], bgfx::createFrameBuffer(2, textures, true), 4, 4};
	bgfx::ProgramHandle p = program("pos", "colour");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		view(0, t);
		// GL maps clip z from -1..1 to depth 0..1, so z = 0 lands at 0.5 and the later quad's z =
		// 0.5 at 0.75.
		quad(-1, -1, 1, 1, 0.0f);
		set_colour(0xff0000ff);
		bgfx::setState(kWriteColour | c.state);
		bgfx::submit(0, p);
		quad(-1, -1, 1, 1, 0.5f);
		set_colour(0x00ff00ff);
		bgfx::setState(kWriteColour | BGFX_STATE_DEPTH_TEST_LESS);
		bgfx::submit(0, p);
		EXPECT_EQ(read_rgba(t)[5], rgba(c.want));
	}
}

// One counter-clockwise quad (seen with y up) over 0x204060ff.
TEST_F(GlStates, CullingAndColourWriteMasks) {
	struct Case {
		const char *name;
		uint64_t state;
		// A masked channel keeps the clear's value: red alone turns 0x20 into 0xff and leaves 0x40
		// and 0x60. Alpha is 0xff in both the clear and the quad.
		uint32_t want;
	} cases[] = {
	    {"cull clockwise keeps it", kWriteColour | BGFX_STATE_CULL_CW, 0xffffffff},
	    {"cull counter-clockwise drops it", kWriteColour | BGFX_STATE_CULL_CCW, 0x204060ff},
	    {"no culling", kWriteColour, 0xffffffff},
	    {"red and alpha only", BGFX_STATE_WRITE_R | BGFX_STATE_WRITE_A, 0xff4060ff},
	    {"green only", BGFX_STATE_WRITE_G, 0x20ff60ff},
	};
	Target t = target(4, 4);
	bgfx::ProgramHandle p = program("pos", "colour");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		view(0, t, 0x204060ff);
		quad(-1, -1, 1, 1);
		set_colour(0xffffffff);
		bgfx::setState(c.state);
		bgfx::submit(0, p);
		EXPECT_EQ(read_rgba(t)[5], rgba(c.want));
	}
}

// Two vertices of a static buffer, no indices: one row of pixels.
TEST_F(GlStates, LineLists) {
	Target t = target(8, 8);
	// From the top, y = 0.1875 falls at (1 - 0.1875) / 2 * 8 = 3.25 rows, which is row 3 counted
	// from 0.
	const float line[6] = {-1.0f, 0.1875f, 0.0f, 1.0f, 0.1875f, 0.0f}; // inside the fourth row from the top
	bgfx::VertexBufferHandle vb = bgfx::createVertexBuffer(bgfx::copy(line, sizeof line), position_layout());
	view(0, t);
	bgfx::setVertexBuffer(0, vb);
	set_colour(0xffffffff);
	bgfx::setState(kWriteColour | BGFX_STATE_PT_LINES);
	bgfx::submit(0, program("pos", "colour"));
	std::vector<Rgba> pixels = read_rgba(t);
	// The columns keep away from the line's ends, where GL's rasterisation rules may leave out the
	// last pixel.
	for (uint16_t x : {1, 4, 6}) {
		EXPECT_EQ(at(pixels, t, x, 3), rgba(0xffffffff)) << x;
		EXPECT_EQ(at(pixels, t, x, 2), rgba(0x000000ff)) << x;
		EXPECT_EQ(at(pixels, t, x, 4), rgba(0x000000ff)) << x;
	}
}

// Scissors are top-left based in the target's own height, here smaller than the back buffer's, and
// stay within the view; encoders carry theirs.
TEST_F(GlStates, ScissorsInAFrameBufferSmallerThanTheBackBuffer) {
	Target t = target(16, 16);
	bgfx::ProgramHandle p = program("pos", "colour");
	view(0, t);
	bgfx::setViewRect(0, 0, 0, 12, 16);
	quad(-1, -1, 1, 1);
	set_colour(0xff0000ff);
	bgfx::setState(kWriteColour);
	// Covers x 2 to 5 and y 3 to 7. GL counts scissor rows from the bottom, so the box starts at
	// 16 - 3 - 5 = 8 there; taking another surface's height would shift it.
	bgfx::setScissor(2, 3, 4, 5);
	bgfx::submit(0, p);
	bgfx::Encoder *encoder = bgfx::begin();
	ASSERT_NE(encoder, nullptr);
	const float corners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
	const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
	bgfx::VertexBufferHandle vb = bgfx::createVertexBuffer(bgfx::copy(corners, sizeof corners), position_layout());
	bgfx::IndexBufferHandle ib = bgfx::createIndexBuffer(bgfx::copy(indices, sizeof indices));
	bgfx::UniformHandle colour = bgfx::createUniform("u_colour", bgfx::UniformType::Vec4);
	const float green[4] = {0, 1, 0, 1};
	encoder->setVertexBuffer(0, vb);
	encoder->setIndexBuffer(ib);
	encoder->setUniform(colour, green);
	encoder->setState(kWriteColour);
	// Leaves columns 10 and 11 of rows 12 and 13. The box does not overlap the red one, so the
	// order of the two draws does not matter.
	encoder->setScissor(10, 12, 20, 2); // past the view's right edge at 12
	encoder->submit(0, p);
	bgfx::end(encoder);

	std::vector<Rgba> pixels = read_rgba(t);
	for (uint16_t y = 0; y < 16; ++y)
		for (uint16_t x = 0; x < 12; ++x) { // the view's width
			uint32_t want = 0x000000ff;
			if (x >= 2 && x < 6 && y >= 3 && y < 8)
				want = 0xff0000ff;
			else if (x >= 10 && x < 12 && y >= 12 && y < 14)
				want = 0x00ff00ff;
			ASSERT_EQ(at(pixels, t, x, y), rgba(want)) << x << ", " << y;
		}
}

} // namespace
