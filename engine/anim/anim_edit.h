// Whole-clip edits: key times moved (resample, reverse, quantize), quaternion signs made to agree, the legacy
// instance track converted, empty tracks dropped.
#pragma once

#include "engine/anim/anim.h"

namespace qv {

// Maps key times from [t_start, t_end] onto [new_t_start, new_t_end] and snaps them to the nearest frame; the
// clip takes the new range. A source range under 1 µs in magnitude or a frame duration <= 0 changes nothing.
void ResampleAnim(Anim &anim, time_ns t_start, time_ns t_end, time_ns new_t_start, time_ns new_t_end,
                  time_ns frame_duration);

// One track of ResampleAnim (Track is any of the ten track types): scale is the duration ratio in millionths.
// Keys that land on the time of the key before them are dropped; a negative scale (a reversed range) sorts
// the track afterwards. A frame duration <= 0 changes nothing.
template <typename Track>
void ResampleAnimTrack(Track &track, time_ns t_start, time_ns new_t_start, int64_t scale, time_ns frame_duration);

// Mirrors every key time about the middle of [t_start, t_end]; the clip's own range is kept.
void ReverseAnim(Anim &anim, time_ns t_start, time_ns t_end);

// Truncates every key time toward zero to a whole frame, one key per frame; nothing for a frame duration <= 0.
void QuantizeAnim(Anim &anim, time_ns frame_duration);

// Negates each key that points away from the key before it, so that linear interpolation takes the short arc.
void ConformAnimTrackKeys(AnimTrackT<Quaternion> &track);

// Turns string tracks "Instance.Anim" into instance keys (only while the instance track has none) and
// removes them.
void MigrateLegacyAnimTracks(Anim &anim);

bool AnimHasKeys(const Anim &anim);

// Removes the typed tracks without keys; the instance track stays.
void DeleteEmptyAnimTracks(Anim &anim);

} // namespace qv
