// What a wrapper's conversions and engine call throw never crosses Lua, whose C build cannot unwind it.
#pragma once

#include <lua.hpp>

#include <new>
#include <stdexcept>

namespace qv::bind {

// What a guarded body returns when a Lua error value waits on top of the stack: raised once the body's
// objects are gone.
inline constexpr int raise_pending = -1;

namespace detail {
inline int push_text_body(lua_State *L) {
	lua_pushstring(L, static_cast<const char *>(lua_touserdata(L, 1)));
	return 1;
}
} // namespace detail

// Pushes text up to its first NUL (nil for null) where C++ objects are alive: inside a protected call, so a
// memory error cannot longjmp past them. False then, with the error value on top.
inline bool push_text_guarded(lua_State *L, const char *text) {
	if (!text) {
		lua_pushnil(L);
		return true;
	}
	lua_pushcfunction(L, detail::push_text_body);
	lua_pushlightuserdata(L, const_cast<char *>(text));
	return lua_pcall(L, 1, 1, 0) == LUA_OK;
}

// Runs body, which converts the arguments, calls the engine and pushes the results, and gives the number of
// results it pushed (or raise_pending). A C++ exception leaving it (a container that cannot grow to the length a script's
// table claims) is raised as a Lua error naming subject, once the exception and the body's objects are gone.
template <class Body> int run_guarded(lua_State *L, const char *subject, Body &&body) {
	const char *failure = nullptr;
	int results = 0;
	try {
		results = body();
	} catch (const std::bad_alloc &) {
		failure = "not enough memory";
	} catch (const std::length_error &) {
		failure = "not enough memory";
	} catch (...) {
		failure = "unexpected engine exception";
	}
	if (failure)
		return luaL_error(L, "%s in %s", failure, subject);
	if (results == raise_pending)
		return lua_error(L);
	return results;
}

} // namespace qv::bind
