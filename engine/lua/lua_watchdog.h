// The execution watchdog: a count hook that stops a script once the wall time between two checks (or since
// the last stamp) reaches the state's time-out. Settings live in the globals __VM_watchdog_timeout and
// __VM_watchdog_timestamp, in nanoseconds.
#pragma once

#include <lua.hpp>

#include <cstdint>

namespace qv {

// Sets the time-out and installs the hook (every 1000 instructions), replacing any hook of the state.
void InstallExecutionWatchdog(lua_State *L, int64_t timeout);
void SetExecutionWatchdogTimeout(lua_State *L, int64_t timeout);
// Stamps the timestamp with the current time.
void ResetExecutionWatchdog(lua_State *L);
// One check: false when either setting is not an integer (nothing changes then) or the time-out has passed
// since the timestamp; otherwise true. A check with both settings present stamps again, whatever its result.
bool PingExecutionWatchdog(lua_State *L);

} // namespace qv
