// PNG through libpng, read from memory. libpng reports errors by longjmp: the functions that call it hold
// nothing with a destructor between the setjmp and the last libpng call.
#include "platform/kit/src/bimg/codecs.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qv::kit {
namespace {

// DEFLATE never expands one byte of input into more than 1032 bytes of output.
constexpr uint64_t kDeflateExpansion = 1032;

constexpr size_t kSignatureBytes = 8;
constexpr size_t kChunkHeaderBytes = 8; // length, type
constexpr size_t kChunkCrcBytes = 4;

struct PngSource {
	const uint8_t *data;
	size_t size;
	size_t at;
	size_t next_chunk; // where the next chunk header starts
	char message[160];
};

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// libpng allocates an ancillary chunk by its length field before reading it, whatever its chunk limit says
// (exceeding it is only a warning on read), so a chunk that cannot be all there is refused at its header.
// IDAT is read in small pieces and never allocated by its length.
void check_chunk_header(png_structp png, const PngSource &source, const uint8_t *header, size_t &next_chunk) {
	uint64_t end = uint64_t(source.at) + kChunkHeaderBytes + be32(header) + kChunkCrcBytes;
	if (end > source.size && std::memcmp(header + 4, "IDAT", 4) != 0)
		png_error(png, "truncated file");
	next_chunk = size_t(std::min<uint64_t>(end, SIZE_MAX));
}

void read_bytes(png_structp png, png_bytep out, size_t count) {
	auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
	if (count > source->size - source->at)
		png_error(png, "truncated file");
	if (source->at == source->next_chunk && count == kChunkHeaderBytes)
		check_chunk_header(png, *source, source->data + source->at, source->next_chunk);
	std::memcpy(out, source->data + source->at, count);
	source->at += count;
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
	auto *source = static_cast<PngSource *>(png_get_error_ptr(png));
	std::snprintf(source->message, sizeof source->message, "PNG: %s", message);
	png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Reads the header into info; with pixels, also decodes the image into them as RGBA8, provided the header
// still gives the shape info holds.
bool run_png(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, void *pixels,
             std::string *error) {
	PngSource source{data, size, 0, kSignatureBytes, {}};
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
	if (!png)
		return PictureFailure(error, "PNG: out of memory");
	png_infop png_info = png_create_info_struct(png);
	if (!png_info) {
		png_destroy_read_struct(&png, nullptr, nullptr);
		return PictureFailure(error, "PNG: out of memory");
	}
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_read_struct(&png, &png_info, nullptr);
		return PictureFailure(error, source.message);
	}
	png_set_read_fn(png, &source, read_bytes);
	png_read_info(png, png_info);

	png_uint_32 width = png_get_image_width(png, png_info);
	png_uint_32 height = png_get_image_height(png, png_info);
	int depth = png_get_bit_depth(png, png_info);
	int type = png_get_color_type(png, png_info);
	bool transparent = png_get_valid(png, png_info, PNG_INFO_tRNS) != 0;
	if (pixels && (width != info.width || height != info.height))
		png_error(png, "not the picture whose header was read");
	info.width = width;
	info.height = height;
	info.pixels = PicturePixels::RGBA8;
	info.has_alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || transparent;
	uint64_t row_bytes = (uint64_t(width) * png_get_channels(png, png_info) * depth + 7) / 8 + 1;
	least_bytes = (row_bytes * height + kDeflateExpansion - 1) / kDeflateExpansion;

	if (pixels) {
		if (depth == 16)
			png_set_strip_16(png);
		if (type == PNG_COLOR_TYPE_PALETTE)
			png_set_palette_to_rgb(png);
		if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
			png_set_expand_gray_1_2_4_to_8(png);
		if (transparent)
			png_set_tRNS_to_alpha(png);
		if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
			png_set_gray_to_rgb(png);
		if (!(type & PNG_COLOR_MASK_ALPHA) && !transparent)
			png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
		int passes = png_set_interlace_handling(png);
		png_read_update_info(png, png_info);
		size_t stride = size_t(width) * 4;
		if (png_get_rowbytes(png, png_info) != stride)
			png_error(png, "unexpected row layout");
		// Each pass fills its own pixels of every row in place, so interlaced files need no second buffer.
		for (int pass = 0; pass < passes; ++pass)
			for (png_uint_32 y = 0; y < height; ++y)
				png_read_row(png, static_cast<png_bytep>(pixels) + y * stride, nullptr);
	}
	png_destroy_read_struct(&png, &png_info, nullptr);
	return true;
}

} // namespace

bool ReadPngInfo(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, std::string *error) {
	return run_png(data, size, info, least_bytes, nullptr, error);
}

bool DecodePng(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error) {
	PictureInfo again = info;
	uint64_t least_bytes = 0;
	return run_png(data, size, again, least_bytes, pixels, error);
}

} // namespace qv::kit
