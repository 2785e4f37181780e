/*
 * Compares, clamps, packs and recolours float RGBA values. Packing goes through ChannelByte and
 * one of the two byte packers, unpacking through ByteChannel. The hue, saturation and lightness
 * functions share one path: ToHLS splits the colour, one component is replaced or scaled, and
 * WithHLS rebuilds it through FromHLS with the original alpha. Nothing on that path clamps, so
 * lightness or saturation outside 0 to 1 can give channels outside it too.
 */
#include "foundation/math/color.h"

namespace qv {

// Built by a constexpr constructor from constants, so these are ready before any dynamic
// initialiser in another file runs.
const Color Color::Zero{0.f, 0.f, 0.f, 0.f};
const Color Color::One{1.f, 1.f, 1.f, 1.f};
const Color Color::White{1.f, 1.f, 1.f, 1.f};
const Color Color::Grey{0.5f, 0.5f, 0.5f, 1.f};
const Color Color::Black{0.f, 0.f, 0.f, 1.f};
const Color Color::Red{1.f, 0.f, 0.f, 1.f};
const Color Color::Green{0.f, 1.f, 0.f, 1.f};
const Color Color::Blue{0.f, 0.f, 1.f, 1.f};
const Color Color::Yellow{1.f, 1.f, 0.f, 1.f};
const Color Color::Orange{1.f, 0.3f, 0.f, 1.f};
const Color Color::Purple{1.f, 0.f, 1.f, 1.f};
const Color Color::Transparent{0.f, 0.f, 0.f, 0.f};

Vec4::Vec4(const Color &c) : x(c.r), y(c.g), z(c.b), w(c.a) {}

bool operator==(const Color &x, const Color &y) { return AlmostEqual(x, y, FloatTolerance); }

bool AlmostEqual(const Color &x, const Color &y, float e) {
	return std::fabs(x.r - y.r) <= e && std::fabs(x.g - y.g) <= e && std::fabs(x.b - y.b) <= e &&
	       std::fabs(x.a - y.a) <= e;
}

float Dist2(const Color &x, const Color &y) {
	const Color d = x - y;
	return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a;
}

float Dist(const Color &x, const Color &y) { return Sqrt(Dist2(x, y)); }

float ColorToGrayscale(const Color &color) { return 0.3f * color.r + 0.59f * color.g + 0.11f * color.b; }
Color ChromaScale(const Color &color, float k) { return {color.r * k, color.g * k, color.b * k, color.a}; }
Color AlphaScale(const Color &color, float k) { return {color.r, color.g, color.b, color.a * k}; }

Color Clamp(const Color &color, float min, float max) {
	return {Clamp(color.r, min, max), Clamp(color.g, min, max), Clamp(color.b, min, max), Clamp(color.a, min, max)};
}

Color Clamp(const Color &color, const Color &min, const Color &max) {
	return {Clamp(color.r, min.r, max.r), Clamp(color.g, min.g, max.g), Clamp(color.b, min.b, max.b),
	        Clamp(color.a, min.a, max.a)};
}

Color ClampLen(const Color &color, float min, float max) {
	const float l2 = color.r * color.r + color.g * color.g + color.b * color.b;
	// Comparing squares avoids the root for colours already in range, which assumes min and max
	// are not negative. The negated test also sends a NaN length back unchanged.
	if (!(l2 > FloatTolerance) || (l2 >= min * min && l2 <= max * max))
		return color;
	const float l = Sqrt(l2);
	// (3, 4, 0, 1) limited to [0, 1] has length 5, so all four channels shrink by 0.2 to (0.6,
	// 0.8, 0, 0.2).
	return color * (Clamp(l, min, max) / l);
}

Color ColorFromVector3(const Vec3 &v) { return {v.x, v.y, v.z, 1.f}; }
Color ColorFromVector4(const Vec4 &v) { return {v.x, v.y, v.z, v.w}; }
Color ColorI(int r, int g, int b, int a) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
Color ColorI(int r, int g, int b) { return {r / 255.f, g / 255.f, b / 255.f, 1.f}; }

namespace {
// Clamped to [0, 1], then scaled and truncated; NaN packs as 0.
uint32_t ChannelByte(float c) {
	if (!(c > 0.f))
		return 0;
	return uint32_t(Min(c, 1.f) * 255.f);
}
float ByteChannel(uint32_t packed, int shift) { return float((packed >> shift) & 0xff) / 255.f; }
} // namespace

uint32_t ColorToRGBA32(const Color &color) {
	return RGBA32(uint8_t(ChannelByte(color.r)), uint8_t(ChannelByte(color.g)), uint8_t(ChannelByte(color.b)),
	              uint8_t(ChannelByte(color.a)));
}

// ARGB32 puts its first argument in the high byte, where this layout wants red: hex bytes 11, 22,
// 33, 44 pack as 0x11223344, against 0x44332211 from RGBA32.
uint32_t ColorToABGR32(const Color &color) {
	return ARGB32(uint8_t(ChannelByte(color.r)), uint8_t(ChannelByte(color.g)), uint8_t(ChannelByte(color.b)),
	              uint8_t(ChannelByte(color.a)));
}

Color ColorFromRGBA32(uint32_t rgba32) {
	return {ByteChannel(rgba32, 0), ByteChannel(rgba32, 8), ByteChannel(rgba32, 16), ByteChannel(rgba32, 24)};
}

Color ColorFromABGR32(uint32_t rgba32) {
	return {ByteChannel(rgba32, 24), ByteChannel(rgba32, 16), ByteChannel(rgba32, 8), ByteChannel(rgba32, 0)};
}

uint32_t RGBA32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
	return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

uint32_t ARGB32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
	return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

uint32_t ARGB32ToRGBA32(uint32_t argb) {
	return (argb >> 24) | ((argb >> 8) & 0xff00u) | ((argb << 8) & 0xff0000u) | (argb << 24);
}

Color ToHLS(const Color &color) {
	const float mx = Max(Max(color.r, color.g), color.b), mn = Min(Min(color.r, color.g), color.b);
	const float d = mx - mn, l = (mx + mn) / 2.f;
	// Greys have no hue, and leaving here avoids dividing by a zero spread.
	if (!(d > 0.f))
		return {0.f, l, 0.f, color.a};
	const float s = l <= 0.5f ? d / (mx + mn) : d / (2.f - mx - mn);
	const double rc = double(mx - color.r) / d, gc = double(mx - color.g) / d, bc = double(mx - color.b) / d;
	// The largest channel picks the sector, with ties going to red, then green. Orange (1, 0.3, 0)
	// has gc 0.7 and bc 1, so the sum is 0.3 and the hue 18.
	double sum;
	if (color.r == mx)
		sum = bc - gc;
	else if (color.g == mx)
		sum = 2 + rc - bc;
	else
		sum = 4 + gc - rc;
	float hue = float(sum) * 60.f;
	// Only the red sector can go negative: (1, 0, 1) sums to -1, so -60 becomes 300.
	if (hue < 0.f)
		hue += 360.f;
	return {hue, l, s, color.a};
}

namespace {
// One channel of an HLS colour from its own hue, wrapped by a single step only.
float HueChannel(float m1, float m2, float x) {
	if (x > 360.f)
		x -= 360.f;
	else if (x < 0.f)
		x += 360.f;
	if (x < 60.f)
		return m1 + (m2 - m1) * x / 60.f;
	if (x < 180.f)
		return m2;
	if (x < 240.f)
		return m1 + (m2 - m1) * (240.f - x) / 60.f;
	return m1;
}

Color WithHLS(const Color &color, float hue, float lightness, float saturation) {
	return FromHLS(Color(hue, lightness, saturation, color.a));
}
} // namespace

Color FromHLS(const Color &c) {
	const float h = c.r, l = c.g, s = c.b;
	if (std::fabs(s) <= FloatTolerance)
		return {l, l, l, c.a};
	// Orange as hue 18, lightness 0.5, saturation 1 gives m2 = 1 and m1 = 0. Red is then read at
	// 138 (1), green at 18 (0.3) and blue at -102, wrapped to 258 (0).
	const float m2 = l <= 0.5f ? l * (1.f + s) : l + s - l * s;
	const float m1 = 2.f * l - m2;
	// The single wrapping step is enough for hues from -240 to 600, so callers must stay in that
	// range.
	return {HueChannel(m1, m2, h + 120.f), HueChannel(m1, m2, h), HueChannel(m1, m2, h - 120.f), c.a};
}

Color SetHue(const Color &color, float hue) {
	const Color hls = ToHLS(color);
	return WithHLS(color, hue, hls.g, hls.b);
}

// A grey comes back from ToHLS with hue 0, so raising its saturation tints it red.
Color SetSaturation(const Color &color, float saturation) {
	const Color hls = ToHLS(color);
	return WithHLS(color, hls.r, hls.g, saturation);
}

Color SetLuminance(const Color &color, float lightness) {
	const Color hls = ToHLS(color);
	return WithHLS(color, hls.r, lightness, hls.b);
}

// Multiplies the angle rather than rotating it, so a hue of 0 stays put.
Color ScaleHue(const Color &color, float k) {
	const Color hls = ToHLS(color);
	return WithHLS(color, hls.r * k, hls.g, hls.b);
}

Color ScaleSaturation(const Color &color, float k) {
	const Color hls = ToHLS(color);
	return WithHLS(color, hls.r, hls.g, hls.b * k);
}

Color ScaleLuminance(const Color &color, float k) {
	const Color hls = ToHLS(color);
	return WithHLS(color, hls.r, hls.g * k, hls.b);
}

} // namespace qv
