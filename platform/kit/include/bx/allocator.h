// The kit's allocator interface and its default heap allocator.
#pragma once
#include <bx/bx.h>

namespace bx {

// One entry point: a null ptr allocates, size 0 frees, otherwise resizes. Freeing passes the align
// the block was allocated with.
struct AllocatorI {
	virtual ~AllocatorI() = default;
	virtual void *realloc(void *ptr, size_t size, size_t align, const char *file, uint32_t line) = 0;
};

// The C heap; alignments above the heap's natural one are honoured too.
class DefaultAllocator : public AllocatorI {
public:
	DefaultAllocator() = default;
	~DefaultAllocator() override = default;
	void *realloc(void *ptr, size_t size, size_t align, const char *file, uint32_t line) override;
};

inline void *alloc(AllocatorI *allocator, size_t size, size_t align = 0, const char *file = nullptr,
                   uint32_t line = 0) {
	return allocator->realloc(nullptr, size, align, file, line);
}

inline void free(AllocatorI *allocator, void *ptr, size_t align = 0, const char *file = nullptr, uint32_t line = 0) {
	allocator->realloc(ptr, 0, align, file, line);
}

inline void *realloc(AllocatorI *allocator, void *ptr, size_t size, size_t align = 0, const char *file = nullptr,
                     uint32_t line = 0) {
	return allocator->realloc(ptr, size, align, file, line);
}

} // namespace bx
