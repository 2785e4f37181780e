// The engine's own globals of a state (__VM_name, the watchdog settings) are read and written raw, so a
// script that gives _G a metatable (a strict mode raising on unknown names) cannot make engine code raise.
#pragma once

#include <lua.hpp>

namespace qv {

// Pushes the global's value, without metamethods.
inline int PushRawGlobal(lua_State *L, const char *name) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
	lua_pushstring(L, name);
	const int type = lua_rawget(L, -2);
	lua_remove(L, -2);
	return type;
}

// Pops the value on top into the global, without metamethods.
inline void SetRawGlobal(lua_State *L, const char *name) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
	lua_insert(L, -2);
	lua_pushstring(L, name);
	lua_insert(L, -2);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

} // namespace qv
