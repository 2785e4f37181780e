// A Lua state whose allocations start failing on demand: every growth fails while `failing` is set.
#pragma once

#include <lua.hpp>

#include <cstdlib>

namespace qv_test {

struct FailingAllocations {
	bool failing = false;
	lua_State *L = lua_newstate(&allocate, this);

	FailingAllocations() = default;
	FailingAllocations(const FailingAllocations &) = delete;
	FailingAllocations &operator=(const FailingAllocations &) = delete;
	~FailingAllocations() { lua_close(L); }

	static void *allocate(void *self, void *p, size_t old_size, size_t new_size) {
		if (new_size == 0) {
			std::free(p);
			return nullptr;
		}
		if (static_cast<FailingAllocations *>(self)->failing && new_size > old_size)
			return nullptr;
		return std::realloc(p, new_size);
	}
};

} // namespace qv_test
