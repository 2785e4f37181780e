// Animation clips: typed tracks of timed keys, kept in ascending time order, one key per time.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector.h"
#include "foundation/time.h"

namespace qv {

enum AnimLoopMode : uint8_t { ALM_Once = 0, ALM_Infinite = 1, ALM_Loop = 2 };

// Its JSON names "none", "infinite" and "loop": another value writes "none", another name (or kind) reads as
// ALM_Once.
void to_json(nlohmann::json &j, const AnimLoopMode &mode);
void from_json(const nlohmann::json &j, AnimLoopMode &mode);

// What an instance-animation key starts: a scene animation of the node's instance.
struct InstanceAnimKey {
	std::string anim_name;
	AnimLoopMode loop_mode = ALM_Once;
	float t_scale = 1.f;
};

// v is value-initialised: a grown key is all zero (Vec3 and Vec4 would otherwise be left uninitialised),
// except the types whose own default is not, the quaternion's identity and the instance key's.
template <typename T> struct AnimKeyT {
	time_ns t = 0;
	T v{};
};

// tension and bias shape the segment that starts at this key.
template <typename T> struct AnimKeyHermiteT {
	time_ns t = 0;
	T v{};
	float tension = 0.f;
	float bias = 0.f;
};

template <typename T> struct AnimTrackT {
	std::string target;
	std::deque<AnimKeyT<T>> keys;
};

template <typename T> struct AnimTrackHermiteT {
	std::string target;
	std::deque<AnimKeyHermiteT<T>> keys;
};

struct Anim {
	static constexpr uint8_t UseQuaternionForRotation = 0x01;
	static constexpr uint8_t InstanceOwned = 0x10; // set by the scene for instance content, never stored

	std::vector<AnimTrackT<bool>> bool_tracks;
	std::vector<AnimTrackT<int>> int_tracks;
	std::vector<AnimTrackHermiteT<float>> float_tracks;
	std::vector<AnimTrackHermiteT<tVec2<float>>> vec2_tracks;
	std::vector<AnimTrackHermiteT<Vec3>> vec3_tracks;
	std::vector<AnimTrackHermiteT<Vec4>> vec4_tracks;
	std::vector<AnimTrackT<Quaternion>> quat_tracks;
	std::vector<AnimTrackHermiteT<Color>> color_tracks;
	std::vector<AnimTrackT<std::string>> string_tracks;
	AnimTrackT<InstanceAnimKey> instance_anim_track; // its target is never stored
	time_ns t_start = 0;
	time_ns t_end = 0;
	uint8_t flags = 0;
};

// Calls fn with each of the nine typed groups (vectors of tracks), in the clip's order.
template <typename AnimT, typename Fn> void ForEachAnimGroup(AnimT &anim, Fn &&fn) {
	fn(anim.bool_tracks);
	fn(anim.int_tracks);
	fn(anim.float_tracks);
	fn(anim.vec2_tracks);
	fn(anim.vec3_tracks);
	fn(anim.vec4_tracks);
	fn(anim.quat_tracks);
	fn(anim.color_tracks);
	fn(anim.string_tracks);
}

// Calls fn with every track of the typed groups in order, then with the instance track.
template <typename AnimT, typename Fn> void ForEachAnimTrack(AnimT &anim, Fn &&fn) {
	ForEachAnimGroup(anim, [&](auto &group) {
		for (auto &track : group)
			fn(track);
	});
	fn(anim.instance_anim_track);
}

// The track types of the nine typed groups, and of all ten tracks with the instance track: functions over
// any track are templates instantiated for these.
#define QV_ANIM_TYPED_TRACK_TYPES(X)                                                                                   \
	X(AnimTrackT<bool>)                                                                                                \
	X(AnimTrackT<int>)                                                                                                 \
	X(AnimTrackHermiteT<float>)                                                                                        \
	X(AnimTrackHermiteT<tVec2<float>>)                                                                                 \
	X(AnimTrackHermiteT<Vec3>)                                                                                         \
	X(AnimTrackHermiteT<Vec4>)                                                                                         \
	X(AnimTrackT<Quaternion>)                                                                                          \
	X(AnimTrackHermiteT<Color>)                                                                                        \
	X(AnimTrackT<std::string>)
#define QV_ANIM_TRACK_TYPES(X) QV_ANIM_TYPED_TRACK_TYPES(X) X(AnimTrackT<InstanceAnimKey>)

// Ascending signed times, one key per time (which of several keys at one time survives is not fixed).
template <typename Track> void SortAnimTrackKeys(Track &track);

// Step evaluation: the value of the last key at or before t, the first key's before it. False, with out
// untouched, for a track without keys.
bool Evaluate(const AnimTrackT<bool> &track, time_ns t, bool &out);
bool Evaluate(const AnimTrackT<std::string> &track, time_ns t, std::string &out);
bool Evaluate(const AnimTrackT<InstanceAnimKey> &track, time_ns t, InstanceAnimKey &out);

} // namespace qv
