// Float RGBA colour. Channels are nominally 0 to 1 but never limited by arithmetic: only packing and Clamp
// limit them. HLS values travel in a Color too: r the hue in degrees, g the lightness, b the saturation.
#pragma once
#include "foundation/math/vector.h"

namespace qv {

struct Color {
	static const Color Zero, One, White, Grey, Black, Red, Green, Blue, Yellow, Orange, Purple, Transparent;

	constexpr Color() : r(0.f), g(0.f), b(0.f), a(0.f) {}
	constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}

	float r, g, b, a;
};

inline Color operator+(const Color &x, const Color &y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
inline Color operator-(const Color &x, const Color &y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
inline Color operator*(const Color &x, const Color &y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
inline Color operator/(const Color &x, const Color &y) { return {x.r / y.r, x.g / y.g, x.b / y.b, x.a / y.a}; }
inline Color operator+(const Color &c, float k) { return {c.r + k, c.g + k, c.b + k, c.a + k}; }
inline Color operator-(const Color &c, float k) { return {c.r - k, c.g - k, c.b - k, c.a - k}; }
inline Color operator*(const Color &c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
inline Color operator*(float k, const Color &c) { return c * k; }
inline Color operator/(const Color &c, float k) { return {c.r / k, c.g / k, c.b / k, c.a / k}; }
// Every channel within 2^-23.
bool operator==(const Color &x, const Color &y);
bool AlmostEqual(const Color &x, const Color &y, float e);
float Dist2(const Color &x, const Color &y);
float Dist(const Color &x, const Color &y);

// 0.3 r + 0.59 g + 0.11 b.
float ColorToGrayscale(const Color &color);
Color ChromaScale(const Color &color, float k); // r, g and b times k
Color AlphaScale(const Color &color, float k);  // a times k
Color Clamp(const Color &color, float min, float max);
Color Clamp(const Color &color, const Color &min, const Color &max);
// Rescales (alpha too) so that the length of the red, green and blue part lies in [min, max]; a nearly
// black colour is left as it is.
Color ClampLen(const Color &color, float min, float max);
Color ColorFromVector3(const Vec3 &v); // alpha 1
Color ColorFromVector4(const Vec4 &v);
// Byte channels: each divided by 255.
Color ColorI(int r, int g, int b, int a);
Color ColorI(int r, int g, int b);

// RGBA32 has r in the low byte (bytes r, g, b, a in little-endian memory); ABGR32 has r in the high byte,
// as the rendering kit takes clear colours. Packing clamps to [0, 1] and truncates (0.5 packs as 127).
uint32_t ColorToRGBA32(const Color &color);
uint32_t ColorToABGR32(const Color &color);
Color ColorFromRGBA32(uint32_t rgba32);
Color ColorFromABGR32(uint32_t rgba32);
uint32_t RGBA32(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
uint32_t ARGB32(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The four bytes reversed: ARGB32ToRGBA32(ARGB32(r, g, b, a)) = RGBA32(r, g, b, a).
uint32_t ARGB32ToRGBA32(uint32_t argb);

// Hue (degrees, 0 to below 360), lightness and saturation; alpha unchanged.
Color ToHLS(const Color &color);
Color FromHLS(const Color &color);
Color SetHue(const Color &color, float hue);
Color SetSaturation(const Color &color, float saturation);
Color SetLuminance(const Color &color, float lightness);
Color ScaleHue(const Color &color, float k);
Color ScaleSaturation(const Color &color, float k);
Color ScaleLuminance(const Color &color, float k);

} // namespace qv
