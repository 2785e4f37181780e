// The quantised block of the splat container: per-block ranges, then per-splat codes relative to them.
// Lossy; the writer's statistics measure the loss.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/splat/gaussian_splat_internal.h"

namespace qv::splat_internal {

namespace {

// The block's ranges: position, linear scale and DC, minimum then maximum per axis or channel.
struct BlockRanges {
	// The first index is 0 for the minimum and 1 for the maximum. These 18 floats lie in the order
	// the encoder writes them, and the decoder copies the first 72 bytes of a block straight in,
	// so changing a field changes the format.
	float position[2][3], scale[2][3], dc[2][3];
};

double Round(double x) { return std::floor(x + 0.5); }
double Clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

// Codes of a value in [lo, hi] with top as the code of hi; the ends are exact.
uint32_t LinearCode(double v, double lo, double hi, uint32_t top) {
	// Testing for equal ends here also avoids a division by zero below.
	if (v == lo || lo == hi)
		return 0;
	if (v == hi)
		return top;
	// For a range of 0 to 10 and top 255, the value 2.5 gives 63.75 and so code 64, which decodes
	// to about 2.51. The error is about half a step of the range at most.
	return uint32_t(Round(Clamp((v - lo) / (hi - lo), 0, 1) * top));
}
float LinearValue(uint32_t code, double lo, double hi, uint32_t top) {
	if (lo == hi || code == 0)
		return float(lo);
	if (code == top)
		return float(hi);
	// The clamp keeps rounding in the arithmetic from leaving the range.
	return float(Clamp(lo + (hi - lo) * code / top, lo, hi));
}

// Scales are coded on a logarithmic scale.
uint32_t ScaleCode(double v, double lo, double hi) {
	if (v == lo || lo == hi)
		return 0;
	if (v == hi)
		return 255;
	// Needs lo above zero for the logarithm. Equal code steps are equal ratios, so small scales
	// keep their relative precision: in a range of 1 to 16 the value 2 lies a quarter of the way,
	// gives code 64 and decodes to about 2.005.
	return uint32_t(Round(Clamp((std::log(v) - std::log(lo)) / (std::log(hi) - std::log(lo)), 0, 1) * 255));
}
float ScaleValue(uint32_t code, double lo, double hi) {
	if (lo == hi || code == 0)
		return float(lo);
	if (code == 255)
		return float(hi);
	return float(Clamp(std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * code / 255), lo, hi));
}

uint32_t OpacityCode(double o) {
	if (o == 0)
		return 0;
	if (o == 1)
		return 255;
	// An opacity of 0.5 gives 127.5, so code 128, which decodes to about 0.502. Non-zero opacities
	// below about 0.00196 round to code 0 and come back as fully transparent.
	return uint32_t(Round(Clamp(o, 0, 1) * 255));
}

// Relative to the largest magnitude a, rounded half away from zero; -128 is never written.
int8_t ShCode(double v, double a) {
	if (v == 0 || a == 0)
		return 0;
	// With a = 0.5 the value 0.2 gives 50.8, so code 51, which decodes to about 0.2008.
	return int8_t(Clamp(std::round(v / a * 127), -127, 127));
}

// The smallest-three word of the SPZ version 3 rotation.
bool EncodeRotation(const float *wxyz, uint32_t &word) {
	double q[4] = {wxyz[1], wxyz[2], wxyz[3], wxyz[0]}; // x, y, z, w
	const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
	if (!(norm > 0) || !std::isfinite(norm))
		return false;
	for (double &c : q) {
		c /= norm;
		if (!std::isfinite(c))
			return false;
	}
	uint32_t largest = 0; // ties go to the lower index
	for (uint32_t c = 1; c < 4; ++c)
		if (std::fabs(q[c]) > std::fabs(q[largest]))
			largest = c;
	// A quaternion and its negation are the same rotation, so the largest component is made
	// positive and its sign needs no bit.
	if (q[largest] < 0)
		for (double &c : q)
			c = -c;
	// The top two bits name the omitted component; the other three take ten bits each, with the
	// highest index in the lowest bits. The identity rotation has w as its largest component,
	// index 3, and zeros elsewhere, which gives 0xC0000000.
	word = largest << 30;
	int shift = 0;
	for (int c = 3; c >= 0; --c) {
		if (uint32_t(c) == largest)
			continue;
		// A component that is not the largest of a unit quaternion is at most about 0.7071, which
		// this factor maps to 511, the limit of nine bits. The min guards against rounding past
		// it, which would spill into the sign bit 512.
		const uint32_t magnitude = uint32_t(std::min(std::floor(std::fabs(q[c]) * 722.6631303726516 + 0.5), 511.0));
		word |= (magnitude | (q[c] < 0 ? 512u : 0u)) << shift;
		shift += 10;
	}
	return true;
}

// Appends little-endian values at a running offset of a buffer of known size.
struct BlockWriter {
	uint8_t *out;
	size_t size, offset = 0;
	template <typename T> void Put(T value) {
		// A value that does not fit is not written, but the offset still advances, so the
		// encoder's final length check notices the overrun.
		if (offset + sizeof(T) <= size)
			std::memcpy(out + offset, &value, sizeof(T));
		offset += sizeof(T);
	}
};

} // namespace

// A quantised splat takes 6 bytes of position, 1 of opacity, 3 of scale, 4 of rotation and 3 of
// DC, 17 in all, plus 3 per coefficient. The block adds 72 bytes of ranges and 12 per coefficient
// for the maxima. For 100 splats with 3 coefficients that is 72 + 36 + 100 × 26 = 2708. The size
// is meaningful only when the result is true.
bool QVS2RawBlockSize(uint32_t storage, uint64_t splats, uint64_t coefficients, uint64_t &size) {
	uint64_t per_splat = 0;
	if (storage == GSS_Float32) {
		return !__builtin_mul_overflow(coefficients, uint64_t(16), &per_splat) &&
		       !__builtin_add_overflow(per_splat, uint64_t(64), &per_splat) &&
		       !__builtin_mul_overflow(per_splat, splats, &size);
	}
	if (storage == GSS_Quantized) {
		uint64_t ranges = 0, codes = 0;
		return !__builtin_mul_overflow(coefficients, uint64_t(3), &per_splat) &&
		       !__builtin_add_overflow(per_splat, uint64_t(17), &per_splat) &&
		       !__builtin_mul_overflow(per_splat, splats, &codes) &&
		       !__builtin_mul_overflow(coefficients, uint64_t(12), &ranges) &&
		       !__builtin_add_overflow(ranges, uint64_t(72), &ranges) &&
		       !__builtin_add_overflow(ranges, codes, &size);
	}
	return false;
}

bool QVS2EncodeQuantizedBlock(const GaussianSplatData &data, uint32_t first, uint32_t count, uint8_t *raw,
                              size_t raw_size, std::string &message) {
	const uint32_t n = ShCoefficientCount(data.sh_degree);
	uint64_t expected = 0;
	if (!QVS2RawBlockSize(GSS_Quantized, count, n, expected) || expected != raw_size) {
		message = "Internal QVS2 quantized block size mismatch";
		return false;
	}
	const float *base = &data.base[size_t(first) * 16];
	const float *sh = data.sh.data() + size_t(first) * n * 4;
	BlockRanges r;
	// The ranges start from the first splat rather than from zero, which would widen them
	// needlessly; the block must therefore hold at least one splat.
	for (int a = 0; a < 3; ++a) {
		r.position[0][a] = r.position[1][a] = base[a];
		r.scale[0][a] = r.scale[1][a] = base[4 + a];
		r.dc[0][a] = r.dc[1][a] = base[12 + a];
	}
	// One maximum magnitude per coefficient and channel, shared by all splats of the block.
	std::vector<float> largest(size_t(n) * 3, 0.f);
	for (uint32_t j = 0; j < count; ++j) {
		const float *s = base + size_t(j) * 16;
		for (int a = 0; a < 3; ++a) {
			r.position[0][a] = std::min(r.position[0][a], s[a]), r.position[1][a] = std::max(r.position[1][a], s[a]);
			r.scale[0][a] = std::min(r.scale[0][a], s[4 + a]), r.scale[1][a] = std::max(r.scale[1][a], s[4 + a]);
			r.dc[0][a] = std::min(r.dc[0][a], s[12 + a]), r.dc[1][a] = std::max(r.dc[1][a], s[12 + a]);
		}
		for (uint32_t k = 0; k < n; ++k)
			for (int c = 0; c < 3; ++c)
				largest[k * 3 + c] = std::max(largest[k * 3 + c], std::fabs(sh[(size_t(j) * n + k) * 4 + c]));
	}

	BlockWriter w{raw, raw_size};
	// From here on the order of the writes is the format. Each attribute is stored for all splats
	// before the next one begins, and the decoder derives its pointers from the same order.
	for (const auto *pair : {&r.position, &r.scale, &r.dc})
		for (int end = 0; end < 2; ++end)
			for (int a = 0; a < 3; ++a)
				w.Put((*pair)[end][a]);
	for (float a : largest)
		w.Put(a);
	for (uint32_t j = 0; j < count; ++j)
		for (int a = 0; a < 3; ++a)
			w.Put(uint16_t(LinearCode(base[j * 16 + a], r.position[0][a], r.position[1][a], 65535)));
	for (uint32_t j = 0; j < count; ++j)
		w.Put(uint8_t(OpacityCode(base[j * 16 + 3])));
	for (uint32_t j = 0; j < count; ++j)
		for (int a = 0; a < 3; ++a)
			w.Put(uint8_t(ScaleCode(base[j * 16 + 4 + a], r.scale[0][a], r.scale[1][a])));
	for (uint32_t j = 0; j < count; ++j) {
		uint32_t word = 0;
		if (!EncodeRotation(base + j * 16 + 8, word)) {
			message = "Cannot encode QVS2 quaternion";
			return false;
		}
		w.Put(word);
	}
	for (uint32_t j = 0; j < count; ++j)
		for (int c = 0; c < 3; ++c)
			w.Put(uint8_t(LinearCode(base[j * 16 + 12 + c], r.dc[0][c], r.dc[1][c], 255)));
	for (uint32_t j = 0; j < count; ++j)
		for (uint32_t k = 0; k < n; ++k)
			for (int c = 0; c < 3; ++c)
				w.Put(ShCode(sh[(size_t(j) * n + k) * 4 + c], largest[k * 3 + c]));
	if (w.offset != raw_size) {
		message = "Internal QVS2 quantized serialization length mismatch";
		return false;
	}
	return true;
}

// The exact size check comes first, because the later reads rely on it to stay inside raw. Both
// outputs can be partly written when this returns false.
bool QVS2DecodeQuantizedBlock(const uint8_t *raw, size_t size, uint32_t count, uint32_t coefficients, float *base,
                              float *sh, std::string &message) {
	const uint32_t n = coefficients;
	uint64_t expected = 0;
	if (!QVS2RawBlockSize(GSS_Quantized, count, n, expected) || expected != size) {
		message = "QVS2 quantized block length mismatch";
		return false;
	}
	BlockRanges r;
	std::memcpy(&r, raw, sizeof(r));
	for (int a = 0; a < 3; ++a) {
		// A lower scale bound above zero is required by the logarithm in ScaleValue. Its
		// finiteness follows from being no greater than a finite upper bound, and NaN fails the
		// comparisons.
		const bool valid = std::isfinite(r.position[0][a]) && std::isfinite(r.position[1][a]) &&
		                   r.position[0][a] <= r.position[1][a] && std::isfinite(r.dc[0][a]) &&
		                   std::isfinite(r.dc[1][a]) && r.dc[0][a] <= r.dc[1][a] && std::isfinite(r.scale[1][a]) &&
		                   r.scale[0][a] > 0.f && r.scale[0][a] <= r.scale[1][a];
		if (!valid) {
			message = "Invalid QVS2 quantized position/scale/DC range";
			return false;
		}
	}
	const uint8_t *largest = raw + sizeof(r);
	for (uint32_t i = 0; i < 3 * n; ++i) {
		const float a = ReadLE<float>(largest + 4 * i);
		if (!std::isfinite(a) || !(a >= 0.f)) {
			message = "Invalid QVS2 quantized SH absolute maximum";
			return false;
		}
	}
	// Each pointer starts where the previous attribute ends, with the element sizes counted in
	// QVS2RawBlockSize. The values may be unaligned, hence ReadLE.
	const uint8_t *positions = largest + 12 * size_t(n), *opacities = positions + 6 * size_t(count),
	              *scales = opacities + count, *rotations = scales + 3 * size_t(count),
	              *dcs = rotations + 4 * size_t(count), *codes = dcs + 3 * size_t(count);
	for (uint32_t j = 0; j < count; ++j) {
		float *s = base + size_t(j) * 16;
		for (int a = 0; a < 3; ++a)
			s[a] = LinearValue(ReadLE<uint16_t>(positions + 6 * j + 2 * a), r.position[0][a], r.position[1][a], 65535);
		const uint32_t opacity = opacities[j];
		s[3] = opacity == 0 ? 0.f : opacity == 255 ? 1.f : float(Clamp(opacity / 255.0, 0, 1));
		for (int a = 0; a < 3; ++a)
			s[4 + a] = ScaleValue(scales[3 * j + a], r.scale[0][a], r.scale[1][a]);
		s[7] = 0.f;
		if (!DecodeSPZQuaternion(3, rotations + 4 * j, s + 8)) {
			message = "Invalid QVS2 quantized quaternion";
			return false;
		}
		for (int c = 0; c < 3; ++c)
			s[12 + c] = LinearValue(dcs[3 * j + c], r.dc[0][c], r.dc[1][c], 255);
		s[15] = 0.f;
		for (int lane = 0; lane < 15; ++lane) {
			if (!std::isfinite(s[lane])) {
				message = "Non-finite QVS2 quantized base value";
				return false;
			}
		}
		for (uint32_t k = 0; k < n; ++k) {
			float *group = sh + (size_t(j) * n + k) * 4;
			for (int c = 0; c < 3; ++c) {
				const int q = int8_t(codes[(size_t(j) * n + k) * 3 + c]);
				const double a = ReadLE<float>(largest + 4 * (k * 3 + c));
				// The encoder writes neither -128 nor a non-zero code under a zero maximum, so
				// either one marks a damaged block.
				if (q == -128 || (q != 0 && a == 0)) {
					message = "Invalid QVS2 quantized SH code";
					return false;
				}
				// Codes 127 and -127 return the stored maximum exactly instead of going through
				// the division.
				const float value = q == 0 || a == 0 ? 0.f
				                    : q == 127       ? float(a)
				                    : q == -127      ? float(-a)
				                                     : float(Clamp(a * q / 127, -a, a));
				if (!std::isfinite(value)) {
					message = "Non-finite QVS2 quantized SH value";
					return false;
				}
				group[c] = value;
			}
			group[3] = 0.f;
		}
	}
	return true;
}

// base and sh hold only the decoded block and are indexed from 0, while data is indexed from
// first. The maxima only rise, so calls for successive blocks accumulate in the same stats.
void QVS2UpdateStats(const GaussianSplatData &data, uint32_t first, uint32_t count, const float *base,
                     const float *sh, GaussianSplatWriteStats &stats) {
	const uint32_t n = ShCoefficientCount(data.sh_degree);
	for (uint32_t j = 0; j < count; ++j) {
		const float *a = &data.base[(size_t(first) + j) * 16], *b = base + size_t(j) * 16;
		double position = 0, plus = 0, minus = 0;
		for (int i = 0; i < 3; ++i) {
			position += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
			// Relative to the original scale, which must not be zero; the DC, opacity and SH
			// errors are absolute differences.
			stats.max_scale_error = std::max(stats.max_scale_error, std::fabs(double(a[4 + i]) - b[4 + i]) / a[4 + i]);
			stats.max_dc_error = std::max(stats.max_dc_error, std::fabs(double(a[12 + i]) - b[12 + i]));
		}
		for (int i = 8; i < 12; ++i) {
			plus += (double(a[i]) + b[i]) * (double(a[i]) + b[i]);
			minus += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
		}
		stats.max_position_error = std::max(stats.max_position_error, std::sqrt(position));
		stats.max_opacity_error = std::max(stats.max_opacity_error, std::fabs(double(a[3]) - b[3]));
		// The encoder may have negated the quaternion, so the distance to the nearer of the
		// decoded value and its negation counts. An original w of -1 comes back as 1: minus is 4
		// but plus is 0, so no error is reported.
		stats.max_rotation_error = std::max(stats.max_rotation_error, std::sqrt(std::min(plus, minus)));
		const float *sa = data.sh.data() + (size_t(first) + j) * n * 4, *sb = sh + size_t(j) * n * 4;
		for (uint32_t g = 0; g < n; ++g)
			for (int c = 0; c < 3; ++c)
				stats.max_sh_error = std::max(stats.max_sh_error, std::fabs(double(sa[g * 4 + c]) - sb[g * 4 + c]));
	}
}

} // namespace qv::splat_internal
