// Lua errors in the engine's own Lua work: a raising metamethod and a state that runs out of memory end each
// operation with a warning and an empty holder or no change. Unprotected, such an error would jump over the
// engine's C++ objects (a leak LeakSanitizer reports in the sanitized build) or abort the process.
#include "allocation_budget.h"
#include "luavm_fixture.h"

#include "engine/lua/lua_object.h"
#include "engine/lua/lua_vm.h"
#include "engine/lua/lua_watchdog.h"

#include <string>
#include <vector>

using namespace qv;
using qv_test::allocate;
using qv_test::Budget;
using qv_test::LuaVMTest;
using qv_test::mentions;

namespace {

using ProtectedTest = LuaVMTest;

TEST_F(ProtectedTest, RaisingMetamethodsEndTheReadOrWriteWithAWarning) {
	ASSERT_TRUE(Execute(L, "t = setmetatable({}, {__index = function() error('no read') end, "
	                       "__newindex = function() error('no write') end})",
	                    "setup"));
	const LuaObject t = Get(L, "t");
	const int top = lua_gettop(L);
	const std::string key = "a key long enough to live on the heap";

	const LuaObject got = Get(t, key);
	EXPECT_EQ(got.ref, LUA_NOREF);
	EXPECT_FALSE(got);
	EXPECT_TRUE(mentions(warnings(), "no read"));
	Set(t, key, MakeLuaObj(L, 1));
	EXPECT_TRUE(mentions(warnings(), "no write"));

	// A strict mode on the globals raises for unknown names.
	ASSERT_TRUE(Execute(L, "setmetatable(_G, {__index = function(_, k) error('unknown ' .. k) end, "
	                       "__newindex = function(_, k) error('no new ' .. k) end})",
	                    "strict"));
	EXPECT_FALSE(Get(L, "absent"));
	EXPECT_TRUE(mentions(warnings(), "unknown absent"));
	Set("created", MakeLuaObj(L, 2));
	EXPECT_TRUE(mentions(warnings(), "no new created"));
	// Indexing a value that is no table is an error of the same kind.
	EXPECT_FALSE(Get(MakeLuaObj(L, 5), "x"));
	EXPECT_TRUE(mentions(warnings(), "attempt to index a number value"));

	EXPECT_EQ(lua_gettop(L), top);
	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(L, "return rawget(_G, 't') ~= nil", "after", nullptr, &results));
	EXPECT_TRUE(LuaObjValue(results.at(0), false));
}

// The engine's Lua work with holders, texts and vectors alive around it.
void run_everything(lua_State *L) {
	std::vector<LuaObject> results(2);
	const std::string key = "a key long enough to live on the heap";
	const LuaObject table = CreateTable(L);
	Set(table, key, MakeLuaObj(L, "a value long enough to need memory of its own"));
	Set(table, 7, MakeLuaObj(L, 7));
	const LuaObject value = Get(table, key);
	LuaObject copy(value);
	copy = Get(table, 7);
	Set("global_table", table);
	const LuaObject global = Get(L, "global_table");
	SetVMName(L, "a name long enough to need memory of its own");
	(void)GetVMName(L);
	(void)LuaObjValue(MakeLuaObj(L, 2.5f), std::string("fallback"));
	const LuaObject env = CreateEnv(L, true);
	Execute(L, "return {1, 2, 3}, 'two', ...", "everything", nullptr, &results);
	Execute(L, "answer = 42", "with env", &env);
	LuaObject function;
	if (Compile(L, "return select('#', ...), {...}", "compiled", function))
		Call(function, {table, copy, MakeLuaObj(L, "third")}, &results);
	else
		lua_pop(L, 1); // the loader's message
	SetExecutionWatchdogTimeout(L, 1000000000);
	ResetExecutionWatchdog(L);
	lua_pushinteger(L, 42); // an error value that must become text
	GetAndReportError(L);
	lua_pop(L, 1);
}

// Every allocation of the run above fails once in turn, with every later one: each run ends, the state still
// works once memory returns, and under the sanitizers nothing leaks.
TEST(ProtectedLuaWork, EveryAllocationMayFail) {
	qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
	Budget counting;
	lua_State *L = lua_newstate(allocate, &counting);
	luaL_openlibs(L);
	const long before = counting.made;
	run_everything(L);
	const long needed = counting.made - before;
	lua_close(L);
	ASSERT_GT(needed, 20);

	for (long n = 0; n <= needed; ++n) {
		SCOPED_TRACE(n);
		Budget budget;
		L = lua_newstate(allocate, &budget);
		luaL_openlibs(L);
		const int top = lua_gettop(L);
		budget.allowed = n;
		run_everything(L);
		budget.allowed = -1;
		EXPECT_EQ(lua_gettop(L), top);
		std::vector<LuaObject> results;
		EXPECT_TRUE(Execute(L, "return 1 + 1", "after", nullptr, &results));
		EXPECT_EQ(results.size(), 1u);
		results.clear();
		lua_close(L);
	}
	qv::set_log_hook(nullptr, nullptr);
}

} // namespace
