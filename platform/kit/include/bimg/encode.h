// Encoding containers to compressed formats and writing DDS files.
#pragma once
#include <bimg/bimg.h>
#include <bx/readerwriter.h>

namespace bimg {

struct Quality {
	enum Enum { Default, Highest, Fastest, Count };
};

// Block compression is not available in this build: always null.
ImageContainer *imageEncode(bx::AllocatorI *allocator, TextureFormat::Enum format, Quality::Enum quality,
                            const ImageContainer &input);

// DDS writing is not available in this build: writes nothing, returns 0, err set.
int32_t imageWriteDds(bx::WriterI *writer, ImageContainer &image, const void *data, uint32_t size,
                      bx::Error *err = nullptr);

} // namespace bimg
