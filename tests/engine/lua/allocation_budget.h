// A Lua allocator whose allocations fail from the nth on, for states made with lua_newstate(allocate, &budget).
#pragma once

#include <cstddef>
#include <cstdlib>

namespace qv_test {

struct Budget {
	long allowed = -1; // allocations left before they fail; -1 for no limit
	long made = 0;
};

inline void *allocate(void *ud, void *p, size_t old_size, size_t new_size) {
	auto *budget = static_cast<Budget *>(ud);
	if (new_size == 0) {
		std::free(p);
		return nullptr;
	}
	if (new_size > (p ? old_size : 0)) {
		if (budget->allowed == 0)
			return nullptr;
		if (budget->allowed > 0)
			--budget->allowed;
		++budget->made;
	}
	return std::realloc(p, new_size);
}

} // namespace qv_test
