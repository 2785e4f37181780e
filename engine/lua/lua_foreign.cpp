#include "engine/lua/lua_foreign.h"

#include "engine/lua/lua_vm.h"
#include "engine/lua/script_interface.h"
#include "foundation/log.h"

// Only values that the destination can rebuild cross. What can raise in the destination (a string or a box
// that needs memory, a copy the type refuses, an assignment's __newindex) runs there in a protected call.

namespace qv {

namespace {

struct Frame {
	const char *text;
	lua_Integer index;
};

int PushTextBody(lua_State *L) { // (frame)
	lua_pushstring(L, static_cast<const Frame *>(lua_touserdata(L, 1))->text);
	return 1;
}

int SetGlobalBody(lua_State *L) { // (frame, value)
	lua_setglobal(L, static_cast<const Frame *>(lua_touserdata(L, 1))->text);
	return 0;
}

int SetFieldBody(lua_State *L) { // (frame, table, value)
	lua_setfield(L, 2, static_cast<const Frame *>(lua_touserdata(L, 1))->text);
	return 0;
}

int SetIndexBody(lua_State *L) { // (frame, table, value)
	lua_seti(L, 2, static_cast<const Frame *>(lua_touserdata(L, 1))->index);
	return 0;
}

// The value on top of `from` rebuilt on top of L: the count pushed.
int Carry(lua_State *from, lua_State *L) {
	if (lua_isinteger(from, -1)) {
		lua_pushinteger(L, lua_tointegerx(from, -1, nullptr));
		return 1;
	}
	if (lua_isnumber(from, -1)) {
		lua_pushnumber(L, lua_tonumberx(from, -1, nullptr));
		return 1;
	}
	if (lua_type(from, -1) == LUA_TBOOLEAN) {
		lua_pushboolean(L, lua_toboolean(from, -1));
		return 1;
	}
	if (lua_type(from, -1) == LUA_TSTRING) {
		Frame frame{lua_tolstring(from, -1, nullptr), 0};
		return RunProtected(L, 0, 1, PushTextBody, &frame) ? 1 : 0;
	}
	switch (GetScriptInterface().copy_box(from, -1, L)) {
	case 1:
		return 1;
	case -1:
		WarnLuaError(L);
		lua_pop(L, 1);
		return 0;
	default:
		return 0;
	}
}

void PushForeignOrNil(lua_State *L, const LuaObject &value) {
	if (!PushForeign(L, value))
		lua_pushnil(L);
}

// Assigns the foreign value to the table's field through body, in the table's state.
void SetTableField(const LuaObject &table, Frame &frame, lua_CFunction body, const LuaObject &value) {
	lua_State *L = table.L;
	if (!L) {
		warn("Lua VM error: a Lua object that belongs to no state");
		return;
	}
	LuaStackGuard guard(L);
	table.Push();
	if (PushForeign(L, value))
		RunProtected(L, 2, 0, body, &frame);
}

} // namespace

int PushForeign(lua_State *L, const LuaObject &value) {
	if (value.L && value.L == L) {
		if (!lua_checkstack(L, 1)) {
			warn("Lua VM error: stack overflow");
			return 0;
		}
		value.Push();
		return 1;
	}
	if (!value.L || value.ref == LUA_NOREF || value.ref == LUA_REFNIL)
		return 0;
	if (!lua_checkstack(value.L, 1) || !lua_checkstack(L, 3)) {
		warn("Lua VM error: stack overflow");
		return 0;
	}
	LuaStackGuard guard(value.L);
	value.Push();
	return Carry(value.L, L);
}

void SetForeign(lua_State *L, const std::string &name, const LuaObject &value) {
	if (!PushForeign(L, value))
		return;
	Frame frame{name.c_str(), 0};
	RunProtected(L, 1, 0, SetGlobalBody, &frame);
}

void SetForeign(const LuaObject &table, const std::string &key, const LuaObject &value) {
	Frame frame{key.c_str(), 0};
	SetTableField(table, frame, SetFieldBody, value);
}

void SetForeign(const LuaObject &table, int index, const LuaObject &value) {
	Frame frame{nullptr, index};
	SetTableField(table, frame, SetIndexBody, value);
}

bool CallForeign(const LuaObject &function, const std::vector<LuaObject> &args, std::vector<LuaObject> *results) {
	return CallPushing("LuaVM.CallForeign", function, args, PushForeignOrNil, results);
}

bool CallForeign(lua_State *L, const char *name, const std::vector<LuaObject> &args,
                 std::vector<LuaObject> *results) {
	return CallForeign(Get(L, name ? name : ""), args, results);
}

} // namespace qv
