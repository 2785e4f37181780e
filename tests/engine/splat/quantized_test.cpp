// The quantised container block: exact ends of every range, SH codes relative to the block's largest
// magnitudes, the smallest-three rotation word and the decoder's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "splat_expect.h"

namespace {

using namespace qv_splat_test;
using namespace qv::splat_internal;

// A block encoded from a set, with the offsets of its sections.
struct Block {
	// The number of SH coefficients per channel and the number of splats. All the offsets below
	// are computed from these two.
	size_t n, b;
	std::vector<uint8_t> raw;
	std::vector<float> base, sh; // decoded
	std::string message;

	// Encodes the whole set as a single block. The expectations only record failures, so a test
	// still has to assert that decoding succeeds.
	explicit Block(const qv::GaussianSplatData &data) : n(ShCoefficientCount(data.sh_degree)), b(data.count) {
		uint64_t size = 0;
		EXPECT_TRUE(QVS2RawBlockSize(qv::GSS_Quantized, b, n, size));
		// 72 bytes of ranges, then 3 floats per coefficient, then per splat 6 bytes of position, 1
		// opacity, 3 scale, 4 rotation, 3 DC and 3 per coefficient. Four splats of degree 1 take
		// 72 + 36 + 4 * 26 = 212.
		EXPECT_EQ(size, 72 + 12 * n + b * (17 + 3 * n));
		raw.resize(size);
		EXPECT_TRUE(QVS2EncodeQuantizedBlock(data, 0, data.count, raw.data(), raw.size(), message)) << message;
	}
	bool Decode() {
		// Filled with -1 so that a lane the decoder never writes stands out, in particular the
		// reserved lanes, which must come back as 0. Refilling on every call lets a test change
		// raw and decode again.
		base.assign(b * 16, -1.f);
		sh.assign(b * n * 4, -1.f);
		return QVS2DecodeQuantizedBlock(raw.data(), raw.size(), uint32_t(b), uint32_t(n), base.data(),
		                                n ? sh.data() : nullptr, message);
	}
	// The sections follow one another, each holding its values for all splats before the next
	// begins. This one is a table of floats by coefficient and channel, shared by the whole block.
	size_t Largest(size_t k, int c) const { return 72 + (k * 3 + c) * 4; }
	size_t Position(size_t j, int axis) const { return 72 + 12 * n + 6 * j + 2 * axis; }
	size_t Opacity(size_t j) const { return 72 + 12 * n + 6 * b + j; }
	size_t Scale(size_t j, int axis) const { return 72 + 12 * n + 7 * b + 3 * j + axis; }
	// Not necessarily a multiple of 4: with 3 splats and no SH it starts at 72 + 30 = 102, so
	// words have to be copied as bytes and not read through a pointer.
	size_t Rotation(size_t j) const { return 72 + 12 * n + 10 * b + 4 * j; }
	size_t Dc(size_t j, int c) const { return 72 + 12 * n + 14 * b + 3 * j + c; }
	size_t Sh(size_t j, size_t k, int c) const { return 72 + 12 * n + 17 * b + (j * n + k) * 3 + c; }

	uint32_t Code16(size_t offset) const { return ReadLE<uint16_t>(raw.data() + offset); }
	// Writes as many bytes as the type of the value has, so the argument needs the exact type: 0.f
	// writes 4 bytes, 0.0 would write 8 and run into the next field.
	template <typename T> void Set(size_t offset, T value) { std::memcpy(raw.data() + offset, &value, sizeof(T)); }
};

float &Lane(qv::GaussianSplatData &d, uint32_t splat, int lane) { return d.base[splat * 16 + lane]; }

TEST(QuantizedBlock, RangeEndsDecodeExactly) {
	qv::GaussianSplatData d = MakeCanonical(3, 0);
	// The x values span 7 and the reds 3, each with its extremes in different splats. Opacity has
	// no stored range and is always coded over 0 to 1.
	const float x[3] = {-2.f, 5.f, 1.f}, red[3] = {-1.f, 0.3f, 2.f}, opacity[3] = {0.f, 1.f, 0.5f};
	for (uint32_t i = 0; i < 3; ++i) {
		Lane(d, i, 0) = x[i], Lane(d, i, 1) = 7.25f; // y shared by every splat
		Lane(d, i, 12) = red[i];
		Lane(d, i, 3) = opacity[i];
	}
	// The bounds are moved along with the edited positions, as a canonical set requires.
	d.bounds_min.x = -2.f, d.bounds_max.x = 5.f, d.bounds_min.y = d.bounds_max.y = 7.25f;
	Block block(d);
	ASSERT_TRUE(block.Decode()) << block.message;

	EXPECT_EQ(block.Code16(block.Position(0, 0)), 0u);
	EXPECT_EQ(block.Code16(block.Position(1, 0)), 65535u);
	EXPECT_EQ(block.Code16(block.Position(2, 0)), 28086u); // ⌊3 / 7 × 65535 + 0.5⌋
	EXPECT_EQ(block.base[0], -2.f);
	EXPECT_EQ(block.base[16], 5.f);
	// One code step is 7 / 65535, and rounding to the nearest code stays within half of it.
	EXPECT_NEAR(block.base[32], 1.f, 7.0 / 65535);
	// A shared y makes the range zero wide. The code is then 0 for every splat, and the value
	// comes back exactly from the range itself.
	for (uint32_t i = 0; i < 3; ++i) {
		EXPECT_EQ(block.Code16(block.Position(i, 1)), 0u);
		EXPECT_EQ(block.base[i * 16 + 1], 7.25f);
	}
	EXPECT_EQ(block.raw[block.Dc(0, 0)], 0u);
	EXPECT_EQ(block.raw[block.Dc(1, 0)], 111u); // ⌊1.3 / 3 × 255 + 0.5⌋
	EXPECT_EQ(block.raw[block.Dc(2, 0)], 255u);
	EXPECT_EQ(block.base[12], -1.f);
	EXPECT_EQ(block.base[32 + 12], 2.f);
	EXPECT_EQ(block.raw[block.Opacity(0)], 0u);
	EXPECT_EQ(block.raw[block.Opacity(1)], 255u);
	EXPECT_EQ(block.raw[block.Opacity(2)], 128u);
	EXPECT_EQ(block.base[3], 0.f);
	EXPECT_EQ(block.base[16 + 3], 1.f);
	// 0.5 * 255 + 0.5 = 128, so one half is not representable and returns as about 0.502.
	EXPECT_EQ(block.base[32 + 3], float(128 / 255.0));
	// The smallest and the largest x scale (splats 0 and 2).
	EXPECT_EQ(block.raw[block.Scale(0, 0)], 0u);
	EXPECT_EQ(block.raw[block.Scale(2, 0)], 255u);
	EXPECT_EQ(block.base[4], Lane(d, 0, 4));
	EXPECT_EQ(block.base[32 + 4], Lane(d, 2, 4));
	EXPECT_EQ(block.base[7] + block.base[15], 0.f);
}

TEST(QuantizedBlock, ScaleCodesAreLogarithmic) {
	qv::GaussianSplatData d = MakeCanonical(2, 0);
	for (int a = 0; a < 3; ++a)
		Lane(d, 0, 4 + a) = 0.01f, Lane(d, 1, 4 + a) = 100.f;
	Block block(d);
	// Overwrites a single code so that only the decoder is tested. 128 of 255 lies just past the
	// middle of the range 0.01 to 100: 0.01 * 10^(4 * 128 / 255) is about 1.018, where a linear
	// scale would give about 50.
	block.raw[block.Scale(0, 0)] = 128;
	ASSERT_TRUE(block.Decode()) << block.message;
	EXPECT_NEAR(block.base[4], 1.0182, 0.0001);
	// An exact comparison, so the start is the double value of 0.01f and not 0.01, and the result
	// is rounded to float once.
	EXPECT_EQ(block.base[4], float(std::exp(std::log(double(0.01f)) + std::log(100.0 / double(0.01f)) * 128 / 255)));
	EXPECT_EQ(block.base[5], 0.01f);
	EXPECT_EQ(block.base[16 + 4], 100.f);
}

TEST(QuantizedBlock, ShCodesFollowTheLargestMagnitudeOfTheirCoefficientAndChannel) {
	qv::GaussianSplatData d = MakeCanonical(3, 1);
	// The largest magnitude is 0.8 and belongs to a negative value, so a plain maximum would
	// wrongly find 0.2. The codes are value / 0.8 * 127.
	const float green[3] = {-0.4f, -0.8f, 0.2f};
	for (uint32_t i = 0; i < 3; ++i) {
		d.sh[(i * 3 + 0) * 4 + 0] = 0.f; // coefficient 0, red: zero everywhere
		d.sh[(i * 3 + 1) * 4 + 1] = green[i];
	}
	d.sh[(1 * 3 + 2) * 4 + 2] = 0.9f; // the largest blue magnitude of coefficient 2
	Block block(d);
	EXPECT_EQ(ReadLE<float>(block.raw.data() + block.Largest(0, 0)), 0.f);
	EXPECT_EQ(ReadLE<float>(block.raw.data() + block.Largest(1, 1)), 0.8f);
	const int8_t codes[3] = {-64, -127, 32}; // -63.5 and 31.75 round away from zero
	for (uint32_t i = 0; i < 3; ++i) {
		EXPECT_EQ(int8_t(block.raw[block.Sh(i, 0, 0)]), 0);
		EXPECT_EQ(int8_t(block.raw[block.Sh(i, 1, 1)]), codes[i]);
	}
	EXPECT_EQ(int8_t(block.raw[block.Sh(1, 2, 2)]), 127);
	ASSERT_TRUE(block.Decode()) << block.message;
	// The value that set the maximum has code -127 or 127 and is returned exactly, with its sign.
	EXPECT_EQ(block.sh[(1 * 3 + 1) * 4 + 1], -0.8f);
	EXPECT_EQ(block.sh[(1 * 3 + 2) * 4 + 2], 0.9f);
	EXPECT_EQ(block.sh[0], 0.f);
	EXPECT_EQ(block.sh[3], 0.f);

	block.raw[block.Sh(2, 0, 0)] = 5; // a code where the maximum is 0
	EXPECT_FALSE(block.Decode());
	EXPECT_EQ(block.message, "Invalid QVS2 quantized SH code");
	// Undoes the first fault so that the second refusal can only come from the next change.
	block.raw[block.Sh(2, 0, 0)] = 0;
	block.raw[block.Sh(0, 1, 1)] = 0x80; // -128 is never written
	EXPECT_FALSE(block.Decode());
	EXPECT_EQ(block.message, "Invalid QVS2 quantized SH code");
}

TEST(QuantizedBlock, RotationWordsAreTheSmallestThree) {
	// The top two bits name the omitted largest component: 0 for x, 1 for y, 2 for z, 3 for w.
	// Each other component takes 10 bits, a sign of 512 and a magnitude of up to 511 for 1 /
	// sqrt(2): 0.5 gives 361 and 0.6 gives 434. In the last row w becomes negative with the turn,
	// hence 512 | 434.
	const struct {
		float wxyz[4];
		uint32_t word;
		float decoded[4];
	} cases[] = {
	    // Four equal magnitudes: x wins; the fields hold w, z and y.
	    {{0.5f, 0.5f, 0.5f, 0.5f}, 361u | 361u << 10 | 361u << 20, {0.5f, 0.5f, 0.5f, 0.5f}},
	    // A negative largest component turns the whole quaternion; -0 has no sign bit.
	    {{-1.f, 0.f, 0.f, 0.f}, 0xC0000000u, {1.f, 0.f, 0.f, 0.f}},
	    {{0.f, 0.f, -1.f, 0.f}, 1u << 30, {0.f, 0.f, 1.f, 0.f}},
	    {{0.6f, 0.f, 0.f, -0.8f}, 2u << 30 | (512u | 434u), {-0.6f, 0.f, 0.f, 0.8f}},
	};
	for (const auto &c : cases) {
		qv::GaussianSplatData d = MakeCanonical(1, 0);
		std::memcpy(&d.base[8], c.wxyz, 16);
		Block block(d);
		EXPECT_EQ(ReadLE<uint32_t>(block.raw.data() + block.Rotation(0)), c.word) << c.wxyz[0];
		ASSERT_TRUE(block.Decode()) << block.message;
		// The tolerance is a little more than one code step, 0.7071 / 511 or about 0.0014, since
		// the omitted component is rebuilt from the three rounded ones.
		for (int l = 0; l < 4; ++l)
			EXPECT_NEAR(block.base[8 + l], c.decoded[l], 0.002) << c.wxyz[0] << " lane " << l;
	}
}

TEST(QuantizedBlock, DecoderRefusals) {
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	const char *range = "Invalid QVS2 quantized position/scale/DC range";
	const char *largest = "Invalid QVS2 quantized SH absolute maximum";
	using Mutation = std::function<void(Block &)>;
	// The ranges are 18 floats, six each for position, scale and DC: float 6 is a scale minimum,
	// 11 a scale maximum and 15 a DC maximum. Three magnitudes of 511 each stand for 1 / sqrt(2);
	// their squares add up to 1.5, which leaves no real value for the fourth component.
	const struct {
		const char *what;
		Mutation mutate;
		const char *message;
	} cases[] = {
	    {"a byte more", [](Block &b) { b.raw.push_back(0); }, "QVS2 quantized block length mismatch"},
	    {"a byte less", [](Block &b) { b.raw.pop_back(); }, "QVS2 quantized block length mismatch"},
	    {"position minimum above maximum", [](Block &b) { b.Set(0, 1e9f); }, range},
	    {"DC maximum NaN", [](Block &b) { b.Set(4 * 15, NaN); }, range},
	    {"scale minimum 0", [](Block &b) { b.Set(4 * 6, 0.f); }, range},
	    {"scale minimum negative", [](Block &b) { b.Set(4 * 7, -1.f); }, range},
	    {"scale maximum infinite", [](Block &b) { b.Set(4 * 11, INFINITY); }, range},
	    {"SH maximum negative", [](Block &b) { b.Set(b.Largest(1, 2), -0.5f); }, largest},
	    {"SH maximum NaN", [](Block &b) { b.Set(b.Largest(0, 0), NaN); }, largest},
	    {"three magnitudes of 511",
	     [](Block &b) { b.Set(b.Rotation(1), uint32_t(3u << 30 | 511u | 511u << 10 | 511u << 20)); },
	     "Invalid QVS2 quantized quaternion"},
	};
	for (const auto &c : cases) {
		Block block(MakeCanonical(4, 1));
		// Decodes the block before it is changed, so the refusal that follows is due to the
		// mutation alone.
		ASSERT_TRUE(block.Decode()) << block.message;
		c.mutate(block);
		EXPECT_FALSE(block.Decode()) << c.what;
		EXPECT_EQ(block.message, c.message) << c.what;
	}
}

} // namespace
