// A state made by NewLuaVM, a recorder of log lines and a count of the registry's slots, for the tests of
// the engine's Lua support.
#pragma once

#include <gtest/gtest.h>

#include "engine/lua/lua_vm.h"
#include "foundation/log.h"

#include <string>
#include <vector>

namespace qv_test {

struct LogLine {
	std::string msg;
	int level;
	std::string details; // "<null>" when none
};

// Whether a line holds the text.
inline bool mentions(const std::vector<LogLine> &lines, const std::string &text) {
	for (const LogLine &line : lines)
		if (line.msg.find(text) != std::string::npos)
			return true;
	return false;
}

struct LuaVMTest : ::testing::Test {
	lua_State *L = qv::NewLuaVM();
	std::vector<LogLine> lines;

	void SetUp() override { qv::set_log_hook(&record, this); }
	void TearDown() override {
		qv::set_log_hook(nullptr, nullptr);
		if (L)
			qv::DestroyLuaVM(L);
	}

	static void record(const char *msg, int level, const char *details, void *user) {
		static_cast<LuaVMTest *>(user)->lines.push_back({msg, level, details ? details : "<null>"});
	}

	std::vector<LogLine> warnings() const {
		std::vector<LogLine> out;
		for (const LogLine &line : lines)
			if (line.level == qv::LL_Warning)
				out.push_back(line);
		return out;
	}

	// Slots in use in the registry; a leaked or doubly released reference changes it.
	int registry_size() const {
		int n = 0;
		lua_pushnil(L);
		while (lua_next(L, LUA_REGISTRYINDEX)) {
			// luaL_ref keeps its free list as integers in the registry; count only real values.
			if (!lua_isinteger(L, -1))
				++n;
			lua_pop(L, 1);
		}
		return n;
	}

	// Runs chunk (unprotected helper for setting up values) and leaves its n results on the stack.
	void push_values(const char *chunk, int n) {
		ASSERT_EQ(luaL_loadstring(L, chunk), LUA_OK);
		ASSERT_EQ(lua_pcall(L, 0, n, 0), LUA_OK);
	}
};

} // namespace qv_test
