// Shared steps of the one-region block encoders: a first line through the block's 16 pixels and its
// least-squares refit once every pixel has picked a point on it; the block's bits, written from bit 0 up.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace bimg::block {

constexpr int kPixels = 16;

// The 4-bit index weights (of 64) the BC6H and BC7 decoders interpolate with.
inline constexpr int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Endpoints of the line of best fit: the principal axis through the mean, cut at the extreme projections.
template <int N> void fit_line(const float (&px)[kPixels][N], float (&e0)[N], float (&e1)[N]) {
	float mean[N] = {};
	for (const auto &p : px)
		for (int c = 0; c < N; ++c)
			mean[c] += p[c] / kPixels;
	float cov[N][N] = {};
	for (const auto &p : px)
		for (int i = 0; i < N; ++i)
			for (int j = 0; j < N; ++j)
				cov[i][j] += (p[i] - mean[i]) * (p[j] - mean[j]);
	float axis[N];
	for (int c = 0; c < N; ++c)
		axis[c] = 1.f;
	for (int step = 0; step < 8; ++step) {
		float next[N] = {};
		float len = 0.f;
		for (int i = 0; i < N; ++i) {
			for (int j = 0; j < N; ++j)
				next[i] += cov[i][j] * axis[j];
			len = std::fmax(len, std::fabs(next[i]));
		}
		if (!(len > 1e-12f)) {
			std::memset(axis, 0, sizeof axis); // one colour, or a covariance the start vector misses
			break;
		}
		for (int c = 0; c < N; ++c)
			axis[c] = next[c] / len;
	}
	float lo = 0.f, hi = 0.f;
	for (const auto &p : px) {
		float t = 0.f;
		for (int c = 0; c < N; ++c)
			t += (p[c] - mean[c]) * axis[c];
		lo = std::fmin(lo, t);
		hi = std::fmax(hi, t);
	}
	float len2 = 0.f;
	for (int c = 0; c < N; ++c)
		len2 += axis[c] * axis[c];
	if (len2 > 0.f) {
		lo /= len2;
		hi /= len2;
	}
	for (int c = 0; c < N; ++c) {
		e0[c] = mean[c] + lo * axis[c];
		e1[c] = mean[c] + hi * axis[c];
	}
}

// The endpoints that minimise the squared error of the pixels at the weights they picked; false (nothing
// changed) when every pixel picked the same weight.
template <int N>
bool refit_line(const float (&px)[kPixels][N], const int (&index)[kPixels], float (&e0)[N], float (&e1)[N]) {
	float a = 0.f, b = 0.f, d = 0.f, r0[N] = {}, r1[N] = {};
	for (int i = 0; i < kPixels; ++i) {
		float t = kWeights4[index[i]] / 64.f, s = 1.f - t;
		a += s * s;
		b += s * t;
		d += t * t;
		for (int c = 0; c < N; ++c) {
			r0[c] += s * px[i][c];
			r1[c] += t * px[i][c];
		}
	}
	float det = a * d - b * b;
	if (std::fabs(det) < 1e-6f)
		return false;
	for (int c = 0; c < N; ++c) {
		e0[c] = (d * r0[c] - b * r1[c]) / det;
		e1[c] = (a * r1[c] - b * r0[c]) / det;
	}
	return true;
}

// Every pixel takes its nearest palette entry; returns the block's squared error.
template <int N> float pick_nearest(const float (&px)[kPixels][N], const int (&palette)[16][N], int (&index)[kPixels]) {
	float total = 0.f;
	for (int p = 0; p < kPixels; ++p) {
		float best = INFINITY;
		for (int i = 0; i < 16; ++i) {
			float e = 0.f;
			for (int c = 0; c < N; ++c) {
				float d = px[p][c] - float(palette[i][c]);
				e += d * d;
			}
			if (e < best) {
				best = e;
				index[p] = i;
			}
		}
		total += best;
	}
	return total;
}

// 128 bits, least significant bit of byte 0 first.
struct Bits {
	uint8_t bytes[16] = {};
	unsigned position = 0;

	void put(uint32_t value, unsigned count) {
		for (unsigned i = 0; i < count; ++i, ++position)
			if ((value >> i) & 1)
				bytes[position >> 3] |= uint8_t(1u << (position & 7));
	}
};

// The block of a line fit to the pixels (in the space the endpoints live in), refined by least squares while
// that lowers the error. quantize(e0, e1) gives a block {endpoint[2][...], index[16], error} for float
// endpoints. Pixel 0 carries its index in 3 bits, so its top bit must be clear: otherwise the endpoints are
// swapped, which mirrors every index.
template <class Block, int N, class Quantize>
Block fit_block(const float (&px)[kPixels][N], int refinements, Quantize &&quantize) {
	float e0[N], e1[N];
	fit_line(px, e0, e1);
	Block best = quantize(e0, e1);
	for (int pass = 0; pass < refinements && best.error > 0.f; ++pass) {
		if (!refit_line(px, best.index, e0, e1))
			break;
		Block trial = quantize(e0, e1);
		if (!(trial.error < best.error))
			break;
		best = trial;
	}
	if (best.index[0] >= 8) {
		std::swap(best.endpoint[0], best.endpoint[1]);
		for (int &i : best.index)
			i = 15 - i;
	}
	return best;
}

inline void write_indices(Bits &bits, const int (&index)[kPixels]) {
	bits.put(uint32_t(index[0]), 3);
	for (int i = 1; i < kPixels; ++i)
		bits.put(uint32_t(index[i]), 4);
}

} // namespace bimg::block
