// Splats from SPZ versions 2 and 3: a gzip member, parsed here field by field, whose raw DEFLATE body zlib
// inflates into a 16-byte "NGSP" header and packed attribute arrays.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "engine/splat/gaussian_splat_internal.h"

namespace qv {
using namespace splat_internal;

namespace {

// Bits of the gzip flag byte that add optional header fields. The remaining defined bit, 0x01, is
// only a text hint and moves nothing, so it is accepted and ignored.
constexpr uint8_t FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10;
constexpr uint32_t SpzMagic = 0x5053474E; // "NGSP"
// No DEFLATE stream expands its input by more than this factor (two-bit matches of 258 bytes).
constexpr uint64_t MaxDeflateExpansion = 1032;

// Where the raw DEFLATE body lies, and the trailer's checks of what it inflates to.
struct GzipMember {
	size_t deflate_begin = 0, deflate_size = 0;
	// Gzip stores the inflated size modulo 2^32; the budget check keeps accepted values far below
	// that wrap.
	uint32_t crc = 0, isize = 0;
};

// Needs at least 18 bytes, the 10-byte fixed header plus the 8-byte trailer, which the importer
// checks first. Throughout, pos stays at or below trailer, so the unsigned subtraction trailer -
// pos cannot wrap.
bool ParseGzipMember(const uint8_t *bytes, size_t size, GzipMember &member, std::string &message) {
	if (bytes[0] != 0x1F || bytes[1] != 0x8B) {
		message = "SPZ input does not have a gzip header";
		return false;
	}
	if (bytes[2] != 8) {
		message = "SPZ gzip compression method is not DEFLATE";
		return false;
	}
	const uint8_t flags = bytes[3];
	if (flags >= 0x20) {
		message = "SPZ gzip header has reserved flags";
		return false;
	}
	const size_t trailer = size - 8;
	size_t pos = 10; // MTIME, XFL and OS say nothing the import needs
	if (flags & FEXTRA) {
		// 20 is the fixed header of 10, the 2-byte length and the trailer of 8.
		if (size < 20) {
			message = "Truncated SPZ gzip FEXTRA length";
			return false;
		}
		const uint16_t extra = ReadLE<uint16_t>(bytes + 10);
		// Keeps the end of the field at or before the trailer: with 100 bytes the largest accepted
		// length is 80, which puts pos at 92, exactly the trailer.
		if (extra > size - 20) {
			message = "Truncated SPZ gzip FEXTRA payload";
			return false;
		}
		pos = 12 + size_t(extra);
	}
	// The order matters: gzip stores the name before the comment, and both follow the extra field.
	for (uint8_t field : {FNAME, FCOMMENT}) {
		if (!(flags & field))
			continue;
		// The search stops at the trailer, so a zero byte inside the CRC or size cannot pass for a
		// terminator.
		const void *end = pos < trailer ? std::memchr(bytes + pos, 0, trailer - pos) : nullptr;
		if (!end) {
			message = "Unterminated SPZ gzip FNAME/FCOMMENT field";
			return false;
		}
		pos = size_t(static_cast<const uint8_t *>(end) - bytes) + 1;
	}
	if (flags & FHCRC) {
		if (trailer - pos < 2) {
			message = "Truncated SPZ gzip header CRC";
			return false;
		}
		// The header check is the low 16 bits of a CRC32 over every header byte before it,
		// optional fields included.
		if (ReadLE<uint16_t>(bytes + pos) != (crc32(0, bytes, uInt(pos)) & 0xFFFF)) {
			message = "SPZ gzip header CRC mismatch";
			return false;
		}
		pos += 2;
	}
	if (pos == trailer) {
		message = "Missing SPZ raw DEFLATE payload";
		return false;
	}
	member.deflate_begin = pos;
	member.deflate_size = trailer - pos;
	member.crc = ReadLE<uint32_t>(bytes + trailer);
	member.isize = ReadLE<uint32_t>(bytes + trailer + 4);
	// Refused here, before InflateMember allocates anything from this number.
	if (member.isize > PayloadBudget) {
		message = "SPZ decompressed payload exceeds the 512 MiB budget";
		return false;
	}
	return true;
}

// The whole body in one inflate call. The buffer holds ISIZE bytes, or what the body can expand to when that is
// less: a short file cannot make it large, and a stream ending short still meets the ISIZE check.
bool InflateMember(const uint8_t *bytes, const GzipMember &member, std::unique_ptr<uint8_t[]> &payload,
                   size_t &payload_size, std::string &message) {
	// For a 100-byte body claiming 1000000 bytes, this allocates 100 * 1032 = 103200. The floor of
	// 1 avoids a zero-length buffer when ISIZE is 0; a byte produced there would still fail the
	// size comparison.
	const uint64_t capacity =
	    std::max<uint64_t>(1, std::min<uint64_t>(member.isize, member.deflate_size * MaxDeflateExpansion));
	payload.reset(new (std::nothrow) uint8_t[capacity]);
	if (!payload) {
		message = "Insufficient memory for SPZ decompressed payload";
		return false;
	}
	static const InflateMessages messages = {
	    "Insufficient memory for SPZ inflater", "Cannot initialize SPZ raw DEFLATE inflater",
	    "Insufficient memory while inflating SPZ payload",
	    "Corrupt/truncated SPZ DEFLATE stream or decompressed size overrun", "Cannot finalize SPZ DEFLATE inflater"};
	size_t consumed = 0, produced = 0;
	// A negative window size tells zlib to expect raw DEFLATE with a 32 KiB window and no wrapper,
	// since the gzip header and trailer are handled here.
	if (!InflateOnce(-15, bytes + member.deflate_begin, member.deflate_size, payload.get(), capacity, messages,
	                 consumed, produced, message))
		return false;
	if (produced != member.isize) {
		message = "SPZ gzip ISIZE does not match the decompressed payload size";
		return false;
	}
	// The body was taken to reach right up to the last 8 bytes, so a stream that ends earlier
	// means something else lies in between, such as a second member.
	if (consumed != member.deflate_size) {
		message = "SPZ gzip has extra DEFLATE bytes, concatenated members, or trailing data";
		return false;
	}
	if (crc32_z(0, payload.get(), produced) != member.crc) {
		message = "SPZ gzip payload CRC32 mismatch";
		return false;
	}
	payload_size = produced;
	return true;
}

struct SpzHeader {
	uint32_t version, count;
	uint8_t sh_degree, fractional_bits, flags;
	uint32_t rotation_bytes, sh_bytes; // per point
};

// Fills the header and proves that the payload length fits it exactly. The decode loop indexes the
// arrays without further bounds checks and depends on this.
bool ParseSpzHeader(const uint8_t *payload, size_t size, SpzHeader &h, std::string &message) {
	if (size < 16) {
		message = "Truncated SPZ NGSP header";
		return false;
	}
	if (ReadLE<uint32_t>(payload) != SpzMagic) {
		message = "Invalid SPZ magic (expected NGSP)";
		return false;
	}
	h.version = ReadLE<uint32_t>(payload + 4);
	h.count = ReadLE<uint32_t>(payload + 8);
	h.sh_degree = payload[12];
	h.fractional_bits = payload[13];
	h.flags = payload[14];
	if (h.version != 2 && h.version != 3) {
		message = "Unsupported SPZ version " + std::to_string(h.version) +
		          "; only gzip versions 2 and 3 are supported";
		return false;
	}
	if (h.sh_degree > 3) {
		message = "Unsupported SPZ SH degree " + std::to_string(h.sh_degree) + "; only degrees 0..3 are supported";
		return false;
	}
	// Tested apart from the other bits to give extensions their own message. After the next check
	// only 0 or 1 is left, the antialiasing bit.
	if (h.flags & 2) {
		message = "SPZ extensions are not supported";
		return false;
	}
	if (h.flags > 1) {
		message = "Unsupported SPZ flags " + std::to_string(h.flags) + "; only the antialiasing flag is supported";
		return false;
	}
	if (payload[15] != 0) {
		message = "SPZ reserved header byte 15 must be zero";
		return false;
	}
	// Also keeps the later shift 1u << fractional_bits within 32 bits.
	if (h.fractional_bits > 24) {
		message = "SPZ fractionalBits must be in 0..24";
		return false;
	}
	if (h.count == 0) {
		message = "SPZ point count must be non-zero";
		return false;
	}
	h.rotation_bytes = h.version == 2 ? 3 : 4;
	// One byte per colour channel per coefficient: degree 3 has 15 coefficients beyond the
	// constant one, so 45 bytes.
	h.sh_bytes = 3 * ShCoefficientCount(h.sh_degree);
	// The fixed 16 bytes per point are 9 for position, 1 alpha, 3 colour and 3 scale. Version 3 at
	// degree 3 takes 16 + 4 + 45 = 65, so 1000 points need 65016 bytes with the header. The 64-bit
	// product cannot overflow for any 32-bit count.
	const uint64_t expected = 16 + uint64_t(h.count) * (16 + h.rotation_bytes + h.sh_bytes);
	if (size != expected || expected > PayloadBudget) {
		message = "SPZ packed payload length does not exactly match its header or exceeds 512 MiB";
		return false;
	}
	return true;
}

} // namespace

namespace splat_internal {

bool DecodeSPZQuaternion(uint32_t version, const uint8_t *packed, float wxyz[4]) {
	if (version == 2) {
		// Three bytes x, y, z; w is the non-negative remainder.
		const float x = float(packed[0]) / 127.5f - 1.f, y = float(packed[1]) / 127.5f - 1.f,
		            z = float(packed[2]) / 127.5f - 1.f;
		// Rounding or odd input can push the sum of squares past 1: bytes 255, 255, 255 give x = y
		// = z = 1 and a remainder of -2, clamped so that w is 0 before normalising.
		const float in[4] = {std::sqrt(std::max(0.f, 1.f - (x * x + y * y + z * z))), x, y, z};
		return NormalizeQuaternion(in, wxyz);
	}
	// The smallest three: the index of the largest component in bits 30 and 31, the others in 10-bit fields
	// from bit 0 in the order w, z, y, x, each a 9-bit magnitude and a sign.
	const uint32_t word = ReadLE<uint32_t>(packed);
	const uint32_t largest = word >> 30; // 0 x, 1 y, 2 z, 3 w
	float xyzw[4];
	float sum = 0.f;
	uint32_t fields = word;
	// The largest component has no field, so skipping it must not shift. With w largest, z comes
	// from bits 0 to 9, y from 10 to 19 and x from 20 to 29.
	for (int c = 3; c >= 0; --c) {
		if (uint32_t(c) == largest)
			continue;
		// A component that is not the largest of a unit quaternion cannot exceed 1/sqrt(2), so the
		// full magnitude 511 maps to that value.
		const float magnitude = float(fields & 511) * 0.70710677f / 511.f;
		xyzw[c] = (fields & 512) ? -magnitude : magnitude;
		sum += xyzw[c] * xyzw[c];
		fields >>= 10;
	}
	xyzw[largest] = std::sqrt(1.f - sum); // a negative remainder fails the normalisation
	const float in[4] = {xyzw[3], xyzw[0], xyzw[1], xyzw[2]};
	return NormalizeQuaternion(in, wxyz);
}

} // namespace splat_internal

// Unwraps the gzip member, inflates it and checks the header, then makes one pass over the points
// that decodes every record but stores only the selected ones. Any bad record fails the whole
// import, even one the selection would have dropped.
GaussianSplatDataResult ImportGaussianSplatSPZ(const Data &data, const GaussianSplatImportOptions &options) {
	const uint8_t *bytes = data.GetData();
	const size_t size = data.GetSize();
	if (size > ImportInputBudget)
		return ErrorResult("Compressed SPZ input exceeds the 1 GiB input budget");
	std::string message;
	if (!ValidateImportOptions(options, message))
		return ErrorResult(std::move(message));
	// Comes before the gzip checks so that an uncompressed container gets a message naming the
	// real problem instead of a missing gzip header.
	if (bytes && size >= 8 && std::memcmp(bytes, "NGSP", 4) == 0)
		return ErrorResult("Unsupported plaintext SPZ container (including v4/ZSTD); only gzip SPZ versions 2 and 3 "
		                   "are supported");
	if (!bytes || size < 18)
		return ErrorResult("Empty or truncated SPZ gzip stream");
	GzipMember member;
	std::unique_ptr<uint8_t[]> payload;
	size_t payload_size = 0;
	SpzHeader header;
	if (!ParseGzipMember(bytes, size, member, message) ||
	    !InflateMember(bytes, member, payload, payload_size, message) ||
	    !ParseSpzHeader(payload.get(), payload_size, header, message))
		return ErrorResult(std::move(message));

	GaussianSplatData out;
	// The degree is the lower of the requested and the stored one, so coefficients are dropped but
	// never made up.
	if (!PrepareImport(out, header.count, std::min<uint32_t>(options.sh_degree, header.sh_degree), options, message))
		return ErrorResult(std::move(message));
	out.antialiased = header.flags & 1;
	if (!AllocatePayload(out))
		return ErrorResult("Insufficient memory for retained SPZ Gaussian payload");

	const size_t n = header.count;
	// The attributes lie one whole array after another, not interleaved by point, each starting
	// where the previous one ends.
	const uint8_t *positions = payload.get() + 16, *alphas = positions + 9 * n, *colors = alphas + n,
	              *scales = colors + 3 * n, *rotations = scales + 3 * n, *sh = rotations + header.rotation_bytes * n;
	// Positions are 24-bit fixed point: with 12 fractional bits the unit is 1/4096, and a stored
	// 4096 becomes 1.0.
	const float unit = 1.f / float(1u << header.fractional_bits);
	const uint32_t kept = ShCoefficientCount(out.sh_degree);
	MidpointSelection pick(out.source_count, out.count);
	BoundsBox source, retained;
	for (uint32_t i = 0; i < header.count; ++i) {
		float position[3], dc[3], scale[3];
		for (int axis = 0; axis < 3; ++axis) {
			const uint8_t *p = positions + 9 * size_t(i) + 3 * axis;
			int32_t fixed = int32_t(p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
			// Extends the sign of the 24-bit value: 0xFFFFFF is 16777215, and taking away 16777216
			// gives -1.
			if (fixed & 0x800000)
				fixed -= 0x1000000;
			position[axis] = float(fixed) * unit;
			// Maps the byte to 0..1, centres it and undoes a 0.15 scale, so 255 becomes about 3.33
			// and 0 about -3.33.
			dc[axis] = float((colors[3 * size_t(i) + axis] / 255.0 - 0.5) / 0.15);
			if (!std::isfinite(position[axis]) || !std::isfinite(dc[axis]))
				return ErrorResult(AtIndex("Non-finite SPZ position/DC color at source record ", i));
			// Scales are stored as logarithms in steps of 1/16 from -10: byte 160 gives exponent
			// 0, and byte 255 gives 5.9375.
			if (!ExponentialScale(float(scales[3 * size_t(i) + axis]) * 0.0625f - 10.f, scale[axis]))
				return ErrorResult(AtIndex("Invalid SPZ exponential scale at source record ", i));
		}
		const float opacity = float(alphas[i]) / 255.f;
		if (!std::isfinite(opacity) || opacity > 1.f)
			return ErrorResult(AtIndex("Invalid SPZ alpha at source record ", i));
		float rotation[4];
		const uint8_t *packed = rotations + header.rotation_bytes * size_t(i);
		if (!DecodeSPZQuaternion(header.version, packed, rotation))
			return ErrorResult(AtIndex("Zero/invalid SPZ quaternion at source record ", i));
		// The source box takes in every point, while the retained box grows only with the kept
		// ones; FinishImport receives both.
		source.Add(position[0], position[1], position[2]);
		if (!pick.Keeps(i))
			continue;
		// A base record is 16 floats, and it goes to the output slot, which falls behind the
		// source index once points are skipped.
		StoreBaseRecord(&out.base[pick.slot * 16], position, opacity, scale, rotation, dc);
		// Coefficient-major: coefficient k of a point is bytes 3k to 3k + 2 of its share.
		const uint8_t *coded = sh + header.sh_bytes * size_t(i);
		float *coefficients = out.sh.data() + pick.slot * kept * 4;
		for (uint32_t k = 0; k < kept; ++k)
			for (uint32_t c = 0; c < 3; ++c) {
				// Byte 128 is zero, 0 is -1 and 255 is about 0.992.
				const float value = (float(coded[3 * k + c]) - 128.f) / 128.f;
				if (!std::isfinite(value))
					return ErrorResult(AtIndex("Non-finite SPZ SH coefficient at source record ", i));
				coefficients[k * 4 + c] = value;
			}
		retained.Add(position[0], position[1], position[2]);
		// Moves on to the next slot only once the base record and coefficients of this one are
		// written.
		pick.Advance();
	}
	// Frees the inflated bytes before the finishing step to lower peak memory. The array pointers
	// set up above dangle from here on.
	payload.reset();
	return FinishImport(std::move(out), pick, source, retained, options.normalize,
	                    "Internal midpoint selection did not retain the requested SPZ count");
}

GaussianSplatDataResult ImportGaussianSplatSPZFromFile(const char *path, const GaussianSplatImportOptions &options) {
	return ImportFile(path, options, ImportGaussianSplatSPZ);
}

} // namespace qv
