// Memory handed to the kit: kit-owned copies and allocations, and references with release callbacks.
#include "platform/kit/kit.h"
#include "platform/kit/src/front_end/state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::kit {

State &state() {
	static State s;
	return s;
}

namespace {
WarningHook warning_hook = nullptr;
void *warning_hook_user = nullptr;
} // namespace

void SetWarningHook(WarningHook hook, void *user) {
	warning_hook = hook;
	warning_hook_user = user;
}

void warn(const char *format, ...) {
	va_list args, again;
	va_start(args, format);
	va_copy(again, args);
	std::fputs("kit: ", stderr);
	std::vfprintf(stderr, format, args);
	std::fputc('\n', stderr);
	char *message = nullptr;
	if (warning_hook && vasprintf(&message, format, again) >= 0) { // without a hook, a warning allocates nothing
		warning_hook(message, warning_hook_user);
		std::free(message);
	}
	va_end(again);
	va_end(args);
}

std::string name_of(const char *name, int32_t len) {
	if (!name)
		return {};
	size_t n = std::strlen(name);
	if (len >= 0 && size_t(len) < n)
		n = size_t(len);
	return std::string(name, n);
}

static MemoryBlock *new_block(uint8_t *data, uint32_t size, bool owns_data) {
	auto *block = new MemoryBlock;
	block->mem.data = data;
	block->mem.size = size;
	block->owns_data = owns_data;
	state().memory.insert(block);
	return block;
}

static void free_block(MemoryBlock *block, bool run_release) {
	if (run_release && block->release)
		block->release(block->mem.data, block->user_data);
	if (block->owns_data)
		std::free(block->mem.data);
	state().memory.erase(block);
	delete block;
}

bool consume(const bgfx::Memory *mem) {
	if (!mem)
		return false;
	// Memory is the first member of its block.
	auto *block = reinterpret_cast<MemoryBlock *>(const_cast<bgfx::Memory *>(mem));
	State &s = state();
	if (!s.memory.count(block) || block->handed)
		return true;
	block->handed = true;
	if (s.up)
		s.consumed.push_back(block);
	else
		free_block(block, true); // no frame will come to consume it
	return true;
}

void release_consumed() {
	std::vector<MemoryBlock *> consumed;
	consumed.swap(state().consumed);
	for (MemoryBlock *block : consumed)
		free_block(block, true);
}

// At shutdown: handed memory is released as after a frame; memory never handed is freed without
// its callback, since its owner may still free it.
void release_all_memory() {
	release_consumed();
	std::vector<MemoryBlock *> rest(state().memory.begin(), state().memory.end());
	for (MemoryBlock *block : rest)
		free_block(block, false);
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

const Memory *alloc(uint32_t size) {
	auto *data = static_cast<uint8_t *>(std::malloc(size ? size : 1));
	if (!data)
		return nullptr;
	return &new_block(data, size, true)->mem;
}

const Memory *copy(const void *data, uint32_t size) {
	const Memory *mem = alloc(size);
	if (mem && size)
		std::memcpy(mem->data, data, size);
	return mem;
}

const Memory *makeRef(const void *data, uint32_t size, ReleaseFn releaseFn, void *userData) {
	MemoryBlock *block = new_block(static_cast<uint8_t *>(const_cast<void *>(data)), size, false);
	block->release = releaseFn;
	block->user_data = userData;
	return &block->mem;
}

} // namespace bgfx
