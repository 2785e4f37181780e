#include "engine/lua/lua_watchdog.h"

#include "engine/lua/lua_globals.h"
#include "engine/lua/lua_object.h"
#include "foundation/time.h"

namespace qv {

namespace {

constexpr const char *timeout_global = "__VM_watchdog_timeout";
constexpr const char *timestamp_global = "__VM_watchdog_timestamp";

struct IntegerGlobal {
	const char *name;
	int64_t value;
};

int SetIntegerGlobalBody(lua_State *L) {
	const auto *global = static_cast<const IntegerGlobal *>(lua_touserdata(L, 1));
	lua_pushinteger(L, global->value);
	SetRawGlobal(L, global->name);
	return 0;
}

// A new global's slot takes memory: the write runs protected.
void SetIntegerGlobal(lua_State *L, const char *name, int64_t v) {
	IntegerGlobal global{name, v};
	RunProtected(L, 0, 0, SetIntegerGlobalBody, &global);
}

// No C++ object is alive here when luaL_error jumps out.
void _watchdog_hook(lua_State *L, lua_Debug *ar) {
	if (PingExecutionWatchdog(L))
		return;
	lua_getinfo(L, "l", ar);
	luaL_error(L, "Execution stuck at line %d, script has been forcefully stopped.", ar->currentline);
}

} // namespace

void InstallExecutionWatchdog(lua_State *L, int64_t timeout) {
	SetIntegerGlobal(L, timeout_global, timeout);
	lua_sethook(L, _watchdog_hook, LUA_MASKCOUNT, 1000);
}

void SetExecutionWatchdogTimeout(lua_State *L, int64_t timeout) { SetIntegerGlobal(L, timeout_global, timeout); }

void ResetExecutionWatchdog(lua_State *L) { SetIntegerGlobal(L, timestamp_global, time_now()); }

bool PingExecutionWatchdog(lua_State *L) {
	PushRawGlobal(L, timeout_global);
	PushRawGlobal(L, timestamp_global);
	const bool set = lua_isinteger(L, -2) && lua_isinteger(L, -1);
	const int64_t timeout = set ? lua_tointegerx(L, -2, nullptr) : 0;
	const int64_t timestamp = set ? lua_tointegerx(L, -1, nullptr) : 0;
	lua_pop(L, 2);
	if (!set)
		return false;
	const time_ns now = time_now();
	// A script may store any integer as the timestamp: the difference wraps instead of overflowing.
	const int64_t elapsed = static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(timestamp));
	SetIntegerGlobal(L, timestamp_global, now);
	return elapsed < timeout;
}

} // namespace qv
