// Script components: the records with their named parameters, the scene-level and per-node script lists,
// and the handle members.
#include "engine/scene/pool.h"
#include "engine/scene/ref_list.h"
#include "engine/scene/scene.h"
#include "foundation/format.h"

namespace qv {

namespace {

// A script record holds a path and a map of parameters by name, and lives in the pool scripts.
// Scripts are attached by reference through scene_scripts, indexed by slot, and node_scripts,
// looked up by node, so one script can stand in several places. DestroyScript removes the record
// and does not touch those lists, so a handle read from one may need Script::IsValid. The Script
// members forward to the Scene methods by ref.
const char *const StaleScript = ScriptWarnings.stale;

} // namespace

Script Scene::CreateScript() { return {cell, scripts.add_ref(Script_{})}; }

Script Scene::CreateScript(const std::string &path) {
	Script_ record;
	record.path = path;
	return {cell, scripts.add_ref(std::move(record))};
}

void Scene::DestroyScript(gen_ref ref) { scripts.remove_ref(ref); }

bool Scene::ReserveScripts(size_t count) { return scripts.reserve(count); }

std::string Scene::GetScriptPath(gen_ref ref) const {
	return ReadField(scripts.get(ref), &Script_::path, std::string(), StaleScript);
}

void Scene::SetScriptPath(gen_ref ref, const std::string &path) {
	WriteField(scripts.get(ref), &Script_::path, path, StaleScript);
}

bool Scene::ScriptHasParam(gen_ref ref, const std::string &name) const {
	if (const Script_ *script = scripts.get(ref))
		return script->params.contains(name);
	warn(StaleScript);
	return false;
}

// Adds the parameter if the name is new and overwrites it otherwise; false means only that the
// script was not live.
bool Scene::SetScriptParam(gen_ref ref, const std::string &name, const ScriptParam &param) {
	Script_ *script = scripts.get(ref);
	if (!script) {
		warn(StaleScript);
		return false;
	}
	script->params[name] = param;
	return true;
}

ScriptParam Scene::GetScriptParam(gen_ref ref, const std::string &name) const {
	const Script_ *script = scripts.get(ref);
	if (!script) {
		warn(StaleScript);
		return {};
	}
	// A missing name warns and gives a default ScriptParam, so call ScriptHasParam first when
	// absence is expected.
	const auto it = script->params.find(name);
	if (it == script->params.end()) {
		warn(format("Invalid script parameter '%1'").arg(name).c_str());
		return {};
	}
	return it->second;
}

const std::map<std::string, ScriptParam> &Scene::GetScriptParams(gen_ref ref) const {
	// Static so that the reference returned for a stale script outlives the call. For a live
	// script the reference goes into its record and must not be kept past the script's
	// destruction.
	static const std::map<std::string, ScriptParam> none;
	if (const Script_ *script = scripts.get(ref))
		return script->params;
	warn(StaleScript);
	return none;
}

std::vector<gen_ref> Scene::GetScriptRefs() const {
	std::vector<gen_ref> out;
	out.reserve(scripts.size());
	// The walk yields bare slot indices, and RefOfSlot turns each into the full reference that the
	// other methods take.
	for (uint32_t i = scripts.first_used(); i != scripts.invalid_index; i = scripts.next_used(i))
		out.push_back(RefOfSlot(scripts, i));
	return out;
}

std::vector<Script> Scene::GetScripts() const {
	std::vector<Script> out;
	out.reserve(scripts.size());
	for (uint32_t i = scripts.first_used(); i != scripts.invalid_index; i = scripts.next_used(i))
		out.emplace_back(cell, RefOfSlot(scripts, i));
	return out;
}

void Scene::SetScript(size_t slot_idx, const Script &script) {
	if (!IsStorableRefListIndex(slot_idx)) {
		warn("Invalid scene script index");
		return;
	}
	// Only the ref is kept, and GetScript joins it to this scene's cell, so the script must come
	// from this scene.
	SetRefListEntry(scene_scripts, slot_idx, script.ref);
}

// A slot past the end gives a default handle without a warning, so callers can probe for the end.
Script Scene::GetScript(size_t slot_idx) const {
	if (slot_idx >= scene_scripts.size())
		return {};
	return {cell, scene_scripts[slot_idx]};
}

size_t Scene::GetNodeScriptCount(gen_ref node) const {
	if (!nodes.is_valid(node)) {
		warn("Invalid node");
		return 0;
	}
	return NodeRefListSize(node_scripts, node);
}

// Stays silent on an invalid node, where GetNodeScriptCount warns.
gen_ref Scene::GetNodeScriptRef(gen_ref node, size_t idx) const {
	return nodes.is_valid(node) ? NodeRefListEntry(node_scripts, node, idx) : InvalidComponentRef;
}

Script Scene::GetNodeScript(gen_ref node, size_t idx) const {
	const gen_ref ref = GetNodeScriptRef(node, idx);
	// Returns a handle with no cell, rather than one with this scene's cell and an invalid ref.
	if (ref == InvalidComponentRef)
		return {};
	return {cell, ref};
}

void Scene::SetNodeScript(gen_ref node, size_t idx, const Script &script) {
	SetNodeListEntry(node_scripts, node, idx, script.ref, "Invalid node script index");
}

void Scene::RemoveNodeScript(gen_ref node, gen_ref script) { RemoveNodeListEntries(node_scripts, node, script); }

void Scene::RemoveNodeScript(gen_ref node, size_t idx) { RemoveNodeListEntry(node_scripts, node, idx); }

// Gives no warning of its own, and tests the scene first because the lookup goes through it.
bool Script::IsValid() const { return scene() && scene()->IsValidScriptRef(ref); }

std::string Script::GetPath() const {
	return WithScene(*this, ScriptWarnings, std::string(), [&](Scene &s) { return s.GetScriptPath(ref); });
}
void Script::SetPath(const std::string &path) {
	WithScene(*this, ScriptWarnings, [&](Scene &s) { s.SetScriptPath(ref, path); });
}
bool Script::HasParam(const std::string &name) const {
	return WithScene(*this, ScriptWarnings, false, [&](Scene &s) { return s.ScriptHasParam(ref, name); });
}
ScriptParam Script::GetParam(const std::string &name) const {
	return WithScene(*this, ScriptWarnings, ScriptParam{}, [&](Scene &s) { return s.GetScriptParam(ref, name); });
}
bool Script::SetParam(const std::string &name, const ScriptParam &param) {
	return WithScene(*this, ScriptWarnings, false, [&](Scene &s) { return s.SetScriptParam(ref, name, param); });
}

} // namespace qv
