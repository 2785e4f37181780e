// A real Lua state for tests, and a runner that turns a chunk's results or error into text.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv_test {

struct LuaState {
	lua_State *L = luaL_newstate();
	LuaState() { luaL_openlibs(L); }
	~LuaState() { close(); }
	LuaState(const LuaState &) = delete;
	LuaState &operator=(const LuaState &) = delete;

	void close() {
		if (L)
			lua_close(L);
		L = nullptr;
	}

	// Opens a module entry as the global `name`.
	void open(const char *name, lua_CFunction entry) {
		luaL_requiref(L, name, entry, 1);
		lua_pop(L, 1);
	}

	// Globals for chunks: a text, and an address as the integer scripts hold it.
	void set(const char *name, const std::string &text) {
		lua_pushstring(L, text.c_str());
		lua_setglobal(L, name);
	}
	void set_address(const char *name, const void *p) {
		lua_pushinteger(L, lua_Integer(reinterpret_cast<intptr_t>(p)));
		lua_setglobal(L, name);
	}

	// Runs chunk; gives its results as tostring shows them, joined by ", ", or "error: " followed by the
	// message without the position that luaL_error puts in front.
	std::string run(const std::string &chunk) {
		const int top = lua_gettop(L);
		std::string out;
		if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
			std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
			const std::string chunk_name = "[string \"";
			if (message.rfind(chunk_name, 0) == 0) {
				size_t colon = message.find("]:");
				colon = colon == std::string::npos ? colon : message.find(": ", colon + 2);
				if (colon != std::string::npos)
					message = message.substr(colon + 2);
			}
			out = "error: " + message;
		} else {
			for (int i = top + 1; i <= lua_gettop(L); ++i) {
				if (i > top + 1)
					out += ", ";
				out += luaL_tolstring(L, i, nullptr);
				lua_pop(L, 1);
			}
		}
		lua_settop(L, top);
		return out;
	}
};

// Replaces every $key of text by its value: one table of chunks run for several names.
inline std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>> &values) {
	for (const auto &[key, value] : values)
		for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
			text.replace(at, key.size(), value);
	return text;
}

struct Case {
	const char *chunk;
	const char *expected;
};

// The object of the box in the global name, null when it is no box of that class.
template <class T>
T *GlobalBox(lua_State *L, const char *name, bool (*check)(lua_State *, int), void (*to_c)(lua_State *, int, void *)) {
	lua_getglobal(L, name);
	void *object = nullptr;
	if (check(L, -1))
		to_c(L, -1, &object);
	lua_pop(L, 1);
	return static_cast<T *>(object);
}

} // namespace qv_test
