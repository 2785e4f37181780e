/*
 * Tests textures from size arithmetic through validity, creation, blits, updates and frame
 * buffers. The size tests call plain functions without a fixture, while the fixture tests run
 * start() before their first texture call. Work queued before bgfx::frame() is examined after it,
 * through last() for recorded blits and reads or through GetLiveCounts() for objects still alive.
 * Capabilities are edited through NoopCaps() ahead of the start() that is to see them.
 */
#include "kit_fixture.h"

namespace {

using bgfx::TextureFormat;
using Textures = KitTest;

// Mip chains run down to 1x1, so a width of 960 halves nine times and gives 10 levels. Compressed
// formats are stored in whole 4x4 blocks: a 1x1 BC1 image still costs 8 bytes, and the 8x8 BC7
// chain costs 64 bytes for four blocks plus 16 each for 4x4, 2x2 and 1x1, 112 in total.
TEST(TextureSize, MipChainsAndStorage) {
	struct Case {
		uint16_t w, h, depth;
		bool cube, mips;
		uint16_t layers;
		TextureFormat::Enum format;
		uint8_t num_mips, bits;
		// Zero leaves the size unchecked, as in the 960x540 row.
		uint32_t storage;
	} cases[] = {
	    {960, 540, 1, false, true, 1, TextureFormat::RG32F, 10, 64, 0},
	    {256, 256, 1, false, false, 1, TextureFormat::RGBA8, 1, 32, 256 * 256 * 4},
	    {4, 4, 1, false, true, 1, TextureFormat::RGBA8, 3, 32, (16 + 4 + 1) * 4},
	    {8, 8, 1, true, false, 2, TextureFormat::A8, 1, 8, 8 * 8 * 6 * 2},
	    {4, 4, 4, false, false, 1, TextureFormat::R16F, 1, 16, 4 * 4 * 4 * 2},
	    {1, 1, 1, false, false, 1, TextureFormat::BC1, 1, 4, 8},
	    {8, 8, 1, false, true, 1, TextureFormat::BC7, 4, 8, 64 + 16 + 16 + 16},
	    {3, 5, 1, false, false, 1, TextureFormat::RGB8, 1, 24, 3 * 5 * 3},
	};
	for (const Case &c : cases) {
		bgfx::TextureInfo info;
		bgfx::calcTextureSize(info, c.w, c.h, c.depth, c.cube, c.mips, c.layers, c.format);
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
		EXPECT_EQ(info.numMips, c.num_mips);
		EXPECT_EQ(info.bitsPerPixel, c.bits);
		if (c.storage) {
			EXPECT_EQ(info.storageSize, c.storage);
		}
		EXPECT_EQ(info.format, c.format);
		EXPECT_EQ(info.width, c.w);
		EXPECT_EQ(info.numLayers, c.layers);
		EXPECT_EQ(info.cubeMap, c.cube);
	}
}

// The size field has 32 bits, so larger results must stick at UINT32_MAX instead of wrapping.
// RGBA32F takes 16 bytes a texel. The second row has 2^60 texels, so its byte count wraps to
// exactly 0 in 64-bit arithmetic, and comparing only the final product with the limit would miss
// it.
TEST(TextureSize, SizesPastFourGigabytesSaturate) {
	struct Case {
		uint16_t w, h, depth;
		bool cube, mips;
		uint16_t layers;
	} cases[] = {
	    {65535, 65535, 1, false, false, 1},
	    {32768, 32768, 32768, false, false, 32768}, // exactly 2^64 bytes
	    {65535, 65535, 65535, true, true, 65535},
	};
	for (const Case &c : cases) {
		bgfx::TextureInfo info;
		bgfx::calcTextureSize(info, c.w, c.h, c.depth, c.cube, c.mips, c.layers, TextureFormat::RGBA32F);
		EXPECT_EQ(info.storageSize, UINT32_MAX) << c.w << "x" << c.h << "x" << c.depth << " x" << c.layers;
	}
}

// The function rewrites the width and height passed to it, so the loop works on copies of the row.
// In the Sixteenth row 8 / 16 is 0 in integers, yet the result is held at 1.
TEST(TextureSize, BackBufferRatios) {
	struct Case {
		bgfx::BackbufferRatio::Enum ratio;
		uint16_t w, h, out_w, out_h;
	} cases[] = {
	    {bgfx::BackbufferRatio::Equal, 1280, 720, 1280, 720},  {bgfx::BackbufferRatio::Half, 1280, 720, 640, 360},
	    {bgfx::BackbufferRatio::Quarter, 1280, 720, 320, 180}, {bgfx::BackbufferRatio::Eighth, 1280, 720, 160, 90},
	    {bgfx::BackbufferRatio::Sixteenth, 8, 8, 1, 1},        {bgfx::BackbufferRatio::Double, 1280, 720, 2560, 1440},
	};
	for (const Case &c : cases) {
		uint16_t w = c.w, h = c.h;
		bgfx::getTextureSizeFromRatio(c.ratio, w, h);
		EXPECT_EQ(w, c.out_w) << c.ratio;
		EXPECT_EQ(h, c.out_h) << c.ratio;
	}
}

// The arguments of isTextureValid are depth, cube, layers, format and flags. The second half
// repeats the questions after a restart with reduced capabilities.
TEST_F(Textures, ValidityFollowsFormatsFlagsAndCaps) {
	start();
	EXPECT_TRUE(bgfx::isTextureValid(0, false, 1, TextureFormat::RGBA8, 0));
	EXPECT_TRUE(bgfx::isTextureValid(0, false, 1, TextureFormat::D24, BGFX_TEXTURE_RT_WRITE_ONLY | BGFX_TEXTURE_RT));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::Unknown, 0));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::UnknownDepth, 0));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::Count, 0));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::BC7, BGFX_TEXTURE_RT));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::D16, BGFX_TEXTURE_COMPUTE_WRITE));
	// Multisampled targets are 2D images of one layer.
	EXPECT_TRUE(bgfx::isTextureValid(0, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_RT_MSAA_X16));
	// Each of these three breaks one condition: a cube, a depth of 4, then two layers. The cube
	// passes below with plain BGFX_TEXTURE_RT, so multisampling is what rules it out.
	EXPECT_FALSE(bgfx::isTextureValid(0, true, 1, TextureFormat::RGBA8, BGFX_TEXTURE_RT_MSAA_X4));
	EXPECT_FALSE(bgfx::isTextureValid(4, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_RT_MSAA_X4));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 2, TextureFormat::RGBA8, BGFX_TEXTURE_RT_MSAA_X4));
	EXPECT_TRUE(bgfx::isTextureValid(0, true, 1, TextureFormat::RGBA8, BGFX_TEXTURE_RT));
	bgfx::shutdown();

	// Assignment drops the other bits of RGBA16F, leaving it usable as a 2D texture but not as a
	// target. RG8 loses only its MSAA bit and stays valid as a plain target.
	qv::kit::NoopCaps().formats[TextureFormat::RGBA16F] = BGFX_CAPS_FORMAT_TEXTURE_2D;
	qv::kit::NoopCaps().formats[TextureFormat::RG8] &= ~BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA;
	qv::kit::NoopCaps().supported &= ~BGFX_CAPS_TEXTURE_READ_BACK;
	start();
	EXPECT_TRUE(bgfx::isTextureValid(0, false, 1, TextureFormat::RGBA16F, 0));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::RGBA16F, BGFX_TEXTURE_RT));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_READ_BACK));
	EXPECT_TRUE(bgfx::isTextureValid(0, false, 1, TextureFormat::RG8, BGFX_TEXTURE_RT));
	EXPECT_FALSE(bgfx::isTextureValid(0, false, 1, TextureFormat::RG8, BGFX_TEXTURE_RT_MSAA_X2));
	EXPECT_FALSE(bgfx::isValid(bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA16F, BGFX_TEXTURE_RT)));
}

TEST_F(Textures, CreationRefusesWhatCannotBeMade) {
	start();
	uint8_t texels[64] = {};
	// One 4x4 RGBA8 level is exactly 64 bytes; the chain in the next call needs (16 + 4 + 1) * 4 =
	// 84.
	EXPECT_TRUE(bgfx::isValid(bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, 0, bgfx::copy(texels, 64))));
	EXPECT_FALSE(bgfx::isValid(bgfx::createTexture2D(4, 4, true, 1, TextureFormat::RGBA8, 0, bgfx::copy(texels, 64))))
	    << "a mip chain needs more bytes";
	EXPECT_FALSE(bgfx::isValid(bgfx::createTexture2D(0, 4, false, 1, TextureFormat::RGBA8)));
	EXPECT_FALSE(bgfx::isValid(bgfx::createTexture2D(20000, 4, false, 1, TextureFormat::RGBA8)));
	EXPECT_FALSE(bgfx::isValid(bgfx::createTexture2D(4, 4, false, 1, TextureFormat::Unknown)));
	EXPECT_TRUE(bgfx::isValid(bgfx::createTexture3D(4, 4, 4, false, TextureFormat::R8)));
	EXPECT_TRUE(bgfx::isValid(bgfx::createTextureCube(16, true, 1, TextureFormat::RGBA16F)));
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, 3u);
}

// A blit is clipped to both textures, which shows the sizes the kit keeps.
TEST_F(Textures, RatioTexturesFollowTheBackBuffer) {
	start();
	bgfx::TextureHandle half =
	    bgfx::createTexture2D(bgfx::BackbufferRatio::Half, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	bgfx::TextureHandle dst = bgfx::createTexture2D(4000, 4000, false, 1, TextureFormat::RGBA8,
	                                                BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
	bgfx::blit(1, dst, 0, 0, half);
	bgfx::frame();
	ASSERT_EQ(last().blits.size(), 1u);
	EXPECT_EQ(last().blits[0].width, 640);
	EXPECT_EQ(last().blits[0].height, 360);

	// The ratio texture is resized under its old handle: 300 / 2 = 150 and 101 / 2 = 50, rounded
	// down. The blit starts at x 10 in the source, leaving 140x50. The 4000x4000 destination is
	// larger both times, so the source alone sets the clip.
	bgfx::reset(300, 101);
	bgfx::blit(1, dst, 0, 0, half, 10, 0);
	bgfx::frame();
	EXPECT_EQ(last().blits[0].width, 140);
	EXPECT_EQ(last().blits[0].height, 50);
	ASSERT_EQ(last().views.size(), 1u) << "a view with a blit runs";
	EXPECT_EQ(last().views[0].num_blits, 1u);
}

// The destination needs BGFX_TEXTURE_BLIT_DST and a read needs BGFX_TEXTURE_READ_BACK. Without
// them the blit is dropped and readTexture() returns 0, so only the second blit and read are
// recorded.
TEST_F(Textures, BlitAndReadBackNeedTheirFlags) {
	start();
	bgfx::TextureHandle src = bgfx::createTexture2D(8, 8, false, 1, TextureFormat::RGBA8);
	bgfx::TextureHandle plain = bgfx::createTexture2D(8, 8, false, 1, TextureFormat::RGBA8);
	bgfx::TextureHandle readable =
	    bgfx::createTexture2D(8, 8, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
	uint8_t pixels[8 * 8 * 4];
	bgfx::blit(3, plain, 0, 0, src);
	EXPECT_EQ(bgfx::readTexture(plain, pixels), 0u);
	bgfx::touch(3);
	bgfx::blit(3, readable, 0, 0, src);
	uint32_t ready = bgfx::readTexture(readable, pixels);
	EXPECT_EQ(ready, 1u);
	EXPECT_EQ(bgfx::frame(), ready) << "the data is there once frame() returns that number";
	EXPECT_EQ(last().blits.size(), 1u);
	ASSERT_EQ(last().reads.size(), 1u);
	EXPECT_EQ(last().reads[0].data, pixels);
}

// The first four calls each break one rule: a rectangle ending at 12 in an 8 texel image, a mip
// level that does not exist, 100 bytes where 256 are needed, and a pitch of 4 for rows of 8 bytes.
// The last call fits. The memory must be released in both cases.
TEST_F(Textures, UpdatesAreCheckedAgainstTheTextureAndTheMemory) {
	start();
	bgfx::TextureHandle t = bgfx::createTexture2D(8, 8, false, 1, TextureFormat::RGBA8);
	uint8_t bytes[8 * 8 * 4] = {};
	// None of these may reach the back end; with ASan a bad one would read out of bounds there.
	bgfx::updateTexture2D(t, 0, 0, 4, 4, 8, 8, bgfx::makeRef(bytes, sizeof bytes));
	bgfx::updateTexture2D(t, 0, 1, 0, 0, 1, 1, bgfx::makeRef(bytes, sizeof bytes));
	bgfx::updateTexture2D(t, 0, 0, 0, 0, 8, 8, bgfx::makeRef(bytes, 100));
	bgfx::updateTexture2D(t, 0, 0, 0, 0, 2, 2, bgfx::makeRef(bytes, sizeof bytes), 4);
	bgfx::updateTexture2D(t, 0, 0, 0, 0, 8, 8, bgfx::makeRef(bytes, sizeof bytes));
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 0u);
}

// The last argument of createFrameBuffer decides whether the frame buffer takes over its textures;
// the live counts show the outcome.
TEST_F(Textures, FrameBuffersKeepTheirAttachmentsInOrder) {
	start();
	bgfx::TextureHandle colour = bgfx::createTexture2D(64, 32, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	bgfx::TextureHandle depth =
	    bgfx::createTexture2D(64, 32, false, 1, TextureFormat::D24, BGFX_TEXTURE_RT | BGFX_TEXTURE_RT_WRITE_ONLY);
	bgfx::TextureHandle pair[2] = {colour, depth};
	bgfx::FrameBufferHandle owning = bgfx::createFrameBuffer(2, pair, true);
	ASSERT_TRUE(bgfx::isValid(owning));
	EXPECT_EQ(bgfx::getTexture(owning).idx, colour.idx);
	EXPECT_EQ(bgfx::getTexture(owning, 1).idx, depth.idx);
	EXPECT_FALSE(bgfx::isValid(bgfx::getTexture(owning, 2)));
	EXPECT_FALSE(bgfx::isValid(bgfx::getTexture(bgfx::FrameBufferHandle BGFX_INVALID_HANDLE)));

	bgfx::TextureHandle kept = bgfx::createTexture2D(64, 32, false, 1, TextureFormat::D16, BGFX_TEXTURE_RT);
	bgfx::FrameBufferHandle borrowing = bgfx::createFrameBuffer(1, &kept, false);
	bgfx::TextureHandle not_rt = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8);
	EXPECT_FALSE(bgfx::isValid(bgfx::createFrameBuffer(1, &not_rt, false)));

	std::vector<bgfx::TextureHandle> too_many;
	// The inclusive bound makes one texture more than the limit allows.
	for (uint32_t i = 0; i <= bgfx::getCaps()->limits.maxFBAttachments; ++i)
		too_many.push_back(bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_RT));
	EXPECT_FALSE(bgfx::isValid(bgfx::createFrameBuffer(uint8_t(too_many.size()), too_many.data(), true)));

	// Lookups on the handle fail at once, but the live counts are read only after frame().
	bgfx::destroy(owning);
	bgfx::destroy(borrowing);
	EXPECT_FALSE(bgfx::isValid(bgfx::getTexture(owning))) << "a destroyed frame buffer has no attachments";
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().frame_buffers, 0u);
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, 2u)
	    << "the borrowed depth and the plain texture remain; a refused frame buffer still takes its textures";

	bgfx::FrameBufferHandle ratio = bgfx::createFrameBuffer(bgfx::BackbufferRatio::Quarter, TextureFormat::R8);
	ASSERT_TRUE(bgfx::isValid(ratio));
	EXPECT_TRUE(bgfx::isValid(bgfx::getTexture(ratio))) << "made with the render-target flag added";
	bgfx::destroy(ratio);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, 2u);
}

// The render-target field of the default is bits 36-38: only an MSAA value there keeps the flags as given.
TEST_F(Textures, RatioFrameBuffersAddThePlainRenderTargetFlagUnlessAnMsaaValueIsSet) {
	start();
	// In that field BGFX_TEXTURE_RT is 1 and the X2 value is 2, so adding the plain flag to an X2
	// request would give 3, the value for X4. BGFX_TEXTURE_RT_WRITE_ONLY is bit 39, outside the
	// field, so a request with it alone still gets the plain flag.
	const struct {
		uint64_t asked, made;
	} cases[] = {
	    {0, BGFX_TEXTURE_RT},
	    {BGFX_SAMPLER_U_CLAMP, BGFX_TEXTURE_RT | BGFX_SAMPLER_U_CLAMP},
	    {BGFX_TEXTURE_RT_WRITE_ONLY, BGFX_TEXTURE_RT | BGFX_TEXTURE_RT_WRITE_ONLY},
	    {BGFX_TEXTURE_RT, BGFX_TEXTURE_RT},
	    {BGFX_TEXTURE_RT_MSAA_X4, BGFX_TEXTURE_RT_MSAA_X4},
	    {BGFX_TEXTURE_RT_MSAA_X16 | BGFX_TEXTURE_RT_WRITE_ONLY, BGFX_TEXTURE_RT_MSAA_X16 | BGFX_TEXTURE_RT_WRITE_ONLY},
	};
	for (const auto &c : cases) {
		bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(bgfx::BackbufferRatio::Half, TextureFormat::D16, c.asked);
		ASSERT_TRUE(bgfx::isValid(fb)) << std::hex << c.asked;
		const auto facts = qv::kit::GetTextureFacts(bgfx::getTexture(fb));
		ASSERT_TRUE(facts);
		EXPECT_EQ(facts->flags, c.made) << std::hex << c.asked;
		bgfx::destroy(fb);
	}
}

} // namespace
