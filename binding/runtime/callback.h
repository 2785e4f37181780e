// Lua functions held by engine code as std::function callbacks.
#pragma once

#include <lua.hpp>

#include <memory>

namespace qv::bind {

// Whether a Lua universe is still open; set false by a finalizer in its registry when it closes.
struct StateLife {
	bool open = true;
};

// One Lua function kept alive in the registry for as long as any copy of its callback lives.
struct LuaValueRef {
	lua_State *L = nullptr; // the main thread of the universe the function came from
	int ref = LUA_NOREF;
	std::shared_ptr<StateLife> life;

	LuaValueRef() = default;
	LuaValueRef(const LuaValueRef &) = delete;
	LuaValueRef &operator=(const LuaValueRef &) = delete;
	~LuaValueRef(); // releases the reference, unless the state has closed meanwhile

	bool alive() const { return L && ref != LUA_NOREF && life && life->open; }
};

struct LifeSlot;

// The main thread of L's universe, which outlives every coroutine of it. Raises nothing.
lua_State *main_thread(lua_State *L);

// A registry reference taken for a holder that does not exist yet.
struct TakenRef {
	lua_State *L; // the main thread of the universe
	int ref;
	LifeSlot *life;
};

// The Lua half of holding the value at idx: a new registry reference. Lua can raise here (memory), so it runs
// before anything of C++ exists; the reference is bound to the main thread of L's universe, so a callback
// made inside a coroutine still runs after that coroutine has finished.
TakenRef take_ref(lua_State *L, int idx);
// The C++ half: the holder that releases the reference with its last copy. Calls no Lua function.
std::shared_ptr<LuaValueRef> adopt_ref(const TakenRef &taken);

inline std::shared_ptr<LuaValueRef> hold_value(lua_State *L, int idx) { return adopt_ref(take_ref(L, idx)); }

// A box argument with a hold on it, for a callee that uses the object after the call returns (memory the kit
// writes at a later frame): while box lives the object's box is not collected. Once the state has closed,
// box->alive() is false and the object is gone.
template <class T> struct HeldBox {
	T &object;
	std::shared_ptr<LuaValueRef> box;
};

// A C function that takes anything and returns nothing: what an engine callback becomes in a script.
int noop_function(lua_State *L);

namespace detail {
template <class Push> struct CallFrame {
	const LuaValueRef *held;
	const Push *push;
	int results;
};

template <class Push> int protected_call_body(lua_State *L) {
	auto *frame = static_cast<const CallFrame<Push> *>(lua_touserdata(L, 1));
	lua_rawgeti(L, LUA_REGISTRYINDEX, frame->held->ref);
	const int nargs = (*frame->push)(L);
	lua_call(L, nargs, frame->results);
	return frame->results;
}
} // namespace detail

// Calls the held function with the arguments that push(L) pushes (returning their count), in protected
// mode: an error of the function, or a memory error while pushing, is discarded. On success read(L) sees
// the `results` values on top. The stack is left as it was found; a closed state calls nothing.
// Nothing before the protected call allocates, so no Lua error can reach the engine code calling this.
template <class Push, class Read>
bool call_held(const LuaValueRef &held, int results, const Push &push, const Read &read) {
	if (!held.alive())
		return false;
	lua_State *L = held.L;
	const int top = lua_gettop(L);
	if (!lua_checkstack(L, 2))
		return false;
	const detail::CallFrame<Push> frame{&held, &push, results};
	lua_pushcfunction(L, &detail::protected_call_body<Push>);
	lua_pushlightuserdata(L, const_cast<detail::CallFrame<Push> *>(&frame));
	const bool ok = lua_pcall(L, 1, results, 0) == LUA_OK;
	if (ok)
		read(L);
	lua_settop(L, top);
	return ok;
}

} // namespace qv::bind
