// JPEG through libjpeg-turbo, read from memory. libjpeg reports errors through its error manager, which
// longjmps here: the functions that call it hold nothing with a destructor between the setjmp and the last
// libjpeg call.
#include "platform/kit/src/bimg/codecs.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace qv::kit {
namespace {

// Every 8×8 block of every component costs at least one bit of Huffman code, and a component's blocks cover
// at most 32×32 pixels (sampling factors 1 against 4): 8 bits × 1024 pixels per byte of file.
constexpr uint64_t kJpegPixelsPerByte = 8192;

struct JpegErrors {
	jpeg_error_mgr manager;
	jmp_buf jump;
	char message[JMSG_LENGTH_MAX + 8];
};

[[noreturn]] void fail(j_common_ptr jpeg) {
	auto *errors = reinterpret_cast<JpegErrors *>(jpeg->err);
	char text[JMSG_LENGTH_MAX];
	jpeg->err->format_message(jpeg, text);
	std::snprintf(errors->message, sizeof errors->message, "JPEG: %s", text);
	std::longjmp(errors->jump, 1);
}

[[noreturn]] void refuse(JpegErrors &errors, const char *message) {
	std::snprintf(errors.message, sizeof errors.message, "JPEG: %s", message);
	std::longjmp(errors.jump, 1);
}

// Warnings are silent, except that a file ending before its last scan is damaged, not a grey picture.
void on_message(j_common_ptr jpeg, int level) {
	if (level < 0 && jpeg->err->msg_code == JWRN_JPEG_EOF)
		fail(jpeg);
}

// Reads the header into info; with pixels, also decodes the image into them as RGBA8, provided the header
// still gives the shape info holds.
bool run_jpeg(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, void *pixels,
              std::string *error) {
	jpeg_decompress_struct jpeg = {};
	JpegErrors errors;
	jpeg.err = jpeg_std_error(&errors.manager);
	errors.manager.error_exit = fail;
	errors.manager.emit_message = on_message;
	errors.message[0] = 0;
	if (setjmp(errors.jump)) {
		jpeg_destroy_decompress(&jpeg);
		return PictureFailure(error, errors.message);
	}
	jpeg_create_decompress(&jpeg);
	jpeg_mem_src(&jpeg, data, static_cast<unsigned long>(size));
	jpeg_read_header(&jpeg, TRUE);
	if (jpeg.arith_code) // an arithmetic coder spends far less than a bit per block: no size bound holds
		refuse(errors, "arithmetic coding is not supported");
	if (pixels && (jpeg.image_width != info.width || jpeg.image_height != info.height))
		refuse(errors, "not the picture whose header was read");
	info.width = jpeg.image_width;
	info.height = jpeg.image_height;
	info.pixels = PicturePixels::RGBA8;
	info.has_alpha = false;
	least_bytes = (uint64_t(info.width) * info.height + kJpegPixelsPerByte - 1) / kJpegPixelsPerByte;

	if (pixels) {
		bool cmyk = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
		jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
		jpeg_start_decompress(&jpeg);
		if (jpeg.output_width != info.width || jpeg.output_height != info.height || jpeg.output_components != 4)
			refuse(errors, "unexpected output layout");
		size_t stride = size_t(info.width) * 4;
		while (jpeg.output_scanline < jpeg.output_height) {
			JSAMPROW row = static_cast<JSAMPLE *>(pixels) + jpeg.output_scanline * stride;
			jpeg_read_scanlines(&jpeg, &row, 1);
			if (cmyk) {
				// Adobe's files store the inks inverted; the others store them plainly.
				bool inverted = jpeg.saw_Adobe_marker;
				for (uint32_t x = 0; x < info.width; ++x) {
					JSAMPLE *p = row + x * 4;
					unsigned k = inverted ? p[3] : 255 - p[3];
					for (int c = 0; c < 3; ++c)
						p[c] = JSAMPLE((inverted ? p[c] : 255 - p[c]) * k / 255);
					p[3] = 255;
				}
			}
		}
	}
	jpeg_destroy_decompress(&jpeg);
	return true;
}

} // namespace

bool ReadJpegInfo(const uint8_t *data, size_t size, PictureInfo &info, uint64_t &least_bytes, std::string *error) {
	return run_jpeg(data, size, info, least_bytes, nullptr, error);
}

bool DecodeJpeg(const uint8_t *data, size_t size, const PictureInfo &info, void *pixels, std::string *error) {
	PictureInfo again = info;
	uint64_t least_bytes = 0;
	return run_jpeg(data, size, again, least_bytes, pixels, error);
}

} // namespace qv::kit
