// Packing floats into vertex attributes and back.
// Normalized Uint8/Uint10 attributes store 0..1; with asInt as well they store -1..1 biased into
// 0..1 (normals), and inputNormalized says the input floats are in -1..1. Int16 normalized is -1..1.
#include <bgfx/bgfx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::kit {

// Writes up to four floats into one attribute of one vertex in raw vertex memory, and reads them
// back. Both directions first look the attribute up in the layout, which gives its component
// count, type, flags and byte position, then switch on the type. Integer fields go through a pair
// of scaling helpers and 16-bit floats through a pair of bit-level converters. Nothing is kept
// between calls, and an attribute that cannot be found ends the call before vertex memory is
// touched.
static uint16_t half_from_float(float value) {
	uint32_t f;
	std::memcpy(&f, &value, 4);
	uint32_t sign = (f >> 16) & 0x8000;
	int32_t exponent = int32_t((f >> 23) & 0xff) - 127 + 15;
	uint32_t mantissa = f & 0x7fffff;
	if (((f >> 23) & 0xff) == 0xff) // inf and nan
		return uint16_t(sign | 0x7c00 | (mantissa ? 0x200 : 0));
	if (exponent >= 31)
		return uint16_t(sign | 0x7c00);
	if (exponent <= 0) {
		// Below 2^-25, less than half the smallest subnormal half, everything rounds to a signed
		// zero; float zeros and subnormals end here too.
		if (exponent < -10)
			return uint16_t(sign);
		mantissa |= 0x800000;
		// The shift runs from 14 to 24: 2^-15 gives exponent 0, and 0x800000 >> 14 is 0x200, or
		// 512 steps of 2^-24.
		uint32_t shift = uint32_t(14 - exponent);
		uint32_t half = mantissa >> shift;
		uint32_t rest = mantissa & ((1u << shift) - 1), midway = 1u << (shift - 1);
		if (rest > midway || (rest == midway && (half & 1)))
			++half;
		return uint16_t(sign | half);
	}
	uint32_t half = uint32_t(exponent) << 10 | mantissa >> 13;
	uint32_t rest = mantissa & 0x1fff;
	// Ties go to the even neighbour: 65520 lies midway above 0x7bff, which is odd, so it becomes
	// 0x7c00, infinity.
	if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
		++half; // may carry into the exponent, which rounds up correctly
	return uint16_t(sign | half);
}

static float float_from_half(uint16_t h) {
	uint32_t sign = uint32_t(h & 0x8000) << 16;
	uint32_t exponent = (h >> 10) & 0x1f;
	uint32_t mantissa = h & 0x3ff;
	uint32_t f;
	if (exponent == 0) {
		if (mantissa == 0) {
			f = sign;
		} else { // subnormal: normalise
			// e ends one below the number of shifts: mantissa 1 takes ten, so e is 9 and the float
			// exponent field 103, which is 2^-24.
			int32_t e = -1;
			do {
				++e;
				mantissa <<= 1;
			} while (!(mantissa & 0x400));
			f = sign | uint32_t(127 - 15 - e) << 23 | (mantissa & 0x3ff) << 13;
		}
	} else if (exponent == 31) {
		f = sign | 0x7f800000 | mantissa << 13;
	} else {
		f = sign | (exponent - 15 + 127) << 23 | mantissa << 13;
	}
	float value;
	std::memcpy(&value, &f, 4);
	return value;
}

// One component into an unsigned integer field of max_value.
static uint32_t to_unsigned(float v, bool normalized, bool biased, bool input_signed, uint32_t max_value) {
	// NaN must leave before the clamp and lround, which give no usable integer for it.
	if (std::isnan(v))
		return 0;
	if (normalized) {
		// With max_value 255, -1 stores 0, 0 stores 128 (127.5 rounds away from zero) and 1 stores
		// 255. Reading 128 back gives about 0.004, so zero does not survive exactly.
		if (biased && input_signed)
			v = v * 0.5f + 0.5f;
		return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * float(max_value)));
	}
	if (!(v > 0.0f))
		return 0;
	return uint32_t(std::lround(std::min(v, float(max_value))));
}

static float from_unsigned(uint32_t value, bool normalized, bool biased, uint32_t max_value) {
	if (!normalized)
		return float(value);
	float v = float(value) / float(max_value);
	return biased ? v * 2.0f - 1.0f : v;
}

// Callers take this apart by position with structured bindings, so the member order matters.
struct Field {
	uint8_t num;
	bgfx::AttribType::Enum type;
	bool normalized, as_int;
	size_t offset; // of the attribute of vertex index
};

static bool find_field(bgfx::Attrib::Enum attrib, const bgfx::VertexLayout &layout, const void *data, uint32_t index,
                       Field &f) {
	if (unsigned(attrib) >= bgfx::Attrib::Count || !layout.has(attrib) || !data)
		return false;
	layout.decode(attrib, f.num, f.type, f.normalized, f.as_int);
	// Widened before multiplying, so a large index does not wrap at 32 bits. Index 3, stride 20
	// and offset 12 give byte 72. No buffer size is known here: the caller must supply memory that
	// reaches this far.
	f.offset = size_t(index) * layout.m_stride + layout.m_offset[attrib];
	return true;
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

void vertexPack(const float input[4], bool inputNormalized, Attrib::Enum attrib, const VertexLayout &layout, void *data,
                uint32_t index) {
	Field f;
	if (!find_field(attrib, layout, data, index, f))
		return;
	auto [num, type, normalized, asInt, at] = f;
	uint8_t *out = static_cast<uint8_t *>(data) + at;
	switch (type) {
	case AttribType::Uint8:
		for (uint8_t i = 0; i < num; ++i)
			out[i] = uint8_t(to_unsigned(input[i], normalized, asInt, inputNormalized, 255));
		break;
	case AttribType::Uint10: {
		uint32_t packed = 0;
		for (uint8_t i = 0; i < num; ++i) {
			// The fourth component has only the top two bits: normalized 1, 0, 0, 1 packs to
			// 0xC00003FF.
			uint32_t max_value = i < 3 ? 1023 : 3;
			packed |= to_unsigned(input[i], normalized, asInt, inputNormalized, max_value) << (10 * i);
		}
		std::memcpy(out, &packed, 4);
		break;
	}
	case AttribType::Int16:
		for (uint8_t i = 0; i < num; ++i) {
			float v = input[i];
			// Normalized -1 stores -32767, not -32768, so the scale is symmetric around zero.
			long value = normalized ? std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)
			                        : std::lround(std::clamp(v, -32768.0f, 32767.0f));
			int16_t stored = int16_t(std::isnan(v) ? 0 : value);
			// Copied bytewise because a layout may place the attribute at an odd address.
			std::memcpy(out + 2 * i, &stored, 2);
		}
		break;
	case AttribType::Half:
		for (uint8_t i = 0; i < num; ++i) {
			uint16_t stored = half_from_float(input[i]);
			std::memcpy(out + 2 * i, &stored, 2);
		}
		break;
	case AttribType::Float:
		std::memcpy(out, input, 4 * num);
		break;
	default:
		break;
	}
}

void vertexUnpack(float output[4], Attrib::Enum attrib, const VertexLayout &layout, const void *data, uint32_t index) {
	// Components the attribute lacks read as 0, the fourth included, and so does an attribute that
	// is not found.
	std::fill(output, output + 4, 0.0f);
	Field f;
	if (!find_field(attrib, layout, data, index, f))
		return;
	auto [num, type, normalized, asInt, at] = f;
	const uint8_t *in = static_cast<const uint8_t *>(data) + at;
	switch (type) {
	case AttribType::Uint8:
		for (uint8_t i = 0; i < num; ++i)
			output[i] = from_unsigned(in[i], normalized, asInt, 255);
		break;
	case AttribType::Uint10: {
		uint32_t packed;
		std::memcpy(&packed, in, 4);
		for (uint8_t i = 0; i < num; ++i) {
			uint32_t max_value = i < 3 ? 1023 : 3;
			output[i] = from_unsigned((packed >> (10 * i)) & max_value, normalized, asInt, max_value);
		}
		break;
	}
	case AttribType::Int16:
		for (uint8_t i = 0; i < num; ++i) {
			int16_t stored;
			std::memcpy(&stored, in + 2 * i, 2);
			// -32768 would come out slightly below -1, hence the lower bound.
			output[i] = normalized ? std::max(float(stored) / 32767.0f, -1.0f) : float(stored);
		}
		break;
	case AttribType::Half:
		for (uint8_t i = 0; i < num; ++i) {
			uint16_t stored;
			std::memcpy(&stored, in + 2 * i, 2);
			output[i] = float_from_half(stored);
		}
		break;
	case AttribType::Float:
		std::memcpy(output, in, 4 * num);
		break;
	default:
		break;
	}
}

} // namespace bgfx
