// libpng allocates through malloc, not operator new: this program puts its own malloc in front of the C
// library's (sanitizers bring their own allocator, so the probe stays out of their way there).
#include "platform/kit/picture.h"
#include "support/picture_fixtures.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>

#ifndef QV_TEST_SANITIZED
#define QV_MALLOC_PROBE 1
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

static thread_local bool watching = false;
static thread_local size_t largest = 0;

static void note(size_t size) {
	if (watching && size > largest)
		largest = size;
}
void *malloc(size_t size) {
	note(size);
	return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
	note(count * size);
	return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size) {
	note(size);
	return __libc_realloc(p, size);
}
void free(void *p) { __libc_free(p); }
}
#endif

namespace {

using qv_test::Bytes;

// Reads the header, then decodes: the largest allocation made on the way (0 without the probe).
size_t largest_allocation_decoding(const Bytes &file, bool &ok, std::string &error) {
#ifdef QV_MALLOC_PROBE
	largest = 0;
	watching = true;
#endif
	qv::kit::PictureInfo info{};
	ok = qv::kit::ReadPictureInfo(file.data(), file.size(), info, &error);
	if (ok) {
		Bytes pixels(info.size);
		ok = qv::kit::DecodePicture(file.data(), file.size(), info, pixels.data(), &error);
	}
#ifdef QV_MALLOC_PROBE
	watching = false;
	return largest;
#else
	return 0;
#endif
}

// A tEXt chunk "k" = "v" with its CRC.
const Bytes text_chunk = [] {
	Bytes chunk{0, 0, 0, 3, 't', 'E', 'X', 't', 'k', 0, 'v'};
	uint32_t crc = uint32_t(crc32(0, chunk.data() + 4, 7));
	for (int i = 0; i < 4; ++i)
		chunk.push_back(uint8_t(crc >> (24 - 8 * i)));
	return chunk;
}();

TEST(PngAllocation, AChunkIsNeverAllocatedBeyondTheBytesGiven) {
	bool ok = true;
	std::string error;
	size_t largest_seen = largest_allocation_decoding(qv_test::png_with_a_huge_chunk_header(), ok, error);
	EXPECT_FALSE(ok);
	EXPECT_EQ(error, "PNG: truncated file");
	EXPECT_LE(largest_seen, size_t(64) << 10);

	// The same header with its pixels and a text chunk that is all there still decodes.
	Bytes png = qv_test::write_png({PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}}, 1, 1, Bytes{1, 2, 3, 4});
	png.insert(png.begin() + 33, text_chunk.begin(), text_chunk.end());
	largest_allocation_decoding(png, ok, error);
	EXPECT_TRUE(ok) << error;
}

} // namespace
