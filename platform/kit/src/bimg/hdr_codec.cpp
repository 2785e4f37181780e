// Radiance HDR: RGBE pixels, each scanline flat or in the run-length form, top row first (-Y h +X w). Read
// here rather than by stb_image, whose run-length reader loops forever on a zero count at the end of a file.
#include "platform/kit/src/bimg/codecs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv::kit {
namespace {

// Turns a Radiance file into float RGBA in two calls that both parse the header from scratch.
// ReadHdrInfo reports the shape so that the caller can provide the pixels; DecodeHdr checks that
// the shape still matches, then expands one scanline at a time into a scratch row of RGBE bytes
// and converts that row to floats. The read offset never passes the end of the data, which keeps
// every size - at from wrapping.
struct HdrHeader {
	uint32_t width, height;
	size_t data; // offset of the first scanline
};

// The next line without its newline; false at the end of the data.
bool next_line(const uint8_t *data, size_t size, size_t &at, std::string &line) {
	if (at >= size)
		return false;
	const void *end = std::memchr(data + at, '\n', size - at);
	if (!end)
		return false;
	size_t stop = size_t(static_cast<const uint8_t *>(end) - data);
	line.assign(reinterpret_cast<const char *>(data + at), stop - at);
	at = stop + 1;
	return true;
}

// A decimal number of 1 to 5 digits followed by a space or the end.
bool read_side(const std::string &text, size_t &at, uint32_t &value) {
	// The loop takes a sixth digit so that the return can refuse it: 100000 fails instead of being
	// read as 10000. What follows the digits is left to the caller to check.
	size_t start = at;
	value = 0;
	while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6)
		value = value * 10 + uint32_t(text[at++] - '0');
	return at > start && at - start < 6;
}

bool read_header(const uint8_t *data, size_t size, HdrHeader &header, std::string *error) {
	size_t at = 0;
	std::string line;
	if (!next_line(data, size, at, line) || (line != "#?RADIANCE" && line != "#?RGBE"))
		return PictureFailure(error, "HDR: not a Radiance picture");
	bool rgbe = false;
	for (;;) {
		// Lines other than the format are skipped, and an empty line ends the header.
		if (!next_line(data, size, at, line))
			return PictureFailure(error, "HDR: truncated header");
		if (line.empty())
			break;
		if (line == "FORMAT=32-bit_rle_rgbe")
			rgbe = true;
	}
	if (!rgbe)
		return PictureFailure(error, "HDR: not in the 32-bit RGBE format");
	size_t pos = 3;
	// The order of the tests matters, as each one starts where the last left pos: for "-Y 480 +X
	// 640" it goes 3, 6, 10, 13, and 13 is the line's length, so nothing trails.
	if (!next_line(data, size, at, line) || line.compare(0, 3, "-Y ") != 0 || !read_side(line, pos, header.height) ||
	    line.compare(pos, 4, " +X ") != 0 || !read_side(line, pos += 4, header.width) || pos != line.size())
		return PictureFailure(error, "HDR: unsupported resolution line");
	header.data = at;
	return true;
}

void rgbe_to_float(const uint8_t *rgbe, float *out) {
	// The exponent is biased by 128, and 8 more makes the bytes fractions of 256: 128, 64, 0 with
	// exponent 129 gives 1, 0.5, 0. Exponent 0 is black.
	float scale = rgbe[3] ? std::ldexp(1.0f, int(rgbe[3]) - (128 + 8)) : 0.0f;
	for (int c = 0; c < 3; ++c)
		out[c] = rgbe[c] * scale;
	out[3] = 1.0f;
}

} // namespace

bool ReadHdrInfo(const uint8_t *data, size_t size, PictureInfo &info, std::string *error) {
	HdrHeader header{};
	if (!read_header(data, size, header, error))
		return false;
	info.width = header.width;
	info.height = header.height;
	info.pixels = PicturePixels::RGBA32F;
	info.has_alpha = false;
	return true;
}

// pixels must hold four floats for each pixel of info. On a failure part way, the rows already
// converted stay in it.
bool DecodeHdr(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error) {
	HdrHeader header{};
	if (!read_header(data, size, header, error))
		return false;
	if (header.width != info.width || header.height != info.height)
		return PictureFailure(error, "HDR: not the picture whose header was read");
	uint32_t width = header.width;
	size_t at = header.data;
	auto *out = static_cast<float *>(pixels);
	std::string scanline(size_t(width) * 4, '\0');
	auto *line = reinterpret_cast<uint8_t *>(scanline.data());
	for (uint32_t y = 0; y < header.height; ++y) {
		// Run-length scanlines open with 2, 2 and the width, high byte first, and exist only for
		// widths 8 to 32767; anything else is read as flat.
		bool packed = width >= 8 && width < 32768 && size - at >= 4 && data[at] == 2 && data[at + 1] == 2 &&
		              !(data[at + 2] & 0x80);
		if (packed) {
			if ((uint32_t(data[at + 2]) << 8 | data[at + 3]) != width)
				return PictureFailure(error, "HDR: scanline of the wrong length");
			at += 4;
			// The four bytes of the pixels come as separate planes, each a full width long, and
			// are interleaved again in line.
			for (int c = 0; c < 4; ++c)
				for (uint32_t x = 0; x < width;) {
					if (at >= size)
						return PictureFailure(error, "HDR: truncated scanline");
					uint32_t count = data[at++];
					bool run = count > 128;
					// Above 128 is a run, so 131, 7 means three sevens; 1 to 128 is that many
					// literal bytes.
					count = run ? count - 128 : count;
					// Refusing zero makes x advance on every turn, and the other tests keep the
					// write inside line and the read inside data.
					if (count == 0 || count > width - x || size - at < (run ? 1 : count))
						return PictureFailure(error, "HDR: damaged scanline");
					for (uint32_t i = 0; i < count; ++i)
						line[(x + i) * 4 + c] = data[at + (run ? 0 : i)];
					at += run ? 1 : count;
					x += count;
				}
		} else {
			// Dividing what is left avoids a product that could overflow.
			if ((size - at) / 4 < width)
				return PictureFailure(error, "HDR: truncated scanline");
			std::memcpy(line, data + at, size_t(width) * 4);
			at += size_t(width) * 4;
		}
		for (uint32_t x = 0; x < width; ++x)
			rgbe_to_float(line + x * 4, out + (size_t(y) * width + x) * 4);
	}
	return true;
}

} // namespace qv::kit
