// The picture decoder's front: the format from the first bytes, the header, the limits, then the decoder.
#include "platform/kit/src/bimg/codecs.h"

#include <cstring>

namespace qv::kit {
namespace {

bool starts_with(const uint8_t *data, size_t size, const char *magic, size_t length) {
	return size >= length && std::memcmp(data, magic, length) == 0;
}

// TGA has no magic: what no other format claims is tried as TGA, whose header test needs its second byte to
// be 0 or 1, which no other format's magic has.
PictureCodec codec_of(const uint8_t *data, size_t size) {
	if (starts_with(data, size, "\x89PNG\r\n\x1a\n", 8))
		return PictureCodec::PNG;
	if (starts_with(data, size, "\xff\xd8\xff", 3))
		return PictureCodec::JPEG;
	if (starts_with(data, size, "GIF8", 4))
		return PictureCodec::GIF;
	if (starts_with(data, size, "BM", 2))
		return PictureCodec::BMP;
	if (starts_with(data, size, "8BPS", 4))
		return PictureCodec::PSD;
	if (starts_with(data, size, "#?RADIANCE\n", 11) || starts_with(data, size, "#?RGBE\n", 7))
		return PictureCodec::HDR;
	return PictureCodec::TGA;
}

} // namespace

bool ReadPictureInfo(const void *data, size_t size, PictureInfo &info, std::string *error) {
	if (!data || size == 0)
		return PictureFailure(error, "no picture data");
	auto *bytes = static_cast<const uint8_t *>(data);
	PictureInfo read{};
	read.codec = codec_of(bytes, size);
	uint64_t least_bytes = 0;
	bool known = false;
	switch (read.codec) {
	case PictureCodec::PNG: known = ReadPngInfo(bytes, size, read, least_bytes, error); break;
	case PictureCodec::JPEG: known = ReadJpegInfo(bytes, size, read, least_bytes, error); break;
	case PictureCodec::PSD:
		// PackBits: two bytes stand for at most 128 pixels of one channel.
		known = ReadPsdInfo(bytes, size, read, error);
		least_bytes = (uint64_t(read.width) * read.height + 63) / 64;
		break;
	case PictureCodec::HDR:
		// Runs: two bytes stand for at most 127 values of one of a pixel's four bytes.
		known = ReadHdrInfo(bytes, size, read, error);
		least_bytes = (uint64_t(read.width) * read.height + 31) / 32;
		break;
	default: known = ReadStbInfo(bytes, size, read, least_bytes, error); break;
	}
	if (!known)
		return false;
	if (read.width == 0 || read.height == 0)
		return PictureFailure(error, "the picture has no pixels");
	if (read.width > kMaxPictureSide || read.height > kMaxPictureSide)
		return PictureFailure(error, "the picture is " + std::to_string(read.width) + "x" +
		                                 std::to_string(read.height) + ", beyond the texture limit of " +
		                                 std::to_string(kMaxPictureSide));
	if (least_bytes > size)
		return PictureFailure(error, "the picture declares " + std::to_string(read.width) + "x" +
		                                 std::to_string(read.height) + " pixels, more than its " +
		                                 std::to_string(size) + " bytes can hold");
	read.size = size_t(read.width) * read.height * (read.pixels == PicturePixels::RGBA32F ? 16 : 4);
	info = read;
	return true;
}

bool DecodePicture(const void *data, size_t size, const PictureInfo &info, void *pixels, std::string *error) {
	if (!data || size == 0 || !pixels)
		return PictureFailure(error, "no picture data");
	auto *bytes = static_cast<const uint8_t *>(data);
	if (codec_of(bytes, size) != info.codec)
		return PictureFailure(error, "not the picture whose header was read");
	switch (info.codec) {
	case PictureCodec::PNG: return DecodePng(bytes, size, info, pixels, error);
	case PictureCodec::JPEG: return DecodeJpeg(bytes, size, info, pixels, error);
	case PictureCodec::PSD: return DecodePsd(bytes, size, info, pixels, error);
	case PictureCodec::HDR: return DecodeHdr(bytes, size, info, pixels, error);
	default: return DecodeStb(bytes, size, info, pixels, error);
	}
}

} // namespace qv::kit
