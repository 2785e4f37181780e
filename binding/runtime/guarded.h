// What a wrapper's conversions and engine call throw never crosses Lua, whose C build cannot unwind it.
#pragma once

#include <lua.hpp>

#include <new>
#include <stdexcept>

namespace qv::bind {

// Runs body, which converts the arguments, calls the engine and pushes the results, and gives the number of
// results it pushed. A C++ exception leaving it (a container that cannot grow to the length a script's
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
	return results;
}

} // namespace qv::bind
