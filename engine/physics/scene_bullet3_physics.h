// The rigid-body world of one scene: one Bullet body per node with a rigid body and collisions, fixed-step
// stepping with the remainder carried between frames, and the transforms exchanged with the scene.
#pragma once

#include "engine/physics/bullet3_debug_draw.h"
#include "foundation/gen_ref.h"
#include "foundation/math/mat4.h"
#include "foundation/math/vector.h"
#include "foundation/time.h"

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class btBulletWorldImporter;

namespace qv {

class Scene;
struct Node;
struct Reader;
struct ReadProvider;

enum CollisionEventTrackingMode { CETM_EventOnly = 0, CETM_EventAndContacts = 1 };

// A node's entry; the body is null for a node whose collisions gave no shape.
struct Bullet3Node {
	btRigidBody *body = nullptr;
};

// Exact copies, no normalisation: basis rows are the matrix rows, the origin its translation.
btTransform to_btTransform(const Mat4 &m);
Mat4 from_btTransform(const btTransform &t);
btVector3 to_btVector3(const Vec3 &v);
Vec3 from_btVector3(const btVector3 &v);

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

	std::unique_ptr<btDiscreteDynamicsWorld> world;
	std::map<gen_ref, Bullet3Node> nodes;
	std::map<std::string, btCollisionShape *> collision_tree_cache;
	std::map<gen_ref, CollisionEventTrackingMode> tracked_nodes;
	time_ns step_remainder = 0;
	float alpha = 0.f;
	std::map<gen_ref, Mat4> previous_transforms;
	std::vector<gen_ref> teleported;
	PreTickCallback pre_tick_callback;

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
	void DeleteShape(btCollisionShape *shape) const;
	bool IsCachedShape(const btCollisionShape *shape) const;
	void ClearCollisionTrees();
};

} // namespace qv
