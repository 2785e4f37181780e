// The scene VM and clock classes as scripts see them, through the module and the embedded instance alike:
// script environments made, read, written and called from the game's state, values carried across by copy.
#include "lua_expect.h"
#include "script_instances.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A scene with one script component, its environment made from a source that records the notifications.
const char *const setup = R"(
	scene = qv.Scene()
	vm = qv.SceneLuaVM()
	s = scene:CreateScript('scripts/s.lua')
	made = vm:CreateScriptFromSource(scene, s, [[
		notified = {}
		function OnSetScriptValue(name) notified[#notified + 1] = name end
		function Notified() return table.concat(notified, ' ') end
		function Sum(a, b, c) return a + b, c end
		text = '12'
		box = qv.Scene()
	]])
)";

// Every case runs against a new Lua state with its own scene, VM and script, so a test may destroy
// or change them freely. Within one test the cases share that state, and a global left by one is
// there for the next.
struct SceneVMClass : ::testing::TestWithParam<qv_test::ScriptInstance> {
	qv_test::LuaState lua;

	// The instance has to be opened first, since the set-up chunk already uses the global qv. The
	// return is appended to the same chunk, and a creation that did not give true stops the test
	// before its body runs.
	void SetUp() override {
		GetParam().open(lua.L);
		ASSERT_EQ(lua.run(std::string(setup) + " return made"), "true");
	}
	void expect(std::initializer_list<qv_test::Case> cases) { qv_test::ExpectCases(lua, cases); }
};

INSTANTIATE_TEST_SUITE_P(Instances, SceneVMClass, ::testing::ValuesIn(qv_test::kScriptInstances),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(SceneVMClass, ArgumentsAreCheckedWithTheirMessages) {
	// Call is overloaded on its third argument only, so a wrong first or second argument names the
	// same expected type twice, while a wrong third names the list and the table. SetScriptValue
	// takes three or four arguments: two fail on the count, four get as far as the type of notify.
	expect({
	    {"qv.SceneLuaVM(1)", "error: incorrect number of arguments to SceneLuaVM constructor"},
	    {"qv.SceneClocks(1)", "error: incorrect number of arguments to SceneClocks constructor"},
	    {"vm:SetScriptValue(s, 'x')", "error: incorrect number of arguments to method SetScriptValue of SceneLuaVM"},
	    {"vm:SetScriptValue(s, 'x', 1, 1)",
	     "error: incorrect type for argument 4 to method SetScriptValue of SceneLuaVM, expected bool notify"},
	    {"vm:CreateScriptFromSource(scene, scene, '')",
	     "error: incorrect type for argument 2 to method CreateScriptFromSource of SceneLuaVM, expected Script script"},
	    {"vm:CreateScriptFromSource(scene, s, 5)",
	     "error: incorrect type for argument 3 to method CreateScriptFromSource of SceneLuaVM, expected string src"},
	    {"vm:DestroyScripts({s})",
	     "error: incorrect type for argument 1 to method DestroyScripts of SceneLuaVM, expected ScriptList scripts"},
	    {"vm:Call(1, 'Sum', {})",
	     "error: incorrect type for argument 1 to method Call of SceneLuaVM, expected Script script or Script script"},
	    {"vm:Call(s, 1, {})", "error: incorrect type for argument 2 to method Call of SceneLuaVM, expected string "
	                          "function or string function"},
	    {"vm:Call(s, 'Sum', 1)",
	     "error: incorrect type for argument 3 to method Call of SceneLuaVM, expected LuaObjectList args or "
	     "LuaTableOfLuaObject TableOf_args"},
	    {"return qv.SceneClocks() == qv.SceneClocks(), vm == vm", "false, true"},
	});
}

TEST_P(SceneVMClass, ValuesCrossByCopyAndSetScriptValueNotifies) {
	// Only x is stored with the notification on, so Notified gives "x" without y. A stored table
	// still reports true but reads back as no result, not as nil, which is why select counts the
	// results. The script's text '12' comes back as the float 12.0.
	expect({
	    {"local a = vm:SetScriptValue(s, 'x', 5) local b = vm:SetScriptValue(s, 'y', 'quiet', false)"
	     " local _, r = vm:Call(s, 'Notified', {}) return a, b, r[1], vm:GetScriptValue(s, 'y')",
	     "true, true, x, quiet"},
	    {"local stored = vm:SetScriptValue(s, 't', {1, 2}, false) return stored, select('#', vm:GetScriptValue(s, "
	     "'t'))",
	     "true, 0"},
	    {"local v = vm:GetScriptValue(s, 'text') return v, math.type(v)", "12.0, float"},
	    {"return select('#', vm:GetScriptEnv(s)), select('#', vm:GetScriptValue(s, 'nothing'))", "0, 0"},
	    {"return select('#', vm:MakeLuaObject())", "0"},
	    {"return vm:GetScriptValue(s, 'box')", "error: type Scene is non-copyable and non-moveable"},
	});
}

TEST_P(SceneVMClass, AValueWhoseCopyIsRefusedIsWarnedAndNeverRaisedInTheVM) {
	// The refusal shows up as a warning, not as a failed call: the setter still returns true, and
	// the name then reads as no result.
	qv_test::ExpectWarned(lua, "return vm:SetScriptValue(s, 'held', scene), select('#', vm:GetScriptValue(s, 'held'))",
	                      "true, 0", {"Lua VM error: type Scene is non-copyable and non-moveable"});
	// The refused scene reaches Sum as nil in third place, so the call succeeds with 1 + 2 = 3 and
	// a nil second result.
	qv_test::ExpectWarned(lua, "local ok, r = vm:Call(s, 'Sum', {1, 2, scene}) return ok, r[1], r[2]", "true, 3, nil",
	                      {"Lua VM error: type Scene is non-copyable and non-moveable"});
}

TEST_P(SceneVMClass, CallTakesATableOrAListAndAlwaysGivesAList) {
	// Sum returns two values, so the result list has length 2. A missing function and one that
	// raises, here 'a' + nil, both give false with an empty list, so a caller may take the length
	// without testing the flag.
	expect({
	    {"local ok, r = vm:Call(s, 'Sum', {1, 2, 'c'}) return ok, getmetatable(r).__name, #r, r[1], r[2]",
	     "true, LuaObjectList, 2, 3, c"},
	    {"local l = qv.LuaObjectList() l:push_back(1) l:push_back(2) l:push_back('c')"
	     " local ok, r = vm:Call(s, 'Sum', l) return ok, #r, r[1], r[2]",
	     "true, 2, 3, c"},
	    {"local ok, r = vm:Call(s, 'Missing', {}) return ok, getmetatable(r).__name, #r", "false, LuaObjectList, 0"},
	    {"local ok, r = vm:Call(s, 'Sum', {'a'}) return ok, #r", "false, 0"},
	});
}

TEST_P(SceneVMClass, EnvironmentsAreCountedCreatedOnceAndCollected) {
	qv_test::WarningLog log;
	// The counts build on each other: s is there from the set-up, the second creation for it and
	// the empty source add nothing, and t makes 2. Destroying both scripts in the scene makes
	// GarbageCollect list 2, and the count is read as 0 after DestroyScripts.
	expect({
	    {"return qv.SceneLuaVM():GetScriptCount(), vm:GetScriptCount()", "0, 1"},
	    {"return vm:CreateScriptFromSource(scene, s, 'x = 1')", "false"},
	    {"local e = scene:CreateScript('scripts/empty.lua') return vm:CreateScriptFromSource(scene, e, ''),"
	     " vm:GetScriptCount()",
	     "false, 1"},
	    {"local t = scene:CreateScript('scripts/t.lua') vm:CreateScriptFromSource(scene, t, 'x = 1')"
	     " local n = vm:GetScriptCount() scene:DestroyScript(t) scene:DestroyScript(s)"
	     " local dead = vm:GarbageCollect(scene) vm:DestroyScripts(dead) return n, #dead, vm:GetScriptCount()",
	     "2, 2, 0"},
	});
	ASSERT_FALSE(log.messages.empty());
	// The empty source is the first thing logged, so the refused second creation before it left no
	// message.
	EXPECT_EQ(log.messages[0], "Failed to load Lua file 'scripts/empty.lua'");
}

} // namespace
