// The JSON object of a clip, as the JSON scene document stores it: "t_start", "t_end", "flags", a member per
// typed group ("bool" … "string", arrays of {"target", "keys"}) and "instance_anim" {"keys"}.
//
// Writing reflects the clip as it is (nothing sorted or checked): "flags" is always present, a group only when
// it holds tracks, "keys" only when a track holds keys. Reading expects an empty clip: what the document lacks
// leaves the clip as it was and flags are only ever set. Required members are read by checked access, so a
// malformed document raises the library's exception (403 missing member, 401 short array, 304 wrong kind,
// 302 refused value); nothing here catches it, and the clip keeps what was read before. A floating number read
// into a time or an int saturates (NaN 0).
#pragma once

#include <vector>

#include "engine/anim/anim.h"
#include "engine/render/json.h"

namespace qv {

// A null value becomes an object; another kind than an object raises the library's type error.
void SaveAnimToJson(json &j, const Anim &anim);
// Then sorts every read track and runs the legacy migration.
void LoadAnimFromJson(const json &j, Anim &anim);

// The pieces, for the nine typed track types (QV_ANIM_TYPED_TRACK_TYPES); hermite keys add "tension" and "bias".
// SaveAnimTracks appends to the group's array, and only for a vector that is not empty.
template <typename Track> void SaveAnimTracks(json &anim_object, const char *group, const std::vector<Track> &tracks);
template <typename Track> void SaveAnimTrack(json &j, const Track &track);
template <typename T> void SaveAnimKey(json &j, const AnimKeyT<T> &key);
template <typename T> void SaveAnimKey(json &j, const AnimKeyHermiteT<T> &key);

// A present group (or "keys") sizes its vector to the member's element count before reading element by
// element: null none, an array or object its count, any other value one, which then fails with 304.
template <typename Track> void LoadAnimTracks(const json &anim_object, const char *group, std::vector<Track> &tracks);
template <typename Track> void LoadAnimTrack(const json &j, Track &track);
template <typename T> void LoadAnimKey(const json &j, AnimKeyT<T> &key);
template <typename T> void LoadAnimKey(const json &j, AnimKeyHermiteT<T> &key);

// The member "instance_anim" of the animation object: {"keys": [{"t", "name", "loop", "scale"}]}, written only
// when the track has keys. Read keys are sorted whenever "instance_anim" is present; its target is not stored.
void SaveInstanceAnimTrack(json &anim_object, const AnimTrackT<InstanceAnimKey> &track);
void LoadInstanceAnimTrack(const json &anim_object, AnimTrackT<InstanceAnimKey> &track);

} // namespace qv
