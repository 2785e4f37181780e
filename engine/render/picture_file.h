// Picture files: loading any format the image decoder reads, saving PNG, BMP, TGA and HDR, and DDS files of
// BC6H or BC7 blocks. Paths are raw file paths, never assets. Nothing here logs.
#pragma once

#include <bimg/bimg.h>

#include "engine/render/picture.h"

namespace qv {

// The file's content picks the decoder, whatever the function or the extension says; the result is always
// PF_RGBA32. False, and the picture left as it was, when the file cannot be opened or decoded.
bool load_STB_picture(Picture &picture, const char *path);
bool LoadPicture(Picture &picture, const char *path);
bool LoadJPG(Picture &picture, const char *path);
bool LoadPNG(Picture &picture, const char *path);
bool LoadGIF(Picture &picture, const char *path);
bool LoadPSD(Picture &picture, const char *path);
bool LoadTGA(Picture &picture, const char *path);
bool LoadBMP(Picture &picture, const char *path);

// PF_RGB24 and PF_RGBA32 pictures; false (and no file made) for an empty picture or another format, false
// when the file cannot be opened or written.
bool SavePNG(const Picture &picture, const char *path);
bool SaveBMP(const Picture &picture, const char *path);
bool SaveTGA(const Picture &picture, const char *path);
// Radiance HDR of a PF_RGBA32F picture; false, and no file made, for any other.
bool SaveHDR(const Picture &picture, const char *path);

// A DDS file of the picture encoded to target (fast: the fastest encoding). False for an empty picture,
// one of no format, or one the encoder refuses; true otherwise, also when the file could not be written.
bool SaveBimg(const Picture &picture, const char *path, bool fast, bimg::TextureFormat::Enum target);
bool SaveBC6H(const Picture &picture, const char *path, bool fast);
bool SaveBC7(const Picture &picture, const char *path, bool fast);

} // namespace qv
