// BC7 blocks in mode 6 alone: one region, RGBA endpoints of 7 bits plus a low bit per endpoint, 4-bit indices.
#include "platform/kit/src/bimg/block_encoders.h"
#include "platform/kit/src/bimg/block_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bimg::block {

namespace {

struct Bc7Mode6 {
	int endpoint[2][4]; // 8-bit values: (7-bit value << 1) | low bit
	int index[kPixels];
	float error;
};

int quantize7(float v, int low_bit) { return std::clamp(int(std::lround((v - low_bit) / 2.f)), 0, 127); }

// Every pixel takes its nearest palette entry; the result's error is the block's squared error.
void pick_indices(const float (&px)[kPixels][4], Bc7Mode6 &block) {
	int palette[16][4];
	for (int i = 0; i < 16; ++i)
		for (int c = 0; c < 4; ++c)
			palette[i][c] =
			    ((64 - kWeights4[i]) * block.endpoint[0][c] + kWeights4[i] * block.endpoint[1][c] + 32) >> 6;
	block.error = pick_nearest(px, palette, block.index);
}

// The best of the four low-bit choices for these endpoints.
Bc7Mode6 quantize(const float (&px)[kPixels][4], const float (&e0)[4], const float (&e1)[4]) {
	Bc7Mode6 best{};
	best.error = INFINITY;
	for (int bits = 0; bits < 4; ++bits) {
		Bc7Mode6 trial{};
		int low[2] = {bits & 1, bits >> 1};
		for (int c = 0; c < 4; ++c) {
			trial.endpoint[0][c] = quantize7(e0[c], low[0]) * 2 + low[0];
			trial.endpoint[1][c] = quantize7(e1[c], low[1]) * 2 + low[1];
		}
		pick_indices(px, trial);
		if (trial.error < best.error)
			best = trial;
	}
	return best;
}

} // namespace

void encode_bc7_block(const float (&rgba)[kPixels][4], int refinements, uint8_t (&out)[16]) {
	const Bc7Mode6 best = fit_block<Bc7Mode6>(
	    rgba, refinements, [&](const float(&e0)[4], const float(&e1)[4]) { return quantize(rgba, e0, e1); });
	Bits bits;
	bits.put(1u << 6, 7); // mode 6
	for (int c = 0; c < 4; ++c)
		for (int e = 0; e < 2; ++e)
			bits.put(uint32_t(best.endpoint[e][c] >> 1), 7);
	bits.put(uint32_t(best.endpoint[0][0] & 1), 1);
	bits.put(uint32_t(best.endpoint[1][0] & 1), 1);
	write_indices(bits, best.index);
	std::memcpy(out, bits.bytes, 16);
}

} // namespace bimg::block
