/*
 * Checks the collision components of a scene: what each creator stores, how the local transform is
 * kept, and what stale, orphaned and empty handles answer. Values are written through a handle and
 * often read back through the scene by ref, so both routes must reach the same record. The last
 * test covers nodes, whose collision lists keep a reference after the collision it names is
 * destroyed.
 */
#include "scene_fixture.h"

#include <cmath>
#include <memory>

using namespace qv;
using qv_test::Near;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

using CollisionTest = SceneTest;

} // namespace

TEST_F(CollisionTest, CreatorsSetTheFieldsOfTheirShape) {
	const struct {
		const char *what;
		Collision c;
		// An int, since the convex mesh row states its type as the plain number 6.
		int type;
		// Axes a creator is not given stay at 1, so a sphere of radius 0.5 has the size (0.5, 1,
		// 1).
		Vec3 size;
		float mass;
		const char *path;
	} cases[] = {
	    {"default", scene.CreateCollision(), CT_Sphere, {1, 1, 1}, 0, ""},
	    {"sphere", scene.CreateSphereCollision(0.5f, 2), CT_Sphere, {0.5f, 1, 1}, 2, ""},
	    {"cube", scene.CreateCubeCollision(1, 2, 3, 4), CT_Cube, {1, 2, 3}, 4, ""},
	    {"cone", scene.CreateConeCollision(0.25f, 3, 1), CT_Cone, {0.25f, 3, 1}, 1, ""},
	    {"capsule", scene.CreateCapsuleCollision(0.5f, 2, 7), CT_Capsule, {0.5f, 2, 1}, 7, ""},
	    {"cylinder", scene.CreateCylinderCollision(2, 5, 0.5f), CT_Cylinder, {2, 5, 1}, 0.5f, ""},
	    {"mesh", scene.CreateMeshCollision("rock.physics_bullet", 9), CT_Mesh, {1, 1, 1}, 9, "rock.physics_bullet"},
	    {"convex mesh", scene.CreateMeshConvexCollision("hull.bin", 3), 6, {1, 1, 1}, 3, "hull.bin"},
	};
	for (const auto &c : cases) {
		EXPECT_TRUE(c.c.IsValid()) << c.what;
		EXPECT_EQ(c.c.cell, SceneTestAccess::cell(scene)) << c.what;
		EXPECT_EQ(int(c.c.GetType()), c.type) << c.what;
		EXPECT_EQ(c.c.GetSize(), c.size) << c.what;
		// Radius and height are size.x and size.y whatever the shape: the 1 by 2 by 3 cube reports
		// radius 1 and height 2.
		EXPECT_EQ(c.c.GetRadius(), c.size.x) << c.what;
		EXPECT_EQ(c.c.GetHeight(), c.size.y) << c.what;
		EXPECT_EQ(c.c.GetMass(), c.mass) << c.what;
		EXPECT_EQ(c.c.GetCollisionResource(), c.path) << c.what;
		EXPECT_EQ(c.c.GetLocalTransform(), Mat4::Identity) << c.what;
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(CollisionTest, LocalTransformHasNoScale) {
	Collision c = scene.CreateCollision();
	const Vec3 rot(0.3f, 0.2f, 0.1f);
	// The scale of 2 is dropped on the way in, so the matrix read back below equals one built from
	// position and rotation alone.
	c.SetLocalTransform(TransformationMat4(Vec3(1, 2, 3), rot, Vec3(2, 2, 2)));
	EXPECT_TRUE(Near(c.GetPosition(), Vec3(1, 2, 3)));
	EXPECT_TRUE(Near(scene.GetCollisionRotation(c.ref), rot));
	EXPECT_TRUE(Near(c.GetLocalTransform(), TransformationMat4(Vec3(1, 2, 3), rot)));
	EXPECT_EQ(c.GetSize(), Vec3(1, 1, 1)); // the matrix scale is not the shape's size

	c.SetPosition(Vec3(4, 5, 6));
	c.SetRotation(Vec3(0, 1, 0));
	EXPECT_TRUE(Near(scene.GetCollisionLocalTransform(c.ref), TransformationMat4(Vec3(4, 5, 6), Vec3(0, 1, 0))));

	// Stored as given; a negative mass is not clamped.
	c.SetMass(-4);
	c.SetRadius(3);
	c.SetHeight(5);
	c.SetType(CT_Capsule);
	c.SetCollisionResource("a");
	EXPECT_EQ(scene.GetCollisionMass(c.ref), -4.f);
	// SetRadius wrote x and SetHeight wrote y, while z keeps its default of 1.
	EXPECT_EQ(scene.GetCollisionSize(c.ref), Vec3(3, 5, 1));
	EXPECT_EQ(scene.GetCollisionType(c.ref), CT_Capsule);
	EXPECT_EQ(scene.GetCollisionResource(c.ref), "a");
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(CollisionTest, StaleOrphanedAndTheMembersWithoutStorage) {
	Collision c = scene.CreateCubeCollision(2, 2, 2, 1);
	scene.DestroyCollision(c.ref);
	scene.DestroyCollision(c.ref); // stale: nothing, silently
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(c.IsValid());

	// A stale size reads as -1 on each axis, whereas the orphan below reads 0: with its scene
	// gone, no scene is left to supply the -1.
	EXPECT_EQ(scene.GetCollisionSize(c.ref), Vec3(-1, -1, -1));
	EXPECT_EQ(scene.GetCollisionRadius(c.ref), -1.f);
	EXPECT_EQ(scene.GetCollisionHeight(c.ref), -1.f);
	EXPECT_EQ(c.GetSize(), Vec3(-1, -1, -1)); // forwarded: the scene's value and warning
	EXPECT_EQ(c.GetType(), CT_Sphere);
	EXPECT_EQ(c.GetLocalTransform(), Mat4::Identity);
	EXPECT_EQ(c.GetCollisionResource(), "");
	c.SetHeight(1);
	c.SetLocalTransform(Mat4::Identity);
	// Three reads through the scene, four through the handle and two writes, with one warning
	// each.
	EXPECT_EQ(TakeWarnings(), Warnings(9, "Invalid collision"));

	auto owned = std::make_unique<Scene>();
	Collision orphan = owned->CreateCubeCollision(2, 2, 2, 1);
	owned.reset();
	EXPECT_FALSE(orphan.IsValid());
	EXPECT_EQ(orphan.GetSize(), Vec3(0, 0, 0));
	EXPECT_EQ(orphan.GetRadius(), 0.f);
	EXPECT_EQ(orphan.GetHeight(), 0.f);
	EXPECT_EQ(orphan.GetMass(), 0.f);
	EXPECT_EQ(orphan.GetLocalTransform(), Mat4::Identity);
	orphan.SetMass(3);
	EXPECT_EQ(TakeWarnings(), Warnings(6, "Orphaned collision component"));

	// Friction and restitution: the same on a live, a stale, an orphaned and an empty handle.
	for (Collision *h : {&c, &orphan}) {
		h->SetFriction(1);
		h->SetRestitution(1);
		// Both getters answer 0 without a warning, even right after a 1 was set.
		EXPECT_EQ(h->GetFriction(), 0.f);
		EXPECT_EQ(h->GetRestitution(), 0.f);
	}
	Collision live = scene.CreateCollision();
	live.SetFriction(0.5f);
	Collision().SetRestitution(0);
	// Two warnings from each pass of the loop, then one from the live and one from the empty
	// handle. The usual stale and orphaned texts do not appear.
	EXPECT_EQ(TakeWarnings(),
	          (Warnings{"Collision friction is not stored in Scene", "Collision restitution is not stored in Scene",
	                    "Collision friction is not stored in Scene", "Collision restitution is not stored in Scene",
	                    "Collision friction is not stored in Scene", "Collision restitution is not stored in Scene"}));
}

TEST_F(CollisionTest, DestroyLeavesTheNodeListsAlone) {
	const gen_ref node = scene.CreateNode("n").ref;
	const Collision c = scene.CreateSphereCollision(1, 1);
	// Writing index 1 of a node without collisions makes its list two entries long.
	scene.SetNodeCollision(node, 1, c);
	scene.DestroyCollision(c.ref);
	EXPECT_EQ(scene.GetNodeCollisionCount(node), 2u);
	EXPECT_EQ(scene.GetNodeCollisionRef(node, 1), c.ref); // stale until a collection
	EXPECT_FALSE(scene.GetNodeCollision(node, 1).IsValid());

	const Collision reused = scene.CreateCollision();
	// With the slot reused, the old reference differs from the new one by generation only, so the
	// second destroy below must leave the new collision alive.
	ASSERT_EQ(reused.ref.idx, c.ref.idx);
	scene.DestroyCollision(c.ref);
	EXPECT_TRUE(reused.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());
}
