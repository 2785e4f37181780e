// Picture calls that take or give a raw pixel address.
#pragma once

#include <cstdint>

#include "engine/render/picture.h"

namespace qv::bind {

// The pixels at data, width * height * size_of(format) bytes, copied through the checked read (memory.h) into
// a buffer the picture owns. Where those bytes cannot be read (data 0 among them): the empty picture, and the
// picture left as it was (size, format, pixels). Zero bytes read nothing and take that size.
Picture PictureFromMemory(const void *data, uint16_t width, uint16_t height, PictureFormat format);
void CopyPictureFromMemory(Picture &picture, const void *data, uint16_t width, uint16_t height, PictureFormat format);

// The address of the pixel buffer, 0 for none.
intptr_t GetPictureDataAddress(const Picture &picture);

} // namespace qv::bind
