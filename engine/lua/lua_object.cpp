#include "engine/lua/lua_object.h"

#include <utility>

namespace qv {

// Only luaL_ref can raise in the copies; the holder's fields are plain, so nothing is lost when it does.
LuaObject::LuaObject(const LuaObject &o) : L(o.L) {
	if (o.ref != LUA_NOREF) {
		lua_rawgeti(o.L, LUA_REGISTRYINDEX, o.ref);
		ref = luaL_ref(L, LUA_REGISTRYINDEX);
	}
}

LuaObject &LuaObject::operator=(const LuaObject &o) {
	if (this == &o)
		return *this;
	Clear();
	if (o.ref != LUA_NOREF) {
		L = o.L;
		lua_rawgeti(o.L, LUA_REGISTRYINDEX, o.ref);
		ref = luaL_ref(L, LUA_REGISTRYINDEX);
	}
	return *this;
}

LuaObject &LuaObject::operator=(LuaObject &&o) noexcept {
	if (this == &o)
		return *this;
	Clear();
	L = std::exchange(o.L, nullptr);
	ref = std::exchange(o.ref, LUA_NOREF);
	return *this;
}

void LuaObject::Clear() {
	if (ref != LUA_NOREF) {
		luaL_unref(L, LUA_REGISTRYINDEX, ref);
		ref = LUA_NOREF;
	}
}

void LuaObject::Push() const {
	if (ref == LUA_NOREF || ref == LUA_REFNIL)
		lua_pushnil(L);
	else
		lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

LuaObject Pop(lua_State *L) {
	const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return LuaObject(L, ref);
}

LuaObject MakeLuaObj(lua_State *L, bool v) {
	lua_pushboolean(L, v);
	return Pop(L);
}

LuaObject MakeLuaObj(lua_State *L, int v) {
	lua_pushinteger(L, v);
	return Pop(L);
}

LuaObject MakeLuaObj(lua_State *L, float v) {
	lua_pushnumber(L, v);
	return Pop(L);
}

LuaObject MakeLuaObj(lua_State *L, const std::string &v) { return MakeLuaObj(L, v.c_str()); }

LuaObject MakeLuaObj(lua_State *L, const char *v) {
	lua_pushstring(L, v);
	return Pop(L);
}

bool LuaObjValue(const LuaObject &o, bool default_value) {
	o.Push();
	const bool v = lua_type(o.L, -1) == LUA_TBOOLEAN ? lua_toboolean(o.L, -1) != 0 : default_value;
	lua_pop(o.L, 1);
	return v;
}

int LuaObjValue(const LuaObject &o, int default_value) {
	o.Push();
	const int v = lua_isinteger(o.L, -1) ? static_cast<int>(lua_tointegerx(o.L, -1, nullptr)) : default_value;
	lua_pop(o.L, 1);
	return v;
}

float LuaObjValue(const LuaObject &o, float default_value) {
	o.Push();
	const float v = lua_isnumber(o.L, -1) ? static_cast<float>(lua_tonumberx(o.L, -1, nullptr)) : default_value;
	lua_pop(o.L, 1);
	return v;
}

std::string LuaObjValue(const LuaObject &o, std::string default_value) {
	o.Push();
	// A number is converted in the pushed copy; the held value stays a number.
	const char *text = lua_isstring(o.L, -1) ? lua_tolstring(o.L, -1, nullptr) : nullptr;
	if (text)
		default_value.assign(text);
	lua_pop(o.L, 1);
	return default_value;
}

std::string LuaObjValue(const LuaObject &o, const char *default_value) {
	return LuaObjValue(o, std::string(default_value ? default_value : ""));
}

LuaObject Get(lua_State *L, const std::string &name) {
	lua_getglobal(L, name.c_str());
	return Pop(L);
}

LuaObject Get(const LuaObject &table, int index) {
	table.Push();
	lua_rawgeti(table.L, -1, index);
	lua_remove(table.L, -2);
	return Pop(table.L);
}

LuaObject Get(const LuaObject &table, const std::string &key) {
	table.Push();
	lua_getfield(table.L, -1, key.c_str());
	lua_remove(table.L, -2);
	return Pop(table.L);
}

void Set(const std::string &name, const LuaObject &value) {
	value.Push();
	lua_setglobal(value.L, name.c_str());
}

void Set(const LuaObject &table, int index, const LuaObject &value) {
	table.Push();
	value.Push();
	lua_rawseti(table.L, -2, index);
	lua_pop(table.L, 1);
}

void Set(const LuaObject &table, const std::string &key, const LuaObject &value) {
	table.Push();
	value.Push();
	lua_setfield(table.L, -2, key.c_str());
	lua_pop(table.L, 1);
}

LuaObject CreateNil(lua_State *L) { return LuaObject(L, LUA_REFNIL); }

LuaObject CreateTable(lua_State *L) {
	lua_createtable(L, 0, 0);
	return Pop(L);
}

void SetMetatable(const LuaObject &object, const LuaObject &metatable) {
	object.Push();
	metatable.Push();
	lua_setmetatable(object.L, -2);
	lua_pop(object.L, 1);
}

} // namespace qv
