// Clip tests: the log captured, and the float components of the value types for exact comparisons (the
// foundation's own equality has a tolerance).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/anim.h"
#include "foundation/log.h"

namespace qv_test {

struct AnimTest : ::testing::Test {
	std::vector<std::string> warnings;

	void SetUp() override { qv::set_log_hook(&record, this); }
	void TearDown() override { qv::set_log_hook(nullptr, nullptr); }

	// Only warnings are expected; anything else logged fails the test.
	static void record(const char *msg, int level, const char *, void *user) {
		EXPECT_EQ(level, qv::LL_Warning) << msg;
		static_cast<AnimTest *>(user)->warnings.push_back(msg);
	}
};

inline std::vector<float> Components(float v) { return {v}; }
inline std::vector<float> Components(const qv::tVec2<float> &v) { return {v.x, v.y}; }
inline std::vector<float> Components(const qv::Vec3 &v) { return {v.x, v.y, v.z}; }
inline std::vector<float> Components(const qv::Vec4 &v) { return {v.x, v.y, v.z, v.w}; }
inline std::vector<float> Components(const qv::Quaternion &v) { return {v.x, v.y, v.z, v.w}; }
inline std::vector<float> Components(const qv::Color &v) { return {v.r, v.g, v.b, v.a}; }

// The key times of a track, in order.
template <typename Track> std::vector<qv::time_ns> Times(const Track &track) {
	std::vector<qv::time_ns> times;
	for (const auto &key : track.keys)
		times.push_back(key.t);
	return times;
}

} // namespace qv_test
