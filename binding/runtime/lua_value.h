// Any Lua value held by the engine (qv::LuaObject): a registry reference of the universe it came from. It goes
// back unchanged into any thread of that universe; into another universe it crosses by qv::PushForeign, and
// only numbers, booleans, strings and boxes of copyable classes cross.
#pragma once

#include "engine/lua/lua_object.h"

#include <lua.hpp>

#include <cstdint>

namespace qv::bind {

// A class by its tag and script name; a list of them ends with a null name.
struct NamedTag {
	uint32_t tag;
	const char *name;
};

// A registry reference to the value at idx (nil gives LUA_REFNIL), held for the main thread of L's universe, so
// that a value taken inside a coroutine outlives it. Lua may raise here (memory): it runs before anything of
// C++ exists, and adopt_value then makes the holder.
struct TakenValue {
	lua_State *L;
	int ref;
};
TakenValue take_value(lua_State *L, int idx);
inline qv::LuaObject adopt_value(const TakenValue &taken) { return qv::LuaObject(taken.L, taken.ref); }

// The same where C++ objects are alive: the reference is taken in a protected call. A failure (memory) is
// warned and gives an empty holder.
qv::LuaObject hold_value_protected(lua_State *L, int idx);

// Pushes the held value onto L: 1, or 0 when it cannot cross (a table, function or nil of another universe, an
// empty holder) and nothing is pushed. A box of another universe whose class is in uncopyable (a list that ends
// with a null name) raises that class's refusal: only where no C++ object is alive.
int push_value(lua_State *L, const qv::LuaObject &o, const NamedTag *uncopyable);
// A table element or a callback argument: nil for anything that does not cross. Raises nothing.
void push_value_or_nil(lua_State *L, const qv::LuaObject &o, const NamedTag *uncopyable);
// Inside a guarded body: the number of values pushed (1, or 0 when the value cannot cross), or raise_pending
// with the refusal text (or the memory error of pushing it) on top.
int push_value_guarded(lua_State *L, const qv::LuaObject &o, const NamedTag *uncopyable);

} // namespace qv::bind
