/*
 * Checks that the OpenGL renderer starts, stops, starts again and reports what it can do. Each
 * test begins on a renderer that is already running, and those that shut it down call start()
 * again before they end. Drawing a small picture and reading it back serves as the proof that a
 * start worked.
 */
#include "gl_fixture.h"

#include <epoxy/gl.h>

#include <cstdlib>

namespace {

using bgfx::TextureFormat;
using GlStartUp = GlTest;

// Clears a small target, draws into its left half and reads it back.
void draw_and_check() {
	// The quad ends at clip x = 0, so it covers columns 0 to 3 of 8: column 1 must show the quad's
	// colour and column 6 still the clear's.
	Target t = GlTest::target(8, 8);
	GlTest::view(0, t, 0x336699ff);
	GlTest::quad(-1, -1, 0, 1);
	GlTest::set_colour(0xff8000ff);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, GlTest::program("pos", "colour"));
	std::vector<Rgba> pixels = GlTest::read_rgba(t);
	EXPECT_EQ(GlTest::at(pixels, t, 1, 3), rgba(0xff8000ff));
	EXPECT_EQ(GlTest::at(pixels, t, 6, 3), rgba(0x336699ff));
}

TEST_F(GlStartUp, RunsOnTheWindowAndAgainAfterAShutdown) {
	EXPECT_EQ(bgfx::getRendererType(), bgfx::RendererType::OpenGL);
	draw_and_check();
	bgfx::shutdown();
	// Asserted, not just expected, because the second draw_and_check needs a running renderer.
	ASSERT_TRUE(start()) << "init again on the same window";
	draw_and_check();
}

TEST_F(GlStartUp, IsTheDefaultRendererHere) {
	const char *old = std::getenv("QV_KIT_BACKEND");
	// Copied before the environment changes, since setenv and unsetenv may invalidate getenv's
	// pointer. Afterwards old only tells a variable that was unset from one that was set but
	// empty.
	std::string saved = old ? old : "";
	unsetenv("QV_KIT_BACKEND");
	EXPECT_EQ(qv::kit::DefaultRenderer(), bgfx::RendererType::OpenGL);
	setenv("QV_KIT_BACKEND", "noop", 1);
	EXPECT_EQ(qv::kit::DefaultRenderer(), bgfx::RendererType::Noop) << "the setting still chooses";
	old ? (void)setenv("QV_KIT_BACKEND", saved.c_str(), 1) : (void)unsetenv("QV_KIT_BACKEND");
}

TEST_F(GlStartUp, NeedsANativeWindow) {
	bgfx::shutdown();
	bgfx::setPlatformData({});
	bgfx::Init init;
	init.type = bgfx::RendererType::OpenGL;
	EXPECT_FALSE(bgfx::init(init));
	EXPECT_TRUE(start()) << "and a failed init leaves nothing in the way";
}

TEST_F(GlStartUp, CapsDescribeGl) {
	const bgfx::Caps &c = caps();
	EXPECT_EQ(c.rendererType, bgfx::RendererType::OpenGL);
	EXPECT_TRUE(c.originBottomLeft);
	EXPECT_TRUE(c.homogeneousDepth);
	GLint max_size = 0;
	// Asks the driver directly, which needs the GL context to be current on this thread.
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
	EXPECT_EQ(c.limits.maxTextureSize, uint32_t(max_size));
	EXPECT_GE(c.limits.maxTextureSamplers, 8u);
	EXPECT_GE(c.limits.maxFBAttachments, 4u);
	EXPECT_TRUE(c.supported & BGFX_CAPS_INDEX32);
	EXPECT_TRUE(c.supported & BGFX_CAPS_TEXTURE_READ_BACK);

	constexpr uint16_t k2D = BGFX_CAPS_FORMAT_TEXTURE_2D, kTarget = BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER,
	                   kSrgb = BGFX_CAPS_FORMAT_TEXTURE_SRGB;
	struct Case {
		TextureFormat::Enum format;
		// Bits that must all be set, and bits that must all be clear; 0xffff in lacks demands that
		// the format reports nothing at all.
		uint16_t has, lacks;
	} cases[] = {
	    {TextureFormat::RGBA8, k2D | kTarget | kSrgb | BGFX_CAPS_FORMAT_TEXTURE_3D | BGFX_CAPS_FORMAT_TEXTURE_CUBE, 0},
	    {TextureFormat::BGRA8, k2D | kTarget | kSrgb, 0},
	    {TextureFormat::RGB8, k2D | kSrgb, 0},
	    {TextureFormat::RG8, k2D | kTarget, kSrgb},
	    {TextureFormat::R32F, k2D | kTarget, kSrgb},
	    {TextureFormat::A8, k2D, kTarget | kSrgb},
	    {TextureFormat::RGB9E5F, k2D, kTarget}, // GL's format query calls it renderable; no frame buffer takes it
	    {TextureFormat::D16, k2D | kTarget, kSrgb},
	    {TextureFormat::D32, k2D | kTarget, kSrgb},
	    {TextureFormat::R1, 0, 0xffff},
	    {TextureFormat::PTC12, 0, 0xffff},
	    {TextureFormat::ATC, 0, 0xffff},
	    {TextureFormat::Unknown, 0, 0xffff},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(testing::Message() << "format " << k.format);
		EXPECT_EQ(c.formats[k.format] & k.has, k.has);
		EXPECT_EQ(c.formats[k.format] & k.lacks, 0);
	}
	EXPECT_FALSE(bgfx::isTextureValid(1, false, 1, TextureFormat::RGB9E5F, BGFX_TEXTURE_RT));
	EXPECT_FALSE(bgfx::isTextureValid(1, false, 1, TextureFormat::RG8, BGFX_TEXTURE_SRGB));
}

} // namespace
