// The scene's clip and scene-animation pools, its animation-player services and its key/value store, as far
// as the scene needs them before the animation code lands: no player can exist yet, so the player services
// have nothing to act on.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"

namespace qv {

gen_ref Scene::AddAnim(Anim anim) { return anims.add_ref(std::move(anim)); }

gen_ref Scene::AddSceneAnim(SceneAnim anim) { return scene_anims.add_ref(std::move(anim)); }

void Scene::ClearAnimPlayers() { RemoveEveryRecord(anim_players); }

void Scene::StopAllAnimPlayers() {}

void Scene::InvalidateAnimPlayers(gen_ref, gen_ref, gen_ref) {}

bool Scene::HasAnimPlayerConflict(const SceneBoundAnim &, const SceneAnimPlayerData *) const { return false; }

bool Scene::StopManagedAnim(ScenePlayAnimRef) { return false; }

void Scene::UpdateAnimPlayers(time_ns) {}

SceneBoundAnim Scene::BindAnim(const SceneAnim &anim) const {
	SceneBoundAnim bound;
	bound.scene_anim.anim = anim.anim;
	bound.node_anims.reserve(anim.node_anims.size());
	for (const NodeAnim &node_anim : anim.node_anims)
		bound.node_anims.push_back({node_anim.node, node_anim.anim});
	return bound;
}

static void CountEvaluation(time_ns t) {
	BoundAnimEvaluations &evaluations = GetBoundAnimEvaluations();
	++evaluations.count;
	evaluations.last_t = t;
}

void Scene::EvaluateBoundAnim(const BoundToSceneAnim &, time_ns t) { CountEvaluation(t); }

void Scene::EvaluateBoundAnim(const BoundToNodeAnim &, time_ns t) { CountEvaluation(t); }

bool Scene::HasKey(const std::string &key) const { return key_values.count(key) != 0; }

std::vector<std::string> Scene::GetKeys() const {
	std::vector<std::string> keys;
	keys.reserve(key_values.size());
	for (const auto &[key, value] : key_values)
		keys.push_back(key);
	return keys;
}

std::string Scene::GetValue(const std::string &key) const {
	const auto it = key_values.find(key);
	return it == key_values.end() ? std::string() : it->second;
}

void Scene::SetValue(const std::string &key, const std::string &value) { key_values[key] = value; }

void Scene::RemoveKey(const std::string &key) { key_values.erase(key); }

BoundAnimEvaluations &GetBoundAnimEvaluations() {
	static BoundAnimEvaluations evaluations;
	return evaluations;
}

} // namespace qv
