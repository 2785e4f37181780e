// Image containers, decoding through stb_image, and the encoders this build lacks.
#include <bgfx/bgfx.h>
#include <bimg/decode.h>
#include <bimg/encode.h>

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace bimg {

constexpr size_t kAlign = 16;
constexpr size_t kHeaderSize = (sizeof(ImageContainer) + kAlign - 1) / kAlign * kAlign;

uint32_t imageGetSize(TextureFormat::Enum format, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap,
                      bool hasMips, uint16_t numLayers) {
	bgfx::TextureInfo info;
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
	image->m_data = block + kHeaderSize;
	image->m_format = format;
	image->m_orientation = Orientation::R0;
	image->m_size = size;
	image->m_width = width;
	image->m_height = height;
	image->m_depth = depth;
	image->m_numLayers = numLayers;
	image->m_numMips = info.numMips;
	image->m_hasAlpha = true;
	image->m_cubeMap = cubeMap;
	if (data)
		std::memcpy(image->m_data, data, size);
	return image;
}

void imageFree(ImageContainer *container) {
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
	if (!allocator || !data || size == 0 || size > INT_MAX)
		return fail("no image data");
	auto *bytes = static_cast<const stbi_uc *>(data);
	int len = int(size), width = 0, height = 0, channels = 0;
	bool hdr = stbi_is_hdr_from_memory(bytes, len);
	void *pixels = hdr ? static_cast<void *>(stbi_loadf_from_memory(bytes, len, &width, &height, &channels, 4))
	                   : static_cast<void *>(stbi_load_from_memory(bytes, len, &width, &height, &channels, 4));
	if (!pixels)
		return fail("the image could not be decoded");
	TextureFormat::Enum decoded = hdr ? TextureFormat::RGBA32F : TextureFormat::RGBA8;
	ImageContainer *image = nullptr;
	if (width < 1 || height < 1 || width > UINT16_MAX || height > UINT16_MAX)
		fail("the image is too large");
	else if (format != TextureFormat::Count && format != decoded)
		fail("the image cannot be converted to that format");
	else if (!(image = imageAlloc(allocator, decoded, uint16_t(width), uint16_t(height), 1, 1, false, false, pixels)))
		fail("out of memory");
	else
		image->m_hasAlpha = channels == 2 || channels == 4;
	stbi_image_free(pixels);
	return image;
}

ImageContainer *imageEncode(bx::AllocatorI *allocator, TextureFormat::Enum format, Quality::Enum quality,
                            const ImageContainer &input) {
	return nullptr;
}

int32_t imageWriteDds(bx::WriterI *writer, ImageContainer &image, const void *data, uint32_t size, bx::Error *err) {
	if (err)
		err->setError(1, "DDS writing is not available in this build");
	return 0;
}

} // namespace bimg
