// DDS files of block-compressed images: the classic header with the "DX10" extension that names the format.
#include <bimg/encode.h>

#include <algorithm>
#include <cstring>

namespace bimg {

namespace {

// Writes one BC6H or BC7 image as a DDS stream: a fixed header built in memory, then the caller's
// block data unchanged. imageWriteDds checks its arguments, fills a HeaderBytes strictly in file
// order, since each u32 lands where the last one ended, and only then writes. A refused call
// returns 0 with nothing written; otherwise the result is the number of bytes written.
constexpr uint32_t kHeaderSize = 124, kPixelFormatSize = 32;
constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPixelFormat = 0x1000, kMipMapCount = 0x20000,
                   kLinearSize = 0x80000, kDepth = 0x800000;
constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMapAllFaces = 0xFE00, kCaps2Volume = 0x200000;
constexpr uint32_t kDimensionTexture2D = 3, kDimensionTexture3D = 4, kMiscTextureCube = 0x4;

// DXGI_FORMAT numbers of the formats written here; 0 for the others.
uint32_t dxgi_format(TextureFormat::Enum format) {
	switch (format) {
	case TextureFormat::BC6H:
		return 96; // BC6H_SF16: the kit's BC6H is the signed form
	case TextureFormat::BC7:
		return 98; // BC7_UNORM
	default:
		return 0;
	}
}

// 148 bytes in all: 4 of magic, 124 of header and 20 of DX10 extension. They start as zero, so
// moving at forward leaves zero fields behind.
struct HeaderBytes {
	uint8_t bytes[4 + kHeaderSize + 20] = {};
	size_t at = 0;
	void u32(uint32_t v) {
		for (int i = 0; i < 4; ++i)
			bytes[at++] = uint8_t(v >> (8 * i));
	}
};

} // namespace

int32_t imageWriteDds(bx::WriterI *writer, const ImageContainer &image, const void *data, uint32_t size, bx::Error *err) {
	auto fail = [err](const char *message) {
		if (err)
			err->setError(1, message);
		return 0;
	};
	const uint32_t format = dxgi_format(image.m_format);
	if (!writer)
		return fail("no writer");
	if (!format)
		return fail("DDS files are written for BC6H and BC7 images only");
	// Keeps header plus data within int32_t, the type of the write sizes and of the returned
	// count.
	if (!data || size > uint32_t(INT32_MAX) - sizeof(HeaderBytes::bytes))
		return fail("no image data");

	const uint32_t width = std::max(image.m_width, 1u), height = std::max(image.m_height, 1u);
	const uint32_t depth = std::max(image.m_depth, 1u), mips = std::max<uint32_t>(image.m_numMips, 1);
	const bool volume = depth > 1;
	HeaderBytes h;
	std::memcpy(h.bytes, "DDS ", 4);
	h.at = 4;
	h.u32(kHeaderSize);
	h.u32(kCaps | kHeight | kWidth | kPixelFormat | kLinearSize | (mips > 1 ? kMipMapCount : 0) |
	      (volume ? kDepth : 0));
	h.u32(height);
	h.u32(width);
	// Partial blocks count whole: 10 x 6 pixels take 3 x 2 blocks, 96 bytes.
	h.u32((width + 3) / 4 * ((height + 3) / 4) * 16); // bytes of the top image
	h.u32(volume ? depth : 0);
	h.u32(mips);
	h.at += 11 * 4; // reserved
	h.u32(kPixelFormatSize);
	h.u32(kFourCC);
	std::memcpy(h.bytes + h.at, "DX10", 4);
	h.at += 4 + 5 * 4; // bit count and masks unused
	h.u32(kCapsTexture | (mips > 1 ? kCapsComplex | kCapsMipMap : 0) | (image.m_cubeMap ? kCapsComplex : 0));
	h.u32((image.m_cubeMap ? kCaps2CubeMapAllFaces : 0) | (volume ? kCaps2Volume : 0));
	h.at += 3 * 4; // caps3, caps4, reserved
	// at is now 128, the end of the magic and the classic header; the five extension fields start
	// here.
	h.u32(format);
	h.u32(volume ? kDimensionTexture3D : kDimensionTexture2D);
	h.u32(image.m_cubeMap ? kMiscTextureCube : 0);
	h.u32(std::max<uint32_t>(image.m_numLayers, 1));
	h.u32(0); // alpha mode unknown

	bx::Error local;
	bx::Error *e = err ? err : &local;
	int32_t written = bx::write(writer, h.bytes, int32_t(sizeof h.bytes), e);
	if (written == int32_t(sizeof h.bytes))
		written += bx::write(writer, data, int32_t(size), e);
	// An error already set by a write is kept; this one marks a count that fell short without one.
	if (written != int32_t(sizeof h.bytes + size) && e->isOk())
		e->setError(3, "short write");
	return written;
}

} // namespace bimg
