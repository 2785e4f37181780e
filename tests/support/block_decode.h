// Small decoders for the block modes the kit's encoders write (BC7 mode 6, signed BC6H mode 11) and a reader
// of the DDS header with its "DX10" extension, written from the block formats' published layout so tests check
// the encoders against it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace qv_test {

struct BlockBitReader {
	const uint8_t *bytes;
	unsigned position = 0;
	uint32_t take(unsigned count) {
		uint32_t value = 0;
		for (unsigned i = 0; i < count; ++i, ++position)
			value |= uint32_t((bytes[position >> 3] >> (position & 7)) & 1) << i;
		return value;
	}
};

inline constexpr int kBlockWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// 16 RGBA pixels, row by row; nothing when the block is not in mode 6.
inline std::optional<std::vector<uint8_t>> decode_bc7_mode6(const uint8_t *block) {
	BlockBitReader bits{block};
	if (bits.take(7) != 0x40)
		return std::nullopt;
	int endpoint[2][4];
	for (int c = 0; c < 4; ++c)
		for (int e = 0; e < 2; ++e)
			endpoint[e][c] = int(bits.take(7)) << 1;
	for (int e = 0; e < 2; ++e) {
		int low = int(bits.take(1));
		for (int c = 0; c < 4; ++c)
			endpoint[e][c] |= low;
	}
	std::vector<uint8_t> out(64);
	for (int p = 0; p < 16; ++p) {
		int w = kBlockWeights4[bits.take(p == 0 ? 3 : 4)];
		for (int c = 0; c < 4; ++c)
			out[p * 4 + c] = uint8_t(((64 - w) * endpoint[0][c] + w * endpoint[1][c] + 32) >> 6);
	}
	return out;
}

inline float float_from_half(int bits) {
	int sign = bits & 0x8000, exponent = (bits >> 10) & 0x1F, mantissa = bits & 0x3FF;
	float value = exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(mantissa | 0x400), exponent - 25);
	return sign ? -value : value;
}

// 16 RGB pixels as floats, row by row; nothing when the block is not in mode 11 (signed form).
inline std::optional<std::vector<float>> decode_bc6h_signed_mode11(const uint8_t *block) {
	BlockBitReader bits{block};
	if (bits.take(5) != 0x03)
		return std::nullopt;
	auto unquantize = [](int q) {
		int magnitude = std::abs(q);
		int value = magnitude == 0 ? 0 : magnitude >= 511 ? 0x7FFF : ((magnitude << 15) + 0x4000) >> 9;
		return q < 0 ? -value : value;
	};
	int endpoint[2][3];
	for (int e = 0; e < 2; ++e)
		for (int c = 0; c < 3; ++c) {
			int raw = int(bits.take(10));
			endpoint[e][c] = unquantize(raw & 0x200 ? raw - 0x400 : raw);
		}
	std::vector<float> out(48);
	for (int p = 0; p < 16; ++p) {
		int w = kBlockWeights4[bits.take(p == 0 ? 3 : 4)];
		for (int c = 0; c < 3; ++c) {
			int v = (endpoint[0][c] * (64 - w) + endpoint[1][c] * w + 32) >> 6;
			int half = v < 0 ? 0x8000 | (((-v) * 31) >> 5) : (v * 31) >> 5;
			out[p * 3 + c] = float_from_half(half);
		}
	}
	return out;
}

struct DdsFile {
	uint32_t width = 0, height = 0, mips = 0, dxgi_format = 0, dimension = 0, array_size = 0;
	uint32_t pixel_format_flags = 0;
	char four_cc[5] = {};
	std::vector<uint8_t> data; // everything after the headers
};

inline uint32_t read_u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Nothing unless the bytes start with "DDS ", a 124-byte header and the 20-byte extension.
inline std::optional<DdsFile> read_dds(const std::vector<uint8_t> &bytes) {
	if (bytes.size() < 148 || std::memcmp(bytes.data(), "DDS ", 4) != 0 || read_u32(&bytes[4]) != 124)
		return std::nullopt;
	DdsFile dds;
	dds.height = read_u32(&bytes[12]);
	dds.width = read_u32(&bytes[16]);
	dds.mips = read_u32(&bytes[28]);
	dds.pixel_format_flags = read_u32(&bytes[80]);
	std::memcpy(dds.four_cc, &bytes[84], 4);
	dds.dxgi_format = read_u32(&bytes[128]);
	dds.dimension = read_u32(&bytes[132]);
	dds.array_size = read_u32(&bytes[140]);
	dds.data.assign(bytes.begin() + 148, bytes.end());
	return dds;
}

} // namespace qv_test
