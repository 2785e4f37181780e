// The wrapper protocol, through the test interface generated from fixture/fixture.bind.
#include "bind_fixture.h"
#include "binding/fixture/fixture.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

namespace {

struct Wrappers : ::testing::Test {
	qv_test::LuaState lua;
	void SetUp() override { lua.open("fx", luaopen_binding_fixture); }
};

void expect_cases(qv_test::LuaState &lua, std::initializer_list<qv_test::Case> cases) {
	for (const qv_test::Case &c : cases)
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
}

TEST_F(Wrappers, OverloadsNarrowPositionByPosition) {
	expect_cases(
	    lua,
	    {
	        {"return fx.Min(1, 2)", "1.0"},
	        {"return math.type(fx.Min(1, 2))", "float"},
	        {"return fx.Min(fx.Pair(1, 1), fx.Pair(0, 0)):Sum()", "0.0"},
	        {"return fx.Min('a', 2)",
	         "error: incorrect type for argument 1 to function Min, expected float a, int a or Pair a"},
	        {"return fx.Min(1, fx.Pair())", "error: incorrect type for argument 2 to function Min, expected float b"},
	        {"return fx.Min(1)", "error: incorrect number of arguments to function Min"},
	        {"return fx.Pick(1)", "1"},
	        {"return fx.Pick(1, 2)", "2"},
	        {"return fx.Pick(1.5, 2)", "3"},
	        {"return fx.Pick(1.5, 'x')", "4"},
	        {"return fx.Pick(1, 'x')", "error: incorrect type for argument 2 to function Pick, expected int w"},
	        {"return fx.Pick({}, 1)",
	         "error: incorrect type for argument 1 to function Pick, expected int v, float v or float v"},
	        {"return fx.Pick(1.5, true)",
	         "error: incorrect type for argument 2 to function Pick, expected int w or string w"},
	    });
}

} // namespace
