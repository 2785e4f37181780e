/*
 * Converts clips to and from JSON objects, with one member for each typed group and one for the
 * instance track. Both directions descend from clip to group, track and key, and the overloads of
 * ReadValue and of the key functions pick the form by type. Empty groups and key lists are left
 * out on saving, and loading takes a missing one as nothing to read. Other missing or mistyped
 * members make the JSON library throw, which leaves the clip partly filled. The flags are read
 * after the groups, because their fallback looks at the loaded quaternion tracks.
 */
#include "engine/anim/anim_load_json.h"
#include "engine/anim/anim_edit.h"
#include "engine/render/json_math.h"

// Each number is read as its own type, so that the library's conversion accepts exactly the right kinds: a
// time as int64 refuses a boolean, an int value or a float takes one as 1 or 0.

namespace qv {

namespace {

// Saving and loading share this text; changing it would make the flag unreadable in documents
// already saved.
const char *const UseQuaternionForRotationName = "UseQuaternionForRotation";

// The member names of the typed groups, in the order of ForEachAnimGroup.
constexpr const char *kGroupNames[] = {"bool", "int", "float", "vec2", "vec3", "vec4", "quat", "color", "string"};

// One overload for each value type, so the key loaders can stay templates. A new typed track type
// needs one here too.
void ReadValue(const json &j, bool &v) { v = j.get<bool>(); }
void ReadValue(const json &j, int &v) { v = GetJsonInteger<int>(j); }
void ReadValue(const json &j, float &v) { v = j.get<float>(); }
void ReadValue(const json &j, std::string &v) { v = j.get<std::string>(); }
void ReadValue(const json &j, tVec2<float> &v) { v = ReadJsonVec2(j); }
void ReadValue(const json &j, Vec3 &v) { v = ReadJsonVec3(j); }
void ReadValue(const json &j, Vec4 &v) { j.get_to(v); }
void ReadValue(const json &j, Quaternion &v) { v = ReadJsonQuaternion(j); }
void ReadValue(const json &j, Color &v) { j.get_to(v); }

// at throws when the key has no "t", so a key without a time is refused rather than placed at 0.
time_ns ReadTime(const json &key) { return GetJsonInteger<time_ns>(key.at("t")); }

// Sized once to the member's element count (json::size: null 0, a single value 1), then read in place by
// checked index access, so an object or a single value fails at index 0 with 304.
template <typename Container, typename ReadElement>
void ReadElements(const json &elements, Container &out, ReadElement &&read) {
	// Elements already in the container are reused and overwritten. If a read throws, the
	// container keeps its new size and the elements after that point are not filled.
	out.resize(elements.size());
	for (size_t i = 0; i < out.size(); ++i)
		read(elements.at(i), out[i]);
}

} // namespace

// The caller passes a fresh null element, which the first operator[] turns into an object.
template <typename T> void SaveAnimKey(json &j, const AnimKeyT<T> &key) {
	j["t"] = key.t;
	j["v"] = key.v;
}

template <typename T> void SaveAnimKey(json &j, const AnimKeyHermiteT<T> &key) {
	j["t"] = key.t;
	j["v"] = key.v;
	j["tension"] = key.tension;
	j["bias"] = key.bias;
}

template <typename Track> void SaveAnimTrack(json &j, const Track &track) {
	j["target"] = track.target;
	// A track without keys is stored as its target alone, and LoadAnimTrack accepts that.
	if (track.keys.empty())
		return;
	// operator[] adds the member as null, and the first emplace_back turns it into an array.
	json &keys = j["keys"];
	for (const auto &key : track.keys)
		SaveAnimKey(keys.emplace_back(), key);
}

template <typename Track> void SaveAnimTracks(json &anim_object, const char *group, const std::vector<Track> &tracks) {
	// Returning before operator[] matters: the access alone would add a null member for the group.
	if (tracks.empty())
		return;
	json &out = anim_object[group];
	for (const Track &track : tracks)
		SaveAnimTrack(out.emplace_back(), track);
}

template <typename T> void LoadAnimKey(const json &j, AnimKeyT<T> &key) {
	key.t = ReadTime(j);
	ReadValue(j.at("v"), key.v);
}

template <typename T> void LoadAnimKey(const json &j, AnimKeyHermiteT<T> &key) {
	key.t = ReadTime(j);
	ReadValue(j.at("v"), key.v);
	// Tension and bias are required; a curve key without either throws.
	key.tension = j.at("tension").get<float>();
	key.bias = j.at("bias").get<float>();
}

template <typename Track> void LoadAnimTrack(const json &j, Track &track) {
	track.target = j.at("target").get<std::string>();
	// Without a "keys" member the track keeps the keys it had, which for a newly made track is
	// none.
	if (const auto keys = j.find("keys"); keys != j.end())
		ReadElements(*keys, track.keys, [](const json &in, auto &key) { LoadAnimKey(in, key); });
	// Documents may list keys in any order, while evaluation searches them by ascending time.
	SortAnimTrackKeys(track);
}

template <typename Track> void LoadAnimTracks(const json &anim_object, const char *group, std::vector<Track> &tracks) {
	// A missing group leaves the vector as it was, so loading into a clip already in use keeps its
	// old tracks there.
	if (const auto in = anim_object.find(group); in != anim_object.end())
		ReadElements(*in, tracks, [](const json &track_in, Track &track) { LoadAnimTrack(track_in, track); });
}

void SaveInstanceAnimTrack(json &anim_object, const AnimTrackT<InstanceAnimKey> &track) {
	if (track.keys.empty())
		return;
	// Creates both levels on the way, the inner one becoming an array at the first push_back.
	json &keys = anim_object["instance_anim"]["keys"];
	// Each braced list holds only pairs that start with a string, which the library turns into an
	// object and not an array.
	for (const auto &key : track.keys)
		keys.push_back({{"t", key.t}, {"name", key.v.anim_name}, {"loop", key.v.loop_mode}, {"scale", key.v.t_scale}});
}

void LoadInstanceAnimTrack(const json &anim_object, AnimTrackT<InstanceAnimKey> &track) {
	const auto in = anim_object.find("instance_anim");
	if (in == anim_object.end())
		return;
	if (const auto keys = in->find("keys"); keys != in->end()) // find gives end on anything but an object
		ReadElements(*keys, track.keys, [](const json &key_in, AnimKeyT<InstanceAnimKey> &key) {
			key.t = ReadTime(key_in);
			key.v.anim_name = key_in.at("name").get<std::string>();
			key.v.loop_mode = key_in.at("loop").get<AnimLoopMode>();
			key.v.t_scale = key_in.at("scale").get<float>();
		});
	// Instance keys are sorted here, while the binary loader keeps them in stored order.
	SortAnimTrackKeys(track);
}

void SaveAnimToJson(json &j, const Anim &anim) {
	// Only null is replaced; an object passed in keeps its other members and gains those of the
	// clip.
	if (j.is_null())
		j = json::object();
	j["t_start"] = anim.t_start;
	j["t_end"] = anim.t_end;
	json flags = json::array();
	if (anim.flags & Anim::UseQuaternionForRotation)
		flags.push_back(UseQuaternionForRotationName);
	// Written even when empty: the member's presence tells the loader that the flag is off, where
	// its absence would turn it on for a clip with quaternion tracks.
	j["flags"] = std::move(flags);
	// The index advances once for each group visited, so kGroupNames must have as many names as
	// there are groups, in the same order.
	size_t group = 0;
	ForEachAnimGroup(anim, [&](const auto &tracks) { SaveAnimTracks(j, kGroupNames[group++], tracks); });
	SaveInstanceAnimTrack(j, anim.instance_anim_track);
}

void LoadAnimFromJson(const json &j, Anim &anim) {
	// Both ends of the range are required, and at throws if one is missing.
	anim.t_start = GetJsonInteger<time_ns>(j.at("t_start"));
	anim.t_end = GetJsonInteger<time_ns>(j.at("t_end"));
	size_t group = 0;
	ForEachAnimGroup(anim, [&](auto &tracks) { LoadAnimTracks(j, kGroupNames[group++], tracks); });
	LoadInstanceAnimTrack(j, anim.instance_anim_track);

	// Flags are only added, so a bit set in the clip beforehand stays set.
	if (const auto flags = j.find("flags"); flags != j.end()) {
		// An array's elements, an object's member values, a single value as itself, null as nothing.
		for (const json &flag : *flags)
			if (flag == UseQuaternionForRotationName)
				anim.flags |= Anim::UseQuaternionForRotation;
	} else if (!anim.quat_tracks.empty()) {
		anim.flags |= Anim::UseQuaternionForRotation; // older documents rotate with quaternions when they can
	}
	// Comes last, since it needs both the string tracks and the instance track: legacy keys move
	// over only when the document gave no instance keys.
	MigrateLegacyAnimTracks(anim);
}

#define QV_INSTANTIATE_JSON_TRACK(Track)                                                                               \
	template void SaveAnimTracks(json &, const char *, const std::vector<Track> &);                                    \
	template void SaveAnimTrack(json &, const Track &);                                                                \
	template void SaveAnimKey(json &, const decltype(Track::keys)::value_type &);                                      \
	template void LoadAnimTracks(const json &, const char *, std::vector<Track> &);                                    \
	template void LoadAnimTrack(const json &, Track &);                                                                \
	template void LoadAnimKey(const json &, decltype(Track::keys)::value_type &);
// Instantiates the templates for the typed tracks, taking the key type from each track's keys
// member. The instance track has plain functions of its own.
QV_ANIM_TYPED_TRACK_TYPES(QV_INSTANTIATE_JSON_TRACK)
#undef QV_INSTANTIATE_JSON_TRACK

} // namespace qv
