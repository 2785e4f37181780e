/*
 * Mirrors scene nodes that have a rigid body into a Bullet world and carries poses both ways.
 * Creation turns a node's collisions into one compound shape and body, kept in an entry under the
 * node's reference; mesh shapes come from a cache shared by path and owned by their importers. In
 * a frame, kinematic poses are copied from the scene, the world is stepped, then dynamic poses are
 * written back, blended by the alpha the step left. Teardown runs from constraints to bodies to
 * cached trees, as each refers to the next.
 */
#include "engine/physics/scene_bullet3_physics.h"

#include "engine/physics/collision_tree_check.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/io.h"
#include "foundation/log.h"

#include <BulletWorldImporter/btBulletWorldImporter.h>

#include <algorithm>
#include <new>

namespace qv {

// Mat4 is indexed row first with the translation in column 3, so m[0][3], m[1][3] and m[2][3]
// become the Bullet origin. from_btTransform is the inverse mapping.
btTransform to_btTransform(const Mat4 &m) {
	const btMatrix3x3 basis(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
	                        m.m[2][2]);
	return btTransform(basis, btVector3(m.m[0][3], m.m[1][3], m.m[2][3]));
}

Mat4 from_btTransform(const btTransform &t) {
	Mat4 m;
	for (int i = 0; i < 3; ++i) {
		const btVector3 &row = t.getBasis()[i];
		m.m[i][0] = row.x();
		m.m[i][1] = row.y();
		m.m[i][2] = row.z();
		m.m[i][3] = t.getOrigin()[i];
	}
	return m;
}

btVector3 to_btVector3(const Vec3 &v) { return btVector3(v.x, v.y, v.z); }

Vec3 from_btVector3(const btVector3 &v) { return {v.x(), v.y(), v.z()}; }

// Bullet passes back only the world, so the owner is recovered from the user info that
// SetPreTickCallback stored. The step arrives in seconds: 0.015625 becomes 15625000 ns.
void PreTickCallbackImpl(btDynamicsWorld *world, btScalar timeStep) {
	auto *physics = static_cast<SceneBullet3Physics *>(world->getWorldUserInfo());
	if (physics && physics->pre_tick_callback)
		physics->pre_tick_callback(*physics, time_ns(double(timeStep) * 1e9));
}

SceneBullet3Physics::SceneBullet3Physics(int) {
	collision_configuration = std::make_unique<btDefaultCollisionConfiguration>(btDefaultCollisionConstructionInfo());
	dispatcher = std::make_unique<btCollisionDispatcher>(collision_configuration.get());
	broadphase = std::make_unique<btDbvtBroadphase>();
	solver = std::make_unique<btSequentialImpulseConstraintSolver>();
	// The world holds plain pointers to these parts and to the debug drawer, so they must outlive
	// it.
	world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
	                                                   collision_configuration.get());
	world->setGravity(btVector3(0.f, -9.81f, 0.f));
	debug_draw = std::make_unique<Bullet3DebugDraw>();
	debug_draw->setDebugMode(btIDebugDraw::DBG_DrawWireframe | btIDebugDraw::DBG_DrawFeaturesText |
	                         btIDebugDraw::DBG_DrawContactPoints | btIDebugDraw::DBG_DrawConstraints |
	                         btIDebugDraw::DBG_DrawConstraintLimits);
	world->setDebugDrawer(debug_draw.get());
}

// Nodes go before trees because DeleteShape asks the cache which shapes it must spare. With the
// cache emptied first, it would delete mesh shapes that the importers also free.
SceneBullet3Physics::~SceneBullet3Physics() {
	ClearNodes();
	ClearCollisionTrees();
	pre_tick_callback = nullptr;
	tracked_nodes.clear();
	previous_transforms.clear();
	teleported.clear();
	// The world goes before what it is built on.
	world.reset();
}

// Nodes that already have an entry are skipped, so calling this again only adds new ones. That
// includes entries left without a body by a failed creation; NodeCreatePhysics must be called
// directly to retry those.
void SceneBullet3Physics::SceneCreatePhysics(const Scene &scene, const Reader &ir, const ReadProvider &ip) {
	for (const Node &node : scene.GetAllNodes())
		if (!nodes.contains(node.ref))
			NodeCreatePhysics(node, ir, ip);
}

void SceneBullet3Physics::SceneCreatePhysicsFromFile(const Scene &scene) {
	SceneCreatePhysics(scene, g_file_reader, g_file_read_provider);
}

void SceneBullet3Physics::SceneCreatePhysicsFromAssets(const Scene &scene) {
	SceneCreatePhysics(scene, g_assets_reader, g_assets_read_provider);
}

namespace {

std::string CollisionTreePath(std::string path) {
	static constexpr std::string_view suffix = ".physics";
	// "rock.physics" becomes "rock.physics_bullet"; a path with another ending is used as it
	// stands.
	if (path.ends_with(suffix))
		path += "_bullet";
	return path;
}

} // namespace

void SceneBullet3Physics::NodeCreatePhysics(const Node &node, const Reader &ir, const ReadProvider &ip) {
	const RigidBody rigid_body = node.GetRigidBody();
	if (!rigid_body.IsValid())
		return;

	// The entry is made before the shapes are known, and stays with a null body if there are no
	// collisions or one of them fails. An existing body is destroyed first, so a second call
	// rebuilds it from the node's current components.
	Bullet3Node &entry = nodes[node.ref];
	if (entry.body) {
		DestroyBody(entry.body);
		entry.body = nullptr;
	}

	const size_t count = node.GetCollisionCount();
	if (count == 0)
		return;

	std::vector<btCollisionShape *> shapes;
	std::vector<Mat4> locals;
	float mass = 0.f;
	// Until the compound exists, this list alone holds the new primitives. DeleteShape spares
	// cached meshes, so abandoning a node does not break others that share them.
	const auto abandon = [&] {
		for (btCollisionShape *shape : shapes)
			DeleteShape(shape);
	};
	for (size_t i = 0; i < count; ++i) {
		const Collision collision = node.GetCollision(i);
		const CollisionType type = collision.GetType();
		const Vec3 s = collision.GetSize();
		btCollisionShape *shape = nullptr;
		switch (type) {
		case CT_Sphere:
			shape = new btSphereShape(s.x);
			break;
		case CT_Cube:
			// Bullet takes half extents: a size of (2, 4, 6) gives (1, 2, 3).
			shape = new btBoxShape(btVector3(s.x / 2.f, s.y / 2.f, s.z / 2.f));
			break;
		case CT_Cone:
			shape = new btConeShape(s.x, s.y);
			break;
		case CT_Capsule:
			// Bullet's height is the distance between the cap centres: radius 0.5 and height 1
			// make a capsule 2 tall.
			shape = new btCapsuleShape(s.x, s.y);
			break;
		case CT_Cylinder:
			// Only y is halved, as x and z already are radii here: size (1, 4, 1) gives a cylinder
			// of radius 1 and height 4.
			shape = new btCylinderShape(btVector3(s.x, s.y / 2.f, s.z));
			break;
		case CT_Mesh:
			shape = LoadCollisionTree(ir, ip, CollisionTreePath(collision.GetCollisionResource()).c_str(), 0);
			break;
		default:
			error(format("Collision Type not implemented: %1").arg(int(type)).c_str());
			break;
		}
		if (!shape) {
			abandon();
			return;
		}
		mass += collision.GetMass();
		shapes.push_back(shape);
		locals.push_back(collision.GetLocalTransform());
	}

	const btTransform start = node.GetTransform().IsValid() ? to_btTransform(node.ComputeWorld()) : btTransform::getIdentity();

	// Even a single shape is wrapped, since a Bullet body has no shape offset of its own and the
	// collision's local transform needs a place.
	auto *compound = new btCompoundShape(true, 0);
	for (size_t i = 0; i < shapes.size(); ++i)
		compound->addChildShape(to_btTransform(locals[i]), shapes[i]);

	btVector3 inertia(0.f, 0.f, 0.f);
	compound->calculateLocalInertia(mass, inertia);

	// There is no motion state, so poses are read from and written to the body's world transform
	// directly.
	btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound, inertia);
	info.m_startWorldTransform = start;
	info.m_friction = rigid_body.GetFriction();
	info.m_rollingFriction = rigid_body.GetRollingFriction();
	info.m_restitution = rigid_body.GetRestitution();
	info.m_linearDamping = rigid_body.GetLinearDamping();
	info.m_angularDamping = rigid_body.GetAngularDamping();

	auto *body = new btRigidBody(info);
	entry.body = body;
	body->setCollisionShape(compound);
	body->setUserIndex(int(node.ref.idx));

	if (rigid_body.GetContinuousCollisionDetection()) {
		btVector3 center;
		btScalar radius = 0.f;
		compound->getBoundingSphere(center, radius);
		// A fifth of the bounding radius, at least 0.001: radius 1 gives 0.2, radius 0.002 gives
		// 0.001. The floor matters because Bullet takes a zero motion threshold as continuous
		// detection switched off.
		const btScalar ccd = std::max(0.2f * radius, 0.001f);
		body->setCcdSweptSphereRadius(ccd);
		body->setCcdMotionThreshold(ccd);
	}

	// Bullet marks a body of zero mass static when it is built. Both bits are cleared so that the
	// component's type decides, and this must come before addRigidBody, which picks the collision
	// filter from these flags.
	int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
	const RigidBodyType type = rigid_body.GetType();
	if (type == RBT_Kinematic)
		flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
	else if (type == RBT_Static)
		flags |= btCollisionObject::CF_STATIC_OBJECT;
	body->setCollisionFlags(flags);

	world->addRigidBody(body);
}

void SceneBullet3Physics::NodeCreatePhysicsFromFile(const Node &node) {
	NodeCreatePhysics(node, g_file_reader, g_file_read_provider);
}

void SceneBullet3Physics::NodeCreatePhysicsFromAssets(const Node &node) {
	NodeCreatePhysics(node, g_assets_reader, g_assets_read_provider);
}

void SceneBullet3Physics::NodeDestroyPhysics(const Node &node) {
	const auto i = nodes.find(node.ref);
	if (i == nodes.end())
		return;
	if (i->second.body)
		DestroyBody(i->second.body);
	nodes.erase(i);
}

bool SceneBullet3Physics::NodeHasBody(const Node &node) const { return nodes.contains(node.ref); }

// A null name makes the lookup silent. An entry without a body also returns null, but without the
// warning.
btRigidBody *SceneBullet3Physics::GetNodeBody(gen_ref node, const char *name) const {
	const auto i = nodes.find(node);
	if (i != nodes.end())
		return i->second.body;
	if (name)
		warn(format("Node physics missing when calling %1 for NodeRef %2:%3").arg(name).arg(node.gen).arg(node.idx).c_str());
	return nullptr;
}

btCollisionShape *SceneBullet3Physics::LoadCollisionTree(const Reader &ir, const ReadProvider &ip, const char *path,
                                                         int) {
	// Failures are cached as null too, so a bad path is read and reported once, then returns null
	// until the trees are cleared.
	if (const auto i = collision_tree_cache.find(path); i != collision_tree_cache.end())
		return i->second;

	btCollisionShape *shape = nullptr;
	const Handle h = ip.open(path, false);
	if (ir.is_valid(h)) {
		// Zero-filled past the end and 8-byte aligned: the loader reads a little beyond what it is given and
		// aligns its tables by address.
		const size_t size = ir.size(h);
		std::unique_ptr<uint64_t[]> words;
		// Rounded up to whole 8-byte words: 100 bytes plus 64 of padding need 21 words, or 168
		// bytes. A file too large or a failed allocation leaves the pointer null, and the load
		// ends as a failure.
		if (size <= MaxCollisionTreeFileSize)
			words.reset(new (std::nothrow) uint64_t[(size + CollisionTreeFilePadding + 7) / 8]());
		auto *bytes = reinterpret_cast<char *>(words.get());
		if (bytes)
			ir.read(h, bytes, size);
		if (bytes && IsLoadableCollisionTree(reinterpret_cast<const uint8_t *>(bytes), size)) {
			auto importer = std::make_unique<btBulletWorldImporter>(nullptr);
			if (importer->loadFileFromMemory(bytes, int(size))) {
				if (importer->getNumCollisionShapes() > 0)
					shape = importer->getCollisionShapeByIndex(0);
				else
					error(format("Failed to load Bullet3 collision tree '%1'").arg(path).c_str());
			}
			// The importer owns the shape and the arrays it points into, so it is kept for as long
			// as the shape is cached.
			if (shape)
				collision_tree_importers[path] = std::move(importer);
			else
				importer->deleteAllData();
		}
	}
	collision_tree_cache[path] = shape;
	if (!shape)
		warn(format("Failed to load Bullet3 collision tree '%1'").arg(path).c_str());
	ip.close(h);
	return shape;
}

btCollisionShape *SceneBullet3Physics::LoadCollisionTreeFromFile(const char *path, int) {
	return LoadCollisionTree(g_file_reader, g_file_read_provider, path, 0);
}

btCollisionShape *SceneBullet3Physics::LoadCollisionTreeFromAssets(const char *path, int) {
	return LoadCollisionTree(g_assets_reader, g_assets_read_provider, path, 0);
}

// A failed load is cached as null, so a null shape would match here; DeleteShape tests for null
// first.
bool SceneBullet3Physics::IsCachedShape(const btCollisionShape *shape) const {
	for (const auto &[path, cached] : collision_tree_cache)
		if (cached == shape)
			return true;
	return false;
}

// A body's compound and its primitive children; mesh children belong to the cache.
void SceneBullet3Physics::DeleteShape(btCollisionShape *shape) const {
	if (!shape || IsCachedShape(shape))
		return;
	if (shape->isCompound()) {
		// Bullet's compound does not delete its children, so they are freed here before it.
		auto *compound = static_cast<btCompoundShape *>(shape);
		for (int i = 0; i < compound->getNumChildShapes(); ++i)
			DeleteShape(compound->getChildShape(i));
	}
	delete shape;
}

void SceneBullet3Physics::DestroyConstraint(btGeneric6DofConstraint *constraint) {
	world->removeConstraint(constraint);
	constraints.erase(constraint);
	delete constraint;
}

// The world steps a constraint whose body was deleted: constraints go with either body.
void SceneBullet3Physics::DestroyConstraintsOf(const btRigidBody *body) {
	for (auto i = constraints.begin(); i != constraints.end();) {
		// The iterator moves on before the call, because DestroyConstraint erases the element it
		// pointed to.
		btGeneric6DofConstraint *constraint = *i++;
		if (&constraint->getRigidBodyA() == body || &constraint->getRigidBodyB() == body)
			DestroyConstraint(constraint);
	}
}

// The body leaves the world before anything it uses is freed, and its shape is fetched while the
// body still exists.
void SceneBullet3Physics::DestroyBody(btRigidBody *body) {
	DestroyConstraintsOf(body);
	world->removeRigidBody(body);
	delete body->getMotionState();
	DeleteShape(body->getCollisionShape());
	delete body;
}

void SceneBullet3Physics::ClearNodes() {
	// Every constraint links two bodies of entries.
	while (!constraints.empty())
		DestroyConstraint(*constraints.begin());
	// Two passes: all bodies leave the world before the first is freed, so the world does not hold
	// a deleted one while others are being removed.
	for (auto &[ref, entry] : nodes)
		if (entry.body)
			world->removeRigidBody(entry.body);
	for (auto &[ref, entry] : nodes)
		if (entry.body) {
			delete entry.body->getMotionState();
			DeleteShape(entry.body->getCollisionShape());
			delete entry.body;
		}
	nodes.clear();
}

// Bodies using the trees are gone first: the importers free the shapes and their arrays.
void SceneBullet3Physics::ClearCollisionTrees() {
	collision_tree_cache.clear();
	for (auto &[path, importer] : collision_tree_importers)
		importer->deleteAllData();
	collision_tree_importers.clear();
}

void SceneBullet3Physics::Clear() {
	ClearNodes();
	ClearCollisionTrees();
}

// Drops entries whose node the scene no longer recognises and returns how many, counting those
// without a body.
size_t SceneBullet3Physics::GarbageCollect(const Scene &scene) {
	size_t removed = 0;
	for (auto i = nodes.begin(); i != nodes.end();) {
		if (scene.IsValidNodeRef(i->first)) {
			++i;
			continue;
		}
		if (i->second.body)
			DestroyBody(i->second.body);
		i = nodes.erase(i);
		++removed;
	}
	return removed;
}

size_t SceneBullet3Physics::GarbageCollectResources() { return 0; }

namespace {

// Tests the whole flag word, so a body with any collision flag set is not dynamic here and is
// neither snapshotted nor written back.
bool IsDynamic(const btRigidBody *body) { return body && body->getCollisionFlags() == 0; }
bool IsKinematic(const btRigidBody *body) {
	return body && body->getCollisionFlags() == btCollisionObject::CF_KINEMATIC_OBJECT;
}

} // namespace

void SceneBullet3Physics::StepSimulation(time_ns display_dt, time_ns step_dt, int max_step) {
	// Bullet divides by the step, and alpha would be written into the scene.
	if (step_dt <= 0) {
		warn("Physics step must be positive");
		return;
	}

	// Poses from before the step are the starting points for blending. A teleported node is left
	// out, so after a step that advances it has no previous pose and appears at its new place
	// instead of sliding there.
	std::map<gen_ref, Mat4> snapshot;
	for (const auto &[ref, entry] : nodes)
		if (IsDynamic(entry.body))
			snapshot.emplace(ref, from_btTransform(entry.body->getWorldTransform()));
	for (const gen_ref ref : teleported)
		snapshot.erase(ref);
	teleported.clear();

	const int substeps = world->stepSimulation(float(double(display_dt) / 1e9), max_step, float(double(step_dt) / 1e9));

	// A frame too short for a substep moves no body, so the older poses must stay as the start of
	// the blend.
	if (substeps > 0)
		previous_transforms = std::move(snapshot);
	// Follows the time Bullet carries over between calls. With 16 ms steps and 10 ms frames, the
	// first frame runs no substep and leaves 10 ms, alpha 0.625; the second runs one and leaves 4
	// ms, alpha 0.25. With a positive max_step, Bullet returns the substeps due before that limit,
	// so time it drops leaves the remainder too.
	step_remainder += display_dt - time_ns(substeps) * step_dt;
	alpha = float(double(step_remainder) / 1e9) / float(double(step_dt) / 1e9);
}

// Call before stepping so that the world sees this frame's kinematic poses. Static bodies are
// moved by neither sync.
void SceneBullet3Physics::SyncTransformsFromScene(const Scene &scene) {
	for (const auto &[ref, entry] : nodes)
		if (IsKinematic(entry.body))
			entry.body->setWorldTransform(to_btTransform(Normalize(scene.ComputeNodeWorldMatrix(ref))));
}

void SceneBullet3Physics::SyncTransformsToScene(Scene &scene) {
	for (const auto &[ref, entry] : nodes) {
		if (!IsDynamic(entry.body))
			continue;
		const Mat4 current = from_btTransform(entry.body->getWorldTransform());
		const auto previous = previous_transforms.find(ref);
		// Alpha 0 gives the previous pose and 1 the current one, so what is shown trails the
		// simulation slightly in exchange for smooth motion between steps.
		scene.SetNodeWorldMatrix(ref, previous != previous_transforms.end()
		                                  ? LerpAsOrthonormalBase(previous->second, current, alpha, false)
		                                  : current);
	}
}

void SceneBullet3Physics::SetPreTickCallback(const PreTickCallback &cbk) {
	pre_tick_callback = cbk;
	// The final true asks Bullet to call before each substep rather than after. Bullet keeps this
	// pointer, so the object must stay at its address. An empty callback leaves the hook
	// installed, and PreTickCallbackImpl then does nothing.
	world->setInternalTickCallback(PreTickCallbackImpl, this, true);
}

// Runs the callback directly with the given time, without stepping the world.
void SceneBullet3Physics::TriggerPreTickCallback(time_ns dt) {
	if (pre_tick_callback)
		pre_tick_callback(*this, dt);
}

} // namespace qv
