// The scene systems on a real scene VM and a real physics world, with scripts written as files: the frame
// order, the overloads, synchronisation, collision events, failing scripts, garbage collection, clearing and
// scripts that change what is being walked.
#include "systems_fixture.h"

#include "engine/lua/lua_watchdog.h"
#include "engine/lua/script_interface.h"
#include "foundation/assets.h"

#include <cmath>
#include <functional>

using namespace qv;
using qv_test::FrameDt;
using qv_test::log_function;
using qv_test::World;

namespace {

using SceneSystems = qv_test::SystemsTest;

// Logs "upd:<node>" per update and "col:<other>" per collision.
const std::string logging_script = std::string(log_function) + R"(
function OnCollision(node, other, contacts) log('col:' .. other:GetName()) end
function OnUpdate(node, dt) log('upd:' .. node:GetName()) end
)";

TEST_F(SceneSystems, OneFrameRunsPhysicsThenCollisionsThenUpdatesThenWorldMatrices) {
	// The sphere starts at the height where it rests on the floor, so it is in contact from the
	// outset, while the faller starts well above and has room to drop during the three frames.
	World &w = *world;
	Node sphere = w.Sphere("sphere", {0.f, 0.5f, 0.f});
	Node floor = w.Floor();
	Node faller = w.Sphere("faller", {5.f, 5.f, 0.f});
	Node mover = w.Empty("mover");
	Node child = w.Empty("child", {0.f, 1.f, 0.f});
	child.GetTransform().SetParentNode(mover);
	// The scene script needs the log function only. G, used by the faller's script below, is a
	// table shared between scripts, which is how C++ can read the value back later through Run.
	w.SceneScript("scene.lua", std::string(log_function) + "function OnUpdate(scene, dt) log('upd:scene') end");
	w.NodeScript(sphere, "sphere.lua", logging_script);
	w.NodeScript(floor, "floor.lua", logging_script);
	w.NodeScript(faller, "faller.lua", std::string(log_function) + R"(
		function OnUpdate(node, dt) log('upd:faller') G.seen_y = qv.GetT(node:GetWorld()).y end)");
	w.NodeScript(mover, "mover.lua", std::string(log_function) + R"(
		function OnUpdate(node, dt) log('upd:mover') node:GetTransform():SetPos(qv.Vec3(7, 0, 0)) end)");
	w.SyncFromFile();
	// Only the sphere is tracked. The floor's script has an OnCollision too, yet the expected log
	// holds no call to it, because collision events go to tracked nodes.
	w.Track(sphere);
	// These frames let motion and contact get going. Their log is thrown away so that the
	// comparison below covers exactly one frame.
	w.Frames(2);
	w.TakeLog();

	w.Frame();
	// The scene script comes before the node scripts, and the nodes follow in the order they were
	// created. The child has no script and so leaves no entry.
	EXPECT_EQ(w.TakeLog(), "col:floor upd:scene upd:sphere upd:floor upd:faller upd:mover");
	// The faller's script saw the world matrix the physics wrote this frame.
	const float seen = std::stof(w.Run("return G.seen_y"));
	// The faller began at 5, so a smaller value proves that the step ran before the script.
	// Equality with the final matrix then shows that nothing moved the body after the script
	// looked.
	EXPECT_LT(seen, 5.f);
	EXPECT_FLOAT_EQ(seen, w.WorldY(faller));
	// The position the mover's script set is what the child's world matrix was computed from.
	const Vec3 child_at = GetT(child.GetWorld());
	// The child keeps its local offset (0, 1, 0) under a mover at (7, 0, 0), which gives (7, 1,
	// 0).
	EXPECT_FLOAT_EQ(child_at.x, 7.f);
	EXPECT_FLOAT_EQ(child_at.y, 1.f);
}

// A scene with a resting sphere (tracked), a falling one and a mover whose child follows it.
struct Overload {
	const char *name;
	// Runs one frame through the overload under test. The world comes in as an argument because
	// each row gets its own.
	std::function<void(World &)> frame;
	// The effects expected of the row. Collision events have no flag of their own: they need both
	// scripts_run and contacts_filled.
	bool bodies_move, scripts_run, contacts_filled;
};

TEST_F(SceneSystems, EachOverloadRunsTheStepsItsArgumentsAllow) {
	const Overload overloads[] = {
	    {"scene", [](World &w) { SceneUpdateSystems(w.scene, w.clocks, FrameDt); }, false, false, false},
	    {"vm", [](World &w) { SceneUpdateSystems(w.scene, w.clocks, FrameDt, w.vm); }, false, true, false},
	    {"physics", [](World &w) { SceneUpdateSystems(w.scene, w.clocks, FrameDt, w.physics, FrameDt, 8); }, true,
	     false, false},
	    {"physics as base",
	     [](World &w) {
		     // The cast makes the argument a reference to the base class, so this row checks that
		     // such a caller gets the same result as the plain physics row.
		     SceneUpdateSystems(w.scene, w.clocks, FrameDt, static_cast<SceneBullet3Physics &>(w.physics), FrameDt, 8);
	     },
	     true, false, false},
	    {"physics, vm", [](World &w) { SceneUpdateSystems(w.scene, w.clocks, FrameDt, w.physics, FrameDt, 8, w.vm); },
	     true, true, false},
	    {"physics, contacts",
	     [](World &w) { SceneUpdateSystems(w.scene, w.clocks, FrameDt, w.physics, w.contacts, FrameDt, 8); }, true,
	     false, true},
	    {"physics, contacts, vm", [](World &w) { w.Frame(); }, true, true, true},
	};
	for (const Overload &o : overloads) {
		SCOPED_TRACE(o.name);
		// A fresh world per row keeps bodies, contacts and log entries of one overload from
		// counting towards the next.
		World w(folder);
		Node sphere = w.Sphere("sphere", {0.f, 0.5f, 0.f});
		w.Floor();
		Node faller = w.Sphere("faller", {5.f, 5.f, 0.f});
		Node mover = w.Empty("mover");
		Node child = w.Empty("child", {0.f, 1.f, 0.f});
		child.GetTransform().SetParentNode(mover);
		w.NodeScript(sphere, "sphere.lua", logging_script);
		w.SyncFromFile();
		w.Track(sphere);
		for (int i = 0; i < 3; ++i) {
			// The mover is set from C++ because some overloads run no scripts. The positions are
			// 1, 2 and 3, so the child must end at x = 3, and a matrix left over from an earlier
			// frame would show as 1 or 2.
			mover.GetTransform().SetPos({float(i + 1), 0.f, 0.f});
			o.frame(w);
		}
		EXPECT_FLOAT_EQ(GetT(child.GetWorld()).x, 3.f) << "world matrices are computed by every overload";
		// Without a physics step the faller stays at exactly 5 and the comparison is false, which
		// must match the flag.
		EXPECT_EQ(w.WorldY(faller) < 5.f, o.bodies_move);
		const std::string log = w.TakeLog();
		EXPECT_EQ(log.find("upd:sphere") != std::string::npos, o.scripts_run) << log;
		// With physics and a VM but no contacts, the updates run and no collision is logged. With
		// contacts but no VM, the map is filled and nobody is told.
		EXPECT_EQ(log.find("col:floor") != std::string::npos, o.scripts_run && o.contacts_filled) << log;
		// One entry at most, since the sphere is the only tracked node although the floor takes
		// part in the same contact.
		EXPECT_EQ(w.contacts.size(), o.contacts_filled ? 1u : 0u);
		if (o.contacts_filled) {
			// An ASSERT, so that the subscript below is reached only when the entry exists.
			ASSERT_TRUE(w.contacts.contains(sphere.ref));
			EXPECT_FALSE(w.contacts[sphere.ref].empty());
		}
	}
}

TEST_F(SceneSystems, TheClocksAreNeverRead) {
	World a(folder), b(folder);
	// The worlds differ in this value alone, so any difference in the result would have to come
	// from the clock.
	b.clocks.clock = 123456789;
	for (World *w : {&a, &b}) {
		w->Sphere("ball", {0.f, 3.f, 0.f});
		w->Floor();
		w->SyncFromFile();
		w->Frames(30);
	}
	// Exact equality on purpose: both runs must take identical steps, and a tolerance could hide a
	// small influence of the clock.
	EXPECT_EQ(a.WorldY(a.scene.GetNode("ball")), b.WorldY(b.scene.GetNode("ball")));
	// The update must not write the clock either.
	EXPECT_EQ(b.clocks.clock, 123456789);
}

TEST_F(SceneSystems, ABallScriptFromTheAssetsRestsOnTheFloorAndSeesItsEvents) {
	World &w = *world;
	// The counters are globals of the script's own environment. dts is sticky: one update with
	// another dt or another node than the attached one turns it false for good. The number must
	// match the one passed to SceneUpdateSystems below.
	folder.Write("ball.lua", R"(
		attached, updates, dts, hits = 0, 0, true, 0
		function OnAttachToNode(node) attached = attached + 1 me = node end
		function OnUpdate(node, dt) updates = updates + 1 dts = dts and dt == 16666667 and node == me end
		function OnCollision(node, other, contacts) hits = hits + 1 partner = other:GetName() points = #contacts end
	)");
	// The script is created by its bare name, so the folder has to be registered before the sync
	// looks it up among the assets.
	ASSERT_TRUE(AddAssetsFolder(folder.root.string().c_str()));
	Node sphere = w.Sphere("sphere", {0.f, 2.f, 0.f});
	w.Floor();
	const Script ball = w.scene.CreateScript("ball.lua");
	w.Attach(sphere, ball);
	SceneSyncToSystemsFromAssets(w.scene, w.physics, w.vm);
	w.Track(sphere);
	EXPECT_TRUE(w.physics.NodeHasBody(sphere));
	for (int i = 0; i < 120; ++i)
		SceneUpdateSystems(w.scene, w.clocks, 16666667, w.physics, w.contacts, 16666667, 8, w.vm);
	// Undoes the registration, which would otherwise outlast this test. Only EXPECT checks stand
	// between the two calls, so a failed one cannot skip the removal.
	RemoveAssetsFolder(folder.root.string().c_str());

	// Passing the script makes Run evaluate the text in that script's environment, where these
	// counters live. One attach and 120 updates are expected, one per pass of the loop.
	EXPECT_EQ(w.Run("return attached .. ' ' .. me:GetName() .. ' ' .. updates .. ' ' .. tostring(dts)", &ball),
	          "1 sphere 120 true");
	// The ball fell from 2 and must have settled at 0.5, the height at which the other tests place
	// their resting sphere.
	EXPECT_NEAR(w.WorldY(sphere), 0.5f, 0.02f);
	// Concatenation binds tighter than the and operator, so with no hits the expression is simply
	// false and the unset partner is not concatenated, which would raise an error.
	EXPECT_EQ(w.Run("return hits > 0 and partner .. ' ' .. tostring(points > 0)", &ball), "floor true");
	EXPECT_TRUE(warnings.messages.empty());
}

TEST_F(SceneSystems, SynchronisationMakesWhatIsMissingAndTellsOnlyTheNewScripts) {
	World &w = *world;
	// The handlers read name when they are called, so one text serves several scripts once
	// source() has put a different assignment in front of it.
	const std::string attach = std::string(log_function) + R"(
		function OnAttachToScene(scene) log('scene:' .. name) G.scene = scene end
		function OnAttachToNode(node) log(name .. ':' .. node:GetName()) end
		function OnUpdate(node, dt) log('upd:' .. name .. ':' .. node:GetName()) end
	)";
	auto source = [&](const char *name) { return "name = '" + std::string(name) + "'\n" + attach; };
	Node one = w.Empty("one"), two = w.Empty("two");
	// The appended OnUpdate replaces the one from the common text, because a chunk runs from top
	// to bottom and the last definition wins.
	w.SceneScript("level.lua", source("level") + "function OnUpdate(scene, dt) log('upd:level') end");
	const Script shared = w.NodeScript(one, "shared.lua", source("shared"));
	// Two nodes share one script and thus one environment, but the attach event is still due once
	// for each node.
	w.Attach(two, shared);
	const Script loose = w.ScriptFile("loose.lua", source("loose"));
	w.SyncFromFile();
	// The loose script is absent here: it is loaded, but with nothing to attach to it gets no
	// event.
	EXPECT_EQ(w.TakeLog(), "scene:level shared:one shared:two");
	EXPECT_NE(w.vm.GetScriptEnv(loose.ref).ref, LUA_NOREF) << "a script in neither list gets an environment";

	// A second sync with nothing new must neither add environments nor repeat attach events.
	const size_t count = w.vm.GetScriptCount();
	w.SyncFromFile();
	EXPECT_EQ(w.vm.GetScriptCount(), count);
	EXPECT_EQ(w.TakeLog(), "");

	// A script added later: only its attach event. One that gives its node a body: built by the same call.
	Node three = w.Empty("three", {0.f, 4.f, 0.f});
	// The appended handler overrides the common one. It creates the rigid body and collision
	// during the attach event, so the sync must send that event before it builds physics bodies,
	// or the node would have none after this call.
	w.NodeScript(three, "late.lua", source("late") + R"(
		function OnAttachToNode(node)
			log('late:' .. node:GetName())
			local rb = G.scene:CreateRigidBody() rb:SetType(qv.RBT_Dynamic) node:SetRigidBody(rb)
			local c = G.scene:CreateCollision() c:SetType(qv.CT_Sphere) c:SetRadius(0.5) c:SetMass(1)
			node:SetCollision(0, c)
		end)");
	w.SyncFromFile();
	EXPECT_EQ(w.TakeLog(), "late:three");
	EXPECT_TRUE(w.physics.NodeHasBody(three));

	// The shared script updates once per node that carries it, and the late script takes its place
	// after the older nodes.
	w.Frame();
	EXPECT_EQ(w.TakeLog(), "upd:level upd:shared:one upd:shared:two upd:late:three");
	w.Frames(4);
	EXPECT_LT(w.WorldY(three), 4.f);
	EXPECT_TRUE(warnings.messages.empty());
}

TEST_F(SceneSystems, ANodeTouchingTwoOthersGetsOneCallPerPartnerSmallerReferenceFirst) {
	World &w = *world;
	// The plank spans x from -1.5 to 1.5 with its underside at 0.5 - 0.5 = 0. The two static cubes
	// below have their tops at -0.5 + 0.5 = 0, so it lies on both at once.
	Node plank = w.Body("plank", {0.f, 0.5f, 0.f}, RBT_Dynamic, w.scene.CreateCubeCollision(3.f, 1.f, 1.f, 1.f));
	Node left = w.Body("left", {-1.f, -0.5f, 0.f}, RBT_Static, w.scene.CreateCubeCollision(1.f, 1.f, 1.f, 0.f));
	Node right = w.Body("right", {1.f, -0.5f, 0.f}, RBT_Static, w.scene.CreateCubeCollision(1.f, 1.f, 1.f, 0.f));
	for (const char *name : {"first", "second"})
		w.NodeScript(plank, std::string(name) + ".lua",
		             std::string(log_function) + "function OnCollision(node, other, contacts) log('" + name +
		                 ":' .. node:GetName() .. '>' .. other:GetName() .. ':' .. tostring(#contacts > 0)) end");
	w.SyncFromFile();
	w.Track(plank);
	// Gives the contacts time to settle. Only the frame after the log is emptied gets compared.
	w.Frames(10);
	w.TakeLog();
	w.Frame();
	// The expected text relies on left having the smaller reference, so this premise is checked
	// before the order is.
	ASSERT_LT(left.ref, right.ref);
	// The outer order is by script and the inner one by partner: the first script hears of both
	// partners before the second script hears of either.
	EXPECT_EQ(w.TakeLog(),
	          "first:plank>left:true first:plank>right:true second:plank>left:true second:plank>right:true");
}

TEST_F(SceneSystems, FailingUpdatesAreWarnedAndTheOthersStillRun) {
	World &w = *world;
	// In turn: a script that raises, one whose handler is not a function, one that does not return
	// by itself, and a good one that counts its calls.
	const char *const sources[] = {
	    "function OnUpdate() error('broken script') end",
	    "OnUpdate = 42",
	    "function OnUpdate() while true do end end",
	    "count = 0 function OnUpdate() count = count + 1 end",
	};
	std::vector<Script> scripts;
	for (int i = 0; i < 4; ++i) {
		Node node = w.Empty("n" + std::to_string(i));
		scripts.push_back(w.NodeScript(node, "s" + std::to_string(i) + ".lua", sources[i]));
	}
	SceneSyncToSystemsFromFile(w.scene, w.vm);
	// Without the watchdog the third script's endless loop would hang the first frame.
	InstallExecutionWatchdog(w.vm.L, 0);
	// Three failures in each of 100 frames: if every failure left one value on the Lua stack, the
	// top would end 300 higher.
	const int top = lua_gettop(w.vm.L);
	for (int i = 0; i < 100; ++i)
		SceneUpdateSystems(w.scene, w.clocks, FrameDt, w.vm);
	EXPECT_EQ(lua_gettop(w.vm.L), top);
	EXPECT_EQ(LuaObjValue(w.vm.GetScriptValue(scripts[3].ref, "count"), 0), 100);
	size_t raised = 0, number = 0, stopped = 0;
	for (const std::string &m : warnings.messages) {
		// Each comparison adds 0 or 1, so the three counters sort the messages by cause, and the
		// prefix check ties them to the scene VM.
		raised += m.starts_with("SceneVM: ") && m.ends_with("broken script");
		number += m.starts_with("SceneVM: ") && m.find("attempt to call a number value") != std::string::npos;
		stopped += m.starts_with("SceneVM: ") && m.find("forcefully stopped") != std::string::npos;
	}
	// One warning per frame and cause: a failing script is called again in the next frame rather
	// than switched off.
	EXPECT_EQ(raised, 100u);
	EXPECT_EQ(number, 100u);
	EXPECT_EQ(stopped, 100u);
}

// A library without the script interface (an engine program that does not link it): the scene VM warns that
// it has no module, and every event is warned and refused instead of reaching the script.
TEST_F(SceneSystems, WithoutTheScriptInterfaceEventsAreWarnedAndRefused) {
	// Kept before the interface is removed, because it is needed at the end to put the same object
	// back for the tests that follow.
	const ScriptInterface &installed = GetScriptInterface();
	SetScriptInterface(nullptr);
	{
		// Created after the removal so that its VM starts without the module, and enclosed in a
		// block so that it is gone before the interface returns.
		World w(folder);
		EXPECT_EQ(w.Run("return qv"), "nil");
		Node node = w.Empty("n");
		const Script script = w.NodeScript(node, "s.lua", R"(count = 0
			function OnAttachToNode() count = count + 10 end
			function OnUpdate() count = count + 1 end
			function OnDestroy() G.destroyed = true end)");
		// This script defines no OnDestroy, so clearing the scene adds a refusal for the node
		// script only.
		w.SceneScript("scene.lua", "function OnAttachToScene() G.attached = true end function OnUpdate() end");
		SceneSyncToSystemsFromFile(w.scene, w.vm);
		const int top = lua_gettop(w.vm.L);
		for (int i = 0; i < 3; ++i)
			SceneUpdateSystems(w.scene, w.clocks, FrameDt, w.vm);
		EXPECT_EQ(lua_gettop(w.vm.L), top);
		// The body of the script did run at the sync and set count to 0. An attach that got
		// through would have added 10 and each update 1.
		EXPECT_EQ(LuaObjValue(w.vm.GetScriptValue(script.ref, "count"), -1), 0);
		EXPECT_EQ(w.Run("return G.attached"), "nil");
		SceneClearSystems(w.scene, w.vm);
		EXPECT_EQ(w.Run("return G.destroyed"), "nil");
	}
	// The block above uses EXPECT checks only, so none of them can return early and leave the
	// interface uninstalled.
	SetScriptInterface(&installed);
	size_t refused = 0;
	for (const std::string &m : warnings.messages)
		refused += m.find("no script interface is installed in this library") != std::string::npos;
	// The module at the VM's start, the two attaches, six updates and the node script's destroy.
	EXPECT_EQ(refused, 10u);
}

TEST_F(SceneSystems, GarbageCollectionAddsTheBodiesAndScriptsItRemoves) {
	const char *const names[] = {"a", "b", "c"};
	// The length of the packed arguments is logged to show that OnDestroy is called without any,
	// hence the :0 in the expected entries.
	const std::string destroy =
	    std::string(log_function) + "function OnDestroy(...) log('destroy:' .. name .. ':' .. #{...}) end";
	auto build = [&](World &w) {
		for (const char *name : names) {
			Node node = w.Sphere(name, {0.f, 2.f, 0.f});
			w.NodeScript(node, std::string(name) + ".lua", "name = '" + std::string(name) + "'\n" + destroy);
		}
	};
	// Covers both directions: a and c lose their node while the script was not destroyed directly,
	// and b loses its script while the node stays.
	auto remove = [&](World &w) {
		w.scene.DestroyNode(w.scene.GetNode("a").ref);
		w.scene.DestroyNode(w.scene.GetNode("c").ref);
		w.scene.DestroyScript(w.scene.GetNode("b").GetScript(0).ref);
	};
	// What the scene collects by itself, and the scripts it leaves dead, from a twin without systems.
	World twin(folder);
	build(twin);
	std::vector<gen_ref> scripts;
	// The references are taken before anything is removed, since a and c can no longer be looked
	// up by name afterwards.
	for (const char *name : names)
		scripts.push_back(twin.scene.GetNode(name).GetScript(0).ref);
	remove(twin);
	const size_t scene_count = twin.scene.GarbageCollect();
	ASSERT_GT(scene_count, 0u);
	size_t dead = 0;
	std::string destroyed;
	// The expected log is built from what the twin lost, in creation order. If a and b were dead
	// it would read destroy:a:0 destroy:b:0.
	for (size_t i = 0; i < scripts.size(); ++i)
		if (!twin.scene.IsValidScriptRef(scripts[i])) {
			++dead;
			destroyed += std::string(destroyed.empty() ? "" : " ") + "destroy:" + names[i] + ":0";
		}
	ASSERT_GT(dead, 0u);

	World &w = *world;
	build(w);
	w.SyncFromFile();
	ASSERT_EQ(w.physics.nodes.size(), 3u);
	remove(w);
	// The total is the scene's own count, plus two bodies for a and c, plus one environment per
	// dead script.
	EXPECT_EQ(SceneGarbageCollectSystems(w.scene, w.physics, w.vm), scene_count + 2 + dead);
	// The body of b survives: losing a script does not take the physics body away.
	EXPECT_EQ(w.physics.nodes.size(), 1u);
	EXPECT_EQ(w.TakeLog(), destroyed);
	EXPECT_EQ(w.vm.GetScriptCount(), 3u - dead);
	// A second collection finds nothing left, so each removal is counted and announced once.
	EXPECT_EQ(SceneGarbageCollectSystems(w.scene, w.physics, w.vm), 0u);
	EXPECT_EQ(w.TakeLog(), "");

	World p(folder);
	build(p);
	SceneSyncToSystemsFromFile(p.scene, p.physics);
	remove(p);
	// Physics alone: the same scene count and two bodies, with no environments to add.
	EXPECT_EQ(SceneGarbageCollectSystems(p.scene, p.physics), scene_count + 2);

	World v(folder);
	build(v);
	SceneSyncToSystemsFromFile(v.scene, v.vm);
	remove(v);
	// Scripts alone: the bodies drop out of the sum, and the destroy events stay the same.
	EXPECT_EQ(SceneGarbageCollectSystems(v.scene, v.vm), scene_count + dead);
	EXPECT_EQ(v.TakeLog(), destroyed);

	World s(folder);
	build(s);
	remove(s);
	EXPECT_EQ(SceneGarbageCollectSystems(s.scene), scene_count);
}

TEST_F(SceneSystems, ClearingTellsEveryScriptWhileItsNodeAndBodyLiveThenEmptiesEverything) {
	World &w = *world;
	// OnDestroy gets no arguments, so the node is remembered at attach time. Its validity is
	// tested before the rigid body is asked for.
	const std::string script = std::string(log_function) + R"(
		function OnAttachToNode(node) me = node end
		function OnDestroy() log(name .. ':' .. me:GetName() .. ':' .. tostring(me:IsValid() and me:HasRigidBody())) end
	)";
	// The scripts are created in the opposite order to the nodes that will carry them, which lets
	// the log tell the two orders apart.
	const Script first = w.ScriptFile("first.lua", "name = 'first'\n" + script);
	const Script second = w.ScriptFile("second.lua", "name = 'second'\n" + script);
	Node a = w.Sphere("a", {0.f, 2.f, 0.f}), b = w.Sphere("b", {2.f, 2.f, 0.f});
	w.Attach(a, second);
	w.Attach(b, first);
	w.SyncFromFile();
	ASSERT_EQ(w.physics.nodes.size(), 2u);
	SceneClearSystems(w.scene, w.physics, w.vm);
	// The order follows the scripts, not the nodes, as b comes before a. Both nodes still have
	// their rigid body, so clearing must call the scripts before it touches the scene.
	EXPECT_EQ(w.TakeLog(), "first:b:true second:a:true");
	EXPECT_EQ(w.vm.GetScriptCount(), 0u);
	EXPECT_EQ(w.scene.GetAllNodeCount(), 0u);
	EXPECT_TRUE(w.physics.nodes.empty());

	World v(folder);
	Node n = v.Empty("n");
	v.NodeScript(n, "only.lua", "name = 'only'\n" + script);
	SceneSyncToSystemsFromFile(v.scene, v.vm);
	SceneClearSystems(v.scene, v.vm);
	// This node is an empty one without a rigid body, so the last field is false here.
	EXPECT_EQ(v.TakeLog(), "only:n:false");
	EXPECT_EQ(v.vm.GetScriptCount(), 0u);
	EXPECT_EQ(v.scene.GetAllNodeCount(), 0u);
}

// Scripts that change the scene under the walks: each case runs a sync and two frames.
struct ChangingCase {
	const char *name;
	// Creates the nodes and scripts of the case. It runs before the sync, so whatever it makes is
	// known to the VM by the first update.
	std::function<void(World &)> build;
	// The whole expected log from the sync to the end of the second frame, not split by frame.
	const char *log;
};

TEST_F(SceneSystems, ScriptsMayChangeWhatIsBeingWalked) {
	// Publishes the scene in G during the sync, so that node scripts can reach it from their first
	// update. It logs nothing itself.
	const std::string stash = std::string(log_function) + "function OnAttachToScene(scene) G.scene = scene end";
	// Logs a fixed name before running the body, so the entry is written whatever the body then
	// does to the node.
	auto updating = [](const char *name, const char *body) {
		return std::string(log_function) + "function OnUpdate(node) log('" + name + "') " + body + " end";
	};
	// Logs the node's name instead, which tells apart the runs of one script on several nodes.
	const std::string updating_node =
	    std::string(log_function) + "function OnUpdate(node) log('c:' .. node:GetName()) end";
	const ChangingCase cases[] = {
	    {"update destroys its own node",
	     [&](World &w) {
		     // First frame a b, second frame b: the walk must go on to b although the node it was
		     // on has just been destroyed.
		     Node a = w.Empty("a"), b = w.Empty("b");
		     w.NodeScript(a, "a.lua", updating("a", "G.scene:DestroyNode(node)"));
		     w.NodeScript(b, "b.lua", updating("b", ""));
	     },
	     "a b b"},
	    {"update destroys its own node and collects the scene",
	     [&](World &w) {
		     // Harder than the case before, as the collection takes place while the handler of a
		     // removed node is still running.
		     Node a = w.Empty("a"), b = w.Empty("b");
		     w.NodeScript(a, "a.lua", updating("a", "G.scene:DestroyNode(node) G.scene:GarbageCollect()"));
		     w.NodeScript(b, "b.lua", updating("b", ""));
	     },
	     "a b b"},
	    {"update destroys a later scripted node",
	     [&](World &w) {
		     // b is destroyed before its turn in the first frame and must be skipped there
		     // already.
		     Node a = w.Empty("a"), b = w.Empty("b");
		     w.NodeScript(a, "a.lua", updating("a", "G.scene:DestroyNode(G.scene:GetNode('b'))"));
		     w.NodeScript(b, "b.lua", updating("b", ""));
	     },
	     "a a"},
	    {"update adds a script component",
	     [&](World &w) {
		     // The list of a grows by one in each frame. The new script was created after the sync
		     // and has no environment, so it is passed over without an entry.
		     Node a = w.Empty("a"), b = w.Empty("b");
		     w.NodeScript(a, "a.lua",
		                  updating("a", "node:SetScript(node:GetScriptCount(), G.scene:CreateScript('x.lua'))"));
		     w.NodeScript(b, "b.lua", updating("b", ""));
	     },
	     "a b a b"},
	    // Each node's list as it stands at its turn: scripts with an environment that a is given for b run there.
	    {"update replaces a later node's script",
	     [&](World &w) {
		     Node a = w.Empty("a"), b = w.Empty("b"), c = w.Empty("c");
		     w.NodeScript(a, "a.lua",
		                  updating("a", "G.scene:GetNode('b'):SetScript(0, G.scene:GetNode('c'):GetScript(0))"));
		     w.NodeScript(b, "b.lua", updating("b", ""));
		     w.NodeScript(c, "c.lua", updating_node);
	     },
	     "a c:b c:c a c:b c:c"},
	    {"update removes a later node's script",
	     [&](World &w) {
		     // In the second frame the same call finds no script left on b, and c still gets its
		     // turn.
		     Node a = w.Empty("a"), b = w.Empty("b"), c = w.Empty("c");
		     w.NodeScript(a, "a.lua", updating("a", "G.scene:GetNode('b'):RemoveScript(0)"));
		     w.NodeScript(b, "b.lua", updating("b", ""));
		     w.NodeScript(c, "c.lua", updating_node);
	     },
	     "a c:c a c:c"},
	    {"update adds a script to a later node and to a new node",
	     [&](World &w) {
		     Node a = w.Empty("a"), b = w.Empty("b"), c = w.Empty("c");
		     // The done flag lives in the script's environment and so persists between frames,
		     // which limits the change to the first one.
		     w.NodeScript(a, "a.lua",
		                  updating("a", "if not done then done = true local shared = G.scene:GetNode('c'):GetScript(0) "
		                                "G.scene:GetNode('b'):SetScript(1, shared) "
		                                "G.scene:CreateNode('d'):SetScript(0, shared) end"));
		     w.NodeScript(b, "b.lua", updating("b", ""));
		     w.NodeScript(c, "c.lua", updating_node);
	     },
	     "a b c:b c:c a b c:b c:c c:d"}, // the new node's turn comes at the next update
	    {"update gives its own script to a node it makes",
	     [&](World &w) {
		     // Each run makes another node with the same script, so a walk that also visited new
		     // nodes would not end. The second frame visits a and the first n only, and the nodes
		     // made then wait for the next.
		     Node a = w.Empty("a");
		     w.NodeScript(a, "a.lua",
		                  std::string(log_function) + "function OnUpdate(node) log(node:GetName()) "
		                                              "G.scene:CreateNode('n'):SetScript(0, node:GetScript(0)) end");
	     },
	     "a a n"},
	    {"update adds a script to its own node",
	     [&](World &w) {
		     // A node's own list is fixed when its turn starts: the added script does not run on a
		     // in the first frame, and gives c:a in the second.
		     Node a = w.Empty("a"), c = w.Empty("c");
		     w.NodeScript(
		         a, "a.lua",
		         updating("a",
		                  "if not done then done = true node:SetScript(1, G.scene:GetNode('c'):GetScript(0)) end"));
		     w.NodeScript(c, "c.lua", updating_node);
	     },
	     "a c:c a c:a c:c"},
	    {"attach adds a script component",
	     [&](World &w) {
		     // The change happens during the sync. Neither the attached script nor the added one
		     // contributes an update, so the two frames leave the log alone.
		     Node a = w.Empty("a");
		     w.NodeScript(a, "a.lua",
		                  std::string(log_function) + "function OnAttachToNode(node) log('attach') "
		                                              "node:SetScript(1, G.scene:CreateScript('x.lua')) end");
	     },
	     "attach"},
	    {"collision destroys the partner",
	     [&](World &w) {
		     // The first script destroys the floor, so the second must not be told about it. The
		     // floor's own update is missing too, as collisions are handed out before updates in
		     // the same frame.
		     Node ball = w.Sphere("ball", {0.f, 0.5f, 0.f});
		     Node floor = w.Floor();
		     for (const char *name : {"first", "second"})
			     w.NodeScript(ball, std::string(name) + ".lua",
			                  std::string(log_function) + "function OnCollision(node, other) log('" + name +
			                      ":' .. other:GetName()) G.scene:DestroyNode(other) end");
		     w.NodeScript(floor, "floor.lua", updating("floor", ""));
	     },
	     "first:floor"},
	};
	for (const ChangingCase &c : cases) {
		SCOPED_TRACE(c.name);
		World w(folder);
		w.SceneScript("stash.lua", stash);
		c.build(w);
		w.SyncFromFile();
		// Only the collision case has a node of this name. In the others the lookup gives an
		// invalid node and nothing is tracked.
		if (const Node ball = w.scene.GetNode("ball"); ball.IsValid())
			w.Track(ball);
		// The first frame shows the effect on the walk under way, the second the state that the
		// change left behind.
		w.Frames(2);
		EXPECT_EQ(w.TakeLog(), c.log);
	}
}

TEST(SceneSystemsBackend, IsBulletPhysics) { EXPECT_STREQ(GetScenePhysicsBackendName(), "Bullet Physics"); }

} // namespace
