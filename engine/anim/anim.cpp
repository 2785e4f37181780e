/*
 * Converts loop modes to and from their JSON names, orders a track's keys, and evaluates tracks
 * whose values step from key to key. The Evaluate overloads share one scan from the first key.
 * That scan relies on the ascending times SortAnimTrackKeys leaves.
 */
#include "engine/anim/anim.h"
#include "engine/render/json.h"

#include <algorithm>

namespace qv {

namespace {

// The writer and the reader each keep a copy, made on first use.
JsonNameTable<AnimLoopMode, 3> AnimLoopModeNames() {
	return {{{ALM_Once, "none"}, {ALM_Infinite, "infinite"}, {ALM_Loop, "loop"}}};
}

template <typename Track, typename T> bool EvaluateStep(const Track &track, time_ns t, T &out) {
	const auto &keys = track.keys;
	if (keys.empty())
		return false;
	auto after = keys.begin();
	// With keys at 0, 10 and 20, t = 15 stops at 20 and yields the value at 10; t = -5 stops at
	// once and yields the first.
	while (after != keys.end() && after->t <= t)
		++after;
	out = (after == keys.begin() ? after : after - 1)->v;
	return true;
}

} // namespace

void to_json(json &j, const AnimLoopMode &mode) {
	static const auto names = AnimLoopModeNames();
	WriteJsonName(j, mode, names);
}

void from_json(const json &j, AnimLoopMode &mode) {
	static const auto names = AnimLoopModeNames();
	mode = ReadJsonName(j, names);
}

template <typename Track> void SortAnimTrackKeys(Track &track) {
	auto &keys = track.keys;
	std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.t < b.t; });
	// unique drops only neighbouring duplicates, so the sort must come first.
	keys.erase(std::unique(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.t == b.t; }),
	           keys.end());
}
#define QV_SORT_ANIM_TRACK_KEYS(Track) template void SortAnimTrackKeys(Track &);
QV_ANIM_TRACK_TYPES(QV_SORT_ANIM_TRACK_KEYS)
#undef QV_SORT_ANIM_TRACK_KEYS

bool Evaluate(const AnimTrackT<bool> &track, time_ns t, bool &out) { return EvaluateStep(track, t, out); }
bool Evaluate(const AnimTrackT<std::string> &track, time_ns t, std::string &out) { return EvaluateStep(track, t, out); }
bool Evaluate(const AnimTrackT<InstanceAnimKey> &track, time_ns t, InstanceAnimKey &out) {
	return EvaluateStep(track, t, out);
}

} // namespace qv
