// TGA, BMP and GIF (first frame) through the kit's own stb_image build (stb_image.c).
#include "platform/kit/src/bimg/codecs.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>

namespace qv::kit {
namespace {

// The most pixels one byte of each format's coding can stand for: run-length packets of two bytes for 128
// pixels (TGA), one bit a pixel (BMP), LZW codes of up to 4096 pixels (GIF).
uint64_t pixels_per_byte(PictureCodec codec) {
	switch (codec) {
	case PictureCodec::BMP: return 8;
	case PictureCodec::GIF: return 4096;
	default: return 64;
	}
}

} // namespace

bool ReadStbInfo(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, std::string *error) {
	int width = 0, height = 0, channels = 0;
	if (size > INT_MAX || !stbi_info_from_memory(data, int(size), &width, &height, &channels))
		return PictureFailure(error, "not a picture in a format decoded here");
	info.width = uint32_t(width);
	info.height = uint32_t(height);
	info.pixels = PicturePixels::RGBA8;
	info.has_alpha = channels == 2 || channels == 4;
	uint64_t ratio = pixels_per_byte(info.codec);
	least_bytes = (uint64_t(info.width) * info.height + ratio - 1) / ratio;
	return true;
}

bool DecodeStb(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error) {
	int width = 0, height = 0, channels = 0;
	void *decoded = nullptr;
	if (size <= INT_MAX)
		decoded = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
	if (!decoded) {
		const char *reason = size <= INT_MAX ? stbi_failure_reason() : nullptr;
		return PictureFailure(error, std::string("the picture could not be decoded: ") + (reason ? reason : "too large"));
	}
	bool same = uint32_t(width) == info.width && uint32_t(height) == info.height;
	if (same)
		std::memcpy(pixels, decoded, info.size);
	stbi_image_free(decoded);
	return same || PictureFailure(error, "not the picture whose header was read");
}

} // namespace qv::kit
