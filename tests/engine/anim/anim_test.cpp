/*
 * Checks how a step track is evaluated, how keys are sorted and what keys and clips hold by
 * default, all on data built in memory. The tracks handed to Evaluate are in ascending order
 * without repeated times, which is the state SortAnimTrackKeys leaves behind. The tests share no
 * state and can run in any order. Vectors, colours and quaternions are compared component by
 * component, so a value that is merely close fails.
 */
#include "engine/anim/anim_fixture.h"

#include <cstring>
#include <new>

namespace {

using namespace qv;
using qv_test::Components;
using qv_test::Times;

TEST(AnimStepEvaluation, LastKeyAtOrBeforeTheTimeAndTheFirstKeyBeforeAll) {
	AnimTrackT<bool> enable{"Enable", {{0, false}, {1000000000, true}}};
	const struct {
		time_ns t;
		bool value;
	} cases[] = {{-5, false}, {0, false}, {999999999, false}, {1000000000, true}, {10000000000, true}};
	for (const auto &c : cases) {
		// Starts as the opposite of the expected value, so an Evaluate that returns true without
		// writing is caught.
		bool out = !c.value;
		EXPECT_TRUE(Evaluate(enable, c.t, out)) << c.t;
		EXPECT_EQ(out, c.value) << c.t;
	}

	// Between inner keys: the one before, not the one after or the last.
	AnimTrackT<std::string> labels{"", {{0, "a"}, {10, "b"}, {20, "c"}}};
	std::string label;
	const std::pair<time_ns, const char *> inner[] = {{9, "a"}, {10, "b"}, {15, "b"}, {25, "c"}};
	for (const auto &[t, expected] : inner) {
		EXPECT_TRUE(Evaluate(labels, t, label));
		EXPECT_EQ(label, expected) << t;
	}
	const AnimTrackT<std::string> one{"", {{7, "only"}}};
	// The extreme times would overflow a signed subtraction of the key's 7. Clearing the label
	// each round keeps the last answer from passing for a new one.
	for (const time_ns t : {INT64_MIN, time_ns(0), INT64_MAX}) {
		label.clear();
		EXPECT_TRUE(Evaluate(one, t, label));
		EXPECT_EQ(label, "only");
	}

	// An instance key hands over all three fields.
	const AnimTrackT<InstanceAnimKey> instance{"", {{0, {"idle", ALM_Loop, 2.f}}, {5, {"walk", ALM_Infinite, -1.f}}}};
	InstanceAnimKey key;
	EXPECT_TRUE(Evaluate(instance, 6, key));
	EXPECT_EQ(key.anim_name, "walk");
	EXPECT_EQ(key.loop_mode, ALM_Infinite);
	EXPECT_EQ(key.t_scale, -1.f);
}

// The starting values differ from the types' defaults, so an Evaluate that resets its output on an
// empty track fails too.
TEST(AnimStepEvaluation, EmptyTracksKeepTheCallersValue) {
	bool flag = true;
	EXPECT_FALSE(Evaluate(AnimTrackT<bool>{}, 0, flag));
	EXPECT_TRUE(flag);
	std::string text = "kept";
	EXPECT_FALSE(Evaluate(AnimTrackT<std::string>{}, 0, text));
	EXPECT_EQ(text, "kept");
	InstanceAnimKey key{"kept", ALM_Loop, 3.f};
	EXPECT_FALSE(Evaluate(AnimTrackT<InstanceAnimKey>{}, 0, key));
	EXPECT_EQ(key.anim_name, "kept");
	EXPECT_EQ(key.loop_mode, ALM_Loop);
	EXPECT_EQ(key.t_scale, 3.f);
}

TEST(AnimKeySort, AscendingWithOneKeyPerTime) {
	const struct {
		const char *what;
		std::vector<time_ns> in, out;
	} cases[] = {
	    {"doubles", {30, 10, 20, 10}, {10, 20, 30}},
	    {"negative times", {5, -3, 0, INT64_MIN, -3}, {INT64_MIN, -3, 0, 5}},
	    {"extremes", {INT64_MAX, INT64_MIN}, {INT64_MIN, INT64_MAX}},
	    {"empty", {}, {}},
	};
	for (const auto &c : cases) {
		// Each key carries its input index in v, so a survivor can be traced back. In the first
		// case the key at 10 may hold 1 or 3, and both pass because the input has 10 at either
		// index: which duplicate survives is left open.
		AnimTrackHermiteT<Vec3> track;
		for (size_t i = 0; i < c.in.size(); ++i)
			track.keys.push_back({c.in[i], Vec3(float(i)), 0.f, 0.f});
		SortAnimTrackKeys(track);
		EXPECT_EQ(Times(track), c.out) << c.what;
		// Each surviving key is one that was given at its time.
		for (const auto &key : track.keys) {
			const size_t from = size_t(key.v.x);
			// Guards the lookup below, which would read past the input if the sort left a key with
			// a garbled value.
			ASSERT_LT(from, c.in.size()) << c.what;
			EXPECT_EQ(c.in[from], key.t) << c.what;
		}
	}
	AnimTrackT<InstanceAnimKey> instance{"", {{20, {"b", ALM_Once, 1.f}}, {10, {"a", ALM_Once, 1.f}}}};
	SortAnimTrackKeys(instance);
	EXPECT_EQ(Times(instance), (std::vector<time_ns>{10, 20}));
	EXPECT_EQ(instance.keys[0].v.anim_name, "a");
}

// A key constructed in memory full of other bytes, without value-initialisation.
template <typename Key> struct DirtyKey {
	alignas(Key) unsigned char bytes[sizeof(Key)];
	Key *key;
	DirtyKey() {
		std::memset(bytes, 0xab, sizeof(bytes));
		// Without parentheses, a member that has no initialiser keeps its 0xab bytes; Key() could
		// zero it and hide the omission.
		key = new (bytes) Key;
	}
	// An object made by placement new is not destroyed with the array that holds it, so the
	// destructor is called by hand.
	~DirtyKey() { key->~Key(); }
};

template <typename T> void ExpectZeroHermiteKey(const std::vector<float> &zero) {
	DirtyKey<AnimKeyHermiteT<T>> made;
	EXPECT_EQ(made.key->t, 0);
	EXPECT_EQ(Components(made.key->v), zero);
	EXPECT_EQ(made.key->tension, 0.f);
	EXPECT_EQ(made.key->bias, 0.f);
	AnimTrackHermiteT<T> track;
	track.keys.resize(3);
	EXPECT_EQ(Components(track.keys[2].v), zero);
}

TEST(AnimKeys, MadeByDefaultAreZeroSaveTheQuaternionAndTheInstanceKey) {
	ExpectZeroHermiteKey<float>({0});
	ExpectZeroHermiteKey<tVec2<float>>({0, 0});
	ExpectZeroHermiteKey<Vec3>({0, 0, 0});
	ExpectZeroHermiteKey<Vec4>({0, 0, 0, 0});
	ExpectZeroHermiteKey<Color>({0, 0, 0, 0});
	{
		DirtyKey<AnimKeyT<bool>> b;
		DirtyKey<AnimKeyT<int>> i;
		EXPECT_EQ(b.key->t, 0);
		EXPECT_FALSE(b.key->v);
		EXPECT_EQ(i.key->v, 0);
	}
	// A default quaternion is the identity rotation with w at 1, not four zeros.
	DirtyKey<AnimKeyT<Quaternion>> q;
	EXPECT_EQ(Components(q.key->v), (std::vector<float>{0, 0, 0, 1}));
	AnimTrackT<InstanceAnimKey> instance;
	instance.keys.resize(1);
	EXPECT_EQ(instance.keys[0].t, 0);
	EXPECT_EQ(instance.keys[0].v.anim_name, "");
	EXPECT_EQ(instance.keys[0].v.loop_mode, ALM_Once);
	EXPECT_EQ(instance.keys[0].v.t_scale, 1.f);
	AnimTrackT<std::string> strings;
	strings.keys.resize(1);
	EXPECT_EQ(strings.keys[0].v, "");

	const Anim clip;
	EXPECT_EQ(clip.t_start, 0);
	EXPECT_EQ(clip.t_end, 0);
	EXPECT_EQ(clip.flags, 0);
}

} // namespace
