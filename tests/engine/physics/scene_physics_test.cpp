/*
 * Builds small scenes, turns them into Bullet bodies through the fixture's physics object and
 * checks bodies, scene matrices, opened files and captured log lines. The tests first set up nodes
 * and their collisions, then create the physics, since shapes, friction, damping and start pose
 * are checked on the body as creation left it. Where time matters, a frame copies scene to bodies,
 * steps, then copies bodies back to the scene. State carried from call to call, namely the step
 * remainder, previous poses, node entries and the cache of collision files, is what many of the
 * checks are about.
 */
#include "collision_tree_fixture.h"
#include "physics_fixture.h"

#include "foundation/math/mat4.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>

#include <cmath>

using namespace qv;
using qv_test::LogLine;

namespace {

using PhysicsTest = qv_test::PhysicsTest;

Mat4 At(float x, float y, float z) { return TranslationMat4(Vec3(x, y, z)); }

// The cast is unchecked, so the body must be non-null and hold a compound shape. Bodies here have
// one even for a single collision, with children in the order of the node's collision slots.
const btCollisionShape *Child(const btRigidBody *body, int i) {
	return static_cast<const btCompoundShape *>(body->getCollisionShape())->getChildShape(i);
}

bool Near(const btVector3 &a, const btVector3 &b, float eps = 1e-5f) { return (a - b).length() <= eps; }

// Compares element by element over 3 rows and 4 columns, so eps limits the error of rotation,
// scale and translation alike.
bool NearMat(const Mat4 &a, const Mat4 &b, float eps = 1e-5f) {
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			if (std::fabs(a.m[r][c] - b.m[r][c]) > eps)
				return false;
	return true;
}

} // namespace

// The floor is 1 high and centred at y = -0.5, so its top lies at y = 0 and a unit cube at rest
// has its centre at 0.5. The 180 frames of 16666667 ns give the cube 3 seconds to fall and settle.
TEST_F(PhysicsTest, CubeComesToRestOnTheFloor) {
	Node floor = BodyNode(At(0, -0.5f, 0), RBT_Static, {scene.CreateCubeCollision(20, 1, 20, 0)});
	Node cube = BodyNode(At(0, 5, 0), RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	CreateScene();
	const Mat4 marker = At(7, 7, 7);
	// The marker differs from the floor's real pose and is set after creation. If a static body
	// were written back to the scene, it would be overwritten with the pose at y = -0.5.
	scene.SetNodeWorldMatrix(floor.ref, marker);

	for (int i = 0; i < 180; ++i)
		Frame(16666667, 8);

	const Mat4 m = scene.GetNodeWorldMatrix(cube.ref);
	EXPECT_NEAR(GetT(m).y, 0.5f, 0.02f);
	EXPECT_NEAR(GetT(m).x, 0, 1e-3f);
	EXPECT_NEAR(GetT(m).z, 0, 1e-3f);
	for (const Vec3 axis : {GetX(m), GetY(m), GetZ(m)})
		EXPECT_NEAR(Len(axis), 1, 1e-3f);
	EXPECT_EQ(scene.GetNodeWorldMatrix(floor.ref), marker);
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PhysicsTest, EachCollisionTypeMakesItsChildShape) {
	// Must be registered before the mesh node is created: the provider returns an empty handle for
	// an unknown name, and the physics remembers that failure.
	files.files["m.physics_bullet"] = qv_test::MeshTreeFile();
	const Vec3 s(0.5f, 2, 3);
	struct Case {
		const char *what;
		Collision collision;
		int shape_type;
		std::function<void(const btCollisionShape *)> dimensions;
	};
	// The order matters: the loop casts the index of each case to CollisionType, so a case moved
	// or inserted would get the type of another shape. Size, mass and local transform are also set
	// in the loop, for the mesh too.
	const Case cases[] = {
	    {"sphere", scene.CreateCollision(), SPHERE_SHAPE_PROXYTYPE,
	     [&](const btCollisionShape *c) { EXPECT_FLOAT_EQ(static_cast<const btSphereShape *>(c)->getRadius(), s.x); }},
	    {"cube", scene.CreateCollision(), BOX_SHAPE_PROXYTYPE,
	     [&](const btCollisionShape *c) {
		     // The size holds full edge lengths while Bullet stores halves: (0.5, 2, 3) becomes
		     // (0.25, 1, 1.5).
		     EXPECT_TRUE(Near(static_cast<const btBoxShape *>(c)->getHalfExtentsWithMargin(), btVector3(0.25f, 1, 1.5f)));
	     }},
	    {"cone", scene.CreateCollision(), CONE_SHAPE_PROXYTYPE,
	     [&](const btCollisionShape *c) {
		     EXPECT_FLOAT_EQ(static_cast<const btConeShape *>(c)->getRadius(), s.x);
		     EXPECT_FLOAT_EQ(static_cast<const btConeShape *>(c)->getHeight(), s.y);
	     }},
	    {"capsule", scene.CreateCollision(), CAPSULE_SHAPE_PROXYTYPE,
	     [&](const btCollisionShape *c) {
		     EXPECT_FLOAT_EQ(static_cast<const btCapsuleShape *>(c)->getRadius(), s.x);
		     // Bullet's half height covers only the straight part between the two cap centres, so
		     // size y is the capsule's length without its caps, here 2 and not 3.
		     EXPECT_FLOAT_EQ(2 * static_cast<const btCapsuleShape *>(c)->getHalfHeight(), s.y);
	     }},
	    {"cylinder", scene.CreateCollision(), CYLINDER_SHAPE_PROXYTYPE,
	     [&](const btCollisionShape *c) {
		     // Only y is halved for the cylinder. Size x and z are taken as radii, so (0.5, 2, 3)
		     // gives half extents (0.5, 1, 3), unlike the cube.
		     EXPECT_TRUE(Near(static_cast<const btCylinderShape *>(c)->getHalfExtentsWithMargin(), btVector3(0.5f, 1, 3)));
	     }},
	    {"mesh", scene.CreateMeshCollision("m.physics", 0), TRIANGLE_MESH_SHAPE_PROXYTYPE,
	     [&](const btCollisionShape *c) { EXPECT_EQ(c, physics.collision_tree_cache.at("m.physics_bullet")); }},
	};
	const RigidBodyType types[] = {RBT_Dynamic, RBT_Kinematic, RBT_Static};
	// Bullet's collision flags, parallel to the types above: none for dynamic, 2 for kinematic, 1
	// for static. Both arrays are read with i % 3, which gives the mesh (i = 5) the static type;
	// Bullet's BVH triangle mesh is meant for bodies that don't move.
	const int flags[] = {0, 2, 1};
	for (int i = 0; i < 6; ++i) {
		SCOPED_TRACE(cases[i].what);
		Collision c = cases[i].collision;
		c.SetType(CollisionType(i));
		c.SetSize(s);
		c.SetMass(1.5f);
		c.SetLocalTransform(At(0, 1, 0));
		Node node = BodyNode(At(1, 2, 3), types[i % 3], {c, scene.CreateSphereCollision(1, 2.5f)});
		RigidBody rb = node.GetRigidBody();
		rb.SetFriction(0.2f);
		rb.SetRollingFriction(0.1f);
		rb.SetRestitution(0.7f);
		rb.SetLinearDamping(0.3f);
		rb.SetAngularDamping(0.4f);
		Create(node);

		const btRigidBody *body = Body(node);
		ASSERT_NE(body, nullptr);
		const auto *compound = static_cast<const btCompoundShape *>(body->getCollisionShape());
		ASSERT_EQ(compound->getNumChildShapes(), 2);
		EXPECT_EQ(Child(body, 0)->getShapeType(), cases[i].shape_type);
		cases[i].dimensions(Child(body, 0));
		// The collision's local offset goes into the child transform alone. The body's origin
		// stays at the node's position (1, 2, 3) and is not shifted to a centre of mass.
		EXPECT_TRUE(Near(compound->getChildTransform(0).getOrigin(), btVector3(0, 1, 0)));
		EXPECT_TRUE(Near(body->getWorldTransform().getOrigin(), btVector3(1, 2, 3)));
		if (types[i % 3] == RBT_Dynamic) {
			// Masses of the collisions add up: 1.5 for the tested shape and 2.5 for the extra
			// sphere give 4, hence an inverse mass of 1/4.
			EXPECT_FLOAT_EQ(body->getInvMass(), 1 / 4.f);
		}
		EXPECT_FLOAT_EQ(body->getFriction(), rb.GetFriction());
		EXPECT_FLOAT_EQ(body->getRollingFriction(), rb.GetRollingFriction());
		EXPECT_FLOAT_EQ(body->getRestitution(), rb.GetRestitution());
		EXPECT_FLOAT_EQ(body->getLinearDamping(), rb.GetLinearDamping());
		EXPECT_FLOAT_EQ(body->getAngularDamping(), rb.GetAngularDamping());
		EXPECT_EQ(body->getUserIndex(), int(node.ref.idx));
		EXPECT_EQ(body->getCollisionFlags(), flags[i % 3]);
		EXPECT_TRUE(body->isInWorld());
	}
	EXPECT_EQ(physics.world->getNumCollisionObjects(), 6);
	EXPECT_TRUE(TakeLog().empty());

	// One collision of an unsupported type costs the node its whole body, even though the sphere
	// before it is valid. The entry remains, so NodeHasBody is true while the body is null.
	Collision unknown = scene.CreateMeshConvexCollision("hull.physics", 1);
	Node node = BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateSphereCollision(1, 1), unknown});
	Create(node);
	EXPECT_TRUE(physics.NodeHasBody(node));
	EXPECT_EQ(Body(node), nullptr);
	EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Error, "Collision Type not implemented: 6"}}));
	// The hull's path must not appear here, as its type is refused before a file is opened.
	EXPECT_TRUE(files.opened.empty() || files.opened == std::vector<std::string>{"m.physics_bullet"});
}

TEST_F(PhysicsTest, CcdRadiusAndThresholdFollowTheBoundingSphere) {
	Node big = BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateSphereCollision(2, 1)});
	Node tiny = BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateSphereCollision(0.001f, 1)});
	Node off = BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateSphereCollision(2, 1)});
	big.GetRigidBody().SetContinuousCollisionDetection(true);
	tiny.GetRigidBody().SetContinuousCollisionDetection(true);
	CreateScene();
	btVector3 center;
	btScalar r;
	Body(big)->getCollisionShape()->getBoundingSphere(center, r);
	// Sphere radius and motion threshold are both a fifth of the bounding radius of the body's
	// compound shape, with a lower limit of 0.001. A fifth of the tiny sphere's bound is below
	// that limit, so it gets 0.001.
	EXPECT_FLOAT_EQ(Body(big)->getCcdSweptSphereRadius(), 0.2f * r);
	EXPECT_FLOAT_EQ(Body(big)->getCcdMotionThreshold(), 0.2f * r);
	EXPECT_FLOAT_EQ(Body(tiny)->getCcdSweptSphereRadius(), 0.001f);
	EXPECT_FLOAT_EQ(Body(tiny)->getCcdMotionThreshold(), 0.001f);
	// A threshold of 0 is how Bullet marks a body without continuous detection.
	EXPECT_EQ(Body(off)->getCcdMotionThreshold(), 0.f);
}

TEST_F(PhysicsTest, EntryWithoutBodyIsKeptSilentAndSkipped) {
	Node bare = BodyNode(At(0, 1, 0), RBT_Dynamic, {});
	Node plain = scene.CreateNode("no rigid body");
	plain.SetTransform(scene.CreateTransform(Mat4::Identity));
	plain.SetCollision(0, scene.CreateSphereCollision(1, 1));
	CreateScene();
	EXPECT_TRUE(physics.NodeHasBody(bare));
	// An entry with a null body gives no warning even when a caller name is passed. Only a node
	// with no entry at all does, as checked at the end.
	EXPECT_EQ(physics.GetNodeBody(bare.ref, "NodeWake"), nullptr);
	EXPECT_FALSE(physics.NodeHasBody(plain));

	// A collision added later is not picked up by the scene walk; a node rebuild does.
	bare.SetCollision(0, scene.CreateSphereCollision(1, 1));
	// The walk passes over nodes that already have an entry, with or without a body, so the new
	// sphere is not seen. The frame after it shows that stepping and syncing cope with a null
	// body.
	CreateScene();
	EXPECT_EQ(Body(bare), nullptr);
	Frame();
	EXPECT_EQ(physics.world->getNumCollisionObjects(), 0);
	Create(bare);
	EXPECT_NE(Body(bare), nullptr);
	EXPECT_TRUE(TakeLog().empty());

	// The warning needs a caller name: the first lookup logs, the second, with a null name, is
	// silent. The message prints the reference as 0:7, the index last.
	EXPECT_EQ(physics.GetNodeBody(gen_ref{7, 0}, "NodeWake"), nullptr);
	EXPECT_EQ(physics.GetNodeBody(gen_ref{7, 0}, nullptr), nullptr);
	EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, "Node physics missing when calling NodeWake for NodeRef 0:7"}}));
}

TEST_F(PhysicsTest, CollisionPathsTakeTheBulletSuffixAfterPhysics) {
	const struct {
		const char *path, *opened;
	} cases[] = {
	    {"a.physics", "a.physics_bullet"},
	    {".physics", ".physics_bullet"},
	    {"a.phys", "a.phys"},
	    {"a.bullet", "a.bullet"},
	    {"a.physics.x", "a.physics.x"},
	};
	// "_bullet" is added only if the path ends in ".physics"; "a.physics.x" merely contains it and
	// stays as it is. Each case needs a different file name, because a failure is cached and a
	// repeated path would not be opened again.
	for (const auto &c : cases) {
		files.opened.clear();
		Create(BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateMeshCollision(c.path, 1)}));
		EXPECT_EQ(files.opened, std::vector<std::string>{c.opened}) << c.path;
		EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, std::string("Failed to load Bullet3 collision tree '") + c.opened + "'"}}));
	}
}

TEST_F(PhysicsTest, CollisionFilesAreOpenedOnceUntilClear) {
	files.files["rock.physics_bullet"] = qv_test::MeshTreeFile();
	files.files["empty.physics_bullet"] = qv_test::EmptyTreeFile();
	const std::string missing = "Failed to load Bullet3 collision tree 'm.physics_bullet'";

	// A missing file fails the node, with its primitive shapes; the failure is remembered.
	Node a = BodyNode(Mat4::Identity, RBT_Dynamic,
	                  {scene.CreateSphereCollision(1, 1), scene.CreateCubeCollision(1, 1, 1, 1), scene.CreateMeshCollision("m.physics", 1)});
	Node b = BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateMeshCollision("m.physics", 1)});
	CreateScene();
	EXPECT_EQ(Body(a), nullptr);
	EXPECT_EQ(Body(b), nullptr);
	EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, missing}}));
	// Rebuilding replaces the entry but still finds the remembered failure, so there is no second
	// open and no second warning.
	Create(a);
	EXPECT_EQ(files.opened, std::vector<std::string>{"m.physics_bullet"});
	EXPECT_EQ(files.closes, 1); // closed although the handle was not valid
	EXPECT_TRUE(TakeLog().empty());

	// A valid file is read once and its shape shared.
	Node c = BodyNode(Mat4::Identity, RBT_Static, {scene.CreateMeshCollision("rock.physics", 0)});
	Node d = BodyNode(At(9, 0, 0), RBT_Static, {scene.CreateMeshCollision("rock.physics", 0)});
	CreateScene();
	ASSERT_NE(Body(c), nullptr);
	ASSERT_NE(Body(d), nullptr);
	EXPECT_EQ(Child(Body(c), 0), Child(Body(d), 0));
	EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), "rock.physics_bullet"), 1);

	// A file without a shape: the error, then the warning.
	Node e = BodyNode(Mat4::Identity, RBT_Static, {scene.CreateMeshCollision("empty.physics_bullet", 0)});
	Create(e);
	EXPECT_EQ(Body(e), nullptr);
	const std::string empty = "Failed to load Bullet3 collision tree 'empty.physics_bullet'";
	EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Error, empty}, {LL_Warning, empty}}));

	// Bodies using a shared shape go one by one; the shape stays for the other.
	physics.NodeDestroyPhysics(c);
	Frame();
	EXPECT_NE(Body(d), nullptr);

	// Clear forgets bodies and files: the next creation opens them again.
	physics.Clear();
	EXPECT_TRUE(physics.nodes.empty());
	EXPECT_TRUE(physics.collision_tree_cache.empty());
	files.opened.clear();
	CreateScene();
	EXPECT_NE(Body(d), nullptr);
	// The missing file was forgotten as well, so it is tried again, once for both nodes that use
	// it, and fails again.
	EXPECT_EQ(Body(b), nullptr);
	EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), "rock.physics_bullet"), 1);
	EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), "m.physics_bullet"), 1);
}

TEST_F(PhysicsTest, SteppingCarriesTheRemainder) {
	Node cube = BodyNode(At(0, 5, 0), RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	CreateScene();
	// Bullet's substep count is not clamped by max_step (only the substeps run are), so the remainder stays
	// below one step.
	const struct {
		// Each row builds on the remainder of the one before, with 16 ms steps. 10 ms runs
		// nothing; 10 + 10 = 20 runs one and leaves 4; 4 + 40 = 44 runs two and leaves 12; 12 + 50
		// = 62 holds three steps but only two are run, and 62 - 48 = 14 is left. The time of the
		// third step is dropped. Alpha is the remainder over 16, so 14 gives 0.875.
		time_ns dt;
		int calls;
		time_ns remainder;
		float alpha;
	} steps[] = {
	    {10000000, 0, 10000000, 0.625f},
	    {10000000, 1, 4000000, 0.25f},
	    {40000000, 2, 12000000, 0.75f},
	    {50000000, 2, 14000000, 0.875f},
	};
	int calls = 0;
	physics.SceneBullet3Physics::SetPreTickCallback([&](SceneBullet3Physics &p, time_ns dt) {
		EXPECT_EQ(&p, &physics);
		EXPECT_EQ(dt, 16000000);
		++calls;
	});
	for (const auto &s : steps) {
		SCOPED_TRACE(s.dt);
		calls = 0;
		const Mat4 before = from_btTransform(Body(cube)->getWorldTransform());
		const auto previous = physics.previous_transforms;
		physics.StepSimulation(s.dt, 16000000, 2);
		EXPECT_EQ(calls, s.calls);
		EXPECT_EQ(physics.step_remainder, s.remainder);
		EXPECT_FLOAT_EQ(physics.alpha, s.alpha);
		if (s.calls == 0) {
			EXPECT_EQ(physics.previous_transforms, previous);
		} else {
			// The previous pose is the one from before the whole call, even when two substeps ran
			// in it. A call that runs no substep leaves the stored poses alone.
			EXPECT_EQ(physics.previous_transforms.at(cube.ref), before);
		}
	}
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PhysicsTest, StepOfZeroOrLessChangesNothing) {
	Node cube = BodyNode(At(0, 5, 0), RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	CreateScene();
	physics.StepSimulation(10000000, 16000000, 8);
	// A refused call must not add its 40 ms to the remainder: it stays at the 10 ms left by the
	// valid call, and alpha at 10/16 = 0.625.
	for (const time_ns step : {time_ns(0), time_ns(-16000000)}) {
		physics.StepSimulation(40000000, step, 8);
		EXPECT_EQ(physics.step_remainder, 10000000);
		EXPECT_FLOAT_EQ(physics.alpha, 0.625f);
		EXPECT_TRUE(Near(Body(cube)->getWorldTransform().getOrigin(), btVector3(0, 5, 0)));
		EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, "Physics step must be positive"}}));
	}
}

TEST_F(PhysicsTest, PreTickCallbackIsReplacedAndCleared) {
	std::vector<std::string> calls;
	const auto step = [&] {
		calls.clear();
		physics.StepSimulation(40000000, 16000000, 8);
	};
	physics.SetPreTickCallback([&](ScenePhysics &p, time_ns dt) {
		EXPECT_EQ(&p, &physics);
		calls.push_back("first " + std::to_string(dt));
	});
	step();
	EXPECT_EQ(calls, (std::vector<std::string>{"first 16000000", "first 16000000"}));

	physics.SetPreTickCallback([&](ScenePhysics &p, time_ns dt) {
		EXPECT_EQ(&p, &physics);
		calls.push_back("second " + std::to_string(dt));
	});
	step();
	EXPECT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0], "second 16000000");

	// Runs the callback directly with the given time, without stepping the world.
	physics.TriggerPreTickCallback(123);
	EXPECT_EQ(calls.back(), "second 123");

	// An empty callback removes the current one. Both stepping and a direct trigger must then do
	// nothing.
	physics.SetPreTickCallback(ScenePhysics::PreTickCallback{});
	step();
	physics.TriggerPreTickCallback(5);
	EXPECT_TRUE(calls.empty());
}

TEST_F(PhysicsTest, KinematicBodyFollowsTheNormalisedScene) {
	const Mat4 scaled = TransformationMat4(Vec3(1, 2, 3), Vec3(0, 0.5f, 0), Vec3(2, 2, 2));
	Node node = BodyNode(scaled, RBT_Kinematic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	Create(node);
	// At creation the body takes the node's world matrix with its scale of 2. The scale is removed
	// only by the first sync from the scene, checked next.
	EXPECT_EQ(from_btTransform(Body(node)->getWorldTransform()), node.ComputeWorld());

	physics.SyncTransformsFromScene(scene);
	EXPECT_TRUE(NearMat(from_btTransform(Body(node)->getWorldTransform()), Normalize(scaled)));
	node.GetTransform().SetPos(Vec3(4, 5, 6));
	scene.SetNodeWorldMatrix(node.ref, Mat4::Identity); // the scene's own matrix is not the source, nor written
	Frame();
	EXPECT_TRUE(Near(Body(node)->getWorldTransform().getOrigin(), btVector3(4, 5, 6)));
	EXPECT_EQ(scene.GetNodeWorldMatrix(node.ref), Mat4::Identity);
}

TEST_F(PhysicsTest, DynamicBodiesAreInterpolatedUnlessTeleported) {
	Node a = BodyNode(At(0, 5, 0), RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	Node b = BodyNode(At(5, 5, 0), RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	// Disabling the node does not keep its body from being created, stepped or written back.
	b.Disable();
	CreateScene();
	ASSERT_NE(Body(b), nullptr);
	for (int i = 0; i < 10; ++i)
		Frame(10000000, 8);

	// A teleported body is written back where it is after the step; the other between its last two steps.
	btTransform moved = Body(b)->getWorldTransform();
	moved.setOrigin(btVector3(20, 5, 0));
	Body(b)->setWorldTransform(moved);
	physics.teleported.push_back(b.ref);
	const Mat4 a_before = from_btTransform(Body(a)->getWorldTransform());
	physics.SyncTransformsFromScene(scene);
	// By now 120 ms have passed in steps of 16666667 ns: seven steps and 3333331 ns over, so alpha
	// is about 0.2. It must be above 0, or the interpolated pose would just equal the earlier one.
	physics.StepSimulation(20000000, 16666667, 8);
	ASSERT_GT(physics.alpha, 0.f);
	physics.SyncTransformsToScene(scene);
	EXPECT_TRUE(physics.teleported.empty());
	// With no previous pose left for the teleported body there is nothing to interpolate from, and
	// the scene gets its exact pose.
	EXPECT_FALSE(physics.previous_transforms.contains(b.ref));
	EXPECT_EQ(scene.GetNodeWorldMatrix(b.ref), from_btTransform(Body(b)->getWorldTransform()));
	EXPECT_NEAR(GetT(scene.GetNodeWorldMatrix(b.ref)).x, 20, 1e-4f);
	const Mat4 a_after = from_btTransform(Body(a)->getWorldTransform());
	EXPECT_TRUE(NearMat(scene.GetNodeWorldMatrix(a.ref), LerpAsOrthonormalBase(a_before, a_after, physics.alpha, false)));
	EXPECT_LT(GetT(a_after).y, GetT(a_before).y); // the disabled node fell too
	EXPECT_LT(GetT(scene.GetNodeWorldMatrix(b.ref)).y, 5.f);
}

TEST_F(PhysicsTest, RebuildingReplacesTheBodyAndKeepsTheNodeState) {
	Node node = BodyNode(At(0, 5, 0), RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	CreateScene();
	// 20 ms is more than one step of 16666667 ns, so a step runs and stores a previous pose; the
	// lookup below would throw without it.
	Frame(20000000);
	physics.tracked_nodes[node.ref] = CETM_EventAndContacts;
	const Mat4 previous = physics.previous_transforms.at(node.ref);
	btRigidBody *old = Body(node);

	node.SetCollision(0, scene.CreateSphereCollision(2, 3));
	Create(node);
	btRigidBody *body = Body(node);
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(Child(body, 0)->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
	// A count of 1 shows that the old body left the world when the new one was added.
	EXPECT_EQ(physics.world->getNumCollisionObjects(), 1);
	EXPECT_EQ(physics.world->getCollisionObjectArray()[0], body);
	EXPECT_EQ(physics.tracked_nodes.at(node.ref), CETM_EventAndContacts);
	EXPECT_EQ(physics.previous_transforms.at(node.ref), previous);
	(void)old;

	// Without a rigid body nothing happens, the body stays.
	node.RemoveRigidBody();
	Create(node);
	EXPECT_EQ(Body(node), body);
}

TEST_F(PhysicsTest, GarbageCollectRemovesTheEntriesOfDeadNodes) {
	Node keep = BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	Node gone = BodyNode(Mat4::Identity, RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	Node bare = BodyNode(Mat4::Identity, RBT_Dynamic, {});
	CreateScene();
	Frame(20000000);
	EXPECT_EQ(physics.GarbageCollect(scene), 0u);

	scene.DestroyNode(gone.ref);
	scene.DestroyNode(bare.ref);
	scene.GarbageCollect();
	// Counts entries, not bodies: the node without collisions has no body but still makes up one
	// of the two.
	EXPECT_EQ(physics.GarbageCollect(scene), 2u);
	EXPECT_EQ(physics.GarbageCollectResources(), 0u);
	EXPECT_FALSE(physics.NodeHasBody(gone));
	EXPECT_TRUE(physics.NodeHasBody(keep));
	EXPECT_EQ(physics.world->getNumCollisionObjects(), 1);
	EXPECT_TRUE(physics.previous_transforms.contains(gone.ref)); // left to the caller

	physics.NodeDestroyPhysics(keep);
	EXPECT_FALSE(physics.NodeHasBody(keep));
	EXPECT_EQ(physics.world->getNumCollisionObjects(), 0);
	// Destroying the physics of a node that has no entry must be harmless.
	physics.NodeDestroyPhysics(keep);
}

TEST_F(PhysicsTest, StartTransformKeepsScaleAndNodesWithoutTransformStartAtTheOrigin) {
	const Mat4 scaled = TransformationMat4(Vec3(1, 2, 3), Vec3(0.3f, 0, 0), Vec3(1, 2, 3));
	Node node = BodyNode(scaled, RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
	Node loose = scene.CreateNode("no transform");
	loose.SetRigidBody(scene.CreateRigidBody());
	loose.SetCollision(0, scene.CreateSphereCollision(1, 1));
	CreateScene();
	// Exact equality: the start pose is the node's world matrix with its scale of (1, 2, 3), not a
	// normalised one.
	EXPECT_EQ(from_btTransform(Body(node)->getWorldTransform()), node.ComputeWorld());
	EXPECT_TRUE(NearMat(node.ComputeWorld(), scaled));
	EXPECT_EQ(from_btTransform(Body(loose)->getWorldTransform()), Mat4::Identity);
}
