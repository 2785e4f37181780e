// One frame of the scene systems with a scene VM over 1,000 nodes, each with a script of its own whose
// "OnUpdate" counts (n = n + 1). The engine pass is SceneUpdateSystems(scene, clocks, dt, vm). The baseline, in
// the same VM, calls the same 1,000 functions (looked up once beforehand) in node order through the embedded
// caller with a node handle made per call, around the scene's own world-matrix and animation steps called
// directly. Events make boxes, so every pass counts. Target: within 1.2x.
#include "bench/paired.h"
#include "binding/event_callers.h"
#include "engine/lua/lua_object.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene_vm/scene_lua_vm.h"
#include "engine/systems/scene_systems.h"

#include <vector>

namespace {

constexpr int Nodes = 1000;
constexpr int Passes = 300;
constexpr double Target = 1.2;
constexpr qv::time_ns Dt = 16666667;

struct Frame {
	qv::Scene scene;
	qv::SceneLuaVM vm;
	qv::SceneClocks clocks;
	std::vector<qv::gen_ref> nodes;
	std::vector<qv::LuaObject> functions; // each node's "OnUpdate", in node order

	Frame() {
		for (int i = 0; i < Nodes; ++i) {
			qv::Node node = scene.CreateNode("node");
			node.SetTransform(scene.CreateTransform(qv::TranslationMat4({float(i), 0.f, 0.f})));
			const qv::Script script = scene.CreateScript("counter.lua");
			node.SetScript(0, script);
			vm.CreateScriptFromSource(scene, script.ref, "n = 0 function OnUpdate(node, dt) n = n + 1 end");
			nodes.push_back(node.ref);
			functions.push_back(vm.GetScriptValue(script.ref, "OnUpdate"));
		}
	}

	void Engine() { qv::SceneUpdateSystems(scene, clocks, Dt, vm); }

	void Baseline() {
		scene.StorePreviousWorldMatrices();
		scene.ReadyWorldMatrices();
		scene.UpdatePlayingAnims(Dt);
		for (size_t i = 0; i < nodes.size(); ++i) {
			qv::Node handle(scene.GetSceneRefCell(), nodes[i]);
			functions[i].Push();
			if (qv_lua_OnUpdate_NodeCtx(vm.L, -1, handle, Dt, nullptr) != LUA_OK)
				lua_pop(vm.L, 1);
		}
		scene.ComputeWorldMatrices();
		scene.FixupPreviousWorldMatrices();
	}
};

} // namespace

int main(int argc, char **argv) {
	Frame frame;
	qv_bench::AddAllocatingPair(
	    "SceneUpdateSystems/1000 node scripts", Target, Passes, [&] { frame.Engine(); }, [&] { frame.Baseline(); });
	return qv_bench::RunPairs(argc, argv);
}
