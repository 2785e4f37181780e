/*
 * Tests the scene's nodes: lookup by name and path, enabling, hierarchy, lists, collision slots
 * and pool reservation. A node's parent is kept in its transform, while an instance host has a
 * view that lists the nodes it brought in, and many cases turn on the difference between these two
 * links. References carry a slot and a generation, so the tests destroy and create nodes in a set
 * order to get the slots they need. Changing that order, or adding a node in between, can change
 * what a test proves.
 */
#include "scene_fixture.h"

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

struct NodeTest : SceneTest {
	// A node with a transform under parent (a node reference, invalid for a root).
	gen_ref Child(const std::string &name, gen_ref parent) {
		// The parent reference is stored without a check that it is live, which Hierarchy uses to
		// create children before their parent.
		const Node node = scene.CreateNode(name);
		scene.SetNodeTransform(node.ref,
		                       scene.CreateTransform(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), parent).ref);
		return node.ref;
	}
	// Without a transform there is no parent, so such a node counts as a root.
	gen_ref Bare(const std::string &name) { return scene.CreateNode(name).ref; }
	// Indexing creates the view when the host has none, so a test can fill it right away.
	SceneView &View(gen_ref host) { return SceneTestAccess::views(scene)[host]; }

	static std::vector<gen_ref> Refs(const std::vector<Node> &nodes) {
		std::vector<gen_ref> out;
		for (const Node &n : nodes)
			out.push_back(n.ref);
		return out;
	}
};

} // namespace

TEST_F(NodeTest, NameLookupTakesTheLowestSlot) {
	// Takes slot 0, so that the first "a" lands in slot 1. Once it is destroyed, the next node
	// reuses slot 0 and is found first although it is the younger one.
	const gen_ref first = Bare("placeholder");
	const gen_ref a_high = Bare("a");
	scene.DestroyNode(first);
	const gen_ref a_low = Bare("a"); // created later, in slot 0
	EXPECT_EQ(scene.GetNode("a").ref, a_low);
	EXPECT_NE(a_low, a_high);
	// The name comparison is case-sensitive, and a failed lookup gives an invalid reference.
	EXPECT_EQ(scene.GetNode("A").ref, InvalidNodeRef);
	EXPECT_EQ(scene.GetNode("a").cell, SceneTestAccess::cell(scene));
}

TEST_F(NodeTest, PathLookup) {
	// Two roots "a", only the second with a child "b".
	const gen_ref a1 = Child("a", InvalidNodeRef);
	const gen_ref a2 = Child("a", InvalidNodeRef);
	Child("b", a2);
	// A node whose parent was destroyed.
	const gen_ref p = Child("p", InvalidNodeRef);
	Child("o", p);
	// The child keeps its reference to the destroyed parent, so it is neither reachable through
	// "p" nor treated as a root.
	scene.DestroyNode(p);
	// An instance host whose view holds a top node without transform, one parented elsewhere and a
	// destroyed one.
	const gen_ref host = Bare("host");
	const gen_ref c = Bare("c");
	const gen_ref elsewhere = Child("c2", a1);
	const gen_ref gone = Bare("gone");
	scene.DestroyNode(gone);
	// The destroyed node comes first in the list, so a lookup in the view has to step over it to
	// reach c.
	View(host).nodes = {gone, elsewhere, c};
	// Through two instance levels: h1:m/d:e.
	const gen_ref h1 = Bare("h1");
	// Parented to its own host, m still counts as a top node of the view, unlike c2, whose parent
	// is another node.
	const gen_ref m = Child("m", h1);
	const gen_ref d = Child("d", m);
	const gen_ref e = Bare("e");
	View(h1).nodes = {m};
	View(d).nodes = {e};
	// A root whose name begins with a separator, with a child named like the rest of it.
	const gen_ref slash_a = Child("/a", InvalidNodeRef);
	// "/a" gives this child, not the root whose whole name is "/a".
	const gen_ref under_slash_a = Child("a", slash_a);

	// A colon enters the view of the node before it and a slash goes to a transform child. For
	// h1:m/d:e that means root h1, its view entry m, the child d, then e in the view of d. Being
	// listed in a view doesn't hide a node: plain "c" still finds c.
	const struct {
		const char *path;
		gen_ref expected;
	} cases[] = {
	    {"a", a1},
	    {"a/b", InvalidNodeRef}, // only the first "a" is followed
	    {"p/o", InvalidNodeRef},
	    {"o", InvalidNodeRef}, // its parent reference is stale: no root
	    {"host:c", c},
	    {"host:c2", InvalidNodeRef},
	    {"host:gone", InvalidNodeRef},
	    {"c", c},
	    {"a:c", InvalidNodeRef}, // no view on a
	    {"h1:m", m},
	    {"h1:m/d", d},
	    {"h1:m/d:e", e},
	    {"h1:m/d:e/x", InvalidNodeRef},
	    {"/a", under_slash_a},
	    {"", InvalidNodeRef},
	};
	for (const auto &c : cases)
		EXPECT_EQ(scene.GetNodeEx(c.path).ref, c.expected) << c.path;
	// A path that leads nowhere is an ordinary answer and logs nothing, even with dead nodes on
	// the way.
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(NodeTest, EnablingPropagatesThroughInstanceViews) {
	const gen_ref host = Child("host", InvalidNodeRef);
	const gen_ref v1 = Bare("v1");
	const gen_ref v2 = Bare("v2");
	// Not listed in the view, so its flags must stay 0 throughout: enabling follows views, not
	// transforms.
	const gen_ref child = Child("child", host); // an ordinary transform child
	const gen_ref dead = Bare("dead");
	scene.DestroyNode(dead);
	View(host).nodes = {v1, dead, v2};
	// Disabled on its own account before the host is touched. Its own flag must survive while the
	// flag set through the host comes and goes.
	scene.SetNodeFlags(v2, NF_Disabled);

	auto flags = [&] {
		return std::vector<uint32_t>{scene.GetNodeFlags(host), scene.GetNodeFlags(v1), scene.GetNodeFlags(v2),
		                             scene.GetNodeFlags(child)};
	};
	const uint32_t D = NF_Disabled, I = NF_InstanceDisabled;
	// Disabling gives the host its own flag and the view nodes the instance flag. Enabling takes
	// both away again but leaves v2 at D. The third step repeats the first to show that nothing is
	// left over.
	const struct {
		void (Scene::*action)(gen_ref);
		std::vector<uint32_t> flags; // host, v1, v2, child
	} steps[] = {
	    {&Scene::DisableNode, {D, I, D | I, 0}},
	    {&Scene::EnableNode, {0, 0, D, 0}},
	    {&Scene::DisableNode, {D, I, D | I, 0}},
	};
	for (const auto &step : steps) {
		(scene.*step.action)(host);
		EXPECT_EQ(flags(), step.flags);
		EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node reference"}); // the destroyed view node, once
	}

	// A host still disabled through its own host leaves its content disabled.
	scene.SetNodeFlags(host, D | I);
	// Clears D and leaves I, so the host is still disabled and its view isn't walked. The missing
	// warning proves that, as the walk would have met the dead node.
	scene.EnableNode(host);
	EXPECT_EQ(flags(), (std::vector<uint32_t>{I, I, D | I, 0}));
	EXPECT_TRUE(TakeWarnings().empty());
	// With true, the call clears the instance flag of the host itself, as its own host would do,
	// and now the change reaches the view.
	scene.EnableNode_(host, true);
	EXPECT_EQ(flags(), (std::vector<uint32_t>{0, 0, D, 0}));
	// Drops the warning that the dead view node causes on this walk.
	TakeWarnings();

	scene.EnableNode(dead);
	scene.DisableNode(dead);
	EXPECT_EQ(TakeWarnings(), (Warnings{"Invalid node reference", "Invalid node reference"}));
}

TEST_F(NodeTest, EnablingEndsOnAViewThatListsItsHost) {
	const gen_ref outer = Bare("outer");
	const gen_ref inner = Bare("inner");
	const gen_ref leaf = Bare("leaf");
	// Both views name their own host, inner's also names outer, and leaf appears twice. A walk
	// that simply followed each entry would not end.
	View(outer).nodes = {inner, outer};
	View(inner).nodes = {leaf, outer, inner, leaf};
	scene.DisableNode(outer);
	// Exactly its own flag: being listed in two views must not add the instance flag to the node
	// the call started from.
	EXPECT_EQ(scene.GetNodeFlags(outer), NF_Disabled);
	EXPECT_EQ(scene.GetNodeFlags(inner), NF_InstanceDisabled);
	EXPECT_EQ(scene.GetNodeFlags(leaf), NF_InstanceDisabled);
	scene.EnableNode(outer);
	EXPECT_EQ(scene.GetNodeFlags(outer), 0u);
	EXPECT_EQ(scene.GetNodeFlags(inner), 0u);
	EXPECT_EQ(scene.GetNodeFlags(leaf), 0u);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(NodeTest, NamesFlagsAndComponentLinks) {
	const gen_ref n = Bare("n");
	scene.SetNodeName(n, "renamed");
	scene.SetNodeFlags(n, 0xdeadbeef); // stored unmasked
	EXPECT_EQ(scene.GetNodeName(n), "renamed");
	EXPECT_EQ(scene.GetNodeFlags(n), 0xdeadbeefu);
	// No camera has this reference. The setter stores it as given, so a link may point at nothing.
	scene.SetNodeCamera(n, gen_ref{7, 3}); // not tested
	EXPECT_EQ(scene.GetNodeCameraRef(n), (gen_ref{7, 3}));
	EXPECT_EQ(scene.GetNodeLightRef(n), InvalidComponentRef);
	EXPECT_TRUE(TakeWarnings().empty());

	scene.DestroyNode(n);
	EXPECT_EQ(scene.GetNodeCameraRef(n), InvalidComponentRef); // link getters are silent
	EXPECT_TRUE(TakeWarnings().empty());
	// Unlike the link getters, this one warns, and with the three setters below it makes the four
	// warnings expected.
	EXPECT_EQ(scene.GetNodeFlags(n), 0u);
	scene.SetNodeFlags(n, 1);
	scene.SetNodeName(n, "x");
	scene.SetNodeObject(n, gen_ref{1, 1});
	EXPECT_EQ(TakeWarnings(), (Warnings{"Invalid node", "Invalid node", "Invalid node", "Invalid node"}));
}

TEST_F(NodeTest, Hierarchy) {
	const gen_ref bare = Bare("bare");
	const gen_ref root = Child("root", InvalidNodeRef);
	// A node without a transform is nobody's child, and for the same reason a root.
	EXPECT_FALSE(scene.IsChildOf(bare, root));
	EXPECT_TRUE(scene.IsRoot(bare));
	EXPECT_TRUE(scene.IsRoot(root));
	EXPECT_TRUE(scene.IsRoot(gen_ref{40, 0})); // not live: no parent either

	// Parent a in slot 0 with generation 1, parent b in slot 5 with generation 0 and created after its
	// children: the map orders b first.
	const gen_ref old = Bare("old");
	(void)old;
	scene.DestroyNode(bare); // slot 0 freed
	const gen_ref a = Child("a", InvalidNodeRef);
	ASSERT_EQ(SlotGen(a), std::make_pair(0u, 1u));
	// The reference b will get: slots 0 to 2 are taken, b1 and b2 use 3 and 4, so the next new
	// node lands in slot 5.
	const gen_ref b_slot = gen_ref{5, 0};
	const gen_ref b1 = Child("b1", b_slot);
	const gen_ref b2 = Child("b2", b_slot);
	const gen_ref b = Child("b", InvalidNodeRef);
	// Confirms the prediction; if it failed, b1 and b2 would have a parent that doesn't exist.
	ASSERT_EQ(b, b_slot);
	const gen_ref a1 = Child("a1", a);
	const gen_ref a2 = Child("a2", a);
	const gen_ref stray = Child("stray", gen_ref{30, 0}); // a parent that is not live
	(void)stray;

	EXPECT_TRUE(scene.IsChildOf(a1, a));
	EXPECT_FALSE(scene.IsChildOf(a1, b));
	EXPECT_EQ(scene.GetNodeChildRefs(b), (std::vector<gen_ref>{b1, b2}));
	EXPECT_EQ(Refs(scene.GetNodeChildren(a)), (std::vector<gen_ref>{a1, a2}));

	// The map sorts by generation before slot, so b at {5, 0} precedes a at {0, 1}. The children
	// lie in one flat list in the same order, and stray is left out because its parent isn't live.
	const NodesChildren all = scene.BuildNodesChildren();
	ASSERT_EQ(all.parents.size(), 2u);
	EXPECT_EQ(all.parents.begin()->first, b);
	EXPECT_EQ(all.children, (std::vector<gen_ref>{b1, b2, a1, a2}));
	EXPECT_EQ(all.GetChildren(a), (std::vector<gen_ref>{a1, a2}));
	EXPECT_TRUE(all.GetChildren(gen_ref{30, 0}).empty());
	// References are wrapped as given, in order and without a check, so even one that names no
	// node comes back.
	EXPECT_EQ(NodeRefsToNodes(scene, {gen_ref{99, 9}, a})[0].ref, (gen_ref{99, 9}));
}

TEST_F(NodeTest, NodeListsAndCounts) {
	const gen_ref plain = Child("plain", InvalidNodeRef);
	const gen_ref instantiated = Child("instantiated", InvalidNodeRef);
	scene.SetNodeFlags(instantiated, NF_Instantiated);
	const gen_ref stale_link = Bare("stale link");
	const Transform dropped = scene.CreateTransform();
	scene.SetNodeTransform(stale_link, dropped.ref);
	// The node keeps its link to the destroyed transform, so it must not count as a node with a
	// transform.
	scene.DestroyTransform(dropped.ref);
	const gen_ref host = Bare("host");
	View(host).nodes = {instantiated};

	const std::vector<gen_ref> every{plain, instantiated, stale_link, host};
	EXPECT_EQ(Refs(scene.GetAllNodes()), every);
	// GetNodes leaves out the instantiated node, GetAllNodes keeps it. The component lists below
	// follow the same split.
	EXPECT_EQ(Refs(scene.GetNodes()), (std::vector<gen_ref>{plain, stale_link, host}));
	EXPECT_EQ(scene.GetAllNodeCount(), 4u);
	EXPECT_EQ(scene.GetNodeCount(), 3u);
	EXPECT_EQ(Refs(scene.GetNodesWithComponent(NCI_Transform)), (std::vector<gen_ref>{plain}));
	EXPECT_EQ(Refs(scene.GetAllNodesWithComponent(NCI_Transform)), (std::vector<gen_ref>{plain, instantiated}));
	// Indexes outside the components give an empty list and no error, for 5 as for -1.
	EXPECT_TRUE(scene.GetAllNodesWithComponent(NodeComponentIdx(5)).empty());
	EXPECT_TRUE(scene.GetAllNodesWithComponent(NodeComponentIdx(-1)).empty());
	EXPECT_TRUE(scene.GetNodesWithComponent(NCI_RigidBody).empty());
	EXPECT_EQ(scene.IsInstantiatedBy(instantiated), host);
	EXPECT_EQ(scene.IsInstantiatedBy(plain), InvalidNodeRef);
}

TEST_F(NodeTest, CollisionLists) {
	// These handles name no collision in the scene. The node stores just their references, so the
	// test can tell entries apart without creating shapes.
	SceneRefCell *cell = scene.GetSceneRefCell();
	const Collision c0(cell, gen_ref{10, 0}), c1(cell, gen_ref{11, 0}), c2(cell, gen_ref{12, 0});
	const gen_ref n = Bare("n");
	auto list = [&] {
		std::vector<gen_ref> out;
		for (size_t i = 0; i < scene.GetNodeCollisionCount(n); ++i)
			out.push_back(scene.GetNodeCollisionRef(n, i));
		return out;
	};
	const gen_ref hole = InvalidComponentRef;

	// Setting an index makes the list exactly index + 1 long: here two holes are filled in before
	// c2, and setting index 0 next cuts the list to one entry.
	scene.SetNodeCollision(n, 2, c2);
	EXPECT_EQ(list(), (std::vector<gen_ref>{hole, hole, c2.ref}));
	scene.SetNodeCollision(n, 0, c0);
	EXPECT_EQ(list(), (std::vector<gen_ref>{c0.ref})); // entries after the index go
	scene.SetNodeCollision(n, 1, c1);
	scene.SetNodeCollision(n, 2, c2);
	// The size_t cast picks the overload that takes an index rather than a reference. Removing
	// from the middle leaves a hole, so later entries keep their index.
	scene.RemoveNodeCollision(n, size_t(1));
	EXPECT_EQ(list(), (std::vector<gen_ref>{c0.ref, hole, c2.ref}));
	// A hole gives an empty handle with no cell, as does an index past the end.
	EXPECT_EQ(scene.GetNodeCollision(n, 1).cell, nullptr);
	EXPECT_EQ(scene.GetNodeCollision(n, 1).ref, hole);
	EXPECT_EQ(scene.GetNodeCollision(n, 2).cell, cell);
	EXPECT_EQ(scene.GetNodeCollision(n, 9).cell, nullptr);
	// Removing the last entry also drops the holes before it, which takes the list from three
	// entries to one.
	scene.RemoveNodeCollision(n, size_t(2));
	EXPECT_EQ(list(), (std::vector<gen_ref>{c0.ref}));
	scene.SetNodeCollision(n, 1, c0);
	// By reference, every matching entry goes: the list is c0, c0 at this point and ends up empty.
	scene.RemoveNodeCollision(n, c0.ref);
	EXPECT_TRUE(list().empty());
	EXPECT_TRUE(TakeWarnings().empty());

	// An index whose + 1 wraps (a script's -1) changes nothing.
	scene.SetNodeCollision(n, 0, c1);
	scene.SetNodeCollision(n, ~size_t(0), c2);
	EXPECT_EQ(list(), (std::vector<gen_ref>{c1.ref}));
	EXPECT_EQ(TakeWarnings().size(), 1u);

	scene.DestroyNode(n);
	// On a dead node the getters answer with nothing and stay silent, while each of the three
	// changing calls below warns.
	EXPECT_EQ(scene.GetNodeCollisionCount(n), 0u);
	EXPECT_EQ(scene.GetNodeCollisionRef(n, 0), hole);
	EXPECT_EQ(scene.GetNodeCollision(n, 0).cell, nullptr);
	EXPECT_TRUE(TakeWarnings().empty());
	scene.SetNodeCollision(n, 0, c0);
	scene.RemoveNodeCollision(n, c0.ref);
	scene.RemoveNodeCollision(n, size_t(0));
	EXPECT_EQ(TakeWarnings(), (Warnings{"Invalid node", "Invalid node", "Invalid node"}));
}

TEST_F(NodeTest, EveryReserveRefusesACountItsPoolCannotHold) {
	// Reserve functions are called through member pointers, and the lambdas read the slot count of
	// the matching pool, so a reserve wired to the wrong pool fails here.
	const struct {
		const char *pool;
		bool (Scene::*reserve)(size_t);
		size_t (*slots)(Scene &);
	} pools[] = {
	    {"nodes", &Scene::ReserveNodes, [](Scene &s) { return SceneTestAccess::nodes(s).slot_count(); }},
	    {"transforms", &Scene::ReserveTransforms, [](Scene &s) { return SceneTestAccess::transforms(s).slot_count(); }},
	    {"cameras", &Scene::ReserveCameras, [](Scene &s) { return SceneTestAccess::cameras(s).slot_count(); }},
	    {"objects", &Scene::ReserveObjects, [](Scene &s) { return SceneTestAccess::objects(s).slot_count(); }},
	    {"lights", &Scene::ReserveLights, [](Scene &s) { return SceneTestAccess::lights(s).slot_count(); }},
	    {"scripts", &Scene::ReserveScripts, [](Scene &s) { return SceneTestAccess::scripts(s).slot_count(); }},
	};
	// Taken from the node pool and used for every row, so the refused count is the same for each
	// type.
	const size_t max_slots = generational_vector_list<Scene::Node_>::max_slots;
	for (const auto &p : pools) {
		SCOPED_TRACE(p.pool);
		// -1 from a script, which used to reserve the pool's whole table (about a gigabyte of nodes).
		for (const size_t count : {~size_t(0), max_slots + 1}) {
			EXPECT_FALSE((scene.*p.reserve)(count));
			EXPECT_EQ(p.slots(scene), 0u);
		}
		// A refused count must leave the pool usable: on an empty pool this gives exactly 20
		// slots.
		EXPECT_TRUE((scene.*p.reserve)(20));
		EXPECT_EQ(p.slots(scene), 20u);
	}
	EXPECT_EQ(scene.GetAllNodeCount(), 0u);
}

TEST_F(NodeTest, ReserveOnAPoolWithFreeSlots) {
	std::vector<gen_ref> live;
	for (int i = 0; i < 20; ++i)
		live.push_back(Bare("n"));
	// Frees slots 0, 3 and so on up to 18, seven in all, which leaves 13 live nodes with gaps
	// between them.
	for (int i = 0; i < 20; i += 3)
		scene.DestroyNode(live[i]);
	scene.ReserveNodes(100);
	// The count is room beyond the live nodes, and the 7 free slots are part of it, so the pool
	// grows by 93 and not by 100.
	EXPECT_EQ(SceneTestAccess::nodes(scene).slot_count(), 113u); // 13 live + 100
	const size_t before = scene.GetAllNodeCount();
	for (int i = 0; i < 150; ++i) // past the room reserved, into growth
		Bare("more");
	// The first 100 new nodes fill the free slots and the other 50 force growth, which gives 163
	// live nodes.
	EXPECT_EQ(scene.GetAllNodeCount(), before + 150);
	EXPECT_EQ(scene.GetAllNodes().size(), before + 150);
	auto &nodes = SceneTestAccess::nodes(scene);
	size_t used = 0;
	// Counts the slots marked as used one by one. A slot handed out twice would leave this below
	// the pool's own count.
	for (uint32_t i = 0; i < nodes.slot_count(); ++i)
		used += nodes.is_used(i);
	EXPECT_EQ(used, before + 150);
}
