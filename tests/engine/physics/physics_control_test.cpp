// Body control, constraints, contacts, contact tests, ray casts and debug drawing on the real world: a unit box
// resting on a 20 x 1 x 20 floor whose top is at y = 0.
#include "physics_fixture.h"

#include "engine/physics/contacts.h"
#include "foundation/format.h"
#include "foundation/math/mat4.h"
#include "platform/kit/noop.h"
#include "support/shader_file.h"

#include <bgfx/bgfx.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>

using namespace qv;
using qv_test::LogLine;

namespace {

// Translation only, so a box placed with it stays aligned to the axes: At(0, 0.5f, 0) puts a unit
// box with its bottom at y = 0 and its top at y = 1, the heights the ray and contact tests count
// on.
Mat4 At(float x, float y, float z) { return TranslationMat4(Vec3(x, y, z)); }

// eps bounds the error on each axis by itself, not the distance between the points. Failures don't
// stop the test, so one call can report up to three axes.
void ExpectNear(const Vec3 &a, const Vec3 &b, float eps = 1e-3f) {
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

// The whole warning text, generation before index. The tests compare it exactly, so a change to
// the wording, or to the method name it carries, must be made on both sides.
std::string Missing(const char *name, gen_ref ref) {
	return format("Node physics missing when calling %1 for NodeRef %2:%3").arg(name).arg(ref.gen).arg(ref.idx).c_str();
}

struct RestingBox : qv_test::PhysicsTest {
	Node box, floor;

	// The box first: the pair cache puts the older proxy first, so the box is a manifold's first body.
	void SetUp() override {
		PhysicsTest::SetUp();
		// Mass 2 makes the inverse mass 0.5, which the velocities expected in
		// BodyControlActsOnTheBody are worked out from.
		box = Box(At(0, 0.5f, 0), RBT_Dynamic, 2);
		floor = BodyNode(At(0, -0.5f, 0), RBT_Static, {scene.CreateCubeCollision(20, 1, 20, 0)});
		CreateScene();
	}
	// Makes the node only. One added after SetUp has no body until the test calls Create on it,
	// and Body or Origin need that body.
	Node Box(const Mat4 &world, RigidBodyType type, float mass) {
		return BodyNode(world, type, {scene.CreateCubeCollision(1, 1, 1, mass)});
	}
	// A simulated second holds 60 frames, so the default settles for one second.
	void Settle(int frames = 60) {
		for (int i = 0; i < frames; ++i)
			Frame();
	}
	// Read from the body, not from the node's transform, so it shows what the simulation did. The
	// node must have a body.
	Vec3 Origin(const Node &node) { return from_btVector3(Body(node)->getWorldTransform().getOrigin()); }
};

// Exact and in order, with no tolerance: it fits two collections made without a step between them,
// where Bullet's stored points have not changed. The sizes are compared first because std::equal
// is given no end for b.
bool SameContacts(const std::vector<Contact> &a, const std::vector<Contact> &b) {
	return a.size() == b.size() &&
	       std::equal(a.begin(), a.end(), b.begin(), [](const Contact &x, const Contact &y) {
		       return x.P == y.P && x.N == y.N && x.d == y.d;
	       });
}

} // namespace

TEST_F(RestingBox, RaycastFirstHitFindsTheNearestBodyAndItsNode) {
	// From y = 10 down to the box's top at y = 1 is 9 units, the t expected below: t is a distance
	// in world units, not a fraction of the 20-unit ray.
	const RaycastOut down = physics.RaycastFirstHit(scene, {0, 10, 0}, {0, -10, 0});
	ExpectNear(down.P, {0, 1, 0});
	ExpectNear(down.N, {0, 1, 0});
	EXPECT_EQ(down.node.ref, box.ref);
	EXPECT_EQ(down.node.cell, scene.GetSceneRefCell());
	EXPECT_NEAR(down.t, 9, 1e-3f);

	// x = 9 is clear of the box, which ends at 0.5, but still over the floor, which ends at 10.
	const RaycastOut beside = physics.RaycastFirstHit(scene, {9, 10, 0}, {9, -10, 0});
	EXPECT_EQ(beside.node.ref, floor.ref);
	ExpectNear(beside.P, {9, 0, 0});
	EXPECT_NEAR(beside.t, 10, 1e-3f);

	// t runs along the ray, whatever its direction.
	const RaycastOut sideways = physics.RaycastFirstHit(scene, {-5, 0.5f, 0}, {5, 0.5f, 0});
	// The ray starts at x = -5 and meets the box's face at x = -0.5, hence t = 4.5.
	EXPECT_EQ(sideways.node.ref, box.ref);
	ExpectNear(sideways.N, {-1, 0, 0});
	EXPECT_NEAR(sideways.t, 4.5f, 1e-3f);

	// x = 50 is past the floor's edge. A miss is told by the null cell and invalid reference; P
	// and N are zero, and t is the largest float, so it compares as farther than any real hit.
	const RaycastOut miss = physics.RaycastFirstHit(scene, {50, 10, 0}, {50, -10, 0});
	EXPECT_EQ(miss.P, Vec3(0, 0, 0));
	EXPECT_EQ(miss.N, Vec3(0, 0, 0));
	EXPECT_EQ(miss.node.cell, nullptr);
	EXPECT_EQ(miss.node.ref, invalid_gen_ref);
	EXPECT_EQ(miss.t, std::numeric_limits<float>::max());
	EXPECT_EQ(miss.t, 3.4028235e38f);
	EXPECT_TRUE(physics.RaycastAllHits(scene, {50, 10, 0}, {50, -10, 0}).empty());

	// A ray of no length has no direction: any hit is at t 0.
	for (const Vec3 p : {Vec3(0, 0.5f, 0), Vec3(0, 1, 0), Vec3(9, 0, 0)}) {
		const RaycastOut at = physics.RaycastFirstHit(scene, p, p);
		// Whether such a ray hits at all is left open; only the t of a reported hit is fixed.
		// Dividing by the ray's zero length would give NaN here, which fails the comparison with
		// 0.
		if (at.node.cell) {
			EXPECT_EQ(at.t, 0.f);
		}
		for (const RaycastOut &hit : physics.RaycastAllHits(scene, p, p))
			EXPECT_EQ(hit.t, 0.f);
	}
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(RestingBox, RaycastAllHitsGivesEveryBodyOnTheRay) {
	// Stacked on the resting box, it fills y from 1 to 2, so the ray meets tops at 2, 1 and 0.
	Node top = Box(At(0, 1.5f, 0), RBT_Dynamic, 1);
	Create(top);
	struct Case {
		float end_y;
		std::vector<gen_ref> nodes;
	};
	// Ending at 0.25 the ray stops inside the resting box and never gets to the floor; ending at
	// -10 it passes through all three bodies.
	const Case cases[] = {{0.25f, {box.ref, top.ref}}, {-10, {box.ref, top.ref, floor.ref}}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.end_y);
		const std::vector<RaycastOut> hits = physics.RaycastAllHits(scene, {0, 10, 0}, {0, c.end_y, 0});
		std::vector<gen_ref> nodes;
		for (const RaycastOut &hit : hits) {
			nodes.push_back(hit.node.ref);
			EXPECT_EQ(hit.node.cell, scene.GetSceneRefCell());
			ExpectNear(hit.N, {0, 1, 0});
			// The ray goes straight down from y = 10, so the distance to a hit is 10 less its
			// height: 8 for the top box, 9 for the resting one, 10 for the floor.
			EXPECT_NEAR(hit.t, 10 - hit.P.y, 1e-3f);
			const float top_y = hit.node.ref == top.ref ? 2.f : hit.node.ref == box.ref ? 1.f : 0.f;
			EXPECT_NEAR(hit.P.y, top_y, 1e-3f);
		}
		// The order of the hits is not part of what is tested, so both lists are sorted before
		// they are compared.
		std::sort(nodes.begin(), nodes.end());
		std::vector<gen_ref> expected = c.nodes;
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(nodes, expected);
	}

	// A body whose node is gone is hit all the same, under the invalid reference.
	scene.DestroyNode(top.ref);
	// The top box's body is still in the world at y = 2, which makes t 10 - 2 = 8; without it the
	// ray would go on to the resting box at 9.
	const RaycastOut hit = physics.RaycastFirstHit(scene, {0, 10, 0}, {0, -10, 0});
	EXPECT_EQ(hit.node.ref, invalid_gen_ref);
	EXPECT_EQ(hit.node.cell, scene.GetSceneRefCell());
	EXPECT_NEAR(hit.t, 8, 1e-3f);
}

TEST_F(RestingBox, CollectedContactsComeUnderTheManifoldsFirstBody) {
	// Contacts are read from the manifolds the simulation steps leave, so the box must have been
	// resting for a while before there is anything to collect.
	Settle();
	NodePairContacts out;
	out[floor.ref][box.ref] = {Contact{}}; // emptied on every call

	// Only the floor is tracked here. The pair is filed under its first body, the box, so tracking
	// the second body alone yields nothing.
	physics.NodeStartTrackingCollisionEvents(floor.ref, CETM_EventAndContacts);
	physics.CollectCollisionEvents(scene, out);
	EXPECT_TRUE(out.empty()) << "the floor is the second body";

	physics.NodeStopTrackingCollisionEvents(floor.ref);
	// Stopping a node that is no longer tracked must do nothing, not even log; the check at the
	// end of the test would see a warning.
	physics.NodeStopTrackingCollisionEvents(floor.ref);
	physics.NodeStartTrackingCollisionEvents(box.ref, CETM_EventAndContacts);
	physics.CollectCollisionEvents(scene, out);
	ASSERT_EQ(out.size(), 1u);
	ASSERT_EQ(out.count(box.ref), 1u);
	ASSERT_EQ(out[box.ref].size(), 1u);
	// A copy, since later calls empty and refill out. The index operator would add an empty list
	// if the floor were missing, which the next check catches.
	const std::vector<Contact> points = out[box.ref][floor.ref];
	ASSERT_FALSE(points.empty());
	for (const Contact &c : points) {
		EXPECT_LE(c.d, 0.01f);
		EXPECT_NEAR(std::fabs(c.N.y), 1, 1e-3f);
		EXPECT_NEAR(c.P.y, 0, 0.02f);
	}

	// Both modes record the points.
	physics.NodeStartTrackingCollisionEvents(box.ref, CETM_EventOnly);
	// Starting again on a tracked node replaces its mode; no stop is needed in between.
	EXPECT_EQ(physics.tracked_nodes.at(box.ref), CETM_EventOnly);
	physics.CollectCollisionEvents(scene, out);
	EXPECT_TRUE(SameContacts(out[box.ref][floor.ref], points));

	// Queries over the map.
	EXPECT_EQ(GetNodeRefsInContact(box.ref, out), std::vector<gen_ref>{floor.ref});
	// The map is read one way only: the outer key is the first body. Asking for the floor finds
	// nothing although it touches the box, and swapping the pair in GetNodeRefPairContacts gives
	// an empty list too.
	EXPECT_TRUE(GetNodeRefsInContact(floor.ref, out).empty());
	const std::vector<Node> in_contact = GetNodesInContact(scene, box, out);
	ASSERT_EQ(in_contact.size(), 1u);
	EXPECT_EQ(in_contact[0].ref, floor.ref);
	EXPECT_EQ(in_contact[0].cell, scene.GetSceneRefCell());
	EXPECT_TRUE(SameContacts(GetNodeRefPairContacts(box.ref, floor.ref, out), points));
	EXPECT_TRUE(SameContacts(GetNodePairContacts(box, floor, out), points));
	EXPECT_TRUE(GetNodeRefPairContacts(floor.ref, box.ref, out).empty());
	EXPECT_TRUE(GetNodeRefPairContacts(box.ref, box.ref, out).empty());

	// The floor's node goes, its body stays until collection: the points sit under the invalid reference.
	const gen_ref floor_ref = floor.ref;
	scene.DestroyNode(floor_ref);
	physics.CollectCollisionEvents(scene, out);
	ASSERT_EQ(out[box.ref].size(), 1u);
	EXPECT_TRUE(SameContacts(out[box.ref][invalid_gen_ref], points));
	const std::vector<Node> gone = GetNodesInContact(scene, box, out);
	ASSERT_EQ(gone.size(), 1u);
	EXPECT_EQ(gone[0].ref, invalid_gen_ref);

	// An untracked first body records nothing; a tracked node that is gone neither.
	physics.NodeStopTrackingCollisionEvents(box.ref);
	physics.CollectCollisionEvents(scene, out);
	EXPECT_TRUE(out.empty());
	// Tracking is accepted again, but once the box's node is destroyed its contacts can no longer
	// be filed under it, so the result is empty even though the body still rests on the floor.
	physics.NodeStartTrackingCollisionEvents(box.ref, CETM_EventOnly);
	scene.DestroyNode(box.ref);
	physics.CollectCollisionEvents(scene, out);
	EXPECT_TRUE(out.empty());
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(RestingBox, NodeCollideWorldTestsTheNodeWhereAskedAndPutsItBack) {
	// Held as a copy, because the transform behind the reference is the very one the call moves
	// and has to restore.
	const btTransform saved = Body(box)->getWorldTransform();
	// With its centre at 0.2 the box's bottom is at -0.3, that is 0.3 deep in the floor.
	// Penetration counts as negative distance, so each point must be below -0.2.
	const NodePairContacts inside = physics.NodeCollideWorld(scene, box.ref, At(0, 0.2f, 0), 4);
	ASSERT_EQ(inside.size(), 1u);
	ASSERT_EQ(inside.count(box.ref), 1u);
	ASSERT_EQ(inside.at(box.ref).size(), 1u);
	const std::vector<Contact> &points = inside.at(box.ref).at(floor.ref);
	ASSERT_FALSE(points.empty());
	for (const Contact &c : points) {
		EXPECT_LT(c.d, -0.2f);
		EXPECT_NEAR(std::fabs(c.N.y), 1, 1e-3f);
	}
	EXPECT_EQ(Body(box)->getWorldTransform(), saved);

	// The floor tested against the box is keyed by the box, whichever side Bullet puts it on.
	const NodePairContacts from_floor = physics.NodeCollideWorld(floor, At(0, 0.2f, 0), 0);
	ASSERT_EQ(from_floor.count(floor.ref), 1u);
	EXPECT_EQ(from_floor.at(floor.ref).size(), 1u);
	EXPECT_EQ(from_floor.at(floor.ref).count(box.ref), 1u);

	const NodePairContacts far = physics.NodeCollideWorld(box, At(100, 100, 100), 4);
	// A node that touches nothing still gets its own entry with an empty map inside, so at() is
	// valid on the result. Without physics the whole result is empty.
	ASSERT_EQ(far.size(), 1u);
	EXPECT_TRUE(far.at(box.ref).empty());
	EXPECT_EQ(Body(box)->getWorldTransform(), saved);
	EXPECT_TRUE(TakeLog().empty());

	Node plain = scene.CreateNode("plain");
	EXPECT_TRUE(physics.NodeCollideWorld(plain, At(0, 0, 0), 4).empty());
	EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, Missing("NodeCollideWorld", plain.ref)}}));

	Node orphan;
	{
		// The scene is gone at the end of this block, leaving orphan with a node reference but no
		// living scene. That case and a default Node return empty without a warning, unlike a live
		// node that lacks physics.
		Scene other;
		orphan = other.CreateNode("orphan");
	}
	EXPECT_TRUE(physics.NodeCollideWorld(orphan, At(0, 0, 0), 4).empty());
	EXPECT_TRUE(physics.NodeCollideWorld(Node(), At(0, 0, 0), 4).empty());
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(RestingBox, BodyControlActsOnTheBody) {
	btRigidBody *body = Body(box);
	ASSERT_FLOAT_EQ(body->getInvMass(), 0.5f);
	const gen_ref b = box.ref;

	// An impulse of V less the current velocity, scaled by the inverse mass.
	physics.NodeSetLinearVelocity(b, {0, 5, 0});
	// The body is at rest, so the change is (5 - 0) * 0.5 = 2.5 and not the 5 asked for. Only with
	// an inverse mass of 1 would the two agree.
	ExpectNear(physics.NodeGetLinearVelocity(b), {0, 2.5f, 0}, 1e-6f);
	// Set exactly as given, whatever the mass. For the point one unit along x from the origin, w x
	// r is (0, 3, -2), so its velocity comes to (0, 5.5, -2).
	physics.NodeSetAngularVelocity(b, {1, 2, 3});
	EXPECT_EQ(physics.NodeGetAngularVelocity(b), Vec3(1, 2, 3));
	// v + w x (p - origin), the origin at (0, 0.5, 0).
	ExpectNear(physics.NodeGetPointVelocity(b, {1, 0.5f, 0}), Vec3(0, 2.5f, 0) + Cross(Vec3(1, 2, 3), Vec3(1, 0, 0)), 1e-5f);

	// Reset: at the transform, at rest, forces cleared, woken.
	physics.NodeAddForce(b, {1, 0, 0});
	// Put to sleep by force so that the reset has something to wake; the pending force and both
	// velocities above give it something to clear.
	body->forceActivationState(ISLAND_SLEEPING);
	physics.NodeResetWorld(b, At(1, 2, 3));
	EXPECT_EQ(physics.NodeGetLinearVelocity(b), Vec3(0, 0, 0));
	EXPECT_EQ(physics.NodeGetAngularVelocity(b), Vec3(0, 0, 0));
	EXPECT_EQ(from_btVector3(body->getTotalForce()), Vec3(0, 0, 0));
	EXPECT_EQ(body->getActivationState(), ACTIVE_TAG);
	EXPECT_EQ(Origin(box), Vec3(1, 2, 3));

	// An impulse at the centre only moves; off the centre it also turns.
	physics.NodeAddImpulse(b, {2, 0, 0});
	EXPECT_EQ(physics.NodeGetLinearVelocity(b), Vec3(1, 0, 0));
	EXPECT_EQ(physics.NodeGetAngularVelocity(b), Vec3(0, 0, 0));
	// Without this reset the next impulse would add to the velocity of 1 left by the last one.
	physics.NodeResetWorld(b, At(1, 2, 3));
	// The point is 0.5 above the centre: the lever (0, 0.5, 0) crossed with (2, 0, 0) gives (0, 0,
	// -1), so the spin is about -z alone. The linear part is 2 * 0.5 = 1, as for a push at the
	// centre.
	physics.NodeAddImpulse(b, {2, 0, 0}, {1, 2.5f, 3});
	EXPECT_EQ(physics.NodeGetLinearVelocity(b), Vec3(1, 0, 0));
	const Vec3 w = physics.NodeGetAngularVelocity(b);
	EXPECT_LT(w.z, -0.1f) << "a push above the centre turns about -z";
	EXPECT_EQ(w.x, 0.f);
	EXPECT_EQ(w.y, 0.f);
	physics.NodeResetWorld(b, At(1, 2, 3));
	physics.NodeAddTorqueImpulse(b, {0, 1, 0});
	EXPECT_GT(physics.NodeGetAngularVelocity(b).y, 0.f);

	// Forces and torques are accumulated for the next step; the lever is taken from the body's origin.
	physics.NodeResetWorld(b, At(1, 2, 3));
	physics.NodeAddForce(b, {0, 0, 4});
	physics.NodeAddForce(b, {0, 0, 1}, {2, 2, 3});
	physics.NodeAddTorque(b, {0, 0.5f, 0});
	EXPECT_EQ(from_btVector3(body->getTotalForce()), Vec3(0, 0, 5));
	// The lever is (2, 2, 3) - (1, 2, 3) = (1, 0, 0), which gives a torque of (0, -1, 0). With the
	// torque added directly the sum is (0, -0.5, 0); the force at the centre adds none.
	EXPECT_EQ(from_btVector3(body->getTotalTorque()), Cross(Vec3(1, 0, 0), Vec3(0, 0, 1)) + Vec3(0, 0.5f, 0));

	// Set after the sums above are checked, because Bullet scales forces and torques by these
	// factors as they are added: a z factor of 0.5 would have halved the total force.
	physics.NodeSetLinearFactor(b, {1, 0, 0.5f});
	physics.NodeSetAngularFactor(b, {0, 1, 0});
	EXPECT_EQ(physics.NodeGetLinearFactor(b), Vec3(1, 0, 0.5f));
	EXPECT_EQ(physics.NodeGetAngularFactor(b), Vec3(0, 1, 0));

	physics.NodeSetDeactivation(b, false);
	EXPECT_FALSE(physics.NodeGetDeactivation(b));
	EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);
	physics.NodeSetDeactivation(b, true);
	EXPECT_TRUE(physics.NodeGetDeactivation(b));
	EXPECT_EQ(body->getActivationState(), ACTIVE_TAG);
	// A body taken out of the simulation stays out.
	body->forceActivationState(DISABLE_SIMULATION);
	physics.NodeSetDeactivation(b, false);
	EXPECT_EQ(body->getActivationState(), DISABLE_SIMULATION);
	physics.NodeSetDeactivation(b, true);
	EXPECT_EQ(body->getActivationState(), DISABLE_SIMULATION);
	// Forced, since Bullet's plain setter refuses to leave DISABLE_SIMULATION and the wake below
	// would then be tested from the wrong state.
	body->forceActivationState(WANTS_DEACTIVATION);
	physics.NodeWake(b);
	EXPECT_EQ(body->getActivationState(), ACTIVE_TAG);

	physics.NodeTeleport(b, At(4, 5, 6));
	EXPECT_EQ(Origin(box), Vec3(4, 5, 6));
	EXPECT_EQ(physics.teleported, std::vector<gen_ref>{b});
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(RestingBox, BodyControlWithoutPhysicsWarnsNamingTheMember) {
	Node plain = scene.CreateNode("plain");
	const gen_ref p = plain.ref;
	const Vec3 v(1, 2, 3);
	const Mat4 m = At(1, 2, 3);
	// Each returns its default; a Vec3 result of the table must be zero.
	const std::pair<const char *, std::function<void()>> members[] = {
	    {"NodeWake", [&] { physics.NodeWake(p); }},
	    {"NodeSetDeactivation", [&] { physics.NodeSetDeactivation(p, false); }},
	    {"NodeGetDeactivation", [&] { EXPECT_TRUE(physics.NodeGetDeactivation(p)); }},
	    {"NodeIsSleeping", [&] { EXPECT_FALSE(physics.NodeIsSleeping(p)); }},
	    {"NodeResetWorld", [&] { physics.NodeResetWorld(p, m); }},
	    {"NodeTeleport", [&] { physics.NodeTeleport(p, m); }},
	    {"NodeAddForce", [&] { physics.NodeAddForce(p, v); }},
	    {"NodeAddForce", [&] { physics.NodeAddForce(p, v, v); }},
	    {"NodeAddImpulse", [&] { physics.NodeAddImpulse(p, v); }},
	    {"NodeAddImpulse", [&] { physics.NodeAddImpulse(p, v, v); }},
	    {"NodeAddTorque", [&] { physics.NodeAddTorque(p, v); }},
	    {"NodeAddTorqueImpulse", [&] { physics.NodeAddTorqueImpulse(p, v); }},
	    {"NodeGetPointVelocity", [&] { EXPECT_EQ(physics.NodeGetPointVelocity(p, v), Vec3(0, 0, 0)); }},
	    {"NodeGetLinearVelocity", [&] { EXPECT_EQ(physics.NodeGetLinearVelocity(p), Vec3(0, 0, 0)); }},
	    {"NodeSetLinearVelocity", [&] { physics.NodeSetLinearVelocity(p, v); }},
	    {"NodeGetAngularVelocity", [&] { EXPECT_EQ(physics.NodeGetAngularVelocity(p), Vec3(0, 0, 0)); }},
	    {"NodeSetAngularVelocity", [&] { physics.NodeSetAngularVelocity(p, v); }},
	    {"NodeGetLinearFactor", [&] { EXPECT_EQ(physics.NodeGetLinearFactor(p), Vec3(0, 0, 0)); }},
	    {"NodeSetLinearFactor", [&] { physics.NodeSetLinearFactor(p, v); }},
	    {"NodeGetAngularFactor", [&] { EXPECT_EQ(physics.NodeGetAngularFactor(p), Vec3(0, 0, 0)); }},
	    {"NodeSetAngularFactor", [&] { physics.NodeSetAngularFactor(p, v); }},
	};
	// Each call must log exactly one warning with its own name; the overloads of NodeAddForce and
	// NodeAddImpulse share theirs. Taking the log every round keeps one member's warning out of
	// the next comparison.
	for (const auto &[name, call] : members) {
		SCOPED_TRACE(name);
		call();
		EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, Missing(name, p)}}));
	}
	// A teleport that was refused must not be recorded either.
	EXPECT_TRUE(physics.teleported.empty());

	// An entry without a body is silent.
	Node empty = BodyNode(m, RBT_Dynamic, {});
	Create(empty);
	// True for the entry alone: this node was made without collision shapes, so there is no body
	// behind it. Getters must therefore check for the body as well and fall back to the same
	// defaults.
	ASSERT_TRUE(physics.NodeHasBody(empty));
	EXPECT_TRUE(physics.NodeGetDeactivation(empty.ref));
	EXPECT_EQ(physics.NodeGetLinearVelocity(empty.ref), Vec3(0, 0, 0));
	physics.NodeTeleport(empty.ref, m);
	EXPECT_TRUE(physics.teleported.empty());
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(RestingBox, RestingBodySleepsOnlyWithDeactivationOn) {
	// Set 5 units to the side so the boxes don't touch. Bullet puts touching dynamic bodies to
	// sleep as one island, so the box kept awake would otherwise keep the other awake too.
	Node awake = Box(At(5, 0.5f, 0), RBT_Dynamic, 1);
	Create(awake);
	physics.NodeSetDeactivation(awake.ref, false);
	// -1 means not yet asleep, as 0 is a valid frame. Only the first sleeping frame is kept.
	int slept_at = -1;
	for (int frame = 0; frame < 360; ++frame) {
		Frame();
		if (slept_at < 0 && physics.NodeIsSleeping(box.ref))
			slept_at = frame;
		ASSERT_FALSE(physics.NodeIsSleeping(awake.ref)) << frame;
	}
	EXPECT_GE(slept_at, 0) << "not asleep within 6 s";
	EXPECT_FALSE(physics.NodeGetDeactivation(awake.ref));
}

TEST_F(RestingBox, ConstraintHoldsABodyUntilRemoved) {
	Node plain = scene.CreateNode("plain");
	// The body is missing first on one side, then on the other. Either way the warning names the
	// node that lacks it, and no constraint may be left in the world.
	EXPECT_EQ(physics.Add6DofConstraint(plain.ref, box.ref, Mat4::Identity, Mat4::Identity), nullptr);
	EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, Missing("Add6DofConstraint", plain.ref)}}));
	EXPECT_EQ(physics.Add6DofConstraint(box.ref, plain.ref, Mat4::Identity, Mat4::Identity), nullptr);
	EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, Missing("Add6DofConstraint", plain.ref)}}));
	EXPECT_EQ(physics.world->getNumConstraints(), 0);

	// The hanging box's top (its anchor) held at the anchor under the static box.
	Node hanging = Box(At(0, 3, 0), RBT_Dynamic, 1);
	Node hook = Box(At(0, 5, 0), RBT_Static, 0);
	Create(hanging);
	Create(hook);
	// The anchors are local to each body: 3 + 1 on the hanging box and 5 - 1 on the hook both give
	// y = 4, so the link starts out satisfied and only has to hold against gravity.
	btGeneric6DofConstraint *link = physics.Add6DofConstraint(hanging.ref, hook.ref, At(0, 1, 0), At(0, -1, 0));
	ASSERT_NE(link, nullptr);
	EXPECT_EQ(physics.world->getNumConstraints(), 1);
	EXPECT_EQ(physics.world->getConstraint(0), link);
	EXPECT_TRUE(link->getUseLinearReferenceFrameA());
	Settle(120);
	const btVector3 anchor = Body(hanging)->getWorldTransform() * btVector3(0, 1, 0);
	EXPECT_LT((anchor - btVector3(0, 4, 0)).length(), 0.01f);

	// Bullet leaves a body asleep when its constraint goes.
	physics.Remove6DofConstraint(link);
	EXPECT_EQ(physics.world->getNumConstraints(), 0);
	physics.NodeWake(hanging.ref);
	Settle(30);
	// It hung at y = 3, so being half a unit lower shows that nothing holds it any more.
	EXPECT_LT(Origin(hanging).y, 2.5f);

	// Removed twice, or made by another physics object: nothing happens.
	physics.Remove6DofConstraint(link);
	ScenePhysics other;
	Node other_a = Box(At(10, 3, 0), RBT_Dynamic, 1), other_b = Box(At(10, 5, 0), RBT_Static, 0);
	// Created through other itself, as the bodies have to live in that object's world and not in
	// the fixture's.
	other.NodeCreatePhysics(other_a, g_data_reader, qv_test::PhysicsFiles::provider);
	other.NodeCreatePhysics(other_b, g_data_reader, qv_test::PhysicsFiles::provider);
	btGeneric6DofConstraint *foreign = other.Add6DofConstraint(other_a.ref, other_b.ref, Mat4::Identity, Mat4::Identity);
	ASSERT_NE(foreign, nullptr);
	physics.Remove6DofConstraint(foreign);
	physics.Remove6DofConstraint(nullptr);
	// The foreign link must survive in both the world and the set of the object that made it.
	EXPECT_EQ(other.world->getNumConstraints(), 1);
	EXPECT_EQ(other.constraints.size(), 1u);
	EXPECT_TRUE(TakeLog().empty());
	// What is still linked goes with its owner (the leak check sees the rest).
}

TEST_F(RestingBox, RemovingALinkedBodyRemovesItsConstraintsFirst) {
	struct Case {
		const char *what;
		std::function<void(Node &a, Node &b)> remove;
	};
	const Case cases[] = {
	    {"NodeDestroyPhysics", [&](Node &a, Node &) { physics.NodeDestroyPhysics(a); }},
	    {"NodeCreatePhysics", [&](Node &, Node &b) { Create(b); }},
	    {"GarbageCollect",
	     [&](Node &a, Node &) {
		     scene.DestroyNode(a.ref);
		     // One node was destroyed, so one entry is collected; its constraint has to go along
		     // with it.
		     EXPECT_EQ(physics.GarbageCollect(scene), 1u);
	     }},
	    {"ClearNodes", [&](Node &, Node &) { physics.ClearNodes(); }},
	    {"Clear", [&](Node &, Node &) { physics.Clear(); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Node a = Box(At(0, 3, 0), RBT_Dynamic, 1), b = Box(At(0, 5, 0), RBT_Dynamic, 1), c3 = Box(At(3, 5, 0), RBT_Static, 0);
		Create(a);
		Create(b);
		Create(c3);
		// The links form a chain a - b - c3, with a separate pair beside it. Both links have
		// matching anchors, (0, 4, 0) here and (0, 5, 0) for the next, so the closing frame isn't
		// disturbed by a violent correction.
		btGeneric6DofConstraint *ab = physics.Add6DofConstraint(a.ref, b.ref, At(0, 1, 0), At(0, -1, 0));
		btGeneric6DofConstraint *bc = physics.Add6DofConstraint(b.ref, c3.ref, Mat4::Identity, At(-3, 0, 0));
		btGeneric6DofConstraint *unrelated = physics.Add6DofConstraint(box.ref, floor.ref, Mat4::Identity, At(0, 1, 0));
		ASSERT_TRUE(ab && bc && unrelated);
		ASSERT_EQ(physics.world->getNumConstraints(), 3);
		// Matches both ClearNodes and Clear, which remove every body and so every constraint.
		const bool clears = std::string(c.what).starts_with("Clear");
		// b is in both links of the chain, so remaking its body drops ab and bc, while removing a
		// drops only ab.
		const bool touches_b = std::string(c.what) == "NodeCreatePhysics";
		c.remove(a, b);
		const std::set<btGeneric6DofConstraint *> left = clears       ? std::set<btGeneric6DofConstraint *>{}
		                                                 : touches_b ? std::set<btGeneric6DofConstraint *>{unrelated}
		                                                             : std::set<btGeneric6DofConstraint *>{bc, unrelated};
		EXPECT_EQ(physics.constraints, left);
		EXPECT_EQ(physics.world->getNumConstraints(), int(left.size()));
		// A constraint on a deleted body would be read by the solver here.
		Frame();
		// Walks the local copy, because each removal takes an element out of physics.constraints.
		// The next round expects exactly three constraints, so none may stay behind.
		for (btGeneric6DofConstraint *k : left)
			physics.Remove6DofConstraint(k);
		// The box and floor lost their bodies too, and the next round links them again.
		if (clears)
			CreateScene();
	}
	EXPECT_TRUE(TakeLog().empty());
}

namespace {

// The kit on the Noop back end, its recorder cleared.
struct KitUp {
	// The recorder is cleared before bgfx starts, so the frame read later holds only what this
	// test draws.
	KitUp() {
		kit::ResetNoopCaps();
		kit::ClearRecording();
		bgfx::Init init;
		init.type = bgfx::RendererType::Noop;
		init.resolution.width = 64;
		init.resolution.height = 64;
		ok = bgfx::init(init);
	}
	~KitUp() { bgfx::shutdown(); }
	bool ok = false;
};

bgfx::ProgramHandle LineProgram() {
	// bgfx::copy is needed because file is gone when the lambda returns, before bgfx has used the
	// bytes.
	auto shader = [](char kind, uint32_t in, uint32_t out) {
		const std::vector<uint8_t> file = qv_test::shader_file(kind, 11, in, out);
		return bgfx::createShader(bgfx::copy(file.data(), uint32_t(file.size())));
	};
	// The vertex shader's output value and the fragment shader's input value are both 2; bgfx
	// refuses to link a pair that disagrees. The final true hands the shaders to the program, so
	// destroying it frees them too.
	return bgfx::createProgram(shader('V', 1, 2), shader('F', 2, 3), true);
}

} // namespace

TEST_F(RestingBox, RenderCollisionDrawsEveryShapeAsOneLineList) {
	KitUp kit;
	ASSERT_TRUE(kit.ok);
	const bgfx::ProgramHandle program = LineProgram();
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Uint8, true)
	    .end();
	// Bullet colours a body by its activation state: red for the box that never sleeps, green for the static
	// floor, alpha as Bullet leaves it (0).
	physics.NodeSetDeactivation(box.ref, false);
	const uint8_t red[4] = {255, 0, 0, 0}, green[4] = {0, 255, 0, 0};

	// The second bit given here must not come out again: the draws are expected to carry the write
	// bits and the line list type alone.
	const RenderState state = {BGFX_STATE_WRITE_RGB | UINT64_C(0x0001000000000000), 0x01020304};
	physics.RenderCollision(3, layout, program, state, 77);
	// Drawn twice in one frame, differing only in depth, to show that the second call starts from
	// no lines and doesn't add to the first.
	physics.RenderCollision(3, layout, program, state, 78);
	// The draws only reach the back end, and so the recorder, once the frame is submitted.
	bgfx::frame();
	const kit::RecordedFrame *frame = kit::LastRecordedFrame();
	ASSERT_NE(frame, nullptr);
	ASSERT_EQ(frame->draws.size(), 2u);
	for (size_t i = 0; i < 2; ++i) {
		SCOPED_TRACE(i);
		const kit::RecordedDraw &d = frame->draws[i];
		EXPECT_EQ(d.view, 3);
		EXPECT_EQ(d.program.idx, program.idx);
		EXPECT_EQ(d.state, BGFX_STATE_WRITE_RGB | BGFX_STATE_PT_LINES);
		EXPECT_EQ(d.rgba, 0x01020304u);
		EXPECT_EQ(d.depth, 77u + i);
		ASSERT_EQ(d.stream_bytes.size(), 1u);
		// Two boxes of 12 edges, two vertices an edge, in the world's order.
		const std::vector<uint8_t> &bytes = d.stream_bytes[0];
		// 48 vertices of 16 bytes each, 12 for the position and 4 for the colour, make 768 bytes.
		ASSERT_EQ(bytes.size(), 2u * 12 * 2 * layout.getStride());
		for (size_t v = 0; v < bytes.size() / layout.getStride(); ++v) {
			const uint8_t *color = bytes.data() + v * layout.getStride() + 12;
			// The box was created first, so its 12 edges fill vertices 0 to 23 and the floor's
			// follow.
			EXPECT_EQ(std::memcmp(color, v < 24 ? red : green, 4), 0) << v;
		}
	}
	// Still 48 after two calls, not 96.
	EXPECT_EQ(physics.debug_draw->vertex_count, 2u * 12 * 2);
	EXPECT_EQ(physics.debug_draw->getDebugMode(), 6157);

	// Cleared lines keep their room.
	const size_t capacity = physics.debug_draw->vertices->GetCapacity();
	physics.debug_draw->clearLines();
	EXPECT_EQ(physics.debug_draw->vertices->GetCount(), 0u);
	EXPECT_EQ(physics.debug_draw->vertices->GetCapacity(), capacity);
	EXPECT_EQ(physics.debug_draw->vertex_count, 0u);
	// Destroyed by hand while bgfx is still up; kit shuts it down when the test returns.
	bgfx::destroy(program);
}
