/*
 * Checks scripts in three places: the pool of script records, the list of each node and the
 * scene's own list. The lists hold references, not records, so destroying a script leaves its
 * reference in them, and an entry without a script is a hole that keeps later positions in place.
 * Setting an index cuts or extends a list to end at that index; removing from a node's list leaves
 * a hole and then trims the holes at the end. Parameters are kept by name with the script.
 */
#include "scene_fixture.h"

#include <functional>
#include <memory>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

struct ScriptTest : SceneTest {
	// Reads references rather than handles, so holes and dead scripts show up as stored. It
	// expects a live node: on a dead one the count is 0 and adds a warning.
	std::vector<gen_ref> NodeList(gen_ref node) {
		std::vector<gen_ref> out;
		for (size_t i = 0; i < scene.GetNodeScriptCount(node); ++i)
			out.push_back(scene.GetNodeScriptRef(node, i));
		return out;
	}
	std::vector<gen_ref> SceneList() {
		std::vector<gen_ref> out;
		for (size_t i = 0; i < scene.GetScriptCount(); ++i)
			out.push_back(scene.GetScript(i).ref);
		return out;
	}
};

ScriptParam Int(int32_t v) {
	ScriptParam p;
	// In these tests type 1 goes with iv, 2 with fv, 3 with sv and 4 with bv.
	p.type = 1;
	p.iv = v;
	return p;
}

ScriptParam Float(float v) {
	ScriptParam p;
	p.type = 2;
	p.fv = v;
	return p;
}

ScriptParam String(const std::string &v) {
	ScriptParam p;
	p.type = 3;
	p.sv = v;
	return p;
}

bool IsZero(const ScriptParam &p) { return p.type == 0 && p.iv == 0 && p.sv.empty(); }

const gen_ref hole = InvalidComponentRef;

} // namespace

TEST_F(ScriptTest, NodeLists) {
	const Script a = scene.CreateScript("a.lua"), b = scene.CreateScript("b.lua");
	Scene other;
	const Script foreign = other.CreateScript();
	const struct {
		const char *what;
		// Runs on a node made for the row, so the list starts empty.
		std::function<void(Scene &, gen_ref)> ops;
		std::vector<gen_ref> list;
		Warnings warnings;
	} cases[] = {
	    {"filled in index order",
	     [&](Scene &s, gen_ref n) {
		     s.SetNodeScript(n, 0, a);
		     s.SetNodeScript(n, 1, b);
	     },
	     {a.ref, b.ref},
	     {}},
	    {"a low index cuts a longer list",
	     [&](Scene &s, gen_ref n) {
		     for (size_t i = 0; i < 3; ++i)
			     s.SetNodeScript(n, i, b);
		     // A set cuts the list to index + 1 entries, so a list has to be filled upward;
		     // writing index 0 last leaves one entry.
		     s.SetNodeScript(n, 0, a);
	     },
	     {a.ref},
	     {}},
	    {"a high index fills with holes", [&](Scene &s, gen_ref n) { s.SetNodeScript(n, 2, a); }, {hole, hole, a.ref}, {}},
	    {"an empty handle stores a hole, kept at the end",
	     [&](Scene &s, gen_ref n) {
		     s.SetNodeScript(n, 0, a);
		     s.SetNodeScript(n, 1, Script());
	     },
	     {a.ref, hole},
	     {}},
	    {"another scene's handle stores its reference", [&](Scene &s, gen_ref n) { s.SetNodeScript(n, 0, foreign); },
	     {foreign.ref},
	     {}},
	    {"removing the last entry drops the holes before it",
	     [&](Scene &s, gen_ref n) {
		     s.SetNodeScript(n, 0, a);
		     s.SetNodeScript(n, 2, b);
		     // The list a, hole, b first becomes a, hole, hole; trimming the holes at the end then
		     // leaves a alone.
		     s.RemoveNodeScript(n, size_t(2));
	     },
	     {a.ref},
	     {}},
	    {"removing a script removes every entry of it",
	     [&](Scene &s, gen_ref n) {
		     s.SetNodeScript(n, 0, a);
		     s.SetNodeScript(n, 1, b);
		     s.SetNodeScript(n, 2, a);
		     // Entries 0 and 2 both become holes. The last one is trimmed, but the first stays so
		     // that b keeps index 1.
		     s.RemoveNodeScript(n, a.ref);
	     },
	     {hole, b.ref},
	     {}},
	    {"removing past the end or a hole",
	     [&](Scene &s, gen_ref n) {
		     s.SetNodeScript(n, 1, a);
		     s.RemoveNodeScript(n, size_t(0));
		     s.RemoveNodeScript(n, size_t(7));
	     },
	     {hole, a.ref},
	     {}},
	    {"the largest index (a script's -1) changes nothing",
	     [&](Scene &s, gen_ref n) {
		     s.SetNodeScript(n, 0, a);
		     // Here index + 1 would wrap to 0 and clear the list, so the set is refused with a
		     // warning.
		     s.SetNodeScript(n, ~size_t(0), b);
	     },
	     {a.ref},
	     {"Invalid node script index"}},
	};
	for (const auto &c : cases) {
		const gen_ref n = scene.CreateNode(c.what).ref;
		c.ops(scene, n);
		EXPECT_EQ(NodeList(n), c.list) << c.what;
		EXPECT_EQ(TakeWarnings(), c.warnings) << c.what;
	}

	// Handles of the entries: holes and positions past the end give the empty handle.
	const gen_ref n = scene.CreateNode("n").ref;
	scene.SetNodeScript(n, 1, b);
	EXPECT_EQ(scene.GetNodeScript(n, 1).cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(scene.GetNodeScript(n, 1).GetPath(), "b.lua");
	// A hole gives a handle with no cell, unlike the scene's list, where GetScript on a hole
	// returns a handle with the scene's cell and an invalid reference.
	EXPECT_EQ(scene.GetNodeScript(n, 0).cell, nullptr);
	EXPECT_EQ(scene.GetNodeScript(n, 0).ref, hole);
	EXPECT_EQ(scene.GetNodeScript(n, 2).cell, nullptr);
	EXPECT_EQ(scene.GetNodeScriptRef(n, 2), hole);
	const gen_ref bare = scene.CreateNode("bare").ref;
	EXPECT_EQ(scene.GetNodeScriptCount(bare), 0u);
	EXPECT_EQ(scene.GetNodeScript(bare, 0).cell, nullptr);
	scene.RemoveNodeScript(bare, a.ref); // a live node gets an empty list
	EXPECT_EQ(SceneTestAccess::node_scripts(scene).count(bare), 1u);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(ScriptTest, DeadNodes) {
	const Script a = scene.CreateScript();
	const gen_ref listed = scene.CreateNode("listed").ref;
	scene.SetNodeScript(listed, 0, a);
	// This node never gets a list, unlike the one above; the calls after the destroy must not
	// create one for it.
	const gen_ref dead = scene.CreateNode("dead").ref;
	scene.DestroyNode(listed);
	scene.DestroyNode(dead);

	EXPECT_EQ(scene.GetNodeScriptCount(listed), 0u);
	scene.SetNodeScript(dead, 0, a);
	scene.RemoveNodeScript(dead, a.ref);
	scene.RemoveNodeScript(dead, size_t(0));
	scene.RemoveNodeScript(listed, a.ref);
	// The count, the set and the three removals warn; the getters by position further down return
	// holes silently.
	EXPECT_EQ(TakeWarnings(), Warnings(5, "Invalid node"));
	EXPECT_EQ(SceneTestAccess::node_scripts(scene).count(dead), 0u);
	EXPECT_EQ(SceneTestAccess::node_scripts(scene)[listed], std::vector<gen_ref>{a.ref}); // left for collection

	EXPECT_EQ(scene.GetNodeScript(listed, 0).cell, nullptr);
	EXPECT_EQ(scene.GetNodeScript(listed, 0).ref, hole);
	EXPECT_EQ(scene.GetNodeScriptRef(listed, 0), hole);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(ScriptTest, SceneList) {
	const Script s = scene.CreateScript("s.lua"), t = scene.CreateScript("t.lua");
	EXPECT_EQ(scene.GetScriptCount(), 0u);
	// Index 3 on an empty list makes four entries, the first three of them holes.
	scene.SetScript(3, s);
	EXPECT_EQ(scene.GetScriptCount(), 4u);
	EXPECT_EQ(SceneList(), (std::vector<gen_ref>{hole, hole, hole, s.ref}));
	const Script in_hole = scene.GetScript(1);
	EXPECT_EQ(in_hole.cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(in_hole.ref, hole);
	EXPECT_EQ(scene.GetScript(3).GetPath(), "s.lua");
	const Script past = scene.GetScript(4);
	EXPECT_EQ(past.cell, nullptr);
	EXPECT_EQ(past.ref, hole);

	scene.SetScript(1, t); // drops the later entries
	EXPECT_EQ(SceneList(), (std::vector<gen_ref>{hole, t.ref}));
	scene.SetScript(2, Script()); // a hole, kept
	EXPECT_EQ(scene.GetScriptCount(), 3u);
	EXPECT_TRUE(TakeWarnings().empty());

	scene.SetScript(~size_t(0), s);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid scene script index"});
	EXPECT_EQ(SceneList(), (std::vector<gen_ref>{hole, t.ref, hole}));
}

TEST_F(ScriptTest, Parameters) {
	Script s = scene.CreateScript();
	EXPECT_TRUE(s.IsValid());
	EXPECT_EQ(s.GetPath(), "");
	s.SetPath("mover.lua");
	EXPECT_EQ(scene.GetScriptPath(s.ref), "mover.lua");

	EXPECT_FALSE(s.HasParam("speed"));
	EXPECT_TRUE(TakeWarnings().empty());
	// HasParam on a missing name is a plain false, while GetParam warns, names the parameter and
	// returns a zero value.
	EXPECT_TRUE(IsZero(s.GetParam("speed")));
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid script parameter 'speed'"});

	EXPECT_TRUE(s.SetParam("speed", String("fast")));
	EXPECT_TRUE(scene.SetScriptParam(s.ref, "speed", Float(2.5f))); // type, value and string replaced
	EXPECT_TRUE(s.SetParam("count", Int(-3)));
	ScriptParam on;
	on.type = 4;
	on.bv = true;
	EXPECT_TRUE(s.SetParam("active", on));
	EXPECT_TRUE(scene.ScriptHasParam(s.ref, "speed"));
	const ScriptParam speed = scene.GetScriptParam(s.ref, "speed");
	EXPECT_EQ(speed.type, 2);
	EXPECT_EQ(speed.fv, 2.5f);
	EXPECT_EQ(speed.sv, "");
	EXPECT_EQ(s.GetParam("count").iv, -3);
	EXPECT_TRUE(s.GetParam("active").bv);
	std::vector<std::string> names;
	// The iteration comes in name order, not in the order of the sets above, which was speed,
	// count, active.
	for (const auto &[name, param] : scene.GetScriptParams(s.ref))
		names.push_back(name);
	EXPECT_EQ(names, (std::vector<std::string>{"active", "count", "speed"}));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(ScriptTest, StaleAndOrphanedUse) {
	Script s = scene.CreateScript("x.lua");
	s.SetParam("speed", Int(1));
	scene.DestroyScript(s.ref);
	scene.DestroyScript(s.ref); // stale: nothing, silently
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(s.IsValid());

	EXPECT_EQ(scene.GetScriptPath(s.ref), "");
	EXPECT_FALSE(scene.ScriptHasParam(s.ref, "speed"));
	EXPECT_FALSE(scene.SetScriptParam(s.ref, "speed", Int(2)));
	EXPECT_TRUE(IsZero(scene.GetScriptParam(s.ref, "speed")));
	const auto &none = scene.GetScriptParams(s.ref);
	EXPECT_TRUE(none.empty());
	EXPECT_EQ(&scene.GetScriptParams(gen_ref{}), &none); // one shared map
	EXPECT_FALSE(s.SetParam("speed", Int(2)));
	s.SetPath("y.lua");
	// Six calls on the scene and two through the handle, one warning each; both GetScriptParams
	// calls count.
	EXPECT_EQ(TakeWarnings(), Warnings(8, "Invalid script"));

	// A stale reference to a reused slot destroys nothing.
	const Script reused = scene.CreateScript();
	ASSERT_EQ(reused.ref.idx, s.ref.idx);
	scene.DestroyScript(s.ref);
	EXPECT_TRUE(reused.IsValid());
	EXPECT_FALSE(reused.HasParam("speed"));

	auto owned = std::make_unique<Scene>();
	Script orphan = owned->CreateScript("z.lua");
	orphan.SetParam("speed", Int(1));
	owned.reset();
	EXPECT_FALSE(orphan.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_EQ(orphan.GetPath(), "");
	EXPECT_FALSE(orphan.HasParam("speed"));
	// The scene is gone, so the warning is about the orphan and not about a missing parameter.
	EXPECT_TRUE(IsZero(orphan.GetParam("speed")));
	EXPECT_FALSE(orphan.SetParam("speed", Int(2)));
	orphan.SetPath("w.lua");
	EXPECT_EQ(Script().GetPath(), "");
	EXPECT_EQ(TakeWarnings(), Warnings(6, "Orphaned script component"));
}

TEST_F(ScriptTest, PoolListingDestroyAndReserve) {
	const Script a = scene.CreateScript("a"), b = scene.CreateScript("b"), c = scene.CreateScript("c");
	const gen_ref n1 = scene.CreateNode("n1").ref, n2 = scene.CreateNode("n2").ref;
	scene.SetNodeScript(n1, 0, a);
	scene.SetNodeScript(n2, 0, a);
	scene.SetNodeScript(n2, 1, b);
	scene.SetScript(0, b);
	scene.DestroyScript(b.ref); // the lists keep the stale reference
	EXPECT_EQ(NodeList(n2), (std::vector<gen_ref>{a.ref, b.ref}));
	EXPECT_EQ(SceneList(), std::vector<gen_ref>{b.ref});
	const Script d = scene.CreateScript("d"); // reuses b's slot
	ASSERT_EQ(d.ref.idx, b.ref.idx);

	// Script d was created last but took the slot of b, so it is listed between a and c.
	const std::vector<gen_ref> in_slot_order{a.ref, d.ref, c.ref};
	EXPECT_EQ(scene.GetScriptRefs(), in_slot_order);
	std::vector<gen_ref> handles;
	for (const Script &s : scene.GetScripts()) {
		EXPECT_EQ(s.cell, SceneTestAccess::cell(scene));
		handles.push_back(s.ref);
	}
	EXPECT_EQ(handles, in_slot_order);

	// Reserving moves the records and lays the new slots after the free ones, in index order.
	auto &pool = SceneTestAccess::scripts(scene);
	scene.DestroyScript(d.ref);
	// Two live scripts and one free slot remain, so slots - 2 is 1. Reserving asks for room for
	// that many more scripts, and the one free slot is already enough.
	const size_t slots = pool.slot_count(), capacity = pool.capacity();
	scene.ReserveScripts(0);
	scene.ReserveScripts(slots - 2); // room enough already
	EXPECT_EQ(pool.slot_count(), slots);
	EXPECT_EQ(pool.capacity(), capacity);

	scene.ReserveScripts(100);
	// Two live scripts plus room for 100 more. The freed slot counts towards the 100, so 99 slots
	// are added to the three there were.
	EXPECT_EQ(pool.slot_count(), 102u);
	EXPECT_EQ(pool.capacity(), 102u);
	// References name a slot, not an address, so they still resolve after the records have moved.
	EXPECT_EQ(scene.GetScriptPath(a.ref), "a");
	EXPECT_EQ(scene.GetScriptPath(c.ref), "c");
	std::vector<uint32_t> slots_taken;
	for (int i = 0; i < 100; ++i)
		slots_taken.push_back(scene.CreateScript().ref.idx);
	EXPECT_EQ(pool.capacity(), 102u);
	EXPECT_EQ(pool.slot_count(), 102u);
	// Slot 1, freed by d, is handed out first; slots 0 and 2 are taken, and the new ones from 3 to
	// 101 follow, 100 in all.
	std::vector<uint32_t> expected{1};
	for (uint32_t i = 3; i < 102; ++i)
		expected.push_back(i);
	EXPECT_EQ(slots_taken, expected);
	EXPECT_TRUE(TakeWarnings().empty());
}
