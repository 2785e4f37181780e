/*
 * Checks the calls that load and run Lua code from C++ and what they leave behind. Execute
 * compiles a source and runs it, optionally inside an environment table; Compile and Call do the
 * two halves separately, passing the function between them as a LuaObject. A failure comes back as
 * false, mostly with a warning in the log, and leaves an earlier result vector as it was. The
 * tests share the fixture's state L and its captured log lines, so they clear lines wherever a
 * later count or index must start from zero.
 */
#include "luavm_fixture.h"

#include "engine/lua/lua_vm.h"
#include "foundation/profiler.h"
#include "foundation/time.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace qv;
using qv_test::LogLine;
using qv_test::LuaVMTest;

namespace {

// Searching backwards from position 0 leaves the front as the one place where a match can start.
bool starts_with(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

// Counts the entries with lua_next, which pops a key and pushes the next key with its value. The
// loop pops the value alone, because the key left on the stack drives the next step. When the walk
// ends lua_next has already taken the last key, so the final pop removes the table.
int table_size(lua_State *L, const LuaObject &table) {
	table.Push();
	int n = 0;
	lua_pushnil(L);
	while (lua_next(L, -2)) {
		++n;
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	return n;
}

// Every byte of a held string (LuaObjValue stops at the first zero byte).
std::string bytes_of(const LuaObject &o) {
	o.Push();
	size_t len = 0;
	const char *text = lua_tolstring(o.L, -1, &len);
	// The bytes are copied before the pop, while the value on the stack still keeps the pointer
	// valid. A value with no text form gives a null pointer and so an empty result.
	std::string bytes(text ? text : "", text ? len : 0);
	lua_pop(o.L, 1);
	return bytes;
}

} // namespace

TEST_F(LuaVMTest, ExecuteGivesEveryResultInOrder) {
	const int top = lua_gettop(L);
	const int slots = registry_size();
	std::vector<LuaObject> results(5);
	for (LuaObject &old : results)
		old = CreateTable(L);
	ASSERT_TRUE(Execute(L, "return 1, 'a', nil", "results", nullptr, &results));
	ASSERT_EQ(results.size(), 3u);
	EXPECT_EQ(LuaObjValue(results[0], 0), 1);
	EXPECT_EQ(LuaObjValue(results[1], ""), "a");
	EXPECT_EQ(results[2].ref, LUA_REFNIL);
	EXPECT_FALSE(results[2]);
	// Nil takes no slot, and the held 1 is not in the count either: luaL_unref leaves a number in
	// a released slot as its link to the next free one, so a held number looks like a free slot.
	EXPECT_EQ(registry_size(), slots + 1) << "the old tables were released, only the string is held";
	EXPECT_EQ(lua_gettop(L), top);

	ASSERT_TRUE(Execute(L, "local x = 1", "nothing", nullptr, &results));
	EXPECT_TRUE(results.empty());
	EXPECT_TRUE(Execute(L, "return 1, 2, 3", "discarded"));
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_TRUE(warnings().empty());
}

TEST_F(LuaVMTest, LoadFailuresAreOneWarning) {
	lua_pushinteger(L, 99); // something of the caller's on the stack
	const int top = lua_gettop(L);
	std::vector<LuaObject> results(1);
	results[0] = MakeLuaObj(L, "kept");
	EXPECT_FALSE(Execute(L, "return +", "broken.lua", nullptr, &results));
	ASSERT_EQ(warnings().size(), 1u);
	// Lua treats a chunk name without a leading @ or = as source text, hence the [string "..."]
	// form in front of the line number.
	EXPECT_TRUE(starts_with(warnings()[0].msg, "Lua VM error: [string \"broken.lua\"]:1:")) << warnings()[0].msg;
	EXPECT_EQ(lua_gettop(L), top);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(LuaObjValue(results[0], ""), "kept");

	// Compile leaves the loader's message on the stack and does not touch out.
	LuaObject out = MakeLuaObj(L, "previous");
	EXPECT_FALSE(Compile(L, "return +", "broken.lua", out));
	EXPECT_EQ(warnings().size(), 2u);
	EXPECT_EQ(warnings()[1].msg, "Lua VM error: " + std::string(lua_tostring(L, -1)));
	// Execute restores the stack after a failed load, but Compile leaves one extra value, which
	// its caller has to pop.
	EXPECT_EQ(lua_gettop(L), top + 1);
	EXPECT_EQ(LuaObjValue(out, ""), "previous");
	lua_settop(L, top);
	EXPECT_EQ(lua_tointeger(L, -1), 99);
}

TEST_F(LuaVMTest, CompileLoadsWithoutRunning) {
	const int top = lua_gettop(L);
	LuaObject chunk = MakeLuaObj(L, "previous");
	// The whole source is loaded, zero bytes included: the string literal keeps its zero byte.
	const char text[] = "ran = true return #'a\0b'";
	// The explicit size matters: building the string from the pointer alone would stop at the zero
	// byte inside the literal. Subtracting 1 drops the terminator of the array. The Lua literal
	// then holds a, zero and b, so the chunk returns 3; a loader that stopped at the zero would
	// see an unfinished string and fail.
	const std::string source(text, sizeof(text) - 1);
	ASSERT_TRUE(Compile(L, source, "chunk", chunk));
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_FALSE(Get(L, "ran")) << "compiling runs nothing";
	std::vector<LuaObject> results;
	ASSERT_TRUE(Call(chunk, {}, &results));
	EXPECT_TRUE(LuaObjValue(Get(L, "ran"), false));
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(LuaObjValue(results[0], 0), 3);

	// Precompiled chunks load too.
	ASSERT_TRUE(Execute(L, "return string.dump(function() return 'dumped' end)", "dump", nullptr, &results));
	// Bytecode contains zero bytes, so it has to go through bytes_of; LuaObjValue would cut it
	// short.
	ASSERT_TRUE(Compile(L, bytes_of(results[0]), "binary", chunk));
	ASSERT_TRUE(Call(chunk, {}, &results));
	EXPECT_EQ(LuaObjValue(results[0], ""), "dumped");
}

TEST_F(LuaVMTest, RuntimeErrorsAreReportedWithTheCallStack) {
	const int top = lua_gettop(L);
	EXPECT_EQ(GetVMName(L), "Unnamed VM");
	SetVMName(L, "SceneVM");
	EXPECT_EQ(GetVMName(L), "SceneVM");
	std::vector<LuaObject> results(1);
	EXPECT_FALSE(Execute(L, "local function fail() error('boom') end\nfail()", "test.lua", nullptr, &results));
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_EQ(warnings()[0].msg, "----\n"
	                             "Runtime error on Lua VM 'SceneVM':\n"
	                             "\t[string \"test.lua\"]:1: boom\n"
	                             "Callstack:\n"
	                             "\t0 - ? (C/C++) C function\n"
	                             "\t1 - error C function\n"
	                             "\t2 - fail Lua function in test.lua at line 1\n"
	                             "\t3 - ? Lua function in test.lua at line 2\n");
	EXPECT_EQ(warnings()[0].details, "<null>");
	EXPECT_EQ(results.size(), 1u) << "a failed run leaves the results alone";
	EXPECT_EQ(lua_gettop(L), top);

	// Error values that are not text.
	EXPECT_FALSE(Execute(L, "error({})", "table"));
	EXPECT_NE(warnings().back().msg.find("'SceneVM':\n\t(nullptr)\n"), std::string::npos) << warnings().back().msg;
	EXPECT_FALSE(Execute(L, "error(42)", "number"));
	EXPECT_NE(warnings().back().msg.find("'SceneVM':\n\t42\n"), std::string::npos) << warnings().back().msg;
	EXPECT_EQ(lua_gettop(L), top);
}

// A report describes the first 100 levels and counts the others, so that a runaway recursion is reported at
// once, not after a walk of its every level.
TEST_F(LuaVMTest, DeepStacksAreReportedByTheirFirstHundredLevels) {
	// Levels: the handler, error, f for n = depth ... 0, the chunk.
	const char *recursion = "local function f(n) if n == 0 then error('deep') end return f(n - 1) + 1 end f(...)";
	// A run has depth + 4 levels: the handler, error, depth + 1 calls of f, and the chunk. Depth
	// 96 gives 100, which are all described; 97 gives 101, so one is left over; 1000 gives 1004,
	// so 904 are. A null more means that the report must end with level 99, the chunk.
	struct Case {
		int depth;
		const char *more;
	} cases[] = {{96, nullptr}, {97, "\t... 1 more levels\n"}, {1000, "\t... 904 more levels\n"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.depth);
		lines.clear();
		LuaObject chunk;
		ASSERT_TRUE(Compile(L, recursion, "deep", chunk));
		EXPECT_FALSE(Call(chunk, {MakeLuaObj(L, c.depth)}));
		ASSERT_EQ(warnings().size(), 1u);
		const std::string report = warnings()[0].msg;
		EXPECT_NE(report.find("\t99 - "), std::string::npos);
		EXPECT_EQ(report.find("\t100 - "), std::string::npos);
		if (c.more)
			EXPECT_TRUE(report.ends_with(c.more)) << report.substr(report.size() - 60);
		else
			EXPECT_TRUE(report.ends_with("\t99 - ? Lua function in deep at line 1\n")) << report.substr(report.size() - 60);
	}
	lines.clear();
	EXPECT_FALSE(Execute(L, "local function f() return f() + 1 end f()", "runaway"));
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_NE(warnings()[0].msg.find("stack overflow"), std::string::npos);
	EXPECT_NE(warnings()[0].msg.find(" more levels\n"), std::string::npos);
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaVMTest, TheHandlerGivesItsReportAsTheErrorValue) {
	SetVMName(L, "Named");
	PushCustomErrorHandler(L);
	// The handler lies under the chunk, which puts it at -2 when lua_pcall is called. Level 0
	// stops error from adding a position, so the message is a bare x. Afterwards the handler and
	// the error value are both still on the stack, and the pop of two below removes them.
	ASSERT_EQ(luaL_loadstring(L, "error('x', 0)"), LUA_OK);
	ASSERT_NE(lua_pcall(L, 0, 0, -2), LUA_OK);
	const std::string report = lua_tostring(L, -1);
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_EQ(report, warnings()[0].msg);
	EXPECT_TRUE(starts_with(report, "----\nRuntime error on Lua VM 'Named':\n\tx\nCallstack:\n")) << report;

	lines.clear();
	GetAndReportError(L);
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_EQ(warnings()[0].msg, "Named: " + report);
	lua_pop(L, 2);

	lines.clear();
	lua_pushinteger(L, 12);
	// The value is reported from the top of the stack without being popped. Converting it in place
	// would turn the integer into a string, so the text has to come from a copy.
	GetAndReportError(L);
	EXPECT_EQ(warnings()[0].msg, "Named: 12");
	EXPECT_TRUE(lua_isinteger(L, -1)) << "the error value stays as it was";
	lua_pushboolean(L, true);
	GetAndReportError(L);
	EXPECT_EQ(warnings()[1].msg, "Named: (nullptr)");
	EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(LuaVMTest, PrintLogsStringsAndNumbersWithTheVMName) {
	ASSERT_TRUE(Execute(L, "print()", "print"));
	// Booleans, nil and tables are skipped and nothing separates the rest, so 'a', 1, 2.5 and 'b'
	// run together as a12.5b. The VM name goes into the details of the log line, not into its
	// text.
	ASSERT_TRUE(Execute(L, "print('a', 1, true, nil, {}, 2.5, 'b')", "print"));
	SetVMName(L, "SceneVM");
	ASSERT_TRUE(Execute(L, "print('named')", "print"));
	SetVMName(L, "");
	// The name is an ordinary global that is read when print runs, so a script can change it, and
	// a number serves as its own text.
	ASSERT_TRUE(Execute(L, "__VM_name = 7 print('numbered')", "print"));
	ASSERT_EQ(lines.size(), 4u);
	const LogLine expected[] = {
	    {"", LL_Normal, "Unnamed VM"},
	    {"a12.5b", LL_Normal, "Unnamed VM"},
	    {"named", LL_Normal, "SceneVM"},
	    {"numbered", LL_Normal, "7"},
	};
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(lines[i].msg, expected[i].msg);
		EXPECT_EQ(lines[i].level, expected[i].level);
		EXPECT_EQ(lines[i].details, expected[i].details);
	}
	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(L, "return print('x')", "print", nullptr, &results));
	EXPECT_TRUE(results.empty());
	// A name that is neither text nor number reads as unnamed, and reading it changes nothing.
	ASSERT_TRUE(Execute(L, "__VM_name = {}", "name"));
	EXPECT_EQ(GetVMName(L), "Unnamed VM");
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaVMTest, EngineGlobalsIgnoreAStrictModeOnGlobals) {
	// A common script idiom: reading or writing an undeclared global raises.
	ASSERT_TRUE(Execute(L,
	                    "setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end, "
	                    "__newindex = function(_, k) error('undeclared ' .. k) end})",
	                    "strict"));
	// This read runs outside a protected call, where an error raised by __index would reach Lua's
	// panic function and end the process. The engine's own globals therefore have to be read and
	// written without going through the metatable of _G.
	EXPECT_EQ(GetVMName(L), "Unnamed VM");
	SetVMName(L, "Strict");
	EXPECT_EQ(GetVMName(L), "Strict");
	EXPECT_TRUE(Execute(L, "print('still logs')", "print"));
	EXPECT_EQ(lines.back().details, "Strict");
	EXPECT_TRUE(warnings().empty());
}

TEST_F(LuaVMTest, CreateEnvHoldsTheInterpreterAndACopyOfTheGlobals) {
	const int top = lua_gettop(L);
	const LuaObject bare = CreateEnv(L, false);
	EXPECT_EQ(table_size(L, bare), 2);
	EXPECT_EQ(LuaObjValue(Get(bare, "interpreter_name"), ""), "Lua 5.4.4");
	EXPECT_EQ(LuaObjValue(Get(bare, "interpreter_version"), 0), 504);
	EXPECT_STREQ(GetLuaInterpreter(), "Lua 5.4.4");

	const LuaObject original_print = Get(L, "print");
	const LuaObject env = CreateEnv(L, true);
	// The 22 globals listed below, the two interpreter fields and _G make 25. A change to the
	// copied list has to change this count too.
	EXPECT_EQ(table_size(L, env), 25);
	env.Push();
	// If _G were the state's real global table, a chunk in the environment could write _G.x and so
	// change globals outside it.
	Get(env, "_G").Push();
	EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "_G is the environment itself";
	lua_pop(L, 2);
	for (const char *name :
	     {"error", "print",   "require", "getmetatable", "setmetatable", "coroutine", "pairs",  "ipairs",
	      "table", "io",      "os",      "string",       "tostring",     "tonumber",  "rawset", "math",
	      "debug", "package", "type",    "assert",       "load",         "pcall"}) {
		SCOPED_TRACE(name);
		Get(env, name).Push();
		Get(L, name).Push();
		EXPECT_FALSE(lua_isnil(L, -1));
		EXPECT_TRUE(lua_rawequal(L, -1, -2));
		lua_pop(L, 2);
	}
	EXPECT_FALSE(Get(env, "rawget")) << "only the listed globals are copied";

	// Taken at creation: a later change of a global is not seen; the chunk's globals live in the environment.
	ASSERT_TRUE(Execute(L, "print = nil", "clobber"));
	// The chunk still finds print because the environment holds its own reference to the function,
	// taken before the global was set to nil.
	ASSERT_TRUE(Execute(L, "print('through env') answer = 42", "in env", &env));
	EXPECT_EQ(lines.back().msg, "through env");
	EXPECT_EQ(LuaObjValue(Get(env, "answer"), 0), 42);
	EXPECT_FALSE(Get(L, "answer"));
	Set("print", original_print);

	// A bare environment has no functions at all.
	EXPECT_FALSE(Execute(L, "print('x')", "bare", &bare));
	EXPECT_NE(warnings().back().msg.find("attempt to call a nil value (global 'print')"), std::string::npos);
	EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaVMTest, AnEnvironmentNeedsAnUpvalueToGoTo) {
	std::vector<LuaObject> results;
	// Lua passes a chunk its globals table as its first upvalue, _ENV. The dumped function uses no
	// global and so has no upvalue, which leaves the environment nowhere to go. Execute then
	// returns false without running it or logging anything, so the return value is all a caller
	// has to go by. Without an environment the same bytes run normally.
	ASSERT_TRUE(Execute(L, "return string.dump(function() return 1 end)", "dump", nullptr, &results));
	const std::string binary = bytes_of(results[0]);
	const LuaObject env = CreateEnv(L, true);
	lines.clear();
	results.assign(1, MakeLuaObj(L, "kept"));
	EXPECT_FALSE(Execute(L, binary, "no upvalues", &env, &results));
	EXPECT_TRUE(lines.empty()) << "no message for a chunk without upvalue 1";
	EXPECT_EQ(LuaObjValue(results[0], ""), "kept");
	EXPECT_TRUE(Execute(L, binary, "no upvalues", nullptr, &results));
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaVMTest, CallRunsAHeldFunctionWithArguments) {
	ASSERT_TRUE(Execute(L, "function add(a, b) return a + b, 'sum' end function count(...) return select('#', ...) end",
	                    "functions"));
	const int top = lua_gettop(L);
	std::vector<LuaObject> results;
	ASSERT_TRUE(Call(Get(L, "add"), {MakeLuaObj(L, 2), MakeLuaObj(L, 3)}, &results));
	ASSERT_EQ(results.size(), 2u);
	EXPECT_EQ(LuaObjValue(results[0], 0), 5);
	EXPECT_EQ(LuaObjValue(results[1], ""), "sum");
	EXPECT_TRUE(Call(Get(L, "add"), {MakeLuaObj(L, 2), MakeLuaObj(L, 3)}));
	EXPECT_EQ(lua_gettop(L), top) << "results are dropped without a vector";

	// Empty and nil arguments go as nil and still count.
	ASSERT_TRUE(Call(Get(L, "count"), {LuaObject(), CreateNil(L), MakeLuaObj(L, 1)}, &results));
	EXPECT_EQ(LuaObjValue(results[0], 0), 3);

	// Errors are reported, not raised; the results stay.
	results.assign(1, MakeLuaObj(L, "kept"));
	EXPECT_FALSE(Call(Get(L, "add"), {MakeLuaObj(L, 1)}, &results));
	EXPECT_NE(warnings().back().msg.find("attempt to perform arithmetic on a nil value"), std::string::npos);
	EXPECT_EQ(LuaObjValue(results[0], ""), "kept");
	// A missing global still gives an object with a state, so the call goes ahead and fails inside
	// Lua as a runtime error. An object without a state cannot get that far and is reported with
	// the 'Lua VM error: ' prefix instead.
	EXPECT_FALSE(Call(Get(L, "missing")));
	EXPECT_NE(warnings().back().msg.find("attempt to call a nil value"), std::string::npos);
	EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaVMTest, CallingAnObjectWithoutStateWarns) {
	std::vector<LuaObject> results(1);
	results[0] = MakeLuaObj(L, "kept");
	EXPECT_FALSE(Call(LuaObject(), {}, &results));
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_TRUE(starts_with(warnings()[0].msg, "Lua VM error: ")) << warnings()[0].msg;
	EXPECT_EQ(LuaObjValue(results[0], ""), "kept");
}

TEST_F(LuaVMTest, RunsStampTheWatchdogAndOpenProfilerSections) {
	EndProfilerFrame();
	const time_ns before = time_now();
	ASSERT_TRUE(Execute(L, "function f() end", "stamp"));
	Get(L, "__VM_watchdog_timestamp").Push();
	ASSERT_TRUE(lua_isinteger(L, -1));
	const time_ns stamped = lua_tointeger(L, -1);
	lua_pop(L, 1);
	EXPECT_GE(stamped, before);
	EXPECT_LE(stamped, time_now());

	// A failed load has already stamped.
	ASSERT_TRUE(Execute(L, "__VM_watchdog_timestamp = 0", "reset"));
	EXPECT_FALSE(Execute(L, "return +", "broken"));
	Get(L, "__VM_watchdog_timestamp").Push();
	EXPECT_GE(lua_tointeger(L, -1), before);
	lua_pop(L, 1);
	ASSERT_TRUE(Execute(L, "__VM_watchdog_timestamp = 0", "reset"));
	ASSERT_TRUE(Call(Get(L, "f")));
	Get(L, "__VM_watchdog_timestamp").Push();
	EXPECT_GE(lua_tointeger(L, -1), before);
	lua_pop(L, 1);

	LuaObject chunk;
	ASSERT_TRUE(Compile(L, "return 1", "compiled", chunk));
	const ProfilerFrame frame = CaptureProfilerFrame();
	std::set<std::string> tasks;
	for (const ProfilerFrame::Task &task : frame.tasks)
		tasks.insert(task.name);
	for (const char *name : {"LuaVM.Compile", "LuaVM.Execute", "LuaVM.Call"})
		EXPECT_TRUE(tasks.count(name)) << name;
	EndProfilerFrame();
}

// Uses no fixture, so it must destroy the state itself. A new state has neither watchdog settings
// nor a hook: a script runs without a time limit until a watchdog is installed.
TEST(LuaVM, NewStatesHaveTheStandardLibrariesAndNoNameOrWatchdog) {
	lua_State *L = NewLuaVM();
	ASSERT_NE(L, nullptr);
	EXPECT_EQ(lua_gettop(L), 0);
	for (const char *name : {"string", "table", "math", "io", "os", "coroutine", "debug", "utf8", "package"}) {
		lua_getglobal(L, name);
		EXPECT_TRUE(lua_istable(L, -1)) << name;
		lua_pop(L, 1);
	}
	for (const char *name : {"__VM_name", "__VM_watchdog_timeout", "__VM_watchdog_timestamp"}) {
		lua_getglobal(L, name);
		EXPECT_TRUE(lua_isnil(L, -1)) << name;
		lua_pop(L, 1);
	}
	EXPECT_EQ(lua_gethook(L), nullptr);
	DestroyLuaVM(L);
}
