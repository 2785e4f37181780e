/*
 * Checks colour arithmetic, clamping, packing into 32-bit integers and conversion to and from hue,
 * lightness and saturation. Results are compared through a local helper whose tolerance is 0 where
 * the expected value should come out exactly, and small where rounding enters. Several tests run a
 * table of cases in both directions, so one row pins down a conversion and its inverse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/color.h"
#include "near.h"

namespace {

using qv::Color;
using qv::Vec3;
using qv::Vec4;

::testing::AssertionResult Near(const Color &a, const Color &b, float tolerance = 1e-5f) {
	// Returning an AssertionResult lets a failed EXPECT_TRUE print both colours instead of just
	// "false".
	if (qv::AlmostEqual(a, b, tolerance))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs (" << b.r
	                                     << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

TEST(Colors, ConstructionAndArithmetic) {
	static_assert(sizeof(Color) == 16);
	EXPECT_TRUE(Near(Color(), Color::Zero, 0));
	EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.f);
	EXPECT_TRUE(Near(Color::Orange, Color(1, 0.3f, 0, 1), 0));
	EXPECT_TRUE(Near(Color::Grey, Color(0.5f, 0.5f, 0.5f, 1), 0));
	EXPECT_TRUE(Near(Color::Transparent, Color(0, 0, 0, 0), 0));
	const Color c(0.5f, 1, 2, 0.25f);
	EXPECT_TRUE(Near(c * 2.f, 2.f * c, 0));
	// These channel values and their doubles are exact in binary floating point, so the difference
	// is exactly zero.
	EXPECT_TRUE(Near(c + c - c * Color(2, 2, 2, 2), Color::Zero, 0));
	// Scalars apply to alpha as well: 0.25 / 2 + 1 - 0.5 = 0.625.
	EXPECT_TRUE(Near(c / 2.f + 1.f - 0.5f, Color(0.75f, 1, 1.5f, 0.625f), 0)); // no clamping
	EXPECT_TRUE(Near(c / Color(0.5f, 1, 2, 0.25f), Color::One, 0));
	// Division by zero is not guarded and follows floating-point rules, giving infinity.
	EXPECT_TRUE(std::isinf((c / 0.f).r));
	// Equality allows a small tolerance: a difference of about 1.2e-7 still counts as equal, while
	// 1e-4 does not.
	EXPECT_TRUE(c == Color(0.5f, 1, 2, 0.25f + 1.1920929e-7f));
	EXPECT_FALSE(c == Color(0.5f, 1, 2, 0.2501f));
	// Distance runs over all four channels, so opposite corners are sqrt(4) = 2 apart.
	EXPECT_FLOAT_EQ(qv::Dist(Color(0, 0, 0, 0), Color(1, 1, 1, 1)), 2.f);
	EXPECT_FLOAT_EQ(qv::Dist2(Color(0, 0, 0, 0), Color(1, 1, 1, 1)), 4.f);
	EXPECT_TRUE(qv_test::Near(Vec4(c), Vec4(0.5f, 1, 2, 0.25f), 0));
	EXPECT_TRUE(Near(qv::ColorFromVector3(Vec3(0.1f, 0.2f, 0.3f)), Color(0.1f, 0.2f, 0.3f, 1), 0));
	EXPECT_TRUE(Near(qv::ColorFromVector4(Vec4(0.1f, 0.2f, 0.3f, 0.4f)), Color(0.1f, 0.2f, 0.3f, 0.4f), 0));
	// Bytes are divided by 255, so 128 becomes 0.50196, and an omitted alpha means opaque.
	EXPECT_TRUE(Near(qv::ColorI(255, 128, 0), Color(1, 0.50196f, 0, 1), 1e-5f));
	EXPECT_TRUE(Near(qv::ColorI(0, 0, 0, 51), Color(0, 0, 0, 0.2f), 1e-6f));
}

TEST(Colors, ScalingAndClamping) {
	// Alpha is 0 here and the result is still 1, so transparency plays no part in the grey value.
	EXPECT_FLOAT_EQ(qv::ColorToGrayscale(Color(1, 1, 1, 0)), 1.f);
	EXPECT_FLOAT_EQ(qv::ColorToGrayscale(Color(0, 1, 0, 1)), 0.59f);
	EXPECT_TRUE(Near(qv::ChromaScale(Color(0.2f, 0.4f, 0.6f, 0.8f), 0.5f), Color(0.1f, 0.2f, 0.3f, 0.8f)));
	EXPECT_TRUE(Near(qv::AlphaScale(Color(0.2f, 0.4f, 0.6f, 0.8f), 0.5f), Color(0.2f, 0.4f, 0.6f, 0.4f)));
	EXPECT_TRUE(Near(qv::Clamp(Color(-1, 0.5f, 2, 3), 0, 1), Color(0, 0.5f, 1, 1), 0));
	EXPECT_TRUE(
	    Near(qv::Clamp(Color(-1, 0.5f, 2, 3), Color(0, 0.6f, 0, 0), Color(1, 1, 1.5f, 2)), Color(0, 0.6f, 1.5f, 2), 0));
	// Length clamp of the colour part; alpha scales with it.
	EXPECT_TRUE(Near(qv::ClampLen(Color(0, 3, 4, 1), 0, 1), Color(0, 0.6f, 0.8f, 0.2f)));
	// The colour's length is 0.5, so reaching the minimum of 1 doubles every channel and takes
	// alpha from 1 to 2, unclamped.
	EXPECT_TRUE(Near(qv::ClampLen(Color(0, 0.3f, 0.4f, 1), 1, 2), Color(0, 0.6f, 0.8f, 2)));
	EXPECT_TRUE(Near(qv::ClampLen(Color(0, 0.3f, 0.4f, 1), 0, 2), Color(0, 0.3f, 0.4f, 1), 0));
	EXPECT_TRUE(Near(qv::ClampLen(Color(1e-4f, 0, 0, 0.5f), 1, 2), Color(1e-4f, 0, 0, 0.5f), 0)); // nearly black
}

TEST(Colors, Packing) {
	// Channels are scaled by 255 and truncated, so 0.5 gives 127 (0x7F) and 0.25 gives 63 (0x3F).
	// Red sits in the lowest byte of rgba and the highest of abgr. The last row shows NaN packing
	// as 0.
	const struct {
		Color color;
		uint32_t rgba, abgr;
	} cases[] = {
	    {{1, 0.5f, 0, 1}, 0xFF007FFFu, 0xFF7F00FFu},
	    {{2, -1, 0.25f, 0.5f}, 0x7F3F00FFu, 0xFF003F7Fu}, // above 1 packs as 255, below 0 as 0
	    {{0, 0, 0, 0}, 0u, 0u},
	    {{NAN, 1, 1, 1}, 0xFFFFFF00u, 0x00FFFFFFu},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(qv::ColorToRGBA32(c.color), c.rgba) << std::hex << c.rgba;
		EXPECT_EQ(qv::ColorToABGR32(c.color), c.abgr) << std::hex << c.abgr;
	}
	EXPECT_TRUE(Near(qv::ColorFromRGBA32(0xFF007FFFu), Color(1, 127.f / 255, 0, 1), 0));
	EXPECT_TRUE(Near(qv::ColorFromABGR32(0xFF7F00FFu), Color(1, 127.f / 255, 0, 1), 0));
	EXPECT_EQ(qv::RGBA32(1, 2, 3, 4), 0x04030201u);
	EXPECT_EQ(qv::ARGB32(1, 2, 3, 4), 0x01020304u);
	EXPECT_EQ(qv::ARGB32ToRGBA32(qv::ARGB32(1, 2, 3, 4)), qv::RGBA32(1, 2, 3, 4));
	// Unpacking and packing again keeps each byte or loses one step to the truncation; 0 and 255 are exact.
	for (uint32_t k = 0; k < 256; ++k) {
		// The multiplication copies k into all four bytes, so k = 2 gives 0x02020202; the largest,
		// 255, gives 0xFFFFFFFF and does not overflow.
		const uint32_t packed = qv::ColorToRGBA32(qv::ColorFromRGBA32(k * 0x01010101u));
		// The subtraction is unsigned, so a byte that came back larger than k would wrap to a huge
		// value and fail too.
		EXPECT_LE(k - (packed & 0xff), 1u) << k;
		EXPECT_EQ(packed >> 24, packed & 0xff) << k;
	}
	EXPECT_EQ(qv::ColorToRGBA32(qv::ColorFromRGBA32(0xFF00FF00u)), 0xFF00FF00u);
	EXPECT_EQ(qv::ColorToABGR32(qv::ColorFromABGR32(0x00FF00FFu)), 0x00FF00FFu);
	const Color c(0.3f, 0.6f, 0.9f, 1);
	EXPECT_TRUE(Near(qv::ColorFromRGBA32(qv::ColorToRGBA32(c)), c, 1.f / 255));
}

TEST(Colors, HueLightnessSaturation) {
	// In hls, r holds the hue in degrees, g the lightness, b the saturation, and alpha is carried
	// over. For (0.25, 0.5, 0.75) lightness is (0.75 + 0.25) / 2 = 0.5, and hue is 240 + 60 *
	// (0.25 - 0.5) / 0.5 = 210.
	const struct {
		Color color, hls;
	} cases[] = {
	    {Color::Red, {0, 0.5f, 1, 1}},
	    {Color::Green, {120, 0.5f, 1, 1}},
	    {Color::Blue, {240, 0.5f, 1, 1}},
	    {Color::Purple, {300, 0.5f, 1, 1}},
	    {Color::Grey, {0, 0.5f, 0, 1}},
	    {Color::Yellow, {60, 0.5f, 1, 1}},
	    {{0.25f, 0.5f, 0.75f, 0.3f}, {210, 0.5f, 0.5f, 0.3f}},
	    {{0.8f, 0.6f, 0.7f, 1}, {330, 0.7f, 0.33333334f, 1}},
	};
	for (const auto &c : cases) {
		EXPECT_TRUE(Near(qv::ToHLS(c.color), c.hls, 1e-5f)) << c.hls.r;
		EXPECT_TRUE(Near(qv::FromHLS(c.hls), c.color, 1e-5f)) << c.hls.r;
	}
	EXPECT_TRUE(Near(qv::FromHLS(Color(360, 0.5f, 1, 1)), Color::Red, 1e-6f));
	// With zero saturation the hue has no effect, and each colour channel equals the lightness
	// exactly.
	EXPECT_TRUE(Near(qv::FromHLS(Color(123, 0.4f, 0, 0.5f)), Color(0.4f, 0.4f, 0.4f, 0.5f), 0));
	// A grey has hue 0, which is red.
	EXPECT_TRUE(Near(qv::SetSaturation(Color::Grey, 1), Color(1, 0, 0, 1), 1e-6f));
	EXPECT_TRUE(Near(qv::SetHue(Color::Red, 120), Color::Green, 1e-6f));
	EXPECT_TRUE(Near(qv::SetLuminance(Color::Red, 1), Color::White, 1e-6f));
	// Doubling green's hue of 120 gives 240, which is blue.
	EXPECT_TRUE(Near(qv::ScaleHue(Color::Green, 2), Color::Blue, 1e-6f));
	EXPECT_TRUE(Near(qv::ScaleSaturation(Color::Red, 0), Color(0.5f, 0.5f, 0.5f, 1), 1e-6f));
	EXPECT_TRUE(Near(qv::ScaleLuminance(Color(1, 0, 0, 0.3f), 0), Color(0, 0, 0, 0.3f), 1e-6f));
	// The hue wraps once only: −400 becomes −40, below the range of the green channel's ramp.
	const Color wrapped_once = qv::FromHLS(Color(-400, 0.5f, 1, 1));
	EXPECT_LT(wrapped_once.g, 0.f); // below m1 = 0
	// A single wrap is enough here: -40 becomes 320, which lies 40 degrees short of red, so blue
	// is 40 / 60 = 2/3.
	EXPECT_TRUE(Near(qv::FromHLS(Color(-40, 0.5f, 1, 1)), Color(1, 0, 2.f / 3.f, 1), 1e-5f));
}

} // namespace
