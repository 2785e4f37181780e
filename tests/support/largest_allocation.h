// The largest single allocation a piece of code makes, for the corruption tables of readers of outside data.
// It replaces the global allocation functions, so include it in one source of a test program of its own: one
// that does not meet code (the GL driver) pairing them with others.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

namespace qv_test {

// The largest single allocation made while watching, on this thread.
inline thread_local bool watching_allocations = false;
inline thread_local size_t largest_allocation = 0;

} // namespace qv_test

// Pass-through replacements of the global allocation functions, every form that does not take an alignment,
// so that whatever allocates through one frees through its partner (the compiler cannot tell that operator
// new hands out malloc's memory).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static void *Allocate(size_t size) {
	if (qv_test::watching_allocations && size > qv_test::largest_allocation)
		qv_test::largest_allocation = size;
	return std::malloc(size ? size : 1);
}
void *operator new(size_t size) {
	if (void *p = Allocate(size))
		return p;
	throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
