// Block compression of whole images: BC6H and BC7 from 8-bit RGB and RGBA and from float RGBA.
#include "platform/kit/src/bimg/block_encoders.h"

#include <bimg/encode.h>

#include <algorithm>
#include <cstring>

namespace bimg {

namespace {

// Channel c of pixel (x, y) as a float: bytes as 0 to 255, floats as they are; alpha 255 (or 1) for RGB8.
struct SourcePixels {
	const uint8_t *data;
	TextureFormat::Enum format;
	uint32_t width;

	void read(uint32_t x, uint32_t y, float (&rgba)[4]) const {
		size_t pixel = size_t(y) * width + x;
		switch (format) {
		case TextureFormat::RGB8:
			for (int c = 0; c < 3; ++c)
				rgba[c] = data[pixel * 3 + c];
			rgba[3] = 255.f;
			break;
		case TextureFormat::RGBA8:
			for (int c = 0; c < 4; ++c)
				rgba[c] = data[pixel * 4 + c];
			break;
		default:
			std::memcpy(rgba, data + pixel * 16, 16);
			break;
		}
	}
};

bool is_source_format(TextureFormat::Enum format) {
	return format == TextureFormat::RGB8 || format == TextureFormat::RGBA8 || format == TextureFormat::RGBA32F;
}

} // namespace

ImageContainer *imageEncode(bx::AllocatorI *allocator, TextureFormat::Enum format, Quality::Enum quality,
                            const ImageContainer &input) {
	if (!allocator || (format != TextureFormat::BC6H && format != TextureFormat::BC7) ||
	    !is_source_format(input.m_format) || !input.m_data)
		return nullptr;
	// One 2D image: the encoders walk a single surface.
	if (input.m_width < 1 || input.m_height < 1 || input.m_width > UINT16_MAX || input.m_height > UINT16_MAX ||
	    input.m_depth > 1 || input.m_numLayers > 1 || input.m_cubeMap || input.m_numMips > 1)
		return nullptr;
	const uint32_t width = input.m_width, height = input.m_height;
	if (input.m_size < imageGetSize(input.m_format, uint16_t(width), uint16_t(height), 1, false, false, 1))
		return nullptr;
	ImageContainer *output =
	    imageAlloc(allocator, format, uint16_t(width), uint16_t(height), 1, 1, false, false, nullptr);
	if (!output)
		return nullptr;
	output->m_hasAlpha = input.m_hasAlpha;
	output->m_srgb = input.m_srgb;

	const int refinements = quality == Quality::Fastest ? 0 : 2;
	const bool hdr = input.m_format == TextureFormat::RGBA32F;
	const SourcePixels source{static_cast<const uint8_t *>(input.m_data), input.m_format, width};
	auto *out = static_cast<uint8_t *>(output->m_data);
	const uint32_t blocks_x = (width + 3) / 4, blocks_y = (height + 3) / 4;
	for (uint32_t by = 0; by < blocks_y; ++by)
		for (uint32_t bx = 0; bx < blocks_x; ++bx) {
			float rgba[16][4];
			for (int p = 0; p < 16; ++p) // a block past the edge repeats the edge pixels
				source.read(std::min(bx * 4 + p % 4, width - 1), std::min(by * 4 + p / 4, height - 1), rgba[p]);
			uint8_t(&block)[16] = *reinterpret_cast<uint8_t(*)[16]>(out + (size_t(by) * blocks_x + bx) * 16);
			if (format == TextureFormat::BC7) {
				if (hdr)
					for (auto &px : rgba)
						for (float &v : px) // NaN to 0
							v = v > 0.f ? std::min(v, 1.f) * 255.f : 0.f;
				block::encode_bc7_block(rgba, refinements, block);
			} else {
				float rgb[16][3];
				for (int p = 0; p < 16; ++p)
					for (int c = 0; c < 3; ++c)
						rgb[p][c] = hdr ? rgba[p][c] : rgba[p][c] / 255.f;
				block::encode_bc6h_block(rgb, refinements, block);
			}
		}
	return output;
}

} // namespace bimg
