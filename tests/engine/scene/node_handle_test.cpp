/*
 * Checks what a Node handle answers when its scene or its node is gone, and what it does to its
 * scene when both live. A handle pairs a reference with a counted cell, which outlives the scene
 * while handles hold it. Without a scene behind the cell, or without a cell, calls must be neutral
 * and silent; with a destroyed node they reach the scene, and many of them warn. Further tests
 * cover scripts and components of another scene, enabled flags, world bounds and handle counts.
 * TakeWarnings is read after a step to tie warnings to the calls that made them.
 */
#include "scene_fixture.h"
#include "scene_test_loader.h"

#include "foundation/assets.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace qv;
using qv_test::Near;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

// The resources supply models to the bounds tests; both members are also passed to the instance
// setup calls, which must leave them alone when the handle has no scene.
struct NodeHandleTest : SceneTest {
	PipelineResources resources;
	PipelineInfo pipeline;
};

// Neither a cell nor a valid reference. A transform handle got from a stale node is not empty in
// this sense, as it still carries its scene's cell.
bool IsEmptyHandle(const SceneHandle &h) { return h.cell == nullptr && h.ref == InvalidComponentRef; }

// Compares the copied bytes, padding included, so a view state passes just when its whole storure
// is zero; a negative zero would fail.
bool IsAllZero(const ViewState &v) {
	unsigned char bytes[sizeof(ViewState)];
	std::memcpy(bytes, &v, sizeof v);
	return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
}

// Unlike the boxes the tests expect, and put into out beforehand, so finding it there after a call
// shows that out was not written.
const MinMax Untouched({7.f, 7.f, 7.f}, {8.f, 8.f, 8.f});

TEST_F(NodeHandleTest, OrphanedHandlesGiveNeutralValuesSilently) {
	// On the heap so that the scene can be destroyed while handles to it live on; the optionals
	// let those handles go one by one at chosen points.
	auto other = std::make_unique<Scene>();
	SceneRefCell *const cell = SceneTestAccess::cell(*other);
	std::optional<Node> first = other->CreateNode("n");
	first->SetTransform(other->CreateTransform());
	first->SetCamera(other->CreateCamera());
	first->SetObject(other->CreateObject());
	first->SetLight(other->CreateLight());
	first->SetRigidBody(other->CreateRigidBody());
	first->SetCollision(0, other->CreateCollision());
	first->SetScript(0, other->CreateScript());
	first->SetInstance(other->CreateInstance("x"));
	std::optional<Node> second = *first;
	// The scene, first and second. The temporary handles passed to the setters gave their counts
	// back at the end of their statements.
	EXPECT_EQ(cell->count, 3);
	other.reset();
	EXPECT_EQ(cell->count, 2);
	ASSERT_TRUE(TakeWarnings().empty());

	// Component handles of the live fixture scene for the setters: none of them may reach it.
	const Transform live_transform = scene.CreateTransform();
	const Script live_script = scene.CreateScript();
	const Collision live_collision = scene.CreateCollision();

	const struct {
		const char *what;
		std::function<bool(Node &)> neutral;
	} rows[] = {
	    {"GetName", [](Node &n) { return n.GetName().empty(); }},
	    {"GetFlags", [](Node &n) { return n.GetFlags() == 0; }},
	    {"IsValid, IsEnabled, IsItselfEnabled",
	     [](Node &n) { return !n.IsValid() && !n.IsEnabled() && !n.IsItselfEnabled(); }},
	    {"Has...",
	     [](Node &n) {
		     return !n.HasTransform() && !n.HasCamera() && !n.HasObject() && !n.HasLight() && !n.HasRigidBody() &&
		            !n.HasInstance();
	     }},
	    {"component getters",
	     [](Node &n) {
		     return IsEmptyHandle(n.GetTransform()) && IsEmptyHandle(n.GetCamera()) && IsEmptyHandle(n.GetObject()) &&
		            IsEmptyHandle(n.GetLight()) && IsEmptyHandle(n.GetRigidBody());
	     }},
	    {"collisions", [](Node &n) { return n.GetCollisionCount() == 0 && IsEmptyHandle(n.GetCollision(0)); }},
	    {"scripts", [](Node &n) { return n.GetScriptCount() == 0 && IsEmptyHandle(n.GetScript(0)); }},
	    {"GetInstance", [](Node &n) { return IsEmptyHandle(n.GetInstance()); }},
	    {"IsInstantiatedBy", [](Node &n) { return IsEmptyHandle(n.IsInstantiatedBy()); }},
	    {"ComputeCameraViewState", [](Node &n) { return IsAllZero(n.ComputeCameraViewState({1.f, 1.f})); }},
	    {"GetWorld, ComputeWorld",
	     [](Node &n) { return n.GetWorld() == Mat4::Identity && n.ComputeWorld() == Mat4::Identity; }},
	    {"SetupInstance...",
	     [&](Node &n) {
		     // Setup through a handle without a scene counts as a success: all three calls must
		     // return true.
		     return n.SetupInstance(g_data_reader, qv_test::kSceneFiles, resources, pipeline, 0x35) &&
		            n.SetupInstanceFromFile(resources, pipeline, 5) && n.SetupInstanceFromAssets(resources, pipeline, 5);
	     }},
	    {"GetInstanceSceneView",
	     [](Node &n) {
		     // The address is compared too: a handle without a scene must return the same shared
		     // empty view as NullNode, so the reference does not depend on the scene that is gone.
		     const SceneView &view = n.GetInstanceSceneView();
		     return view.nodes.empty() && view.anims.empty() && view.scene_anims.empty() &&
		            &view == &NullNode.GetInstanceSceneView();
	     }},
	    {"GetInstanceSceneAnim", [](Node &n) { return n.GetInstanceSceneAnim("open") == InvalidSceneAnimRef; }},
	    {"GetMinMax",
	     [&](Node &n) {
		     MinMax out = Untouched;
		     return !n.GetMinMax(resources, out) && out == Untouched;
	     }},
	    {"setters",
	     [&](Node &n) {
		     n.SetName("x");
		     n.SetFlags(1);
		     n.Enable();
		     n.Disable();
		     // live_transform carries the cell of a living scene; the setter must go by the node's
		     // own cell and so do nothing.
		     n.SetTransform(live_transform);
		     n.RemoveTransform();
		     n.SetCamera(Camera());
		     n.RemoveCamera();
		     n.SetObject(Object());
		     n.RemoveObject();
		     n.SetLight(Light());
		     n.RemoveLight();
		     n.SetRigidBody(RigidBody());
		     n.RemoveRigidBody();
		     n.SetCollision(0, live_collision);
		     n.RemoveCollision(live_collision.ref);
		     n.RemoveCollision(size_t(0));
		     n.SetScript(0, live_script);
		     n.RemoveScript(live_script.ref);
		     n.RemoveScript(size_t(0));
		     n.SetInstance(Instance());
		     n.DestroyInstance();
		     n.StartOnInstantiateAnim();
		     n.StopOnInstantiateAnim();
		     n.SetWorld(Mat4::Identity);
		     return n.GetName().empty() && n.GetFlags() == 0;
	     }},
	};
	Node null_copy = NullNode;
	// second still has a cell, but its scene is gone; null_copy has no cell at all. Both must pass
	// the same rows.
	for (Node *handle : {&*second, &null_copy})
		for (const auto &row : rows) {
			EXPECT_TRUE(row.neutral(*handle)) << row.what << (handle == &null_copy ? " (null cell)" : "");
			EXPECT_TRUE(TakeWarnings().empty()) << row.what;
		}
	// The living scene must come out unchanged. live_script exists in it but is attached to
	// nothing, and the script count expected is still 0.
	EXPECT_EQ(scene.GetAllNodeCount(), 0u);
	EXPECT_EQ(scene.GetScriptCount(), 0u);
	EXPECT_TRUE(SceneTestAccess::views(scene).empty());

	EXPECT_EQ(cell->count, 2);
	first.reset();
	EXPECT_EQ(cell->count, 1);
	second.reset(); // frees the cell; the sanitizer run checks nothing reads it after
}

TEST_F(NodeHandleTest, StaleHandlesReportThroughTheSceneMembers) {
	const Transform transform = scene.CreateTransform();
	Node stale = scene.CreateNode("gone");
	stale.SetTransform(transform);
	stale.SetObject(scene.CreateObject());
	stale.SetCollision(0, scene.CreateCollision());
	scene.Update(0);
	scene.DestroyNode(stale.ref);
	const Script script = scene.CreateScript();
	const Collision collision = scene.CreateCollision();
	ASSERT_TRUE(TakeWarnings().empty());

	const std::string no_view = "No instance scene view on node (" + std::to_string(stale.ref.idx) + ":" +
	                            std::to_string(stale.ref.gen) + ")";
	const struct {
		const char *what;
		std::function<bool(Node &)> neutral;
		Warnings warnings;
	} rows[] = {
	    {"GetName", [](Node &n) { return n.GetName().empty(); }, {"Invalid node"}},
	    {"SetName",
	     [](Node &n) {
		     n.SetName("x");
		     return true;
	     },
	     {"Invalid node"}},
	    {"GetFlags, SetFlags",
	     [](Node &n) {
		     n.SetFlags(1);
		     return n.GetFlags() == 0;
	     },
	     {"Invalid node", "Invalid node"}},
	    {"Enable, Disable",
	     [](Node &n) {
		     n.Enable();
		     n.Disable();
		     return true;
	     },
	     {"Invalid node reference", "Invalid node reference"}},
	    {"component links",
	     [&](Node &n) {
		     n.SetTransform(transform);
		     n.RemoveCamera();
		     n.SetObject(Object());
		     n.RemoveLight();
		     n.SetRigidBody(RigidBody());
		     return true;
	     },
	     Warnings(5, "Invalid node")},
	    {"world matrices",
	     [](Node &n) {
		     n.SetWorld(Mat4::Identity);
		     return n.GetWorld() == Mat4::Identity && n.ComputeWorld() == Mat4::Identity;
	     },
	     Warnings(3, "Invalid node")},
	    {"camera view state", [](Node &n) { return IsAllZero(n.ComputeCameraViewState({1.f, 1.f})); },
	     {"Invalid node"}},
	    {"collision list",
	     [&](Node &n) {
		     // Five calls and three warnings, so at least two of the calls are silent. The script
		     // list below makes the same five calls and gets four.
		     n.SetCollision(0, collision);
		     n.RemoveCollision(collision.ref);
		     n.RemoveCollision(size_t(0));
		     return n.GetCollisionCount() == 0 && IsEmptyHandle(n.GetCollision(0));
	     },
	     Warnings(3, "Invalid node")},
	    {"script list",
	     [&](Node &n) {
		     n.SetScript(0, script); // a live script: forwarded, and the scene refuses the node
		     n.RemoveScript(script.ref);
		     n.RemoveScript(size_t(0));
		     return n.GetScriptCount() == 0 && IsEmptyHandle(n.GetScript(0));
	     },
	     Warnings(4, "Invalid node")},
	    {"instance view",
	     [](Node &n) {
		     const SceneView &view = n.GetInstanceSceneView();
		     return view.nodes.empty() && n.GetInstanceSceneAnim("open") == InvalidSceneAnimRef;
	     },
	     {no_view, no_view}},
	    {"members of their own",
	     [](Node &n) {
		     // These queries stay silent on a stale node, so a handle can be tested before use
		     // without filling the log.
		     return !n.IsValid() && !n.IsEnabled() && !n.IsItselfEnabled() && !n.HasTransform() && !n.HasObject() &&
		            !n.HasInstance() && n.IsInstantiatedBy().ref == InvalidNodeRef;
	     },
	     {}},
	    {"GetMinMax",
	     [&](Node &n) {
		     MinMax out = Untouched;
		     return !n.GetMinMax(resources, out) && out == Untouched;
	     },
	     {}},
	};
	for (const auto &row : rows) {
		EXPECT_TRUE(row.neutral(stale)) << row.what;
		EXPECT_EQ(TakeWarnings(), row.warnings) << row.what;
	}

	// The component handles carry this scene's cell and the invalid reference; their use then reports.
	const Transform t = stale.GetTransform();
	EXPECT_EQ(t.cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(t.ref, InvalidComponentRef);
	EXPECT_EQ(stale.GetObject().cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(stale.IsInstantiatedBy().cell, SceneTestAccess::cell(scene));
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_EQ(t.GetPos(), Vec3::Zero);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid transform component"});
	// Nothing reached the transform the node had.
	EXPECT_TRUE(transform.IsValid());
}

TEST_F(NodeHandleTest, ScriptsAndComponentsOfOtherScenes) {
	Scene other;
	// Fills slot 0 so that foreign gets slot 1. A reference is judged in the node's own scene,
	// where slot 0 holds own; a foreign script in slot 0 would pass for it.
	other.CreateScript();
	const Script foreign = other.CreateScript(); // slot 1: not live here
	const Camera foreign_camera = other.CreateCamera();
	const Script own = scene.CreateScript();
	const Script destroyed = scene.CreateScript();
	scene.DestroyScript(destroyed.ref);
	Node node = scene.CreateNode("n");

	// A foreign, a destroyed and an empty script are each refused without a warning, and the list
	// stays at length 0.
	node.SetScript(0, foreign);
	node.SetScript(0, destroyed);
	node.SetScript(0, Script());
	EXPECT_EQ(node.GetScriptCount(), 0u);
	EXPECT_TRUE(TakeWarnings().empty());
	// Setting index 1 on an empty list makes its length 2, with an empty entry at 0. Removing the
	// script then brings the count to 0, so the leading empty entry goes too.
	node.SetScript(1, own);
	EXPECT_EQ(node.GetScriptCount(), 2u);
	EXPECT_EQ(node.GetScript(1).ref, own.ref);
	EXPECT_TRUE(IsEmptyHandle(node.GetScript(0)));
	node.RemoveScript(own.ref);
	EXPECT_EQ(node.GetScriptCount(), 0u);

	// Component setters store the reference as given, scene and liveness untested.
	node.SetCamera(foreign_camera);
	EXPECT_EQ(scene.GetNodeCameraRef(node.ref), foreign_camera.ref);
	// The handle is built from the stored reference and the node's own scene, so nothing of the
	// other scene's cell is kept.
	EXPECT_EQ(node.GetCamera().cell, SceneTestAccess::cell(scene));
	EXPECT_FALSE(node.HasCamera()); // nothing in this scene's camera pool
	node.RemoveCamera();
	EXPECT_EQ(scene.GetNodeCameraRef(node.ref), InvalidComponentRef);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(NodeHandleTest, EnabledStateAndInstanceEntry) {
	const struct {
		// IsItselfEnabled goes by NF_Disabled alone, while IsEnabled also fails on
		// NF_InstanceDisabled: with just the latter set, the pair is false and true. The other
		// bits tried change neither.
		uint32_t flags;
		bool enabled, itself;
	} rows[] = {
	    {0, true, true},
	    {NF_Disabled, false, false},
	    {NF_InstanceDisabled, false, true},
	    {NF_Disabled | NF_InstanceDisabled, false, false},
	    {NF_Instantiated | 0x100, true, true},
	};
	for (const auto &row : rows) {
		Node node = scene.CreateNode("n");
		node.SetFlags(row.flags);
		EXPECT_EQ(node.IsEnabled(), row.enabled) << row.flags;
		EXPECT_EQ(node.IsItselfEnabled(), row.itself) << row.flags;
	}

	Node host = scene.CreateNode("host");
	EXPECT_FALSE(host.HasInstance());
	const Instance instance = scene.CreateInstance("x");
	host.SetInstance(instance);
	EXPECT_TRUE(host.HasInstance());
	EXPECT_EQ(host.GetInstance().ref, instance.ref);
	scene.DestroyInstance(instance.ref); // the entry stays, its instance is gone
	EXPECT_FALSE(host.HasInstance());
	host.SetInstance(scene.CreateInstance("y"));
	host.Disable();
	scene.DestroyNode(host.ref); // a stale node has no instance, whatever its entry says
	EXPECT_FALSE(host.HasInstance());
	EXPECT_FALSE(host.IsEnabled());
	EXPECT_FALSE(host.IsItselfEnabled());
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(NodeHandleTest, WorldBounds) {
	Model unit;
	// One box from 0 to 1 on each axis, so the expected bounds can be read off the transform.
	unit.bounds = {MinMax({0.f, 0.f, 0.f}, {1.f, 1.f, 1.f})};
	const ModelRef model = resources.models.Add("unit", unit);
	auto object_node = [&](const char *name, std::optional<Vec3> pos, Vec3 rot = Vec3::Zero) {
		Node node = scene.CreateNode(name);
		if (pos)
			node.SetTransform(scene.CreateTransform(*pos, rot, Vec3::One));
		node.SetObject(scene.CreateObject(model, {}));
		return node;
	};
	auto host_of = [&](const char *name, std::vector<gen_ref> content) {
		Node node = scene.CreateNode(name);
		node.SetInstance(scene.CreateInstance(name));
		SceneTestAccess::views(scene)[node.ref].nodes = std::move(content);
		return node;
	};

	const Node moved = object_node("moved", Vec3(1.f, 2.f, 3.f));
	// An eighth of a turn about z: corner (1, 0) goes to (h, h), (0, 1) to (-h, h) and (1, 1) to
	// (0, 2h), with h about 0.7071. The box round them runs from -h to h in x and from 0 to 2h in
	// y.
	const Node turned = object_node("turned", Vec3::Zero, Vec3(0.f, 0.f, 0.7853982f));
	const Node unplaced = object_node("unplaced", std::nullopt);
	Node no_model = scene.CreateNode("no model");
	no_model.SetTransform(scene.CreateTransform());
	no_model.SetObject(scene.CreateObject());
	const Node far = object_node("far", Vec3(-5.f, 0.f, 0.f));
	const Node inner = host_of("inner", {far.ref});
	// moved spans (1, 2, 3) to (2, 3, 4) and far (-5, 0, 0) to (-4, 1, 1), together (-5, 0, 0) to
	// (2, 3, 4). far is reached through inner, and no_model adds nothing.
	const Node outer = host_of("outer", {moved.ref, no_model.ref, inner.ref});
	const Node empty_host = host_of("empty host", {no_model.ref});
	const Node bare = scene.CreateNode("bare");
	scene.Update(0);

	const float h = 0.70710677f;
	const struct {
		const char *what;
		const Node &node;
		bool ok;
		MinMax out;
		Warnings warnings;
	} rows[] = {
	    {"translated object", moved, true, MinMax({1.f, 2.f, 3.f}, {2.f, 3.f, 4.f}), {}},
	    {"rotated object: the box of the turned box", turned, true, MinMax({-h, 0.f, 0.f}, {h, 2.f * h, 1.f}), {}},
	    {"object without transform: the model box", unplaced, true, MinMax({0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}),
	     {"Invalid transform index"}},
	    {"object without model", no_model, false, Untouched, {}},
	    {"host: the union over its instance, nested ones included", outer, true,
	     MinMax({-5.f, 0.f, 0.f}, {2.f, 3.f, 4.f}), {}},
	    {"host whose nodes have no box", empty_host, false, Untouched, {}},
	    {"node with neither", bare, false, Untouched, {}},
	};
	for (const auto &row : rows) {
		// Starting from a box of 7 to 8 also shows that a found box replaces out: merged with it,
		// the maximum of moved would be 8 and not (2, 3, 4).
		MinMax out = Untouched;
		EXPECT_EQ(row.node.GetMinMax(resources, out), row.ok) << row.what;
		EXPECT_TRUE(Near(out.mn, row.out.mn) && Near(out.mx, row.out.mx)) << row.what;
		EXPECT_EQ(TakeWarnings(), row.warnings) << row.what;
	}

	MinMax out = Untouched;
	EXPECT_FALSE(GetNodesMinMax({}, resources, out));
	// A node without a model and a null handle are passed over in silence; with no box found the
	// result is false and out keeps its value.
	EXPECT_FALSE(GetNodesMinMax({no_model, NullNode}, resources, out));
	EXPECT_EQ(out, Untouched);
	EXPECT_TRUE(GetNodesMinMax({no_model, far, moved}, resources, out));
	EXPECT_EQ(out, MinMax({-5.f, 0.f, 0.f}, {2.f, 3.f, 4.f}));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(NodeHandleTest, NodeListsGiveBackTheirCounts) {
	SceneRefCell *const cell = SceneTestAccess::cell(scene);
	for (int i = 0; i < 3; ++i)
		scene.CreateNode("n");
	// Taken after the loop, whose handles are temporaries and have given their counts back.
	const int32_t base = cell->count;
	{
		std::vector<Node> all = scene.GetAllNodes();
		EXPECT_EQ(cell->count, base + 3);
		std::vector<Node> copy = all;
		copy.push_back(copy.front());
		// Three in all, three in copy and the one pushed make 7. Growing the vector may copy
		// handles, but the old ones are destroyed, so the sum holds.
		EXPECT_EQ(cell->count, base + 7);
		// Assigning an empty list lets go of the four handles in copy and leaves the three in all.
		copy = scene.GetNodeChildren(InvalidNodeRef); // no node has a transform
		EXPECT_EQ(cell->count, base + 3);
	}
	EXPECT_EQ(cell->count, base);
}

} // namespace
