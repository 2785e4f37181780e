// PSD's composited image, 8 or 16 bits of RGB with an optional alpha channel, raw or PackBits-coded. Read here
// rather than by stb_image, whose un-matting of damaged alpha converts out-of-range floats.
#include "platform/kit/src/bimg/codecs.h"

#include <algorithm>
#include <cstring>

namespace qv::kit {
namespace {

// A cursor over the file in memory. The rule is that at stays at or below size, so size - at
// cannot wrap; code that moves at must first check that the bytes are there.
struct PsdReader {
	const uint8_t *data;
	size_t size;
	size_t at;

	// Takes 64 bits so that a large section length or table size is compared before it is
	// narrowed. A refused skip leaves at where it was.
	bool skip(uint64_t count) {
		if (count > size - at)
			return false;
		at += size_t(count);
		return true;
	}
	bool u16(uint32_t &value) {
		if (size - at < 2)
			return false;
		value = uint32_t(data[at]) << 8 | data[at + 1];
		at += 2;
		return true;
	}
	// Big-endian, from two halves: the bytes 00 01 00 02 give 1 << 16 | 2 = 65538. If the second
	// half is missing, at has already moved past the first, so a caller must give up on failure.
	bool u32(uint32_t &value) {
		uint32_t high = 0, low = 0;
		if (!u16(high) || !u16(low))
			return false;
		value = high << 16 | low;
		return true;
	}
};

struct PsdHeader {
	uint32_t channels, height, width, depth, compression;
};

// Reads up to the image data; the reader is left at its first byte.
bool read_header(PsdReader &in, PsdHeader &header, std::string *error) {
	uint32_t version = 0, mode = 0, length = 0;
	// The chain stops at the first short read, and its order is the order of the fields in the
	// file. The skips pass over the signature and the reserved bytes.
	if (!in.skip(4) || !in.u16(version) || !in.skip(6) || !in.u16(header.channels) || !in.u32(header.height) ||
	    !in.u32(header.width) || !in.u16(header.depth) || !in.u16(mode))
		return PictureFailure(error, "PSD: truncated header");
	if (version != 1)
		return PictureFailure(error, "PSD: unsupported version " + std::to_string(version));
	if (header.channels < 1 || header.channels > 56)
		return PictureFailure(error, "PSD: invalid channel count " + std::to_string(header.channels));
	if (header.depth != 8 && header.depth != 16)
		return PictureFailure(error, "PSD: unsupported depth " + std::to_string(header.depth));
	if (mode != 3)
		return PictureFailure(error, "PSD: not an RGB picture");
	// Each of the three sections is a 32-bit length and then that many bytes, so they can be
	// stepped over without being understood.
	for (int section = 0; section < 3; ++section) // colour mode data, image resources, layers and masks
		if (!in.u32(length) || !in.skip(length))
			return PictureFailure(error, "PSD: truncated section");
	if (!in.u16(header.compression))
		return PictureFailure(error, "PSD: truncated header");
	// 0 is raw and 1 is PackBits. PackBits is taken with 8 bits only, because unpack_channel
	// stores each byte as a whole sample.
	if (header.compression > 1 || (header.compression == 1 && header.depth != 8))
		return PictureFailure(error, "PSD: unsupported compression " + std::to_string(header.compression));
	return true;
}

// One channel's PackBits stream into every fourth byte of out.
bool unpack_channel(PsdReader &in, uint8_t *out, size_t count) {
	// Counts pixels over the whole channel, not per row, so the table of row lengths is not needed
	// here.
	size_t done = 0;
	while (done < count) {
		if (in.at == in.size)
			return false;
		uint8_t n = in.data[in.at++];
		// In PackBits 128 is a no-op: it uses up its own byte and produces nothing.
		if (n == 128)
			continue;
		// Below 128, n + 1 literal bytes follow: 2 copies three. Above 128, the next byte is
		// repeated 257 - n times: 254 repeats it three times.
		size_t run = n < 128 ? size_t(n) + 1 : 257 - size_t(n);
		bool literal = n < 128;
		// A run that would pass the end of the channel fails instead of being cut short. The input
		// must hold the whole literal, or the one byte to repeat.
		if (run > count - done || in.size - in.at < (literal ? run : 1))
			return false;
		for (size_t i = 0; i < run; ++i, ++done)
			out[done * 4] = in.data[in.at + (literal ? i : 0)];
		in.at += literal ? run : 1;
	}
	return true;
}

} // namespace

// Stops at the image data without looking at it, so a file whose pixels are cut off passes here
// and fails in DecodePsd.
bool ReadPsdInfo(const uint8_t *data, size_t size, PictureInfo &info, std::string *error) {
	PsdReader in{data, size, 0};
	PsdHeader header{};
	if (!read_header(in, header, error))
		return false;
	info.width = header.width;
	info.height = header.height;
	info.pixels = PicturePixels::RGBA8;
	info.has_alpha = header.channels >= 4;
	return true;
}

// pixels must have room for info.width * info.height * 4 bytes. The header is parsed again and
// compared with info before the first write, since the loops below run by the header's size.
bool DecodePsd(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error) {
	PsdReader in{data, size, 0};
	PsdHeader header{};
	if (!read_header(in, header, error))
		return false;
	if (header.width != info.width || header.height != info.height)
		return PictureFailure(error, "PSD: not the picture whose header was read");
	auto *out = static_cast<uint8_t *>(pixels);
	size_t count = size_t(header.width) * header.height;
	uint32_t used = std::min<uint32_t>(header.channels, 4);
	// The table has two bytes for each row of each channel, extra channels included: 100 rows of 3
	// channels take 600 bytes.
	if (header.compression == 1 && !in.skip(uint64_t(header.height) * header.channels * 2)) // row byte counts
		return PictureFailure(error, "PSD: truncated image data");
	// The file stores whole channels one after another, so they must be read in this order; plane
	// picks the channel's byte within each RGBA pixel.
	for (uint32_t channel = 0; channel < 4; ++channel) {
		uint8_t *plane = out + channel;
		// A missing colour channel becomes 0 and a missing alpha opaque: a one-channel file gives
		// red only, with alpha 255.
		if (channel >= used) {
			for (size_t i = 0; i < count; ++i)
				plane[i * 4] = channel == 3 ? 255 : 0;
		} else if (header.compression == 1) {
			if (!unpack_channel(in, plane, count))
				return PictureFailure(error, "PSD: damaged image data");
		} else {
			size_t bytes = header.depth / 8;
			// Dividing what is left, rather than multiplying count, keeps the test from
			// overflowing.
			if ((size - in.at) / bytes < count)
				return PictureFailure(error, "PSD: truncated image data");
			for (size_t i = 0; i < count; ++i)
				plane[i * 4] = data[in.at + i * bytes]; // 16 bits: the high byte
			in.at += count * bytes;
		}
	}
	// Photoshop mattes the composite of a picture with alpha against white: undo it.
	if (header.channels >= 4)
		for (size_t i = 0; i < count; ++i) {
			// Alpha 0 would divide by zero, and alpha 255 leaves the colour as it is.
			uint8_t *p = out + i * 4;
			if (p[3] == 0 || p[3] == 255)
				continue;
			// With alpha 128, a stored 191 gives 255 - 64 * 255 / 128 = 128. A stored 100, too
			// dark for that alpha, gives 255 - 308 = -53, which is clamped to 0.
			for (int c = 0; c < 3; ++c)
				p[c] = uint8_t(std::max(0, 255 - (255 - p[c]) * 255 / p[3]));
		}
	return true;
}

} // namespace qv::kit
