/*
 * Checks rigid bodies: their defaults, the packing of damping, friction and restitution, dead
 * references and the node queries by component. The fractions are kept as one byte q and read back
 * as q / 255, so what is read can differ slightly from what was set. A RigidBody handle forwards
 * to the scene's members, so both ways give the same value and the same warning; once the scene is
 * gone the handle answers with fallback values and a warning of its own.
 */
#include "scene_fixture.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

using RigidBodyTest = SceneTest;

using FractionSetter = void (RigidBody::*)(float);
using FractionGetter = float (RigidBody::*)() const;

} // namespace

TEST_F(RigidBodyTest, DefaultsAndTheUnitFractionEncoding) {
	const RigidBody fresh = scene.CreateRigidBody();
	EXPECT_TRUE(fresh.IsValid());
	EXPECT_EQ(fresh.cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(fresh.GetType(), RBT_Dynamic);
	EXPECT_EQ(fresh.GetLinearDamping(), 0.f);
	EXPECT_EQ(fresh.GetAngularDamping(), 0.f);
	EXPECT_EQ(fresh.GetRestitution(), 0.f);
	EXPECT_EQ(fresh.GetRollingFriction(), 0.f);
	EXPECT_EQ(fresh.GetFriction(), 128.f / 255.f);
	EXPECT_FLOAT_EQ(fresh.GetFriction(), 0.5019608f);
	EXPECT_FALSE(fresh.GetContinuousCollisionDetection());

	const float inf = std::numeric_limits<float>::infinity();
	const struct {
		const char *what;
		FractionSetter set;
		FractionGetter get;
		// Clamped to 0..1, scaled by 255 and rounded: 0.3 gives 76.5 and so 77, 0.5 gives 127.5
		// and so 128, 0.49 / 255 gives 0.49 and so 0. NaN takes the lower bound, 0.
		float value;
		float read; // q / 255
	} cases[] = {
	    {"friction 0.3", &RigidBody::SetFriction, &RigidBody::GetFriction, 0.3f, 77.f / 255.f},
	    {"half rounds away from zero", &RigidBody::SetAngularDamping, &RigidBody::GetAngularDamping, 0.5f,
	     128.f / 255.f},
	    {"above 1", &RigidBody::SetLinearDamping, &RigidBody::GetLinearDamping, 2.f, 1.f},
	    {"below 0", &RigidBody::SetRestitution, &RigidBody::GetRestitution, -1.f, 0.f},
	    {"NaN", &RigidBody::SetRestitution, &RigidBody::GetRestitution, std::nanf(""), 0.f},
	    {"NaN friction", &RigidBody::SetFriction, &RigidBody::GetFriction, std::nanf(""), 0.f},
	    {"infinity", &RigidBody::SetRollingFriction, &RigidBody::GetRollingFriction, inf, 1.f},
	    {"minus infinity", &RigidBody::SetFriction, &RigidBody::GetFriction, -inf, 0.f},
	    {"one step", &RigidBody::SetRollingFriction, &RigidBody::GetRollingFriction, 1.f / 255.f, 1.f / 255.f},
	    {"just under a half step", &RigidBody::SetLinearDamping, &RigidBody::GetLinearDamping, 0.49f / 255.f, 0.f},
	};
	for (const auto &c : cases) {
		RigidBody body = scene.CreateRigidBody();
		(body.*c.set)(c.value);
		// An exact comparison holds because both sides are the same byte value divided by 255.
		EXPECT_EQ((body.*c.get)(), c.read) << c.what;
	}

	RigidBody body = scene.CreateRigidBody();
	body.SetContinuousCollisionDetection(true);
	body.SetType(RBT_Kinematic);
	EXPECT_TRUE(scene.GetRigidBodyContinuousCollisionDetection(body.ref));
	EXPECT_EQ(scene.GetRigidBodyType(body.ref), RBT_Kinematic);
	scene.SetRigidBodyFriction(body.ref, 0.3f);
	scene.SetRigidBodyLinearDamping(body.ref, 0.2f);
	EXPECT_EQ(body.GetFriction(), 77.f / 255.f);
	EXPECT_EQ(scene.GetRigidBodyLinearDamping(body.ref), 51.f / 255.f);
	EXPECT_EQ(scene.GetRigidBodyAngularDamping(body.ref), 0.f); // the other fields keep their bytes
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(RigidBodyTest, StaleAndOrphanedUse) {
	RigidBody body = scene.CreateRigidBody();
	// Values unlike the defaults, so that a later read of this record through the stale handle or
	// the reused slot would show.
	body.SetLinearDamping(1.f);
	body.SetFriction(1.f);
	scene.DestroyRigidBody(body.ref);
	scene.DestroyRigidBody(body.ref); // stale: nothing, silently
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(body.IsValid());

	// The scene members and the handle (which forwards) give the same values and the scene's warning.
	EXPECT_EQ(scene.GetRigidBodyFriction(body.ref), 0.5f);
	EXPECT_EQ(scene.GetRigidBodyLinearDamping(body.ref), 0.f);
	EXPECT_EQ(scene.GetRigidBodyType(body.ref), RBT_Dynamic);
	EXPECT_FALSE(scene.GetRigidBodyContinuousCollisionDetection(body.ref));
	scene.SetRigidBodyRestitution(body.ref, 1.f);
	EXPECT_EQ(body.GetFriction(), 0.5f);
	EXPECT_EQ(body.GetLinearDamping(), 0.f);
	body.SetContinuousCollisionDetection(true);
	// Five calls on the scene and three through the handle, one warning each, so forwarding does
	// not double it.
	EXPECT_EQ(TakeWarnings(), Warnings(8, "Invalid rigid body"));

	// A stale reference to a reused slot neither reads nor destroys the new body there.
	const RigidBody reused = scene.CreateRigidBody();
	ASSERT_EQ(reused.ref.idx, body.ref.idx);
	scene.DestroyRigidBody(body.ref);
	EXPECT_TRUE(reused.IsValid());
	EXPECT_EQ(reused.GetLinearDamping(), 0.f);
	EXPECT_TRUE(TakeWarnings().empty());

	auto owned = std::make_unique<Scene>();
	RigidBody orphan = owned->CreateRigidBody();
	orphan.SetFriction(0.f);
	owned.reset();
	EXPECT_FALSE(orphan.IsValid());
	EXPECT_EQ(orphan.GetFriction(), 0.5f);
	EXPECT_EQ(orphan.GetRestitution(), 0.f);
	EXPECT_EQ(orphan.GetType(), RBT_Dynamic);
	EXPECT_FALSE(orphan.GetContinuousCollisionDetection());
	orphan.SetType(RBT_Static);
	// A default handle has no scene at all and is treated like an orphan, which makes it the sixth
	// warning.
	EXPECT_EQ(RigidBody().GetAngularDamping(), 0.f);
	EXPECT_EQ(TakeWarnings(), Warnings(6, "Orphaned rigidBody component"));
}

TEST_F(RigidBodyTest, NodesWithALiveBody) {
	auto with_body = [&](const char *name, uint32_t flags) {
		const Node node = scene.CreateNode(name);
		scene.SetNodeFlags(node.ref, flags);
		scene.SetNodeRigidBody(node.ref, scene.CreateRigidBody().ref);
		return node.ref;
	};
	const gen_ref plain = with_body("plain", 0);
	const gen_ref instantiated = with_body("instantiated", NF_Instantiated);
	const gen_ref disabled = with_body("disabled", NF_Disabled);
	const gen_ref destroyed = with_body("destroyed", 0);
	// The node itself stays alive; with its body gone it must drop out of both queries below.
	scene.DestroyRigidBody(scene.GetNodeRigidBodyRef(destroyed));
	scene.CreateNode("none");

	auto refs = [](const std::vector<Node> &nodes) {
		std::vector<gen_ref> out;
		for (const Node &n : nodes)
			out.push_back(n.ref);
		return out;
	};
	// Instantiated nodes are left out here and included by the query for all nodes; being disabled
	// does not exclude a node from either. Both results come in creation order.
	EXPECT_EQ(refs(scene.GetNodesWithComponent(NCI_RigidBody)), (std::vector<gen_ref>{plain, disabled}));
	EXPECT_EQ(refs(scene.GetAllNodesWithComponent(NCI_RigidBody)),
	          (std::vector<gen_ref>{plain, instantiated, disabled}));
	EXPECT_TRUE(TakeWarnings().empty());
}
