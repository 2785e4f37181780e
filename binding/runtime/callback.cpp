#include "binding/runtime/callback.h"

#include <new>

namespace qv::bind {

// The registry's record of a universe: the life its holders share, made on first use, and whether the
// universe has closed.
struct LifeSlot {
	std::shared_ptr<StateLife> life;
	bool closed = false;
};

namespace {

// Registry key of the userdata that marks the universe's closing.
const char life_key = 0;

int close_life(lua_State *L) {
	auto *slot = static_cast<LifeSlot *>(lua_touserdata(L, 1));
	if (slot && !slot->closed) {
		if (slot->life)
			slot->life->open = false;
		slot->life.reset();
		slot->closed = true;
	}
	return 0;
}

// The universe's slot, made on first use; every step that can raise comes before the slot holds anything.
LifeSlot *life_slot(lua_State *L) {
	if (lua_rawgetp(L, LUA_REGISTRYINDEX, &life_key) == LUA_TUSERDATA) {
		auto *slot = static_cast<LifeSlot *>(lua_touserdata(L, -1));
		lua_pop(L, 1);
		return slot;
	}
	lua_pop(L, 1);
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, &close_life);
	lua_setfield(L, -2, "__gc");
	auto *slot = new (lua_newuserdatauv(L, sizeof(LifeSlot), 0)) LifeSlot();
	lua_insert(L, -2);
	lua_setmetatable(L, -2);
	lua_rawsetp(L, LUA_REGISTRYINDEX, &life_key);
	return slot;
}

} // namespace

LuaValueRef::~LuaValueRef() {
	if (alive())
		luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

lua_State *main_thread(lua_State *L) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
	lua_State *main = lua_tothread(L, -1);
	lua_pop(L, 1);
	return main;
}

TakenRef take_ref(lua_State *L, int idx) {
	idx = lua_absindex(L, idx);
	LifeSlot *life = life_slot(L);
	lua_State *main = main_thread(L);
	lua_pushvalue(L, idx);
	const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return {main, ref, life};
}

std::shared_ptr<LuaValueRef> adopt_ref(const TakenRef &taken) {
	auto held = std::make_shared<LuaValueRef>();
	held->L = taken.L;
	held->ref = taken.ref;
	if (!taken.life->closed) {
		if (!taken.life->life)
			taken.life->life = std::make_shared<StateLife>();
		held->life = taken.life->life;
	}
	return held;
}

int noop_function(lua_State *) { return 0; }

} // namespace qv::bind
