/*
 * Encodes generated images into BC7 and BC6H blocks with bimg, decodes them again and measures how
 * far they strayed, then checks the bytes of the DDS writer. A pattern function supplies both the
 * source pixels, through make_pixels(), and the expected colours. The decoders read one block mode
 * per format, and a block in another mode fails the test. Written files land in MemoryWriter,
 * whose limit can make a write fall short.
 */
#include "support/block_decode.h"

#include <bimg/encode.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bimg::TextureFormat;

// The colour of pixel (x, y) of a w x h test image, channels nominally 0 to 1 (HDR patterns go beyond).
using Pattern = std::function<void(uint32_t x, uint32_t y, float (&rgba)[4])>;

// Colours changing in two directions at once: a single line through a block's colours misses some of them.
Pattern ramp(uint32_t w, uint32_t h) {
	// The divisors make the last column and row reach exactly 1, so w and h must be above 1. Alpha
	// falls from 1 to 0.5.
	return [=](uint32_t x, uint32_t y, float(&c)[4]) {
		float u = float(x) / float(w - 1), v = float(y) / float(h - 1);
		c[0] = u, c[1] = v, c[2] = (u + v) / 2, c[3] = 1.f - u / 2;
	};
}

// Colours on one line of colour space (bright to dark and back in the channels), which a block encodes
// almost exactly.
Pattern line(uint32_t w, uint32_t h) {
	return [=](uint32_t x, uint32_t y, float(&c)[4]) {
		const float from[4] = {0.1f, 0.9f, 0.2f, 1.f}, to[4] = {0.95f, 0.05f, 0.6f, 0.3f};
		// x + 2y runs from 0 to its value in the far corner, so t spans 0 to 1: at 10 x 7 the
		// divisor is 9 + 12 = 21 and pixel (3, 1) gets 5 / 21.
		float t = float(x + 2 * y) / float(w - 1 + 2 * (h - 1));
		for (int i = 0; i < 4; ++i)
			c[i] = from[i] + t * (to[i] - from[i]);
	};
}

// From 1/4 to 64 (from 1/8, 1/2 for green and blue) in equal ratios, negative in the lower half: a line in the
// half-float space the BC6H decoder interpolates in.
Pattern hdr(uint32_t w, uint32_t h) {
	return [=](uint32_t x, uint32_t y, float(&c)[4]) {
		// Rows restart at the half, so both halves cover the same magnitudes; at 64 x 64 the
		// divisor is 63 + 62 = 125. The sign changes at row 32, a block boundary, so no block
		// mixes signs.
		float t = float(x + 2 * (y % (h / 2))) / float(w - 1 + 2 * (h / 2 - 1));
		float sign = y < h / 2 ? 1.f : -1.f;
		c[0] = sign * std::exp2(-2.f + 8.f * t), c[1] = sign * std::exp2(-3.f + 8.f * t);
		c[2] = sign * std::exp2(-1.f + 8.f * t), c[3] = 1.f;
	};
}

// The pattern in the source format's bytes: 8-bit channels round n * 255, floats are copied.
std::vector<uint8_t> make_pixels(TextureFormat::Enum format, uint32_t w, uint32_t h, const Pattern &pattern) {
	// A format other than the two 8-bit ones is taken as four floats, 16 bytes; RGB8 drops the
	// pattern's alpha.
	size_t bpp = format == TextureFormat::RGB8 ? 3 : format == TextureFormat::RGBA8 ? 4 : 16;
	std::vector<uint8_t> out(size_t(w) * h * bpp);
	for (uint32_t y = 0; y < h; ++y)
		for (uint32_t x = 0; x < w; ++x) {
			float c[4];
			pattern(x, y, c);
			uint8_t *p = &out[(size_t(y) * w + x) * bpp];
			if (bpp == 16)
				std::memcpy(p, c, 16);
			else
				for (size_t i = 0; i < bpp; ++i)
					p[i] = uint8_t(std::lround(std::fmin(std::fmax(c[i], 0.f), 1.f) * 255.f));
		}
	return out;
}

// One encoding run with its error bounds. pattern is a factory, called with the size so that the
// colours span the whole image.
struct EncodeCase {
	const char *name;
	TextureFormat::Enum target, source;
	bimg::Quality::Enum quality;
	uint32_t width, height;
	Pattern (*pattern)(uint32_t, uint32_t);
	float max_error, mean_error; // BC7: of 255; BC6H: relative to the value
};

// Compares decoded texels with the pattern rather than with the encoder's input bytes. The line
// cases have tight bounds because one pair of endpoints can follow them; ramp has colours off such
// a line and is allowed 12 and 3.
TEST(ImageEncode, BlocksDecodeBackToTheImage) {
	const EncodeCase cases[] = {
	    {"BC7 of RGBA8", TextureFormat::BC7, TextureFormat::RGBA8, bimg::Quality::Highest, 64, 64, line, 3, 1},
	    {"BC7 of RGBA8, fastest", TextureFormat::BC7, TextureFormat::RGBA8, bimg::Quality::Fastest, 64, 64, line, 3, 1},
	    {"BC7 of RGBA8, two directions", TextureFormat::BC7, TextureFormat::RGBA8, bimg::Quality::Highest, 64, 64, ramp,
	     12, 3},
	    {"BC7 of RGB8, edges padded", TextureFormat::BC7, TextureFormat::RGB8, bimg::Quality::Default, 10, 7, line, 4,
	     1},
	    {"BC7 of RGBA32F", TextureFormat::BC7, TextureFormat::RGBA32F, bimg::Quality::Highest, 64, 64, line, 3, 1},
	    {"BC6H of RGBA32F", TextureFormat::BC6H, TextureFormat::RGBA32F, bimg::Quality::Highest, 64, 64, hdr, 0.05f,
	     0.015f},
	    {"BC6H of RGBA32F, fastest", TextureFormat::BC6H, TextureFormat::RGBA32F, bimg::Quality::Fastest, 64, 64, hdr,
	     0.05f, 0.015f},
	    {"BC6H of RGB8", TextureFormat::BC6H, TextureFormat::RGB8, bimg::Quality::Highest, 64, 64, line, 0.05f, 0.015f},
	    {"BC6H of RGBA8, edges padded", TextureFormat::BC6H, TextureFormat::RGBA8, bimg::Quality::Highest, 10, 7, line,
	     0.15f, 0.04f},
	};
	for (const EncodeCase &c : cases) {
		SCOPED_TRACE(c.name);
		const Pattern pattern = c.pattern(c.width, c.height);
		std::vector<uint8_t> pixels = make_pixels(c.source, c.width, c.height, pattern);
		bx::DefaultAllocator allocator;
		bimg::ImageContainer *input = bimg::imageAlloc(&allocator, c.source, uint16_t(c.width), uint16_t(c.height), 1,
		                                               1, false, false, pixels.data());
		ASSERT_NE(input, nullptr);
		bimg::ImageContainer *output = bimg::imageEncode(&allocator, c.target, c.quality, *input);
		// Released before the output is examined: the encoded image must own its blocks.
		bimg::imageFree(input);
		ASSERT_NE(output, nullptr);
		// Rounds up to whole blocks: 10 x 7 pixels take 3 x 2 blocks, 96 bytes. The size is
		// asserted because the loop below reads that far.
		const uint32_t blocks_x = (c.width + 3) / 4, blocks_y = (c.height + 3) / 4;
		EXPECT_EQ(output->m_format, c.target);
		EXPECT_EQ(output->m_width, c.width);
		EXPECT_EQ(output->m_height, c.height);
		ASSERT_EQ(output->m_size, blocks_x * blocks_y * 16);

		const bool bc7 = c.target == TextureFormat::BC7;
		float worst = 0.f, total = 0.f;
		size_t samples = 0;
		for (uint32_t by = 0; by < blocks_y; ++by)
			for (uint32_t bx = 0; bx < blocks_x; ++bx) {
				const uint8_t *block = static_cast<const uint8_t *>(output->m_data) + (by * blocks_x + bx) * 16;
				// Only the target's decoder runs; an empty result from it means a mode it does not
				// read.
				auto bytes = bc7 ? qv_test::decode_bc7_mode6(block) : std::nullopt;
				auto floats = bc7 ? std::nullopt : qv_test::decode_bc6h_signed_mode11(block);
				ASSERT_TRUE(bytes || floats) << "block " << bx << ", " << by << " is in another mode";
				for (uint32_t p = 0; p < 16; ++p) {
					uint32_t x = bx * 4 + p % 4, y = by * 4 + p / 4;
					// Texels that pad an edge block have no expected colour: at width 10 the third
					// block covers x 8 to 11, and 10 and 11 are skipped.
					if (x >= c.width || y >= c.height)
						continue;
					float want[4];
					pattern(x, y, want);
					for (int ch = 0; ch < (bc7 ? 4 : 3); ++ch) {
						float error;
						if (bc7) {
							// RGB8 has no alpha, so the block must decode as opaque although the
							// pattern's alpha falls to 0.3.
							float expected = ch == 3 && c.source == TextureFormat::RGB8 ? 1.f : want[ch];
							error = std::fabs((*bytes)[p * 4 + ch] - std::fmin(std::fmax(expected, 0.f), 1.f) * 255);
						} else {
							// An 8-bit source was already rounded, and that loss is not the
							// encoder's: 0.1 became 26 / 255, about 0.102, and is expected as
							// such.
							float expected =
							    c.source == TextureFormat::RGBA32F ? want[ch] : std::lround(want[ch] * 255) / 255.f;
							// Relative error, with the divisor held at 0.05 or more so values near
							// zero do not blow up: 0.011 for 0.01 counts as 0.02, not 0.1.
							error = std::fabs((*floats)[p * 3 + ch] - expected) / std::fmax(std::fabs(expected), 0.05f);
						}
						worst = std::fmax(worst, error);
						total += error;
						++samples;
					}
				}
			}
		EXPECT_LE(worst, c.max_error);
		EXPECT_LE(total / float(samples), c.mean_error);
		bimg::imageFree(output);
	}
}

TEST(ImageEncode, OneColourIsKeptWithinOneStep) {
	bx::DefaultAllocator allocator;
	// In BC7 mode 6 an endpoint's four channels share their lowest bit, so no endpoint matches
	// both the odd 37 and the even values; hence the tolerance of one step.
	const uint8_t colour[4] = {10, 200, 37, 128};
	std::vector<uint8_t> pixels;
	for (int i = 0; i < 16; ++i)
		pixels.insert(pixels.end(), colour, colour + 4);
	bimg::ImageContainer *input =
	    bimg::imageAlloc(&allocator, TextureFormat::RGBA8, 4, 4, 1, 1, false, false, pixels.data());
	bimg::ImageContainer *output = bimg::imageEncode(&allocator, TextureFormat::BC7, bimg::Quality::Fastest, *input);
	ASSERT_NE(output, nullptr);
	auto decoded = qv_test::decode_bc7_mode6(static_cast<const uint8_t *>(output->m_data));
	ASSERT_TRUE(decoded);
	for (int p = 0; p < 16; ++p)
		for (int c = 0; c < 4; ++c)
			EXPECT_NEAR((*decoded)[p * 4 + c], colour[c], 1);
	bimg::imageFree(output);

	// BC6H: zero, the largest half and values beyond it (saturated), NaN (read as 0).
	const float values[4] = {0.f, 65504.f, 1e9f, NAN};
	std::vector<float> floats;
	for (int i = 0; i < 16; ++i)
		floats.insert(floats.end(), {values[i % 4], values[i % 4], values[i % 4], 1.f});
	bimg::ImageContainer *hdr =
	    bimg::imageAlloc(&allocator, TextureFormat::RGBA32F, 4, 4, 1, 1, false, false, floats.data());
	output = bimg::imageEncode(&allocator, TextureFormat::BC6H, bimg::Quality::Highest, *hdr);
	ASSERT_NE(output, nullptr);
	auto rgb = qv_test::decode_bc6h_signed_mode11(static_cast<const uint8_t *>(output->m_data));
	ASSERT_TRUE(rgb);
	const float expected[4] = {0.f, 65504.f, 65504.f, 0.f};
	// The tolerance is 2% of the value: about 1310 at 65504, but nothing at 0, so zero and NaN
	// must decode to exactly 0. Red stands for the three equal channels.
	for (int p = 0; p < 16; ++p)
		EXPECT_NEAR((*rgb)[p * 3], expected[p % 4], expected[p % 4] * 0.02f) << "pixel " << p;
	bimg::imageFree(output);
	bimg::imageFree(hdr);
	bimg::imageFree(input);
}

TEST(ImageEncode, RefusesWhatItCannotEncode) {
	bx::DefaultAllocator allocator;
	auto *rgba = bimg::imageAlloc(&allocator, TextureFormat::RGBA8, 8, 8, 1, 1, false, false);
	auto *bgra = bimg::imageAlloc(&allocator, TextureFormat::BGRA8, 8, 8, 1, 1, false, false);
	auto *layers = bimg::imageAlloc(&allocator, TextureFormat::RGBA8, 8, 8, 1, 2, false, false);
	auto *cube = bimg::imageAlloc(&allocator, TextureFormat::RGBA8, 8, 8, 1, 1, true, false);
	auto *mips = bimg::imageAlloc(&allocator, TextureFormat::RGBA8, 8, 8, 1, 1, false, true);
	ASSERT_TRUE(rgba && bgra && layers && cube && mips);
	// Shallow copies sharing rgba's pixels, each altered in one field; they are not freed below,
	// as rgba owns the data.
	bimg::ImageContainer short_data = *rgba;
	short_data.m_size -= 1;
	bimg::ImageContainer no_data = *rgba;
	no_data.m_data = nullptr;
	struct {
		const char *name;
		bx::AllocatorI *allocator;
		TextureFormat::Enum target;
		const bimg::ImageContainer *input;
	} cases[] = {
	    {"target BC1", &allocator, TextureFormat::BC1, rgba},
	    {"target RGBA8", &allocator, TextureFormat::RGBA8, rgba},
	    {"source BGRA8", &allocator, TextureFormat::BC7, bgra},
	    {"two layers", &allocator, TextureFormat::BC7, layers},
	    {"cube map", &allocator, TextureFormat::BC6H, cube},
	    {"mip chain", &allocator, TextureFormat::BC7, mips},
	    {"fewer bytes than the shape", &allocator, TextureFormat::BC7, &short_data},
	    {"no pixels", &allocator, TextureFormat::BC7, &no_data},
	    {"no allocator", nullptr, TextureFormat::BC7, rgba},
	};
	for (const auto &c : cases)
		EXPECT_EQ(bimg::imageEncode(c.allocator, c.target, bimg::Quality::Default, *c.input), nullptr) << c.name;
	for (auto *image : {rgba, bgra, layers, cube, mips})
		bimg::imageFree(image);
}

// Keeps what is written, up to a limit.
struct MemoryWriter : bx::WriterI {
	std::vector<uint8_t> bytes;
	size_t limit = SIZE_MAX;
	int32_t write(const void *data, int32_t size, bx::Error *err) override {
		// Takes what still fits: with limit 100 and 96 bytes held, a write of 20 keeps 4 and
		// reports an error. The subtraction cannot wrap as long as limit is not set below what is
		// already stored.
		size_t n = std::min(size_t(size), limit - bytes.size());
		bytes.insert(bytes.end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + n);
		if (n != size_t(size) && err)
			err->setError(3, "full");
		return int32_t(n);
	}
};

TEST(ImageWriteDds, WritesTheHeaderWithTheFormatExtensionThenTheBlocks) {
	bx::DefaultAllocator allocator;
	for (auto [format, dxgi] : {std::pair{TextureFormat::BC7, 98u}, std::pair{TextureFormat::BC6H, 96u}}) {
		bimg::ImageContainer *image = bimg::imageAlloc(&allocator, format, 12, 8, 1, 1, false, false);
		ASSERT_NE(image, nullptr);
		std::memset(image->m_data, 0xA5, image->m_size);
		MemoryWriter writer;
		bx::Error err;
		const bimg::ImageContainer &written = *image; // the writer only reads the container
		// 148 is 4 bytes of magic, the 124-byte header and the 20-byte DX10 extension; 12 x 8
		// pixels add 6 blocks, 96 bytes, for 244 in total.
		EXPECT_EQ(bimg::imageWriteDds(&writer, written, image->m_data, image->m_size, &err),
		          int32_t(148 + image->m_size));
		EXPECT_TRUE(err.isOk());
		auto dds = qv_test::read_dds(writer.bytes);
		ASSERT_TRUE(dds);
		EXPECT_EQ(dds->width, 12u);
		EXPECT_EQ(dds->height, 8u);
		EXPECT_EQ(dds->mips, 1u);
		EXPECT_EQ(dds->pixel_format_flags, 4u) << "the four-character code names the format";
		EXPECT_STREQ(dds->four_cc, "DX10");
		EXPECT_EQ(dds->dxgi_format, dxgi);
		EXPECT_EQ(dds->dimension, 3u) << "a 2D texture";
		EXPECT_EQ(dds->array_size, 1u);
		EXPECT_EQ(qv_test::read_u32(&writer.bytes[20]), 3u * 2 * 16) << "bytes of the top image";
		ASSERT_EQ(dds->data.size(), image->m_size);
		EXPECT_EQ(std::memcmp(dds->data.data(), image->m_data, image->m_size), 0);

		MemoryWriter full;
		// Ends inside the 148 header bytes, so the returned count must be what the writer took,
		// not what was asked.
		full.limit = 100;
		err.reset();
		EXPECT_EQ(bimg::imageWriteDds(&full, *image, image->m_data, image->m_size, &err), 100);
		EXPECT_FALSE(err.isOk()) << "a short write is an error";
		bimg::imageFree(image);
	}
}

TEST(ImageWriteDds, RefusesOtherFormatsAndWritesNothing) {
	bx::DefaultAllocator allocator;
	bimg::ImageContainer *image = bimg::imageAlloc(&allocator, TextureFormat::RGBA8, 4, 4, 1, 1, false, false);
	MemoryWriter writer;
	bx::Error err;
	EXPECT_EQ(bimg::imageWriteDds(&writer, *image, image->m_data, image->m_size, &err), 0);
	EXPECT_FALSE(err.isOk());
	EXPECT_TRUE(writer.bytes.empty());
	err.reset();
	// Relabelled so that the format is no longer a reason to refuse and the null writer is put to
	// the test.
	image->m_format = TextureFormat::BC7;
	EXPECT_EQ(bimg::imageWriteDds(nullptr, *image, image->m_data, image->m_size, &err), 0);
	EXPECT_FALSE(err.isOk());
	bimg::imageFree(image);
}

} // namespace
