// Decoding image files into containers.
#pragma once
#include <bimg/bimg.h>

namespace bimg {

// Decodes PNG, JPEG, TGA, BMP, PSD, GIF and HDR (platform/kit/picture.h): 8-bit files as RGBA8, HDR as
// RGBA32F; pictures beyond the kit's texture limit are refused before decoding.
// format Count keeps the decoded format; any other format must match it. Null on failure.
ImageContainer *imageParse(bx::AllocatorI *allocator, const void *data, uint32_t size,
                           TextureFormat::Enum format = TextureFormat::Count, bx::Error *err = nullptr);

} // namespace bimg
