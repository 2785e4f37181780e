#include "engine/lua/lua_vm.h"

#include "engine/lua/lua_globals.h"
#include "engine/lua/lua_watchdog.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

// Lua errors longjmp: every public function below makes its Lua work that can raise in protected calls
// (RunProtected, or the protected load and call), so no C++ object of the engine code calling it, nor the
// profiler section and stack guard of the function itself, is ever jumped over.

namespace qv {

namespace {

constexpr const char *name_global = "__VM_name";
constexpr const char *interpreter_name = "Lua 5.4.4";
constexpr lua_Integer interpreter_version = 504;

// Pushes the name value and gives its text (a number is converted in the pushed copy).
const char *PushVMName(lua_State *L) {
	const int type = PushRawGlobal(L, name_global);
	if (type == LUA_TSTRING || type == LUA_TNUMBER)
		return lua_tolstring(L, -1, nullptr);
	return "Unnamed VM";
}

// The text of a string or number at idx, converted in place; null for any other value.
const char *ErrorText(lua_State *L, int idx) {
	const int type = lua_type(L, idx);
	return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tolstring(L, idx, nullptr) : nullptr;
}

// Pushes a held value of L: nil for an object that holds nil or nothing, whatever its own state field.
void PushOn(lua_State *L, const LuaObject &o) {
	if (o.ref == LUA_NOREF || o.ref == LUA_REFNIL)
		lua_pushnil(L);
	else
		lua_rawgeti(L, LUA_REGISTRYINDEX, o.ref);
}

int l_my_print(lua_State *L) {
	const int n = lua_gettop(L);
	luaL_Buffer text;
	luaL_buffinit(L, &text);
	for (int i = 1; i <= n; ++i) {
		const int type = lua_type(L, i);
		if (type == LUA_TSTRING || type == LUA_TNUMBER) {
			lua_pushvalue(L, i);
			luaL_addvalue(&text);
		}
	}
	luaL_pushresult(&text);
	const char *name = PushVMName(L);
	log(lua_tolstring(L, -2, nullptr), name);
	return 0;
}

const luaL_Reg custom_functions[] = {
    {"print", l_my_print},
    {nullptr, nullptr},
};

// Levels a report describes: lua_getstack walks from the top to its level, so describing every level of a
// runaway recursion (some 200,000) would take minutes, and its report would run to megabytes.
constexpr int reported_levels = 100;

// The number of levels of the stack, one of which (known) exists.
int StackDepth(lua_State *L, int known) {
	lua_Debug ar;
	int low = known, high = known * 2;
	while (lua_getstack(L, high, &ar)) {
		low = high;
		high *= 2;
	}
	while (low + 1 < high) {
		const int middle = low + (high - low) / 2;
		(lua_getstack(L, middle, &ar) ? low : high) = middle;
	}
	return low + 1;
}

LuaCallstack GatherCallstack(lua_State *L) {
	LuaCallstack callstack;
	lua_Debug ar;
	for (int level = 0; level < reported_levels && lua_getstack(L, level, &ar) && lua_getinfo(L, "Sln", &ar); ++level) {
		LuaCallstack::Frame frame;
		frame.source = ar.source ? ar.source : "";
		frame.line = ar.currentline;
		if (std::strcmp(ar.what, "C") == 0)
			frame.description = format("%1 C function").arg(ar.name ? ar.name : "? (C/C++)").text;
		else
			frame.description = format("%1 Lua function in %2 at line %3")
			                        .arg(ar.name ? ar.name : "?")
			                        .arg(frame.source)
			                        .arg(frame.line)
			                        .text;
		callstack.frames.push_back(std::move(frame));
	}
	return callstack;
}

std::string CallstackReport(lua_State *L, const char *error_text, const char *vm_name) {
	const LuaCallstack callstack = GatherCallstack(L);
	std::string report = format("----\nRuntime error on Lua VM '%1':\n\t%2\n").arg(vm_name).arg(error_text).text;
	report += "Callstack:\n";
	for (size_t i = 0; i < callstack.frames.size(); ++i)
		report += format("\t%1 - %2\n").arg(i).arg(callstack.frames[i].description).text;
	lua_Debug ar;
	if (callstack.frames.size() == size_t(reported_levels) && lua_getstack(L, reported_levels, &ar))
		report += format("\t... %1 more levels\n").arg(StackDepth(L, reported_levels) - reported_levels).text;
	return report;
}

int PushTextBody(lua_State *L) {
	const auto *text = static_cast<const std::string *>(lua_touserdata(L, 1));
	lua_pushlstring(L, text->data(), text->size());
	return 1;
}

int _error_handler(lua_State *L) {
	lua_settop(L, 1);
	lua_pushvalue(L, 1);
	const char *error_text = ErrorText(L, 2);
	const char *vm_name = PushVMName(L);
	std::string report = CallstackReport(L, error_text, vm_name);
	warn(report.c_str());
	// The report string is alive here, so it is pushed inside a protected call; should that fail, the
	// original error value stays the result.
	lua_settop(L, 1);
	lua_pushcfunction(L, PushTextBody);
	lua_pushlightuserdata(L, &report);
	if (lua_pcall(L, 1, 1, 0) != LUA_OK)
		lua_settop(L, 1);
	return 1;
}

// Holds the values it is given (stack: the holders, the values) in the holders, in order.
int GatherBody(lua_State *L) {
	auto &results = *static_cast<std::vector<LuaObject> *>(lua_touserdata(L, 1));
	for (int i = lua_gettop(L); i >= 2; --i) {
		LuaObject &held = results[size_t(i - 2)];
		held.L = L;
		held.ref = luaL_ref(L, LUA_REGISTRYINDEX);
	}
	return 0;
}

int OpenLibrariesBody(lua_State *L) {
	luaL_openlibs(L);
	lua_getglobal(L, "_G");
	luaL_setfuncs(L, custom_functions, 0);
	return 0;
}

int SetNameBody(lua_State *L) {
	lua_pushstring(L, static_cast<const std::string *>(lua_touserdata(L, 1))->c_str());
	SetRawGlobal(L, name_global);
	return 0;
}

// The name's value, converted to its text when it is a number.
int NameBody(lua_State *L) {
	PushVMName(L);
	return 1;
}

// (error value): its text or nil, and the VM's name.
int ReportBody(lua_State *L) {
	if (!ErrorText(L, 2))
		lua_pushnil(L);
	else
		lua_pushvalue(L, 2);
	NameBody(L);
	return 2;
}

int CreateEnvBody(lua_State *L) {
	static const char *const copied[] = {
	    "error", "print",   "require", "getmetatable", "setmetatable", "coroutine", "pairs",  "ipairs",
	    "table", "io",      "os",      "string",       "tostring",     "tonumber",  "rawset", "math",
	    "debug", "package", "type",    "assert",       "load",         "pcall",
	};
	const bool with_globals = *static_cast<const bool *>(lua_touserdata(L, 1));
	lua_createtable(L, 0, with_globals ? 25 : 2);
	lua_pushstring(L, interpreter_name);
	lua_setfield(L, -2, "interpreter_name");
	lua_pushinteger(L, interpreter_version);
	lua_setfield(L, -2, "interpreter_version");
	if (with_globals) {
		lua_pushvalue(L, -1);
		lua_setfield(L, -2, "_G");
		lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
		for (const char *name : copied) {
			lua_pushstring(L, name);
			lua_rawget(L, -2);
			lua_setfield(L, -3, name);
		}
		lua_pop(L, 1);
	}
	return 1;
}

} // namespace

lua_State *NewLuaVM() {
	lua_State *L = luaL_newstate();
	if (!L) {
		error("Lua VM error: not enough memory to create a Lua state");
		return nullptr;
	}
	if (!RunProtected(L, 0, 0, OpenLibrariesBody, nullptr)) {
		lua_close(L);
		return nullptr;
	}
	return L;
}

void DestroyLuaVM(lua_State *L) { lua_close(L); }

void SetVMName(lua_State *L, const std::string &name) {
	RunProtected(L, 0, 0, SetNameBody, const_cast<std::string *>(&name));
}

std::string GetVMName(lua_State *L) {
	if (!RunProtected(L, 0, 1, NameBody, nullptr))
		return "Unnamed VM";
	std::string name(lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, nullptr) : "Unnamed VM");
	lua_pop(L, 1);
	return name;
}

const char *GetLuaInterpreter() { return interpreter_name; }

LuaObject CreateEnv(lua_State *L, bool with_globals) {
	if (!RunProtected(L, 0, 1, CreateEnvBody, &with_globals))
		return LuaObject(L, LUA_NOREF);
	return Pop(L);
}

bool Compile(lua_State *L, const std::string &source, const std::string &name, LuaObject &out) {
	ProfilerPerfSection section("LuaVM.Compile");
	// The loader runs protected itself: a failure is its status.
	if (luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), nullptr) != LUA_OK) {
		WarnLuaError(L);
		return false;
	}
	out = Pop(L);
	return true;
}

// Of the steps of a run, the watchdog's stamp and the gathering of the results can raise (memory); each is
// protected in itself. The loader and the call of the chunk are protected calls.
bool Execute(lua_State *L, const std::string &source, const std::string &name, const LuaObject *env,
             std::vector<LuaObject> *results) {
	ProfilerPerfSection section("LuaVM.Execute");
	LuaStackGuard guard(L);
	if (!lua_checkstack(L, 5)) {
		warn("Lua VM error: stack overflow");
		return false;
	}
	PushCustomErrorHandler(L);
	const int handler = lua_gettop(L);
	ResetExecutionWatchdog(L);
	if (luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), nullptr) != LUA_OK) {
		WarnLuaError(L);
		return false;
	}
	if (env) {
		PushOn(L, *env);
		if (!lua_setupvalue(L, -2, 1))
			return false;
	}
	if (lua_pcall(L, 0, LUA_MULTRET, handler) != LUA_OK)
		return false;
	if (results)
		GatherReturnValues(L, handler, *results);
	return true;
}

bool CallPushing(const char *section, const LuaObject &function, const std::vector<LuaObject> &args,
                 void (*push_arg)(lua_State *L, const LuaObject &arg), std::vector<LuaObject> *results) {
	lua_State *L = function.L;
	if (!L) {
		warn("Lua VM error: cannot call a Lua object that belongs to no state");
		return false;
	}
	ProfilerPerfSection profiler_section(section);
	LuaStackGuard guard(L);
	if (args.size() > size_t(INT_MAX - 5) || !lua_checkstack(L, int(args.size()) + 5)) {
		warn("Lua VM error: stack overflow");
		return false;
	}
	PushCustomErrorHandler(L);
	const int handler = lua_gettop(L);
	PushOn(L, function);
	for (const LuaObject &arg : args)
		push_arg(L, arg);
	ResetExecutionWatchdog(L);
	if (lua_pcall(L, int(args.size()), results ? LUA_MULTRET : 0, handler) != LUA_OK)
		return false;
	if (results)
		GatherReturnValues(L, handler, *results);
	return true;
}

bool Call(const LuaObject &function, const std::vector<LuaObject> &args, std::vector<LuaObject> *results) {
	return CallPushing("LuaVM.Call", function, args, PushOn, results);
}

void GatherReturnValues(lua_State *L, int base, std::vector<LuaObject> &results) {
	const int n = std::max(0, lua_gettop(L) - base);
	results.resize(size_t(n));
	for (LuaObject &held : results)
		held.Clear();
	// Should memory run out, the values are gone all the same and the holders from there on stay empty.
	RunProtected(L, n, 0, GatherBody, &results);
}

void PushCustomErrorHandler(lua_State *L) { lua_pushcfunction(L, _error_handler); }

void GetAndReportError(lua_State *L) {
	lua_pushvalue(L, -1);
	if (!RunProtected(L, 1, 2, ReportBody, nullptr))
		return;
	const char *error_text = lua_isstring(L, -2) ? lua_tolstring(L, -2, nullptr) : nullptr;
	const char *vm_name = lua_tolstring(L, -1, nullptr);
	warn(format("%1: %2").arg(vm_name ? vm_name : "Unnamed VM").arg(error_text).c_str());
	lua_pop(L, 2);
}

} // namespace qv
