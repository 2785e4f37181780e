// The physics world as scripts see it: members the engine keys by node reference take the script's node
// handle, and results the engine writes into an argument come back by value.
#pragma once

#include "engine/physics/contacts.h"
#include "engine/physics/scene_physics.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace qv::bind {

using Physics = SceneBullet3Physics;

// Only node.ref reaches the engine, here and in the other node calls below. The reference is not
// tested on the way, so the engine's member alone decides what happens to a node it holds no body
// for.
inline void NodeStartTrackingCollisionEvents(Physics &p, const Node &node, CollisionEventTrackingMode mode) {
	p.NodeStartTrackingCollisionEvents(node.ref, mode);
}
inline void NodeStopTrackingCollisionEvents(Physics &p, const Node &node) {
	p.NodeStopTrackingCollisionEvents(node.ref);
}

// The container starts empty at each call and is returned by value, so a result holds what this
// one call wrote and nothing left from an earlier one.
inline NodePairContacts CollectCollisionEvents(const Physics &p, const Scene &scene) {
	NodePairContacts contacts;
	p.CollectCollisionEvents(scene, contacts);
	return contacts;
}

// A const world means only that the engine's member can be called on one, not that the call is a
// query: NodeSetDeactivation and NodeResetWorld take it const as well.
inline void NodeWake(const Physics &p, const Node &node) { p.NodeWake(node.ref); }
inline void NodeSetDeactivation(const Physics &p, const Node &node, bool enable) {
	p.NodeSetDeactivation(node.ref, enable);
}
inline bool NodeGetDeactivation(const Physics &p, const Node &node) { return p.NodeGetDeactivation(node.ref); }
inline bool NodeIsSleeping(const Physics &p, const Node &node) { return p.NodeIsSleeping(node.ref); }
inline void NodeResetWorld(const Physics &p, const Node &node, const Mat4 &world) { p.NodeResetWorld(node.ref, world); }
inline void NodeTeleport(Physics &p, const Node &node, const Mat4 &world) { p.NodeTeleport(node.ref, world); }
inline void NodeAddForce(Physics &p, const Node &node, const Vec3 &F) { p.NodeAddForce(node.ref, F); }
// The argument count picks the form. The shorter one passes no point at all instead of a default,
// so the engine's own overload settles where the force acts; NodeAddImpulse is split the same way.
inline void NodeAddForce(Physics &p, const Node &node, const Vec3 &F, const Vec3 &world_pos) {
	p.NodeAddForce(node.ref, F, world_pos);
}
inline void NodeAddImpulse(Physics &p, const Node &node, const Vec3 &dt_velocity) {
	p.NodeAddImpulse(node.ref, dt_velocity);
}
inline void NodeAddImpulse(Physics &p, const Node &node, const Vec3 &dt_velocity, const Vec3 &world_pos) {
	p.NodeAddImpulse(node.ref, dt_velocity, world_pos);
}
inline void NodeAddTorque(Physics &p, const Node &node, const Vec3 &T) { p.NodeAddTorque(node.ref, T); }
inline void NodeAddTorqueImpulse(Physics &p, const Node &node, const Vec3 &dt_angular_velocity) {
	p.NodeAddTorqueImpulse(node.ref, dt_angular_velocity);
}
inline Vec3 NodeGetPointVelocity(const Physics &p, const Node &node, const Vec3 &world_pos) {
	return p.NodeGetPointVelocity(node.ref, world_pos);
}
// A copy comes back, as from the other vector getters: changing it leaves the body alone until the
// matching Set call is made.
inline Vec3 NodeGetLinearVelocity(const Physics &p, const Node &node) { return p.NodeGetLinearVelocity(node.ref); }
inline void NodeSetLinearVelocity(Physics &p, const Node &node, const Vec3 &V) { p.NodeSetLinearVelocity(node.ref, V); }
inline Vec3 NodeGetAngularVelocity(const Physics &p, const Node &node) { return p.NodeGetAngularVelocity(node.ref); }
inline void NodeSetAngularVelocity(Physics &p, const Node &node, const Vec3 &W) {
	p.NodeSetAngularVelocity(node.ref, W);
}
inline Vec3 NodeGetLinearFactor(const Physics &p, const Node &node) { return p.NodeGetLinearFactor(node.ref); }
// The three components are replaced together. To change one, read the factor, edit it and set it
// whole: (1, 1, 1) becomes (1, 0, 1) to alter y alone.
inline void NodeSetLinearFactor(Physics &p, const Node &node, const Vec3 &k) { p.NodeSetLinearFactor(node.ref, k); }
inline Vec3 NodeGetAngularFactor(const Physics &p, const Node &node) { return p.NodeGetAngularFactor(node.ref); }
inline void NodeSetAngularFactor(Physics &p, const Node &node, const Vec3 &k) { p.NodeSetAngularFactor(node.ref, k); }

// The order of the nodes matters, since the anchors are passed by position and belong to A and B
// in turn. The engine's pointer is handed on as it is, and nothing here keeps or frees it.
inline btGeneric6DofConstraint *Add6DofConstraint(Physics &p, const Node &nodeA, const Node &nodeB,
                                                  const Mat4 &anchorALocal, const Mat4 &anchorBInLocalSpaceA) {
	return p.Add6DofConstraint(nodeA.ref, nodeB.ref, anchorALocal, anchorBInLocalSpaceA);
}

} // namespace qv::bind
