// What the module table needs beyond classes and functions: its integer constants and its banner.
#pragma once

#include <lua.hpp>

#include <cstddef>

namespace qv::bind {

struct IntegerConstant {
	const char *name;
	lua_Integer value;
};

// Stores each constant, in order, as a field of the table on top of the stack.
template <size_t N> void set_integer_constants(lua_State *L, const IntegerConstant (&constants)[N]) {
	for (const IntegerConstant &constant : constants) {
		lua_pushinteger(L, constant.value);
		lua_setfield(L, -2, constant.name);
	}
}

// Logs the line the module entry announces itself with. build_date and build_time are the compiler's date
// and time of the unit that holds the entry.
void log_module_banner(const char *build_date, const char *build_time);

// The module table's __gc: the table owns nothing.
int module_gc(lua_State *L);

} // namespace qv::bind
