// Pictures: plain pixel buffers in main memory, owning their pixels or viewing the caller's, with pixel
// access and resizing. Loading and saving files: picture_file.h.
//
// Rows are tightly packed, row 0 first: pixel (x, y) starts at byte (x + y * width) * size_of(format). A view
// never frees its memory; the caller keeps it alive and large enough. No shared state: a picture may be used
// from any thread, one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/math/color.h"

namespace qv {

// 0 is no format: no bytes, no channels.
enum PictureFormat : int32_t { PF_RGB24 = 1, PF_RGBA32 = 2, PF_RGBA32F = 3 };

// Bytes per pixel and channels per pixel; 0 for no format and for values outside the table.
size_t size_of(PictureFormat format);
size_t GetChannelCount(PictureFormat format);

class Picture {
public:
	Picture() = default;
	Picture(uint16_t width, uint16_t height, PictureFormat format);             // owning, contents undefined
	Picture(void *data, uint16_t width, uint16_t height, PictureFormat format); // a view, nothing copied
	// An owning source is copied deeply; a view gives another view of the same memory.
	Picture(const Picture &picture);
	Picture &operator=(const Picture &picture);
	// The source is left empty.
	Picture(Picture &&picture) noexcept;
	Picture &operator=(Picture &&picture) noexcept;
	~Picture();

	uint16_t GetWidth() const { return width; }
	uint16_t GetHeight() const { return height; }
	PictureFormat GetFormat() const { return format; }
	uint8_t *GetData() const { return data; }
	bool HasOwnership() const { return has_ownership; }

	// Frees the owned pixels: 0 x 0, PF_RGBA32, no pixels, not owning.
	void Clear();
	// Frees the owned pixels and becomes a view of data.
	void SetData(void *data, uint16_t width, uint16_t height, PictureFormat format);
	// Owns a copy of width * height * size_of(format) bytes of data, which may lie inside the pixels it owned.
	void CopyData(const void *data, uint16_t width, uint16_t height, PictureFormat format);
	// A view with pixels copies them into a buffer of its own; anything else is left as it is.
	void TakeDataOwnership();

private:
	void Release();
	// CopyData's work, outside its profiler section.
	void OwnCopyOf(const void *data, uint16_t width, uint16_t height, PictureFormat format);

	uint16_t width = 0;
	uint16_t height = 0;
	PictureFormat format = PF_RGBA32;
	bool has_ownership = false;
	uint8_t *data = nullptr;
};

// Bytes of the picture's pixels: width * height * size_of(format).
size_t GetDataSize(const Picture &picture);

Picture MakePictureView(void *data, uint16_t width, uint16_t height, PictureFormat format);
Picture MakePicture(const void *data, uint16_t width, uint16_t height, PictureFormat format); // owning copy

// Channel i of the pixel goes to component i (r, g, b, a); bytes read as n / 255, floats as they are. Missing
// channels and pixels outside the picture read 0.
Color GetPixelRGBA(const Picture &picture, uint16_t x, uint16_t y);
// Component i goes to channel i; bytes take the component clamped to [0, 1] times 255, truncated. Ignored
// outside the picture.
void SetPixelRGBA(Picture &picture, uint16_t x, uint16_t y, const Color &color);

// A copy of the picture, as the copy constructor makes it: the sizes take no part.
Picture Crop(const Picture &picture, uint16_t width, uint16_t height);
// A new owning picture of that size and the source's format, filtered by stb_image_resize.
Picture Resize(const Picture &picture, uint16_t width, uint16_t height);

} // namespace qv
