/*
 * Checks edits made to a whole clip: moving key times onto another range, mirroring or snapping
 * them, aligning quaternion signs, converting legacy instance tracks, and finding or removing
 * tracks without keys. For the time edits, EveryGroupAt gives all ten tracks the same key times,
 * the edit runs, and ExpectEveryTrackAt demands the same result from each track. The float values
 * number the keys in input order, so FloatValues shows where a key went and which of several on
 * one time survived.
 */
#include "engine/anim/anim_edit.h"
#include "engine/anim/anim_fixture.h"

#include <cstdint>

namespace {

using namespace qv;
using qv_test::Components;
using qv_test::Times;
using Times_ = std::vector<time_ns>;

constexpr time_ns s = 1000000000, ms = 1000000;
// One second divided by 60, truncated to whole nanoseconds. Sixty such frames make 999999960, 40
// ns short of a second, so snapped times in the cases below fall just under the round values.
constexpr time_ns frame_60 = 16666666;

// A clip with one track per typed group and the instance track, each keyed at the given times; the float
// track's values are the key's position, to follow keys through edits.
Anim EveryGroupAt(const Times_ &times) {
	Anim anim;
	anim.bool_tracks.emplace_back();
	anim.int_tracks.emplace_back();
	anim.float_tracks.emplace_back();
	anim.vec2_tracks.emplace_back();
	anim.vec3_tracks.emplace_back();
	anim.vec4_tracks.emplace_back();
	anim.quat_tracks.emplace_back();
	anim.color_tracks.emplace_back();
	anim.string_tracks.emplace_back();
	ForEachAnimTrack(anim, [&](auto &track) {
		for (size_t i = 0; i < times.size(); ++i) {
			track.keys.emplace_back();
			track.keys.back().t = times[i];
		}
	});
	for (size_t i = 0; i < times.size(); ++i)
		anim.float_tracks[0].keys[i].v = float(i);
	return anim;
}

// The key times of every track, all expected equal.
void ExpectEveryTrackAt(const Anim &anim, const Times_ &times, const char *what) {
	int tracks = 0;
	ForEachAnimTrack(anim, [&](const auto &track) {
		EXPECT_EQ(Times(track), times) << what << ", track " << tracks;
		++tracks;
	});
	// Nine typed tracks and the instance track. The count also catches an edit that drops a whole
	// track, which the loop above would simply not visit.
	EXPECT_EQ(tracks, 10) << what;
}

std::vector<float> FloatValues(const Anim &anim) {
	std::vector<float> values;
	for (const auto &key : anim.float_tracks[0].keys)
		values.push_back(key.v);
	return values;
}

// In the first case the key at 1 s scales to 500000000, which holds 30 whole frames: 30 × 16666666
// = 499999980. In the second, 1 ms shrinks to 1000 ns, still inside frame 0, so that key meets the
// one at 0 and is dropped.
TEST(AnimResample, MapsEveryTrackOntoTheNewRangeAndSnapsToFrames) {
	const struct {
		const char *what;
		Times_ keys;
		time_ns t_start, t_end, new_t_start, new_t_end, frame;
		Times_ expected;
	} cases[] = {
	    {"halved onto 60 Hz frames", {0, 1 * s, 2 * s}, 0, 2 * s, 0, 1 * s, frame_60, {0, 499999980, 999999960}},
	    {"collapsed to one frame", {0, 1 * ms}, 0, 1 * s, 0, 1 * ms, frame_60, {0}},
	    {"identity", {0, 1, 123456789, 1 * s}, 0, 1 * s, 0, 1 * s, 1, {0, 1, 123456789, 1 * s}},
	    {"shifted", {0, 1 * s}, 0, 1 * s, 5 * s, 6 * s, 1, {5 * s, 6 * s}},
	    {"keys outside the range follow the formula", {-1 * s, 3 * s}, 0, 2 * s, 0, 1 * s, 1, {-s / 2, 3 * s / 2}},
	};
	for (const auto &c : cases) {
		Anim anim = EveryGroupAt(c.keys);
		// The clip's own range differs from the one passed in, which shows that the edit works
		// from its arguments. The new ends are stored without snapping: 1 s in the first case,
		// although the last key sits at 999999960.
		anim.t_start = 11, anim.t_end = 22;
		ResampleAnim(anim, c.t_start, c.t_end, c.new_t_start, c.new_t_end, c.frame);
		ExpectEveryTrackAt(anim, c.expected, c.what);
		EXPECT_EQ(anim.t_start, c.new_t_start) << c.what;
		EXPECT_EQ(anim.t_end, c.new_t_end) << c.what;
		// Of keys that land on one time the first stays, with its value.
		EXPECT_EQ(FloatValues(anim)[0], 0.f) << c.what;
	}
}

TEST(AnimResample, UnusableArgumentsChangeNothing) {
	const struct {
		const char *what;
		time_ns t_start, t_end, frame;
	} cases[] = {
	    {"source range under 1 us", 0, 999, frame_60},
	    {"source range under 1 us, reversed", 999, 0, frame_60},
	    {"frame duration 0", 0, 1 * s, 0},
	    {"negative frame duration", 0, 1 * s, -1},
	};
	for (const auto &c : cases) {
		Anim anim = EveryGroupAt({0, 500, 1 * s});
		anim.t_start = 11, anim.t_end = 22;
		ResampleAnim(anim, c.t_start, c.t_end, 0, 2 * s, c.frame);
		ExpectEveryTrackAt(anim, {0, 500, 1 * s}, c.what);
		EXPECT_EQ(anim.t_start, 11) << c.what;
		EXPECT_EQ(anim.t_end, 22) << c.what;
	}
	AnimTrackHermiteT<float> track{"", {{0, 1.f}, {7, 2.f}}};
	ResampleAnimTrack(track, 0, 100, 2000000, 0);
	EXPECT_EQ(Times(track), (Times_{0, 7}));
}

TEST(AnimResample, ReversedRangesAndExtremeTimes) {
	// Onto a reversed range the keys come out descending; they are sorted, with their values.
	Anim reversed = EveryGroupAt({0, 1 * s, 2 * s});
	ResampleAnim(reversed, 0, 2 * s, 2 * s, 0, 1);
	ExpectEveryTrackAt(reversed, {0, 1 * s, 2 * s}, "reversed");
	// The key at 0 moves to 2 s and the key at 2 s to 0, so sorting by time reverses the values.
	// The clip's range itself stays reversed.
	EXPECT_EQ(FloatValues(reversed), (std::vector<float>{2, 1, 0}));
	EXPECT_EQ(reversed.t_start, 2 * s);
	EXPECT_EQ(reversed.t_end, 0);

	// Times a file can hold, where 64-bit arithmetic would overflow (UBSan would stop here): results are
	// brought into range.
	Anim extreme = EveryGroupAt({INT64_MIN, INT64_MAX});
	ResampleAnim(extreme, 0, 1 * s, 0, 2 * s, 1);
	ExpectEveryTrackAt(extreme, {INT64_MIN, INT64_MAX}, "doubled");
	// The scale itself, 1000 × (2^64 - 1), is brought into range too.
	Anim huge_scale = EveryGroupAt({0, 1000});
	ResampleAnim(huge_scale, 0, 1000, INT64_MIN, INT64_MAX, 1);
	// The scale counts in millionths and is limited to INT64_MAX, so the key at 1000 lands 1000 ×
	// INT64_MAX / 1000000 = INT64_MAX / 1000 after the new start, INT64_MIN.
	ExpectEveryTrackAt(huge_scale, {INT64_MIN, INT64_MIN + INT64_MAX / 1000}, "huge scale");
}

// A key at t moves to start + end - t: over [0, 4] the times 0, 1, 3 become 4, 3, 1 and are then
// sorted. The clip's own range is neither used nor changed.
TEST(AnimReverse, MirrorsKeysAboutTheRangeAndSortsThem) {
	Anim anim = EveryGroupAt({0, 1, 3});
	anim.t_start = 11, anim.t_end = 22;
	ReverseAnim(anim, 0, 4);
	ExpectEveryTrackAt(anim, {1, 3, 4}, "reversed over [0, 4]");
	EXPECT_EQ(FloatValues(anim), (std::vector<float>{2, 1, 0})); // the keys of 3, 1 and 0
	EXPECT_EQ(anim.t_start, 11);
	EXPECT_EQ(anim.t_end, 22);

	Anim extreme = EveryGroupAt({INT64_MIN, 0});
	ReverseAnim(extreme, INT64_MAX, INT64_MAX);
	// The sum of the two ends minus either key lies above the 64-bit range, so both keys are
	// limited to INT64_MAX, and one of them remains.
	ExpectEveryTrackAt(extreme, {INT64_MAX}, "mirrored past the range");
}

TEST(AnimQuantize, TruncatesTowardZeroToFramesWithOneKeyEach) {
	// Both 5 / 10 and -7 / 10 truncate to 0, where rounding down would put -7 at -10; 14 and 15
	// share the frame at 10. The keys are not in time order, and the test accepts either survivor
	// on a shared frame.
	Anim anim = EveryGroupAt({5, 14, 15, -7});
	anim.t_start = 3, anim.t_end = 17;
	QuantizeAnim(anim, 10);
	ExpectEveryTrackAt(anim, {0, 10}, "frames of 10");
	const std::vector<float> values = FloatValues(anim);
	EXPECT_TRUE(values[0] == 0 || values[0] == 3) << values[0]; // from 5 or from -7
	EXPECT_TRUE(values[1] == 1 || values[1] == 2) << values[1]; // from 14 or from 15
	EXPECT_EQ(anim.t_start, 3);
	EXPECT_EQ(anim.t_end, 17);

	for (const time_ns frame : {time_ns(0), time_ns(-1)}) {
		// INT64_MIN / -1 overflows and division by 0 is undefined, so such a frame has to be
		// turned away before any key is divided by it.
		Anim unchanged = EveryGroupAt({INT64_MIN, 5});
		QuantizeAnim(unchanged, frame);
		ExpectEveryTrackAt(unchanged, {INT64_MIN, 5}, "no usable frame");
	}
}

TEST(AnimConformQuaternions, EachKeyAgreesWithTheKeyBeforeIt) {
	using Q = std::vector<std::vector<float>>;
	const struct {
		const char *what;
		std::vector<Quaternion> in;
		Q out;
	} cases[] = {
	    {"flipped middle", {{0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, 1}}, {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}},
	    // Against the previous key as conformed, not as given.
	    {"runs of flips", {{0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, -1}}, {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}},
	    {"a zero dot product is left", {{0, 0, 0, 1}, {-1, 0, 0, 0}}, {{0, 0, 0, 1}, {-1, 0, 0, 0}}},
	    {"obtuse in x and y",
	     {{0.6f, 0.8f, 0, 0}, {-0.8f, -0.6f, 0, 0}},
	     {{0.6f, 0.8f, 0, 0}, {0.8f, 0.6f, -0.f, -0.f}}},
	    {"one key", {{0, 0, 0, -1}}, {{0, 0, 0, -1}}},
	    {"no key", {}, {}},
	};
	for (const auto &c : cases) {
		AnimTrackT<Quaternion> track;
		for (size_t i = 0; i < c.in.size(); ++i)
			track.keys.push_back({time_ns(i), c.in[i]});
		// A key is negated when its dot product with the key before it is negative, which keeps
		// the rotation, as q and -q are the same one. In "obtuse in x and y" the product is 0.6 ×
		// -0.8 + 0.8 × -0.6 = -0.96, so the signs flip. In "runs of flips" the third key agrees
		// with the second as given but opposes it once flipped, so the keys must be handled from
		// first to last.
		ConformAnimTrackKeys(track);
		Q out;
		for (const auto &key : track.keys)
			out.push_back(Components(key.v));
		EXPECT_EQ(out, c.out) << c.what;
		EXPECT_EQ(Times(track).size(), c.in.size()) << c.what;
	}
}

using AnimMigrate = qv_test::AnimTest;

constexpr const char *kNotMigrating =
    "Not migrating legacy instance animation track as a modern track of this type exists";

TEST_F(AnimMigrate, LegacyInstanceTracksBecomeInstanceKeysOrAreDropped) {
	Anim anim;
	anim.string_tracks = {{"A", {{0, "a"}}},
	                      {"Instance.Anim", {}}, // converts nothing: the next one still does
	                      {"Instance.Anim", {{2 * s, "run"}, {0, "walk"}}},
	                      {"instance.anim", {{0, "kept"}}},
	                      {"B", {}}};
	MigrateLegacyAnimTracks(anim);
	EXPECT_TRUE(warnings.empty());
	ASSERT_EQ(anim.string_tracks.size(), 3u);
	EXPECT_EQ(anim.string_tracks[0].target, "A");
	EXPECT_EQ(anim.string_tracks[1].target, "instance.anim");
	EXPECT_EQ(anim.string_tracks[2].target, "B");
	const auto &keys = anim.instance_anim_track.keys;
	ASSERT_EQ(keys.size(), 2u);
	EXPECT_EQ(Times(anim.instance_anim_track), (Times_{2 * s, 0})); // the legacy order, not sorted
	EXPECT_EQ(keys[0].v.anim_name, "run");
	EXPECT_EQ(keys[1].v.anim_name, "walk");
	for (const auto &key : keys) {
		EXPECT_EQ(key.v.loop_mode, ALM_Once);
		EXPECT_EQ(key.v.t_scale, 1.f);
	}

	// With instance keys in place every legacy track is dropped, warned once each.
	anim.string_tracks = {{"Instance.Anim", {{5, "x"}}}, {"C", {}}, {"Instance.Anim", {}}};
	anim.instance_anim_track.target = "kept";
	MigrateLegacyAnimTracks(anim);
	// The second legacy track has no keys and still earns a warning: what counts is that instance
	// keys exist, not what the legacy track holds.
	EXPECT_EQ(warnings, (std::vector<std::string>{kNotMigrating, kNotMigrating}));
	ASSERT_EQ(anim.string_tracks.size(), 1u);
	EXPECT_EQ(anim.string_tracks[0].target, "C");
	EXPECT_EQ(keys.size(), 2u);
	EXPECT_EQ(anim.instance_anim_track.target, "kept");
}

TEST(AnimKeysPresent, AnyKeyOfAnyGroupOrTheInstanceTrack) {
	EXPECT_FALSE(AnimHasKeys(Anim{}));
	// At -1 each group has a track but none has a key; 0 to 8 then put a key into one of the nine
	// groups in turn.
	for (int keyed = -1; keyed < 9; ++keyed) {
		Anim anim;
		int group_index = 0;
		ForEachAnimGroup(anim, [&](auto &group) {
			group.emplace_back().target = "Position";
			if (group_index++ == keyed)
				group.back().keys.emplace_back();
		});
		EXPECT_EQ(AnimHasKeys(anim), keyed >= 0) << "keys in group " << keyed;
	}
	Anim instance_only;
	instance_only.instance_anim_track.keys.emplace_back();
	EXPECT_TRUE(AnimHasKeys(instance_only));
}

TEST(AnimDeleteEmptyTracks, KeepsKeyedTracksInOrderAndTheInstanceTrack) {
	Anim anim;
	anim.vec3_tracks = {{"a", {{0, {1, 2, 3}, 0.f, 0.f}}}, {"b", {}}, {"c", {{1, {}, 0.f, 0.f}}}};
	int group_index = 0;
	ForEachAnimGroup(anim, [&](auto &group) {
		// Index 4 is the vec3 group, filled by hand above. The other eight groups get one track
		// without keys and one with a key.
		if (group_index++ != 4) {
			group.resize(2);
			group[1].target = "keyed";
			group[1].keys.emplace_back();
		}
	});
	// The instance track has no keys either, yet its target must survive, as the removal applies
	// to the typed groups.
	anim.instance_anim_track.target = "instance";
	DeleteEmptyAnimTracks(anim);
	ASSERT_EQ(anim.vec3_tracks.size(), 2u);
	EXPECT_EQ(anim.vec3_tracks[0].target, "a");
	EXPECT_EQ(anim.vec3_tracks[1].target, "c");
	group_index = 0;
	ForEachAnimGroup(anim, [&](const auto &group) {
		if (group_index++ != 4) {
			ASSERT_EQ(group.size(), 1u) << group_index;
			EXPECT_EQ(group[0].target, "keyed");
		}
	});
	EXPECT_EQ(anim.instance_anim_track.target, "instance");
}

} // namespace
