// A scene, its physics and a collision-file provider that serves named byte strings and counts every open;
// log lines are captured with their level.
#pragma once

#include <gtest/gtest.h>

#include "engine/physics/scene_physics.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "foundation/io.h"
#include "foundation/log.h"

#include <map>
#include <string>
#include <vector>

namespace qv_test {

struct PhysicsFiles {
	std::map<std::string, std::vector<uint8_t>> files;
	std::map<std::string, qv::Data> open;
	std::vector<std::string> opened; // every open, found or not
	int closes = 0;

	static PhysicsFiles *&Current() {
		static PhysicsFiles *current = nullptr;
		return current;
	}
	static qv::Handle Open(const char *path, bool) {
		PhysicsFiles &self = *Current();
		self.opened.push_back(path);
		const auto i = self.files.find(path);
		if (i == self.files.end())
			return {};
		qv::Data &data = self.open[path] = qv::Data(i->second.data(), i->second.size());
		return qv::DataReadHandle(data);
	}
	static void Close(qv::Handle) { ++Current()->closes; }
	static bool IsFile(const char *path) { return Current()->files.contains(path); }
	static constexpr qv::ReadProvider provider = {Open, Close, IsFile};
};

struct LogLine {
	int level;
	std::string msg;
	bool operator==(const LogLine &) const = default;
};

inline void PrintTo(const LogLine &line, std::ostream *os) { *os << line.level << ":" << line.msg; }

struct PhysicsTest : ::testing::Test {
	qv::Scene scene;
	qv::ScenePhysics physics;
	PhysicsFiles files;
	std::vector<LogLine> lines;

	void SetUp() override {
		PhysicsFiles::Current() = &files;
		qv::set_log_hook(&Record, this);
	}
	void TearDown() override {
		qv::set_log_hook(nullptr, nullptr);
		PhysicsFiles::Current() = nullptr;
	}
	static void Record(const char *msg, int level, const char *, void *user) {
		static_cast<PhysicsTest *>(user)->lines.push_back({level, msg});
	}
	std::vector<LogLine> TakeLog() { return std::exchange(lines, {}); }

	// A node with a transform and a rigid body of the type, and the collisions given, in order.
	qv::Node BodyNode(const qv::Mat4 &world, qv::RigidBodyType type, const std::vector<qv::Collision> &collisions) {
		qv::Node node = scene.CreateNode("body");
		node.SetTransform(scene.CreateTransform(world));
		qv::RigidBody rb = scene.CreateRigidBody();
		rb.SetType(type);
		node.SetRigidBody(rb);
		for (size_t i = 0; i < collisions.size(); ++i)
			node.SetCollision(i, collisions[i]);
		return node;
	}
	// The world matrix table covers every transform, as the scene systems leave it before the physics runs.
	void Create(const qv::Node &node) {
		physics.NodeCreatePhysics(node, qv::g_data_reader, PhysicsFiles::provider);
		scene.ReadyWorldMatrices();
	}
	void CreateScene() {
		physics.SceneCreatePhysics(scene, qv::g_data_reader, PhysicsFiles::provider);
		scene.ReadyWorldMatrices();
	}
	btRigidBody *Body(const qv::Node &node) { return physics.GetNodeBody(node.ref, nullptr); }

	void Frame(qv::time_ns dt = 16666667, int max_step = 8) {
		physics.SyncTransformsFromScene(scene);
		physics.StepSimulation(dt, 16666667, max_step);
		physics.SyncTransformsToScene(scene);
	}
};

} // namespace qv_test
