/*
 * Edits clips in place: moves key times, aligns quaternion signs, converts legacy tracks and drops
 * empty ones. The time edits visit the keys of typed and instance tracks alike through
 * ForEachAnimTrack, and sort a track again where its order may have been turned round.
 */
#include "engine/anim/anim_edit.h"

#include <algorithm>
#include <limits>

#include "foundation/log.h"

namespace qv {

namespace {

// Key times come from files: the arithmetic on them is done in 128 bits and brought back into range, since a
// signed 64-bit overflow would be undefined.
using wide = __int128;

// Saturates instead of wrapping: 2^63 becomes 2^63 - 1.
int64_t Clamp64(wide v) {
	constexpr wide low = std::numeric_limits<int64_t>::min(), high = std::numeric_limits<int64_t>::max();
	return int64_t(v < low ? low : v > high ? high : v);
}

} // namespace

void ResampleAnim(Anim &anim, time_ns t_start, time_ns t_end, time_ns new_t_start, time_ns new_t_end,
                  time_ns frame_duration) {
	// The source length in microseconds, so that new length * 1000 / divisor comes out in
	// millionths. From 2 s to 1 s: 1000000000 * 1000 / 2000000 = 500000, one half.
	const wide divisor = (wide(t_end) - t_start) / 1000;
	if (divisor == 0 || frame_duration <= 0)
		return;
	const int64_t scale = Clamp64((wide(new_t_end) - new_t_start) * 1000 / divisor);
	ForEachAnimTrack(anim, [&](auto &track) { ResampleAnimTrack(track, t_start, new_t_start, scale, frame_duration); });
	anim.t_start = new_t_start;
	anim.t_end = new_t_end;
}

template <typename Track>
void ResampleAnimTrack(Track &track, time_ns t_start, time_ns new_t_start, int64_t scale, time_ns frame_duration) {
	// Checked again because this can be called without ResampleAnim, and the division below needs
	// a nonzero frame.
	if (frame_duration <= 0)
		return;
	auto &keys = track.keys;
	for (auto &key : keys) {
		// Half a frame is added so that the truncating division rounds to the nearest one. With
		// both starts 0, scale 500000 and frames of 40, a key at 100 gives 20 + 50 = 70, then 70 /
		// 40 * 40 = 40.
		const wide u = wide(new_t_start) + frame_duration / 2 + (wide(key.t) - t_start) * scale / 1000000;
		key.t = Clamp64(u / frame_duration * frame_duration);
	}
	// std::unique compares neighbours only, which suffices for sorted keys, as the mapping never
	// mixes their order. The first key of each run stays.
	keys.erase(std::unique(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.t == b.t; }),
	           keys.end());
	// A reversed range leaves the keys descending, where every evaluator would stop at the first key.
	if (scale < 0)
		SortAnimTrackKeys(track);
}
#define QV_RESAMPLE_ANIM_TRACK(Track) template void ResampleAnimTrack(Track &, time_ns, time_ns, int64_t, time_ns);
QV_ANIM_TRACK_TYPES(QV_RESAMPLE_ANIM_TRACK)
#undef QV_RESAMPLE_ANIM_TRACK

void ReverseAnim(Anim &anim, time_ns t_start, time_ns t_end) {
	// In a range of 100 to 500 the sum is 600, so a key at 200 moves to 400.
	const wide mirror = wide(t_start) + t_end;
	ForEachAnimTrack(anim, [&](auto &track) {
		for (auto &key : track.keys)
			key.t = Clamp64(mirror - key.t);
		SortAnimTrackKeys(track);
	});
}

void QuantizeAnim(Anim &anim, time_ns frame_duration) {
	if (frame_duration <= 0)
		return;
	ForEachAnimTrack(anim, [&](auto &track) {
		// With frames of 40, 95 becomes 80 and -95 becomes -80.
		for (auto &key : track.keys)
			key.t = key.t / frame_duration * frame_duration;
		SortAnimTrackKeys(track);
	});
}

void ConformAnimTrackKeys(AnimTrackT<Quaternion> &track) {
	auto &keys = track.keys;
	// A quaternion and its negation are the same rotation, so a flip changes only the path between
	// keys. Flips are made in place and carry on: w values 1, -1, -1 become 1, 1, 1, the third
	// being compared with the corrected second.
	for (size_t i = 1; i < keys.size(); ++i) {
		const Quaternion &a = keys[i - 1].v;
		Quaternion &b = keys[i].v;
		const float d = ((a.y * b.y + a.x * b.x) + a.z * b.z) + a.w * b.w;
		if (d < 0.f)
			b = {-b.x, -b.y, -b.z, -b.w};
	}
}

void MigrateLegacyAnimTracks(Anim &anim) {
	auto &tracks = anim.string_tracks;
	auto &instance_keys = anim.instance_anim_track.keys;
	for (auto it = tracks.begin(); it != tracks.end();) {
		if (it->target != "Instance.Anim") {
			++it;
			continue;
		}
		// Tested for each legacy track, so the first one with keys fills the instance track and a
		// later one is dropped with the warning. String keys hold only a name; loop mode and scale
		// get fixed values.
		if (!instance_keys.empty())
			warn("Not migrating legacy instance animation track as a modern track of this type exists");
		else
			for (const auto &key : it->keys)
				instance_keys.push_back({key.t, {key.v, ALM_Once, 1.f}});
		// erase returns the element that follows, so the iterator advances by itself only in the
		// branch above.
		it = tracks.erase(it);
	}
}

bool AnimHasKeys(const Anim &anim) {
	bool has_keys = false;
	ForEachAnimTrack(anim, [&](const auto &track) { has_keys = has_keys || !track.keys.empty(); });
	return has_keys;
}

void DeleteEmptyAnimTracks(Anim &anim) {
	// Visits whole groups, as tracks can only be erased from the vector that holds them.
	ForEachAnimGroup(anim, [](auto &group) {
		group.erase(std::remove_if(group.begin(), group.end(), [](const auto &track) { return track.keys.empty(); }),
		            group.end());
	});
}

} // namespace qv
