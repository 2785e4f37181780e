// Animation import between scenes: node paths, the node map and the copy of a transform animation.
#include "engine/scene/scene_anim_import.h"

#include "engine/scene/scene_anim_player.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace qv {

namespace {

// The parent node of a live node's live transform; the invalid reference ends a chain.
gen_ref ParentNodeOf(const Scene &scene, gen_ref node) {
	const gen_ref transform = scene.GetNodeTransformRef(node);
	return scene.IsValidTransformRef(transform) ? scene.GetTransformParent(transform) : InvalidNodeRef;
}

// Paths as interned (parent path, name) pairs: equal ids exactly when the path strings are equal, without
// building strings that repeat every ancestor. Id 0 is the empty path above the roots.
struct PathIds {
	static constexpr uint64_t Looping = ~uint64_t(0);
	std::map<std::pair<uint64_t, std::string>, uint64_t> interned;

	// The new id, size() + 1, is computed before the insertion, so ids count up from 1 and a pair
	// already present keeps its old one. With "a" at the root and "b" below it, (0, a) gives 1 and
	// (1, b) gives 2; the same names in the other scene find 1 and 2 again.
	uint64_t Intern(uint64_t parent, const std::string &name) {
		return interned.try_emplace({parent, name}, interned.size() + 1).first->second;
	}

	// The ids of one scene's nodes, each walked once; Looping for a node whose chain comes back on itself.
	struct OfScene {
		const Scene &scene;
		PathIds &ids;
		// Kept per scene, as equal reference values can name different nodes in two scenes; ids is
		// shared so that the paths of both can be compared.
		std::map<gen_ref, uint64_t> known;

		// Climbs until it meets a node with a known id, runs off the root (id 0) or returns to a
		// node of this climb, then assigns ids on the way back down.
		uint64_t Of(gen_ref node) {
			std::vector<gen_ref> chain;
			std::set<gen_ref> on_chain;
			uint64_t id = 0;
			for (gen_ref at = node; scene.IsValidNodeRef(at); at = ParentNodeOf(scene, at)) {
				if (const auto it = known.find(at); it != known.end()) {
					id = it->second;
					break;
				}
				if (!on_chain.insert(at).second) {
					id = Looping;
					break;
				}
				chain.push_back(at);
			}
			// Walked from the top down because a node's id needs its parent's id. Looping is
			// passed on unchanged, so nodes hanging below a loop are marked as well as those on
			// it.
			for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
				if (id != Looping)
					id = ids.Intern(id, scene.GetNodeName(*it));
				known[*it] = id;
			}
			return id;
		}
	};
};

// Needs keys sorted by t and keeps them so. With keys at 0 and 10, t = 10 rewrites the second key,
// while t = 5 inserts between them. make_key's flag tells whether the key is new; a new one must
// have its t set there.
template <typename Track, typename MakeKey> void SetTrackKey(Track &track, time_ns t, MakeKey &&make_key) {
	auto &keys = track.keys;
	const auto after = std::upper_bound(keys.begin(), keys.end(), t, [](time_ns t, const auto &key) { return t < key.t; });
	if (after != keys.begin() && std::prev(after)->t == t)
		make_key(*std::prev(after), false);
	else
		make_key(*keys.emplace(after), true);
}

// The reference lasts until the next track is added to the same vector, so callers finish with it
// before asking for another.
template <typename Track> Track &FindOrAddTrack(std::vector<Track> &tracks, const char *target) {
	for (Track &track : tracks)
		if (track.target == target)
			return track;
	tracks.push_back({target, {}});
	return tracks.back();
}

} // namespace

void SetKey(AnimTrackT<Quaternion> &track, time_ns t, const Quaternion &value) {
	SetTrackKey(track, t, [&](AnimKeyT<Quaternion> &key, bool) {
		key.t = t;
		key.v = value;
	});
}

void SetKey(AnimTrackHermiteT<Vec3> &track, time_ns t, const Vec3 &value) {
	SetTrackKey(track, t, [&](AnimKeyHermiteT<Vec3> &key, bool added) {
		key.t = t;
		key.v = value;
		// A replaced key keeps the tension and bias it had.
		if (added)
			key.tension = key.bias = 0.f;
	});
}

SceneAnimInfo GetSceneAnimInfo(const Scene &scene, SceneAnimRef ref) {
	const SceneAnim *anim = scene.GetSceneAnim(ref);
	if (!anim)
		return {};
	return {true, anim->name, anim->t_start, anim->t_end, anim->frame_duration};
}

// The length prefix keeps names containing "/" apart from nested nodes: a node "a/b" gives
// "3:a/b/", while "b" under "a" gives "1:a/1:b/". On false, path already holds the part gathered
// so far.
bool NodePath(const Node &node, std::string &path) {
	const Scene *scene = node.scene();
	std::set<gen_ref> passed;
	for (gen_ref at = node.ref; scene && scene->IsValidNodeRef(at); at = ParentNodeOf(*scene, at)) {
		if (!passed.insert(at).second)
			return false;
		const std::string name = scene->GetNodeName(at);
		path.insert(0, std::to_string(name.size()) + ":" + name + "/");
	}
	return true;
}

SceneAnimNodeMap BuildSceneAnimNodeMap(const Scene &source, const Scene &destination) {
	SceneAnimNodeMap map;
	PathIds ids;
	PathIds::OfScene destination_ids{destination, ids, {}}, source_ids{source, ids, {}};

	std::map<uint64_t, Node> by_path;
	for (Node &node : destination.GetNodes()) {
		const uint64_t id = destination_ids.Of(node.ref);
		// Two destination nodes with one path fail the whole map, even if no source node has that
		// path.
		if (id == PathIds::Looping || !by_path.emplace(id, std::move(node)).second) {
			map.message = "Ambiguous destination node paths";
			return map;
		}
	}
	std::set<uint64_t> seen;
	for (Node &node : source.GetNodes()) {
		const uint64_t id = source_ids.Of(node.ref);
		// Without this check two source nodes could pair with one destination node, which
		// ImportSceneAnim refuses.
		if (id == PathIds::Looping || !seen.insert(id).second) {
			map.message = "Ambiguous source node paths";
			return map;
		}
		const auto match = by_path.find(id);
		if (match == by_path.end()) {
			map.message = "No matching destination node: " + source.GetNodeName(node.ref);
			return map;
		}
		map.source_nodes.push_back(std::move(node));
		map.destination_nodes.push_back(match->second);
	}
	map.success = !map.source_nodes.empty();
	if (!map.success)
		map.message = "Empty animation node mapping";
	return map;
}

// Checks and edits work on local copies; the destination is first changed inside the try block, so
// the early returns leave it as it was.
SceneAnimImportResult ImportSceneAnim(const Scene &source, SceneAnimRef source_anim, Scene &destination,
                                      const SceneAnimNodeMap &node_map, const std::string &name,
                                      bool preserve_missing_trs) {
	SceneAnimImportResult result;
	const SceneAnim *from = source.GetSceneAnim(source_anim);
	if (!from || from->anim != InvalidAnimRef || from->t_end < from->t_start || name.empty() || !node_map.success ||
	    node_map.source_nodes.empty() || node_map.source_nodes.size() != node_map.destination_nodes.size()) {
		result.message = "Invalid transform clip or node mapping";
		return result;
	}
	if (destination.GetSceneAnim(name.c_str()) != InvalidSceneAnimRef) {
		result.message = "Destination animation name already exists: " + name;
		return result;
	}

	std::map<gen_ref, gen_ref> mapped; // source node -> destination node, in source-reference order
	std::set<gen_ref> destinations;
	for (size_t i = 0; i < node_map.source_nodes.size(); ++i) {
		const Node &s = node_map.source_nodes[i], &d = node_map.destination_nodes[i];
		// The cells are compared because a reference alone does not tell which scene it belongs
		// to.
		const bool usable = s.cell == source.GetSceneRefCell() && d.cell == destination.GetSceneRefCell() &&
		                    source.IsValidNodeRef(s.ref) && destination.IsValidNodeRef(d.ref) &&
		                    source.IsValidTransformRef(source.GetNodeTransformRef(s.ref)) &&
		                    destination.IsValidTransformRef(destination.GetNodeTransformRef(d.ref));
		if (!usable || !mapped.emplace(s.ref, d.ref).second || !destinations.insert(d.ref).second) {
			result.message = "Invalid, duplicate or foreign node in animation mapping";
			return result;
		}
	}

	for (const auto &[s, d] : mapped) {
		const gen_ref ps = ParentNodeOf(source, s), pd = ParentNodeOf(destination, d);
		const bool ps_live = source.IsValidNodeRef(ps), pd_live = destination.IsValidNodeRef(pd);
		const auto parent = mapped.find(ps);
		// A source node with a live parent needs that parent in the map and paired with the
		// destination node's parent; a source root needs a destination root. Mapping a child
		// without its parent is therefore refused.
		if (ps_live ? parent == mapped.end() || parent->second != pd : pd_live) {
			result.message = "Animation mapping does not preserve parent relationships";
			return result;
		}
	}

	std::map<gen_ref, Anim> clips;
	for (const NodeAnim &node_anim : from->node_anims) {
		const Anim *anim = source.GetAnim(node_anim.anim);
		// Clips are copied per node, so an animation shared by two nodes becomes two separate ones
		// in the destination.
		if (!anim || !IsTransformAnim(*anim) || !mapped.count(node_anim.node) ||
		    !clips.emplace(node_anim.node, *anim).second) {
			result.message = "Unsupported tracks, unmapped or duplicate animation target";
			return result;
		}
		result.copied_channels += uint32_t(anim->vec3_tracks.size() + anim->quat_tracks.size());
	}

	if (preserve_missing_trs)
		for (const auto &[s, d] : mapped) {
			// Creates an empty clip for a mapped node the source animation leaves out.
			Anim &clip = clips[s];
			const TransformTRS trs = source.GetTransformTRS(source.GetNodeTransformRef(s));
			const auto complete = [&](auto &track, const auto &value) {
				if (!track.keys.empty())
					return;
				SetKey(track, from->t_start, value);
				++result.completed_channels;
			};
			complete(FindOrAddTrack(clip.vec3_tracks, "Position"), trs.pos);
			complete(FindOrAddTrack(clip.vec3_tracks, "Scale"), trs.scl);
			// The flag decides which rotation track the player reads, so the key must go into that
			// one; a key in the other would have no effect.
			if (clip.flags & Anim::UseQuaternionForRotation)
				complete(FindOrAddTrack(clip.quat_tracks, "Rotation"), QuaternionFromEuler(trs.rot, RO_YXZ));
			else
				complete(FindOrAddTrack(clip.vec3_tracks, "Rotation"), trs.rot);
		}

	SceneAnim copy;
	copy.name = name;
	copy.t_start = from->t_start;
	copy.t_end = from->t_end;
	copy.frame_duration = from->frame_duration;
	copy.flags = 0; // no instance view owns it
	std::vector<gen_ref> added;
	try {
		// Reserving first means push_back cannot throw after AddAnim has succeeded, which would
		// leave an animation that the handler below does not know of.
		added.reserve(clips.size());
		copy.node_anims.reserve(clips.size());
		for (auto &[s, clip] : clips) {
			clip.flags &= uint8_t(~Anim::InstanceOwned);
			clip.t_start = from->t_start;
			clip.t_end = from->t_end;
			added.push_back(destination.AddAnim(std::move(clip)));
			copy.node_anims.push_back({mapped.at(s), added.back()});
		}
		result.anim = destination.AddSceneAnim(std::move(copy));
	} catch (...) {
		// Takes back the animations already added, then passes the exception on.
		for (const gen_ref ref : added)
			destination.DestroyAnim(ref);
		throw;
	}
	result.success = true;
	return result;
}

} // namespace qv
