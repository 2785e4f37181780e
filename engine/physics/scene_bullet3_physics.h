// The rigid-body world of one scene: one Bullet body per node with a rigid body and collisions, fixed-step
// stepping with the remainder carried between frames, and the transforms exchanged with the scene.
#pragma once

#include "engine/physics/bullet3_debug_draw.h"
#include "engine/physics/contacts.h"
#include "foundation/gen_ref.h"
#include "foundation/math/mat4.h"
#include "foundation/math/vector.h"
#include "foundation/time.h"

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class btBulletWorldImporter;

namespace qv {

class Scene;
struct Node;
struct Reader;
struct ReadProvider;

enum CollisionEventTrackingMode : uint8_t { CETM_EventOnly = 0, CETM_EventAndContacts = 1 };

// A node's entry; the body is null for a node whose collisions gave no shape.
struct Bullet3Node {
	btRigidBody *body = nullptr;
};

// Exact copies, no normalisation: basis rows are the matrix rows, the origin its translation.
btTransform to_btTransform(const Mat4 &m);
Mat4 from_btTransform(const btTransform &t);
btVector3 to_btVector3(const Vec3 &v);
Vec3 from_btVector3(const btVector3 &v);

// NodeCollideWorld's contact test: the points of the tested node with every other live node, by that node.
struct NodeCollideWorldCallback : btCollisionWorld::ContactResultCallback {
	NodeCollideWorldCallback(const Scene &scene, gen_ref node) : scene(scene), node(node) {}
	btScalar addSingleResult(btManifoldPoint &cp, const btCollisionObjectWrapper *colObj0Wrap, int partId0, int index0,
	                         const btCollisionObjectWrapper *colObj1Wrap, int partId1, int index1) override;

	const Scene &scene;
	gen_ref node;
	std::map<gen_ref, std::vector<Contact>> contacts;
};

// The world's internal pre-tick callback: the physics object is the world's user info.
void PreTickCallbackImpl(btDynamicsWorld *world, btScalar timeStep);

class SceneBullet3Physics {
public:
	using PreTickCallback = std::function<void(SceneBullet3Physics &, time_ns)>;

	// The world is single-threaded: thread_count is not used.
	explicit SceneBullet3Physics(int thread_count = 1);
	~SceneBullet3Physics();
	SceneBullet3Physics(const SceneBullet3Physics &) = delete;
	SceneBullet3Physics &operator=(const SceneBullet3Physics &) = delete;

	// Builds every node without an entry; an entry, with or without a body, is kept.
	void SceneCreatePhysics(const Scene &scene, const Reader &ir, const ReadProvider &ip);
	void SceneCreatePhysicsFromFile(const Scene &scene);
	void SceneCreatePhysicsFromAssets(const Scene &scene);

	// Replaces the node's body; nothing without a valid rigid body.
	void NodeCreatePhysics(const Node &node, const Reader &ir, const ReadProvider &ip);
	void NodeCreatePhysicsFromFile(const Node &node);
	void NodeCreatePhysicsFromAssets(const Node &node);
	void NodeDestroyPhysics(const Node &node);
	bool NodeHasBody(const Node &node) const;
	// Null without a warning for an entry without a body; without an entry, null and, given a name, the
	// warning naming the caller.
	btRigidBody *GetNodeBody(gen_ref node, const char *name) const;

	// Each path is read once: a failure is remembered as a null shape until Clear.
	btCollisionShape *LoadCollisionTree(const Reader &ir, const ReadProvider &ip, const char *path, int);
	btCollisionShape *LoadCollisionTreeFromFile(const char *path, int);
	btCollisionShape *LoadCollisionTreeFromAssets(const char *path, int);

	void ClearNodes();
	void Clear();
	// Removes the entries of nodes no longer live in the scene; how many.
	size_t GarbageCollect(const Scene &scene);
	size_t GarbageCollectResources();

	void StepSimulation(time_ns display_dt, time_ns step_dt, int max_step);
	void SyncTransformsFromScene(const Scene &scene);
	void SyncTransformsToScene(Scene &scene);

	void SetPreTickCallback(const PreTickCallback &cbk);
	void TriggerPreTickCallback(time_ns dt);

	// Body control. A node without physics warns, naming the operation, and gets the default: nothing done,
	// zero vectors, true for NodeGetDeactivation, false for NodeIsSleeping.
	void NodeWake(gen_ref node) const;
	void NodeSetDeactivation(gen_ref node, bool enable) const;
	bool NodeGetDeactivation(gen_ref node) const;
	bool NodeIsSleeping(gen_ref node) const;
	// At the transform, at rest, woken.
	void NodeResetWorld(gen_ref node, const Mat4 &world) const;
	// Moved without interpolation at the next step.
	void NodeTeleport(gen_ref node, const Mat4 &world);
	void NodeAddForce(gen_ref node, const Vec3 &F);
	void NodeAddForce(gen_ref node, const Vec3 &F, const Vec3 &world_pos);
	void NodeAddImpulse(gen_ref node, const Vec3 &dt_velocity);
	void NodeAddImpulse(gen_ref node, const Vec3 &dt_velocity, const Vec3 &world_pos);
	void NodeAddTorque(gen_ref node, const Vec3 &T);
	void NodeAddTorqueImpulse(gen_ref node, const Vec3 &dt_angular_velocity);
	Vec3 NodeGetPointVelocity(gen_ref node, const Vec3 &world_pos) const;
	Vec3 NodeGetLinearVelocity(gen_ref node) const;
	// An impulse of V minus the current velocity: V itself only for an inverse mass of 1 and factors of 1.
	void NodeSetLinearVelocity(gen_ref node, const Vec3 &V);
	Vec3 NodeGetAngularVelocity(gen_ref node) const;
	void NodeSetAngularVelocity(gen_ref node, const Vec3 &W);
	Vec3 NodeGetLinearFactor(gen_ref node) const;
	void NodeSetLinearFactor(gen_ref node, const Vec3 &k);
	Vec3 NodeGetAngularFactor(gen_ref node) const;
	void NodeSetAngularFactor(gen_ref node, const Vec3 &k);

	// The constraint belongs to this object: the pointer is a handle, valid until Remove6DofConstraint or
	// until a body it links is removed, which removes and deletes it first. Null when a node has no body.
	btGeneric6DofConstraint *Add6DofConstraint(const gen_ref &nodeA, const gen_ref &nodeB, const Mat4 &anchorALocal,
	                                           const Mat4 &anchorBInLocalSpaceA);
	// Removes and deletes a constraint of this object; any other pointer, or one already removed, is ignored.
	void Remove6DofConstraint(btGeneric6DofConstraint *constraint6Dof);

	void NodeStartTrackingCollisionEvents(gen_ref node, CollisionEventTrackingMode mode);
	void NodeStopTrackingCollisionEvents(gen_ref node);
	// Empties out, then records the points of every manifold whose first body is a tracked live node.
	void CollectCollisionEvents(const Scene &scene, NodePairContacts &out) const;

	// The node's body tested at world against the others, its transform restored after: {node: points by the
	// other node}; an empty map for a node without physics or a handle without a scene.
	NodePairContacts NodeCollideWorld(const Scene &scene, gen_ref node, const Mat4 &world, int max_contact) const;
	NodePairContacts NodeCollideWorld(const Node &node, const Mat4 &world, int max_contact) const;

	// t is the distance of the hit from p0 along the ray; all hits in Bullet's order.
	RaycastOut RaycastFirstHit(const Scene &scene, const Vec3 &p0, const Vec3 &p1) const;
	std::vector<RaycastOut> RaycastAllHits(const Scene &scene, const Vec3 &p0, const Vec3 &p1) const;

	// Every shape and constraint as lines, in one draw on the view.
	void RenderCollision(uint16_t view_id, const bgfx::VertexLayout &vtx_layout, bgfx::ProgramHandle prg,
	                     RenderState render_state, uint32_t depth);

	std::unique_ptr<btDiscreteDynamicsWorld> world;
	std::map<gen_ref, Bullet3Node> nodes;
	std::map<std::string, btCollisionShape *> collision_tree_cache;
	std::map<gen_ref, CollisionEventTrackingMode> tracked_nodes;
	time_ns step_remainder = 0;
	float alpha = 0.f;
	std::map<gen_ref, Mat4> previous_transforms;
	std::vector<gen_ref> teleported;
	PreTickCallback pre_tick_callback;
	// What Add6DofConstraint made and nothing removed yet.
	std::set<btGeneric6DofConstraint *> constraints;

	// What the world is built on, released after it.
	std::unique_ptr<btDefaultCollisionConfiguration> collision_configuration;
	std::unique_ptr<btCollisionDispatcher> dispatcher;
	std::unique_ptr<btDbvtBroadphase> broadphase;
	std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
	std::unique_ptr<Bullet3DebugDraw> debug_draw;
	// A loaded tree's shape uses its importer's arrays: the importer lives as long as the cache entry.
	std::map<std::string, std::unique_ptr<btBulletWorldImporter>> collision_tree_importers;

private:
	void DestroyBody(btRigidBody *body);
	void DestroyConstraint(btGeneric6DofConstraint *constraint);
	void DestroyConstraintsOf(const btRigidBody *body);
	void DeleteShape(btCollisionShape *shape) const;
	bool IsCachedShape(const btCollisionShape *shape) const;
	void ClearCollisionTrees();
};

} // namespace qv
