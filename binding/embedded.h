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
// Pushes onto `to` a new box that owns a copy of the object in the box at idx of `from`, made with the bound
// type's conversions (to the engine from `from`, back with the policy Copy into `to`). 1: the box is pushed;
// 0: the value is no box of a bound type, or its object is gone, and nothing is pushed; -1: the copy raised in
// `to` (a type that cannot be copied, memory), under protection, and the error value is pushed in its place.
// `to` needs room for three values; `from` is left as it was.
int qv_lua_copy_box(lua_State *from, int idx, lua_State *to);
}
