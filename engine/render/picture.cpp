/*
 * Keeps a block of pixels that is either owned or borrowed, with has_ownership telling which, and
 * reads, writes and resizes it. Memory is freed only in Release, which every change of buffer
 * passes through. Copying an owner duplicates its pixels, while copying a view gives another view
 * of the same memory. Sizes and offsets all derive from the two format tables, so a format outside
 * them counts as having no bytes.
 */
#include "engine/render/picture.h"

#include <stb/stb_image_resize.h>

#include <cstring>
#include <utility>

#include "foundation/profiler.h"

namespace qv {

// Both tables are indexed by the format's value: a new format needs an entry in each and a new
// upper bound in is_listed.
static const size_t kBytesPerPixel[4] = {0, 3, 4, 16};
static const size_t kChannelCount[4] = {0, 3, 4, 4};

// Scripts can hand over any integer as a format: those outside the table have no pixels.
static bool is_listed(PictureFormat format) { return format >= 0 && format <= PF_RGBA32F; }

size_t size_of(PictureFormat format) { return is_listed(format) ? kBytesPerPixel[format] : 0; }
size_t GetChannelCount(PictureFormat format) { return is_listed(format) ? kChannelCount[format] : 0; }

// The cast comes first so that the product is formed in size_t: 65535 x 65535 would already
// overflow an int.
static size_t byte_count(uint16_t width, uint16_t height, PictureFormat format) {
	return size_t(width) * height * size_of(format);
}

size_t GetDataSize(const Picture &picture) {
	return byte_count(picture.GetWidth(), picture.GetHeight(), picture.GetFormat());
}

// The pixels start uninitialised. A zero side or an unlisted format gives a zero-length array, so
// data is still not null.
Picture::Picture(uint16_t width_, uint16_t height_, PictureFormat format_)
    : width(width_), height(height_), format(format_), has_ownership(true),
      data(new uint8_t[byte_count(width_, height_, format_)]) {}

// Borrows the caller's memory, which must outlive this picture and every view copied from it.
Picture::Picture(void *data_, uint16_t width_, uint16_t height_, PictureFormat format_)
    : width(width_), height(height_), format(format_), data(static_cast<uint8_t *>(data_)) {}

// Either branch runs Release on this new object, so the members' default values must say that it
// owns nothing.
Picture::Picture(const Picture &picture) {
	if (picture.has_ownership)
		OwnCopyOf(picture.data, picture.width, picture.height, picture.format);
	else
		SetData(picture.data, picture.width, picture.height, picture.format);
}

Picture &Picture::operator=(const Picture &picture) {
	if (&picture == this)
		return *this;
	if (picture.has_ownership)
		CopyData(picture.data, picture.width, picture.height, picture.format);
	else
		SetData(picture.data, picture.width, picture.height, picture.format);
	return *this;
}

Picture::Picture(Picture &&picture) noexcept
    : width(picture.width), height(picture.height), format(picture.format), has_ownership(picture.has_ownership),
      data(picture.data) {
	// Ownership is dropped before Clear, or its Release would free the buffer this picture has
	// just taken over.
	picture.has_ownership = false;
	picture.Clear();
}

Picture &Picture::operator=(Picture &&picture) noexcept {
	// A move onto itself would otherwise free the pixels and leave the picture empty.
	if (&picture == this)
		return *this;
	Release();
	width = picture.width;
	height = picture.height;
	format = picture.format;
	has_ownership = picture.has_ownership;
	data = picture.data;
	picture.has_ownership = false;
	picture.Clear();
	return *this;
}

Picture::~Picture() { Release(); }

// Width, height and format stay as they were, so callers set them afterwards. A second call
// changes nothing.
void Picture::Release() {
	if (has_ownership)
		delete[] data;
	has_ownership = false;
	data = nullptr;
}

void Picture::Clear() {
	Release();
	width = 0;
	height = 0;
	format = PF_RGBA32;
}

// data_ must not lie inside a buffer this picture owns, since that buffer is freed before the
// pointer is stored.
void Picture::SetData(void *data_, uint16_t width_, uint16_t height_, PictureFormat format_) {
	Release();
	width = width_;
	height = height_;
	format = format_;
	data = static_cast<uint8_t *>(data_);
}

void Picture::CopyData(const void *data_, uint16_t width_, uint16_t height_, PictureFormat format_) {
	ProfilerPerfSection section("Picture::CopyData");
	OwnCopyOf(data_, width_, height_, format_);
}

// The allocation comes before any member changes, so if it throws the picture is as it was. With a
// null data_ the new bytes stay uninitialised.
void Picture::OwnCopyOf(const void *data_, uint16_t width_, uint16_t height_, PictureFormat format_) {
	const size_t size = byte_count(width_, height_, format_);
	auto *copy = new uint8_t[size];
	if (data_ && size)
		std::memcpy(copy, data_, size);
	Release(); // only now: data_ may lie inside the old buffer
	width = width_;
	height = height_;
	format = format_;
	has_ownership = true;
	data = copy;
}

void Picture::TakeDataOwnership() {
	ProfilerPerfSection section("Picture::TakeDataOwnership");
	// The picture's own fields are passed by value, so the Release inside OwnCopyOf cannot alter
	// them midway.
	if (!has_ownership && data)
		OwnCopyOf(data, width, height, format);
}

Picture MakePictureView(void *data, uint16_t width, uint16_t height, PictureFormat format) {
	return Picture(data, width, height, format);
}

Picture MakePicture(const void *data, uint16_t width, uint16_t height, PictureFormat format) {
	Picture picture;
	picture.CopyData(data, width, height, format);
	return picture;
}

// Rows are packed without padding: in a picture 4 wide with 3 bytes per pixel, x 2 and y 1 give (2
// + 4) x 3 = byte 18. With an unlisted format the offset is 0 and the callers touch no channel.
static uint8_t *pixel_at(const Picture &picture, uint16_t x, uint16_t y) {
	if (x >= picture.GetWidth() || y >= picture.GetHeight() || !picture.GetData())
		return nullptr;
	return picture.GetData() + (size_t(x) + size_t(y) * picture.GetWidth()) * size_of(picture.GetFormat());
}

Color GetPixelRGBA(const Picture &picture, uint16_t x, uint16_t y) {
	// These zeros are the answer for a point outside the picture, and the alpha of a three-channel
	// format.
	float rgba[4] = {0.f, 0.f, 0.f, 0.f};
	if (const uint8_t *pixel = pixel_at(picture, x, y)) {
		const size_t channels = GetChannelCount(picture.GetFormat());
		if (picture.GetFormat() == PF_RGBA32F)
			std::memcpy(rgba, pixel, channels * sizeof(float));
		else
			for (size_t i = 0; i < channels; ++i)
				rgba[i] = pixel[i] / 255.f;
	}
	return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

void SetPixelRGBA(Picture &picture, uint16_t x, uint16_t y, const Color &color) {
	uint8_t *pixel = pixel_at(picture, x, y);
	if (!pixel)
		return;
	const float rgba[4] = {color.r, color.g, color.b, color.a};
	const size_t channels = GetChannelCount(picture.GetFormat());
	// Float pixels keep values outside 0 to 1. Bytes are clamped and then cut, not rounded: 0.5
	// gives 127.5 and is stored as 127, 2 is stored as 255.
	if (picture.GetFormat() == PF_RGBA32F)
		std::memcpy(pixel, rgba, channels * sizeof(float));
	else
		for (size_t i = 0; i < channels; ++i) // NaN writes 0
			pixel[i] = uint8_t((rgba[i] > 0.f ? (rgba[i] < 1.f ? rgba[i] : 1.f) : 0.f) * 255.f);
}

Picture Crop(const Picture &picture, uint16_t, uint16_t) { return picture; }

Picture Resize(const Picture &picture, uint16_t width, uint16_t height) {
	const PictureFormat format = picture.GetFormat();
	Picture resized(width, height, format);
	const size_t bpp = size_of(format);
	if (!bpp || !width || !height)
		return resized;
	if (!picture.GetWidth() || !picture.GetHeight() || !picture.GetData()) {
		// The constructor left the bytes uninitialised, so they are cleared to give a defined
		// result.
		std::memset(resized.GetData(), 0, GetDataSize(resized)); // nothing to sample
		return resized;
	}
	// Strides are in bytes in both calls: a float row 100 pixels wide is 1600. In the byte formats
	// a channel is one byte, so bpp also serves as the channel count.
	if (format == PF_RGBA32F)
		// Float channels, not their bytes: blending bytes of neighbouring floats gives meaningless values.
		stbir_resize_float(reinterpret_cast<const float *>(picture.GetData()), picture.GetWidth(), picture.GetHeight(),
		                   int(bpp * picture.GetWidth()), reinterpret_cast<float *>(resized.GetData()), width, height,
		                   int(bpp * width), 4);
	else
		stbir_resize_uint8(picture.GetData(), picture.GetWidth(), picture.GetHeight(), int(bpp * picture.GetWidth()),
		                   resized.GetData(), width, height, int(bpp * width), int(bpp));
	return resized;
}

} // namespace qv
