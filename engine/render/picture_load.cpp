// Loading pictures: the raw file's bytes go to the kit's bounded picture decoder, whose result is turned into
// 8-bit RGBA.
#include "engine/render/picture_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/file.h"
#include "foundation/profiler.h"
#include "foundation/string.h"
#include "platform/kit/picture.h"

namespace qv {

namespace {

std::vector<uint8_t> read_to_end(File file) {
	std::vector<uint8_t> bytes;
	constexpr size_t kChunk = 1 << 16;
	for (;;) {
		const size_t at = bytes.size();
		bytes.resize(at + kChunk);
		const size_t got = Read(file, bytes.data() + at, kChunk);
		bytes.resize(at + got);
		if (got < kChunk)
			return bytes;
	}
}

// Linear floats to bytes as 8-bit loaders take HDR files: colour through gamma 2.2, alpha as it is.
uint8_t byte_of(float value, bool colour) {
	float z = (colour ? std::pow(std::max(value, 0.f), 1.f / 2.2f) : value) * 255.f + 0.5f;
	return uint8_t(z > 0.f ? std::min(z, 255.f) : 0.f); // NaN gives 0
}

} // namespace

bool load_STB_picture(Picture &picture, const char *path) {
	ProfilerPerfSection profile("load_STB_picture", or_empty(path));
	const File file = Open(path);
	bool loaded = false;
	if (IsValid(file)) {
		const std::vector<uint8_t> bytes = read_to_end(file);
		kit::PictureInfo info;
		// Sides are 16-bit here: a larger picture could not be held, whatever the decoder allows.
		if (kit::ReadPictureInfo(bytes.data(), bytes.size(), info) && info.width <= UINT16_MAX &&
		    info.height <= UINT16_MAX) {
			std::vector<uint8_t> pixels(info.size);
			if (kit::DecodePicture(bytes.data(), bytes.size(), info, pixels.data())) {
				if (info.pixels == kit::PicturePixels::RGBA32F) {
					const size_t values = size_t(info.width) * info.height * 4;
					for (size_t i = 0; i < values; ++i) { // in place: byte i lies before float i + 1
						float value;
						std::memcpy(&value, &pixels[i * 4], 4);
						pixels[i] = byte_of(value, i % 4 != 3);
					}
				}
				picture.CopyData(pixels.data(), uint16_t(info.width), uint16_t(info.height), PF_RGBA32);
				loaded = true;
			}
		}
	}
	Close(file); // an invalid file too
	return loaded;
}

bool LoadPicture(Picture &picture, const char *path) { return load_STB_picture(picture, path); }
bool LoadJPG(Picture &picture, const char *path) { return load_STB_picture(picture, path); }
bool LoadPNG(Picture &picture, const char *path) { return load_STB_picture(picture, path); }
bool LoadGIF(Picture &picture, const char *path) { return load_STB_picture(picture, path); }
bool LoadPSD(Picture &picture, const char *path) { return load_STB_picture(picture, path); }
bool LoadTGA(Picture &picture, const char *path) { return load_STB_picture(picture, path); }
bool LoadBMP(Picture &picture, const char *path) { return load_STB_picture(picture, path); }

} // namespace qv
