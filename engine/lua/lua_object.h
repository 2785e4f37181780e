// Lua values held from engine code: one registry reference per holder, and the stack guard.
// Lua is the C build: an error jumps over every C++ frame up to the protected call that catches it, and the
// objects of those frames are never destroyed. So every function here makes its Lua work that can raise
// (memory, a metamethod of a table read or written) in a protected call of its own: an error is warned as
// "Lua VM error: " and the message, and leaves an empty holder or changes nothing.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string>

namespace qv {

// One Lua value kept alive in the registry of L. ref is LUA_NOREF (-2, empty), LUA_REFNIL (-1, nil) or a slot.
struct LuaObject {
	lua_State *L = nullptr;
	int32_t ref = LUA_NOREF;

	LuaObject() = default;
	// Takes over a reference made by luaL_ref on the registry of L.
	LuaObject(lua_State *L, int32_t ref) : L(L), ref(ref) {}
	LuaObject(LuaObject &&o) noexcept : L(o.L), ref(o.ref) {
		o.L = nullptr;
		o.ref = LUA_NOREF;
	}
	LuaObject(const LuaObject &o); // a reference of its own to the same value
	LuaObject &operator=(const LuaObject &o);
	LuaObject &operator=(LuaObject &&o) noexcept;
	~LuaObject() { Clear(); }

	// Releases the reference; L stays.
	void Clear();
	// Holds a value other than nil.
	explicit operator bool() const { return ref != LUA_NOREF && ref != LUA_REFNIL; }
	// Pushes the value onto L; nil for an object holding nil or nothing.
	void Push() const;
};

// Restores the stack height of L when the scope ends.
struct LuaStackGuard {
	lua_State *L;
	int32_t top;

	explicit LuaStackGuard(lua_State *L) : L(L), top(lua_gettop(L)) {}
	~LuaStackGuard() { lua_settop(L, top); }
	LuaStackGuard(const LuaStackGuard &) = delete;
	LuaStackGuard &operator=(const LuaStackGuard &) = delete;
};

// Runs body in protected mode with frame (a light userdata) and the `args` values on top of the stack, which
// it takes, as its arguments; `results` of body's results stay on the stack. An error is warned (the value
// stays nowhere): false then. Engine code runs its Lua work that can raise this way.
bool RunProtected(lua_State *L, int args, int results, lua_CFunction body, void *frame);
// Warns of the error value on top of the stack, read without a Lua call that could raise.
void WarnLuaError(lua_State *L);

// Pops the top value into a new holder (a nil gives ref -1).
LuaObject Pop(lua_State *L);

LuaObject MakeLuaObj(lua_State *L, bool v);
LuaObject MakeLuaObj(lua_State *L, int v);
LuaObject MakeLuaObj(lua_State *L, float v);
LuaObject MakeLuaObj(lua_State *L, const std::string &v); // up to the first zero byte
LuaObject MakeLuaObj(lua_State *L, const char *v);        // keeps a literal from choosing the bool form

// The held value when it has the asked type, else the default. int: the integer subtype only, low 32 bits;
// float: numbers and numeric strings; string: strings and numbers, up to the first zero byte.
bool LuaObjValue(const LuaObject &o, bool default_value);
int LuaObjValue(const LuaObject &o, int default_value);
float LuaObjValue(const LuaObject &o, float default_value);
std::string LuaObjValue(const LuaObject &o, std::string default_value);
std::string LuaObjValue(const LuaObject &o, const char *default_value); // keeps a literal from the bool form

LuaObject Get(lua_State *L, const std::string &name);          // a global
LuaObject Get(const LuaObject &table, int index);              // raw
LuaObject Get(const LuaObject &table, const std::string &key); // through __index

void Set(const std::string &name, const LuaObject &value);                        // a global of value's state
void Set(const LuaObject &table, int index, const LuaObject &value);              // raw
void Set(const LuaObject &table, const std::string &key, const LuaObject &value); // through __newindex

LuaObject CreateNil(lua_State *L);
LuaObject CreateTable(lua_State *L);
void SetMetatable(const LuaObject &object, const LuaObject &metatable);

} // namespace qv
