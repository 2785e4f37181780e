#include "gl_fixture.h"
#include "platform/kit/src/backend.h"

#include <filesystem>

namespace {

using bgfx::TextureFormat;
using GlFrameBuffers = GlTest;

// The first view draws red over the upper half of a target; the second samples it with v taken from the
// caps' origin, as the engine's full-screen quad does, and must see it upright.
TEST_F(GlFrameBuffers, ATargetSampledByALaterViewIsUpright) {
	Target drawn = target(8, 8), shown = target(8, 8);
	view(0, drawn);
	quad(-1, 0, 1, 1);
	set_colour(0xff0000ff);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, program("pos", "colour"));
	view(1, shown);
	float v_top = caps().originBottomLeft ? 1.0f : 0.0f;
	textured_quad(-1, -1, 1, 1, 0, 1 - v_top, 1, v_top);
	bgfx::setTexture(0, bgfx::createUniform("s_texture", bgfx::UniformType::Sampler), drawn.texture);
	bgfx::setState(kWriteColour);
	bgfx::submit(1, program("textured", "textured"));
	std::vector<Rgba> pixels = read_rgba(shown);
	EXPECT_EQ(at(pixels, shown, 3, 0), rgba(0xff0000ff)) << "the top";
	EXPECT_EQ(at(pixels, shown, 3, 7), rgba(0x000000ff)) << "the bottom";
}

// Depth comes first among the handles; the colour targets are numbered in the order of the rest.
TEST_F(GlFrameBuffers, DepthFirstThenTwoColourTargets) {
	bgfx::TextureHandle textures[3] = {bgfx::createTexture2D(4, 4, false, 1, TextureFormat::D24, BGFX_TEXTURE_RT),
	                                   bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, kTargetFlags),
	                                   bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, kTargetFlags)};
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(3, textures, true);
	ASSERT_TRUE(bgfx::isValid(fb));
	EXPECT_EQ(bgfx::getTexture(fb, 0).idx, textures[0].idx);
	Target first{textures[1], fb, 4, 4}, second{textures[2], fb, 4, 4};
	bgfx::ProgramHandle p = program("pos", "mrt");
	view(0, first);
	quad(-1, -1, 1, 1, 0.0f);
	set_colour(0xff804020);
	bgfx::setState(kWriteColour | BGFX_STATE_DEPTH_TEST_LESS | BGFX_STATE_WRITE_Z);
	bgfx::submit(0, p);
	quad(-1, -1, 1, 1, 0.5f); // behind the first: the depth target must stop it
	set_colour(0xffffffff);
	bgfx::setState(kWriteColour | BGFX_STATE_DEPTH_TEST_LESS);
	bgfx::submit(0, p);
	EXPECT_EQ(read_rgba(first)[0], rgba(0xff804020));
	EXPECT_EQ(read_rgba(second)[0], rgba(0x204080ff)) << "the second output";
}

TEST_F(GlFrameBuffers, ARatioFrameBufferFollowsReset) {
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(bgfx::BackbufferRatio::Half, TextureFormat::RGBA8,
	                                                     BGFX_TEXTURE_READ_BACK | BGFX_SAMPLER_POINT);
	bgfx::TextureHandle texture = bgfx::getTexture(fb);
	for (auto [width, height, colour] : {std::tuple{64, 64, 0x336699ffu}, {128, 96, 0x996633ffu}}) {
		SCOPED_TRACE(width);
		bgfx::reset(uint32_t(width), uint32_t(height));
		Target t{texture, fb, uint16_t(width / 2), uint16_t(height / 2)};
		view(0, t, colour);
		std::vector<Rgba> pixels = read_rgba(t);
		EXPECT_EQ(pixels.front(), rgba(colour));
		EXPECT_EQ(pixels.back(), rgba(colour)) << "every texel of the new size";
	}
}

TEST_F(GlFrameBuffers, OwnedAttachmentsDieWithTheirFrameBuffer) {
	bgfx::TextureHandle owned = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, kTargetFlags);
	bgfx::TextureHandle kept = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, kTargetFlags);
	bgfx::FrameBufferHandle owner = bgfx::createFrameBuffer(1, &owned, true);
	bgfx::FrameBufferHandle borrower = bgfx::createFrameBuffer(1, &kept, false);
	uint32_t textures = qv::kit::GetLiveCounts().textures;
	bgfx::destroy(owner);
	bgfx::destroy(borrower);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, textures - 1);
	uint8_t data[64];
	EXPECT_EQ(bgfx::readTexture(owned, data), 0u);
	EXPECT_NE(bgfx::readTexture(kept, data), 0u);
}

// A frame buffer keeps the handle of a depth texture it does not own after it died; the texture that
// takes the slot is another, which the reset that remakes the frame buffer must not attach.
TEST_F(GlFrameBuffers, ATextureInTheSlotOfADeadAttachmentIsNotAttached) {
	bgfx::TextureHandle attachments[2] = {
	    bgfx::createTexture2D(bgfx::BackbufferRatio::Equal, false, 1, TextureFormat::RGBA8, kTargetFlags),
	    bgfx::createTexture2D(bgfx::BackbufferRatio::Equal, false, 1, TextureFormat::D24, BGFX_TEXTURE_RT)};
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(2, attachments, false);
	bgfx::TextureHandle dead = attachments[1];
	bgfx::destroy(dead);
	bgfx::frame();

	const uint8_t marked[4] = {0x11, 0x22, 0x33, 0x44};
	std::vector<bgfx::TextureHandle> others;
	bgfx::TextureHandle taker = BGFX_INVALID_HANDLE;
	while (!bgfx::isValid(taker)) {
		bgfx::TextureHandle t =
		    bgfx::createTexture2D(1, 1, false, 1, TextureFormat::RGBA8, kTargetFlags, bgfx::copy(marked, 4));
		ASSERT_TRUE(bgfx::isValid(t)) << "no texture took the slot";
		if (qv::kit::slot(t) == qv::kit::slot(dead))
			taker = t;
		else
			others.push_back(t);
	}
	EXPECT_NE(taker.idx, dead.idx);
	for (bgfx::TextureHandle t : others)
		bgfx::destroy(t);

	bgfx::reset(32, 32); // remakes the frame buffer at the new size
	view(0, {attachments[0], fb, 32, 32}, 0xff0000ff);
	EXPECT_EQ(read(taker, 4), std::vector<uint8_t>(marked, marked + 4)) << "nothing lands in the new texture";
	EXPECT_EQ(read_rgba({attachments[0], fb, 32, 32})[0], rgba(0xff0000ff)) << "the colour target still works";
}

TEST_F(GlFrameBuffers, BlitOfASubRectangle) {
	uint8_t source[64], zeros[64] = {};
	for (int i = 0; i < 64; ++i)
		source[i] = uint8_t(i + 1);
	bgfx::TextureHandle src = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, 0, bgfx::copy(source, 64));
	bgfx::TextureHandle dst = bgfx::createTexture2D(
	    4, 4, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK, bgfx::copy(zeros, 64));
	bgfx::blit(0, dst, 1, 1, src, 2, 0, 2, 2);
	std::vector<uint8_t> texels = read(dst, 64);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x) {
			bool copied = x >= 1 && x < 3 && y >= 1 && y < 3;
			uint8_t want = copied ? source[(y - 1) * 16 + (x + 1) * 4] : 0;
			EXPECT_EQ(texels[size_t(y) * 16 + x * 4], want) << x << ", " << y;
		}
}

// The read lands in the frame whose number readTexture gave, and writes exactly the texture's bytes:
// GL's default row alignment would pad each 9-byte row.
TEST_F(GlFrameBuffers, ReadsAreReadyByTheirFrameAndWriteExactlyTheirBytes) {
	uint8_t texels[27];
	for (int i = 0; i < 27; ++i)
		texels[i] = uint8_t(100 + i);
	bgfx::TextureHandle t =
	    bgfx::createTexture2D(3, 3, false, 1, TextureFormat::RGB8, BGFX_TEXTURE_READ_BACK, bgfx::copy(texels, 27));
	uint8_t data[28];
	std::memset(data, 0xab, sizeof data);
	uint32_t ready = bgfx::readTexture(t, data);
	EXPECT_EQ(data[0], 0xab) << "not before its frame";
	EXPECT_EQ(bgfx::frame(), ready);
	EXPECT_EQ(std::vector<uint8_t>(data, data + 27), std::vector<uint8_t>(texels, texels + 27));
	EXPECT_EQ(data[27], 0xab) << "the byte after the texture";
}

// Red over the upper half of blue, as seen: the image's first row is the top.
TEST_F(GlFrameBuffers, ScreenShotsOfTheBackBufferAndOfAFrameBufferShowWhatWasDrawn) {
	qv_test::TempDir dir;
	Target fb = target(16, 8);
	bgfx::ProgramHandle p = program("pos", "colour");
	bgfx::setViewRect(0, 0, 0, kSize, kSize);
	bgfx::setViewClear(0, BGFX_CLEAR_COLOR, 0x0000ffff);
	view(1, fb, 0x0000ffff);
	for (bgfx::ViewId v : {0, 1}) {
		quad(-1, 0, 1, 1);
		set_colour(0xff0000ff);
		bgfx::setState(kWriteColour);
		bgfx::submit(v, p);
	}
	bgfx::requestScreenShot(BGFX_INVALID_HANDLE, (dir.path / "back.tga").c_str());
	bgfx::requestScreenShot(fb.fb, (dir.path / "fb.tga").c_str());
	bgfx::frame();
	for (auto [name, width, height] : {std::tuple{"back.tga", kSize, kSize}, {"fb.tga", uint16_t(16), uint16_t(8)}}) {
		SCOPED_TRACE(name);
		Tga tga = read_tga(dir.path / name);
		ASSERT_EQ(tga.width, width);
		ASSERT_EQ(tga.height, height);
		ASSERT_EQ(tga.rows.size(), size_t(width) * height);
		EXPECT_EQ(tga.rows[1], rgba(0xff0000ff)) << "top";
		EXPECT_EQ(tga.rows.back(), rgba(0x0000ffff)) << "bottom";
	}
}

} // namespace
