// The kit's image library: decoded image containers.
#pragma once
#include <bimg/texture_format_list.h>
#include <bx/allocator.h>

namespace bimg {

struct TextureFormat {
	enum Enum : int {
#define QV_KIT_FORMAT_ENUM(name) name,
		QV_KIT_TEXTURE_FORMATS(QV_KIT_FORMAT_ENUM)
#undef QV_KIT_FORMAT_ENUM
		    Count
	};
};

struct Orientation {
	enum Enum : int { R0, R90, R180, R270, HFlip, HFlipR90, HFlipR270, VFlip };
};

// One allocation holds the container and its pixels; imageFree releases it through m_allocator.
struct ImageContainer {
	bx::AllocatorI *m_allocator;
	void *m_data;
	TextureFormat::Enum m_format;
	Orientation::Enum m_orientation;
	uint32_t m_size;
	uint32_t m_offset;
	uint32_t m_width;
	uint32_t m_height;
	uint32_t m_depth;
	uint16_t m_numLayers;
	uint8_t m_numMips;
	bool m_hasAlpha;
	bool m_cubeMap;
	bool m_ktx;
	bool m_ktxLE;
	bool m_pvr3;
	bool m_srgb;
};

// Bytes of one image of the given shape, all mips, layers and faces.
uint32_t imageGetSize(TextureFormat::Enum format, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap,
                      bool hasMips, uint16_t numLayers);

// A container for an image of that shape; data (may be null) is copied in.
ImageContainer *imageAlloc(bx::AllocatorI *allocator, TextureFormat::Enum format, uint16_t width, uint16_t height,
                           uint16_t depth, uint16_t numLayers, bool cubeMap, bool hasMips, const void *data = nullptr);

void imageFree(ImageContainer *container);

} // namespace bimg
