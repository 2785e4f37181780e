// Values carried from one Lua state to another: numbers, booleans, strings and boxes of bound engine types
// cross (a box as a new box owning a copy of its object); tables, functions, nil and other values do not.
// Every state's stack is left as found, but for what a function pushes.
#pragma once

#include "engine/lua/lua_object.h"

#include <string>
#include <vector>

namespace qv {

// Pushes the held value onto L and returns 1, or pushes nothing and returns 0 when it cannot cross. A value
// of L itself is pushed whatever it is (nil too). A string stops at its first zero byte; a numeric string
// arrives as a float. A copy the destination refuses (or memory) is warned and pushes nothing.
int PushForeign(lua_State *L, const LuaObject &value);

// Sets the global of L, or the table's field or integer key (an ordinary assignment, in the table's state),
// to the value when it can cross; otherwise nothing changes.
void SetForeign(lua_State *L, const std::string &name, const LuaObject &value);
void SetForeign(const LuaObject &table, const std::string &key, const LuaObject &value);
void SetForeign(const LuaObject &table, int index, const LuaObject &value);

// Calls the function in its own state with arguments of any states; one that cannot cross is passed as nil.
// Errors are reported with the call stack; results (references in the function's state) are set only when
// the call succeeds.
bool CallForeign(const LuaObject &function, const std::vector<LuaObject> &args,
                 std::vector<LuaObject> *results = nullptr);
// The same for the global function `name` of L.
bool CallForeign(lua_State *L, const char *name, const std::vector<LuaObject> &args,
                 std::vector<LuaObject> *results = nullptr);

} // namespace qv
