// Animation players: a fixed set of nodes driven by a fixed set of named transform clips, one clip at a time,
// cross-fading from the pose shown to the next clip. An active player owns the position, rotation and scale
// channels its clips key; no other player and no scene playback may write them. Each clip a player starts is
// mirrored by a playback record (flags bit 1) that the scene's own update skips.
#pragma once

#include "engine/scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Channel mask bits.
inline constexpr uint8_t AnimChannelPosition = 0x1;
inline constexpr uint8_t AnimChannelRotation = 0x2;
inline constexpr uint8_t AnimChannelScale = 0x4;

struct AnimPlayerNode {
	gen_ref node;
	gen_ref transform; // the node's transform when the player was made
	uint8_t channels = 0; // keyed by any clip, never 0
};

// bindings: one per player node, in the order of the player's nodes; unbound (invalid anim and node) where
// the scene animation does not animate that node.
struct AnimPlayerClip {
	gen_ref scene_anim;
	std::string name;
	time_ns t_start = 0;
	time_ns t_end = 0;
	std::vector<BoundToNodeAnim> bindings;
};

struct AnimPose {
	Vec3 position{0.f, 0.f, 0.f};
	Vec3 scale{1.f, 1.f, 1.f};
	Quaternion rotation = Quaternion::Identity;
};

// The four pose vectors hold one entry per node, in the order of nodes.
struct SceneAnimPlayerData {
	gen_ref instance_node;
	std::vector<AnimPlayerNode> nodes; // by node reference
	std::vector<AnimPlayerClip> clips;
	std::vector<AnimPose> rest_poses;
	std::vector<AnimPose> output_poses; // the pose last blended
	std::vector<AnimPose> from_poses;
	std::vector<AnimPose> to_poses;
	bool active = true; // owns its channels
	bool playing = false;
	bool has_output = false;
	bool play_pending = false; // Play ran, no update since
	int32_t current_clip = -1;
	int32_t previous_clip = -1; // the clip fading out
	gen_ref current_playback;
	gen_ref previous_playback;
	time_ns current_time = 0;
	time_ns previous_time = 0;
	time_ns fade_elapsed = 0;
	time_ns fade_duration = 0;
	time_ns crossfade_duration = 0; // for the next Play
	AnimLoopMode current_loop_mode = ALM_Once;
	AnimLoopMode previous_loop_mode = ALM_Once;
	Easing crossfade_easing = E_Linear; // for the next Play
	Easing fade_easing = E_Linear;
};

// A player of a scene's pool. Valid: the scene lives, the reference is live and its slot holds data.
struct SceneAnimPlayer : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr SceneAnimPlayer() = default;

	bool IsValid() const;
	// Survives the pool's growth, not the player's destruction.
	SceneAnimPlayerData *GetData() const;

	// Both settings take effect at the next Play. A duration of 0 makes every Play a cut.
	bool SetCrossFadeDuration(time_ns duration);
	time_ns GetCrossFadeDuration() const;
	// E_Linear and E_SmoothStep only.
	bool SetCrossFadeEasing(Easing easing);
	Easing GetCrossFadeEasing() const;
	bool IsTransitioning() const;

	// The playback of the clip now playing, or the invalid reference.
	ScenePlayAnimRef Play(const std::string &name, AnimLoopMode loop_mode = ALM_Once, bool restart = false);
	// The transforms keep what was last written; settings, times and poses stay.
	void Stop();
};

// Only position, rotation and scale tracks, each target once per value type, fewer than 128 of each type.
bool IsTransformAnim(const Anim &anim);
// The channels the clip's keyed tracks drive; rotation from the Vec3 or the quaternion track by flags bit 0.
uint8_t GetTransformChannels(const Anim &anim);

} // namespace qv
