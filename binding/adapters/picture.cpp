/*
 * Pixels at a raw address pass through a temporary buffer, and CopyData runs only once the whole
 * range was read; PictureFromMemory takes the same path from an empty picture.
 */
#include "binding/adapters/picture.h"

#include <vector>

#include "binding/adapters/memory.h"

namespace qv::bind {

Picture PictureFromMemory(const void *data, uint16_t width, uint16_t height, PictureFormat format) {
	Picture picture;
	CopyPictureFromMemory(picture, data, width, height, format);
	return picture;
}

void CopyPictureFromMemory(Picture &picture, const void *data, uint16_t width, uint16_t height, PictureFormat format) {
	std::vector<char> pixels;
	// Widening width first keeps the product out of int: 65535 * 65535 is 4294836225, above the
	// int maximum.
	if (CopyOwnMemory(reinterpret_cast<uintptr_t>(data), size_t(width) * height * size_of(format), pixels))
		picture.CopyData(pixels.data(), width, height, format);
}

intptr_t GetPictureDataAddress(const Picture &picture) { return reinterpret_cast<intptr_t>(picture.GetData()); }

} // namespace qv::bind
