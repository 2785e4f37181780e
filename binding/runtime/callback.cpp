#include "binding/runtime/callback.h"

#include <new>

namespace qv::bind {
namespace {

// Registry key of the userdata that marks the universe's closing.
const char life_key = 0;

int close_life(lua_State *L) {
	auto *life = static_cast<std::shared_ptr<StateLife> *>(lua_touserdata(L, 1));
	if (*life) {
		(*life)->open = false;
		life->~shared_ptr();
		new (life) std::shared_ptr<StateLife>();
	}
	return 0;
}

std::shared_ptr<StateLife> state_life(lua_State *L) {
	if (lua_rawgetp(L, LUA_REGISTRYINDEX, &life_key) == LUA_TUSERDATA) {
		std::shared_ptr<StateLife> life = *static_cast<std::shared_ptr<StateLife> *>(lua_touserdata(L, -1));
		lua_pop(L, 1);
		return life;
	}
	lua_pop(L, 1);
	auto *slot = static_cast<std::shared_ptr<StateLife> *>(lua_newuserdatauv(L, sizeof(std::shared_ptr<StateLife>), 0));
	new (slot) std::shared_ptr<StateLife>(std::make_shared<StateLife>());
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, &close_life);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_rawsetp(L, LUA_REGISTRYINDEX, &life_key);
	return *slot;
}

} // namespace

LuaValueRef::~LuaValueRef() {
	if (alive())
		luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

std::shared_ptr<LuaValueRef> hold_value(lua_State *L, int idx) {
	idx = lua_absindex(L, idx);
	auto held = std::make_shared<LuaValueRef>();
	lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
	held->L = lua_tothread(L, -1);
	lua_pop(L, 1);
	held->life = state_life(L);
	lua_pushvalue(L, idx);
	held->ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return held;
}

int noop_function(lua_State *) { return 0; }

} // namespace qv::bind
