// Lua's own memory errors inside wrappers: they longjmp, so they must never unwind past a live C++ object
// (a leak LeakSanitizer reports in the sanitized build) and must leave the state usable.
#include "bind_fixture.h"
#include "binding/fixture/fixture.h"
#include "failing_allocations.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>

namespace {

// A state whose allocations start failing on demand.
struct FailingState : ::testing::Test {
	qv_test::FailingAllocations state;
	bool &failing = state.failing;
	lua_State *L = state.L;

	void SetUp() override {
		luaL_openlibs(L);
		luaL_requiref(L, "fx", luaopen_binding_fixture, 1);
		lua_pop(L, 1);
	}

	// Calls fx[name](argument) with every allocation failing; gives the call's status.
	int call_failing(const char *name, void (*push_argument)(lua_State *)) {
		lua_getglobal(L, "fx");
		lua_getfield(L, -1, name);
		lua_remove(L, -2);
		push_argument(L);
		failing = true;
		const int status = lua_pcall(L, 1, 1, 0);
		failing = false;
		lua_settop(L, 0);
		return status;
	}
};

TEST_F(FailingState, ATextResultThatCannotBePushedLeavesNoCppObjectBehind) {
	const int status = call_failing("Echo", [](lua_State *L) { lua_pushstring(L, std::string(64, 'e').c_str()); });
	EXPECT_EQ(status, LUA_ERRMEM);
	ASSERT_EQ(luaL_dostring(L, "return fx.Echo('again')"), LUA_OK);
	EXPECT_STREQ(lua_tostring(L, -1), "again");
}

TEST_F(FailingState, ACallbackWhoseReferenceCannotBeTakenLeavesNoHolderBehind) {
	ASSERT_EQ(luaL_dostring(L, "f = function() end"), LUA_OK);
	const int status = call_failing("Store", [](lua_State *L) { lua_getglobal(L, "f"); });
	EXPECT_EQ(status, LUA_ERRMEM);
	ASSERT_EQ(luaL_dostring(L, "hits = 0 fx.Store(function(v) hits = hits + v end) fx.Fire(2) return hits"), LUA_OK);
	EXPECT_EQ(lua_tointeger(L, -1), 2);
	fx::Store(nullptr);
}

} // namespace
