/*
 * Checks that texture data reaches GL shaders, and comes back from reads, with the expected
 * values, layout and sampling. Tests upload small hand-made images and look at them in two ways:
 * sample_all draws a whole texture texel for texel, while probe takes a single sample at a chosen
 * coordinate. Both render into float targets, so results outside 0 to 1 survive. Where stored
 * bytes matter, the texture is created with the read-back flag and its bytes are compared too.
 */
#include "gl_fixture.h"

#include <bimg/encode.h>
#include <bx/allocator.h>

#include <cmath>

namespace {

using bgfx::TextureFormat;
using GlTextures = GlTest;

// Point filtering with clamped edges returns single texels unmixed, which the exact comparisons
// rely on.
constexpr uint64_t kPointClamp = BGFX_SAMPLER_POINT | BGFX_SAMPLER_UVW_CLAMP;

// Moves the sign from bit 31 to 15, rebiases the exponent from 127 to 15 by taking off 112, and
// keeps the top 10 mantissa bits. For -2 the exponent field 128 becomes 16, giving 0x8000 | 0x4000
// = 0xC000. Arguments must be nonzero and within the normal half range, so the tables write zeros
// as plain 0.
uint16_t half(float value) {
	// The few values used here are exact in half precision.
	uint32_t f;
	std::memcpy(&f, &value, 4);
	return uint16_t(((f >> 16) & 0x8000) | ((((f >> 23) & 0xff) - 112) << 10) | ((f >> 13) & 0x3ff));
}

std::vector<uint8_t> bytes_of(const void *data, size_t size) {
	const uint8_t *p = static_cast<const uint8_t *>(data);
	// Pointers do not convert to uint8_t, so the braces pick the vector's range constructor and
	// not a list of two elements.
	return {p, p + size};
}

// Draws the texture over a float target of its size, texel for texel, and returns what was sampled.
std::vector<Vec4f> sample_all(bgfx::TextureHandle texture, uint16_t width, uint16_t height,
                              uint32_t flags = UINT32_MAX) {
	Target t = GlTest::target(width, height, TextureFormat::RGBA32F);
	GlTest::view(0, t);
	// v = 0 at the bottom of clip space, where GL's first row is: memory rows of both line up.
	GlTest::textured_quad(-1, -1, 1, 1, 0, 0, 1, 1);
	// UINT32_MAX, the default for flags, tells bgfx to sample with the flags the texture was
	// created with.
	bgfx::setTexture(0, bgfx::createUniform("s_texture", bgfx::UniformType::Sampler), texture, flags);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, GlTest::program("textured", "textured"));
	return GlTest::read_floats(t);
}

// One sample through a probe shader at u_coord, into a 1x1 float target.
Vec4f probe(const char *shader, bgfx::TextureHandle texture, Vec4f coord, uint32_t flags = UINT32_MAX) {
	// What u_coord means depends on the shader: callers pass a mip level in z for probe_2d, a
	// layer for probe_array, a reference depth for probe_shadow and a direction for probe_cube.
	Target t = GlTest::target(1, 1, TextureFormat::RGBA32F);
	GlTest::view(0, t);
	GlTest::quad(-1, -1, 1, 1);
	GlTest::set_vec4("u_coord", coord.x, coord.y, coord.z, coord.w);
	bgfx::setTexture(0, bgfx::createUniform("s_texture", bgfx::UniformType::Sampler), texture, flags);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, GlTest::program("pos", shader));
	return GlTest::read_floats(t)[0];
}

// Uploads are not flipped and reads give rows as stored. BGRA8 is fed B, G, R, A bytes; A8 samples as
// alpha; RGB8 rows of width 3 are 9 bytes, no padding.
TEST_F(GlTextures, FormatsSampleAndReadBackAsGiven) {
	const uint8_t rgba8[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 40};
	const uint8_t bgra8[16] = {30, 20, 10, 40, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 0};
	const uint8_t a8[4] = {200, 0, 100, 255};
	const uint8_t rg8[8] = {50, 100, 0, 0, 255, 255, 1, 2};
	// The second row starts at byte 9. GL's default unpack alignment of 4 would look for it at
	// byte 12, so this case depends on the alignment being set for tight rows.
	const uint8_t rgb8[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
	const float r32f[4] = {-1.5f, 0, 1e6f, 0.25f};
	const uint16_t rgba16f[16] = {half(1), half(-2), half(0.5f), half(8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, half(3)};
	struct Case {
		const char *name;
		TextureFormat::Enum format;
		uint16_t width, height;
		std::vector<uint8_t> data;
		// Channels the format does not store sample as 0, and a missing alpha as 1: RG8 bytes 1, 2
		// give (1/255, 2/255, 0, 1).
		Vec4f first, last; // samples of the first and the last texel
	} cases[] = {
	    {"RGBA8",
	     TextureFormat::RGBA8,
	     2,
	     2,
	     bytes_of(rgba8, 16),
	     {1, 0, 0, 1},
	     {10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f}},
	    {"BGRA8",
	     TextureFormat::BGRA8,
	     2,
	     2,
	     bytes_of(bgra8, 16),
	     {10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f},
	     {0, 1, 0, 0}},
	    {"A8", TextureFormat::A8, 2, 2, bytes_of(a8, 4), {0, 0, 0, 200 / 255.f}, {0, 0, 0, 1}},
	    {"RG8",
	     TextureFormat::RG8,
	     2,
	     2,
	     bytes_of(rg8, 8),
	     {50 / 255.f, 100 / 255.f, 0, 1},
	     {1 / 255.f, 2 / 255.f, 0, 1}},
	    {"RGB8 of width 3",
	     TextureFormat::RGB8,
	     3,
	     2,
	     bytes_of(rgb8, 18),
	     {1 / 255.f, 2 / 255.f, 3 / 255.f, 1},
	     {16 / 255.f, 17 / 255.f, 18 / 255.f, 1}},
	    {"R32F", TextureFormat::R32F, 2, 2, bytes_of(r32f, 16), {-1.5f, 0, 0, 1}, {0.25f, 0, 0, 1}},
	    {"RGBA16F", TextureFormat::RGBA16F, 2, 2, bytes_of(rgba16f, 32), {1, -2, 0.5f, 8}, {0, 0, 0, 3}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		bgfx::TextureHandle texture =
		    bgfx::createTexture2D(c.width, c.height, false, 1, c.format, kPointClamp | BGFX_TEXTURE_READ_BACK,
		                          bgfx::copy(c.data.data(), uint32_t(c.data.size())));
		ASSERT_TRUE(bgfx::isValid(texture));
		std::vector<Vec4f> samples = sample_all(texture, c.width, c.height);
		expect_near(samples.front(), c.first);
		expect_near(samples.back(), c.last);
		// Covers the texels between the first and the last as well, which the samples above leave
		// unchecked.
		EXPECT_EQ(read(texture, c.data.size()), c.data);
	}
}

// A full chain of a 4x4 texture: red, green, blue levels.
// BC6H is the signed form everywhere in the kit: blocks of its encoder sample back as their source, the
// negative values too. Each block keeps one sign per channel: the format interpolates between the
// endpoints' half-float bit patterns, which follow a ramp across zero badly.
TEST_F(GlTextures, Bc6hBlocksOfTheKitsEncoderSampleAsTheirSource) {
	float source[8 * 4 * 4];
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 8; ++x) {
			// Each half of the image is one 4x4 block, and t climbs from 0 to 1 across its 16
			// texels. At x = 5, y = 2, t is (1 + 8) / 15 = 0.6, so the texel is (2.6, 0.35, 10.4).
			float t = float((x % 4) + 4 * y) / 15.0f, *p = source + 4 * (y * 8 + x);
			if (x < 4)
				p[0] = -1.0f - 0.5f * t, p[1] = 0.25f + 0.25f * t, p[2] = -0.1f - 0.05f * t;
			else
				p[0] = 2.0f + t, p[1] = 0.5f - 0.25f * t, p[2] = 8.0f + 4.0f * t;
			// BC6H stores no alpha, so this channel is left out of the comparison below.
			p[3] = 1.0f;
		}
	bx::DefaultAllocator allocator;
	bimg::ImageContainer *input =
	    bimg::imageAlloc(&allocator, bimg::TextureFormat::RGBA32F, 8, 4, 1, 1, false, false, source);
	bimg::ImageContainer *encoded =
	    bimg::imageEncode(&allocator, bimg::TextureFormat::BC6H, bimg::Quality::Highest, *input);
	// Freed before the assertion, which would return from the test on failure.
	bimg::imageFree(input);
	ASSERT_NE(encoded, nullptr);
	bgfx::TextureHandle texture = bgfx::createTexture2D(8, 4, false, 1, TextureFormat::BC6H, kPointClamp,
	                                                    bgfx::copy(encoded->m_data, encoded->m_size));
	// The upload holds its own copy of the blocks through bgfx::copy, so the container can go now.
	bimg::imageFree(encoded);
	ASSERT_TRUE(bgfx::isValid(texture));
	std::vector<Vec4f> samples = sample_all(texture, 8, 4);
	for (int i = 0; i < 32; ++i) {
		SCOPED_TRACE(i);
		const float *want = source + 4 * i;
		const float got[3] = {samples[i].x, samples[i].y, samples[i].z};
		// The tolerance grows with the value because lossy half-float steps do too: a source of 8
		// may be off by 0.25, one of -0.1 by only 0.013.
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(got[c], want[c], 0.01f + 0.03f * std::fabs(want[c])) << "channel " << c;
	}
}

TEST_F(GlTextures, MipLevelsByTextureLod) {
	// The levels lie back to back, largest first: 64 bytes for 4x4, 16 for 2x2 and 4 for 1x1.
	std::vector<uint8_t> data;
	for (auto [texels, colour] : {std::pair{16, 0xff0000ffu}, {4, 0x00ff00ffu}, {1, 0x0000ffffu}})
		for (int i = 0; i < texels; ++i)
			data.insert(data.end(), {uint8_t(colour >> 24), uint8_t(colour >> 16), uint8_t(colour >> 8), 255});
	bgfx::TextureHandle texture =
	    bgfx::createTexture2D(4, 4, true, 1, TextureFormat::RGBA8, kPointClamp | BGFX_TEXTURE_READ_BACK,
	                          bgfx::copy(data.data(), uint32_t(data.size())));
	// The third coordinate is the mip level. Each level has a single colour, so the position
	// within it does not matter.
	expect_near(probe("probe_2d", texture, {0.5f, 0.5f, 0, 0}), {1, 0, 0, 1});
	expect_near(probe("probe_2d", texture, {0.5f, 0.5f, 1, 0}), {0, 1, 0, 1});
	expect_near(probe("probe_2d", texture, {0.5f, 0.5f, 2, 0}), {0, 0, 1, 1});
	// Level 1 begins after the 64 bytes of level 0 and is 2 * 2 * 4 = 16 bytes long.
	EXPECT_EQ(read(texture, 16, 1), std::vector<uint8_t>(data.begin() + 64, data.begin() + 80));
}

// Rows of the update are 12 bytes apart; the third texel of each is not the update's.
TEST_F(GlTextures, AnUpdatedSubRectangleWithAPitch) {
	std::vector<uint8_t> zeros(64, 0);
	bgfx::TextureHandle texture = bgfx::createTexture2D(4, 4, false, 1, TextureFormat::RGBA8, BGFX_TEXTURE_READ_BACK,
	                                                    bgfx::copy(zeros.data(), 64));
	std::vector<uint8_t> update(24);
	// The bytes count from 1 to 24, all different and none zero, so a misplaced byte cannot pass
	// for another or for the untouched background.
	for (size_t i = 0; i < update.size(); ++i)
		update[i] = uint8_t(i + 1);
	// Writes the 2x2 texels at x 1 to 2 and y 2 to 3 of layer 0, level 0. The pitch of 12 exceeds
	// the 8 bytes a row uses, so each row's last 4 bytes must be skipped.
	bgfx::updateTexture2D(texture, 0, 0, 1, 2, 2, 2, bgfx::copy(update.data(), 24), 12);
	std::vector<uint8_t> texels = read(texture, 64);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
			for (int c = 0; c < 4; ++c) {
				bool inside = x >= 1 && x < 3 && y >= 2;
				// Texel (2, 3) takes its first byte from 1 * 12 + 1 * 4 = 16, which holds 17. The
				// texture itself is read with rows of 16 bytes.
				uint8_t want = inside ? update[size_t(y - 2) * 12 + size_t(x - 1) * 4 + c] : 0;
				ASSERT_EQ(texels[size_t(y) * 16 + x * 4 + c], want) << x << ", " << y;
			}
}

TEST_F(GlTextures, TheSrgbFlagDecodesSamples) {
	const uint8_t grey[4] = {128, 128, 128, 128};
	bgfx::TextureHandle texture = bgfx::createTexture2D(1, 1, false, 1, TextureFormat::RGBA8,
	                                                    kPointClamp | BGFX_TEXTURE_SRGB, bgfx::copy(grey, 4));
	Target t = target(1, 1);
	view(0, t);
	textured_quad(-1, -1, 1, 1, 0, 0, 1, 1);
	bgfx::setTexture(0, bgfx::createUniform("s_texture", bgfx::UniformType::Sampler), texture);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, program("textured", "textured"));
	Rgba c = read_rgba(t)[0];
	// 128 / 255 = 0.502 decodes to ((0.502 + 0.055) / 1.055)^2.4 = 0.216, which is 55 of 255.
	// Encoding on the way out would bring it back to 128, so the target must store it as it is.
	EXPECT_EQ(c.r, 55);
	EXPECT_EQ(c.b, 55);
	EXPECT_EQ(c.a, 128) << "alpha is linear";
}

TEST_F(GlTextures, SlicesFacesAndLayers) {
	const uint8_t slices[8] = {255, 0, 0, 255, 0, 255, 0, 255};
	bgfx::TextureHandle volume =
	    bgfx::createTexture3D(1, 1, 2, false, TextureFormat::RGBA8, kPointClamp, bgfx::copy(slices, 8));
	// A volume's depth coordinate is normalised, so the centres of two slices are at 0.25 and
	// 0.75.
	expect_near(probe("probe_3d", volume, {0.5f, 0.5f, 0.25f, 0}), {1, 0, 0, 1});
	expect_near(probe("probe_3d", volume, {0.5f, 0.5f, 0.75f, 0}), {0, 1, 0, 1});

	// Faces +x, -x, +y, -y, +z, -z, each a grey of its own.
	uint8_t faces[24];
	for (int f = 0; f < 6; ++f)
		for (int c = 0; c < 4; ++c)
			faces[f * 4 + c] = uint8_t(40 * (f + 1));
	bgfx::TextureHandle cube =
	    bgfx::createTextureCube(1, false, 1, TextureFormat::RGBA8, kPointClamp, bgfx::copy(faces, 24));
	// Each direction runs along one axis and so hits the middle of one face. The greys go in steps
	// of 40 up to 240, far enough apart to show two faces swapped.
	const Vec4f directions[6] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
	for (int f = 0; f < 6; ++f)
		EXPECT_NEAR(probe("probe_cube", cube, directions[f]).x, 40 * (f + 1) / 255.0f, 1e-3) << "face " << f;

	const uint8_t layers[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
	bgfx::TextureHandle array =
	    bgfx::createTexture2D(1, 1, false, 3, TextureFormat::RGBA8, kPointClamp, bgfx::copy(layers, 12));
	// Unlike a volume's depth, the layer is a plain index: 2 selects the third layer.
	expect_near(probe("probe_array", array, {0.5f, 0.5f, 2, 0}), {0, 0, 1, 1});
	expect_near(probe("probe_array", array, {0.5f, 0.5f, 1, 0}), {0, 1, 0, 1});
}

// Two texels, 0 and 1, under the sampler flags of setTexture.
TEST_F(GlTextures, FiltersAndWrapModes) {
	const uint8_t texels[2] = {0, 255};
	// Created with no sampler flags, so the wrapping and filtering under test come from the flags
	// each probe passes.
	bgfx::TextureHandle texture = bgfx::createTexture2D(2, 1, false, 1, TextureFormat::R8, 0, bgfx::copy(texels, 2));
	constexpr uint32_t point = BGFX_SAMPLER_POINT;
	struct Case {
		const char *name;
		uint32_t flags;
		float u, want;
	} cases[] = {
	    {"point, repeat past 1", point, 1.25f, 0},
	    {"point, mirror past 1", point | BGFX_SAMPLER_U_MIRROR, 1.25f, 1},
	    {"point, clamp past 1", point | BGFX_SAMPLER_U_CLAMP, 1.25f, 1},
	    {"point, repeat below 0", point, -0.25f, 1},
	    {"point, mirror below 0", point | BGFX_SAMPLER_U_MIRROR, -0.25f, 0},
	    {"point, clamp below 0", point | BGFX_SAMPLER_U_CLAMP, -0.25f, 0},
	    {"point, between", point | BGFX_SAMPLER_U_CLAMP, 0.49f, 0},
	    {"linear, between", BGFX_SAMPLER_U_CLAMP, 0.5f, 0.5f},
	};
	for (const Case &c : cases)
		EXPECT_NEAR(probe("probe_2d", texture, {c.u, 0.5f, 0, 0}, c.flags).x, c.want, 2e-3) << c.name;
}

// Depth 0.5 compared less-or-equal against references below and above it.
TEST_F(GlTextures, CompareLessOrEqualOnDepthTextures) {
	// Half of each format's range: 0x8000 / 65535 is just above 0.5. The references are 0.25 away,
	// so rounding in the stored depth cannot change the outcome.
	const uint16_t d16 = 0x8000;
	const uint32_t d32 = 0x80000000u;
	struct Case {
		TextureFormat::Enum format;
		const void *data;
		uint32_t size;
	} cases[] = {{TextureFormat::D16, &d16, 2}, {TextureFormat::D32, &d32, 4}};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "format " << c.format);
		bgfx::TextureHandle depth =
		    bgfx::createTexture2D(1, 1, false, 1, c.format, BGFX_TEXTURE_RT | BGFX_SAMPLER_COMPARE_LEQUAL | kPointClamp,
		                          bgfx::copy(c.data, c.size));
		ASSERT_TRUE(bgfx::isValid(depth));
		// The sample is 1 when the reference is less than or equal to the stored depth: 0.25
		// passes and 0.75 fails. With point filtering there is one comparison and no blend, so
		// exact equality holds.
		EXPECT_EQ(probe("probe_shadow", depth, {0.5f, 0.5f, 0.25f, 0}).x, 1.0f);
		EXPECT_EQ(probe("probe_shadow", depth, {0.5f, 0.5f, 0.75f, 0}).x, 0.0f);
	}
}

} // namespace
