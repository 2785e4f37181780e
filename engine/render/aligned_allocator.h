// A kit allocator that hands every request on to another with at least a minimum alignment.
#pragma once

#include <bx/allocator.h>

#include <cstddef>
#include <cstdint>

namespace qv {

struct AlignedAllocator : bx::AllocatorI {
	AlignedAllocator(bx::AllocatorI *allocator, size_t min_alignment)
	    : allocator(allocator), min_alignment(min_alignment) {}
	~AlignedAllocator() override {}

	// The wrapped allocator's realloc with align raised to the minimum: a null ptr allocates, size 0 frees.
	void *realloc(void *ptr, size_t size, size_t align, const char *file, uint32_t line) override;

	bx::AllocatorI *allocator;
	size_t min_alignment;
};

} // namespace qv
