/*
 * Checks the watchdog that stops scripts which run too long. A count hook fires after every 1000
 * VM instructions and raises a Lua error unless the time since the last stamp is below the
 * time-out. Both numbers are plain Lua globals, __VM_watchdog_timeout and __VM_watchdog_timestamp,
 * so scripts can change them. Installing sets the hook and the time-out but no stamp; Execute,
 * Call, a reset or a ping with settings in place writes one, and that has to happen before the
 * first check.
 */
#include "luavm_fixture.h"

#include "engine/lua/lua_vm.h"
#include "engine/lua/lua_watchdog.h"
#include "foundation/format.h"
#include "foundation/string.h"
#include "foundation/time.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>

using namespace qv;
using qv_test::LuaVMTest;

namespace {

using WatchdogTest = LuaVMTest;

// Time-outs are in nanoseconds, so one millisecond is 1000000 of them.
constexpr int64_t ms = 1000000;
constexpr const char *stuck = "Execution stuck at line %1, script has been forcefully stopped.";

std::string stuck_at(int line) { return format(stuck).arg(line).text; }

// The integer value of a global, or INT64_MIN when it is no integer.
int64_t integer_global(lua_State *L, const char *name) {
	lua_getglobal(L, name);
	const int64_t v = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : INT64_MIN;
	lua_pop(L, 1);
	return v;
}

} // namespace

TEST_F(WatchdogTest, ARunawayLoopIsStopped) {
	// The time-out bounds one slice of 1000 instructions, so a runaway loop is caught by a time-out shorter
	// than its slices.
	InstallExecutionWatchdog(L, 1000);
	EXPECT_FALSE(Execute(L, "local n = 0\nwhile true do n = n + 1 end", "runaway"));
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_TRUE(contains(warnings()[0].msg, stuck_at(2))) << warnings()[0].msg;
	EXPECT_EQ(lua_gettop(L), 0);

	// The state stays usable, and a script can catch the stop like any error.
	std::vector<LuaObject> results;
	// The inner pcall catches the stop, so the chunk itself succeeds and returns false with the
	// message.
	ASSERT_TRUE(Execute(L, "return pcall(function() while true do end end)", "caught", nullptr, &results));
	ASSERT_EQ(results.size(), 2u);
	EXPECT_FALSE(LuaObjValue(results[0], true));
	EXPECT_TRUE(contains(LuaObjValue(results[1], ""), stuck_at(1)));
}

TEST_F(WatchdogTest, ASliceThatWaitedTooLongIsStoppedAfterTheWait) {
	// Sleeping inside a C function executes no VM instructions, so the hook cannot fire during the
	// wait. The overrun is noticed only at the next check, once the script is running again.
	lua_register(L, "wait_ms", [](lua_State *L) {
		std::this_thread::sleep_for(std::chrono::milliseconds(lua_tointeger(L, 1)));
		return 0;
	});
	InstallExecutionWatchdog(L, 200 * ms);
	const char *work = "count = 0 for i = 1, 100000 do count = count + 1 end";
	EXPECT_TRUE(Execute(L, std::string("wait_ms(1) ") + work, "short wait"));
	EXPECT_EQ(integer_global(L, "count"), 100000);
	EXPECT_FALSE(Execute(L, std::string("wait_ms(300) ") + work, "long wait"));
	EXPECT_TRUE(contains(warnings().at(0).msg, stuck_at(1)));
	EXPECT_LT(integer_global(L, "count"), 1000) << "stopped at the first check after the wait";
}

TEST_F(WatchdogTest, NoTimeLeftStopsAtTheFirstCheck) {
	// The check needs elapsed < timeout. With a time-out of 0 even an elapsed time of 0 fails, and
	// negative values fail for any clock that does not run backwards.
	for (int64_t timeout : {int64_t(0), int64_t(-1), INT64_MIN}) {
		SCOPED_TRACE(timeout);
		InstallExecutionWatchdog(L, timeout);
		lines.clear();
		EXPECT_FALSE(Execute(L, "count = 0 while true do count = count + 1 end", "loop"));
		EXPECT_TRUE(contains(warnings().at(0).msg, stuck_at(1)));
		// About 1000 instructions ran: a few per turn of the loop.
		const int64_t turns = integer_global(L, "count");
		EXPECT_GT(turns, 0);
		EXPECT_LT(turns, 1000);
	}
}

TEST_F(WatchdogTest, AWatchdogNeverStampedStopsTheFirstCheck) {
	InstallExecutionWatchdog(L, INT64_MAX);
	EXPECT_EQ(integer_global(L, "__VM_watchdog_timeout"), INT64_MAX);
	EXPECT_EQ(integer_global(L, "__VM_watchdog_timestamp"), INT64_MIN) << "installing does not stamp";
	// A plain protected call, which does not stamp as Execute does.
	ASSERT_EQ(luaL_loadstring(L, "for i = 1, 100000 do end"), LUA_OK);
	// With no integer timestamp the check fails even though the time-out is the largest possible.
	// No message handler is given, so the plain error text is left on the stack for the test to
	// read and pop.
	ASSERT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
	EXPECT_TRUE(contains(lua_tostring(L, -1), stuck_at(1))) << lua_tostring(L, -1);
	lua_pop(L, 1);

	// Once stamped, the same work finishes.
	ResetExecutionWatchdog(L);
	ASSERT_EQ(luaL_loadstring(L, "for i = 1, 100000 do end"), LUA_OK);
	EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
}

TEST_F(WatchdogTest, AGenerousTimeOutLetsLongWorkFinish) {
	InstallExecutionWatchdog(L, 60000 * ms);
	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(L, "local n = 0 for i = 1, 2000000 do n = n + 1 end return n", "long", nullptr, &results));
	EXPECT_EQ(LuaObjValue(results[0], 0), 2000000);
	ASSERT_TRUE(Execute(L, "function work() local n = 0 for i = 1, 2000000 do n = n + 1 end return n end", "def"));
	ASSERT_TRUE(Call(Get(L, "work"), {}, &results));
	EXPECT_EQ(LuaObjValue(results[0], 0), 2000000);
	EXPECT_TRUE(warnings().empty());
}

TEST_F(WatchdogTest, SettingsThatAreNotIntegersStopTheScript) {
	InstallExecutionWatchdog(L, 60000 * ms);
	for (const char *setting :
	     {"__VM_watchdog_timeout = nil", "__VM_watchdog_timeout = 1.5", "__VM_watchdog_timestamp = '1'"}) {
		SCOPED_TRACE(setting);
		lines.clear();
		SetExecutionWatchdogTimeout(L, 60000 * ms);
		const std::string chunk = std::string(setting) + "\nwhile true do end";
		EXPECT_FALSE(Execute(L, chunk, "settings"));
		EXPECT_TRUE(contains(warnings().at(0).msg, stuck_at(2)));
	}
}

TEST_F(WatchdogTest, PingChecksAndStamps) {
	const int top = lua_gettop(L);
	EXPECT_FALSE(PingExecutionWatchdog(L)) << "no settings";
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_EQ(integer_global(L, "__VM_watchdog_timestamp"), INT64_MIN) << "nothing changes without settings";

	SetExecutionWatchdogTimeout(L, 0);
	lua_pushinteger(L, 5);
	lua_setglobal(L, "__VM_watchdog_timestamp");
	const time_ns before = time_now();
	EXPECT_FALSE(PingExecutionWatchdog(L));
	EXPECT_GE(integer_global(L, "__VM_watchdog_timestamp"), before) << "a failed check stamps too";

	SetExecutionWatchdogTimeout(L, 60000 * ms);
	EXPECT_TRUE(PingExecutionWatchdog(L));
	ResetExecutionWatchdog(L);
	EXPECT_TRUE(PingExecutionWatchdog(L));
	EXPECT_EQ(lua_gettop(L), top);

	// Any integer a script stores is compared without overflow.
	for (int64_t timestamp : {INT64_MIN, INT64_MAX}) {
		lua_pushinteger(L, timestamp);
		lua_setglobal(L, "__VM_watchdog_timestamp");
		// Subtracting as unsigned wraps where signed subtraction would overflow. For a clock value
		// n of 0 or more, INT64_MIN gives n - 2^63 and INT64_MAX gives n - 2^63 + 1; both are
		// negative, so both are below the time-out and the ping passes.
		const int64_t elapsed = int64_t(uint64_t(time_now()) - uint64_t(timestamp));
		EXPECT_EQ(PingExecutionWatchdog(L), elapsed < 60000 * ms) << timestamp;
	}
	EXPECT_TRUE(PingExecutionWatchdog(L));
}

TEST_F(WatchdogTest, InstallingReplacesTheHook) {
	// A Lua state has a single hook, so installing the watchdog drops any debugger or tracing hook
	// set before, along with its line mask.
	lua_sethook(
	    L, [](lua_State *, lua_Debug *) {}, LUA_MASKLINE, 0);
	const lua_Hook other = lua_gethook(L);
	InstallExecutionWatchdog(L, 60000 * ms);
	EXPECT_NE(lua_gethook(L), other);
	EXPECT_EQ(lua_gethookmask(L), LUA_MASKCOUNT);
	EXPECT_EQ(lua_gethookcount(L), 1000);
	EXPECT_EQ(lua_gettop(L), 0);
}
