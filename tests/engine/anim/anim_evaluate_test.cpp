#include "engine/anim/anim_evaluate.h"
#include "engine/anim/anim_fixture.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace qv;
using qv_test::Components;

constexpr time_ns s = 1000000000;

AnimTrackHermiteT<Vec3> PositionTrack(float first_tension = 0.f) {
	return {"Position", {{0, {0, 0, 0}, first_tension, 0.f}, {1 * s, {10, 0, 0}, 0.f, 0.f}}};
}

TEST(AnimHermiteEvaluation, PositionTrackBetweenAndBeyondItsKeys) {
	const struct {
		const char *what;
		float tension;
		time_ns t;
		Vec3 expected;
	} cases[] = {
	    {"halfway", 0, s / 2, {5, 0, 0}},
	    {"a quarter", 0, s / 4, {2.03125f, 0, 0}},
	    {"a quarter, tension 1 on the first key", 1, s / 4, {1.5625f, 0, 0}},
	    {"before the first key", 0, -1 * s, {0, 0, 0}},
	    {"on the last key", 0, 1 * s, {10, 0, 0}},
	    {"after the last key", 0, 5 * s, {10, 0, 0}},
	};
	for (const auto &c : cases) {
		Vec3 out{-1, -1, -1};
		EXPECT_TRUE(EvaluateHermite(PositionTrack(c.tension), c.t, out)) << c.what;
		EXPECT_EQ(Components(out), Components(c.expected)) << c.what;
	}
}

TEST(AnimHermiteEvaluation, TheSegmentsFirstKeyAloneShapesIt) {
	// Keys 0, 1, 4, 9 at 0..3 s: the segment from 1 s to 2 s has both neighbours. Hand-computed at 1.25 s
	// (h00 0.84375, h10 0.140625, h11 -0.046875, h01 0.15625).
	const struct {
		float bias;
		float expected;
	} cases[] = {{0, 1.5625f}, {1, 1.46875f}, {-1, 1.65625f}};
	for (const auto &c : cases) {
		AnimTrackHermiteT<float> track{
		    "", {{0, 0.f, 0.f, 0.f}, {1 * s, 1.f, 0.f, c.bias}, {2 * s, 4.f, 0.f, 0.f}, {3 * s, 9.f, 0.f, 0.f}}};
		float out = 0;
		EXPECT_TRUE(EvaluateHermite(track, s + s / 4, out));
		EXPECT_FLOAT_EQ(out, c.expected) << "bias " << c.bias;
		// The tension and bias of the segment's end key, and of the key before it, change nothing in it.
		track.keys[2].tension = 0.75f, track.keys[2].bias = -0.5f;
		track.keys[0].tension = 0.5f, track.keys[0].bias = 1.f;
		float again = 0;
		EXPECT_TRUE(EvaluateHermite(track, s + s / 4, again));
		EXPECT_EQ(again, out) << "bias " << c.bias;
	}
}

TEST(AnimHermiteEvaluation, EveryComponentFollowsItsOwnCurve) {
	// Component i runs over keys 0, 1, 4, 9 scaled by i + 1: each must give the scalar curve times i + 1.
	const float k[] = {0, 1, 4, 9};
	AnimTrackHermiteT<float> scalar;
	AnimTrackHermiteT<Vec4> vec4;
	AnimTrackHermiteT<Color> color;
	AnimTrackHermiteT<Vec3> vec3;
	for (int i = 0; i < 4; ++i) {
		scalar.keys.push_back({i * s, k[i], 0.25f, 0.5f});
		vec4.keys.push_back({i * s, {k[i], 2 * k[i], 3 * k[i], 4 * k[i]}, 0.25f, 0.5f});
		color.keys.push_back({i * s, {k[i], 2 * k[i], 3 * k[i], 4 * k[i]}, 0.25f, 0.5f});
		vec3.keys.push_back({i * s, {k[i], 2 * k[i], 3 * k[i]}, 0.25f, 0.5f});
	}
	for (const time_ns t : {s / 3, s + s / 3, 2 * s + s / 2}) {
		float one = 0;
		Vec4 v4;
		Color c;
		Vec3 v3;
		ASSERT_TRUE(EvaluateHermite(scalar, t, one));
		ASSERT_TRUE(EvaluateHermite(vec4, t, v4));
		ASSERT_TRUE(EvaluateHermite(color, t, c));
		ASSERT_TRUE(EvaluateHermite(vec3, t, v3));
		const std::vector<float> expected = {one, 2 * one, 3 * one, 4 * one};
		for (int i = 0; i < 4; ++i) {
			EXPECT_FLOAT_EQ(Components(v4)[i], expected[i]) << t;
			EXPECT_FLOAT_EQ(Components(c)[i], expected[i]) << t;
			if (i < 3) {
				EXPECT_FLOAT_EQ(Components(v3)[i], expected[i]) << t;
			}
		}
	}
}

TEST(AnimLinearEvaluation, QuaternionsAreInterpolatedComponentWiseWithoutNormalising) {
	const AnimTrackT<Quaternion> rotation{"Rotation", {{0, {0, 0, 0, 1}}, {2 * s, {0, 0, 1, 0}}}};
	const struct {
		time_ns t;
		Quaternion expected;
	} cases[] = {{s, {0, 0, 0.5f, 0.5f}}, {-s, {0, 0, 0, 1}}, {2 * s, {0, 0, 1, 0}}, {9 * s, {0, 0, 1, 0}}};
	for (const auto &c : cases) {
		Quaternion out{9, 9, 9, 9};
		EXPECT_TRUE(EvaluateLinear(rotation, c.t, out));
		EXPECT_EQ(Components(out), Components(c.expected)) << c.t;
	}
}

TEST(AnimInterpolatedEvaluation, KeysAtTheEndsOfTheTimeRange) {
	// A file can hold any key times: the segment parameter must not come from a signed difference that
	// overflows (UBSan would stop here).
	const AnimTrackT<Quaternion> rotation{"", {{INT64_MIN, {0, 0, 0, 1}}, {INT64_MAX, {0, 0, 1, 0}}}};
	Quaternion q;
	EXPECT_TRUE(EvaluateLinear(rotation, 0, q));
	EXPECT_NEAR(q.z, 0.5f, 1e-6f);
	EXPECT_NEAR(q.w, 0.5f, 1e-6f);
	const AnimTrackHermiteT<float> flat{"", {{INT64_MIN, 2.f, 1.f, 0.f}, {INT64_MAX, 2.f, 0.f, 0.f}}};
	float f = 0;
	EXPECT_TRUE(EvaluateHermite(flat, INT64_MAX - 1, f));
	EXPECT_FLOAT_EQ(f, 2.f);
}

// The evaluators as first written: n from a scan of the keys from the first one, then the segment.
template <typename Keys> size_t ScannedCount(const Keys &keys, time_ns t) {
	size_t n = 0;
	while (n < keys.size() && keys[n].t <= t)
		++n;
	return n;
}

template <typename Keys> float SegmentParameter(const Keys &keys, size_t n, time_ns t) {
	return float(double(t - keys[n - 1].t) / 1e9) / float(double(keys[n].t - keys[n - 1].t) / 1e9);
}

Vec3 ScannedHermite(const AnimTrackHermiteT<Vec3> &track, time_ns t) {
	const auto &k = track.keys;
	const size_t n = ScannedCount(k, t), count = k.size();
	if (n == 0 || n == count)
		return n == 0 ? k.front().v : k.back().v;
	return HermiteInterpolate(k[n >= 2 ? n - 2 : 0].v, k[n - 1].v, k[n].v, k[std::min(n + 1, count - 1)].v,
	                          SegmentParameter(k, n, t), k[n - 1].tension, k[n - 1].bias);
}

Quaternion ScannedLinear(const AnimTrackT<Quaternion> &track, time_ns t) {
	const auto &k = track.keys;
	const size_t n = ScannedCount(k, t);
	if (n == 0 || n == k.size())
		return n == 0 ? k.front().v : k.back().v;
	return k[n - 1].v + (k[n].v - k[n - 1].v) * SegmentParameter(k, n, t);
}

TEST(AnimInterpolatedEvaluation, AKeyCursorFindsWhatTheScanFromTheFirstKeyFinds) {
	// Random tracks of 1 to 40 keys on a coarse grid of times, so that runs of keys share a time; evaluated on
	// every key time and next to each in order, then at random times within and beyond the keys (jumping back
	// and forth): without a cursor, with one cursor carried along, and with a cursor anywhere up to
	// past the end.
	std::mt19937 rng(111);
	std::uniform_real_distribution<float> value(-10.f, 10.f), shape(-1.f, 1.f);
	for (int round = 0; round < 300; ++round) {
		const int count = std::uniform_int_distribution<int>(1, 40)(rng);
		AnimTrackHermiteT<Vec3> position;
		AnimTrackT<Quaternion> rotation;
		time_ns t = std::uniform_int_distribution<time_ns>(-3, 3)(rng) * s;
		for (int i = 0; i < count; ++i) {
			t += std::uniform_int_distribution<time_ns>(0, 2)(rng) * s / 4;
			position.keys.push_back({t, {value(rng), value(rng), value(rng)}, shape(rng), shape(rng)});
			rotation.keys.push_back({t, {value(rng), value(rng), value(rng), value(rng)}});
		}
		std::vector<time_ns> times;
		for (const auto &key : position.keys)
			times.insert(times.end(), {key.t - 1, key.t, key.t + 1});
		for (int i = 0; i < 40; ++i)
			times.push_back(std::uniform_int_distribution<time_ns>(-5 * s, 15 * s)(rng));
		KeyCursor position_cursor = 0, rotation_cursor = 0;
		for (const time_ns at : times) {
			SCOPED_TRACE("round " + std::to_string(round) + ", t " + std::to_string(at));
			const std::vector<float> scanned_v = Components(ScannedHermite(position, at)),
			                         scanned_q = Components(ScannedLinear(rotation, at));
			KeyCursor anywhere = std::uniform_int_distribution<KeyCursor>(0, KeyCursor(count) + 2)(rng),
			          far = UINT32_MAX;
			for (KeyCursor *cursor : {(KeyCursor *)nullptr, &position_cursor, &anywhere, &far}) {
				Vec3 v;
				ASSERT_TRUE(EvaluateHermite(position, at, v, cursor));
				ASSERT_EQ(Components(v), scanned_v);
			}
			anywhere = std::uniform_int_distribution<KeyCursor>(0, KeyCursor(count) + 2)(rng);
			far = UINT32_MAX;
			for (KeyCursor *cursor : {(KeyCursor *)nullptr, &rotation_cursor, &anywhere, &far}) {
				Quaternion q;
				ASSERT_TRUE(EvaluateLinear(rotation, at, q, cursor));
				ASSERT_EQ(Components(q), scanned_q);
			}
		}
	}
}

TEST(AnimInterpolatedEvaluation, EmptyTracksLeaveTheOutputAlone) {
	float f = 7;
	Vec3 v3{1, 2, 3};
	Vec4 v4{1, 2, 3, 4};
	Color c{1, 2, 3, 4};
	Quaternion q{1, 2, 3, 4};
	EXPECT_FALSE(EvaluateHermite(AnimTrackHermiteT<float>{}, 0, f));
	EXPECT_FALSE(EvaluateHermite(AnimTrackHermiteT<Vec3>{}, 0, v3));
	EXPECT_FALSE(EvaluateHermite(AnimTrackHermiteT<Vec4>{}, 0, v4));
	EXPECT_FALSE(EvaluateHermite(AnimTrackHermiteT<Color>{}, 0, c));
	EXPECT_FALSE(EvaluateLinear(AnimTrackT<Quaternion>{}, 0, q));
	EXPECT_EQ(f, 7);
	EXPECT_EQ(Components(v3), (std::vector<float>{1, 2, 3}));
	EXPECT_EQ(Components(v4), (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(Components(c), (std::vector<float>{1, 2, 3, 4}));
	EXPECT_EQ(Components(q), (std::vector<float>{1, 2, 3, 4}));
}

} // namespace
