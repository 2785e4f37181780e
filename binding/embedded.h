// Entries of the embedded instance of the script interface (the qv_lua_ twin of the module that
// require "quorvel" loads), which the engine installs into the Lua states it makes itself. Boxes made by
// either instance pass the other's checks; each instance keeps its own registries and name tables.
#pragma once

#include <lua.hpp>

extern "C" {
// Fills the instance's type registries and leaves a new module table on top of the stack, built as the
// module entry builds its own; logs nothing. Returns 1.
int qv_lua_create_quorvel(lua_State *L);
// As qv_lua_create_quorvel, then stores the table in the global `name`; the stack is as before. Returns 1.
int qv_lua_bind_quorvel(lua_State *L, const char *name);
}
