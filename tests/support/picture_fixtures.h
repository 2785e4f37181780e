// Small pictures in every format the kit decodes, written by the libraries made for them (libpng, libjpeg,
// stb_image_write) or by hand (GIF, PSD); used by the decoder's tests and as the picture fuzz target's seeds.
// Needs libpng, libjpeg and stb (the test target links qv::png, qv::jpeg and qv::stb).
#pragma once
#include <png.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <utility>
#include <vector>

namespace qv_test {

using Bytes = std::vector<uint8_t>;

inline void append_bytes(void *context, void *data, int size) {
	auto *out = static_cast<Bytes *>(context);
	out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

struct PngShape {
	int color_type; // PNG_COLOR_TYPE_*
	int bit_depth;
	bool interlaced;
	std::vector<png_color> palette; // palette pictures
	std::vector<png_byte> alpha;    // tRNS entries of a palette, empty for none
};

// A PNG of width × height whose samples are rows of packed bytes as the format lays them out.
inline Bytes write_png(const PngShape &shape, uint32_t width, uint32_t height, const Bytes &samples) {
	Bytes out;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	png_set_write_fn(
	    png, &out,
	    [](png_structp p, png_bytep data, size_t size) {
		    auto *o = static_cast<Bytes *>(png_get_io_ptr(p));
		    o->insert(o->end(), data, data + size);
	    },
	    nullptr);
	png_set_IHDR(png, info, width, height, shape.bit_depth, shape.color_type,
	             shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
	             PNG_FILTER_TYPE_DEFAULT);
	if (!shape.palette.empty())
		png_set_PLTE(png, info, shape.palette.data(), int(shape.palette.size()));
	if (!shape.alpha.empty())
		png_set_tRNS(png, info, shape.alpha.data(), int(shape.alpha.size()), nullptr);
	png_write_info(png, info);
	size_t stride = samples.size() / height;
	std::vector<png_bytep> rows;
	for (uint32_t y = 0; y < height; ++y)
		rows.push_back(const_cast<png_bytep>(samples.data() + y * stride));
	png_write_image(png, rows.data());
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return out;
}

// A baseline JPEG from interleaved samples of the given colour space (JCS_GRAYSCALE, JCS_RGB, JCS_CMYK).
inline Bytes write_jpeg(J_COLOR_SPACE space, int components, uint32_t width, uint32_t height, const Bytes &samples,
                        bool progressive = false) {
	jpeg_compress_struct jpeg;
	jpeg_error_mgr errors;
	jpeg.err = jpeg_std_error(&errors);
	jpeg_create_compress(&jpeg);
	unsigned char *buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&jpeg, &buffer, &size);
	jpeg.image_width = width;
	jpeg.image_height = height;
	jpeg.input_components = components;
	jpeg.in_color_space = space;
	jpeg_set_defaults(&jpeg);
	jpeg_set_quality(&jpeg, 100, TRUE);
	if (progressive)
		jpeg_simple_progression(&jpeg);
	jpeg_start_compress(&jpeg, TRUE);
	while (jpeg.next_scanline < height) {
		JSAMPROW row = const_cast<JSAMPLE *>(samples.data() + jpeg.next_scanline * width * components);
		jpeg_write_scanlines(&jpeg, &row, 1);
	}
	jpeg_finish_compress(&jpeg);
	jpeg_destroy_compress(&jpeg);
	Bytes out(buffer, buffer + size);
	std::free(buffer);
	return out;
}

// A 1×1 GIF whose only pixel is colour 1 (black) of a white-and-black palette.
inline Bytes gif_1x1() {
	const uint8_t bytes[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
	                         0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0, 0x3b};
	return Bytes(bytes, bytes + sizeof bytes);
}

// An RGB PSD of width × 1: header, three empty sections, the compression word, then body (for PackBits,
// the row byte counts and the runs).
inline Bytes psd_row(uint16_t channels, uint32_t width, uint16_t depth, uint16_t compression, const Bytes &body) {
	Bytes out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, uint8_t(channels >> 8), uint8_t(channels), 0, 0, 0, 1};
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(width >> shift));
	const Bytes rest = {uint8_t(depth >> 8), uint8_t(depth), 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	                    uint8_t(compression >> 8), uint8_t(compression)};
	out.insert(out.end(), rest.begin(), rest.end());
	out.insert(out.end(), body.begin(), body.end());
	return out;
}

// 41 bytes: a valid 1x1 RGBA header, then the header of a tEXt chunk declaring 0x62000019 bytes and nothing of
// them. A reader that allocates chunks by their length field asks for 1.6 GB.
inline Bytes png_with_a_huge_chunk_header() {
	return {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
	        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
	        0x00, 0x1f, 0x15, 0xc4, 0x89, 0x62, 0x00, 0x00, 0x19, 0x74, 0x45, 0x58, 0x74};
}

// One picture of each format, named by file name, for seeds and corruption tables.
inline std::vector<std::pair<std::string, Bytes>> picture_samples() {
	std::vector<std::pair<std::string, Bytes>> samples;
	Bytes rgb(4 * 3 * 3);
	for (size_t i = 0; i < rgb.size(); ++i)
		rgb[i] = uint8_t(i * 21);
	samples.emplace_back("rgb.png", write_png({PNG_COLOR_TYPE_RGB, 8, false, {}, {}}, 4, 3, rgb));
	samples.emplace_back("interlaced.png", write_png({PNG_COLOR_TYPE_RGB, 8, true, {}, {}}, 4, 3, rgb));
	samples.emplace_back("palette.png", write_png({PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 0, 255}}, {128}},
	                                              2, 1, Bytes{0, 1}));
	samples.emplace_back("rgb.jpg", write_jpeg(JCS_RGB, 3, 4, 3, rgb));
	samples.emplace_back("progressive.jpg", write_jpeg(JCS_RGB, 3, 4, 3, rgb, true));
	Bytes tga, bmp, hdr, wide_hdr;
	stbi_write_tga_with_rle = 1;
	stbi_write_tga_to_func(append_bytes, &tga, 4, 3, 3, rgb.data());
	stbi_write_bmp_to_func(append_bytes, &bmp, 4, 3, 3, rgb.data());
	const float light[2 * 3] = {0.5f, 2.0f, 8.0f, 1.0f, 1.0f, 1.0f};
	stbi_write_hdr_to_func(append_bytes, &hdr, 2, 1, 3, light);
	float wide[8 * 3]; // eight pixels or more: scanlines in the run-length form
	for (int i = 0; i < 8 * 3; ++i)
		wide[i] = i < 12 ? 0.25f : 4.0f;
	stbi_write_hdr_to_func(append_bytes, &wide_hdr, 8, 1, 3, wide);
	samples.emplace_back("rgb.tga", tga);
	samples.emplace_back("rgb.bmp", bmp);
	samples.emplace_back("light.hdr", hdr);
	samples.emplace_back("wide.hdr", wide_hdr);
	samples.emplace_back("dot.gif", gif_1x1());
	samples.emplace_back("row.psd", psd_row(3, 2, 8, 0, Bytes{255, 0, 0, 255, 0, 0}));
	// PackBits: a run of two 200s, a literal 10 20, a run of two 0s, a run of two 128s (alpha)
	samples.emplace_back("packed.psd", psd_row(4, 2, 8, 1, Bytes{0, 2, 0, 2, 0, 2, 0, 2, 0xff, 200, 1, 10, 20,
	                                                               0xff, 0, 0xff, 128}));
	return samples;
}

} // namespace qv_test
