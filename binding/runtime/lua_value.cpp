#include "binding/runtime/lua_value.h"

#include "binding/runtime/box.h"
#include "binding/runtime/callback.h"
#include "binding/runtime/guarded.h"
#include "engine/lua/lua_foreign.h"

#include <cstdio>

namespace qv::bind {

namespace {

// Whether o's value lives in L's universe: the registry reference can be read from any of its threads.
bool SameUniverse(lua_State *L, const qv::LuaObject &o) { return o.L == L || main_thread(o.L) == main_thread(L); }

// The script name of the class of o's value when it is a live box of a class in uncopyable, else null.
const char *Uncopyable(const qv::LuaObject &o, const NamedTag *uncopyable) {
	if (!o || !lua_checkstack(o.L, 1))
		return nullptr;
	lua_rawgeti(o.L, LUA_REGISTRYINDEX, o.ref);
	const uint32_t tag = box_tag(o.L, -1);
	const char *name = nullptr;
	for (const NamedTag *c = uncopyable; tag && c->name; ++c)
		if (c->tag == tag && box_object(o.L, -1, tag))
			name = c->name;
	lua_pop(o.L, 1);
	return name;
}

enum class Crossing { Pushed, Nothing, Refused };

// The one push the others build on: a refused box pushes nothing and names its class.
Crossing Push(lua_State *L, const qv::LuaObject &o, const NamedTag *uncopyable, const char **refused) {
	if (!o.L)
		return Crossing::Nothing;
	if (SameUniverse(L, o)) {
		if (!lua_checkstack(L, 1))
			return Crossing::Nothing;
		if (o)
			lua_rawgeti(L, LUA_REGISTRYINDEX, o.ref);
		else
			lua_pushnil(L);
		return Crossing::Pushed;
	}
	if ((*refused = Uncopyable(o, uncopyable)))
		return Crossing::Refused;
	return qv::PushForeign(L, o) ? Crossing::Pushed : Crossing::Nothing;
}

int PushRefTop(lua_State *L) {
	*static_cast<int *>(lua_touserdata(L, 1)) = luaL_ref(L, LUA_REGISTRYINDEX);
	return 0;
}

} // namespace

TakenValue take_value(lua_State *L, int idx) {
	lua_State *main = main_thread(L);
	lua_pushvalue(L, idx);
	return {main, luaL_ref(L, LUA_REGISTRYINDEX)};
}

qv::LuaObject hold_value_protected(lua_State *L, int idx) {
	int ref = LUA_NOREF;
	lua_pushvalue(L, idx);
	if (!qv::RunProtected(L, 1, 0, PushRefTop, &ref))
		ref = LUA_NOREF;
	return qv::LuaObject(main_thread(L), ref);
}

int push_value(lua_State *L, const qv::LuaObject &o, const NamedTag *uncopyable) {
	const char *refused = nullptr;
	switch (Push(L, o, uncopyable, &refused)) {
	case Crossing::Pushed:
		return 1;
	case Crossing::Refused:
		return luaL_error(L, "type %s is non-copyable and non-moveable", refused);
	default:
		return 0;
	}
}

void push_value_or_nil(lua_State *L, const qv::LuaObject &o, const NamedTag *uncopyable) {
	const char *refused = nullptr;
	if (Push(L, o, uncopyable, &refused) != Crossing::Pushed)
		lua_pushnil(L);
}

int push_value_guarded(lua_State *L, const qv::LuaObject &o, const NamedTag *uncopyable) {
	const char *refused = nullptr;
	switch (Push(L, o, uncopyable, &refused)) {
	case Crossing::Pushed:
		return 1;
	case Crossing::Refused: {
		char text[160];
		std::snprintf(text, sizeof(text), "type %s is non-copyable and non-moveable", refused);
		push_text_guarded(L, text);
		return raise_pending;
	}
	default:
		return 0;
	}
}

} // namespace qv::bind
