// Table checks of chunks: each chunk's result against its expected text, with the $keys of values filled in
// both, and one chunk's warnings.
#pragma once

#include "engine/geometry/warning_log.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qv_test {

using Values = std::vector<std::pair<std::string, std::string>>;

inline void ExpectCases(LuaState &lua, std::initializer_list<Case> cases, const Values &values = {}) {
	for (const Case &c : cases) {
		const std::string chunk = Fill(c.chunk, values);
		EXPECT_EQ(lua.run(chunk), Fill(c.expected, values)) << chunk;
	}
}

inline void ExpectWarned(LuaState &lua, const char *chunk, const char *expected,
                         const std::vector<std::string> &warnings) {
	WarningLog log;
	EXPECT_EQ(lua.run(chunk), expected) << chunk;
	EXPECT_EQ(log.messages, warnings) << chunk;
}

} // namespace qv_test
