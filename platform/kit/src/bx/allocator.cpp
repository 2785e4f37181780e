/*
 * Allocates, resizes and frees through the single realloc method, where size 0 means free.
 * Alignments up to the natural one go to the C heap directly; larger ones get a block with a
 * header in front of the user pointer. The alignment passed in alone picks the path, so a block
 * must come back with an alignment of the same kind as it was allocated with.
 */
#include <bx/allocator.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace bx {

// Aligned blocks keep their size and the distance to the heap block just before the user pointer.
struct AlignedHeader {
	size_t size;
	size_t offset;
};

constexpr size_t kNaturalAlign = alignof(std::max_align_t);

static void *aligned_alloc_block(size_t size, size_t align) {
	size_t total = size + align + sizeof(AlignedHeader);
	if (total < size)
		return nullptr;
	auto *base = static_cast<uint8_t *>(std::malloc(total));
	if (!base)
		return nullptr;
	// Leaves room for the header, then rounds up: base 0x1010 with a 16-byte header and align 32
	// gives 0x1020, offset 16.
	uintptr_t user = (reinterpret_cast<uintptr_t>(base) + sizeof(AlignedHeader) + align - 1) & ~uintptr_t(align - 1);
	auto *header = reinterpret_cast<AlignedHeader *>(user) - 1;
	header->size = size;
	header->offset = user - reinterpret_cast<uintptr_t>(base);
	return reinterpret_cast<void *>(user);
}

static void aligned_free_block(void *ptr) {
	auto *header = static_cast<AlignedHeader *>(ptr) - 1;
	std::free(static_cast<uint8_t *>(ptr) - header->offset);
}

void *DefaultAllocator::realloc(void *ptr, size_t size, size_t align, const char *file, uint32_t line) {
	if (align <= kNaturalAlign) {
		if (size == 0) {
			std::free(ptr);
			return nullptr;
		}
		return std::realloc(ptr, size);
	}
	if (align & (align - 1))
		return nullptr; // not a power of two
	if (size == 0) {
		if (ptr)
			aligned_free_block(ptr);
		return nullptr;
	}
	// If this fails, the old block stays valid and owned by the caller, as with the C realloc.
	void *block = aligned_alloc_block(size, align);
	if (block && ptr) {
		size_t old_size = (static_cast<AlignedHeader *>(ptr) - 1)->size;
		std::memcpy(block, ptr, old_size < size ? old_size : size);
		aligned_free_block(ptr);
	}
	return block;
}

} // namespace bx
