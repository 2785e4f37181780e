// The physics of a scene stepping 1,000 dynamic unit cubes in a 10 x 10 x 10 grid over a static floor, with
// deactivation off so every body moves in every pass. The engine pass syncs kinematic bodies from the scene,
// steps one fixed substep and writes the dynamic bodies back into the scene, interpolated. The baseline is a
// Bullet world built the same way (same configuration, compound bodies, masses and frictions) stepped with the
// same time, substep count and step, then every body's transform copied into a vector of matrices. Both
// advance in lock step from the same start. The snapshot of previous transforms allocates each step, so every
// pass counts. Target: within 1.2x.
// Ray casts: 10,000 vertical rays over the same world, the first hit of each beside Bullet's closest-hit ray
// test converting the point and normal, and all hits of each (a vector per ray) beside Bullet's all-hits test
// copying every hit. Both sides cast into the one engine world.
#include <memory>
#include <vector>

#include "bench/paired.h"
#include "engine/physics/scene_physics.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace {

constexpr int Side = 10;
constexpr int Passes = 300;
constexpr double Target = 1.2;
constexpr qv::time_ns Step = 16666667;

qv::Vec3 GridPos(int x, int y, int z) { return {float(x) * 1.5f - 7, 1 + float(y) * 1.5f, float(z) * 1.5f - 7}; }

struct EngineSide {
	qv::Scene scene;
	qv::ScenePhysics physics;

	EngineSide() {
		const auto add = [&](const qv::Vec3 &pos, qv::RigidBodyType type, qv::Collision collision) {
			qv::Node node = scene.CreateNode("body");
			node.SetTransform(scene.CreateTransform(qv::TranslationMat4(pos)));
			qv::RigidBody rb = scene.CreateRigidBody();
			rb.SetType(type);
			node.SetRigidBody(rb);
			node.SetCollision(0, collision);
		};
		add({0, -0.5f, 0}, qv::RBT_Static, scene.CreateCubeCollision(40, 1, 40, 0));
		for (int x = 0; x < Side; ++x)
			for (int y = 0; y < Side; ++y)
				for (int z = 0; z < Side; ++z)
					add(GridPos(x, y, z), qv::RBT_Dynamic, scene.CreateCubeCollision(1, 1, 1, 1));
		physics.SceneCreatePhysicsFromFile(scene);
		for (const auto &[ref, entry] : physics.nodes)
			entry.body->setActivationState(DISABLE_DEACTIVATION);
		scene.ReadyWorldMatrices();
	}

	void Pass() {
		physics.SyncTransformsFromScene(scene);
		physics.StepSimulation(Step, Step, 1);
		physics.SyncTransformsToScene(scene);
	}
};

// Bullet alone, with what the engine gives each body: a compound of one box, the mass, the frictions.
struct BaselineSide {
	btDefaultCollisionConfiguration configuration{btDefaultCollisionConstructionInfo()};
	btCollisionDispatcher dispatcher{&configuration};
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
	std::vector<std::unique_ptr<btCollisionShape>> shapes;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	std::vector<qv::Mat4> transforms;

	BaselineSide(const qv::Scene &scene) {
		world.setGravity(btVector3(0, -9.81f, 0));
		const qv::RigidBody defaults = scene.GetAllNodes()[0].GetRigidBody();
		const auto add = [&](const qv::Vec3 &pos, bool dynamic, const btVector3 &half) {
			auto *box = new btBoxShape(half);
			auto *compound = new btCompoundShape(true, 0);
			compound->addChildShape(btTransform::getIdentity(), box);
			shapes.emplace_back(box);
			shapes.emplace_back(compound);
			const float mass = dynamic ? 1.f : 0.f;
			btVector3 inertia(0, 0, 0);
			compound->calculateLocalInertia(mass, inertia);
			btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound, inertia);
			info.m_startWorldTransform = btTransform(btMatrix3x3::getIdentity(), qv::to_btVector3(pos));
			info.m_friction = defaults.GetFriction();
			info.m_rollingFriction = defaults.GetRollingFriction();
			info.m_restitution = defaults.GetRestitution();
			info.m_linearDamping = defaults.GetLinearDamping();
			info.m_angularDamping = defaults.GetAngularDamping();
			auto *body = new btRigidBody(info);
			if (!dynamic)
				body->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
			body->setActivationState(DISABLE_DEACTIVATION);
			world.addRigidBody(body);
			bodies.emplace_back(body);
		};
		add({0, -0.5f, 0}, false, btVector3(20, 0.5f, 20));
		for (int x = 0; x < Side; ++x)
			for (int y = 0; y < Side; ++y)
				for (int z = 0; z < Side; ++z)
					add(GridPos(x, y, z), true, btVector3(0.5f, 0.5f, 0.5f));
		transforms.resize(bodies.size());
	}
	~BaselineSide() {
		for (auto &body : bodies)
			world.removeRigidBody(body.get());
	}

	void Pass() {
		const float step = float(double(Step) / 1e9);
		world.stepSimulation(step, 1, step);
		for (size_t i = 0; i < bodies.size(); ++i)
			transforms[i] = qv::from_btTransform(bodies[i]->getWorldTransform());
		benchmark::DoNotOptimize(transforms.data());
	}
};

constexpr int RayGrid = 100; // rays a side
constexpr int RayPasses = 30;

template <typename F> void ForEachRay(F &&cast) {
	for (int x = 0; x < RayGrid; ++x)
		for (int z = 0; z < RayGrid; ++z) {
			const float px = float(x) * 0.16f - 8, pz = float(z) * 0.16f - 8;
			cast(qv::Vec3(px, 20, pz), qv::Vec3(px, -5, pz));
		}
}

void EngineFirstHits(const EngineSide &side) {
	ForEachRay([&](const qv::Vec3 &p0, const qv::Vec3 &p1) {
		qv::RaycastOut hit = side.physics.RaycastFirstHit(side.scene, p0, p1);
		benchmark::DoNotOptimize(hit);
	});
}

void BaselineFirstHits(btCollisionWorld &world) {
	ForEachRay([&](const qv::Vec3 &p0, const qv::Vec3 &p1) {
		const btVector3 from = qv::to_btVector3(p0), to = qv::to_btVector3(p1);
		btCollisionWorld::ClosestRayResultCallback callback(from, to);
		world.rayTest(from, to, callback);
		qv::Vec3 P(0, 0, 0), N(0, 0, 0);
		if (callback.hasHit()) {
			P = qv::from_btVector3(callback.m_hitPointWorld);
			N = qv::from_btVector3(callback.m_hitNormalWorld);
		}
		benchmark::DoNotOptimize(P);
		benchmark::DoNotOptimize(N);
	});
}

void EngineAllHits(const EngineSide &side) {
	ForEachRay([&](const qv::Vec3 &p0, const qv::Vec3 &p1) {
		std::vector<qv::RaycastOut> hits = side.physics.RaycastAllHits(side.scene, p0, p1);
		benchmark::DoNotOptimize(hits.data());
	});
}

void BaselineAllHits(btCollisionWorld &world) {
	ForEachRay([&](const qv::Vec3 &p0, const qv::Vec3 &p1) {
		const btVector3 from = qv::to_btVector3(p0), to = qv::to_btVector3(p1);
		btCollisionWorld::AllHitsRayResultCallback callback(from, to);
		world.rayTest(from, to, callback);
		std::vector<std::pair<qv::Vec3, qv::Vec3>> hits;
		for (int i = 0; i < callback.m_collisionObjects.size(); ++i)
			hits.emplace_back(qv::from_btVector3(callback.m_hitPointWorld[i]),
			                  qv::from_btVector3(callback.m_hitNormalWorld[i]));
		benchmark::DoNotOptimize(hits.data());
	});
}

} // namespace

int main(int argc, char **argv) {
	auto engine = std::make_shared<EngineSide>();
	auto baseline = std::make_shared<BaselineSide>(engine->scene);
	qv_bench::AddAllocatingPair("physics step, 1000 dynamic cubes", Target, Passes, [engine] { engine->Pass(); },
	                            [baseline] { baseline->Pass(); });
	btCollisionWorld &world = *engine->physics.world;
	qv_bench::AddAllocatingPair("first ray hit, 10000 rays", Target, RayPasses, [engine] { EngineFirstHits(*engine); },
	                            [&world] { BaselineFirstHits(world); });
	qv_bench::AddAllocatingPair("all ray hits, 10000 rays", Target, RayPasses, [engine] { EngineAllHits(*engine); },
	                            [&world] { BaselineAllHits(world); });
	return qv_bench::RunPairs(argc, argv);
}
