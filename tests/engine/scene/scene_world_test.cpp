#include "scene_fixture.h"

#include <cmath>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

bool Near(const Mat4 &a, const Mat4 &b, float e = 1e-6f) {
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			if (std::fabs(a.m[r][c] - b.m[r][c]) > e * std::max(1.f, std::fabs(b.m[r][c])))
				return false;
	return true;
}

struct WorldTest : SceneTest {
	// A node with a transform made by the value creator, under parent.
	gen_ref Add(const Vec3 &pos, const Vec3 &rot, gen_ref parent, Transform *out = nullptr) {
		const Node node = scene.CreateNode("n");
		const Transform t = scene.CreateTransform(pos, rot, Vec3(1, 1, 1), parent);
		scene.SetNodeTransform(node.ref, t.ref);
		if (out)
			*out = t;
		return node.ref;
	}
	static Mat4 Local(const Vec3 &pos, const Vec3 &rot) { return TransformationMat4(pos, rot, Vec3(1, 1, 1)); }
	Mat4 World(gen_ref node) { return scene.GetNodeWorldMatrix(node); }
};

} // namespace

TEST_F(WorldTest, ParentChainsWhateverTheSlotOrder) {
	// The child takes a lower slot than its parent.
	const gen_ref child_slot_holder = scene.CreateNode("first").ref;
	(void)child_slot_holder;
	const gen_ref later_parent{2, 0};
	Transform child_t;
	const gen_ref child = Add(Vec3(0, 1, 0), Vec3(0, 0.3f, 0), later_parent, &child_t);
	const gen_ref parent = Add(Vec3(5, 0, 0), Vec3(0.2f, 0, 0), InvalidNodeRef);
	ASSERT_EQ(parent, later_parent);
	// A chain of four, each turned and moved.
	gen_ref chain = InvalidNodeRef;
	Mat4 product = Mat4::Identity;
	for (int i = 0; i < 4; ++i) {
		const Vec3 pos(float(i), 2, -1), rot(0.1f * i, 0.2f, -0.3f);
		chain = Add(pos, rot, chain);
		product = product * Local(pos, rot);
	}
	// Under a destroyed parent.
	const gen_ref doomed = Add(Vec3(9, 9, 9), Vec3(0, 0, 0), InvalidNodeRef);
	const gen_ref orphan = Add(Vec3(1, 0, 0), Vec3(0, 1, 0), doomed);
	scene.DestroyNode(doomed);

	scene.Update(0);
	EXPECT_TRUE(Near(World(child), Local(Vec3(5, 0, 0), Vec3(0.2f, 0, 0)) * Local(Vec3(0, 1, 0), Vec3(0, 0.3f, 0))));
	EXPECT_TRUE(Near(World(chain), product));
	EXPECT_EQ(World(orphan), Local(Vec3(1, 0, 0), Vec3(0, 1, 0)));
	EXPECT_TRUE(TakeWarnings().empty());

	EXPECT_TRUE(Near(scene.ComputeNodeWorldMatrix(chain), product));
	EXPECT_EQ(scene.ComputeNodeWorldMatrix(chain), World(chain)); // the same products in the same order
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_EQ(scene.ComputeNodeWorldMatrix(orphan), Local(Vec3(1, 0, 0), Vec3(0, 1, 0)));
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node"});

	// The transform handle reads the same table.
	EXPECT_EQ(child_t.GetWorld(), World(child));
}

TEST_F(WorldTest, ComputedBitsKeepMatricesAndOverridesUntilTheNextReady) {
	Transform parent_t, child_t;
	const gen_ref parent = Add(Vec3(1, 0, 0), Vec3(0, 0, 0), InvalidNodeRef, &parent_t);
	const gen_ref child = Add(Vec3(0, 1, 0), Vec3(0, 0, 0), parent, &child_t);
	scene.Update(0);
	const Mat4 before = World(child);

	// A second compute without Ready recomputes nothing.
	parent_t.SetPos(Vec3(7, 0, 0));
	scene.ComputeWorldMatrices();
	EXPECT_EQ(World(child), before);

	// An override between Ready and compute survives and moves the children.
	scene.ReadyWorldMatrices();
	scene.SetNodeWorldMatrix(parent, TranslationMat4(Vec3(0, 0, 3)));
	scene.ComputeWorldMatrices();
	EXPECT_EQ(World(parent), TranslationMat4(Vec3(0, 0, 3)));
	EXPECT_EQ(World(child), TranslationMat4(Vec3(0, 1, 3)));

	scene.Update(0);
	EXPECT_EQ(World(child), TranslationMat4(Vec3(7, 1, 0)));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(WorldTest, NodeWorldMatrixFailures) {
	const gen_ref bare = scene.CreateNode("bare").ref;
	EXPECT_EQ(World(bare), Mat4::Identity);
	EXPECT_EQ(scene.ComputeNodeWorldMatrix(bare), Mat4::Identity);
	scene.SetNodeWorldMatrix(bare, TranslationMat4(Vec3(1, 0, 0)));
	EXPECT_EQ(TakeWarnings(), Warnings(3, "Invalid node transform"));

	const gen_ref dead = scene.CreateNode("dead").ref;
	scene.DestroyNode(dead);
	EXPECT_EQ(World(dead), Mat4::Identity);
	EXPECT_EQ(scene.ComputeNodeWorldMatrix(dead), Mat4::Identity);
	scene.SetNodeWorldMatrix(dead, Mat4::Identity);
	EXPECT_EQ(TakeWarnings(), Warnings(3, "Invalid node"));

	// A value creator before any update: no world entry yet.
	const gen_ref fresh = Add(Vec3(1, 2, 3), Vec3(0, 0, 0), InvalidNodeRef);
	EXPECT_EQ(World(fresh), Mat4::Identity);
	scene.SetNodeWorldMatrix(fresh, TranslationMat4(Vec3(4, 0, 0)));
	EXPECT_TRUE(SceneTestAccess::world(scene).empty());
	EXPECT_EQ(TakeWarnings(), Warnings(2, "Invalid node transform index"));

	// CreateTransform() before any Ready: the matrix is stored and the bit grown.
	const gen_ref plain = scene.CreateNode("plain").ref;
	scene.SetNodeTransform(plain, scene.CreateTransform().ref);
	scene.SetNodeWorldMatrix(plain, TranslationMat4(Vec3(4, 0, 0)));
	EXPECT_EQ(World(plain), TranslationMat4(Vec3(4, 0, 0)));
	const uint32_t slot = scene.GetNodeTransformRef(plain).idx;
	ASSERT_GT(SceneTestAccess::world_computed(scene).size(), slot);
	EXPECT_TRUE(SceneTestAccess::world_computed(scene)[slot]);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(WorldTest, UpdateSwapsThenGivesNewTransformsTheirCurrentMatrixAsPrevious) {
	Transform t;
	const gen_ref a = Add(Vec3(1, 0, 0), Vec3(0, 0, 0), InvalidNodeRef, &t);
	scene.Update(0);
	EXPECT_EQ(scene.GetPreviousTransformWorldMatrix(t.ref.idx), World(a)); // first update: no motion
	t.SetPos(Vec3(2, 0, 0));
	const Mat4 *storage = SceneTestAccess::world(scene).data();
	scene.StorePreviousWorldMatrices();
	EXPECT_EQ(SceneTestAccess::previous_world(scene).data(), storage); // exchanged, not copied
	scene.ReadyWorldMatrices();
	scene.ComputeWorldMatrices();
	scene.FixupPreviousWorldMatrices();
	EXPECT_EQ(scene.GetPreviousTransformWorldMatrix(t.ref.idx), TranslationMat4(Vec3(1, 0, 0)));
	EXPECT_EQ(World(a), TranslationMat4(Vec3(2, 0, 0)));

	// New entries of Ready and of the fix-up's resize are zero until computed; the fix-up copies only
	// slots without a previous matrix.
	scene.ReadyWorldMatrices();
	EXPECT_EQ(SceneTestAccess::world(scene).size(), SceneTestAccess::transforms(scene).slot_count());
	EXPECT_EQ(SceneTestAccess::world(scene).back(), Mat4::Zero);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(WorldTest, NewTransformsInReusedSlotsShowNoMotion) {
	// Destroyed between updates, and destroyed after the swap as a scene-system callback would.
	for (const bool after_swap : {false, true}) {
		Scene &s = scene;
		s.Clear();
		Transform old_t;
		Add(Vec3(1, 0, 0), Vec3(0, 0, 0), InvalidNodeRef, &old_t);
		s.Update(0);
		s.Update(0);
		if (after_swap) {
			s.StorePreviousWorldMatrices();
			s.ReadyWorldMatrices();
		}
		s.DestroyTransform(old_t.ref);
		Transform new_t;
		Add(Vec3(5, 0, 0), Vec3(0, 0, 0), InvalidNodeRef, &new_t);
		ASSERT_EQ(new_t.ref.idx, old_t.ref.idx);
		if (after_swap) {
			s.ComputeWorldMatrices();
			s.FixupPreviousWorldMatrices();
		} else {
			s.Update(0);
		}
		EXPECT_EQ(s.GetPreviousTransformWorldMatrix(new_t.ref.idx), TranslationMat4(Vec3(5, 0, 0))) << after_swap;
	}

	// A level reloaded into the same scene: Clear, then a new transform in a slot used before.
	Transform t;
	Add(Vec3(1, 0, 0), Vec3(0, 0, 0), InvalidNodeRef, &t);
	scene.Update(0);
	scene.Clear();
	Transform reloaded;
	Add(Vec3(0, 3, 0), Vec3(0, 0, 0), InvalidNodeRef, &reloaded);
	scene.Update(0);
	EXPECT_EQ(scene.GetPreviousTransformWorldMatrix(reloaded.ref.idx), TranslationMat4(Vec3(0, 3, 0)));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(WorldTest, TransformsCreatedDuringAnUpdateStayInsideTheTables) {
	for (int i = 0; i < 16; ++i)
		Add(Vec3(0, 0, 0), Vec3(0, 0, 0), InvalidNodeRef);
	scene.Update(0);
	ASSERT_EQ(SceneTestAccess::world(scene).size(), 16u);

	// The pool is full: the next transform takes slot 16, past both tables.
	scene.StorePreviousWorldMatrices();
	scene.ReadyWorldMatrices();
	Transform late;
	const gen_ref node = Add(Vec3(0, 2, 0), Vec3(0, 0, 0), InvalidNodeRef, &late);
	ASSERT_EQ(late.ref.idx, 16u);
	scene.ComputeWorldMatrices(); // grows world and its bits to the slot count
	EXPECT_EQ(World(node), TranslationMat4(Vec3(0, 2, 0)));
	scene.FixupPreviousWorldMatrices();
	EXPECT_EQ(scene.GetPreviousTransformWorldMatrix(late.ref.idx), TranslationMat4(Vec3(0, 2, 0)));

	// CreateTransform() after Ready makes world longer than its bits; the fix-up reads within both.
	scene.StorePreviousWorldMatrices();
	scene.ReadyWorldMatrices();
	for (int i = 0; i < 32; ++i)
		scene.CreateTransform();
	EXPECT_GT(SceneTestAccess::world(scene).size(), SceneTestAccess::world_computed(scene).size());
	scene.FixupPreviousWorldMatrices();
	EXPECT_EQ(SceneTestAccess::previous_world(scene).size(), SceneTestAccess::world(scene).size());
	scene.Update(0);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(WorldTest, LongChainsAndCyclesFinish) {
	// 100,000 levels: built bottom-up, so that no parent walk runs the whole chain.
	constexpr int depth = 100000;
	std::vector<gen_ref> chain;
	for (int i = 0; i < depth; ++i)
		chain.push_back(Add(Vec3(0, 1, 0), Vec3(0, 0, 0), i ? chain.back() : InvalidNodeRef));
	scene.Update(0);
	EXPECT_EQ(World(chain.back()), TranslationMat4(Vec3(0, float(depth), 0)));
	EXPECT_EQ(scene.ComputeNodeWorldMatrix(chain.back()), World(chain.back()));
	// The same chain made bottom-up: every parent in a higher slot than its child.
	Scene bottom_up;
	for (uint32_t k = 0; k < depth; ++k) {
		const Node node = bottom_up.CreateNode("n");
		const gen_ref parent = k + 1 < depth ? gen_ref{k + 1, 0} : InvalidNodeRef;
		bottom_up.SetNodeTransform(node.ref,
		                           bottom_up.CreateTransform(Vec3(0, 1, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), parent).ref);
	}
	bottom_up.Update(0);
	EXPECT_EQ(bottom_up.GetNodeWorldMatrix(gen_ref{0, 0}), TranslationMat4(Vec3(0, float(depth), 0)));
	EXPECT_EQ(bottom_up.GetNodeWorldMatrix(gen_ref{depth - 1, 0}), TranslationMat4(Vec3(0, 1, 0)));
	// The deepest first: the walk runs the whole chain once.
	scene.ReadyWorldMatrices();
	scene.ComputeTransformWorldMatrix(scene.GetNodeTransformRef(chain.back()).idx);
	EXPECT_EQ(World(chain.back()), TranslationMat4(Vec3(0, float(depth), 0)));
	EXPECT_EQ(World(chain[10]), TranslationMat4(Vec3(0, 11, 0)));
	scene.Clear();

	// x and y share one transform whose parent is y; a and b parent each other.
	const gen_ref x = scene.CreateNode("x").ref, y = scene.CreateNode("y").ref;
	const Transform shared = scene.CreateTransform(Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), y);
	scene.SetNodeTransform(x, shared.ref);
	scene.SetNodeTransform(y, shared.ref);
	Transform ta, tb;
	const gen_ref a = Add(Vec3(0, 1, 0), Vec3(0, 0, 0), gen_ref{3, 0}, &ta);
	const gen_ref b = Add(Vec3(0, 0, 1), Vec3(0, 0, 0), a, &tb);
	ASSERT_EQ(b, (gen_ref{3, 0}));
	scene.Update(0);
	EXPECT_EQ(World(x), TranslationMat4(Vec3(1, 0, 0))); // the slot closing the cycle is a root
	// From a, the walk closes at b: b is the root, a its child.
	EXPECT_EQ(World(b), TranslationMat4(Vec3(0, 0, 1)));
	EXPECT_EQ(World(a), TranslationMat4(Vec3(0, 1, 1)));
	for (const Transform &t : {shared, ta, tb})
		EXPECT_TRUE(SceneTestAccess::world_computed(scene)[t.ref.idx]);
	(void)scene.ComputeNodeWorldMatrix(x);
	(void)scene.ComputeNodeWorldMatrix(a);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(WorldTest, UpdateAdvancesPlaybacksBetweenReadyAndCompute) {
	const gen_ref node = Add(Vec3(0, 0, 0), Vec3(0, 0, 0), InvalidNodeRef);
	Anim clip;
	AnimTrackHermiteT<Vec3> position{"Position", {}};
	position.keys = {{0, Vec3(0, 0, 0)}, {1000, Vec3(0, 0, 0)}, {2000, Vec3(0, 8, 0)}};
	clip.vec3_tracks.push_back(position);
	SceneAnim anim;
	anim.t_start = 1000;
	anim.t_end = 2000;
	anim.node_anims.push_back({node, scene.AddAnim(clip)});
	scene.PlayAnim(scene.AddSceneAnim(anim));
	scene.Update(0);
	EXPECT_EQ(World(node), Mat4::Identity);
	scene.Update(1000); // the last key, and its matrix, in the same update
	EXPECT_EQ(World(node), TranslationMat4(Vec3(0, 8, 0)));
}
