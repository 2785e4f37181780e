// A scene with its physics world and scene VM, script files written to a folder of the test's own, and the
// warnings logged meanwhile. Scripts log into the VM's shared table: G.log.
#pragma once

#include <gtest/gtest.h>

#include "engine/geometry/warning_log.h"
#include "engine/lua/lua_vm.h"
#include "engine/scene/scene.h"
#include "engine/systems/scene_systems.h"
#include "foundation/math/mat4.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv_test {

constexpr qv::time_ns FrameDt = 16666667;

// Where a test's script files go; removed with it.
struct ScriptFolder {
	std::filesystem::path root;

	ScriptFolder() {
		const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
		std::string name = std::string(info->test_suite_name()) + "_" + info->name();
		for (char &c : name)
			if (c == '/')
				c = '_';
		root = std::filesystem::path(::testing::TempDir()) / ("systems_" + name);
		std::filesystem::remove_all(root);
		std::filesystem::create_directories(root);
	}
	~ScriptFolder() { std::filesystem::remove_all(root); }

	// Writes the file and gives its full path.
	std::string Write(const std::string &name, const std::string &source) const {
		const auto path = root / name;
		std::ofstream(path, std::ios::binary) << source;
		return path.string();
	}
};

// One scene with both systems.
struct World {
	const ScriptFolder &folder;
	qv::Scene scene;
	qv::ScenePhysics physics;
	qv::SceneLuaVM vm;
	qv::SceneClocks clocks;
	qv::NodePairContacts contacts;

	explicit World(const ScriptFolder &f) : folder(f) {}

	qv::Script ScriptFile(const std::string &name, const std::string &source) {
		return scene.CreateScript(folder.Write(name, source));
	}
	qv::Script SceneScript(const std::string &name, const std::string &source) {
		const qv::Script script = ScriptFile(name, source);
		scene.SetScript(scene.GetScriptCount(), script);
		return script;
	}
	qv::Script NodeScript(qv::Node &node, const std::string &name, const std::string &source) {
		const qv::Script script = ScriptFile(name, source);
		node.SetScript(node.GetScriptCount(), script);
		return script;
	}
	void Attach(qv::Node &node, const qv::Script &script) { node.SetScript(node.GetScriptCount(), script); }

	qv::Node Empty(const std::string &name, const qv::Vec3 &pos = {0.f, 0.f, 0.f}) {
		qv::Node node = scene.CreateNode(name);
		node.SetTransform(scene.CreateTransform(qv::TranslationMat4(pos)));
		return node;
	}
	qv::Node Body(const std::string &name, const qv::Vec3 &pos, qv::RigidBodyType type,
	              const qv::Collision &collision) {
		qv::Node node = Empty(name, pos);
		qv::RigidBody rb = scene.CreateRigidBody();
		rb.SetType(type);
		node.SetRigidBody(rb);
		node.SetCollision(0, collision);
		return node;
	}
	qv::Node Sphere(const std::string &name, const qv::Vec3 &pos, float radius = 0.5f) {
		return Body(name, pos, qv::RBT_Dynamic, scene.CreateSphereCollision(radius, 1.f));
	}
	qv::Node Floor(const std::string &name = "floor") {
		return Body(name, {0.f, -0.5f, 0.f}, qv::RBT_Static, scene.CreateCubeCollision(20.f, 1.f, 20.f, 0.f));
	}
	void Track(const qv::Node &node) { physics.NodeStartTrackingCollisionEvents(node.ref, qv::CETM_EventAndContacts); }

	void SyncFromFile() { qv::SceneSyncToSystemsFromFile(scene, physics, vm); }
	void Frame() { qv::SceneUpdateSystems(scene, clocks, FrameDt, physics, contacts, FrameDt, 8, vm); }
	void Frames(int n) {
		for (int i = 0; i < n; ++i)
			Frame();
	}

	// Runs chunk in the VM's global environment, or in the script's; its first result as text ("<failed>" when
	// it raised).
	std::string Run(const std::string &chunk, const qv::Script *script = nullptr) {
		std::vector<qv::LuaObject> results;
		const qv::LuaObject env = script ? vm.GetScriptEnv(script->ref) : qv::LuaObject();
		if (!qv::Execute(vm.L, "return tostring((function() " + chunk + " end)())", "check", script ? &env : nullptr,
		                 &results) ||
		    results.empty())
			return "<failed>";
		return qv::LuaObjValue(results[0], std::string("<not text>"));
	}
	// What the scripts logged, joined by spaces; the log is emptied.
	std::string TakeLog() { return Run("local text = table.concat(G.log or {}, ' ') G.log = {} return text"); }
	float WorldY(const qv::Node &node) const { return qv::GetT(node.GetWorld()).y; }
};

// Appends its text to G.log: the Lua line scripts use.
inline const char *const log_function = "local function log(text) G.log = G.log or {} G.log[#G.log + 1] = text end\n";

struct SystemsTest : ::testing::Test {
	ScriptFolder folder;
	WarningLog warnings;
	std::unique_ptr<World> world = std::make_unique<World>(folder);

	// The warnings that begin with text.
	size_t Warned(const std::string &text) const {
		size_t n = 0;
		for (const std::string &m : warnings.messages)
			n += m.rfind(text, 0) == 0;
		return n;
	}
};

} // namespace qv_test
