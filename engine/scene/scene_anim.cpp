// The scene's clip and scene-animation pools, the queries over its playbacks, the edits of whole scene
// animations, its animation-player services (no player can exist yet, so they have nothing to act on) and
// its key/value store.
#include "engine/anim/anim_edit.h"
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"

namespace qv {

namespace {

// The result is a snapshot: later adds and removals leave the vector as it is, though refs in it
// may go stale.
template <typename T> std::vector<gen_ref> LiveRefs(const generational_vector_list<T> &pool) {
	std::vector<gen_ref> refs;
	refs.reserve(pool.size());
	for (uint32_t i = pool.first_used(); i != pool.invalid_index; i = pool.next_used(i))
		refs.push_back(RefOfSlot(pool, i));
	return refs;
}

// fn with the scene-level clip, then each node clip, each only when live.
template <typename Fn> void ForEachLiveClip(Scene &scene, const SceneAnim &scene_anim, Fn &&fn) {
	if (Anim *anim = scene.GetAnim(scene_anim.anim))
		fn(*anim);
	// Repeats are not filtered: a clip named by two entries is passed to fn twice. fn must not add
	// or remove node_anims elements, since this loop is iterating them.
	for (const NodeAnim &node_anim : scene_anim.node_anims)
		if (Anim *anim = scene.GetAnim(node_anim.anim))
			fn(*anim);
}

} // namespace

gen_ref Scene::AddAnim(Anim anim) { return anims.add_ref(std::move(anim)); }
// The pointer leads into the pool, which an add may move, so keep the ref across adds and look the
// clip up again.
Anim *Scene::GetAnim(gen_ref ref) { return anims.get(ref); }
const Anim *Scene::GetAnim(gen_ref ref) const { return anims.get(ref); }
// Clips carry no ownership filter here, so those used by instance-owned scene animations are
// listed too.
std::vector<gen_ref> Scene::GetAnims() const { return LiveRefs(anims); }

SceneAnimRef Scene::AddSceneAnim(SceneAnim anim) { return scene_anims.add_ref(std::move(anim)); }
SceneAnim *Scene::GetSceneAnim(SceneAnimRef ref) { return scene_anims.get(ref); }
const SceneAnim *Scene::GetSceneAnim(SceneAnimRef ref) const { return scene_anims.get(ref); }

// Linear search by exact name that passes over instance-owned animations. When several share a
// name, the first in the pool's walk order wins.
SceneAnimRef Scene::GetSceneAnim(const char *name) const {
	// Comparing a std::string with a null pointer is undefined, so null has to leave before the
	// loop.
	if (!name)
		return InvalidSceneAnimRef;
	for (uint32_t i = scene_anims.first_used(); i != scene_anims.invalid_index; i = scene_anims.next_used(i)) {
		const SceneAnim &anim = scene_anims[i];
		if (!(anim.flags & SceneAnim::InstanceOwned) && anim.name == name)
			return RefOfSlot(scene_anims, i);
	}
	return InvalidSceneAnimRef;
}

std::vector<SceneAnimRef> Scene::GetSceneAnims() const {
	std::vector<SceneAnimRef> refs;
	for (uint32_t i = scene_anims.first_used(); i != scene_anims.invalid_index; i = scene_anims.next_used(i))
		if (!(scene_anims[i].flags & SceneAnim::InstanceOwned))
			refs.push_back(RefOfSlot(scene_anims, i));
	return refs;
}

// Every add may move the pool it adds to: the source record is copied first, and each source clip is looked
// up again after the add before it.
SceneAnimRef Scene::DuplicateSceneAnim(SceneAnimRef ref) {
	const SceneAnim *found = scene_anims.get(ref);
	if (!found) {
		warn("Invalid scene animation reference");
		return InvalidSceneAnimRef;
	}
	const SceneAnim source = *found;
	SceneAnim copy;
	copy.name = source.name;
	copy.t_start = source.t_start;
	copy.t_end = source.t_end;
	// AddAnim takes its clip by value, so the copy is complete before the pool can move. A stale
	// source clip leaves copy.anim at its default.
	if (const Anim *anim = anims.get(source.anim))
		copy.anim = AddAnim(*anim);
	copy.node_anims.reserve(source.node_anims.size());
	// Entries with a stale clip are left out: three entries, one of them stale, give a copy with
	// two.
	for (const NodeAnim &node_anim : source.node_anims)
		if (const Anim *anim = anims.get(node_anim.anim))
			copy.node_anims.push_back({node_anim.node, AddAnim(*anim)});
	copy.frame_duration = source.frame_duration;
	// InstanceOwned is carried over as well, so the duplicate of an instance's animation stays
	// hidden from the name lookup and from GetSceneAnims.
	copy.flags = source.flags;
	return AddSceneAnim(std::move(copy));
}

bool Scene::IsPlaying(ScenePlayAnimRef ref) const { return play_anims.is_valid(ref); }

std::vector<ScenePlayAnimRef> Scene::GetPlayingAnimRefs() const { return LiveRefs(play_anims); }

// One name per live playback, so a name repeats when several playbacks carry it.
std::vector<std::string> Scene::GetPlayingAnimNames() const {
	std::vector<std::string> names;
	names.reserve(play_anims.size());
	for (uint32_t i = play_anims.first_used(); i != play_anims.invalid_index; i = play_anims.next_used(i))
		names.push_back(play_anims[i].name);
	return names;
}

void ReverseSceneAnim(Scene &scene, SceneAnim &scene_anim) {
	// The range itself stays put because the mapping swaps its ends: with a range of 10 to 30, a
	// key at 12 moves to 28.
	ForEachLiveClip(scene, scene_anim, [&](Anim &anim) { ReverseAnim(anim, scene_anim.t_start, scene_anim.t_end); });
}

void QuantizeSceneAnim(Scene &scene, SceneAnim &scene_anim, time_ns step) {
	// Also keeps the divisions below from dividing by zero.
	if (step <= 0)
		return;
	// With step 10, 27 becomes 20 and -27 becomes -20. A range shorter than a step can collapse:
	// 12 to 18 becomes 10 to 10.
	scene_anim.t_start = scene_anim.t_start / step * step;
	scene_anim.t_end = scene_anim.t_end / step * step;
	ForEachLiveClip(scene, scene_anim, [&](Anim &anim) { QuantizeAnim(anim, step); });
}

void DeleteEmptySceneAnims(Scene &scene, SceneAnim &scene_anim) {
	if (const Anim *anim = scene.GetAnim(scene_anim.anim); anim && !AnimHasKeys(*anim))
		scene_anim.anim = InvalidAnimRef;
	std::vector<NodeAnim> &node_anims = scene_anim.node_anims;
	// The whole node entry goes, not just its clip reference, so a later BindAnim makes no record
	// for that node.
	std::erase_if(node_anims, [&](const NodeAnim &node_anim) {
		const Anim *anim = scene.GetAnim(node_anim.anim);
		return !anim || !AnimHasKeys(*anim);
	});
}

bool Scene::HasKey(const std::string &key) const { return key_values.count(key) != 0; }

std::vector<std::string> Scene::GetKeys() const {
	std::vector<std::string> keys;
	keys.reserve(key_values.size());
	for (const auto &[key, value] : key_values)
		keys.push_back(key);
	return keys;
}

// A missing key and a key stored with an empty value both give an empty string; HasKey tells them
// apart.
std::string Scene::GetValue(const std::string &key) const {
	const auto it = key_values.find(key);
	return it == key_values.end() ? std::string() : it->second;
}

void Scene::SetValue(const std::string &key, const std::string &value) { key_values[key] = value; }

void Scene::RemoveKey(const std::string &key) { key_values.erase(key); }

} // namespace qv
