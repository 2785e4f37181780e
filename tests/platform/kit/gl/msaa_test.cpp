/*
 * Draws slanted edges into multisampled and plain targets and judges the result by its colours: a
 * partly red pixel can only come from averaging samples. Each test renders with the shared
 * helpers, reads back the resolved image and counts blended pixels or compares whole images.
 * Between them they cover the texture's sample count, the per-draw state bit, the resolve before
 * sampling, blits and reads, depth testing, and the back buffer. Reading a target runs the queued
 * frame, so view 0 can be used again afterwards.
 */
#include "gl_fixture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <set>

namespace {

using bgfx::TextureFormat;
using GlMsaa = GlTest;

// A red triangle on black with slanted edges through the left half of clip space (x0 to x1).
void triangle(bgfx::ViewId view, uint64_t msaa, float x0 = -1.0f, float x1 = 1.0f) {
	bgfx::TransientVertexBuffer tvb;
	bgfx::allocTransientVertexBuffer(&tvb, 3, GlTest::position_layout());
	// The apex is 30% of the way along the base, so neither side is vertical and both cut through
	// pixels. With the default range it lies at x = -1 + 2 * 0.3 = -0.4.
	const float v[9] = {x0, -1, 0, x1, -1, 0, x0 + (x1 - x0) * 0.3f, 1, 0};
	std::memcpy(tvb.data, v, sizeof v);
	bgfx::setVertexBuffer(0, &tvb);
	GlTest::set_colour(0xff0000ff);
	bgfx::setState(kWriteColour | msaa);
	bgfx::submit(view, GlTest::program("pos", "colour"));
}

// The sample count is a number within the RT bits, not a flag of its own, so the old value must be
// cleared first. Or-ing X2 onto the plain RT value would give 1 | 2 = 3, which is X4.
uint64_t with_rt(uint64_t rt) { return (kTargetFlags & ~BGFX_TEXTURE_RT_MASK) | rt; }

// Pixels that are neither the triangle's red nor the clear's black: what resolved samples give.
size_t blended(const std::vector<Rgba> &pixels) {
	// Red alone is enough to tell, as the triangle has red 255 and the background 0.
	return size_t(std::count_if(pixels.begin(), pixels.end(), [](const Rgba &p) { return p.r > 0 && p.r < 255; }));
}

// Counts distinct colours by packing each pixel into one integer.
size_t colours(const std::vector<Rgba> &pixels) {
	std::set<uint32_t> seen;
	for (const Rgba &p : pixels)
		seen.insert(uint32_t(p.r) << 24 | p.g << 16 | p.b << 8 | p.a);
	return seen.size();
}

TEST_F(GlMsaa, ATriangleEdgeBlendsOnlyInAMultisampledTarget) {
	// Blending needs both a multisampled texture and the state bit; the last two cases each leave
	// one out.
	struct Case {
		const char *name;
		uint64_t rt, state;
		bool blends;
	} cases[] = {
	    {"4x", BGFX_TEXTURE_RT_MSAA_X4, BGFX_STATE_MSAA, true},
	    {"2x", BGFX_TEXTURE_RT_MSAA_X2, BGFX_STATE_MSAA, true},
	    {"plain target", BGFX_TEXTURE_RT, BGFX_STATE_MSAA, false},
	    {"4x without the MSAA state", BGFX_TEXTURE_RT_MSAA_X4, 0, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Target t = target(16, 16, TextureFormat::RGBA8, with_rt(c.rt));
		view(0, t);
		triangle(0, c.state);
		std::vector<Rgba> pixels = read_rgba(t);
		EXPECT_EQ(blended(pixels) > 0, c.blends);
		if (!c.blends) {
			// Exactly two also proves that the triangle was drawn, since an empty target would
			// have one colour and no blended pixels either.
			EXPECT_EQ(colours(pixels), 2u) << "red and black";
		}
	}
}

// GL has at most 4 samples here; an 8x or 16x target gets them, not an error.
TEST_F(GlMsaa, MoreSamplesThanGlHasRunAsTheMost) {
	EXPECT_TRUE(caps().formats[TextureFormat::RGBA8] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA);
	EXPECT_TRUE(caps().formats[TextureFormat::D24] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA);
	EXPECT_FALSE(caps().formats[TextureFormat::BC7] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA);
	EXPECT_FALSE(caps().formats[TextureFormat::RGB9E5F] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA);
	GLint most = 0;
	glGetIntegerv(GL_MAX_SAMPLES, &most);
	// With 16 samples available no request here would exceed the maximum, leaving nothing to test.
	if (most >= 16)
		GTEST_SKIP() << "this GL has 16 samples";
	// The reference target asks for a count GL does have. If the maximum is 4 it uses X4, and the
	// X8 and X16 targets must then match it pixel for pixel.
	uint64_t most_flag = most >= 8 ? BGFX_TEXTURE_RT_MSAA_X8 : BGFX_TEXTURE_RT_MSAA_X4;
	Target asked[3] = {target(16, 16, TextureFormat::RGBA8, with_rt(most_flag)),
	                   target(16, 16, TextureFormat::RGBA8, with_rt(BGFX_TEXTURE_RT_MSAA_X8)),
	                   target(16, 16, TextureFormat::RGBA8, with_rt(BGFX_TEXTURE_RT_MSAA_X16))};
	for (bgfx::ViewId v = 0; v < 3; ++v) {
		view(v, asked[v]);
		triangle(v, BGFX_STATE_MSAA);
	}
	// This read runs the frame that draws all three views.
	std::vector<Rgba> most_pixels = read_rgba(asked[0]);
	EXPECT_GT(blended(most_pixels), 0u);
	EXPECT_EQ(read_rgba(asked[1]), most_pixels);
	EXPECT_EQ(read_rgba(asked[2]), most_pixels);
}

// One view, two draws: the state bit turns multisampling on for the left triangle and off for the right.
TEST_F(GlMsaa, TheStateBitSwitchesMultisamplingPerDraw) {
	Target t = target(32, 16, TextureFormat::RGBA8, with_rt(BGFX_TEXTURE_RT_MSAA_X4));
	view(0, t);
	// Clip x from -1 to 0 is columns 0 to 15 of the 32, and 0 to 1 is columns 16 to 31, so the two
	// triangles can be counted apart by column.
	triangle(0, BGFX_STATE_MSAA, -1.0f, 0.0f);
	triangle(0, 0, 0.0f, 1.0f);
	std::vector<Rgba> pixels = read_rgba(t);
	std::vector<Rgba> left, right;
	for (size_t i = 0; i < pixels.size(); ++i)
		(i % 32 < 16 ? left : right).push_back(pixels[i]);
	EXPECT_GT(blended(left), 0u);
	EXPECT_EQ(blended(right), 0u);
}

// Later views, blits and reads all see the resolved image of a multisampled texture.
TEST_F(GlMsaa, SamplesBlitsAndReadsTakeTheResolvedImage) {
	Target msaa = target(16, 16, TextureFormat::RGBA8, with_rt(BGFX_TEXTURE_RT_MSAA_X4));
	bgfx::TextureHandle copy =
	    bgfx::createTexture2D(16, 16, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
	Target sampled = target(16, 16);
	view(0, msaa);
	triangle(0, BGFX_STATE_MSAA);
	// The blit belongs to view 1 and the sampling draw to view 2, so both follow the rendering in
	// view 0 within one frame.
	bgfx::blit(1, copy, 0, 0, msaa.texture);
	view(2, sampled);
	// Source and target are both 16x16 and v grows with y, so each texel lands on the pixel with
	// the same index and the images compare without flipping.
	textured_quad(-1, -1, 1, 1, 0, 0, 1, 1);
	bgfx::setTexture(0, bgfx::createUniform("s_texture", bgfx::UniformType::Sampler), msaa.texture);
	bgfx::setState(kWriteColour);
	bgfx::submit(2, program("textured", "textured"));

	std::vector<Rgba> resolved = read_rgba(msaa);
	EXPECT_GT(blended(resolved), 0u);
	std::vector<uint8_t> copied = read(copy, resolved.size() * 4);
	EXPECT_EQ(0, std::memcmp(copied.data(), resolved.data(), copied.size())) << "the blit";
	EXPECT_EQ(read_rgba(sampled), resolved) << "the later view";
}

// A write-only depth target is never resolved: it only has to test depth while the view renders.
TEST_F(GlMsaa, AWriteOnlyMultisampledDepthTargetTestsDepth) {
	uint64_t rt = BGFX_TEXTURE_RT_MSAA_X4;
	bgfx::TextureHandle textures[2] = {
	    bgfx::createTexture2D(8, 8, false, 1, TextureFormat::RGBA8, with_rt(rt)),
	    bgfx::createTexture2D(8, 8, false, 1, TextureFormat::D24, rt | BGFX_TEXTURE_RT_WRITE_ONLY)};
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(2, textures, true);
	ASSERT_TRUE(bgfx::isValid(fb));
	Target t{textures[0], fb, 8, 8};
	bgfx::ProgramHandle p = program("pos", "colour");
	view(0, t);
	// Passes against the cleared depth of 1 and writes its own. The white quad at 0.5 then has to
	// fail the LESS test, or white would replace the green.
	quad(-1, -1, 1, 1, 0.0f);
	set_colour(0x00ff00ff);
	bgfx::setState(kWriteColour | BGFX_STATE_DEPTH_TEST_LESS | BGFX_STATE_WRITE_Z | BGFX_STATE_MSAA);
	bgfx::submit(0, p);
	quad(-1, -1, 1, 1, 0.5f);
	set_colour(0xffffffff);
	bgfx::setState(kWriteColour | BGFX_STATE_DEPTH_TEST_LESS | BGFX_STATE_MSAA);
	bgfx::submit(0, p);
	std::vector<Rgba> pixels = read_rgba(t);
	// The first and last of the 8 * 8 pixels, opposite corners of the target.
	EXPECT_EQ(pixels[0], rgba(0x00ff00ff));
	EXPECT_EQ(pixels[63], rgba(0x00ff00ff));
	uint8_t depth[256];
	EXPECT_EQ(bgfx::readTexture(textures[1], depth), 0u) << "no read-back flag, and nothing to read";
}

// The reset's MSAA makes the back buffer multisampled; the window and screenshots get it resolved.
TEST_F(GlMsaa, AMultisampledBackBufferShowsBlendedEdges) {
	qv_test::TempDir dir;
	for (auto [flags, blends] : {std::pair{BGFX_RESET_MSAA_X4, true}, {BGFX_RESET_MSAA_X16, true}, {0u, false}}) {
		SCOPED_TRACE(flags);
		// The sample count of the back buffer comes from the reset flags, so every case resets
		// before drawing. View 0 is never given a frame buffer here and so draws to the back
		// buffer.
		bgfx::reset(kSize, kSize, flags);
		bgfx::setViewRect(0, 0, 0, kSize, kSize);
		bgfx::setViewClear(0, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0x000000ff);
		triangle(0, BGFX_STATE_MSAA);
		// The flags in the name give each case its own file, so an earlier screenshot cannot be
		// mistaken for this one.
		std::filesystem::path path = dir.path / ("back" + std::to_string(flags) + ".tga");
		bgfx::requestScreenShot(BGFX_INVALID_HANDLE, path.c_str());
		bgfx::frame();
		Tga tga = read_tga(path);
		// read_tga returns no rows for a file too short to hold a header, so the size is checked
		// before indexing.
		ASSERT_EQ(tga.rows.size(), size_t(kSize) * kSize);
		EXPECT_EQ(blended(tga.rows) > 0, blends);
		// Rows run from the top, so index 63 * 64 + 32 is the middle of the bottom row, where the
		// triangle is widest.
		EXPECT_EQ(tga.rows[size_t(kSize - 1) * kSize + kSize / 2], rgba(0xff0000ff)) << "inside, at the bottom";
	}
}

} // namespace
