#include "engine/anim/anim_evaluate.h"
#include "engine/anim/anim_fixture.h"

#include <cstdint>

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
