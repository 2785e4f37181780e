// Animation players: creation with its ownership checks, Play with its cut or cross-fade, the frame update, and
// stopping, destroying and invalidating players.
#include "engine/scene/scene_anim_player.h"

#include "engine/anim/anim_evaluate.h"
#include "engine/scene/pool.h"
#include "foundation/log.h"
#include "foundation/time_saturated.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv {

namespace {

constexpr char ChannelsOwned[] = "Animation player channels already owned";

// Bound track indices are signed bytes.
constexpr size_t BindableTracks = 128;

// Duplicate targets are refused because a binding has one index per channel and could reach just
// one of two "Position" tracks. An empty list passes.
template <typename Track> bool TargetsWithin(const std::vector<Track> &tracks, std::initializer_list<const char *> allowed) {
	std::set<std::string> seen;
	for (const Track &track : tracks) {
		if (std::none_of(allowed.begin(), allowed.end(), [&](const char *name) { return track.target == name; }))
			return false;
		if (!seen.insert(track.target).second)
			return false;
	}
	return true;
}

// Two players may share a transform as long as their channel masks do not overlap, such as one
// writing position and the other rotation.
bool SharesChannel(const SceneAnimPlayerData &a, const SceneAnimPlayerData &b) {
	for (const AnimPlayerNode &n : a.nodes)
		for (const AnimPlayerNode &m : b.nodes)
			if (n.transform == m.transform && (n.channels & m.channels))
				return true;
	return false;
}

// Whether the binding writes a channel of the player; an animation that enables a node or starts instance
// animations on it writes every player node at or below it.
bool WritesPlayer(const Scene &scene, const SceneBoundAnim &bound, const SceneAnimPlayerData &data) {
	for (const BoundToNodeAnim &b : bound.node_anims) {
		const Anim *anim = scene.GetAnim(b.anim);
		if (!anim)
			continue;
		const uint8_t mask = GetTransformChannels(*anim);
		const gen_ref transform = scene.GetNodeTransformRef(b.node);
		const bool reaches_below = !anim->bool_tracks.empty() || !anim->instance_anim_track.keys.empty();
		for (const AnimPlayerNode &n : data.nodes) {
			if (transform == n.transform && (mask & n.channels))
				return true;
			if (!reaches_below)
				continue;
			// The climb starts at the player's node itself and ends at the root; visited stops it
			// if the parents form a loop.
			std::set<gen_ref> visited;
			for (gen_ref at = n.node; scene.IsValidNodeRef(at) && visited.insert(at).second;) {
				if (at == b.node)
					return true;
				const gen_ref at_transform = scene.GetNodeTransformRef(at);
				at = scene.IsValidTransformRef(at_transform) ? scene.GetTransformParent(at_transform) : InvalidNodeRef;
			}
		}
	}
	return false;
}

// Starts from the rest poses and overwrites what the clip animates, so other channels return to
// rest. clip must be a valid index. False means that an animation or bound track is gone; out is
// then partly filled and must not be shown.
bool SamplePlayerClip(const Scene &scene, const SceneAnimPlayerData &data, int clip, time_ns t,
                      std::vector<AnimPose> &out) {
	out = data.rest_poses;
	const AnimPlayerClip &c = data.clips[size_t(clip)];
	if (!scene.IsValidSceneAnimRef(c.scene_anim))
		return false;
	for (size_t i = 0; i < data.nodes.size(); ++i) {
		const BoundToNodeAnim &b = c.bindings[i];
		if (b.anim == InvalidAnimRef)
			continue;
		const Anim *anim = scene.GetAnim(b.anim);
		if (!anim)
			return false;
		AnimPose &pose = out[i];
		// Tested again for each sample because the animation may have changed since it was bound.
		// A negative index means no such track and is skipped by the callers before this.
		const auto vec3_track = [&](int8_t index) { return size_t(index) < anim->vec3_tracks.size(); };
		if (b.position >= 0) {
			if (!vec3_track(b.position))
				return false;
			EvaluateHermite(anim->vec3_tracks[size_t(b.position)], t, pose.position, &b.cursors.position);
		}
		const bool quaternion = anim->flags & Anim::UseQuaternionForRotation;
		if (b.rotation >= 0) {
			if (!vec3_track(b.rotation))
				return false;
			Vec3 euler;
			// With the quaternion flag set, Euler rotation tracks are ignored, matching
			// GetTransformChannels.
			if (!quaternion && EvaluateHermite(anim->vec3_tracks[size_t(b.rotation)], t, euler, &b.cursors.rotation))
				pose.rotation = QuaternionFromEuler(euler, RO_YXZ);
		}
		if (b.scale >= 0) {
			if (!vec3_track(b.scale))
				return false;
			EvaluateHermite(anim->vec3_tracks[size_t(b.scale)], t, pose.scale, &b.cursors.scale);
		}
		if (quaternion && b.quat_rotation >= 0) {
			if (size_t(b.quat_rotation) >= anim->quat_tracks.size())
				return false;
			Quaternion q = Quaternion::Identity;
			// Interpolated quaternions can come close to zero length, where normalizing would
			// divide by almost nothing; the rest rotation is kept then.
			if (EvaluateLinear(anim->quat_tracks[size_t(b.quat_rotation)], t, q, &b.cursors.quat_rotation) &&
			    Len2(q) > 1e-12f)
				pose.rotation = Normalize(q);
		}
	}
	return true;
}

// One frame of a clip by its loop mode; true when an ALM_Once clip reached its end. The differences are
// unsigned: exact for any range a file gives, as the time stays within it.
bool AdvanceClip(time_ns &t, AnimLoopMode mode, time_ns t_start, time_ns t_end, time_ns dt) {
	if (mode == ALM_Once) {
		if (uint64_t(t_end) - uint64_t(t) <= uint64_t(dt))
			t = t_end;
		else
			t += dt;
		return t == t_end;
	}
	if (mode == ALM_Loop) {
		const uint64_t len = uint64_t(t_end) - uint64_t(t_start);
		const uint64_t r = uint64_t(dt) % len;
		if (uint64_t(t) - uint64_t(t_start) >= len - r)
			t = time_ns(uint64_t(t) + r - len);
		else
			t = time_ns(uint64_t(t) + r);
		return false;
	}
	t = time_add_saturated(t, dt);
	return false;
}

} // namespace

// Other track kinds are refused even when they have no keys, except the instance track, which
// counts only once it is keyed.
bool IsTransformAnim(const Anim &anim) {
	if (!anim.bool_tracks.empty() || !anim.int_tracks.empty() || !anim.float_tracks.empty() ||
	    !anim.vec2_tracks.empty() || !anim.vec4_tracks.empty() || !anim.color_tracks.empty() ||
	    !anim.string_tracks.empty() || !anim.instance_anim_track.keys.empty())
		return false;
	if (anim.vec3_tracks.size() >= BindableTracks || anim.quat_tracks.size() >= BindableTracks)
		return false;
	return TargetsWithin(anim.vec3_tracks, {"Position", "Rotation", "Scale"}) &&
	       TargetsWithin(anim.quat_tracks, {"Rotation"});
}

// Tracks without keys add no channel, and the quaternion flag picks which kind of rotation track
// counts. Unknown targets are passed over, so this also works for animations that IsTransformAnim
// refuses, as WritesPlayer needs.
uint8_t GetTransformChannels(const Anim &anim) {
	const bool quaternion = anim.flags & Anim::UseQuaternionForRotation;
	uint8_t channels = 0;
	for (const AnimTrackHermiteT<Vec3> &track : anim.vec3_tracks) {
		if (track.keys.empty())
			continue;
		if (track.target == "Position")
			channels |= AnimChannelPosition;
		else if (track.target == "Scale")
			channels |= AnimChannelScale;
		else if (track.target == "Rotation" && !quaternion)
			channels |= AnimChannelRotation;
	}
	if (quaternion)
		for (const AnimTrackT<Quaternion> &track : anim.quat_tracks)
			if (!track.keys.empty() && track.target == "Rotation")
				channels |= AnimChannelRotation;
	return channels;
}

Transform Scene::GetNodeTransform(gen_ref node) const { return {cell, GetNodeTransformRef(node)}; }

// The pool's shared pointer owns the data, so the plain pointer must not be kept past the player's
// removal.
SceneAnimPlayerData *Scene::GetAnimPlayerData(gen_ref ref) const {
	const std::shared_ptr<SceneAnimPlayerData> *data = anim_players.get(ref);
	return data ? data->get() : nullptr;
}

// True when another active player writes one of this player's channels. Inactive players do not
// count, so several can exist over the same nodes while one plays. The player need not be in the
// pool yet; CreateAnimPlayer asks before adding it.
bool Scene::OwnsAnimPlayerChannel(const SceneAnimPlayerData &player) const {
	for (uint32_t i = anim_players.first_used(); i != anim_players.invalid_index; i = anim_players.next_used(i)) {
		const SceneAnimPlayerData *other = anim_players[i].get();
		if (other && other != &player && other->active && SharesChannel(player, *other))
			return true;
	}
	return false;
}

// Paused playbacks count: they write again when resumed.
bool Scene::PlaybackWritesAnimPlayer(const SceneAnimPlayerData &player) const {
	// Managed records are the handles PlayAnimPlayer hands out; conflicts between players are
	// found through OwnsAnimPlayerChannel instead.
	for (uint32_t i = play_anims.first_used(); i != play_anims.invalid_index; i = play_anims.next_used(i))
		if (!(play_anims[i].flags & ScenePlayAnim::Managed) && WritesPlayer(*this, play_anims[i].bound, player))
			return true;
	return false;
}

// Validates the clips and merges their channels per node, then records nodes with their rest
// poses, then binds each clip. nodes, rest_poses and every clip's bindings share one index, so
// they must be filled in the same order. The player enters the pool last, so a refusal leaves
// nothing behind.
SceneAnimPlayer Scene::CreateAnimPlayer(const std::vector<gen_ref> &clips) {
	auto data = std::make_shared<SceneAnimPlayerData>();
	std::set<std::string> names;
	std::map<gen_ref, uint8_t> masks;
	for (const gen_ref ref : clips) {
		const SceneAnim *scene_anim = scene_anims.get(ref);
		// Names must be unique because Play finds clips by name. A clip whose start equals its end
		// is accepted here, though Play will not loop it.
		if (!scene_anim || scene_anim->anim != InvalidAnimRef || scene_anim->t_end < scene_anim->t_start ||
		    !names.insert(scene_anim->name).second) {
			warn("Animation player requires valid, uniquely named transform clips");
			return {};
		}
		std::set<gen_ref> animated;
		for (const NodeAnim &node_anim : scene_anim->node_anims) {
			const Anim *anim = anims.get(node_anim.anim);
			if (!anim || !IsTransformAnim(*anim) || !transforms.is_valid(GetNodeTransformRef(node_anim.node)) ||
			    !animated.insert(node_anim.node).second) {
				warn("Animation player does not support invalid, duplicate, discrete or nested animation tracks");
				return {};
			}
			// The mask is the union over the clips. If one clip keys a node's position and another
			// its scale, both channels belong to the player, and the first clip writes the rest
			// scale while it plays.
			masks[node_anim.node] |= GetTransformChannels(*anim);
		}
	}

	std::set<gen_ref> transforms_taken;
	for (const auto &[node, mask] : masks) {
		if (!mask)
			continue;
		const gen_ref transform = GetNodeTransformRef(node);
		// Two nodes on one transform would overwrite each other's result in the same frame.
		if (!transforms_taken.insert(transform).second) {
			warn("Animation player nodes share a transform component");
			return {};
		}
		data->nodes.push_back({node, transform, mask});
		const TransformTRS trs = GetTransformTRS(transform);
		data->rest_poses.push_back({trs.pos, trs.scl, QuaternionFromEuler(trs.rot, RO_YXZ)});
	}
	if (data->nodes.empty()) {
		warn("Animation player has no transform channels");
		return {};
	}

	data->clips.reserve(clips.size());
	for (const gen_ref ref : clips) {
		const SceneAnim &scene_anim = *scene_anims.get(ref);
		AnimPlayerClip clip{ref, scene_anim.name, scene_anim.t_start, scene_anim.t_end, {}};
		clip.bindings.reserve(data->nodes.size());
		for (const AnimPlayerNode &n : data->nodes) {
			const auto it = std::find_if(scene_anim.node_anims.begin(), scene_anim.node_anims.end(),
			                             [&](const NodeAnim &node_anim) { return node_anim.node == n.node; });
			// A node this clip does not animate still gets an entry, which keeps the bindings in
			// step with nodes.
			clip.bindings.push_back(it == scene_anim.node_anims.end() ? BoundToNodeAnim{}
			                                                          : BindNodeAnim(n.node, it->anim));
		}
		data->clips.push_back(std::move(clip));
	}

	// Both conflict checks read data->nodes, so they come after it is filled.
	if (OwnsAnimPlayerChannel(*data)) {
		warn(ChannelsOwned);
		return {};
	}
	if (PlaybackWritesAnimPlayer(*data)) {
		warn("Stop existing playback before creating this animation player");
		return {};
	}
	// Gives the pose lists one entry per node before the first Play copies output_poses and the
	// update indexes them.
	data->to_poses = data->rest_poses;
	data->from_poses = data->to_poses;
	data->output_poses = data->to_poses;
	return {cell, anim_players.add_ref(std::move(data))};
}

SceneAnimPlayer Scene::CreateInstanceAnimPlayer(const Node &node) {
	const auto it = node_instance_view.find(node.ref);
	if (node.cell != cell || !nodes.is_valid(node.ref) || it == node_instance_view.end()) {
		warn("Invalid animation player instance");
		return {};
	}
	const SceneView view = it->second; // creation may not touch the map, but the copy costs nothing here
	for (const gen_ref ref : view.scene_anims) {
		const SceneAnim *scene_anim = scene_anims.get(ref);
		// Skipped here because CreateAnimPlayer refuses a stale clip itself.
		if (!scene_anim)
			continue;
		for (const NodeAnim &node_anim : scene_anim->node_anims)
			if (std::find(view.nodes.begin(), view.nodes.end(), node_anim.node) == view.nodes.end()) {
				warn("Instance animation targets a node outside its view");
				return {};
			}
	}
	SceneAnimPlayer player = CreateAnimPlayer(view.scene_anims);
	// Lets InvalidateAnimPlayers remove the player together with its instance node, even if no
	// clip animates that node.
	if (SceneAnimPlayerData *data = player.GetData())
		data->instance_node = node.ref;
	return player;
}

// The transforms keep the last pose written. Clearing has_output makes the next Play cut instead
// of fading, and clearing active frees the channels for other players. The player stays usable.
void Scene::StopAnimPlayer(SceneAnimPlayerData &player) {
	RemovePlayAnim(player.current_playback);
	RemovePlayAnim(player.previous_playback);
	player.current_playback = InvalidScenePlayAnimRef;
	player.previous_playback = InvalidScenePlayAnimRef;
	player.current_clip = -1;
	player.previous_clip = -1;
	player.active = player.playing = player.has_output = player.play_pending = false;
	player.fade_elapsed = player.fade_duration = 0;
}

// Stopping comes first so that the playback records do not outlive the player. Pointers to its
// data are dead afterwards.
void Scene::RemoveAnimPlayer(gen_ref ref) {
	if (SceneAnimPlayerData *data = GetAnimPlayerData(ref))
		StopAnimPlayer(*data);
	anim_players.remove_ref(ref);
}

void Scene::DestroyAnimPlayer(const SceneAnimPlayer &player) {
	if (player.cell == cell)
		RemoveAnimPlayer(player.ref);
}

// A refused request leaves the running playback as it was: the checks come before the state
// changes, and to_poses, which the sampling may overwrite, is sampled afresh by the next update.
// The clip's first pose reaches the transforms in UpdateAnimPlayers, not here.
ScenePlayAnimRef Scene::PlayAnimPlayer(SceneAnimPlayerData &p, const std::string &name, AnimLoopMode loop_mode,
                                       bool restart) {
	int32_t clip = -1;
	for (size_t i = 0; i < p.clips.size(); ++i)
		if (p.clips[i].name == name)
			clip = int32_t(i);
	const AnimPlayerClip *c = clip < 0 ? nullptr : &p.clips[size_t(clip)];
	// An empty range cannot loop because AdvanceClip divides by its length.
	if (!c || !(loop_mode == ALM_Once || loop_mode == ALM_Infinite || (loop_mode == ALM_Loop && c->t_end != c->t_start))) {
		warn("Invalid animation player request");
		return InvalidScenePlayAnimRef;
	}
	// Asking again for the clip already running returns its handle and keeps its time. A finished
	// ALM_Once clip has lost its playback, so it starts over.
	if (!restart && p.playing && clip == p.current_clip && loop_mode == p.current_loop_mode &&
	    IsPlaying(p.current_playback))
		return p.current_playback;
	// Checked again at each start, since another player may have become active after this one was
	// created or stopped.
	if (OwnsAnimPlayerChannel(p)) {
		warn(ChannelsOwned);
		return InvalidScenePlayAnimRef;
	}
	if (PlaybackWritesAnimPlayer(p)) {
		warn("Animation player conflicts with existing playback");
		return InvalidScenePlayAnimRef;
	}
	if (!SamplePlayerClip(*this, p, clip, c->t_start, p.to_poses)) {
		warn("Animation player clip was invalidated");
		return InvalidScenePlayAnimRef;
	}

	const bool cut = !p.has_output || p.crossfade_duration < 1;
	// When a fade is unfinished or the last Play has not been shown yet, both old playbacks are
	// dropped and the new fade starts from the last output held still. Going from A to B and,
	// halfway, to C thus fades from the A and B mixture without a jump.
	if (cut || p.play_pending || p.fade_elapsed < p.fade_duration) {
		RemovePlayAnim(p.previous_playback);
		RemovePlayAnim(p.current_playback);
		p.previous_playback = InvalidScenePlayAnimRef;
		p.previous_clip = -1;
		p.fade_duration = cut ? 0 : p.crossfade_duration;
	} else {
		// The old clip keeps running under the fade. No earlier previous playback can be lost
		// here, as the update cleared it when the last fade ended.
		p.previous_clip = p.current_clip;
		p.previous_time = p.current_time;
		p.previous_loop_mode = p.current_loop_mode;
		p.previous_playback = p.current_playback;
		p.fade_duration = p.crossfade_duration;
	}
	// This is the fade's source while previous_clip is -1; with a previous clip the update samples
	// over it, and after a cut its weight is 0.
	p.from_poses = p.output_poses;
	p.current_clip = clip;
	p.current_time = c->t_start;
	p.current_loop_mode = loop_mode;
	p.fade_elapsed = 0;
	p.fade_easing = p.crossfade_easing;
	p.active = p.playing = p.play_pending = true;

	ScenePlayAnim record;
	record.name = c->name;
	// The record is a handle for asking about and stopping the playback; the times and poses stay
	// in the player.
	record.flags = ScenePlayAnim::Managed;
	p.current_playback = play_anims.add_ref(std::move(record));
	return p.current_playback;
}

void Scene::UpdateAnimPlayers(time_ns dt) {
	dt = std::max<time_ns>(dt, 0);
	for (uint32_t i = anim_players.first_used(), next; i != anim_players.invalid_index; i = next) {
		// Fetched before the body because the player in this slot may be removed below.
		next = anim_players.next_used(i);
		const gen_ref ref = RefOfSlot(anim_players, i);
		SceneAnimPlayerData *p = anim_players[i].get();
		if (!p)
			continue;

		// Also tested for idle players, so one that lost a node, transform or clip is removed even
		// when it is not playing.
		const bool intact =
		    std::all_of(p->nodes.begin(), p->nodes.end(),
		                [&](const AnimPlayerNode &n) {
			                return nodes.is_valid(n.node) && GetNodeTransformRef(n.node) == n.transform &&
			                       transforms.is_valid(n.transform);
		                }) &&
		    std::all_of(p->clips.begin(), p->clips.end(),
		                [&](const AnimPlayerClip &c) { return scene_anims.is_valid(c.scene_anim); });
		if (!intact) {
			RemoveAnimPlayer(ref);
			continue;
		}
		if (!p->playing)
			continue;

		bool current_finished = false, previous_finished = false;
		// Once its playback is gone the clip's time stands still, but it is still sampled, so a
		// finished ALM_Once clip holds its end pose and its channels until it is stopped or
		// replaced.
		if (IsPlaying(p->current_playback)) {
			const AnimPlayerClip &c = p->clips[size_t(p->current_clip)];
			current_finished = AdvanceClip(p->current_time, p->current_loop_mode, c.t_start, c.t_end, dt);
		}
		if (p->previous_clip >= 0 && IsPlaying(p->previous_playback)) {
			const AnimPlayerClip &c = p->clips[size_t(p->previous_clip)];
			previous_finished = AdvanceClip(p->previous_time, p->previous_loop_mode, c.t_start, c.t_end, dt);
		}

		bool ok = SamplePlayerClip(*this, *p, p->current_clip, p->current_time, p->to_poses);
		if (p->previous_clip >= 0)
			ok = ok && SamplePlayerClip(*this, *p, p->previous_clip, p->previous_time, p->from_poses);
		if (!ok) {
			RemoveAnimPlayer(ref);
			continue;
		}

		// Adding no more than the time left makes fade_elapsed land exactly on fade_duration,
		// which the equality test below relies on. With 90 of 100 elapsed and dt = 30, it adds 10.
		p->fade_elapsed += std::min(dt, p->fade_duration - p->fade_elapsed);
		float w = p->fade_duration == 0 ? 1.f : float(double(p->fade_elapsed) / double(p->fade_duration));
		// Eases both ends of the fade: w = 0.25 becomes 0.0625 * 2.5 = 0.15625, while 0 and 1 stay
		// as they are.
		if (p->fade_easing == E_SmoothStep)
			w = w * w * (3.f - 2.f * w);

		for (size_t n = 0; n < p->nodes.size(); ++n) {
			const AnimPose &from = p->from_poses[n], &to = p->to_poses[n];
			AnimPose &out = p->output_poses[n];
			out.position = from.position * (1.f - w) + to.position * w;
			out.scale = from.scale * (1.f - w) + to.scale * w;
			out.rotation = Normalize(Slerp(from.rotation, to.rotation, w));
			Transform_ &transform = *transforms.get(p->nodes[n].transform); // tested above
			// Channels outside the mask are left alone, so other code can drive them on the same
			// transform.
			const uint8_t channels = p->nodes[n].channels;
			if (channels & AnimChannelPosition)
				transform.pos = out.position;
			if (channels & AnimChannelRotation)
				transform.rot = ToEuler(out.rotation, RO_YXZ);
			if (channels & AnimChannelScale)
				transform.scl = out.scale;
		}

		// Done after the writing, so the end pose reaches the transforms before the handle stops
		// being valid.
		if (current_finished)
			RemovePlayAnim(p->current_playback);
		p->has_output = true;
		p->play_pending = false;
		// previous_clip stays set, so the outgoing clip's end pose is still blended until the fade
		// is over.
		if (previous_finished)
			RemovePlayAnim(p->previous_playback);
		if (p->fade_elapsed == p->fade_duration) {
			RemovePlayAnim(p->previous_playback);
			p->previous_playback = InvalidScenePlayAnimRef;
			p->previous_clip = -1;
		}
	}
}

// Stopping a current playback stops the whole player. Stopping a previous one ends just that clip:
// from_poses is no longer sampled and the fade goes on from the pose it last held. False when no
// player holds the reference.
bool Scene::StopManagedAnim(ScenePlayAnimRef ref) {
	for (uint32_t i = anim_players.first_used(); i != anim_players.invalid_index; i = anim_players.next_used(i))
		if (SceneAnimPlayerData *p = anim_players[i].get(); p && p->current_playback == ref) {
			StopAnimPlayer(*p);
			return true;
		}
	for (uint32_t i = anim_players.first_used(); i != anim_players.invalid_index; i = anim_players.next_used(i))
		if (SceneAnimPlayerData *p = anim_players[i].get(); p && p->previous_playback == ref) {
			RemovePlayAnim(ref);
			p->previous_playback = InvalidScenePlayAnimRef;
			p->previous_clip = -1;
			return true;
		}
	return false;
}

void Scene::StopAllAnimPlayers() {
	for (uint32_t i = anim_players.first_used(); i != anim_players.invalid_index; i = anim_players.next_used(i))
		if (SceneAnimPlayerData *p = anim_players[i].get())
			StopAnimPlayer(*p);
}

void Scene::ClearAnimPlayers() {
	// Starts again from the first used slot each time, because the one just visited has been
	// removed.
	for (uint32_t i = anim_players.first_used(); i != anim_players.invalid_index; i = anim_players.first_used())
		RemoveAnimPlayer(RefOfSlot(anim_players, i));
}

// Removes the players that depend on a node, animation or scene animation about to go.
void Scene::InvalidateAnimPlayers(gen_ref node, gen_ref anim, gen_ref scene_anim) {
	// The callers name what they are about to remove: a reference may be live or not, only the invalid one
	// matches nothing.
	const bool by_node = node != InvalidNodeRef, by_anim = anim != InvalidAnimRef,
	           by_scene_anim = scene_anim != InvalidSceneAnimRef;
	for (uint32_t i = anim_players.first_used(), next; i != anim_players.invalid_index; i = next) {
		next = anim_players.next_used(i);
		const SceneAnimPlayerData *p = anim_players[i].get();
		if (!p)
			continue;
		bool hit = by_node && p->instance_node == node;
		for (const AnimPlayerNode &n : p->nodes)
			hit = hit || (by_node && n.node == node);
		for (const AnimPlayerClip &c : p->clips) {
			hit = hit || (by_scene_anim && c.scene_anim == scene_anim);
			// The by_anim test matters here: nodes a clip does not animate have bindings with the
			// invalid reference, which would otherwise match a call made for a node.
			for (const BoundToNodeAnim &b : c.bindings)
				hit = hit || (by_anim && b.anim == anim);
		}
		if (hit)
			RemoveAnimPlayer(RefOfSlot(anim_players, i));
	}
}

// For checking a playback against the active players before it writes; except leaves out one
// player, and inactive ones do not count.
bool Scene::HasAnimPlayerConflict(const SceneBoundAnim &bound, const SceneAnimPlayerData *except) const {
	for (uint32_t i = anim_players.first_used(); i != anim_players.invalid_index; i = anim_players.next_used(i)) {
		const SceneAnimPlayerData *p = anim_players[i].get();
		if (p && p != except && p->active && WritesPlayer(*this, bound, *p))
			return true;
	}
	return false;
}

bool SceneAnimPlayer::IsValid() const { return GetData() != nullptr; }

// Looked up afresh on each call, so a handle to a removed player yields null instead of a dangling
// pointer.
SceneAnimPlayerData *SceneAnimPlayer::GetData() const {
	const Scene *s = scene();
	return s ? s->GetAnimPlayerData(ref) : nullptr;
}

bool SceneAnimPlayer::SetCrossFadeDuration(time_ns duration) {
	SceneAnimPlayerData *data = GetData();
	if (!data)
		return false;
	if (duration < 0) {
		warn("Negative crossfade duration");
		return false;
	}
	// Used from the next Play on; a fade under way keeps the duration it was started with.
	data->crossfade_duration = duration;
	return true;
}

time_ns SceneAnimPlayer::GetCrossFadeDuration() const {
	const SceneAnimPlayerData *data = GetData();
	return data ? data->crossfade_duration : 0;
}

bool SceneAnimPlayer::SetCrossFadeEasing(Easing easing) {
	SceneAnimPlayerData *data = GetData();
	if (!data)
		return false;
	// The update has a formula for smooth step and treats other values as linear, so they are
	// refused here instead of being silently replaced.
	if (easing != E_Linear && easing != E_SmoothStep) {
		warn("Unsupported crossfade easing");
		return false;
	}
	data->crossfade_easing = easing;
	return true;
}

Easing SceneAnimPlayer::GetCrossFadeEasing() const {
	const SceneAnimPlayerData *data = GetData();
	return data ? data->crossfade_easing : E_Linear;
}

// True from a fading Play on, before its first update, until the fade time is used up. After a cut
// both times are 0, so it is false.
bool SceneAnimPlayer::IsTransitioning() const {
	const SceneAnimPlayerData *data = GetData();
	return data && data->playing && data->fade_elapsed < data->fade_duration;
}

ScenePlayAnimRef SceneAnimPlayer::Play(const std::string &name, AnimLoopMode loop_mode, bool restart) {
	SceneAnimPlayerData *data = GetData();
	if (!data) {
		warn("Invalid animation player request");
		return InvalidScenePlayAnimRef;
	}
	return scene()->PlayAnimPlayer(*data, name, loop_mode, restart);
}

void SceneAnimPlayer::Stop() {
	if (SceneAnimPlayerData *data = GetData())
		scene()->StopAnimPlayer(*data);
}

} // namespace qv
