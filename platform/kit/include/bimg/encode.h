// Encoding containers to compressed formats and writing DDS files.
#pragma once
#include <bimg/bimg.h>
#include <bx/readerwriter.h>

namespace bimg {

struct Quality {
	enum Enum : int { Default, Highest, Fastest, Count };
};

// BC6H (signed, mode 11 blocks) or BC7 (mode 6 blocks) of one 2D image in RGB8, RGBA8 or RGBA32F; BC7 takes
// float channels clamped to [0, 1], BC6H takes bytes as n / 255. Fastest fits each block once, the other
// qualities refine the fit. Null for any other format or shape.
ImageContainer *imageEncode(bx::AllocatorI *allocator, TextureFormat::Enum format, Quality::Enum quality,
                            const ImageContainer &input);

// A DDS file of a BC6H or BC7 image: the header with the "DX10" extension, then size bytes of data. Returns
// the bytes written; 0 with err set, and nothing written, for another format or no writer.
int32_t imageWriteDds(bx::WriterI *writer, const ImageContainer &image, const void *data, uint32_t size,
                      bx::Error *err = nullptr);

} // namespace bimg
