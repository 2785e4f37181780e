/*
 * Checks how transforms are created, read, parented and given matrices, through the scene's
 * methods and through handles that forward to them. A transform record and its world matrix live
 * apart: the matrix sits in a table indexed by slot, which can be shorter than the number of
 * transforms, so many checks turn on whether a slot has an entry yet. Failures show as a neutral
 * result plus a warning, and TakeWarnings empties the list, so each expected count covers the
 * calls since the last take. No test here runs an update; the matrices come from the creators and
 * setters alone.
 */
#include "scene_fixture.h"

#include <cmath>
#include <memory>

using namespace qv;
using qv_test::Near;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

const Vec3 Zero3(0, 0, 0), One3(1, 1, 1);

// Uses the creator without arguments on purpose: the matrix setters need a table entry for the
// slot, and the creators that take values do not make one.
struct TransformTest : SceneTest {
	// A node carrying a new transform (made by CreateTransform(), so it has a world matrix).
	gen_ref NodeWithTransform(const std::string &name, Transform *out = nullptr) {
		const Node node = scene.CreateNode(name);
		const Transform t = scene.CreateTransform();
		scene.SetNodeTransform(node.ref, t.ref);
		if (out)
			*out = t;
		return node.ref;
	}
};

} // namespace

TEST_F(TransformTest, DefaultsAndTheWorldTableOfEachCreator) {
	const Transform t = scene.CreateTransform();
	EXPECT_TRUE(t.IsValid());
	EXPECT_EQ(t.cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(scene.GetTransformPos(t.ref), Zero3);
	EXPECT_EQ(scene.GetTransformRot(t.ref), Zero3);
	EXPECT_EQ(scene.GetTransformScale(t.ref), One3);
	EXPECT_EQ(scene.GetTransformParent(t.ref), InvalidNodeRef);
	EXPECT_EQ(scene.GetTransformWorldMatrix(t.ref.idx), Mat4::Identity);
	// One transform already grows the table to 64 entries, which the table tests further down rely
	// on.
	EXPECT_EQ(SceneTestAccess::world(scene).size(), 64u);
	EXPECT_TRUE(TakeWarnings().empty());

	// A separate scene is needed because the table of the first one already covers slot 0. Here
	// the world matrix read falls back to identity with a warning, although the position is (1, 2,
	// 3).
	Scene fresh;
	const Transform v = fresh.CreateTransform(Vec3(1, 2, 3), Vec3(0, 0.5f, 0), Vec3(2, 2, 2), gen_ref{4, 4});
	EXPECT_EQ(fresh.GetTransformPos(v.ref), Vec3(1, 2, 3));
	EXPECT_EQ(fresh.GetTransformParent(v.ref), (gen_ref{4, 4})); // stored untested
	EXPECT_EQ(fresh.GetTransformWorldMatrix(v.ref.idx), Mat4::Identity);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid transform index"});

	// The matrix is split back into position, rotation and scale, so the results are compared
	// within a tolerance.
	const Mat4 m = TransformationMat4(Vec3(4, 5, 6), Vec3(0.3f, 0.2f, 0.1f), Vec3(1, 2, 3));
	const Transform w = fresh.CreateTransform(m);
	const TransformTRS trs = fresh.GetTransformTRS(w.ref);
	EXPECT_TRUE(Near(trs.pos, Vec3(4, 5, 6)));
	EXPECT_TRUE(Near(trs.rot, Vec3(0.3f, 0.2f, 0.1f)));
	EXPECT_TRUE(Near(trs.scl, Vec3(1, 2, 3)));
	EXPECT_EQ(fresh.GetTransformParent(w.ref), InvalidNodeRef);
	EXPECT_TRUE(SceneTestAccess::world(fresh).empty());
}

TEST_F(TransformTest, StaleAndOrphanedUse) {
	Transform t = scene.CreateTransform();
	scene.DestroyTransform(t.ref);
	scene.DestroyTransform(t.ref); // stale: silent
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(t.IsValid());
	// The single getter gives a zero scale for a stale reference, while the whole TRS below comes
	// back with its default scale of one.
	EXPECT_EQ(scene.GetTransformScale(t.ref), Zero3);
	const TransformTRS trs = scene.GetTransformTRS(t.ref);
	EXPECT_EQ(trs.pos, Zero3);
	EXPECT_EQ(trs.scl, One3);
	EXPECT_EQ(t.GetScale(), Zero3);
	t.SetPos(Vec3(1, 1, 1));
	EXPECT_EQ(t.GetParentNode().ref, InvalidNodeRef);
	// A stale transform still knows its scene, so the invalid node carries the cell. The orphan
	// further down returns a node with a null cell instead.
	EXPECT_EQ(t.GetParentNode().cell, SceneTestAccess::cell(scene));
	// The six are one each from GetTransformScale, GetTransformTRS, GetScale and SetPos, and two
	// from the GetParentNode calls. IsValid adds none.
	EXPECT_EQ(TakeWarnings(), Warnings(6, "Invalid transform component"));

	auto owned = std::make_unique<Scene>();
	Transform orphan = owned->CreateTransform();
	owned->SetTransformPos(orphan.ref, Vec3(1, 2, 3));
	owned.reset();
	EXPECT_FALSE(orphan.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_EQ(orphan.GetPos(), Zero3);
	EXPECT_EQ(TakeWarnings(), Warnings{"Orphaned transform component"});
	Vec3 pos(9, 9, 9), rot(9, 9, 9);
	// Both outputs are overwritten with zero instead of keeping their 9s, and each one costs a
	// warning, hence two for one call.
	orphan.GetPosRot(pos, rot);
	EXPECT_EQ(pos, Zero3);
	EXPECT_EQ(rot, Zero3);
	EXPECT_EQ(TakeWarnings(), Warnings(2, "Orphaned transform component"));
	const Node parent = orphan.GetParentNode();
	EXPECT_EQ(parent.cell, nullptr);
	EXPECT_EQ(parent.ref, InvalidNodeRef);
	EXPECT_EQ(orphan.GetWorld(), Mat4::Identity);
	orphan.SetWorld(Mat4::Identity);
	EXPECT_EQ(orphan.GetTRS().scl, One3);
	// One warning each from GetParentNode, GetWorld, SetWorld and GetTRS.
	EXPECT_EQ(TakeWarnings(), Warnings(4, "Orphaned transform component"));

	const Transform none;
	EXPECT_FALSE(none.IsValid());
	EXPECT_EQ(none.GetPos(), Zero3);
	EXPECT_EQ(TakeWarnings(), Warnings{"Orphaned transform component"});
}

TEST_F(TransformTest, HandleMembersReachTheRecord) {
	Transform t;
	const gen_ref node = NodeWithTransform("n", &t);
	t.SetPosRot(Vec3(1, 2, 3), Vec3(0, 1, 0));
	t.SetScale(Vec3(2, 2, 2));
	Vec3 pos, rot;
	t.GetPosRot(pos, rot);
	EXPECT_EQ(pos, Vec3(1, 2, 3));
	EXPECT_EQ(rot, Vec3(0, 1, 0));
	t.SetTRS({Vec3(4, 4, 4), Vec3(0, 0, 0), Vec3(3, 3, 3)});
	EXPECT_EQ(scene.GetTransformPos(t.ref), Vec3(4, 4, 4));
	EXPECT_EQ(t.GetScale(), Vec3(3, 3, 3));

	Transform u;
	const gen_ref other = NodeWithTransform("other", &u);
	u.SetParentNode(Node(scene.GetSceneRefCell(), node));
	EXPECT_EQ(u.GetParent(), node);
	EXPECT_EQ(u.GetParentNode().ref, node);
	u.SetParent(InvalidNodeRef);
	EXPECT_EQ(u.GetParent(), InvalidNodeRef);
	(void)other;

	// GetWorld tests only the slot index.
	const Transform same_slot(scene.GetSceneRefCell(), gen_ref{t.ref.idx, 77});
	EXPECT_EQ(same_slot.GetWorld(), scene.GetTransformWorldMatrix(t.ref.idx));
	EXPECT_TRUE(TakeWarnings().empty());
	const Transform invalid(scene.GetSceneRefCell(), InvalidComponentRef);
	EXPECT_EQ(invalid.GetWorld(), Mat4::Identity);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid transform index"});
}

TEST_F(TransformTest, ParentingRefusesCycles) {
	Transform ta, tb, tc, td;
	const gen_ref a = NodeWithTransform("a", &ta);
	const gen_ref b = NodeWithTransform("b", &tb);
	const gen_ref c = NodeWithTransform("c", &tc);
	NodeWithTransform("d", &td);
	scene.SetTransformParent(tb.ref, a);
	scene.SetTransformParent(tc.ref, b);
	const gen_ref bare = scene.CreateNode("bare").ref;
	const gen_ref dead = scene.CreateNode("dead").ref;
	scene.DestroyNode(dead);
	// x and y share one transform whose parent is y: a cycle the setter never saw.
	const gen_ref x = scene.CreateNode("x").ref;
	const gen_ref y = scene.CreateNode("y").ref;
	// The value creator stores its parent untested, which is how the loop gets in: y's transform
	// names y itself as parent.
	const Transform shared = scene.CreateTransform(Zero3, Zero3, One3, y);
	scene.SetNodeTransform(x, shared.ref);
	scene.SetNodeTransform(y, shared.ref);
	TakeWarnings();

	const gen_ref unchanged{0xFEED, 0xFEED};
	// Order matters: "a under c" needs b still under a, and the "clear" case then cuts that link.
	// A parent without a usable transform is stored all the same, with a warning; only a cycle is
	// refused.
	const struct {
		const char *what;
		Transform transform;
		gen_ref parent;
		gen_ref stored; // unchanged: refused
		Warnings warnings;
	} cases[] = {
	    {"own node", ta, a, unchanged, {"Cyclical reference detected"}},
	    {"a under c, c -> b -> a", ta, c, unchanged, {"Cyclical reference detected"}},
	    {"clear", tb, InvalidNodeRef, InvalidNodeRef, {}},
	    {"no transform", td, bare, bare, {"Invalid transform component"}},
	    {"stale node", td, dead, dead, {"Invalid transform component"}},
	    {"chain", td, c, c, {}},
	    {"cycle elsewhere", td, x, unchanged, {"Cyclical reference detected"}},
	};
	for (const auto &k : cases) {
		// A refused call must leave the old parent in place, so a recognisable one is stored
		// first. The warnings this causes are dropped before the call under test.
		scene.SetTransformParent(k.transform.ref, unchanged); // a marker, not a node: the walk ends at once
		TakeWarnings();
		scene.SetTransformParent(k.transform.ref, k.parent);
		EXPECT_EQ(scene.GetTransformParent(k.transform.ref), k.stored) << k.what;
		EXPECT_EQ(TakeWarnings(), k.warnings) << k.what;
		// Detaches the transform again, so that no case leaves a parent behind for the next.
		scene.SetTransformParent(k.transform.ref, InvalidNodeRef);
	}
	// The shared transform under either of its own nodes is refused at once.
	scene.SetTransformParent(shared.ref, x);
	EXPECT_EQ(TakeWarnings(), Warnings{"Cyclical reference detected"});

	scene.DestroyTransform(ta.ref);
	// Even clearing the parent warns when the transform itself is stale.
	scene.SetTransformParent(ta.ref, InvalidNodeRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid transform component"});
}

TEST_F(TransformTest, MatrixSetters) {
	Transform tp, tc;
	const gen_ref parent = NodeWithTransform("parent", &tp);
	NodeWithTransform("child", &tc);
	scene.SetTransformParent(tc.ref, parent);
	// With no parent, world and local are the same, so the position becomes the translation.
	scene.SetTransformWorldMatrix(tp.ref, TranslationMat4(Vec3(1, 0, 0)));
	EXPECT_EQ(scene.GetTransformPos(tp.ref), Vec3(1, 0, 0));

	const Mat4 m = TranslationMat4(Vec3(3, 0, 0));
	scene.SetTransformWorldMatrix(tc.ref, m);
	// The setter stores the local part relative to the parent: world x 3 under a parent at 1
	// leaves 2.
	EXPECT_TRUE(Near(scene.GetTransformPos(tc.ref), Vec3(2, 0, 0)));
	EXPECT_EQ(scene.GetTransformWorldMatrix(tc.ref.idx), m);

	const Mat4 local = TransformationMat4(Vec3(0, 2, 0), Vec3(0, 0.5f, 0), Vec3(2, 2, 2));
	tc.SetLocal(local);
	// The local setter also refreshes the world entry at once, as parent world times local,
	// without waiting for an update.
	EXPECT_TRUE(Near(scene.GetTransformWorldMatrix(tc.ref.idx), TranslationMat4(Vec3(1, 0, 0)) * local));
	EXPECT_TRUE(Near(scene.GetTransformPos(tc.ref), Vec3(0, 2, 0)));
	EXPECT_TRUE(Near(scene.GetTransformRot(tc.ref), Vec3(0, 0.5f, 0)));
	EXPECT_TRUE(Near(scene.GetTransformScale(tc.ref), Vec3(2, 2, 2)));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(TransformTest, MatrixSettersStayInsideTheWorldTable) {
	// Slot 0 has a world matrix (64 entries), slots 1 to 64 come from a value creator: slot 64 lies past it.
	Transform child;
	NodeWithTransform("child", &child);
	std::vector<Transform> beyond;
	for (int i = 0; i < 64; ++i)
		beyond.push_back(scene.CreateTransform(Vec3(5, 0, 0), Zero3, One3));
	const Transform far = beyond.back();
	// The table ends at index 63, so slot 64 is the first one outside it; the rest of the test
	// depends on this.
	ASSERT_EQ(far.ref.idx, 64u);
	const gen_ref far_node = scene.CreateNode("far").ref;
	scene.SetNodeTransform(far_node, far.ref);
	scene.SetTransformParent(child.ref, far_node);

	// A parent past the table counts as absent.
	const Mat4 m = TranslationMat4(Vec3(3, 0, 0));
	scene.SetTransformWorldMatrix(child.ref, m);
	// Had the parent's x of 5 been used, the local x would be 3 - 5 = -2.
	EXPECT_EQ(scene.GetTransformPos(child.ref), Vec3(3, 0, 0));
	scene.SetTransformLocalMatrix(child.ref, m);
	EXPECT_EQ(scene.GetTransformWorldMatrix(child.ref.idx), m);
	EXPECT_TRUE(TakeWarnings().empty());

	// The world setter refuses a slot past the table; the local setter grows it as CreateTransform() does.
	scene.SetTransformWorldMatrix(far.ref, m);
	// The refusal comes before any write: the position keeps its created value.
	EXPECT_EQ(scene.GetTransformPos(far.ref), Vec3(5, 0, 0));
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid transform index"});
	scene.SetTransformLocalMatrix(far.ref, m);
	EXPECT_EQ(SceneTestAccess::world(scene).size(), 128u);
	EXPECT_EQ(scene.GetTransformWorldMatrix(far.ref.idx), m);
	// Entries added by the growth start as identity, including those of slots not in use.
	EXPECT_EQ(scene.GetTransformWorldMatrix(far.ref.idx + 1), Mat4::Identity);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(TransformTest, PreviousWorldMatrixFallsBackInsideTheTables) {
	const Transform t = scene.CreateTransform();
	scene.SetTransformWorldMatrix(t.ref, TranslationMat4(Vec3(0, 7, 0)));
	// A single entry is enough to cover slot 0, and it differs from the current matrix, so the two
	// sources can be told apart.
	SceneTestAccess::previous_world(scene).assign(1, TranslationMat4(Vec3(0, 1, 0)));
	EXPECT_EQ(scene.GetPreviousTransformWorldMatrix(0), TranslationMat4(Vec3(0, 1, 0)));
	EXPECT_TRUE(TakeWarnings().empty());
	SceneTestAccess::previous_world(scene).clear();
	// Without a previous entry the current world matrix is returned; identity is left for slots
	// outside both tables.
	EXPECT_EQ(scene.GetPreviousTransformWorldMatrix(0), TranslationMat4(Vec3(0, 7, 0)));
	EXPECT_EQ(scene.GetPreviousTransformWorldMatrix(1000), Mat4::Identity);
	EXPECT_EQ(scene.GetTransformWorldMatrix(1000), Mat4::Identity);
	EXPECT_EQ(TakeWarnings(), Warnings(3, "Invalid transform index"));
}

TEST_F(TransformTest, ComponentHandlesOfOtherKinds) {
	SceneRefCell *cell = scene.GetSceneRefCell();
	EXPECT_FALSE(Camera(cell, gen_ref{0, 0}).IsValid());
	EXPECT_FALSE(Light(cell, gen_ref{0, 0}).IsValid());
	EXPECT_FALSE(RigidBody(cell, InvalidComponentRef).IsValid());
	EXPECT_FALSE(Collision().IsValid());
	// A handle can be built from any reference, as no record is looked up until it is used.
	const Instance instance(cell, gen_ref{1, 2});
	const Script script = Script(instance.cell, instance.ref);
	// The scene, instance and script hold one each; the temporaries above have already released
	// theirs.
	EXPECT_EQ(cell->count, 3);
	EXPECT_EQ(script.ref, (gen_ref{1, 2}));
	EXPECT_TRUE(TakeWarnings().empty());
}
