// BC6H blocks, signed form, in mode 11 alone: one region, RGB endpoints of 10 bits stored whole, 4-bit
// indices. The decoder interpolates in the space of half-float bit patterns, so the fit works there too.
#include "platform/kit/src/bimg/block_encoders.h"
#include "platform/kit/src/bimg/block_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bimg::block {

namespace {

constexpr int kMaxEndpoint = 511; // 10-bit signed; 511 already decodes to the largest value

struct Bc6hMode11 {
	int endpoint[2][3]; // signed 10-bit values
	int index[kPixels];
	float error;
};

// The decoder's widening of a 10-bit signed endpoint to 16 bits.
int unquantize(int q) {
	int magnitude = std::abs(q);
	int value = magnitude == 0 ? 0 : magnitude >= kMaxEndpoint ? 0x7FFF : ((magnitude << 15) + 0x4000) >> 9;
	return q < 0 ? -value : value;
}

// The decoder's last step: an interpolated value to a signed half bit pattern, as a signed magnitude.
int finish(int interpolated) { return interpolated < 0 ? -(((-interpolated) * 31) >> 5) : (interpolated * 31) >> 5; }

// The endpoint whose widened value lies nearest to v (in the decoder's 16-bit space).
int quantize(float v) {
	int guess = int(std::lround((std::fabs(v) - 32.f) / 64.f));
	int best = 0;
	float best_error = INFINITY;
	for (int q = guess - 1; q <= guess + 1; ++q) {
		int candidate = std::clamp(v < 0 ? -q : q, -kMaxEndpoint, kMaxEndpoint);
		float error = std::fabs(float(unquantize(candidate)) - v);
		if (error < best_error) {
			best_error = error;
			best = candidate;
		}
	}
	return best;
}

void pick_indices(const float (&half)[kPixels][3], Bc6hMode11 &block) {
	int palette[16][3];
	for (int c = 0; c < 3; ++c) {
		int a = unquantize(block.endpoint[0][c]), b = unquantize(block.endpoint[1][c]);
		for (int i = 0; i < 16; ++i)
			palette[i][c] = finish((a * (64 - kWeights4[i]) + b * kWeights4[i] + 32) >> 6);
	}
	block.error = pick_nearest(half, palette, block.index);
}

Bc6hMode11 quantize(const float (&half)[kPixels][3], const float (&e0)[3], const float (&e1)[3]) {
	Bc6hMode11 block{};
	for (int c = 0; c < 3; ++c) {
		block.endpoint[0][c] = quantize(e0[c]);
		block.endpoint[1][c] = quantize(e1[c]);
	}
	pick_indices(half, block);
	return block;
}

} // namespace

int half_from_float(float value) {
	float magnitude = std::fabs(value);
	int bits;
	if (!(magnitude == magnitude))
		return 0; // NaN
	if (magnitude >= 65504.f)
		bits = 0x7BFF; // the largest finite half
	else {
		uint32_t f;
		std::memcpy(&f, &magnitude, 4);
		int exponent = int(f >> 23) - 127 + 15;
		uint32_t mantissa = (f & 0x7FFFFF) | 0x800000;
		if (exponent <= 0) {
			int shift = 14 - exponent; // a subnormal half
			bits = shift > 24 ? 0 : int((mantissa + (1u << (shift - 1))) >> shift);
		} else
			bits = std::min(0x7BFF, int((uint32_t(exponent) << 10) + (((f & 0x7FFFFF) + 0x1000) >> 13)));
	}
	return value < 0 ? -bits : bits;
}

void encode_bc6h_block(const float (&rgb)[kPixels][3], int refinements, uint8_t (&out)[16]) {
	float half[kPixels][3], widened[kPixels][3];
	for (int p = 0; p < kPixels; ++p)
		for (int c = 0; c < 3; ++c) {
			half[p][c] = float(half_from_float(rgb[p][c]));
			widened[p][c] = half[p][c] * 32.f / 31.f; // undoes finish()
		}
	const Bc6hMode11 best = fit_block<Bc6hMode11>(
	    widened, refinements, [&](const float(&e0)[3], const float(&e1)[3]) { return quantize(half, e0, e1); });
	Bits bits;
	bits.put(0x03, 5); // mode 11
	for (int e = 0; e < 2; ++e)
		for (int c = 0; c < 3; ++c)
			bits.put(uint32_t(best.endpoint[e][c]) & 0x3FF, 10);
	write_indices(bits, best.index);
	std::memcpy(out, bits.bytes, 16);
}

} // namespace bimg::block
