/*
 * Gives each script component its own environment inside one Lua state, runs its chunk there and
 * lets the engine call into it afterwards. Creation goes from a file or asset reader to a source
 * string and then to an entry in script_envs, with env_by_slot as a shortcut to the same entries;
 * lookups, calls and visits start from those two tables. The shortcut holds raw pointers into the
 * map, so both must change together. The LuaObject holders refer to the state and have to be
 * released before it is destroyed.
 */
#include "engine/scene_vm/scene_lua_vm.h"

#include "engine/lua/lua_foreign.h"
#include "engine/lua/lua_vm.h"
#include "engine/lua/script_interface.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

#include <set>
#include <utility>

// Scripts are outside input: every Lua step here that can raise (a field read or write that runs a
// metamethod, a length, memory) runs in a protected call, through the engine/lua functions or a body of its
// own, and ends in a warning and the result of a missing value.

namespace qv {

namespace {

int BindBody(lua_State *L) {
	GetScriptInterface().bind_module(L, "qv");
	return 0;
}

// (frame, env): a new table of the strings of env.interface, elements 1 to its length, in order.
int InterfaceBody(lua_State *L) {
	lua_getfield(L, 2, "interface"); // 3
	lua_createtable(L, 0, 0);        // 4
	// Without the field, the empty table just pushed is on top and becomes the result.
	if (lua_isnil(L, 3))
		return 1;
	// lua_len honours a __len metamethod, which may return a value of another type; a length that
	// is not an integer gives an empty list.
	lua_len(L, 3);
	if (!lua_isinteger(L, -1)) {
		lua_pop(L, 1);
		return 1;
	}
	const lua_Integer n = lua_tointegerx(L, -1, nullptr);
	lua_pop(L, 1);
	lua_Integer count = 0;
	for (lua_Integer i = 1; i <= n; ++i) {
		// The string branch consumes the pushed element and the other pops it, so the stack is
		// level after each pass. Skipped elements leave no gap: {"a", 5, "b"} ends with count 2
		// and the table {"a", "b"}.
		if (lua_geti(L, 3, i) == LUA_TSTRING)
			lua_rawseti(L, 4, ++count);
		else
			lua_pop(L, 1);
	}
	return 1;
}

// A holder of nil still counts as holding something; only LUA_NOREF, the empty holder, does not.
bool Holds(const LuaObject &o) { return o.ref != LUA_NOREF; }

std::vector<Script> ScriptHandles(const Scene &scene, const std::vector<gen_ref> &refs) {
	std::vector<Script> scripts;
	scripts.reserve(refs.size());
	for (const gen_ref ref : refs)
		scripts.emplace_back(scene.GetSceneRefCell(), ref);
	return scripts;
}

} // namespace

SceneLuaVM::SceneLuaVM() : L(NewLuaVM()) {
	// Without a state the members stay empty, and CreateScriptFromSource refuses every script.
	if (!L)
		return;
	SetVMName(L, "SceneVM");
	shared = CreateEnv(L, false);
	Set("G", shared);
	// Has to come before the Get below, which keeps the bound "qv" so that it can be placed in
	// each script environment.
	RunProtected(L, 0, 0, BindBody, nullptr);
	module = Get(L, "qv");
}

// The holders are cleared while the state is still open, since they hold references in it. The
// slot table goes before the map it points into.
SceneLuaVM::~SceneLuaVM() {
	env_by_slot.clear();
	script_envs.clear();
	shared.Clear();
	module.Clear();
	if (L)
		DestroyLuaVM(L);
}

void SceneLuaVM::Clear() {
	env_by_slot.clear();
	script_envs.clear();
}

// The slot entry counts only if its whole reference matches. If slot 5 was last given to
// generation 2, a lookup of generation 1 misses the shortcut and still finds its own entry through
// the map.
const SceneLuaVM::ScriptEnvs::value_type *SceneLuaVM::FindEntry(gen_ref script) const {
	if (script.idx < env_by_slot.size())
		if (const ScriptEnvs::value_type *entry = env_by_slot[script.idx]; entry && entry->first == script)
			return entry;
	const auto it = script_envs.find(script);
	return it == script_envs.end() ? nullptr : &*it;
}

void SceneLuaVM::EraseEnv(gen_ref script) {
	const auto it = script_envs.find(script);
	if (it == script_envs.end())
		return;
	// The slot may already point at the entry of a later generation, which must survive, hence the
	// comparison of addresses. The pointer is reset before the erase, which frees the entry it
	// refers to.
	if (script.idx < env_by_slot.size() && env_by_slot[script.idx] == &*it)
		env_by_slot[script.idx] = nullptr;
	script_envs.erase(it);
}

bool SceneLuaVM::CreateScriptFromSource(Scene &scene, gen_ref script, const std::string &source) {
	if (!L || script_envs.contains(script))
		return false;
	const std::string path = scene.GetScriptPath(script);
	// CreateScript passes an empty string when the file cannot be opened, so this warning covers a
	// failed open and an empty file alike.
	if (source.empty()) {
		warn(format("Failed to load Lua file '%1'").arg(path).c_str());
		return false;
	}
	const LuaObject env = CreateEnv(L, true);
	if (!Holds(env))
		return false;
	// Stored before the chunk runs, so that code started by the chunk can already find this
	// environment by reference. Entries added meanwhile do not move this one.
	const auto entry = script_envs.emplace(script, env).first;
	// Only a live script's slot: its index is bounded by the scene's pool.
	if (scene.IsValidScriptRef(script)) {
		// Grows with null entries: index 7 in a table of 3 makes it 8 long. Widening before the
		// addition keeps the sum from wrapping.
		if (script.idx >= env_by_slot.size())
			env_by_slot.resize(size_t(script.idx) + 1);
		env_by_slot[script.idx] = &*entry;
	}
	// Both are set before the chunk executes, because its top-level statements may use them.
	Set(env, "G", shared);
	Set(env, "qv", module);
	// A chunk that fails keeps its environment, with whatever it had defined by then, but is given
	// no parameters.
	if (!Execute(L, source, path, &env))
		return true;
	// A component the chunk removed has no parameters left (and has been reported once already).
	if (!scene.IsValidScriptRef(script))
		return true;
	// Read now, as the chunk left it; a copy, since each notification runs script code that may change it.
	const std::map<std::string, ScriptParam> params = scene.GetScriptParams(script);
	// Parameters arrive in name order, each announced before the next is written, so a handler
	// cannot count on later ones being set. The environment is looked up afresh each time: if a
	// handler drops it, the remaining writes do nothing.
	for (const auto &[name, param] : params)
		SetScriptValue(script, name, LuaObjectFromScriptParam(L, param), true);
	return true;
}

bool SceneLuaVM::CreateScript(Scene &scene, gen_ref script, const Reader &reader, const ReadProvider &provider) {
	// Refused below all the same: the source is not read again.
	if (script_envs.contains(script))
		return false;
	const std::string path = scene.GetScriptPath(script);
	const Handle h = provider.open(path.c_str(), false);
	// An invalid handle becomes an empty source, which CreateScriptFromSource reports with the
	// path.
	const std::string source = reader.is_valid(h) ? LoadString(reader, h) : std::string();
	// Also reached after a failed open, so a provider must accept its own invalid handle here.
	provider.close(h);
	return CreateScriptFromSource(scene, script, source);
}

bool SceneLuaVM::CreateScriptFromFile(Scene &scene, gen_ref script) {
	return CreateScript(scene, script, g_file_reader, g_file_read_provider);
}

bool SceneLuaVM::CreateScriptFromAssets(Scene &scene, gen_ref script) {
	return CreateScript(scene, script, g_assets_reader, g_assets_read_provider);
}

std::vector<gen_ref> SceneLuaVM::CreateNodeScripts(Scene &scene, gen_ref node, const Reader &reader,
                                                   const ReadProvider &provider) {
	std::vector<gen_ref> made;
	// The count is taken once, but each reference is read at its turn, after earlier chunks have
	// run and perhaps changed the node; one that is not live by then is skipped.
	const size_t count = scene.GetNodeScriptCount(node);
	for (size_t i = 0; i < count; ++i) {
		const gen_ref script = scene.GetNodeScriptRef(node, i);
		if (scene.IsValidScriptRef(script) && CreateScript(scene, script, reader, provider))
			made.push_back(script);
	}
	return made;
}

std::vector<gen_ref> SceneLuaVM::CreateNodeScriptsFromFile(Scene &scene, gen_ref node) {
	return CreateNodeScripts(scene, node, g_file_reader, g_file_read_provider);
}

std::vector<gen_ref> SceneLuaVM::CreateNodeScriptsFromAssets(Scene &scene, gen_ref node) {
	return CreateNodeScripts(scene, node, g_assets_reader, g_assets_read_provider);
}

std::vector<Script> SceneLuaVM::CreateNodeScriptsFromFile(Scene &scene, const Node &node) {
	return ScriptHandles(scene, CreateNodeScriptsFromFile(scene, node.ref));
}

std::vector<Script> SceneLuaVM::CreateNodeScriptsFromAssets(Scene &scene, const Node &node) {
	return ScriptHandles(scene, CreateNodeScriptsFromAssets(scene, node.ref));
}

// Scripts that already have an environment are refused by CreateScript and left out of the result,
// so a second call after adding components runs just the new ones.
std::vector<gen_ref> SceneLuaVM::SceneCreateScripts(Scene &scene, const Reader &reader, const ReadProvider &provider) {
	std::vector<gen_ref> made;
	for (const gen_ref script : scene.GetScriptRefs())
		if (CreateScript(scene, script, reader, provider))
			made.push_back(script);
	return made;
}

std::vector<gen_ref> SceneLuaVM::SceneCreateScriptsFromFile(Scene &scene) {
	return SceneCreateScripts(scene, g_file_reader, g_file_read_provider);
}

std::vector<gen_ref> SceneLuaVM::SceneCreateScriptsFromAssets(Scene &scene) {
	return SceneCreateScripts(scene, g_assets_reader, g_assets_read_provider);
}

LuaObject SceneLuaVM::GetScriptEnv(gen_ref script) const {
	const ScriptEnvs::value_type *entry = FindEntry(script);
	return entry ? entry->second : LuaObject();
}

const LuaObject *SceneLuaVM::FindScriptEnv(gen_ref script) const {
	const ScriptEnvs::value_type *entry = FindEntry(script);
	return entry && Holds(entry->second) ? &entry->second : nullptr;
}

LuaObject SceneLuaVM::GetScriptValue(gen_ref script, const std::string &name) const {
	const LuaObject env = GetScriptEnv(script);
	return Holds(env) ? Get(env, name) : LuaObject();
}

bool SceneLuaVM::SetScriptValue(gen_ref script, const std::string &name, const LuaObject &value, bool notify) {
	const LuaObject env = GetScriptEnv(script);
	if (!Holds(env))
		return false;
	SetForeign(env, name, value);
	// Only the name is passed; the handler reads the new value from its environment, where it is
	// already written. The outcome of the call is ignored, so a script without a handler still
	// gives true.
	if (notify)
		Call(script, "OnSetScriptValue", {MakeLuaObj(L, name)});
	return true;
}

bool SceneLuaVM::Call(gen_ref script, const std::string &function, const std::vector<LuaObject> &args,
                      std::vector<LuaObject> *results) {
	const LuaObject env = GetScriptEnv(script);
	if (!Holds(env))
		return false;
	const LuaObject fn = Get(env, function);
	return fn ? Call(fn, args, results) : false;
}

bool SceneLuaVM::Call(const LuaObject &function, const std::vector<LuaObject> &args, std::vector<LuaObject> *results) {
	lua_State *S = function.L;
	std::vector<LuaObject> carried;
	carried.reserve(args.size());
	// Each argument keeps its position: if the second of three cannot cross, the function receives
	// nil there and still gets the third as its third.
	for (const LuaObject &arg : args) {
		if (S && arg.L == S)
			carried.push_back(arg);
		else if (S && PushForeign(S, arg))
			carried.push_back(Pop(S));
		else
			carried.push_back(CreateNil(S));
	}
	// The qualification matters: a plain Call would find the member overloads first and recurse
	// into this one.
	return qv::Call(function, carried, results);
}

std::vector<std::string> SceneLuaVM::GetScriptInterface(gen_ref script) const {
	std::vector<std::string> names;
	const LuaObject env = GetScriptEnv(script);
	if (!Holds(env) || !lua_checkstack(L, 2))
		return names;
	LuaStackGuard guard(L);
	env.Push();
	if (!RunProtected(L, 1, 1, InterfaceBody, nullptr))
		return names;
	// InterfaceBody returns a fresh table without a metatable, holding strings alone at 1 to
	// count. Raw reads therefore run no script code, and lua_tolstring has a string to return each
	// time.
	const lua_Unsigned count = lua_rawlen(L, -1);
	for (lua_Unsigned i = 1; i <= count; ++i) {
		lua_rawgeti(L, -1, lua_Integer(i));
		size_t length = 0;
		const char *text = lua_tolstring(L, -1, &length);
		// The explicit length keeps zero bytes inside a name.
		names.emplace_back(text, length);
		lua_pop(L, 1);
	}
	return names;
}

void SceneLuaVM::ForeachScripts(const ScriptFn &fn) const {
	if (!fn)
		return;
	std::vector<gen_ref> scripts;
	scripts.reserve(script_envs.size());
	for (const auto &entry : script_envs)
		scripts.push_back(entry.first);
	for (const gen_ref script : scripts)
		if (const LuaObject env = GetScriptEnv(script); Holds(env))
			fn(env);
}

void SceneLuaVM::ForeachSceneScripts(Scene &scene, const SceneScriptFn &fn) const {
	if (!fn)
		return;
	std::vector<gen_ref> scripts;
	for (size_t i = 0; i < scene.GetScriptCount(); ++i)
		scripts.push_back(scene.GetScript(i).ref);
	for (const gen_ref script : scripts)
		if (const LuaObject env = GetScriptEnv(script); Holds(env))
			fn(scene, env);
}

void SceneLuaVM::ForeachNodeScripts(const Scene &scene, gen_ref node, const NodeScriptFn &fn) const {
	const auto &lists = scene.GetNodeScriptLists();
	const auto list = lists.find(node);
	if (!fn || list == lists.end())
		return;
	const std::vector<gen_ref> scripts = list->second;
	for (const gen_ref script : scripts)
		if (const LuaObject env = GetScriptEnv(script); Holds(env)) {
			// A new handle for each visit: the callback receives it by non-const reference and may
			// reassign it without affecting the next visit.
			Node handle(scene.GetSceneRefCell(), node);
			fn(scene, handle, env);
		}
}

void SceneLuaVM::ForeachAllNodesScripts(const Scene &scene, const NodeScriptFn &fn) const {
	if (!fn)
		return;
	// Flattened before the first callback, so callbacks may edit the node lists. Node A listing s
	// and t and node B listing s give (A, s), (A, t), (B, s).
	std::vector<std::pair<gen_ref, gen_ref>> visits; // node, script
	for (const auto &[node, scripts] : scene.GetNodeScriptLists())
		for (const gen_ref script : scripts)
			visits.emplace_back(node, script);
	for (const auto &[node, script] : visits)
		if (const LuaObject env = GetScriptEnv(script); Holds(env)) {
			Node handle(scene.GetSceneRefCell(), node);
			fn(scene, handle, env);
		}
}

void SceneLuaVM::ForeachScriptsInSceneContext(Scene &scene, const std::vector<gen_ref> &scripts,
                                              const SceneScriptFn &fn) const {
	if (!fn)
		return;
	// Serves for membership only; order and repeats come from the given list, so b, a, b visits b
	// twice when both are listed.
	std::set<gen_ref> listed;
	for (size_t i = 0; i < scene.GetScriptCount(); ++i)
		listed.insert(scene.GetScript(i).ref);
	const std::vector<gen_ref> given = scripts;
	for (const gen_ref script : given)
		if (listed.contains(script))
			if (const LuaObject env = GetScriptEnv(script); Holds(env))
				fn(scene, env);
}

void SceneLuaVM::ForeachScriptsInNodeContext(const Scene &scene, const std::vector<gen_ref> &scripts,
                                             const NodeScriptFn &fn) const {
	if (!fn)
		return;
	// Inverting the lists once saves scanning every node for each given script. A node that lists
	// a script twice is visited twice, and four times if the script is also given twice.
	std::map<gen_ref, std::vector<gen_ref>> holders; // script: the nodes listing it, once per entry
	for (const auto &[node, list] : scene.GetNodeScriptLists())
		for (const gen_ref script : list)
			holders[script].push_back(node);
	const std::vector<gen_ref> given = scripts;
	for (const gen_ref script : given) {
		const auto nodes = holders.find(script);
		if (nodes == holders.end())
			continue;
		// The environment is looked up again for each node, since the callback for one node may
		// drop it before the next.
		for (const gen_ref node : nodes->second)
			if (const LuaObject env = GetScriptEnv(script); Holds(env)) {
				Node handle(scene.GetSceneRefCell(), node);
				fn(scene, handle, env);
			}
	}
}

// Only reports: nothing is dropped until the result is handed to DestroyScripts.
std::vector<gen_ref> SceneLuaVM::GarbageCollect(const Scene &scene) const {
	std::vector<gen_ref> gone;
	for (const auto &entry : script_envs)
		if (!scene.IsValidScriptRef(entry.first))
			gone.push_back(entry.first);
	return gone;
}

void SceneLuaVM::DestroyScripts(const std::vector<gen_ref> &scripts) {
	// A copy, because an "OnDestroy" may reach code that changes the caller's list. A reference
	// given twice is skipped the second time, its environment being gone.
	const std::vector<gen_ref> given = scripts;
	for (const gen_ref script : given) {
		if (!script_envs.contains(script))
			continue;
		// Must precede the erase, as the function is found through the environment. EraseEnv
		// searches again, so it does not matter if the call has already removed the entry.
		Call(script, "OnDestroy", {});
		EraseEnv(script);
	}
}

ScriptParam ScriptParamFromLuaObject(const LuaObject &value) {
	ScriptParam param;
	lua_State *L = value.L;
	if (!L || value.ref == LUA_NOREF || value.ref == LUA_REFNIL || !lua_checkstack(L, 1))
		return param;
	LuaStackGuard guard(L);
	value.Push();
	// The order of the tests decides the type. lua_isinteger accepts only integer values, while
	// lua_isnumber also takes floats and convertible strings: 3 becomes type 1, 3.0 type 2, and
	// the string "12" type 2 with 12.0, not type 3.
	if (lua_type(L, -1) == LUA_TBOOLEAN) {
		param.type = 4;
		param.bv = lua_toboolean(L, -1) != 0;
	} else if (lua_isinteger(L, -1)) {
		param.type = 1;
		// Higher bits are dropped: 4294967297 becomes 1.
		param.iv = static_cast<int32_t>(lua_tointegerx(L, -1, nullptr));
	} else if (lua_isnumber(L, -1)) {
		param.type = 2;
		param.fv = static_cast<float>(lua_tonumberx(L, -1, nullptr));
	} else if (lua_type(L, -1) == LUA_TSTRING) {
		param.type = 3;
		size_t length = 0;
		const char *text = lua_tolstring(L, -1, &length);
		param.sv.assign(text, length);
	}
	return param;
}

// The type codes must stay those written by ScriptParamFromLuaObject. The round trip does not keep
// every type: the string "12" comes back as the number 12.0.
LuaObject LuaObjectFromScriptParam(lua_State *L, const ScriptParam &param) {
	switch (param.type) {
	case 1:
		return MakeLuaObj(L, int(param.iv));
	case 2:
		return MakeLuaObj(L, param.fv);
	case 3:
		return MakeLuaObj(L, param.sv);
	case 4:
		return MakeLuaObj(L, param.bv);
	default:
		return CreateNil(L);
	}
}

} // namespace qv
