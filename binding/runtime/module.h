// What the module table is built from beyond the classes: each generated unit's integer constants, module
// functions and module variables, and the banner.
#pragma once

#include "binding/runtime/names.h"

#include <lua.hpp>

namespace qv::bind {

struct IntegerConstant {
	const char *name;
	lua_Integer value;
};

// What one generated unit adds to the module table. Each array ends with an entry whose name is null.
struct UnitTables {
	const IntegerConstant *constants;
	const luaL_Reg *functions;
	const luaL_Reg *variables; // getters of the read-only module variables
};

inline constexpr IntegerConstant no_constants[] = {{nullptr, 0}};

// Stores each constant, in order, as a field of the table on top of the stack.
inline void set_integer_constants(lua_State *L, const IntegerConstant *constants) {
	for (; constants->name; ++constants) {
		lua_pushinteger(L, constants->value);
		lua_setfield(L, -2, constants->name);
	}
}

// The name table of the module variables of every unit; units ends with a null.
NameTable variable_getters(const UnitTables *const *units);

// Logs the line the module entry announces itself with. build_date and build_time are the compiler's date
// and time of the unit that holds the entry.
void log_module_banner(const char *build_date, const char *build_time);

// The module table's __gc: the table owns nothing.
int module_gc(lua_State *L);

// Counts L among the states using the module entry (once per state). When the last of them closes, audio a
// script left up is shut down as AudioShutdown does: OpenAL's mixing thread must not outlive the state.
void hold_module_state(lua_State *L);

} // namespace qv::bind
