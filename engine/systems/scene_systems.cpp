#include "engine/systems/scene_systems.h"

#include "engine/lua/lua_object.h"
#include "engine/lua/lua_vm.h"
#include "engine/lua/lua_watchdog.h"
#include "engine/lua/script_interface.h"
#include "foundation/assets.h"
#include "foundation/file.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Scripts run inside these walks and may create or destroy nodes, components and scripts: every walk goes
// over a snapshot of the references and looks each one up again at its turn, skipping what is gone.

bool InSceneList(const Scene &scene, gen_ref script) {
	for (size_t i = 0; i < scene.GetScriptCount(); ++i)
		if (scene.GetScript(i).ref == script)
			return true;
	return false;
}

std::vector<gen_ref> SceneScriptRefs(const Scene &scene) {
	std::vector<gen_ref> refs;
	refs.reserve(scene.GetScriptCount());
	for (size_t i = 0; i < scene.GetScriptCount(); ++i)
		refs.push_back(scene.GetScript(i).ref);
	return refs;
}

// The environment of a script still live in the scene, null otherwise; valid until environments change.
const LuaObject *LiveEnv(const SceneLuaVM &vm, const Scene &scene, gen_ref script) {
	return scene.IsValidScriptRef(script) ? vm.FindScriptEnv(script) : nullptr;
}

// An event name, kept as a string in the VM's registry under the address of its record, so that looking an
// event up allocates nothing and so cannot raise.
struct EventName {
	const char *text;
};
constexpr EventName OnAttachToScene{"OnAttachToScene"}, OnAttachToNode{"OnAttachToNode"}, OnUpdate{"OnUpdate"},
    OnCollision{"OnCollision"}, OnDestroy{"OnDestroy"};

int KeepEventNameBody(lua_State *L) { // (name record)
	const auto *name = static_cast<const EventName *>(lua_touserdata(L, 1));
	lua_pushstring(L, name->text);
	lua_pushvalue(L, -1);
	lua_rawsetp(L, LUA_REGISTRYINDEX, name);
	return 1;
}

bool PushEventName(lua_State *L, const EventName &name) {
	if (lua_rawgetp(L, LUA_REGISTRYINDEX, &name) == LUA_TSTRING)
		return true;
	lua_pop(L, 1);
	lua_pushcfunction(L, KeepEventNameBody);
	lua_pushlightuserdata(L, const_cast<EventName *>(&name));
	if (lua_pcall(L, 1, 1, 0) == LUA_OK)
		return true;
	lua_pop(L, 1);
	return false;
}

// An event raised over a walk of scripts, its name kept on the VM's stack for the walk so that each lookup
// copies it from there, with room made above it once for every raise (the stack never gives back room asked
// for). Slot 0: the name could not be pushed; each raise then makes its room and looks up through qv::Get.
// The stack is back at its height when the walk ends.
class WalkedEvent {
public:
	static constexpr int RaiseRoom = 4;

	WalkedEvent(SceneLuaVM &vm, const EventName &name) : L(vm.L), name(name), top(lua_gettop(L)) {
		if (lua_checkstack(L, 1 + RaiseRoom) && PushEventName(L, name))
			slot = lua_gettop(L);
	}
	WalkedEvent(const WalkedEvent &) = delete;
	WalkedEvent &operator=(const WalkedEvent &) = delete;
	~WalkedEvent() { lua_settop(L, top); }

	lua_State *const L;
	const EventName &name;
	const int top;
	int slot = 0;
};

// Pushes env[name] as qv::Get reads it: the environment's own field when it has one, else through its
// metatable, read under protection; false when that is nil. The environment may stay below the value. Needs
// room for three values.
bool PushEventFunction(lua_State *L, const LuaObject &env, const WalkedEvent &event) {
	env.Push();
	if (event.slot) {
		lua_pushvalue(L, event.slot);
		if (lua_rawget(L, -2) != LUA_TNIL)
			return true;
		if (!lua_getmetatable(L, -2))
			return false;
		lua_pop(L, 3); // the metatable, nil, env
	} else
		lua_pop(L, 1);
	Get(env, event.name.text).Push();
	return !lua_isnil(L, -1);
}

// Calls the event function on top of the stack through call, which pushes the arguments; the watchdog, when
// the VM has one, is stamped first, as for every call into the VM. A failure is reported and its error value
// dropped, so the VM's stack ends at top.
template <class Call> void CallEvent(lua_State *L, int top, const Call &call) {
	if (lua_gethook(L))
		ResetExecutionWatchdog(L);
	if (call(L) != LUA_OK)
		GetAndReportError(L);
	lua_settop(L, top);
}

// Raises the event of env: nothing when the environment has no value under its name.
template <class Call>
void RaiseEvent(SceneLuaVM &vm, const LuaObject &env, const WalkedEvent &event, const Call &call) {
	lua_State *L = vm.L;
	const int top = lua_gettop(L);
	if (!event.slot && !lua_checkstack(L, WalkedEvent::RaiseRoom))
		return;
	if (PushEventFunction(L, env, event))
		CallEvent(L, top, call);
	else
		lua_settop(L, top);
}

// The same for a single raise.
template <class Call> void RaiseEvent(SceneLuaVM &vm, const LuaObject &env, const EventName &name, const Call &call) {
	const WalkedEvent event(vm, name);
	RaiseEvent(vm, env, event, call);
}

// Raises the event (an EventName or a WalkedEvent) of a node's script with a handle of the node made for the
// call, when both are live.
template <class Event, class Call>
void RaiseNodeEvent(SceneLuaVM &vm, Scene &scene, gen_ref node, gen_ref script, const Event &event, const Call &call) {
	if (!scene.IsValidNodeRef(node))
		return;
	if (const LuaObject *env = LiveEnv(vm, scene, script)) {
		Node handle(scene.GetSceneRefCell(), node);
		RaiseEvent(vm, *env, event, [&](lua_State *L) { return call(L, handle); });
	}
}

void SceneSyncToScriptsCall(SceneLuaVM &vm, Scene &scene, const Reader &reader, const ReadProvider &provider) {
	const std::vector<gen_ref> created = vm.SceneCreateScripts(scene, reader, provider);
	for (const gen_ref script : created)
		if (InSceneList(scene, script))
			if (const LuaObject *env = LiveEnv(vm, scene, script))
				RaiseEvent(vm, *env, OnAttachToScene, [&](lua_State *L) {
					return GetScriptInterface().on_attach_to_scene(L, -1, scene, nullptr);
				});

	std::vector<std::pair<gen_ref, gen_ref>> visits; // script, node: once per entry, nodes in reference order
	for (const gen_ref script : created)
		for (const auto &[node, list] : scene.GetNodeScriptLists())
			for (const gen_ref listed : list)
				if (listed == script)
					visits.emplace_back(script, node);
	for (const auto &[script, node] : visits)
		RaiseNodeEvent(vm, scene, node, script, OnAttachToNode, [](lua_State *L, Node &handle) {
			return GetScriptInterface().on_attach_to_node(L, -1, handle, nullptr);
		});
}

// The nodes of the node-to-scripts map as the update starts, by reference order, each node's list as it stands
// at its turn (copied for it): a list that scripts change for a later node counts there, and nodes they add
// wait for the next update, so every update ends.
void SceneScriptsOnUpdateCall(SceneLuaVM &vm, Scene &scene, time_ns dt) {
	const WalkedEvent on_update(vm, OnUpdate);
	for (const gen_ref script : SceneScriptRefs(scene))
		if (const LuaObject *env = LiveEnv(vm, scene, script))
			RaiseEvent(vm, *env, on_update,
			           [&](lua_State *L) { return GetScriptInterface().on_update_scene(L, -1, scene, dt, nullptr); });

	const auto &lists = scene.GetNodeScriptLists();
	std::vector<gen_ref> nodes;
	nodes.reserve(lists.size());
	for (const auto &entry : lists)
		nodes.push_back(entry.first);
	std::vector<gen_ref> scripts; // the list of the node whose turn it is
	for (const gen_ref node : nodes) {
		const auto entry = lists.find(node);
		if (entry == lists.end())
			continue;
		scripts.assign(entry->second.begin(), entry->second.end());
		for (const gen_ref script : scripts)
			RaiseNodeEvent(vm, scene, node, script, on_update, [&](lua_State *L, Node &handle) {
				return GetScriptInterface().on_update_node(L, -1, handle, dt, nullptr);
			});
	}
}

// Each script of a node with contacts gets one call per partner, its function looked up once.
void SceneScriptsOnCollisionCall(SceneLuaVM &vm, Scene &scene, const NodePairContacts &contacts) {
	lua_State *L = vm.L;
	std::vector<gen_ref> nodes;
	nodes.reserve(contacts.size());
	for (const auto &entry : contacts)
		nodes.push_back(entry.first);
	for (const gen_ref a : nodes) {
		const auto entry = contacts.find(a);
		const auto &lists = scene.GetNodeScriptLists();
		const auto list = lists.find(a);
		if (entry == contacts.end() || list == lists.end() || !scene.IsValidNodeRef(a))
			continue;
		const std::map<gen_ref, std::vector<Contact>> partners = entry->second;
		const std::vector<gen_ref> scripts = list->second;
		for (const gen_ref script : scripts) {
			const LuaObject *env = scene.IsValidNodeRef(a) ? LiveEnv(vm, scene, script) : nullptr;
			if (!env)
				continue;
			const LuaObject f = Get(*env, OnCollision.text);
			if (!f)
				continue;
			for (const auto &[b, points] : partners) {
				if (!scene.IsValidNodeRef(a) || !scene.IsValidNodeRef(b) || !scene.IsValidScriptRef(script))
					continue;
				const int top = lua_gettop(L);
				if (!lua_checkstack(L, 1))
					return;
				const std::vector<Contact> copy = points;
				const Node node(scene.GetSceneRefCell(), a), other(scene.GetSceneRefCell(), b);
				f.Push();
				CallEvent(L, top, [&](lua_State *S) {
					return GetScriptInterface().on_collision(S, -1, node, other, copy, nullptr);
				});
			}
		}
	}
}

void RaiseOnDestroy(SceneLuaVM &vm) {
	vm.ForeachScripts([&](const LuaObject &env) {
		RaiseEvent(vm, env, OnDestroy, [](lua_State *L) { return GetScriptInterface().on_destroy(L, -1, nullptr); });
	});
}

void SceneClearSystemsNoPhysicsImpl(Scene &scene, SceneLuaVM &vm) {
	RaiseOnDestroy(vm);
	vm.Clear();
	scene.Clear();
}

void SceneClearSystemsWithPhysicsImpl(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm) {
	RaiseOnDestroy(vm);
	vm.Clear();
	physics.Clear();
	scene.Clear();
}

// The steps of one frame that the given systems allow (null: not given).
void UpdateSystems(Scene &scene, time_ns dt, SceneBullet3Physics *physics, NodePairContacts *contacts, time_ns step,
                   int max_physics_step, SceneLuaVM *vm) {
	scene.StorePreviousWorldMatrices();
	scene.ReadyWorldMatrices();
	scene.UpdatePlayingAnims(dt);
	if (physics) {
		physics->SyncTransformsFromScene(scene);
		physics->StepSimulation(dt, step, max_physics_step);
		physics->SyncTransformsToScene(scene);
		if (contacts) {
			physics->CollectCollisionEvents(scene, *contacts);
			if (vm)
				SceneScriptsOnCollisionCall(*vm, scene, *contacts);
		}
	}
	if (vm)
		SceneScriptsOnUpdateCall(*vm, scene, dt);
	scene.ComputeWorldMatrices();
	scene.FixupPreviousWorldMatrices();
}

size_t CollectPhysics(Scene &scene, SceneBullet3Physics &physics, size_t n) {
	n += physics.GarbageCollect(scene);
	return n + physics.GarbageCollectResources();
}

size_t CollectScripts(Scene &scene, SceneLuaVM &vm, size_t n) {
	const std::vector<gen_ref> dead = vm.GarbageCollect(scene);
	vm.DestroyScripts(dead);
	return n + dead.size();
}

} // namespace

void SceneSyncToSystemsFromFile(Scene &scene, SceneLuaVM &vm) {
	SceneSyncToScriptsCall(vm, scene, g_file_reader, g_file_read_provider);
}
void SceneSyncToSystemsFromAssets(Scene &scene, SceneLuaVM &vm) {
	SceneSyncToScriptsCall(vm, scene, g_assets_reader, g_assets_read_provider);
}
void SceneSyncToSystemsFromFile(Scene &scene, SceneBullet3Physics &physics) {
	physics.SceneCreatePhysics(scene, g_file_reader, g_file_read_provider);
}
void SceneSyncToSystemsFromAssets(Scene &scene, SceneBullet3Physics &physics) {
	physics.SceneCreatePhysics(scene, g_assets_reader, g_assets_read_provider);
}
void SceneSyncToSystemsFromFile(Scene &scene, ScenePhysics &physics) {
	SceneSyncToSystemsFromFile(scene, static_cast<SceneBullet3Physics &>(physics));
}
void SceneSyncToSystemsFromAssets(Scene &scene, ScenePhysics &physics) {
	SceneSyncToSystemsFromAssets(scene, static_cast<SceneBullet3Physics &>(physics));
}
void SceneSyncToSystemsFromFile(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm) {
	SceneSyncToScriptsCall(vm, scene, g_file_reader, g_file_read_provider);
	physics.SceneCreatePhysics(scene, g_file_reader, g_file_read_provider);
}
void SceneSyncToSystemsFromAssets(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm) {
	SceneSyncToScriptsCall(vm, scene, g_assets_reader, g_assets_read_provider);
	physics.SceneCreatePhysics(scene, g_assets_reader, g_assets_read_provider);
}
void SceneSyncToSystemsFromFile(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm) {
	SceneSyncToSystemsFromFile(scene, static_cast<SceneBullet3Physics &>(physics), vm);
}
void SceneSyncToSystemsFromAssets(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm) {
	SceneSyncToSystemsFromAssets(scene, static_cast<SceneBullet3Physics &>(physics), vm);
}

void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt) {
	UpdateSystems(scene, dt, nullptr, nullptr, 0, 0, nullptr);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, SceneLuaVM &vm) {
	UpdateSystems(scene, dt, nullptr, nullptr, 0, 0, &vm);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, SceneBullet3Physics &physics, time_ns step,
                        int max_physics_step) {
	UpdateSystems(scene, dt, &physics, nullptr, step, max_physics_step, nullptr);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, ScenePhysics &physics, time_ns step,
                        int max_physics_step) {
	UpdateSystems(scene, dt, &physics, nullptr, step, max_physics_step, nullptr);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, SceneBullet3Physics &physics, time_ns step,
                        int max_physics_step, SceneLuaVM &vm) {
	UpdateSystems(scene, dt, &physics, nullptr, step, max_physics_step, &vm);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, ScenePhysics &physics, time_ns step,
                        int max_physics_step, SceneLuaVM &vm) {
	UpdateSystems(scene, dt, &physics, nullptr, step, max_physics_step, &vm);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, SceneBullet3Physics &physics,
                        NodePairContacts &contacts, time_ns step, int max_physics_step) {
	UpdateSystems(scene, dt, &physics, &contacts, step, max_physics_step, nullptr);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, ScenePhysics &physics, NodePairContacts &contacts,
                        time_ns step, int max_physics_step) {
	UpdateSystems(scene, dt, &physics, &contacts, step, max_physics_step, nullptr);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, SceneBullet3Physics &physics,
                        NodePairContacts &contacts, time_ns step, int max_physics_step, SceneLuaVM &vm) {
	UpdateSystems(scene, dt, &physics, &contacts, step, max_physics_step, &vm);
}
void SceneUpdateSystems(Scene &scene, SceneClocks &, time_ns dt, ScenePhysics &physics, NodePairContacts &contacts,
                        time_ns step, int max_physics_step, SceneLuaVM &vm) {
	UpdateSystems(scene, dt, &physics, &contacts, step, max_physics_step, &vm);
}

size_t SceneGarbageCollectSystems(Scene &scene) { return scene.GarbageCollect(); }
size_t SceneGarbageCollectSystems(Scene &scene, SceneLuaVM &vm) {
	const size_t n = scene.GarbageCollect();
	return CollectScripts(scene, vm, n);
}
size_t SceneGarbageCollectSystems(Scene &scene, SceneBullet3Physics &physics) {
	const size_t n = scene.GarbageCollect();
	return CollectPhysics(scene, physics, n);
}
size_t SceneGarbageCollectSystems(Scene &scene, ScenePhysics &physics) {
	return SceneGarbageCollectSystems(scene, static_cast<SceneBullet3Physics &>(physics));
}
size_t SceneGarbageCollectSystems(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm) {
	const size_t n = scene.GarbageCollect();
	return CollectScripts(scene, vm, CollectPhysics(scene, physics, n));
}
size_t SceneGarbageCollectSystems(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm) {
	return SceneGarbageCollectSystems(scene, static_cast<SceneBullet3Physics &>(physics), vm);
}

void SceneClearSystems(Scene &scene) { scene.Clear(); }
void SceneClearSystems(Scene &scene, SceneLuaVM &vm) { SceneClearSystemsNoPhysicsImpl(scene, vm); }
void SceneClearSystems(Scene &scene, SceneBullet3Physics &physics) {
	physics.Clear();
	scene.Clear();
}
void SceneClearSystems(Scene &scene, ScenePhysics &physics) {
	SceneClearSystems(scene, static_cast<SceneBullet3Physics &>(physics));
}
void SceneClearSystems(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm) {
	SceneClearSystemsWithPhysicsImpl(scene, physics, vm);
}
void SceneClearSystems(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm) {
	SceneClearSystemsWithPhysicsImpl(scene, physics, vm);
}

const char *GetScenePhysicsBackendName() { return "Bullet Physics"; }

} // namespace qv
