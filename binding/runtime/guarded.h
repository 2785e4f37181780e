// What a wrapper's conversions and engine call throw never crosses Lua, whose C build cannot unwind it.
#pragma once

#include <lua.hpp>

#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// What an adapter throws to refuse a value that the argument checks cannot judge (an index outside a matrix):
// run_guarded raises its text, whole, as the Lua error. A plain buffer, so nothing is left to destroy.
struct Refusal {
	char text[192];
};

[[noreturn]] inline void refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void refuse(const char *format, ...) {
	Refusal refusal;
	va_list arguments;
	va_start(arguments, format);
	std::vsnprintf(refusal.text, sizeof(refusal.text), format, arguments);
	va_end(arguments);
	throw refusal;
}

// Runs body, which converts the arguments, calls the engine and pushes the results, and gives the number of
// results it pushed (or raise_pending). A C++ exception leaving it (a container that cannot grow to the length a script's
// table claims) is raised as a Lua error naming subject, a Refusal with its own text, once the exception and the
// body's objects are gone.
template <class Body> int run_guarded(lua_State *L, const char *subject, Body &&body) {
	const char *failure = nullptr;
	char refused[sizeof(Refusal::text)] = "";
	int results = 0;
	try {
		results = body();
	} catch (const Refusal &refusal) {
		std::memcpy(refused, refusal.text, sizeof(refused));
		refused[sizeof(refused) - 1] = 0;
	} catch (const std::bad_alloc &) {
		failure = "not enough memory";
	} catch (const std::length_error &) {
		failure = "not enough memory";
	} catch (...) {
		failure = "unexpected engine exception";
	}
	if (refused[0])
		return luaL_error(L, "%s", refused);
	if (failure)
		return luaL_error(L, "%s in %s", failure, subject);
	if (results == raise_pending)
		return lua_error(L);
	return results;
}

} // namespace qv::bind
