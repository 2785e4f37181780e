#include "binding/runtime/module.h"

#include "engine/audio/audio.h"
#include "foundation/build_info.h"
#include "foundation/format.h"
#include "foundation/log.h"

#include <mutex>

namespace qv::bind {

void log_module_banner(const char *build_date, const char *build_time) {
	// "Lua 5.3" names the script interface's level, not the interpreter the module runs in.
	qv::log(qv::format("Quorvel %1 for %2 on %3 (build %4 %5 %6)")
	            .arg(get_version_string())
	            .arg("Lua 5.3")
	            .arg(get_target_string())
	            .arg(get_build_sha())
	            .arg(build_date)
	            .arg(build_time)
	            .c_str());
}

NameTable variable_getters(const UnitTables *const *units) {
	NameTable getters;
	for (; *units; ++units)
		for (const luaL_Reg *variable = (*units)->variables; variable->name; ++variable)
			getters.emplace(variable->name, variable->func);
	return getters;
}

int module_gc(lua_State *) { return 0; }

namespace {

std::mutex module_states_mutex;
int module_states = 0; // states that entered the module and are still open
const char module_state_key = 0;

int module_state_closed(lua_State *) {
	std::lock_guard<std::mutex> lock(module_states_mutex);
	if (--module_states == 0 && IsAudioUp())
		AudioShutdown();
	return 0;
}

} // namespace

void hold_module_state(lua_State *L) {
	if (lua_rawgetp(L, LUA_REGISTRYINDEX, &module_state_key) != LUA_TNIL) {
		lua_pop(L, 1);
		return;
	}
	lua_pop(L, 1);
	// Finalised when the state closes, before the state unloads its C libraries: finalisers run in the
	// reverse order of their setting, and the loaded-library table was set up before any module entered.
	lua_newuserdatauv(L, 0, 0);
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, module_state_closed);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_rawsetp(L, LUA_REGISTRYINDEX, &module_state_key);
	std::lock_guard<std::mutex> lock(module_states_mutex);
	++module_states;
}

} // namespace qv::bind
