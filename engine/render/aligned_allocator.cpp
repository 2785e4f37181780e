/*
 * Raises each request's alignment to the configured minimum; a stricter one passes through
 * unchanged.
 */
#include "engine/render/aligned_allocator.h"

namespace qv {

void *AlignedAllocator::realloc(void *ptr, size_t size, size_t align, const char *file, uint32_t line) {
	return allocator->realloc(ptr, size, align > min_alignment ? align : min_alignment, file, line);
}

} // namespace qv
