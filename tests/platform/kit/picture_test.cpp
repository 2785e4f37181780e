/*
 * Feeds pictures built in memory to the two-step decoder: ReadPictureInfo reads the header and
 * gives the size of the output, then DecodePicture fills a buffer of that size. The decode helper
 * runs both steps and keeps the error text, so tests can check pixels on success and the reason on
 * refusal. Other helpers forge headers that declare large shapes over tiny files. The last test
 * goes through bimg::imageParse instead, for a refusal and a normal load.
 */
#include "platform/kit/picture.h"
#include "support/picture_fixtures.h"

#include <bimg/decode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

namespace {

using qv_test::Bytes;

// What decode() got: if the header was refused, ok is false, pixels is empty and error says why.
struct Decoded {
	bool ok = false;
	std::string error;
	qv::kit::PictureInfo info{};
	Bytes pixels;
};

Decoded decode(const Bytes &file) {
	Decoded d;
	if (!qv::kit::ReadPictureInfo(file.data(), file.size(), d.info, &d.error))
		return d;
	// The buffer is sized from the header alone, so a decoder that writes more than the header
	// promised runs past its end.
	d.pixels.resize(d.info.size);
	d.ok = qv::kit::DecodePicture(file.data(), file.size(), d.info, d.pixels.data(), &d.error);
	return d;
}

Bytes text_bytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// Writes the highest byte first, as PNG stores its numbers: 16385 becomes 0, 0, 64, 1. It
// overwrites in place, so all four bytes must already exist.
void put_be32(Bytes &bytes, size_t at, uint32_t value) {
	for (int i = 0; i < 4; ++i)
		bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// The PNG with its header's shape changed and the header's CRC made right again.
Bytes png_declaring(uint32_t width, uint32_t height) {
	Bytes png = qv_test::write_png({PNG_COLOR_TYPE_RGB, 8, false, {}, {}}, 1, 1, Bytes{1, 2, 3});
	// After the 8-byte signature and the 4-byte length, the IHDR type starts at 12, the width at
	// 16, the height at 20 and the CRC at 29. The CRC covers type and data, 4 + 13 = 17 bytes;
	// with a stale one the file could be refused for its checksum rather than its shape.
	put_be32(png, 16, width);
	put_be32(png, 20, height);
	put_be32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
	return png;
}

// The JPEG with its frame header's shape changed.
Bytes jpeg_declaring(uint16_t width, uint16_t height) {
	Bytes jpeg = qv_test::write_jpeg(JCS_GRAYSCALE, 1, 8, 8, Bytes(64, 100));
	// Looks for the baseline frame marker FF C0. Two length bytes and one of precision follow it,
	// then the height at +5 and the width at +7, both high byte first. The bound keeps i + 8
	// inside the file.
	for (size_t i = 0; i + 8 < jpeg.size(); ++i)
		if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
			jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
			jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
			return jpeg;
		}
	ADD_FAILURE() << "no frame header";
	return jpeg;
}

// An uncompressed true-colour TGA header (17 of its 18 bytes) declaring width × height.
Bytes tga_declaring(uint16_t width, uint16_t height) {
	// Type 2 at offset 2, width at 12 and height at 14, low byte first, then 32 bits per pixel.
	// 16384 is written as 0, 64.
	return Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
	             uint8_t(height >> 8), 32};
}

TEST(Picture, PngShapesDecodeToRgba8) {
	struct Case {
		const char *name;
		qv_test::PngShape shape;
		uint32_t width, height;
		// Samples as the PNG stores them: at 1 bit, 0xa0 is 1010 0000, so three pixels give white,
		// black, white. Of 16-bit samples only the high byte is kept, 0x1234 becoming 0x12.
		Bytes samples;
		Bytes rgba;
		// A palette counts as having alpha when an entry is transparent; entries without a value
		// of their own are opaque.
		bool alpha;
	};
	// The plain and the interlaced case share these samples and must give the same pixels.
	const Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
	const Bytes rgb_rgba = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
	const Case cases[] = {
	    {"grey 1 bit", {PNG_COLOR_TYPE_GRAY, 1, false, {}, {}}, 3, 1, {0xa0}, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}, false},
	    {"grey 16 bits", {PNG_COLOR_TYPE_GRAY, 16, false, {}, {}}, 1, 1, {0x12, 0x34}, {0x12, 0x12, 0x12, 255}, false},
	    {"grey and alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}}, 1, 1, {10, 200}, {10, 10, 10, 200}, true},
	    {"rgb 16 bits", {PNG_COLOR_TYPE_RGB, 16, false, {}, {}}, 1, 1, {0xab, 0, 0x11, 0, 0xff, 0}, {0xab, 0x11, 0xff, 255}, false},
	    {"rgba", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}}, 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}, true},
	    {"palette with a transparent entry", {PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 0, 255}}, {128}}, 2, 1, {0, 1}, {255, 0, 0, 128, 0, 0, 255, 255}, true},
	    {"rgb 2x2", {PNG_COLOR_TYPE_RGB, 8, false, {}, {}}, 2, 2, rgb, rgb_rgba, false},
	    {"interlaced rgb 2x2", {PNG_COLOR_TYPE_RGB, 8, true, {}, {}}, 2, 2, rgb, rgb_rgba, false},
	};
	for (const Case &c : cases) {
		Decoded d = decode(qv_test::write_png(c.shape, c.width, c.height, c.samples));
		ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
		EXPECT_EQ(d.info.codec, qv::kit::PictureCodec::PNG) << c.name;
		EXPECT_EQ(d.info.width, c.width) << c.name;
		EXPECT_EQ(d.info.height, c.height) << c.name;
		EXPECT_EQ(d.info.has_alpha, c.alpha) << c.name;
		EXPECT_EQ(d.pixels, c.rgba) << c.name;
	}
}

TEST(Picture, JpegDecodesToRgba8) {
	struct Case {
		const char *name;
		J_COLOR_SPACE space;
		int components;
		Bytes pixel;   // the one colour of an 8×8 picture
		// JPEG is lossy, so exact equality would be too strict.
		Bytes rgba;    // what it decodes to, give or take 2
		bool progressive;
	};
	const Case cases[] = {
	    {"grey", JCS_GRAYSCALE, 1, {100}, {100, 100, 100, 255}, false},
	    {"rgb", JCS_RGB, 3, {200, 40, 90}, {200, 40, 90, 255}, false},
	    {"progressive rgb", JCS_RGB, 3, {200, 40, 90}, {200, 40, 90, 255}, true},
	    // Adobe's inverted inks: no cyan, full magenta and yellow, no black.
	    {"cmyk", JCS_CMYK, 4, {255, 0, 0, 255}, {255, 0, 0, 255}, false},
	};
	for (const Case &c : cases) {
		Bytes samples;
		for (int i = 0; i < 64; ++i)
			samples.insert(samples.end(), c.pixel.begin(), c.pixel.end());
		// One flat colour over the whole block leaves no detail for the compression to smear.
		Decoded d = decode(qv_test::write_jpeg(c.space, c.components, 8, 8, samples, c.progressive));
		ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
		EXPECT_EQ(d.info.codec, qv::kit::PictureCodec::JPEG);
		EXPECT_FALSE(d.info.has_alpha);
		ASSERT_EQ(d.pixels.size(), 64u * 4);
		// The index wraps every four bytes, so each pixel is compared with the same RGBA colour.
		for (size_t i = 0; i < d.pixels.size(); ++i)
			ASSERT_NEAR(d.pixels[i], c.rgba[i % 4], 2) << c.name << " byte " << i;
	}
}

TEST(Picture, OtherFormatsDecode) {
	// Every sample has to decode; the names only choose which further pixels are checked.
	for (const auto &[name, file] : qv_test::picture_samples()) {
		Decoded d = decode(file);
		ASSERT_TRUE(d.ok) << name << ": " << d.error;
		if (name == "rgb.tga" || name == "rgb.bmp") {
			// Twelve pixels of four bytes. TGA and BMP store blue first, so the red value below
			// also shows that the channels were put in RGBA order.
			ASSERT_EQ(d.pixels.size(), 4u * 3 * 4) << name;
			EXPECT_EQ(d.pixels[4 + 0], 63) << name; // the second pixel's red: sample 3 × 21
			EXPECT_EQ(d.pixels[4 + 3], 255) << name;
		} else if (name == "dot.gif") {
			EXPECT_EQ(d.pixels, (Bytes{0, 0, 0, 255}));
		} else if (name == "row.psd") {
			EXPECT_EQ(d.pixels, (Bytes{255, 0, 0, 255, 0, 255, 0, 255}));
		} else if (name == "packed.psd") {
			// un-matted from white: 255 - (255 - 200) × 255 / 128 (rounded down), at least 0
			EXPECT_TRUE(d.info.has_alpha);
			// For 200: 55 × 255 / 128 is 109 rounded down, and 255 - 109 = 146. For 0 the product
			// is 508, which would go below zero, so the result is held at 0.
			EXPECT_EQ(d.pixels, (Bytes{146, 0, 0, 128, 146, 0, 0, 128}));
		} else if (name == "light.hdr") {
			EXPECT_EQ(d.info.pixels, qv::kit::PicturePixels::RGBA32F);
			ASSERT_EQ(d.pixels.size(), 2u * 16);
			float first[4];
			// The pixels arrive as bytes, so they are copied into floats rather than read through
			// a cast pointer.
			std::memcpy(first, d.pixels.data(), sizeof first);
			EXPECT_NEAR(first[1], 2.0f, 0.02f);
			EXPECT_EQ(first[3], 1.0f);
		} else if (name == "wide.hdr") {
			// Eight pixels is the least width at which Radiance files use run-length scanlines.
			// The value changes between pixels 3 and 4, so a run that is too long or too short
			// shows up there.
			ASSERT_EQ(d.pixels.size(), 8u * 16);
			float f[8 * 4];
			std::memcpy(f, d.pixels.data(), sizeof f);
			EXPECT_EQ(f[0], 0.25f);
			EXPECT_EQ(f[3 * 4 + 2], 0.25f);
			EXPECT_EQ(f[4 * 4], 4.0f);
			EXPECT_EQ(f[7 * 4 + 3], 1.0f);
		}
	}
}

// Each refused before a pixel is decoded; the formats stb_image reads badly (PNM among them) are not read.
TEST(Picture, RefusesWhatItMustNotDecode) {
	struct Case {
		const char *name;
		Bytes file;
		// Matching the message as well makes sure that a file is refused for the intended reason
		// and not for another defect.
		const char *error; // a part of the message
	};
	Bytes truncated_scan = qv_test::write_jpeg(JCS_RGB, 3, 64, 64, Bytes(64 * 64 * 3, 77));
	// Keeping three quarters leaves the headers whole and ends the file inside the compressed
	// data.
	truncated_scan.resize(truncated_scan.size() * 3 / 4);
	// A side of 16384 is within the limit, so those files are refused for having too few bytes,
	// while 16385 fails the limit itself. The zero-count HDR text contains a NUL, hence its
	// explicit length: 45 bytes of header and 4 that open the scanline, followed by the appended
	// zero as the count. In the CMYK case, byte 25 is the low byte of the PSD colour mode.
	const Case cases[] = {
	    {"9-byte JPEG with a broken Huffman table", {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x15, 0x00, 0xff, 0xff}, "JPEG: "},
	    {"JPEG cut inside its scan", truncated_scan, "JPEG: "},
	    {"10-byte 16-bit PNM", text_bytes("P5 2 2 999"), "not a picture in a format decoded here"},
	    {"8-bit PNM", text_bytes("P5 1 1 255\n\x80"), "not a picture in a format decoded here"},
	    {"PNM header overflowing", text_bytes("P6 99999999999999999999 1 255\n"), "not a picture in a format decoded here"},
	    {"17-byte TGA declaring 16384x16384", tga_declaring(16384, 16384), "more than its 17 bytes can hold"},
	    {"TGA declaring 65535x65535", tga_declaring(65535, 65535), "beyond the texture limit of 16384"},
	    {"PNG declaring 16384x16384", png_declaring(16384, 16384), "more than its"},
	    {"PNG declaring 16385x1", png_declaring(16385, 1), "beyond the texture limit"},
	    {"PNG with a chunk longer than the file", qv_test::png_with_a_huge_chunk_header(), "PNG: truncated file"},
	    {"JPEG declaring 16384x16384", jpeg_declaring(16384, 16384), "more than its"},
	    {"JPEG declaring 20000x8", jpeg_declaring(20000, 8), "beyond the texture limit"},
	    {"text", text_bytes("this is not a picture"), "not a picture"},
	    {"HDR scanline with a zero count", text_bytes(std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n\2\2\0\x08", 49) + '\0'), "HDR: damaged scanline"},
	    {"HDR cut in its scanline", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 1\nabcd"), "HDR: truncated scanline"},
	    {"HDR in XYZE", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\nabcd"), "HDR: not in the 32-bit RGBE format"},
	    {"HDR laid out bottom up", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+Y 1 +X 1\nabcd"), "HDR: unsupported resolution line"},
	    {"PSD run past the row", qv_test::psd_row(3, 2, 8, 1, Bytes{0, 1, 0, 1, 0, 1, 0xfd, 9, 0xff, 0, 0xff, 0}), "PSD: damaged image data"},
	    {"PSD cut in its samples", qv_test::psd_row(3, 2, 16, 0, Bytes{1, 2, 3}), "PSD: truncated image data"},
	    {"PSD in CMYK", [] { Bytes b = qv_test::psd_row(3, 2, 8, 0, Bytes(6)); b[25] = 4; return b; }(), "PSD: not an RGB picture"},
	};
	for (const Case &c : cases) {
		Decoded d = decode(c.file);
		EXPECT_FALSE(d.ok) << c.name;
		EXPECT_NE(d.error.find(c.error), std::string::npos) << c.name << ": " << d.error;
	}
	qv::kit::PictureInfo info{};
	// A null pointer with a size and a valid pointer without one are both refused, and the error
	// argument may be left out.
	EXPECT_FALSE(qv::kit::ReadPictureInfo(nullptr, 4, info));
	EXPECT_FALSE(qv::kit::ReadPictureInfo("x", 0, info));
}

// The caller sizes its buffer from info, so DecodePicture has to notice when the bytes it gets do
// not match that header.
TEST(Picture, DecodeRefusesOtherBytesThanTheHeaderRead) {
	auto samples = qv_test::picture_samples();
	qv::kit::PictureInfo info{};
	const Bytes &png = samples[0].second;
	ASSERT_TRUE(qv::kit::ReadPictureInfo(png.data(), png.size(), info));
	Bytes pixels(info.size);
	// One pixel wider than info says: decoding it would need more room than pixels has.
	Bytes wider = png_declaring(info.width + 1, info.height);
	std::string error;
	EXPECT_FALSE(qv::kit::DecodePicture(wider.data(), wider.size(), info, pixels.data(), &error));
	// Here the codec differs. The fixed positions rely on the sample list having a PNG first and a
	// JPEG fourth.
	const Bytes &jpeg = samples[3].second;
	EXPECT_FALSE(qv::kit::DecodePicture(jpeg.data(), jpeg.size(), info, pixels.data(), &error));
}

// Every cut and every flipped byte of every sample fails cleanly or decodes into the size the header gave.
TEST(Picture, DamagedFilesFailCleanly) {
	for (const auto &[name, file] : qv_test::picture_samples()) {
		// Cuts of every length from empty to one byte short.
		for (size_t size = 0; size < file.size(); ++size)
			decode(Bytes(file.begin(), file.begin() + size));
		for (size_t at = 0; at < file.size(); ++at)
			for (uint8_t flip : {0xff, 0x01, 0x80}) {
				Bytes damaged = file;
				damaged[at] ^= flip;
				// The result is ignored because some damage still gives a readable picture; what
				// counts is that the call returns and stays inside the buffer.
				decode(damaged);
			}
	}
}

TEST(ImageParse, RefusesOversizedPicturesWithAMessage) {
	bx::DefaultAllocator allocator;
	// 17 bytes declaring 16384 × 16384 pixels, which would take 1 GiB as RGBA8.
	Bytes tga = tga_declaring(16384, 16384);
	bx::Error err;
	EXPECT_EQ(bimg::imageParse(&allocator, tga.data(), uint32_t(tga.size()), bimg::TextureFormat::Count, &err), nullptr);
	EXPECT_FALSE(err.isOk());

	Bytes jpeg = qv_test::write_jpeg(JCS_RGB, 3, 8, 8, Bytes(8 * 8 * 3, 50));
	bimg::ImageContainer *image = bimg::imageParse(&allocator, jpeg.data(), uint32_t(jpeg.size()));
	ASSERT_NE(image, nullptr);
	// An ordinary JPEG still loads by the same route: stored as RGBA8, but with the alpha flag off
	// because the format has none.
	EXPECT_EQ(image->m_format, bimg::TextureFormat::RGBA8);
	EXPECT_EQ(image->m_width, 8u);
	EXPECT_FALSE(image->m_hasAlpha);
	bimg::imageFree(image);
}

} // namespace
