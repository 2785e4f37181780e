/*
 * Runs the node duplication calls on one prepared scene and checks what the copies are linked to.
 * SetUp builds the nodes, Selections sends one selection after another through the file, asset and
 * reader variants, and the later tests cover single nodes and the widening of a reference list.
 * Copies from earlier cases stay in the scene, so node totals are compared with a count taken just
 * before each call. Captured log lines are emptied between cases because the number of load
 * messages is checked too.
 */
#include "scene_binary_fixture.h"
#include "scene_fixture.h"
#include "scene_test_loader.h"

#include "engine/scene/scene_duplicate.h"

#include <functional>

using namespace qv;
using qv_test::SceneFiles;
using qv_test::SceneTest;

namespace {

// parent <- child <- grandchild, with the child's bones on parent and child; a disabled lamp; a host set up
// with a two-node instance; a lone node.
struct DuplicateTest : SceneTest {
	qv_test::SceneDescriptionReader description_reader;
	PipelineResources resources;
	PipelineInfo pipeline;
	Node parent, child, grandchild, lamp, host, lone;

	void SetUp() override {
		SceneTest::SetUp();
		Scene instance;
		instance.CreateNode("inside 1");
		instance.CreateNode("inside 2");
		// The instance file has to be registered before the host is set up below, because that
		// call reads it under the name "inst".
		SceneFiles::Get().texts["inst"] = qv_test::BytesOf(qv_test::SaveFixture(instance, resources));

		parent = Make("parent", InvalidNodeRef);
		child = Make("child", parent.ref);
		grandchild = Make("grandchild", child.ref);
		const Object object = scene.CreateObject();
		scene.SetObjectBoneCount(object.ref, 2);
		// Bone 0 points at another node and bone 1 at the object's own node, so a copy of child
		// alone must lose the first and remap the second.
		scene.SetObjectBone(object.ref, 0, parent.ref);
		scene.SetObjectBone(object.ref, 1, child.ref);
		scene.SetNodeObject(child.ref, object.ref);
		scene.SetNodeScript(child.ref, 0, scene.CreateScript("s.lua"));
		scene.SetNodeCollision(child.ref, 0, scene.CreateCubeCollision(1, 2, 3, 4));
		lamp = Make("lamp", InvalidNodeRef);
		scene.SetNodeLight(lamp.ref, scene.CreateLight().ref);
		scene.DisableNode(lamp.ref);
		host = Make("host", InvalidNodeRef);
		scene.SetNodeInstance(host.ref, scene.CreateInstance("inst").ref);
		scene.NodeSetupInstance(host.ref, g_data_reader, qv_test::kSceneFiles, resources, pipeline, 0x35, 1);
		lone = Make("lone", InvalidNodeRef);
		// Whatever the preparation logged is dropped, as Selections expects exactly one load line
		// per case.
		lines.clear();
	}
	Node Make(const char *name, gen_ref parent_ref) {
		const Node node = scene.CreateNode(name);
		// Each node sits at (1, 2, 3) relative to its parent, so child ends up at (2, 4, 6) in the
		// world and a copy that lost its parent would show (1, 2, 3).
		scene.SetNodeTransform(node.ref,
		                       scene.CreateTransform({1, 2, 3}, {0, 0, 0}, {1, 1, 1}, parent_ref).ref);
		return node;
	}
	std::vector<std::string> Names(const std::vector<Node> &nodes) const {
		std::vector<std::string> out;
		for (const Node &node : nodes)
			out.push_back(scene.GetNodeName(node.ref));
		return out;
	}
	gen_ref Parent(const Node &node) const { return scene.GetTransformParent(scene.GetNodeTransformRef(node.ref)); }
	gen_ref Bone(const Node &node, size_t i) const { return scene.GetObjectBone(scene.GetNodeObjectRef(node.ref), i); }
};

TEST_F(DuplicateTest, Selections) {
	using Call = std::function<std::vector<Node>()>;
	using Check = std::function<void(const std::vector<Node> &)>;
	// Goes through the reference overload with an explicit reader, then turns the result back into
	// handles so that the checks have one form for both kinds of call.
	const auto refs = [&](std::vector<Node> nodes) {
		return NodeRefsToNodes(scene, DuplicateNodes(scene, NodesToNodeRefs(nodes), g_data_reader,
		                                             qv_test::kSceneFiles, resources, pipeline));
	};
	// names fixes the order as well as the content of the result; check is skipped when nothing
	// was made, so it can read d[0].
	const struct {
		const char *what;
		Call call;
		std::vector<std::string> names;
		Check check;
	} cases[] = {
	    {"nothing", [&] { return DuplicateNodesFromFile(scene, {}, resources, pipeline); }, {}, [](auto &) {}},
	    {"a child alone becomes a root; a bone outside the selection is dropped",
	     [&] { return refs({child}); },
	     {"child"},
	     [&](const std::vector<Node> &d) {
		     EXPECT_EQ(Parent(d[0]), InvalidNodeRef);
		     EXPECT_EQ(Bone(d[0], 0), InvalidNodeRef);
		     EXPECT_EQ(Bone(d[0], 1), d[0].ref);
		     EXPECT_EQ(scene.GetNodeScriptCount(d[0].ref), 1u);
		     EXPECT_NE(scene.GetNodeScriptRef(d[0].ref, 0), scene.GetNodeScriptRef(child.ref, 0));
		     EXPECT_EQ(scene.GetCollisionSize(scene.GetNodeCollisionRef(d[0].ref, 0)).z, 3.f);
		     EXPECT_NE(scene.GetNodeObjectRef(d[0].ref), scene.GetNodeObjectRef(child.ref));
	     }},
	    {"parent and child stay parent and child",
	     [&] { return DuplicateNodesFromAssets(scene, {child, parent}, resources, pipeline); },
	     {"child", "parent"},
	     [&](const std::vector<Node> &d) {
		     // The result follows the given order {child, parent}, so d[0] is the child and its
		     // link must lead to the copy d[1], not to the original parent.
		     EXPECT_EQ(Parent(d[0]), d[1].ref);
		     EXPECT_EQ(Bone(d[0], 0), d[1].ref);
		     EXPECT_TRUE(qv_test::Near(scene.ComputeNodeWorldMatrix(d[0].ref), scene.ComputeNodeWorldMatrix(child.ref)));
	     }},
	    {"one level of children, in reference order",
	     [&] { return DuplicateNodeAndChildrenFromFile(scene, parent, resources, pipeline); },
	     {"parent", "child"},
	     [&](const std::vector<Node> &d) { EXPECT_EQ(Parent(d[1]), d[0].ref); }},
	    {"the widened selection is in reference order, not the given one",
	     [&] { return DuplicateNodesAndChildrenFromAssets(scene, {grandchild, parent}, resources, pipeline); },
	     {"parent", "child", "grandchild"},
	     [&](const std::vector<Node> &d) { EXPECT_EQ(Parent(d[2]), d[1].ref); }},
	    {"instance content is left out",
	     [&] {
		     // "inside 1" exists only because SetUp set up the host; it is passed over and the
		     // result holds one node, not two.
		     return DuplicateNodesFromFile(scene, {lone, scene.GetNode("inside 1")}, resources, pipeline);
	     },
	     {"lone"},
	     [](auto &) {}},
	    {"a disabled node stays disabled",
	     [&] { return DuplicateNodesFromFile(scene, {lamp}, resources, pipeline); },
	     {"lamp"},
	     [&](const std::vector<Node> &d) {
		     EXPECT_FALSE(d[0].IsEnabled());
		     EXPECT_NE(scene.GetNodeLightRef(d[0].ref), scene.GetNodeLightRef(lamp.ref));
	     }},
	    {"a host gets its own instance content through the given reader",
	     [&] { return refs({host}); },
	     {"host"},
	     [&](const std::vector<Node> &d) {
		     const SceneView &view = scene.GetNodeInstanceSceneView(d[0].ref);
		     ASSERT_EQ(view.nodes.size(), 2u);
		     EXPECT_NE(view.nodes, scene.GetNodeInstanceSceneView(host.ref).nodes);
		     EXPECT_TRUE(scene.GetNodeFlags(view.nodes[0]) & NF_Instantiated);
		     EXPECT_EQ(scene.GetNodeName(view.nodes[1]), "inside 2");
	     }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const size_t before = scene.GetAllNodeCount();
		const std::vector<Node> made = c.call();
		EXPECT_EQ(Names(made), c.names);
		// Only the host case returns a single node with an instance. Its two content nodes are in
		// the scene but not in the result, so the total grows by 1 + 2.
		const size_t instance_nodes = made.size() == 1 && made[0].HasInstance() ? 2 : 0;
		EXPECT_EQ(scene.GetAllNodeCount(), before + made.size() + instance_nodes);
		if (!made.empty())
			c.check(made);
		size_t load_lines = 0;
		for (const qv_test::LogLine &line : lines) {
			EXPECT_EQ(line.level, LL_Normal) << line.msg;
			// Adds 1 for a match and 0 otherwise. Even the empty selection must produce its one
			// load line.
			load_lines += line.msg.starts_with("Load scene 'DuplicateNodes' took ");
		}
		EXPECT_EQ(load_lines, 1u);
		lines.clear();
	}
}

TEST_F(DuplicateTest, OneNodeForms) {
	const Node copy = DuplicateNodeFromFile(scene, lone, resources, pipeline);
	EXPECT_EQ(scene.GetNodeName(copy.ref), "lone");
	EXPECT_NE(copy.ref, lone.ref);
	EXPECT_EQ(scene.GetNodeName(DuplicateNodeFromAssets(scene, lamp, resources, pipeline).ref), "lamp");

	scene.DestroyNode(lone.ref);
	const Node none = DuplicateNodeFromFile(scene, lone, resources, pipeline);
	// A dead reference gives an empty handle, with neither scene cell nor reference, instead of a
	// copy.
	EXPECT_EQ(none.cell, nullptr);
	EXPECT_EQ(none.ref, InvalidNodeRef);
	// A handle's own scene is not consulted: only its reference, resolved in the given scene.
	Scene other;
	const Node foreign(SceneTestAccess::cell(other), parent.ref);
	EXPECT_EQ(Names(DuplicateNodeAndChildrenFromAssets(scene, foreign, resources, pipeline)),
	          (std::vector<std::string>{"parent", "child"}));
	lines.clear();
}

TEST_F(DuplicateTest, NodeAndChildrenTakesOneLevel) {
	// child is given twice but comes back once, followed by its own child. lone has no children to
	// add and stands last, as it was created last.
	const std::vector<gen_ref> widened = GetNodeAndchildren(scene, {child.ref, lone.ref, child.ref});
	EXPECT_EQ(widened, (std::vector<gen_ref>{child.ref, grandchild.ref, lone.ref}));
	EXPECT_EQ(GetNodeAndchildren(scene, {}), std::vector<gen_ref>{});
	// The plain conversion does not sort: lone stays first although it was created after parent.
	EXPECT_EQ(NodesToNodeRefs({lone, parent}), (std::vector<gen_ref>{lone.ref, parent.ref}));
}

} // namespace
