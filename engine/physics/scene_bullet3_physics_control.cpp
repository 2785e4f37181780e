// Per-body control, constraints, collision events, contact tests, ray casts and debug drawing.
#include "engine/physics/scene_bullet3_physics.h"

#include "engine/scene/scene.h"

namespace qv {

namespace {

// The node of a Bullet object: its user index is the node's slot, joined with the slot's current generation.
gen_ref NodeRefOf(const Scene &scene, const btCollisionObject *object) {
	// A null object gives invalid_gen_ref. The signed user index is converted to the unsigned slot
	// number that the scene looks up.
	return object ? scene.GetNodeRefOfSlot(uint32_t(object->getUserIndex())) : invalid_gen_ref;
}

// A slot can be empty or out of use by the time Bullet reports an object, so handles from
// NodeRefOf go through this test where a live node is required.
bool IsLive(const Scene &scene, gen_ref ref) { return scene.IsValidNodeRef(ref); }

Contact ContactOf(const btManifoldPoint &point) {
	return {from_btVector3(point.getPositionWorldOnB()), from_btVector3(point.m_normalWorldOnB), point.getDistance()};
}

RaycastOut HitOf(const Scene &scene, const Vec3 &p0, const Vec3 &p1, const btVector3 &point, const btVector3 &normal,
                 const btCollisionObject *object) {
	RaycastOut hit;
	hit.N = from_btVector3(normal);
	hit.node = Node(scene.GetSceneRefCell(), NodeRefOf(scene, object));
	hit.P = from_btVector3(point);
	// The offset from p0 is projected on the unit direction, so t is a length and not Bullet's 0
	// to 1 fraction. With p0 at the origin, p1 at (10, 0, 0) and a hit at (4, 0, 0), t is 4, not
	// 0.4.
	hit.t = Dot(hit.P - p0, Normalize(p1 - p0));
	return hit;
}

// Bullet's hit semantics; every group and mask bit set.
struct ClosestRayResultWithTriangleIndexCallback : btCollisionWorld::ClosestRayResultCallback {
	ClosestRayResultWithTriangleIndexCallback(const btVector3 &from, const btVector3 &to)
	    : ClosestRayResultCallback(from, to) {
		// Bullet's constructor puts the ray in the default group only, so a body whose mask leaves
		// that group out would be missed. With all bits set on both sides, the group no longer
		// decides.
		m_collisionFilterGroup = -1;
		m_collisionFilterMask = -1;
	}
};

struct AllRayResultWithTriangleIndexCallback : btCollisionWorld::AllHitsRayResultCallback {
	AllRayResultWithTriangleIndexCallback(const btVector3 &from, const btVector3 &to) : AllHitsRayResultCallback(from, to) {
		m_collisionFilterGroup = -1;
		m_collisionFilterMask = -1;
	}
};

} // namespace

// The false argument means no forcing: Bullet leaves static and kinematic bodies as they are. A
// body in DISABLE_DEACTIVATION also keeps that state, so waking does not undo NodeSetDeactivation.
void SceneBullet3Physics::NodeWake(gen_ref node) const {
	if (btRigidBody *body = GetNodeBody(node, "NodeWake"))
		body->activate(false);
}

void SceneBullet3Physics::NodeSetDeactivation(gen_ref node, bool enable) const {
	btRigidBody *body = GetNodeBody(node, "NodeSetDeactivation");
	if (!body)
		return;
	const int state = body->getActivationState();
	// Enabling acts only on a body that had deactivation disabled, so one that is already asleep
	// stays asleep. Disabling leaves a body in DISABLE_SIMULATION untouched, as the new state
	// would put it back into the simulation.
	if (enable ? state == DISABLE_DEACTIVATION : state != DISABLE_SIMULATION) {
		// The state has to be forced because setActivationState refuses to leave
		// DISABLE_DEACTIVATION. The timer is reset so that idle time counted earlier does not send
		// the body to sleep early.
		body->forceActivationState(enable ? ACTIVE_TAG : DISABLE_DEACTIVATION);
		body->setDeactivationTime(0.f);
	}
}

bool SceneBullet3Physics::NodeGetDeactivation(gen_ref node) const {
	const btRigidBody *body = GetNodeBody(node, "NodeGetDeactivation");
	return !body || body->getActivationState() != DISABLE_DEACTIVATION;
}

bool SceneBullet3Physics::NodeIsSleeping(gen_ref node) const {
	const btRigidBody *body = GetNodeBody(node, "NodeIsSleeping");
	// A body that Bullet has only marked as wanting deactivation still counts as awake.
	return body && body->getActivationState() == ISLAND_SLEEPING;
}

// Velocities and the forces gathered since the last step are cleared along with the move;
// otherwise the next step would carry the old motion on from the new place.
void SceneBullet3Physics::NodeResetWorld(gen_ref node, const Mat4 &world) const {
	btRigidBody *body = GetNodeBody(node, "NodeResetWorld");
	if (!body)
		return;
	body->setWorldTransform(to_btTransform(world));
	body->setLinearVelocity(btVector3(0.f, 0.f, 0.f));
	body->setAngularVelocity(btVector3(0.f, 0.f, 0.f));
	body->clearForces();
	body->activate(false);
}

// Unlike NodeResetWorld, this keeps the velocities and pending forces and does not wake the body:
// a moving body goes on moving from the new place.
void SceneBullet3Physics::NodeTeleport(gen_ref node, const Mat4 &world) {
	btRigidBody *body = GetNodeBody(node, "NodeTeleport");
	if (!body)
		return;
	body->setWorldTransform(to_btTransform(world));
	// The list may hold a node more than once, since each teleport appends without looking for an
	// earlier entry.
	teleported.push_back(node);
}

// Bullet adds the force to a running total, scaled by the linear factor, and uses it at the next
// step. Adding a force, torque or impulse does not wake a sleeping body; call NodeWake first where
// it may be asleep.
void SceneBullet3Physics::NodeAddForce(gen_ref node, const Vec3 &F) {
	if (btRigidBody *body = GetNodeBody(node, "NodeAddForce"))
		body->applyCentralForce(to_btVector3(F));
}

void SceneBullet3Physics::NodeAddForce(gen_ref node, const Vec3 &F, const Vec3 &world_pos) {
	// Bullet wants the point as an arm from the centre of mass in world axes, hence the
	// subtraction. For a body at (1, 0, 0) and a point at (1, 2, 0) the arm is (0, 2, 0), and a
	// force of (0, 0, 3) adds a torque of (6, 0, 0).
	if (btRigidBody *body = GetNodeBody(node, "NodeAddForce"))
		body->applyForce(to_btVector3(F), to_btVector3(world_pos) - body->getWorldTransform().getOrigin());
}

// The vector is applied as an impulse, so the velocity changes at once by the vector times the
// inverse mass and the linear factor: (4, 0, 0) on a body of mass 2 with factors of 1 adds (2, 0,
// 0).
void SceneBullet3Physics::NodeAddImpulse(gen_ref node, const Vec3 &dt_velocity) {
	if (btRigidBody *body = GetNodeBody(node, "NodeAddImpulse"))
		body->applyCentralImpulse(to_btVector3(dt_velocity));
}

void SceneBullet3Physics::NodeAddImpulse(gen_ref node, const Vec3 &dt_velocity, const Vec3 &world_pos) {
	// The arm is formed as in NodeAddForce; an impulse off the centre changes the angular velocity
	// as well as the linear one.
	if (btRigidBody *body = GetNodeBody(node, "NodeAddImpulse"))
		body->applyImpulse(to_btVector3(dt_velocity), to_btVector3(world_pos) - body->getWorldTransform().getOrigin());
}

// The torque is in world axes and accumulates until the next step, like a force.
void SceneBullet3Physics::NodeAddTorque(gen_ref node, const Vec3 &T) {
	if (btRigidBody *body = GetNodeBody(node, "NodeAddTorque"))
		body->applyTorque(to_btVector3(T));
}

// This takes effect at once, through the inverse inertia and the angular factor, where
// NodeAddTorque waits for the step.
void SceneBullet3Physics::NodeAddTorqueImpulse(gen_ref node, const Vec3 &dt_angular_velocity) {
	if (btRigidBody *body = GetNodeBody(node, "NodeAddTorqueImpulse"))
		body->applyTorqueImpulse(to_btVector3(dt_angular_velocity));
}

Vec3 SceneBullet3Physics::NodeGetPointVelocity(gen_ref node, const Vec3 &world_pos) const {
	const btRigidBody *body = GetNodeBody(node, "NodeGetPointVelocity");
	if (!body)
		return {};
	// Despite its name, the Bullet call takes a world-axis arm from the centre of mass and returns
	// the linear velocity plus angular velocity cross arm. Linear (1, 0, 0), angular (0, 0, 2) and
	// arm (0, 1, 0) give (-1, 0, 0).
	return from_btVector3(body->getVelocityInLocalPoint(to_btVector3(world_pos) - body->getWorldTransform().getOrigin()));
}

Vec3 SceneBullet3Physics::NodeGetLinearVelocity(gen_ref node) const {
	const btRigidBody *body = GetNodeBody(node, "NodeGetLinearVelocity");
	return body ? from_btVector3(body->getLinearVelocity()) : Vec3();
}

void SceneBullet3Physics::NodeSetLinearVelocity(gen_ref node, const Vec3 &V) {
	if (btRigidBody *body = GetNodeBody(node, "NodeSetLinearVelocity"))
		body->applyCentralImpulse(to_btVector3(V) - body->getLinearVelocity());
}

Vec3 SceneBullet3Physics::NodeGetAngularVelocity(gen_ref node) const {
	const btRigidBody *body = GetNodeBody(node, "NodeGetAngularVelocity");
	return body ? from_btVector3(body->getAngularVelocity()) : Vec3();
}

// The value is assigned directly, so neither inertia nor the angular factor scales it.
void SceneBullet3Physics::NodeSetAngularVelocity(gen_ref node, const Vec3 &W) {
	if (btRigidBody *body = GetNodeBody(node, "NodeSetAngularVelocity"))
		body->setAngularVelocity(to_btVector3(W));
}

Vec3 SceneBullet3Physics::NodeGetLinearFactor(gen_ref node) const {
	const btRigidBody *body = GetNodeBody(node, "NodeGetLinearFactor");
	return body ? from_btVector3(body->getLinearFactor()) : Vec3();
}

// The factor scales later forces and impulses per world axis: (1, 0, 1) keeps them from moving the
// body along Y. Velocity it already has on that axis is not removed.
void SceneBullet3Physics::NodeSetLinearFactor(gen_ref node, const Vec3 &k) {
	if (btRigidBody *body = GetNodeBody(node, "NodeSetLinearFactor"))
		body->setLinearFactor(to_btVector3(k));
}

Vec3 SceneBullet3Physics::NodeGetAngularFactor(gen_ref node) const {
	const btRigidBody *body = GetNodeBody(node, "NodeGetAngularFactor");
	return body ? from_btVector3(body->getAngularFactor()) : Vec3();
}

// A zero component blocks torque about that world axis: (0, 1, 0) lets torques turn the body about
// Y only. Existing spin is left as it is.
void SceneBullet3Physics::NodeSetAngularFactor(gen_ref node, const Vec3 &k) {
	if (btRigidBody *body = GetNodeBody(node, "NodeSetAngularFactor"))
		body->setAngularFactor(to_btVector3(k));
}

btGeneric6DofConstraint *SceneBullet3Physics::Add6DofConstraint(const gen_ref &nodeA, const gen_ref &nodeB,
                                                                const Mat4 &anchorALocal,
                                                                const Mat4 &anchorBInLocalSpaceA) {
	// Both bodies are looked up before anything is allocated, so a failure on either side leaves
	// nothing to undo.
	btRigidBody *bodyA = GetNodeBody(nodeA, "Add6DofConstraint");
	if (!bodyA)
		return nullptr;
	btRigidBody *bodyB = GetNodeBody(nodeB, "Add6DofConstraint");
	if (!bodyB)
		return nullptr;
	// The last argument makes Bullet measure the linear limits in the frame of body A.
	auto *constraint = new btGeneric6DofConstraint(*bodyA, *bodyB, to_btTransform(anchorALocal),
	                                               to_btTransform(anchorBInLocalSpaceA), true);
	// Passing false keeps collisions between the two linked bodies enabled.
	world->addConstraint(constraint, false);
	// Membership in this set is what marks the pointer as ours; without it Remove6DofConstraint
	// would ignore the constraint.
	constraints.insert(constraint);
	return constraint;
}

void SceneBullet3Physics::Remove6DofConstraint(btGeneric6DofConstraint *constraint6Dof) {
	// Searched by address: a pointer not in the set is never dereferenced.
	if (constraints.contains(constraint6Dof))
		DestroyConstraint(constraint6Dof);
}

// Neither a body nor a live node is required here, as CollectCollisionEvents tests liveness when
// it reads. Calling again for the same node replaces its mode.
void SceneBullet3Physics::NodeStartTrackingCollisionEvents(gen_ref node, CollisionEventTrackingMode mode) {
	tracked_nodes[node] = mode;
}

void SceneBullet3Physics::NodeStopTrackingCollisionEvents(gen_ref node) { tracked_nodes.erase(node); }

// This reads the manifolds that the last collision detection left in the dispatcher and runs no
// test of its own, so it belongs after a step.
void SceneBullet3Physics::CollectCollisionEvents(const Scene &scene, NodePairContacts &out) const {
	out.clear();
	btDispatcher *manifold_dispatcher = world->getDispatcher();
	const int count = manifold_dispatcher->getNumManifolds();
	btPersistentManifold **manifolds = count > 0 ? manifold_dispatcher->getInternalManifoldPointer() : nullptr;
	for (int i = 0; i < count; ++i) {
		const btPersistentManifold *manifold = manifolds[i];
		// Bullet keeps a manifold while two bodies are merely close. Skipping those without points
		// avoids an empty entry that would look like a contact.
		if (!manifold || manifold->getNumContacts() == 0)
			continue;
		const gen_ref a = NodeRefOf(scene, manifold->getBody0());
		if (!IsLive(scene, a) || !tracked_nodes.contains(a))
			continue;
		// Manifolds of the same ordered pair append to one list, so the reserve counts from what
		// is already there: 4 points held and 3 new ones reserve 7.
		std::vector<Contact> &list = out[a][NodeRefOf(scene, manifold->getBody1())];
		const int points = manifold->getNumContacts();
		list.reserve(list.size() + size_t(points));
		for (int j = 0; j < points; ++j)
			list.push_back(ContactOf(manifold->getContactPoint(j)));
	}
}

btScalar NodeCollideWorldCallback::addSingleResult(btManifoldPoint &cp, const btCollisionObjectWrapper *colObj0Wrap,
                                                   int, int, const btCollisionObjectWrapper *colObj1Wrap, int, int) {
	const gen_ref a = NodeRefOf(scene, colObj0Wrap->getCollisionObject());
	const gen_ref b = NodeRefOf(scene, colObj1Wrap->getCollisionObject());
	// The tested node can arrive as either object, so the points are filed under whichever of the
	// two is not it.
	if (IsLive(scene, a) && IsLive(scene, b))
		contacts[a == node ? b : a].push_back(ContactOf(cp));
	// contactTest does not use the returned value.
	return 0.f;
}

NodePairContacts SceneBullet3Physics::NodeCollideWorld(const Scene &scene, gen_ref node, const Mat4 &world_matrix,
                                                       int) const {
	btRigidBody *body = GetNodeBody(node, "NodeCollideWorld");
	if (!body)
		return {};
	// The real body is moved for the test, so every path after this point must reach the restoring
	// call below, or the simulation would go on from the test position.
	const btTransform saved = body->getWorldTransform();
	body->setWorldTransform(to_btTransform(world_matrix));
	NodeCollideWorldCallback callback(scene, node);
	// contactTest works out the bounds from the body's current transform, so the broadphase needs
	// no update for the temporary move. It runs the callback before returning, which makes the
	// contacts complete here.
	world->contactTest(body, callback);
	body->setWorldTransform(saved);
	// A body that touches nothing still gives an entry for the node, holding an empty map; a
	// missing body gives an empty outer map.
	return {{node, std::move(callback.contacts)}};
}

NodePairContacts SceneBullet3Physics::NodeCollideWorld(const Node &node, const Mat4 &world_matrix,
                                                       int max_contact) const {
	const Scene *scene = node.scene();
	return scene ? NodeCollideWorld(*scene, node.ref, world_matrix, max_contact) : NodePairContacts{};
}

RaycastOut SceneBullet3Physics::RaycastFirstHit(const Scene &scene, const Vec3 &p0, const Vec3 &p1) const {
	const btVector3 from = to_btVector3(p0), to = to_btVector3(p1);
	ClosestRayResultWithTriangleIndexCallback callback(from, to);
	world->rayTest(from, to, callback);
	// A miss returns a default RaycastOut, without going through HitOf.
	if (!callback.hasHit())
		return {};
	return HitOf(scene, p0, p1, callback.m_hitPointWorld, callback.m_hitNormalWorld, callback.m_collisionObject);
}

// The hits are not sorted by distance: a caller that needs them in order along the ray must sort
// by t. A miss gives an empty vector.
std::vector<RaycastOut> SceneBullet3Physics::RaycastAllHits(const Scene &scene, const Vec3 &p0, const Vec3 &p1) const {
	const btVector3 from = to_btVector3(p0), to = to_btVector3(p1);
	AllRayResultWithTriangleIndexCallback callback(from, to);
	world->rayTest(from, to, callback);
	std::vector<RaycastOut> hits;
	if (!callback.hasHit())
		return hits;
	const int count = callback.m_collisionObjects.size();
	hits.reserve(size_t(count));
	// Bullet fills points, normals and objects as parallel arrays, so one index describes one hit.
	for (int i = 0; i < count; ++i)
		hits.push_back(HitOf(scene, p0, p1, callback.m_hitPointWorld[i], callback.m_hitNormalWorld[i],
		                     callback.m_collisionObjects[i]));
	return hits;
}

void SceneBullet3Physics::RenderCollision(uint16_t view_id, const bgfx::VertexLayout &vtx_layout,
                                          bgfx::ProgramHandle prg, RenderState render_state, uint32_t depth) {
	// The drawer is kept between calls, so its view, program, state and depth are replaced each
	// time. All of it must be set before debugDrawWorld, which calls the drawer back, and the new
	// vertex buffer keeps lines of an earlier call out of this one.
	Bullet3DebugDraw &drawer = *debug_draw;
	drawer.view_id = view_id;
	drawer.vtx_layout = vtx_layout;
	drawer.prg = prg;
	drawer.render_state = render_state;
	drawer.depth = depth;
	drawer.vertices = std::make_unique<Vertices>(vtx_layout, 512);
	world->debugDrawWorld();
}

} // namespace qv
