/*
 * Decodes each input as a picture in memory and frees the result.
 */
#include <bimg/decode.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bx::DefaultAllocator allocator;
	bimg::imageFree(bimg::imageParse(&allocator, data, uint32_t(size)));
	return 0;
}
