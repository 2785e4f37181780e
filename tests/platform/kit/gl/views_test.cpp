/*
 * Checks how views share one frame buffer: where their rectangles land, in which order they take
 * effect, and that a clear does not depend on the state a draw left behind. Each test sets up its
 * views by id, lets touch or a draw submit them, then reads the target once and looks at chosen
 * pixels. Most of those pixels sit at the edges of rectangles, where an error of one pixel would
 * show.
 */
#include "gl_fixture.h"

namespace {

using bgfx::TextureFormat;
using GlViews = GlTest;

// Rectangles are top-left based: with the origin at the bottom, the view at y = 0 fills memory rows 32-63.
TEST_F(GlViews, FourViewsClearTheirQuartersOfOneTarget) {
	Target t = target(64, 64);
	// Clear colours are packed as 0xRRGGBBAA: red, green, blue, yellow, all opaque.
	const uint32_t colours[4] = {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff};
	const uint16_t corners[4][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
	for (bgfx::ViewId v = 0; v < 4; ++v) {
		bgfx::setViewFrameBuffer(v, t.fb);
		bgfx::setViewRect(v, corners[v][0], corners[v][1], 32, 32);
		bgfx::setViewClear(v, BGFX_CLEAR_COLOR, colours[v]);
		bgfx::touch(v); // no draws: the clear alone
	}
	std::vector<Rgba> pixels = read_rgba(t);
	// The first, a middle and the last row and column of each quarter, so a rectangle shifted or
	// short by one pixel fails.
	for (int v = 0; v < 4; ++v)
		for (uint16_t y : {0, 15, 31})
			for (uint16_t x : {0, 16, 31}) {
				SCOPED_TRACE(testing::Message() << "view " << v << " at " << x << ", " << y);
				EXPECT_EQ(at(pixels, t, corners[v][0] + x, corners[v][1] + y), rgba(colours[v]));
			}
	// These two checks index the memory directly: the first and last pixel of view 0's quarter, in
	// rows 0 and 31 or, with the origin at the bottom, 32 and 63.
	uint16_t first_view_row = caps().originBottomLeft ? 32 : 0;
	EXPECT_EQ(pixels[size_t(first_view_row) * 64], rgba(colours[0]));
	EXPECT_EQ(pixels[size_t(first_view_row + 31) * 64 + 31], rgba(colours[0]));
}

// View 1 covers 8 to 23 in both directions and view 2 covers 16 to 31, so they overlap from 16 to
// 23, where the higher id must win.
TEST_F(GlViews, LaterViewsOverwriteEarlierOnesAndClearsStayInTheirRectangles) {
	Target t = target(64, 64);
	view(0, t, 0x0000ffff);
	bgfx::setViewFrameBuffer(1, t.fb);
	bgfx::setViewRect(1, 8, 8, 16, 16);
	bgfx::setViewClear(1, BGFX_CLEAR_COLOR, 0xff0000ff);
	bgfx::touch(1);
	bgfx::setViewFrameBuffer(2, t.fb);
	bgfx::setViewRect(2, 16, 16, 16, 16);
	bgfx::setViewClear(2, BGFX_CLEAR_COLOR, 0x00ff00ff);
	bgfx::touch(2);
	std::vector<Rgba> pixels = read_rgba(t);
	EXPECT_EQ(at(pixels, t, 10, 10), rgba(0xff0000ff));
	EXPECT_EQ(at(pixels, t, 20, 20), rgba(0x00ff00ff)) << "the later view";
	EXPECT_EQ(at(pixels, t, 31, 31), rgba(0x00ff00ff));
	// Just outside view 1's first corner, then just past view 2's last one; (24, 12) is right of
	// view 1 and above view 2, so it must keep the background.
	EXPECT_EQ(at(pixels, t, 7, 7), rgba(0x0000ffff));
	EXPECT_EQ(at(pixels, t, 32, 32), rgba(0x0000ffff));
	EXPECT_EQ(at(pixels, t, 24, 12), rgba(0x0000ffff));
}

// The draw leaves colour and depth writes off; the next view's clear must not inherit that.
TEST_F(GlViews, AClearAfterADrawThatWroteNothingStillClears) {
	bgfx::TextureHandle textures[2] = {bgfx::createTexture2D(16, 16, false, 1, TextureFormat::RGBA8, kTargetFlags),
	                                   bgfx::createTexture2D(16, 16, false, 1, TextureFormat::D24, BGFX_TEXTURE_RT)};
	// The last argument hands both textures to the frame buffer, which destroys them with itself.
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(2, textures, true);
	Target t{textures[0], fb, 16, 16};
	bgfx::ProgramHandle p = program("pos", "colour");

	view(0, t, 0x000000ff);
	// Adds depth to the clear: 0.5 is what stays in the buffer if the next view's depth clear is
	// lost.
	bgfx::setViewClear(0, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0x000000ff, 0.5f);
	quad(-1, -1, 1, 1);
	set_colour(0xff0000ff);
	bgfx::setState(0);
	bgfx::submit(0, p);

	view(1, t, 0xffffffff); // colour and depth 1
	bgfx::setViewFrameBuffer(2, fb);
	// View 2 asks for no clear of its own, so it draws on what view 1 left.
	bgfx::setViewRect(2, 0, 0, 16, 16);
	// Covers the left half only, columns 0 to 7; the right half keeps view 1's clear colour.
	// Against a stale 0.5 the depth 0.8 would fail the test.
	quad(-1, -1, 0, 1, 0.6f); // depth 0.8: passes only against the second clear's 1
	set_colour(0x00ff00ff);
	bgfx::setState(kWriteColour | BGFX_STATE_DEPTH_TEST_LESS);
	bgfx::submit(2, p);

	std::vector<Rgba> pixels = read_rgba(t);
	EXPECT_EQ(at(pixels, t, 4, 8), rgba(0x00ff00ff)) << "depth was cleared";
	EXPECT_EQ(at(pixels, t, 12, 8), rgba(0xffffffff)) << "colour was cleared";
}

} // namespace
