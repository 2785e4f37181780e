#include "binding/runtime/module.h"

#include "foundation/build_info.h"
#include "foundation/format.h"
#include "foundation/log.h"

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

} // namespace qv::bind
