/*
 * Tests the bimg and bx calls that load pictures, hold pixels, allocate memory and write files.
 * The parse tests encode a small picture in memory with stb_image_write, hand the bytes to
 * imageParse and compare the container's fields and pixels with what went in. The remaining tests
 * cover imageAlloc, aligned blocks across resizes, and a file writer that closes when it leaves
 * its scope.
 */
#include "support/process.h"

#include <bimg/decode.h>
#include <bimg/encode.h>
#include <bx/file.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <vector>

namespace {

// The write callback for stb_image_write: context is the vector to fill, and appending lets the
// encoder deliver its output in any number of pieces.
void append(void *context, void *data, int size) {
	auto *out = static_cast<std::vector<uint8_t> *>(context);
	out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

// Counts what goes through it, so tests see every container freed through its allocator.
struct CountingAllocator : bx::AllocatorI {
	bx::DefaultAllocator heap;
	int live = 0;
	void *realloc(void *ptr, size_t size, size_t align, const char *file, uint32_t line) override {
		// An allocation (null, size) adds one, a free (ptr, 0) takes one away, and a resize (ptr,
		// size) does both and leaves the count alone.
		live += (ptr ? -1 : 0) + (size ? 1 : 0);
		return heap.realloc(ptr, size, align, file, line);
	}
};

TEST(ImageParse, PngDecodesToRgba8) {
	const uint8_t grey[3 * 2] = {10, 20, 30, 40, 50, 60}; // 3x2, one channel
	std::vector<uint8_t> png;
	// The final 3 is the row stride in bytes: three pixels of one channel.
	ASSERT_TRUE(stbi_write_png_to_func(append, &png, 3, 2, 1, grey, 3));
	CountingAllocator allocator;
	bimg::ImageContainer *image = bimg::imageParse(&allocator, png.data(), uint32_t(png.size()));
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->m_format, bimg::TextureFormat::RGBA8);
	EXPECT_EQ(image->m_width, 3u);
	EXPECT_EQ(image->m_height, 2u);
	EXPECT_EQ(image->m_depth, 1u);
	EXPECT_EQ(image->m_numLayers, 1);
	EXPECT_EQ(image->m_numMips, 1);
	EXPECT_FALSE(image->m_cubeMap);
	// RGBA8 describes the storage; the flag says whether the file itself had alpha.
	EXPECT_FALSE(image->m_hasAlpha);
	ASSERT_EQ(image->m_size, 3u * 2 * 4);
	const uint8_t *p = static_cast<const uint8_t *>(image->m_data);
	// Pixel 4 is the second of the second row, grey 50. Grey is copied into the colour channels
	// and alpha is filled with 255.
	EXPECT_EQ(p[4 * 4 + 0], 50);
	EXPECT_EQ(p[4 * 4 + 2], 50);
	EXPECT_EQ(p[4 * 4 + 3], 255);
	// Exactly one block is outstanding, so the container and its pixels take a single allocation,
	// and imageFree must give it back to the same allocator.
	EXPECT_EQ(allocator.live, 1);
	bimg::imageFree(image);
	EXPECT_EQ(allocator.live, 0);
}

TEST(ImageParse, HdrDecodesToRgba32f) {
	const float pixels[2 * 3] = {0.5f, 2.0f, 8.0f, 1.0f, 1.0f, 1.0f};
	std::vector<uint8_t> hdr;
	ASSERT_TRUE(stbi_write_hdr_to_func(append, &hdr, 2, 1, 3, pixels));
	bx::DefaultAllocator allocator;
	bimg::ImageContainer *image = bimg::imageParse(&allocator, hdr.data(), uint32_t(hdr.size()));
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->m_format, bimg::TextureFormat::RGBA32F);
	ASSERT_EQ(image->m_size, 2u * 16);
	const float *f = static_cast<const float *>(image->m_data);
	// Radiance pixels share one exponent. With 8 as the largest channel the steps are 1/16, hence
	// the wider tolerance for larger values.
	EXPECT_NEAR(f[1], 2.0f, 0.02f);
	EXPECT_NEAR(f[2], 8.0f, 0.1f);
	EXPECT_EQ(f[3], 1.0f);
	bimg::imageFree(image);
	// The same bytes parsed fine above; only the requested format differs.
	EXPECT_EQ(bimg::imageParse(&allocator, hdr.data(), uint32_t(hdr.size()), bimg::TextureFormat::RGBA8), nullptr)
	    << "no conversion between formats";
}

TEST(ImageParse, UndecodableDataFailsCleanly) {
	bx::DefaultAllocator allocator;
	const char text[] = "this is not a picture";
	bx::Error err;
	// Count as the format means that any format will do, so the failure comes from the data.
	EXPECT_EQ(bimg::imageParse(&allocator, text, sizeof text, bimg::TextureFormat::Count, &err), nullptr);
	EXPECT_FALSE(err.isOk());
	EXPECT_EQ(bimg::imageParse(&allocator, text, 0), nullptr);
	EXPECT_EQ(bimg::imageParse(nullptr, text, sizeof text), nullptr);

	const uint8_t rgb[2 * 2 * 3] = {};
	std::vector<uint8_t> png;
	ASSERT_TRUE(stbi_write_png_to_func(append, &png, 2, 2, 3, rgb, 6));
	for (size_t size = 0; size < png.size(); ++size) {
		// A copy of exactly the cut length, so reading past the end leaves the allocation, where a
		// memory checker can see it.
		std::vector<uint8_t> cut(png.begin(), png.begin() + size);
		bimg::ImageContainer *image = bimg::imageParse(&allocator, cut.data(), uint32_t(cut.size()));
		// No result is expected of a cut file, only that the call returns; imageFree also has to
		// accept the null of a failed parse.
		bimg::imageFree(image);
	}
}

TEST(ImageAlloc, HoldsTheShapeAndTheData) {
	bx::DefaultAllocator allocator;
	uint8_t pixels[4 * 4 * 3];
	for (size_t i = 0; i < sizeof pixels; ++i)
		pixels[i] = uint8_t(i);
	// Arguments after the format are width, height, depth, layers, cube map and mips: 4 × 4 × 3 =
	// 48 bytes, the size of pixels.
	bimg::ImageContainer *image =
	    bimg::imageAlloc(&allocator, bimg::TextureFormat::RGB8, 4, 4, 1, 1, false, false, pixels);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(image->m_size, sizeof pixels);
	EXPECT_EQ(std::memcmp(image->m_data, pixels, sizeof pixels), 0);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(image->m_data) % 16, 0u);
	bimg::imageFree(image);
	bimg::imageFree(nullptr);
}

TEST(DefaultAllocator, AlignedBlocksKeepTheirContentsWhenResized) {
	bx::DefaultAllocator allocator;
	// 0 asks for the default alignment; it is skipped in the check below because of the division.
	for (size_t align : {0, 8, 16, 64, 256}) {
		auto *p = static_cast<uint8_t *>(bx::alloc(&allocator, 100, align));
		ASSERT_NE(p, nullptr);
		if (align) {
			EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
		}
		for (int i = 0; i < 100; ++i)
			p[i] = uint8_t(i);
		// Growing must keep all 100 bytes and shrinking to 10 the first 10. The same alignment
		// goes into each call on a block, the free included.
		p = static_cast<uint8_t *>(bx::realloc(&allocator, p, 1000, align));
		for (int i = 0; i < 100; ++i)
			ASSERT_EQ(p[i], i);
		p = static_cast<uint8_t *>(bx::realloc(&allocator, p, 10, align));
		EXPECT_EQ(p[9], 9);
		bx::free(&allocator, p, align);
	}
}

TEST(FileWriter, WritesAndClosesOnScopeExit) {
	qv_test::TempDir dir; // test processes run in parallel
	auto path = dir.path / "writer.bin";
	{
		bx::FileWriter writer;
		ASSERT_TRUE(writer.open(path.string()));
		bx::Error err;
		EXPECT_EQ(bx::write(&writer, "abc", 3, &err), 3);
		EXPECT_TRUE(err.isOk());
	}
	{
		bx::FileWriter writer;
		// True opens for appending. The first writer has gone out of scope by now, so its three
		// bytes are already in the file.
		ASSERT_TRUE(writer.open(path.c_str(), true));
		writer.write("de", 2, nullptr);
	}
	EXPECT_EQ(qv_test::read_text(path), "abcde");

	bx::FileWriter nowhere;
	bx::Error err;
	EXPECT_FALSE(nowhere.open("/no/such/folder/file.dds", false, &err));
	EXPECT_FALSE(err.isOk());
	// A writer whose open failed writes nothing and reports 0 bytes, even without an error object.
	EXPECT_EQ(nowhere.write("x", 1, nullptr), 0);
}

} // namespace
