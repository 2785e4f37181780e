// The scene VM as scripts see it: scripts are named by their handles (the engine takes the reference alone,
// whatever scene the handle holds), and references the engine returns come back as handles of the scene given.
#pragma once

#include "engine/lua/lua_object.h"
#include "engine/scene/component.h"
#include "engine/scene/scene.h"
#include "engine/scene_vm/scene_lua_vm.h"

#include <string>
#include <vector>

namespace qv::bind {

inline std::vector<Script> ScriptHandles(const Scene &scene, const std::vector<gen_ref> &refs) {
	std::vector<Script> scripts;
	scripts.reserve(refs.size());
	for (const gen_ref ref : refs)
		scripts.emplace_back(scene.GetSceneRefCell(), ref);
	return scripts;
}

// The source up to its first zero byte, as the engine reads a file's.
inline bool CreateScriptFromSource(SceneLuaVM &vm, Scene &scene, const Script &script, const std::string &src) {
	return vm.CreateScriptFromSource(scene, script.ref, std::string(src.c_str()));
}
inline bool CreateScriptFromFile(SceneLuaVM &vm, Scene &scene, const Script &script) {
	return vm.CreateScriptFromFile(scene, script.ref);
}
inline bool CreateScriptFromAssets(SceneLuaVM &vm, Scene &scene, const Script &script) {
	return vm.CreateScriptFromAssets(scene, script.ref);
}
inline std::vector<Script> SceneCreateScriptsFromFile(SceneLuaVM &vm, Scene &scene) {
	return ScriptHandles(scene, vm.SceneCreateScriptsFromFile(scene));
}
inline std::vector<Script> SceneCreateScriptsFromAssets(SceneLuaVM &vm, Scene &scene) {
	return ScriptHandles(scene, vm.SceneCreateScriptsFromAssets(scene));
}
inline std::vector<Script> GarbageCollectScripts(const SceneLuaVM &vm, const Scene &scene) {
	return ScriptHandles(scene, vm.GarbageCollect(scene));
}
inline void DestroyScripts(SceneLuaVM &vm, const std::vector<Script> &scripts) {
	std::vector<gen_ref> refs;
	refs.reserve(scripts.size());
	for (const Script &script : scripts)
		refs.push_back(script.ref);
	vm.DestroyScripts(refs);
}
inline std::vector<std::string> GetScriptInterface(const SceneLuaVM &vm, const Script &script) {
	return vm.GetScriptInterface(script.ref);
}
inline LuaObject GetScriptEnv(const SceneLuaVM &vm, const Script &script) { return vm.GetScriptEnv(script.ref); }
inline LuaObject GetScriptValue(const SceneLuaVM &vm, const Script &script, const std::string &name) {
	return vm.GetScriptValue(script.ref, name);
}
inline bool SetScriptValue(SceneLuaVM &vm, const Script &script, const std::string &name, const LuaObject &value,
                           bool notify) {
	return vm.SetScriptValue(script.ref, name, value, notify);
}
inline bool CallScript(SceneLuaVM &vm, const Script &script, const std::string &function,
                       const std::vector<LuaObject> &args, std::vector<LuaObject> &results) {
	return vm.Call(script.ref, function, args, &results);
}

} // namespace qv::bind
