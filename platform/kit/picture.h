// Decoding picture files from memory, for bimg::imageParse and the engine's picture loaders.
//
// One unit decodes every picture the engine reads: PNG through libpng, JPEG through libjpeg-turbo, PSD (the
// composited RGB image) and HDR (Radiance RGBE) by readers of their own, and TGA, BMP and GIF (first frame)
// through stb_image; no other format is decoded. Decoding is two steps:
//
//   qv::kit::PictureInfo info;
//   if (!qv::kit::ReadPictureInfo(bytes, size, info, &error)) ...   // header only, no pixel decoded
//   std::vector<uint8_t> pixels(info.size);                          // or any block of info.size bytes
//   if (!qv::kit::DecodePicture(bytes, size, info, pixels.data(), &error)) ...
//
// ReadPictureInfo refuses, before any decoding, a picture whose side is 0 or above kMaxPictureSide (the kit's
// texture limit) and one whose file is too small to hold that many pixels in its format's coding, so what a
// decode allocates and costs is bounded by the bytes given. Pixels come out top row first, RGBA8 for every
// 8-bit format (16-bit PNG and PSD are reduced to 8 bits, grey and palette expanded, missing alpha 255) and
// RGBA32F for HDR (alpha 1). Both calls are thread-safe and report failures through error (when given).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::kit {

// The largest width or height a picture may have.
constexpr uint32_t kMaxPictureSide = 16384;

enum class PictureCodec : uint8_t { PNG, JPEG, TGA, BMP, PSD, GIF, HDR };
enum class PicturePixels : uint8_t { RGBA8, RGBA32F };

struct PictureInfo {
	PictureCodec codec;
	PicturePixels pixels;
	uint32_t width;
	uint32_t height;
	bool has_alpha; // the file carries an alpha channel or a transparent colour
	size_t size;    // bytes DecodePicture writes: width × height × 4 (RGBA8) or × 16 (RGBA32F)
};

bool ReadPictureInfo(const void *data, size_t size, PictureInfo &info, std::string *error = nullptr);

// Decodes the picture ReadPictureInfo described (the same bytes) into pixels, info.size bytes.
bool DecodePicture(const void *data, size_t size, const PictureInfo &info, void *pixels,
                   std::string *error = nullptr);

} // namespace qv::kit
