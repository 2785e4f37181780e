// The scene VM's state, script environments, parameters, calls and declared interfaces.
#include "scene_vm_fixture.h"

#include "engine/lua/lua_foreign.h"

#include <cmath>

using namespace qv;
using qv_test::SceneVMTest;

namespace {

TEST_F(SceneVMTest, TheStateHasTheSharedTableAndTheModule) {
	EXPECT_EQ(GetVMName(vm.L), "SceneVM");
	EXPECT_EQ(lua_gethook(vm.L), nullptr) << "a host installs the watchdog if it wants one";
	EXPECT_EQ(vm.GetScriptCount(), 0u);
	const LuaObject empty = vm.MakeLuaObject();
	EXPECT_EQ(empty.L, vm.L);
	// The object is tied to the state but refers to no value, which differs from LUA_REFNIL, a
	// reference to nil.
	EXPECT_EQ(empty.ref, LUA_NOREF);

	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(vm.L,
	                    "local n = 0 for _ in pairs(G) do n = n + 1 end "
	                    "return n, G.interpreter_name, G.interpreter_version, qv.Vec3(1, 2, 3).y",
	                    "globals", nullptr, &results));
	// Must stop the test on a mismatch, since the results are indexed right after.
	ASSERT_EQ(results.size(), 4u);
	// The two entries of G are the interpreter's name and version. Adding another to the shared
	// table changes this count.
	EXPECT_EQ(LuaObjValue(results[0], 0), 2);
	EXPECT_EQ(LuaObjValue(results[1], std::string()), "Lua 5.4.4");
	// Lua's version number is major times 100 plus minor: 5 * 100 + 4 = 504.
	EXPECT_EQ(LuaObjValue(results[2], 0), 504);
	EXPECT_EQ(LuaObjValue(results[3], 0.f), 2.f);
	EXPECT_TRUE(warnings().empty());
}

TEST_F(SceneVMTest, AnEnvironmentHoldsTheCopiedGlobalsTheSharedTableAndTheModuleBeforeItsChunkRuns) {
	// keys is local, and seen and own are assigned only after the listing, so none of the three
	// appears in it. The sort is needed because pairs has no defined order.
	const gen_ref ref = script("local keys = {} for k in pairs(_ENV) do keys[#keys + 1] = k end table.sort(keys) "
	                           "seen = table.concat(keys, ' ') "
	                           "own = _G == _ENV");
	// The list is exact, so exposing or withdrawing a global means changing it. Some standard
	// functions, such as next, select and rawget, are absent, and a script that uses them finds
	// nil.
	EXPECT_EQ(text(ref, "seen"), "G _G assert coroutine debug error getmetatable interpreter_name "
	                             "interpreter_version io ipairs load math os package pairs pcall print qv rawset "
	                             "require setmetatable string table tonumber tostring type");
	// _G is the script's own environment, so a write through it stays with the script and does not
	// reach the state's globals.
	EXPECT_EQ(text(ref, "own"), "true");
	EXPECT_EQ(vm.GetScriptCount(), 1u);

	// Its G and qv are the state's own.
	const LuaObject env = vm.GetScriptEnv(ref);
	EXPECT_EQ(env.L, vm.L);
	for (const char *name : {"G", "qv"}) {
		// Pushes both values and compares them raw, so they must be the same table and not merely
		// equal ones.
		Get(env, name).Push();
		lua_getglobal(vm.L, name);
		EXPECT_TRUE(lua_rawequal(vm.L, -1, -2)) << name;
		lua_pop(vm.L, 2);
	}
	EXPECT_EQ(lua_gettop(vm.L), 0);
}

TEST_F(SceneVMTest, ScriptsShareGAndKeepTheirOwnGlobals) {
	const gen_ref first = script("G.shared = 'from first' mine = 1");
	// Has to be created after the first script, as its chunk reads G.shared while it runs.
	const gen_ref second = script("seen = G.shared mine = 2");
	EXPECT_EQ(text(first, "mine"), "1");
	EXPECT_EQ(text(second, "mine"), "2");
	EXPECT_EQ(text(second, "seen"), "from first");
	EXPECT_FALSE(Get(vm.L, "mine")) << "the state's own globals are untouched";
	EXPECT_TRUE(warnings().empty());
}

TEST_F(SceneVMTest, CreationFailures) {
	ScriptParam one;
	one.type = 1;
	one.iv = 1;
	// Gives the component a parameter p of 1, so that a nil p afterwards proves the parameters
	// were not applied.
	const auto with_parameter = [&](const char *path) {
		const gen_ref ref = scene.CreateScript(path).ref;
		scene.SetScriptParam(ref, "p", one);
		return ref;
	};

	// A chunk that does not compile keeps its environment as made, without parameters.
	const gen_ref broken = with_parameter("scripts/broken.lua");
	// True means that an environment was made, not that the chunk compiled. The component's path
	// serves as chunk name in the warning.
	EXPECT_TRUE(vm.CreateScriptFromSource(scene, broken, "this is not Lua"));
	EXPECT_TRUE(warned("Lua VM error: [string \"scripts/broken.lua\"]:1:"));
	EXPECT_EQ(text(broken, "p"), "nil");
	EXPECT_EQ(text(broken, "interpreter_name"), "Lua 5.4.4");
	const size_t logged = lines.size();
	EXPECT_FALSE(vm.CreateScriptFromSource(scene, broken, "x = 1"));
	EXPECT_EQ(lines.size(), logged) << "a second create is refused silently";
	// The refused source was not run either: its x never reached the existing environment.
	EXPECT_EQ(text(broken, "x"), "nil");

	// A chunk that fails while it runs keeps what it did so far, without parameters.
	const gen_ref failing = with_parameter("scripts/failing.lua");
	// The chunk is not rolled back: the assignment before the error stays and the one after it
	// never happens.
	EXPECT_TRUE(vm.CreateScriptFromSource(scene, failing, "before = 1 error('boom') after = 1"));
	EXPECT_TRUE(warned("Runtime error on Lua VM 'SceneVM'"));
	EXPECT_EQ(text(failing, "before"), "1");
	EXPECT_EQ(text(failing, "after"), "nil");
	EXPECT_EQ(text(failing, "p"), "nil");

	// An empty source makes nothing.
	lines.clear();
	const gen_ref empty = scene.CreateScript("scripts/a.lua").ref;
	EXPECT_FALSE(vm.CreateScriptFromSource(scene, empty, ""));
	EXPECT_EQ(warnings(), std::vector<std::string>{"Failed to load Lua file 'scripts/a.lua'"});
	EXPECT_EQ(vm.GetScriptEnv(empty).L, nullptr);
	// The broken and the failing script count; the one with an empty source does not.
	EXPECT_EQ(vm.GetScriptCount(), 2u);

	// A component that is not live is reported, and still gets an environment that collection lists.
	lines.clear();
	const gen_ref gone = scene.CreateScript("scripts/gone.lua").ref;
	scene.DestroyScript(gone);
	// The source alone is enough to make the environment; the missing component costs a warning
	// and its parameters.
	EXPECT_TRUE(vm.CreateScriptFromSource(scene, gone, "x = 1"));
	EXPECT_EQ(warnings(), std::vector<std::string>{"Invalid script"});
	EXPECT_EQ(text(gone, "x"), "1");
	EXPECT_EQ(vm.GarbageCollect(scene), std::vector<gen_ref>{gone});
}

TEST_F(SceneVMTest, ParametersArriveAsGlobalsInNameOrderAfterTheChunk) {
	const gen_ref ref = scene.CreateScript("scripts/params.lua").ref;
	ScriptParam b;
	b.type = 1;
	b.iv = 2;
	ScriptParam a;
	a.type = 3;
	a.sv = "text";
	// Set as b and then a, the reverse of the order expected, so that insertion order cannot pass
	// for name order.
	scene.SetScriptParam(ref, "b", b);
	scene.SetScriptParam(ref, "a", a);
	// The chunk sets both names itself, so the parameters must overwrite them. The handler records
	// the name, the value at that moment and the number type of b.
	ASSERT_TRUE(vm.CreateScriptFromSource(scene, ref,
	                                      "a, b = 'set by the chunk', 'set by the chunk' calls = {} "
	                                      "function OnSetScriptValue(name) calls[#calls + 1] = name .. '=' .. "
	                                      "tostring(_ENV[name]) .. ':' .. tostring(math.type(b)) end"));
	EXPECT_EQ(text(ref, "a"), "text");
	EXPECT_EQ(text(ref, "b"), "2");
	const LuaObject calls = vm.GetScriptValue(ref, "calls");
	// During the call for a, b still holds the chunk's string, for which math.type gives nil. Each
	// parameter is thus stored and announced before the next is stored.
	EXPECT_EQ(LuaObjValue(Get(calls, 1), std::string()), "a=text:nil");
	EXPECT_EQ(LuaObjValue(Get(calls, 2), std::string()), "b=2:integer");
	EXPECT_FALSE(Get(calls, 3));
	EXPECT_TRUE(warnings().empty());
}

TEST_F(SceneVMTest, SetScriptValueCarriesTheValueAndNotifiesOnlyWhenAsked) {
	const gen_ref ref = script("notified = 0 function OnSetScriptValue(name) notified = notified + 1 last = name end");
	// The value is made in the game's state and has to be carried into the VM's, where its fields
	// must still be readable.
	EXPECT_TRUE(vm.SetScriptValue(ref, "speed", value(game, "return qv.Vec3(1, 2, 3)"), false));
	EXPECT_EQ(text(ref, "notified"), "0");
	EXPECT_EQ(LuaObjValue(Get(vm.GetScriptValue(ref, "speed"), "y"), 0.f), 2.f);

	EXPECT_TRUE(vm.SetScriptValue(ref, "speed", value(game, "return {}"), true)) << "nothing crossed, still true";
	// An empty table cannot cross between the states, so the earlier vector stays in place, yet
	// the handler is still called.
	EXPECT_EQ(LuaObjValue(Get(vm.GetScriptValue(ref, "speed"), "y"), 0.f), 2.f);
	EXPECT_EQ(text(ref, "notified"), "1");
	EXPECT_EQ(text(ref, "last"), "speed");

	const gen_ref raising = script("function OnSetScriptValue() error('refused') end");
	// The value is stored before the handler runs, so an error raised there neither undoes it nor
	// changes the result.
	EXPECT_TRUE(vm.SetScriptValue(raising, "x", MakeLuaObj(game, 5), true)) << "whatever the notification did";
	EXPECT_EQ(text(raising, "x"), "5");
	EXPECT_TRUE(warned("refused"));

	lines.clear();
	const gen_ref without = scene.CreateScript().ref;
	// Without an environment there is nowhere to store the value: the call returns false, logs
	// nothing and makes no environment.
	EXPECT_FALSE(vm.SetScriptValue(without, "x", MakeLuaObj(game, 5), true));
	EXPECT_EQ(vm.GetScriptValue(without, "x").L, nullptr);
	EXPECT_TRUE(lines.empty());
}

TEST_F(SceneVMTest, ScriptParamsFromLuaValues) {
	// Types are 1 integer, 2 float, 3 string, 4 boolean and 0 for what cannot be kept. Integers
	// are cut to their low 32 bits, so (1 << 40) + 5 becomes 5. The string '12' converts to a
	// number and arrives as the float 12, not as text.
	struct Case {
		const char *value;
		int32_t type;
		int32_t iv;
		float fv;
		const char *sv;
	} cases[] = {
	    {"return true", 4, 1, 0.f, ""},
	    {"return false", 4, 0, 0.f, ""},
	    {"return 7", 1, 7, 0.f, ""},
	    {"return -3", 1, -3, 0.f, ""},
	    {"return (1 << 40) + 5", 1, 5, 0.f, ""},
	    {"return 2^40 + 5", 2, 0, 1099511627781.f, ""},
	    {"return 1.5", 2, 0, 1.5f, ""},
	    {"return '12'", 2, 0, 12.f, ""},
	    {"return 'x'", 3, 0, 0.f, "x"},
	    {"return {}", 0, 0, 0.f, ""},
	    {"return print", 0, 0, 0.f, ""},
	    {"return nil", 0, 0, 0.f, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value);
		const ScriptParam p = ScriptParamFromLuaObject(value(game, c.value));
		EXPECT_EQ(p.type, c.type);
		// Compares only the value field that the type selects; for a boolean, the table's iv holds
		// the expected truth value.
		if (c.type == 4)
			EXPECT_EQ(p.bv, c.iv != 0);
		else if (c.type == 2)
			EXPECT_EQ(p.fv, c.fv);
		else
			EXPECT_EQ(p.iv, c.iv);
		EXPECT_EQ(p.sv, c.sv);
	}
	// An object with no state behind it must be accepted and give the empty type.
	EXPECT_EQ(ScriptParamFromLuaObject(LuaObject()).type, 0);
	EXPECT_EQ(lua_gettop(game), 0);
}

TEST_F(SceneVMTest, LuaValuesFromScriptParams) {
	// One parameter serves all cases and keeps what earlier ones stored, so the conversion has to
	// go by the type alone.
	ScriptParam p;
	struct Case {
		int32_t type;
		const char *check; // on the global v
	} cases[] = {
	    {1, "return math.type(v) == 'integer' and v == -7"},
	    {2, "return math.type(v) == 'float' and v == 0.5"},
	    {3, "return v == 'text'"},
	    {4, "return v == true"},
	    {0, "return v == nil"},
	    {9, "return v == nil"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		p.type = c.type;
		p.sv = "text";
		if (c.type == 1)
			p.iv = -7;
		else if (c.type == 2)
			p.fv = 0.5f;
		else
			p.bv = true;
		// Types 0 and 9 must give nil although the text and the boolean are both set; an unknown
		// number is treated like the empty type.
		const LuaObject o = LuaObjectFromScriptParam(vm.L, p);
		EXPECT_EQ(o.L, vm.L);
		Set("v", o);
		std::vector<LuaObject> results;
		ASSERT_TRUE(Execute(vm.L, c.check, "check", nullptr, &results));
		EXPECT_TRUE(LuaObjValue(results.at(0), false));
	}
}

TEST_F(SceneVMTest, CallsByNameAndByValue) {
	// f returns the number of its arguments and then the arguments. table.pack counts nils too, so
	// those that became nil keep their places.
	const gen_ref ref = script("function f(...) local t = table.pack(...) return t.n, table.unpack(t, 1, t.n) end number = 5");
	std::vector<LuaObject> results;
	EXPECT_FALSE(vm.Call(ref, "missing", {}, &results));
	EXPECT_TRUE(lines.empty()) << "a missing function is skipped";
	EXPECT_FALSE(vm.Call(scene.CreateScript().ref, "f", {}, &results));
	EXPECT_TRUE(lines.empty());

	// Arguments of the game's state cross, those of the VM are used as they are, the others become nil.
	const LuaObject own = value(vm.L, "return {}");
	// Five arguments come back as six results: the count 5, then 3, nil, the VM's own table, nil
	// and the vector.
	ASSERT_TRUE(vm.Call(ref, "f", {MakeLuaObj(game, 3), value(game, "return {}"), own, LuaObject(),
	                               value(game, "return qv.Vec3(4, 5, 6)")},
	                    &results));
	ASSERT_EQ(results.size(), 6u);
	EXPECT_EQ(LuaObjValue(results[0], 0), 5);
	EXPECT_EQ(LuaObjValue(results[1], 0), 3);
	EXPECT_EQ(results[2].ref, LUA_REFNIL);
	results[3].Push();
	own.Push();
	// The VM's own table comes back as the same table, not as a copy.
	EXPECT_TRUE(lua_rawequal(vm.L, -1, -2));
	lua_pop(vm.L, 2);
	EXPECT_EQ(results[4].ref, LUA_REFNIL);
	EXPECT_EQ(LuaObjValue(Get(results[5], "z"), 0.f), 6.f);
	for (const LuaObject &r : results)
		EXPECT_EQ(r.L, vm.L);

	ASSERT_TRUE(vm.Call(vm.GetScriptValue(ref, "f"), {MakeLuaObj(game, "by value")}, &results));
	// The six earlier results are replaced, not added to: the count and the one argument make 2.
	ASSERT_EQ(results.size(), 2u);
	EXPECT_EQ(LuaObjValue(results[1], std::string()), "by value");
	EXPECT_TRUE(warnings().empty());

	// A field that holds no function: the handler reports the failed call.
	EXPECT_FALSE(vm.Call(ref, "number", {}, &results));
	// A failed call leaves the caller's results alone: these are still the two of the call before.
	EXPECT_EQ(results.size(), 2u);
	EXPECT_TRUE(warned("Runtime error on Lua VM 'SceneVM'"));
	EXPECT_TRUE(warned("attempt to call a number value"));
	EXPECT_EQ(lua_gettop(vm.L), 0);
	EXPECT_EQ(lua_gettop(game), 0);
}

TEST_F(SceneVMTest, DeclaredInterfaces) {
	// Entries that are not strings are skipped without a warning, and length and index metamethods
	// are honoured. A missing interface or a length of 1.5 gives an empty list silently, while a
	// value without a length or a raising metamethod also warns.
	struct Case {
		const char *source;
		std::vector<std::string> names;
		bool warns;
	} cases[] = {
	    {"interface = {'a', 3, 'b'}", {"a", "b"}, false},
	    {"interface = setmetatable({}, {__len = function() return 2 end, "
	     "__index = function(_, i) return 'n' .. i end})",
	     {"n1", "n2"},
	     false},
	    {"x = 1", {}, false},
	    {"interface = 5", {}, true},
	    {"interface = function() end", {}, true},
	    {"interface = setmetatable({}, {__len = function() return 1.5 end})", {}, false},
	    {"interface = setmetatable({}, {__len = function() error('no length') end})", {}, true},
	    {"interface = setmetatable({}, {__len = function() return 1 end, __index = function() error('no') end})", {}, true},
	    {"setmetatable(_ENV, {__index = function() error('strict') end})", {}, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.source);
		// Cleared before the script is made, so a warning from its creation would count against
		// the case too.
		lines.clear();
		const gen_ref ref = script(c.source);
		const int top = lua_gettop(vm.L);
		const std::vector<std::string> names = vm.GetScriptInterface(ref);
		EXPECT_EQ(names, c.names);
		EXPECT_EQ(lua_gettop(vm.L), top);
		EXPECT_EQ(!warnings().empty(), c.warns);
		if (c.warns) {
			// Searching backwards from position 0 can only match at the start, so this checks that
			// the warning begins with that prefix.
			EXPECT_EQ(warnings().at(0).rfind("Lua VM error: ", 0), 0u);
		}
	}
	// A script without an environment has an empty interface.
	EXPECT_TRUE(vm.GetScriptInterface(scene.CreateScript().ref).empty());
}

} // namespace
