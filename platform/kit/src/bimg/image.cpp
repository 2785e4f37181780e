// Image containers and decoding through the kit's picture decoder.
#include <bgfx/bgfx.h>
#include <bimg/decode.h>

#include "platform/kit/picture.h"

#include <cstring>

namespace bimg {

// Creates, fills and frees image containers. A container and its pixels share one allocation, the
// header first, so a single free releases both. imageParse reads the picture's shape, allocates a
// container to match and has the decoder write straight into it; the caller then owns the result
// and gives it back through imageFree.
constexpr size_t kAlign = 16;
// Rounded up to a multiple of 16 so that the pixels after it are aligned too: 40 bytes would
// become 48.
constexpr size_t kHeaderSize = (sizeof(ImageContainer) + kAlign - 1) / kAlign * kAlign;

uint32_t imageGetSize(TextureFormat::Enum format, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap,
                      bool hasMips, uint16_t numLayers) {
	bgfx::TextureInfo info;
	// The format crosses to bgfx by number, so both enums must give a format the same value.
	bgfx::calcTextureSize(info, width, height, depth, cubeMap, hasMips, numLayers, bgfx::TextureFormat::Enum(format));
	return info.storageSize;
}

ImageContainer *imageAlloc(bx::AllocatorI *allocator, TextureFormat::Enum format, uint16_t width, uint16_t height,
                           uint16_t depth, uint16_t numLayers, bool cubeMap, bool hasMips, const void *data) {
	if (!allocator || unsigned(format) >= TextureFormat::Count)
		return nullptr;
	depth = depth ? depth : 1;
	numLayers = numLayers ? numLayers : 1;
	bgfx::TextureInfo info;
	bgfx::calcTextureSize(info, width, height, depth, cubeMap, hasMips, numLayers, bgfx::TextureFormat::Enum(format));
	uint32_t size = info.storageSize;
	if (size == UINT32_MAX)
		return nullptr;
	auto *block = static_cast<uint8_t *>(bx::alloc(allocator, kHeaderSize + size, kAlign));
	if (!block)
		return nullptr;
	auto *image = reinterpret_cast<ImageContainer *>(block);
	*image = {};
	image->m_allocator = allocator;
	// Points into the same block, so it must not be freed by itself.
	image->m_data = block + kHeaderSize;
	image->m_format = format;
	image->m_orientation = Orientation::R0;
	image->m_size = size;
	image->m_width = width;
	image->m_height = height;
	image->m_depth = depth;
	image->m_numLayers = numLayers;
	image->m_numMips = info.numMips;
	// Only a default; imageParse replaces it with what the picture's header says.
	image->m_hasAlpha = true;
	image->m_cubeMap = cubeMap;
	// Without data the pixels are left for the caller to fill; with it, data must hold at least
	// size bytes.
	if (data)
		std::memcpy(image->m_data, data, size);
	return image;
}

void imageFree(ImageContainer *container) {
	// The allocator is kept in the container, and the alignment must be the one imageAlloc used.
	if (container)
		bx::free(container->m_allocator, container, kAlign);
}

ImageContainer *imageParse(bx::AllocatorI *allocator, const void *data, uint32_t size, TextureFormat::Enum format,
                           bx::Error *err) {
	auto fail = [err](const char *message) -> ImageContainer * {
		if (err)
			err->setError(1, message);
		return nullptr;
	};
	if (!allocator || !data || size == 0)
		return fail("no image data");
	qv::kit::PictureInfo info;
	if (!qv::kit::ReadPictureInfo(data, size, info))
		return fail("the image could not be decoded");
	TextureFormat::Enum decoded =
	    info.pixels == qv::kit::PicturePixels::RGBA32F ? TextureFormat::RGBA32F : TextureFormat::RGBA8;
	// Count means the caller accepts whatever the picture decodes to; no conversion is done here.
	if (format != TextureFormat::Count && format != decoded)
		return fail("the image cannot be converted to that format");
	ImageContainer *image =
	    imageAlloc(allocator, decoded, uint16_t(info.width), uint16_t(info.height), 1, 1, false, false);
	if (!image)
		return fail("out of memory");
	// The sizes are compared before decoding because the decoder writes info.size bytes into the
	// container.
	if (image->m_size != info.size || !qv::kit::DecodePicture(data, size, info, image->m_data)) {
		imageFree(image);
		return fail("the image could not be decoded");
	}
	image->m_hasAlpha = info.has_alpha;
	return image;
}

} // namespace bimg
