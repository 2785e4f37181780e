// Lua states made by the engine: named for their messages, sandbox environments, and protected execution
// whose failures are logged with the call stack, never raised into engine code.
#pragma once

#include "engine/lua/lua_object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The message handler's record of the stack, in level order.
struct LuaCallstack {
	struct Frame {
		struct Local {
			std::string name;
			LuaObject value;
		};

		std::string description;
		std::string source;
		int64_t line = 0;
		std::vector<Local> locals; // left empty by the handler
	};

	std::vector<Frame> frames;
};

// A state with every standard library and the logging print; null when Lua cannot allocate one.
lua_State *NewLuaVM();
void DestroyLuaVM(lua_State *L);

void SetVMName(lua_State *L, const std::string &name);
std::string GetVMName(lua_State *L); // "Unnamed VM" when none is set

const char *GetLuaInterpreter();

// A new table with the interpreter entries; with_globals adds _G (the table itself) and a copy, taken now,
// of the usual library globals.
LuaObject CreateEnv(lua_State *L, bool with_globals);

// Loads without running. On failure logs the loader's message, leaves it on top of the stack and keeps out.
bool Compile(lua_State *L, const std::string &source, const std::string &name, LuaObject &out);
// Loads and runs a chunk, with env as its _ENV when given. The stack is left as found.
bool Execute(lua_State *L, const std::string &source, const std::string &name, const LuaObject *env = nullptr,
             std::vector<LuaObject> *results = nullptr);
// Calls a held function in its own state with the arguments (values of that state). The stack is left as found.
bool Call(const LuaObject &function, const std::vector<LuaObject> &args = {},
          std::vector<LuaObject> *results = nullptr);
// Call's steps under the profiler section given, with each argument pushed onto the function's state by
// push_arg, which pushes exactly one value.
bool CallPushing(const char *section, const LuaObject &function, const std::vector<LuaObject> &args,
                 void (*push_arg)(lua_State *L, const LuaObject &arg), std::vector<LuaObject> *results);

// Moves every value above base into results, first value first; the stack ends at base. Should memory run
// out, the values are dropped all the same and the holders from there on stay empty.
void GatherReturnValues(lua_State *L, int base, std::vector<LuaObject> &results);

// Pushes the handler that logs an error with the call stack, for use with lua_pcall.
void PushCustomErrorHandler(lua_State *L);
// Logs the error value on top of the stack with the VM's name; the value stays.
void GetAndReportError(lua_State *L);

} // namespace qv
