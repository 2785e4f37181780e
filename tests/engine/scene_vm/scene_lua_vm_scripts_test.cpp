// The scene VM's enumerations, the life of environments against the scene's components, and hostile scripts.
#include "scene_vm_fixture.h"

#include "engine/lua/lua_watchdog.h"
#include "support/process.h"

#include <fstream>
#include <utility>

using namespace qv;
using qv_test::SceneVMTest;

namespace {

// A scene with scripts named s1 to s5 in their environments ("name"):
//   scene-level list: s1, s2, s1
//   n1: s3, s4, s3    n2: s3    n3 (disabled): s5    n4: no list
// s1 takes the slot of a script destroyed before it: a later generation, so it comes last in reference order.
struct EnumerationTest : SceneVMTest {
	// Entry 0 stays unused, so that s[i] is the script named "s" followed by i.
	gen_ref s[6];
	gen_ref n1, n2, n3, n4;
	std::vector<std::string> seen;

	void SetUp() override {
		SceneVMTest::SetUp();
		// Must come before the loop: it frees slot 0, which s1 then takes with a higher
		// generation. Without it the five scripts would simply sort by slot.
		scene.DestroyScript(scene.CreateScript().ref);
		for (int i = 1; i <= 5; ++i)
			s[i] = script("name = 's" + std::to_string(i) + "'");
		// The expected orders below rest on this slot reuse, so the set-up stops here if the scene
		// hands out references differently.
		ASSERT_EQ(s[1].idx, 0u);
		ASSERT_GT(s[1].gen, s[2].gen);
		n1 = scene.CreateNode("n1").ref;
		n2 = scene.CreateNode("n2").ref;
		n3 = scene.CreateNode("n3").ref;
		n4 = scene.CreateNode("n4").ref;
		scene.DisableNode(n3);
		// Handles pair the scene's cell with a reference. The empty first entry keeps the indices
		// in step with s.
		const Script h[6] = {{}, {cell(), s[1]}, {cell(), s[2]}, {cell(), s[3]}, {cell(), s[4]}, {cell(), s[5]}};
		scene.SetScript(0, h[1]);
		scene.SetScript(1, h[2]);
		scene.SetScript(2, h[1]);
		scene.SetNodeScript(n1, 0, h[3]);
		scene.SetNodeScript(n1, 1, h[4]);
		scene.SetNodeScript(n1, 2, h[3]);
		scene.SetNodeScript(n2, 0, h[3]);
		scene.SetNodeScript(n3, 0, h[5]);
	}
	SceneRefCell *cell() { return scene.GetSceneRefCell(); }

	// Gives "?" when the environment holds no usable name, so a wrong environment shows up in the
	// compared list instead of being passed over.
	std::string name(const LuaObject &env) { return LuaObjValue(Get(env, "name"), std::string("?")); }
	std::string node_name(const Node &node) {
		return node.ref == n1 ? "n1" : node.ref == n2 ? "n2" : node.ref == n3 ? "n3" : node.ref == n4 ? "n4" : "?";
	}
	SceneLuaVM::ScriptFn record() {
		return [this](const LuaObject &env) { seen.push_back(name(env)); };
	}
	SceneLuaVM::SceneScriptFn record_scene() {
		// Compares addresses: the callback must receive the very scene passed to the enumeration,
		// not a copy.
		return [this](Scene &in, const LuaObject &env) {
			EXPECT_EQ(&in, &scene);
			seen.push_back(name(env));
		};
	}
	SceneLuaVM::NodeScriptFn record_node() {
		return [this](const Scene &in, Node &node, const LuaObject &env) {
			EXPECT_EQ(&in, &scene);
			EXPECT_EQ(node.cell, cell());
			seen.push_back(node_name(node) + ":" + name(env));
		};
	}
	// Hands over what was recorded and leaves the list empty, so each enumeration is checked on
	// its own.
	std::vector<std::string> take() { return std::exchange(seen, {}); }
	using Names = std::vector<std::string>;
};

TEST_F(EnumerationTest, EachEnumerationVisitsInItsOwnOrder) {
	vm.ForeachScripts(record());
	// One visit per environment, however many slots hold the script. s1 comes last although its
	// slot is the lowest, since the generation outweighs the slot.
	EXPECT_EQ(take(), (Names{"s2", "s3", "s4", "s5", "s1"}));
	vm.ForeachSceneScripts(scene, record_scene());
	// The scene's list is followed slot by slot, so s1, held in two slots, is visited twice.
	EXPECT_EQ(take(), (Names{"s1", "s2", "s1"}));
	vm.ForeachNodeScripts(scene, n1, record_node());
	EXPECT_EQ(take(), (Names{"n1:s3", "n1:s4", "n1:s3"}));
	vm.ForeachNodeScripts(scene, n4, record_node());
	EXPECT_EQ(take(), Names{});
	vm.ForeachAllNodesScripts(scene, record_node());
	EXPECT_EQ(take(), (Names{"n1:s3", "n1:s4", "n1:s3", "n2:s3", "n3:s5"})) << "the disabled n3 too";
	vm.ForeachScriptsInSceneContext(scene, {s[2], s[1], s[3], s[1]}, record_scene());
	// The visits follow the order of the list passed in, not that of the slots. s3 is on no scene
	// slot and gives nothing; s1, passed twice and held twice, gives two visits, not four.
	EXPECT_EQ(take(), (Names{"s2", "s1", "s1"}));
	vm.ForeachScriptsInNodeContext(scene, {s[5], s[3], s[1]}, record_node());
	// Again the list passed in leads: s5 first, then s3 once for each node slot that holds it, two
	// on n1 and one on n2. s1 sits on no node and is skipped.
	EXPECT_EQ(take(), (Names{"n3:s5", "n1:s3", "n1:s3", "n2:s3"}));

	// Only entries with an environment are visited.
	vm.DestroyScripts({s[3], s[1]});
	// The components and their slots are still in place; only the environments of s1 and s3 are
	// gone, so of s1, s2, s1 just s2 remains.
	vm.ForeachSceneScripts(scene, record_scene());
	EXPECT_EQ(take(), Names{"s2"});
	vm.ForeachAllNodesScripts(scene, record_node());
	EXPECT_EQ(take(), (Names{"n1:s4", "n3:s5"}));
	EXPECT_TRUE(warnings().empty());
}

TEST_F(EnumerationTest, ACallbackMayDropAndMakeEnvironments) {
	// Has a component but no environment yet, so the enumeration cannot know of it when it starts.
	const gen_ref later = scene.CreateScript().ref;
	vm.ForeachScripts([&](const LuaObject &env) {
		seen.push_back(name(env));
		if (seen.size() == 1) {
			vm.DestroyScripts({s[3], s[2]}); // itself and the next
			EXPECT_EQ(name(env), "s2") << "the environment handed over stays usable";
			vm.CreateScriptFromSource(scene, later, "name = 'later'");
		}
	});
	// s3 was dropped before its turn and is not visited. The environment made during the walk is
	// not visited by that walk either.
	EXPECT_EQ(take(), (Names{"s2", "s4", "s5", "s1"}));
	vm.ForeachScripts(record());
	// The new environment shows up in the next walk, before s1, whose generation is higher.
	EXPECT_EQ(take(), (Names{"s4", "s5", "later", "s1"}));
}

TEST_F(SceneVMTest, SceneCreateScriptsMakesEachLiveComponentOnce) {
	qv_test::TempDir dir;
	// Writes a Lua file and returns its path. The stream is a temporary, closed at the end of its
	// statement, so the content is on disk before the VM reads it.
	const auto file = [&](const std::string &name, const std::string &source) {
		const std::string path = (dir.path / name).string();
		std::ofstream(path) << source;
		return path;
	};
	const Node node = scene.CreateNode("holder");
	const Script on_scene = scene.CreateScript(file("a.lua", "name = 'a'"));
	const Script on_node = scene.CreateScript(file("b.lua", "name = 'b'"));
	// A live component whose path leads to no file: creation has to warn and go on with the
	// others.
	const Script missing = scene.CreateScript((dir.path / "missing.lua").string());
	scene.SetScript(0, on_scene);
	scene.SetNodeScript(node.ref, 0, on_node);
	scene.SetNodeScript(node.ref, 1, missing);

	// The result lists only scripts that got an environment in this call, so the one without a
	// file is left out.
	EXPECT_EQ(vm.SceneCreateScriptsFromFile(scene), (std::vector<gen_ref>{on_scene.ref, on_node.ref}));
	EXPECT_TRUE(warned("Failed to load Lua file '" + missing.GetPath() + "'"));
	EXPECT_EQ(text(on_scene.ref, "name"), "a");
	EXPECT_EQ(text(on_node.ref, "name"), "b");
	lines.clear();
	// A repeat makes nothing: two scripts already have their environments and the third still has
	// no file.
	EXPECT_TRUE(vm.SceneCreateScriptsFromFile(scene).empty());
	EXPECT_TRUE(vm.CreateNodeScriptsFromFile(scene, node).empty());

	// A node's own scripts, handles in slot order; a dead node has none.
	SceneLuaVM other;
	// Environments belong to a VM, not to the component. This second VM has none, so the node's
	// script is made anew even though the first VM already holds one.
	const std::vector<Script> made = other.CreateNodeScriptsFromFile(scene, node);
	ASSERT_EQ(made.size(), 1u);
	EXPECT_EQ(made[0].ref, on_node.ref);
	EXPECT_EQ(made[0].cell, scene.GetSceneRefCell());
	const gen_ref dead = scene.CreateNode("dead").ref;
	scene.DestroyNode(dead);
	lines.clear();
	EXPECT_TRUE(other.CreateNodeScriptsFromFile(scene, dead).empty());
	EXPECT_EQ(warnings(), std::vector<std::string>{"Invalid node"});
}

TEST_F(SceneVMTest, EnvironmentsOutliveTheirComponentsUntilDestroyed) {
	// The two handlers add 1 and 10, so the total tells which of them ran and how often.
	const gen_ref kept = script("function OnDestroy() G.destroyed = (G.destroyed or 0) + 1 end");
	const gen_ref removed = script("function OnDestroy() G.destroyed = (G.destroyed or 0) + 10 end");
	EXPECT_TRUE(vm.GarbageCollect(scene).empty());
	scene.DestroyScript(removed);
	// The environment is listed because its component is gone; nothing has been called or freed at
	// this point.
	EXPECT_EQ(vm.GarbageCollect(scene), std::vector<gen_ref>{removed});
	EXPECT_EQ(vm.GetScriptCount(), 2u) << "collection only lists";
	vm.DestroyScripts(vm.GarbageCollect(scene));
	// Neither reference has an environment here: the first was dropped by the line above, the
	// second never had one. Both must be ignored, without a second OnDestroy.
	vm.DestroyScripts({removed, scene.CreateScript().ref});
	EXPECT_TRUE(vm.GarbageCollect(scene).empty());
	EXPECT_EQ(vm.GetScriptCount(), 1u);
	EXPECT_EQ(vm.GetScriptEnv(removed).L, nullptr);
	// Exactly 10: the handler of the removed script ran once, when its environment was destroyed,
	// and that of the kept script has not run.
	EXPECT_EQ(LuaObjValue(Get(Get(vm.L, "G"), "destroyed"), 0), 10);

	// Clear calls nothing and keeps the state's own tables.
	vm.Clear();
	EXPECT_EQ(vm.GetScriptCount(), 0u);
	EXPECT_EQ(vm.GetScriptEnv(kept).L, nullptr);
	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(vm.L, "return G.destroyed, qv.Vec3(1, 2, 3).z", "after", nullptr, &results));
	// Still 10 and not 11, so clearing dropped the kept script's environment without running its
	// OnDestroy.
	EXPECT_EQ(LuaObjValue(results.at(0), 0), 10);
	EXPECT_EQ(LuaObjValue(results.at(1), 0.f), 3.f);
	EXPECT_TRUE(vm.CreateScriptFromSource(scene, kept, "again = true")) << "a new environment may be made";
	EXPECT_TRUE(warnings().empty());
}

TEST_F(SceneVMTest, ScriptsOfOneSlotKeepTheirOwnEnvironments) {
	// A script destroyed and collected leaves its environment until the VM drops it; the next script of the
	// scene may reuse its slot with another generation.
	const gen_ref old_script = script("name = 'old'");
	scene.DestroyScript(old_script);
	scene.GarbageCollect();
	const gen_ref new_script = script("name = 'new'");
	// The test means nothing unless the slot is reused, so both halves are asserted: same index,
	// different reference.
	ASSERT_EQ(new_script.idx, old_script.idx);
	ASSERT_NE(new_script, old_script);
	// Tells a missing environment ("none") from one without a name ("?").
	const auto name = [&](gen_ref ref) {
		const LuaObject *env = vm.FindScriptEnv(ref);
		return env ? LuaObjValue(Get(*env, "name"), std::string("?")) : std::string("none");
	};
	EXPECT_EQ(name(old_script), "old");
	EXPECT_EQ(name(new_script), "new");
	vm.DestroyScripts({new_script});
	// Environments are found by the whole reference. A lookup by slot alone would have dropped or
	// returned the wrong one here.
	EXPECT_EQ(name(old_script), "old");
	EXPECT_EQ(name(new_script), "none");
	vm.DestroyScripts({old_script});
	EXPECT_EQ(name(old_script), "none");
	EXPECT_EQ(vm.GetScriptCount(), 0u);
}

// Each hostile step ends in a warning and leaves the VM to the next call.
TEST_F(SceneVMTest, HostileScriptsAreNeverFatal) {
	// The steps raise a table without text, raise a table whose __tostring raises in turn,
	// overflow the stack (the "+ 1" keeps it from being a tail call), and meet raising metamethods
	// on the environment and on the interface.
	struct Case {
		const char *source;
		const char *step; // the function called, or "interface" for the declared interface
	} cases[] = {
	    {"function step() error({}) end", "step"},
	    {"function step() error(setmetatable({}, {__tostring = function() error('again') end})) end", "step"},
	    {"function step() local function f(n) return f(n + 1) + 1 end return f(1) end", "step"},
	    {"setmetatable(_G, {__index = error, __newindex = error})", "missing"},
	    {"interface = setmetatable({}, {__len = function() return 3 end, __index = function() error('no') end})",
	     "interface"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.source);
		lines.clear();
		// ok is defined ahead of the hostile source, before a raising __newindex can get in the
		// way of creating globals.
		const gen_ref ref = script(std::string("function ok() return 42 end ") + c.source);
		// Taken after creation and compared at the end, so a value left on the stack by any of the
		// failing steps is noticed.
		const int top = lua_gettop(vm.L);
		if (std::string(c.step) == "interface")
			EXPECT_TRUE(vm.GetScriptInterface(ref).empty());
		else
			EXPECT_FALSE(vm.Call(ref, c.step, {}));
		EXPECT_FALSE(warnings().empty());
		// Both fields touched here are absent, which is where __newindex and __index apply. The
		// results are not checked, as they may differ by case; what counts is that the VM still
		// answers the call to ok.
		vm.SetScriptValue(ref, "new_field", MakeLuaObj(game, 1), true);
		(void)vm.GetScriptValue(ref, "absent");
		std::vector<LuaObject> results;
		EXPECT_TRUE(vm.Call(ref, "ok", {}, &results));
		EXPECT_EQ(LuaObjValue(results.at(0), 0), 42);
		EXPECT_EQ(lua_gettop(vm.L), top);
	}
}

TEST_F(SceneVMTest, AnInstalledWatchdogStopsAStuckCall) {
	const gen_ref ref = script("function ok() return 42 end\n"
	                           "function stuck()\n"
	                           "  while true do end\n"
	                           "end");
	// With a limit of 0, a call still running when the watchdog first checks is over its time, so
	// the endless loop ends without a real wait.
	InstallExecutionWatchdog(vm.L, 0);
	EXPECT_FALSE(vm.Call(ref, "stuck", {}));
	// The loop stands on the third line of the source, so the line breaks in that string matter to
	// this text.
	EXPECT_TRUE(warned("Execution stuck at line 3, script has been forcefully stopped."));
	EXPECT_TRUE(warned("Runtime error on Lua VM 'SceneVM'"));
	std::vector<LuaObject> results;
	EXPECT_TRUE(vm.Call(ref, "ok", {}, &results)) << "a short call ends before the first check";
	EXPECT_EQ(LuaObjValue(results.at(0), 0), 42);
	EXPECT_EQ(lua_gettop(vm.L), 0);
}

} // namespace
