// The scene VM: a Lua state of its own, named "SceneVM", with the embedded script interface under the global
// "qv" and a table "G" that all its scripts share. Every script component that is made live gets an
// environment table of its own, keyed by the component's reference, in which its chunk runs and its
// functions are called by name.
#pragma once

#include "engine/lua/lua_object.h"
#include "engine/scene/scene.h"
#include "foundation/gen_ref.h"
#include "foundation/io.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv {

class SceneLuaVM {
public:
	lua_State *L; // read directly by the script interface's methods

	SceneLuaVM();
	// One state closed once: a VM is not copied.
	SceneLuaVM(const SceneLuaVM &) = delete;
	SceneLuaVM &operator=(const SceneLuaVM &) = delete;
	~SceneLuaVM();

	// Drops every environment without calling a script; the state, "G" and "qv" stay.
	void Clear();
	size_t GetScriptCount() const { return script_envs.size(); }
	// An empty holder of the VM's state.
	LuaObject MakeLuaObject() const { return LuaObject(L, LUA_NOREF); }

	// Each makes the script's environment and runs its chunk there: true when an environment was made (also
	// when the chunk failed). A script that has one already is refused silently.
	bool CreateScriptFromSource(Scene &scene, gen_ref script, const std::string &source);
	bool CreateScript(Scene &scene, gen_ref script, const Reader &reader, const ReadProvider &provider);
	bool CreateScriptFromFile(Scene &scene, gen_ref script);
	bool CreateScriptFromAssets(Scene &scene, gen_ref script);

	// The node's live scripts in slot order; the result lists those given an environment.
	std::vector<gen_ref> CreateNodeScripts(Scene &scene, gen_ref node, const Reader &reader, const ReadProvider &provider);
	std::vector<gen_ref> CreateNodeScriptsFromFile(Scene &scene, gen_ref node);
	std::vector<gen_ref> CreateNodeScriptsFromAssets(Scene &scene, gen_ref node);
	std::vector<Script> CreateNodeScriptsFromFile(Scene &scene, const Node &node);
	std::vector<Script> CreateNodeScriptsFromAssets(Scene &scene, const Node &node);

	// Every script component of the scene in pool order; the result lists those given an environment.
	std::vector<gen_ref> SceneCreateScripts(Scene &scene, const Reader &reader, const ReadProvider &provider);
	std::vector<gen_ref> SceneCreateScriptsFromFile(Scene &scene);
	std::vector<gen_ref> SceneCreateScriptsFromAssets(Scene &scene);

	// An empty holder (no state) when the script has no environment; a missing field is a holder of nil.
	LuaObject GetScriptEnv(gen_ref script) const;
	// The environment itself, null when the script has none: for callers that push it and take no reference
	// of their own. Valid until the environment is dropped.
	const LuaObject *FindScriptEnv(gen_ref script) const;
	LuaObject GetScriptValue(gen_ref script, const std::string &name) const;
	// Carries the value into the field (what cannot cross changes nothing); with notify, then calls the
	// script's "OnSetScriptValue" with the name. False only when the script has no environment.
	bool SetScriptValue(gen_ref script, const std::string &name, const LuaObject &value, bool notify);

	// Calls a function of the script's environment by name: false when the script has no environment or the
	// field is nil. Arguments of other states are carried over (nil for what cannot cross); results are
	// references in the function's state, set when the call succeeds.
	bool Call(gen_ref script, const std::string &function, const std::vector<LuaObject> &args,
	          std::vector<LuaObject> *results = nullptr);
	bool Call(const LuaObject &function, const std::vector<LuaObject> &args, std::vector<LuaObject> *results = nullptr);

	// The strings of the script's "interface" array, in order.
	std::vector<std::string> GetScriptInterface(gen_ref script) const;

	// The enumerations walk the references they will visit as they were at the start and look each
	// environment up at its turn, so a callback may create or drop environments; one dropped is skipped.
	using ScriptFn = std::function<void(const LuaObject &env)>;
	using SceneScriptFn = std::function<void(Scene &scene, const LuaObject &env)>;
	using NodeScriptFn = std::function<void(const Scene &scene, Node &node, const LuaObject &env)>;

	// Every environment in reference order.
	void ForeachScripts(const ScriptFn &fn) const;
	// The scene-level script list in order, an entry listed twice visited twice.
	void ForeachSceneScripts(Scene &scene, const SceneScriptFn &fn) const;
	// The node's script list in slot order.
	void ForeachNodeScripts(const Scene &scene, gen_ref node, const NodeScriptFn &fn) const;
	// Every node with a script list in reference order, each list in slot order; disabled nodes too.
	void ForeachAllNodesScripts(const Scene &scene, const NodeScriptFn &fn) const;
	// The given scripts in order, those in the scene-level list.
	void ForeachScriptsInSceneContext(Scene &scene, const std::vector<gen_ref> &scripts, const SceneScriptFn &fn) const;
	// The given scripts in order, each with every node that lists it (node reference order, once per entry).
	void ForeachScriptsInNodeContext(const Scene &scene, const std::vector<gen_ref> &scripts, const NodeScriptFn &fn) const;

	// The environments whose script component is no longer live in the scene, in reference order.
	std::vector<gen_ref> GarbageCollect(const Scene &scene) const;
	// Calls each given script's "OnDestroy", then drops its environment.
	void DestroyScripts(const std::vector<gen_ref> &scripts);

private:
	using ScriptEnvs = std::map<gen_ref, LuaObject>;

	// The entry of the script's environment, null when it has none.
	const ScriptEnvs::value_type *FindEntry(gen_ref script) const;
	void EraseEnv(gen_ref script);

	LuaObject shared; // "G"
	LuaObject module; // "qv"
	ScriptEnvs script_envs;
	// By slot index of a live script, the entry last made for a script of that slot (null: none since, or
	// erased), so that finding an environment needs no walk down the map; a script of the same slot but another
	// generation is looked up in the map. Map entries stay where they are until erased.
	std::vector<const ScriptEnvs::value_type *> env_by_slot;
};

// A Lua value as a script parameter: bool 4, integer 1 (low 32 bits), other number or numeric string 2,
// other string 3, nil and the rest the default parameter.
ScriptParam ScriptParamFromLuaObject(const LuaObject &value);
// A script parameter as a value of L: nil for type 0 or an unknown type.
LuaObject LuaObjectFromScriptParam(lua_State *L, const ScriptParam &param);

} // namespace qv
