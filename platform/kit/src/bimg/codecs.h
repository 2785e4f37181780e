// The decoders behind qv::kit::ReadPictureInfo and DecodePicture, one per library.
#pragma once
#include "platform/kit/picture.h"

namespace qv::kit {

// Each Read*Info fills info and least_bytes, the smallest file that can code a picture of that shape in its
// format; each Decode* writes info.size bytes of pixels. On failure they set error (when given).
bool ReadPngInfo(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, std::string *error);
bool DecodePng(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error);

bool ReadJpegInfo(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, std::string *error);
bool DecodeJpeg(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error);

bool ReadPsdInfo(const uint8_t *data, size_t size, PictureInfo &info, std::string *error);
bool DecodePsd(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error);

bool ReadHdrInfo(const uint8_t *data, size_t size, PictureInfo &info, std::string *error);
bool DecodeHdr(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error);

// TGA, BMP and GIF; info.codec is set by the caller from the file's first bytes.
bool ReadStbInfo(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, std::string *error);
bool DecodeStb(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error);

inline bool PictureFailure(std::string *error, const std::string &message) {
	if (error)
		*error = message;
	return false;
}

} // namespace qv::kit
