// The scene systems as module functions, through the module and the embedded instance alike: the overload
// choice with every argument message, and a level driven from a script end to end.
#include "lua_expect.h"
#include "script_instances.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A sphere (made first, tracked) above a static plane, with a node script read from a file; a world of each
// class, a VM, clocks and a contacts map from the world.
const char *const level = R"(
	scene = qv.Scene()
	sphere = body('sphere', 2, qv.RBT_Dynamic, sphere_collision(0.5, 1))
	floor = body('floor', -0.5, qv.RBT_Static, plane_collision())
	sphere:SetScript(0, scene:CreateScript(script_path))
	physics = qv.SceneBullet3Physics()
	neutral = qv.ScenePhysics()
	vm = qv.SceneLuaVM()
	clocks = qv.SceneClocks()
	contacts = physics:CollectCollisionEvents(scene)
	dt = 16666667
	-- What the VM's scripts left in its shared table, read through a script environment made for the purpose.
	function read()
		local reader = scene:CreateScript('reader.lua')
		vm:CreateScriptFromSource(scene, reader, "function Read() return table.concat(G.log or {}, ' ') .. '|' .. tostring(G.updates) .. '|' .. tostring(G.hit) end")
		local _, out = vm:Call(reader, 'Read', {})
		local list = qv.ScriptList() list:push_back(reader) vm:DestroyScripts(list)
		scene:DestroyScript(reader)
		return out[1]
	end
)";

// Leaves its traces in G, which the level's read() joins as log|updates|hit, so
// attach:sphere|90|floor means one attach, 90 updates and a last collision with floor. Log and
// count are created only when absent, so running the script again would add to them and not start
// afresh. The log gets an entry on attach and on destroy alone; updates are only counted, which
// keeps the expected text short.
const char *const node_script = R"(
	G.log = G.log or {}
	local function log(text) G.log[#G.log + 1] = text end
	function OnAttachToNode(node) log('attach:' .. node:GetName()) end
	function OnUpdate(node, dt) G.updates = (G.updates or 0) + 1 end
	function OnCollision(node, other, contacts) G.hit = other:GetName() end
	function OnDestroy() log('destroy') end
)";

// Each test starts from the level built by SetUp, whose objects live as globals of the Lua state:
// scene, sphere, floor, physics, neutral, vm, clocks, contacts and dt. The C++ side holds none of
// them and sees only the text that chunks return. The node script runs inside vm, so its effects
// are read back through read(), which makes a script that defines nothing but Read, calls it, and
// destroys it again without touching the log.
struct SystemsFunctions : ::testing::TestWithParam<qv_test::ScriptInstance> {
	qv_test::LuaState lua;
	// One file per test: ctest runs the tests of one suite side by side.
	std::filesystem::path script =
	    std::filesystem::path(::testing::TempDir()) / ("systems_functions_" + std::to_string(::getpid()) + ".lua");

	// The order matters: level calls body and the collision helpers, so body_helpers has to run
	// before it, and it hands script_path to CreateScript, so the global must be set by then. Both
	// need qv, which open provides.
	void SetUp() override {
		// The stream is a temporary that closes at the end of this statement, so the whole text is
		// on disk before a script asks for it.
		std::ofstream(script, std::ios::binary) << node_script;
		GetParam().open(lua.L);
		lua.set("script_path", script.string());
		// A fatal failure in SetUp keeps the test body from running, so no case is tried on a
		// level that was only half built.
		ASSERT_EQ(lua.run(qv_test::body_helpers), "");
		ASSERT_EQ(lua.run(level), "");
	}
	// GoogleTest calls this even after a failed SetUp; removing a file that is not there returns
	// false and does not throw.
	void TearDown() override { std::filesystem::remove(script); }
	void expect(std::initializer_list<qv_test::Case> cases) { qv_test::ExpectCases(lua, cases); }
};

// The instance name becomes part of the test name, so it has to be unique within the list.
INSTANTIATE_TEST_SUITE_P(Instances, SystemsFunctions, ::testing::ValuesIn(qv_test::kScriptInstances),
                         [](const auto &info) { return std::string(info.param.name); });

// The number of arguments first narrows the overloads: SceneUpdateSystems has none with five, so
// that call gets the count message whatever its types are. The arguments are then matched from the
// left, and the first one that fits no remaining overload is reported, with one expectation for
// each overload still possible, repeated when they are the same.
TEST_P(SystemsFunctions, OverloadsAreChosenByCountThenTypeWithTheirMessages) {
	// With seven arguments four overloads remain, so a wrong dt lists int64_t dt four times and a
	// wrong world lists each physics class twice. Once physics has matched a class, two are left
	// and argument 5 may be a step or a contacts map; a step there leaves one, so argument 6 has a
	// single expectation. Integer parameters refuse 1.5 and the string '8' alike.
	expect({
	    {"qv.SceneUpdateSystems(scene, clocks)", "error: incorrect number of arguments to function SceneUpdateSystems"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, vm)",
	     "error: incorrect number of arguments to function SceneUpdateSystems"},
	    {"qv.SceneUpdateSystems(1, clocks, dt)",
	     "error: incorrect type for argument 1 to function SceneUpdateSystems, expected Scene scene"},
	    {"qv.SceneUpdateSystems(scene, vm, dt)",
	     "error: incorrect type for argument 2 to function SceneUpdateSystems, expected SceneClocks clocks"},
	    {"qv.SceneUpdateSystems(scene, clocks, 1.5)",
	     "error: incorrect type for argument 3 to function SceneUpdateSystems, expected int64_t dt"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics)",
	     "error: incorrect type for argument 4 to function SceneUpdateSystems, expected SceneLuaVM vm"},
	    {"qv.SceneUpdateSystems(scene, nil, dt, physics, dt, 8)",
	     "error: incorrect type for argument 2 to function SceneUpdateSystems, expected SceneClocks clocks or "
	     "SceneClocks clocks"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, vm, dt, 8)",
	     "error: incorrect type for argument 4 to function SceneUpdateSystems, expected ScenePhysics physics or "
	     "SceneBullet3Physics physics"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, 1.5, 8)",
	     "error: incorrect type for argument 5 to function SceneUpdateSystems, expected int64_t step"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, neutral, dt, '8')",
	     "error: incorrect type for argument 6 to function SceneUpdateSystems, expected int max_physics_step"},
	    {"qv.SceneUpdateSystems(scene, clocks, 'dt', physics, dt, 8, vm)",
	     "error: incorrect type for argument 3 to function SceneUpdateSystems, expected int64_t dt, int64_t dt, "
	     "int64_t dt or int64_t dt"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, scene, dt, 8, vm)",
	     "error: incorrect type for argument 4 to function SceneUpdateSystems, expected ScenePhysics physics, "
	     "ScenePhysics physics, SceneBullet3Physics physics or SceneBullet3Physics physics"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, 1.5, 8, vm)",
	     "error: incorrect type for argument 5 to function SceneUpdateSystems, expected int64_t step or "
	     "NodePairContacts contacts"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, dt, 'x', vm)",
	     "error: incorrect type for argument 6 to function SceneUpdateSystems, expected int max_physics_step"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, neutral, dt, 8, 1)",
	     "error: incorrect type for argument 7 to function SceneUpdateSystems, expected SceneLuaVM vm"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, contacts, 1.5, 8)",
	     "error: incorrect type for argument 6 to function SceneUpdateSystems, expected int64_t step"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, contacts, dt, vm)",
	     "error: incorrect type for argument 7 to function SceneUpdateSystems, expected int max_physics_step"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, dt, dt, 8, vm)",
	     "error: incorrect type for argument 5 to function SceneUpdateSystems, expected NodePairContacts contacts"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, contacts, 1.5, 8, vm)",
	     "error: incorrect type for argument 6 to function SceneUpdateSystems, expected int64_t step"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, contacts, dt, 8.5, vm)",
	     "error: incorrect type for argument 7 to function SceneUpdateSystems, expected int max_physics_step"},
	    {"qv.SceneUpdateSystems(scene, clocks, dt, physics, contacts, dt, 8, clocks)",
	     "error: incorrect type for argument 8 to function SceneUpdateSystems, expected SceneLuaVM vm"},
	    {"qv.SceneGarbageCollectSystems()",
	     "error: incorrect number of arguments to function SceneGarbageCollectSystems"},
	    {"qv.SceneGarbageCollectSystems(vm)",
	     "error: incorrect type for argument 1 to function SceneGarbageCollectSystems, expected Scene scene"},
	    {"qv.SceneGarbageCollectSystems(vm, vm)",
	     "error: incorrect type for argument 1 to function SceneGarbageCollectSystems, expected Scene scene, Scene "
	     "scene or Scene scene"},
	    {"qv.SceneGarbageCollectSystems(scene, clocks)",
	     "error: incorrect type for argument 2 to function SceneGarbageCollectSystems, expected SceneLuaVM vm, "
	     "ScenePhysics physics or SceneBullet3Physics physics"},
	    {"qv.SceneGarbageCollectSystems(clocks, physics, vm)",
	     "error: incorrect type for argument 1 to function SceneGarbageCollectSystems, expected Scene scene or Scene "
	     "scene"},
	    {"qv.SceneGarbageCollectSystems(scene, vm, vm)",
	     "error: incorrect type for argument 2 to function SceneGarbageCollectSystems, expected ScenePhysics physics "
	     "or SceneBullet3Physics physics"},
	    {"qv.SceneGarbageCollectSystems(scene, physics, physics)",
	     "error: incorrect type for argument 3 to function SceneGarbageCollectSystems, expected SceneLuaVM vm"},
	    {"qv.SceneClearSystems(scene, clocks)",
	     "error: incorrect type for argument 2 to function SceneClearSystems, expected SceneLuaVM vm, ScenePhysics "
	     "physics or SceneBullet3Physics physics"},
	    {"qv.SceneSyncToSystemsFromFile(scene)",
	     "error: incorrect number of arguments to function SceneSyncToSystemsFromFile"},
	    {"qv.SceneSyncToSystemsFromAssets(scene, neutral, physics)",
	     "error: incorrect type for argument 3 to function SceneSyncToSystemsFromAssets, expected SceneLuaVM vm"},
	    {"qv.GetNodesInContact(scene, sphere)", "error: incorrect number of arguments to function GetNodesInContact"},
	    {"qv.GetNodesInContact(scene, scene, contacts)",
	     "error: incorrect type for argument 2 to function GetNodesInContact, expected Node with"},
	    {"qv.GetNodesInContact(scene, sphere, {})", "error: incorrect type for argument 3 to function "
	                                                "GetNodesInContact, expected NodePairContacts node_pair_contacts"},
	    {"qv.GetNodePairContacts(scene, floor, contacts)",
	     "error: incorrect type for argument 1 to function GetNodePairContacts, expected Node first"},
	    {"qv.GetScenePhysicsBackendName(1)",
	     "error: incorrect number of arguments to function GetScenePhysicsBackendName"},
	    {"return qv.GetScenePhysicsBackendName()", "Bullet Physics"},
	});
}

// Follows the level through its whole life in one state: sync, 90 updates, contact queries,
// garbage collection and clearing. Each case builds on the one before, so a failure early on can
// make the later ones fail too.
TEST_P(SystemsFunctions, ALevelRunsFromAScript) {
	// Two syncs in a row still give one script and one attach. Each update runs OnUpdate once,
	// hence 90, and the height is checked as a band because a simulated body comes to rest only
	// approximately. Only the sphere is tracked, so the contacts are found from its side, while
	// asking from the floor gives 0. The plain collection comes before the floor is destroyed, so
	// earlier leftovers do not count towards the later one. G outlives the scripts: read() still
	// works after the clear and shows the destroy entry.
	expect({
	    {"physics:NodeStartTrackingCollisionEvents(sphere) qv.SceneSyncToSystemsFromAssets(scene, physics, vm)"
	     " qv.SceneSyncToSystemsFromFile(scene, physics, vm) return vm:GetScriptCount(), physics:NodeHasBody(sphere),"
	     " read()",
	     "1, true, attach:sphere|nil|nil"},
	    {"for i = 1, 90 do qv.SceneUpdateSystems(scene, clocks, dt, physics, contacts, dt, 8, vm) end"
	     " local y = qv.GetT(sphere:GetWorld()).y return y > 0.45 and y < 0.55, read()",
	     "true, attach:sphere|90|floor"},
	    {"local near = qv.GetNodesInContact(scene, sphere, contacts)"
	     " return near:size(), near[1] == floor, qv.GetNodePairContacts(sphere, floor, contacts):size() > 0,"
	     " qv.GetNodePairContacts(floor, sphere, contacts):size(), qv.GetNodesInContact(scene, floor, contacts):size()",
	     "1, true, true, 0, 0"},
	    {"return math.type(qv.SceneGarbageCollectSystems(scene, physics, vm))", "integer"},
	    {"scene:DestroyNode(floor) return qv.SceneGarbageCollectSystems(scene, physics, vm) > 1,"
	     " physics:NodeHasBody(floor)",
	     "true, false"},
	    {"qv.SceneClearSystems(scene, physics, vm) return vm:GetScriptCount(), scene:GetAllNodeCount(),"
	     " physics:NodeHasBody(sphere), read()",
	     "0, 0, false, attach:sphere destroy|90|floor"},
	});
}

} // namespace
