#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/math/random.h"
#include "foundation/math/vector.h"
#include "support/process.h"

namespace {

// An independent model of the generator from its published starting words.
struct Xorshf96 {
	uint32_t x = 123456789, y = 362436069, z = 521288629;
	uint32_t Next() {
		uint32_t t = x ^ (x << 16);
		t ^= t >> 5;
		x = y;
		y = z;
		z = t ^ (t << 1) ^ x ^ y;
		return z;
	}
	float NextUnit() { return float(Next() & 0xffff) / 65536.f; }
};

// The generator's state is process-wide, so the checks of the sequence from load run in fresh processes
// (these tests are started by RandomNumbers.SequenceFromLoad below).
TEST(RandomFromLoad, DISABLED_FirstWords) {
	EXPECT_EQ(qv::Rand(0xffffffffu), 1588437975u);
	EXPECT_EQ(qv::Rand(0xffffffffu), 2268752316u);
	EXPECT_EQ(qv::Rand(0xffffffffu), 3071397075u);
}

TEST(RandomFromLoad, DISABLED_ZeroRangeAndSeedLeaveTheSequence) {
	EXPECT_EQ(qv::Rand(0), 0u);
	qv::Seed(987654321);
	EXPECT_EQ(qv::Rand(100), 75u);
}

TEST(RandomFromLoad, DISABLED_FirstUnitFloat) { EXPECT_EQ(qv::FRand(1.f), 41943.f / 65536.f); }

TEST(RandomFromLoad, DISABLED_DrawsFollowTheModel) {
	Xorshf96 model;
	// Random vectors draw once per component, x first.
	const qv::Vec3 v3 = qv::RandomVec3(0.f, 1.f);
	EXPECT_EQ(v3.x, model.NextUnit());
	EXPECT_EQ(v3.y, model.NextUnit());
	EXPECT_EQ(v3.z, model.NextUnit());
	const qv::Vec4 v4 = qv::RandomVec4(qv::Vec4(0.f, 10.f, -1.f, 5.f), qv::Vec4(1.f, 20.f, 1.f, 6.f));
	EXPECT_EQ(v4.x, std::fma(model.NextUnit(), 1.f, 0.f));
	EXPECT_EQ(v4.y, std::fma(model.NextUnit(), 10.f, 10.f));
	EXPECT_EQ(v4.z, std::fma(model.NextUnit(), 2.f, -1.f));
	EXPECT_EQ(v4.w, std::fma(model.NextUnit(), 1.f, 5.f));
	// The fused multiply-add is what makes the values the same on every platform: an unfused form
	// differs from it on some of these draws.
	int differs_unfused = 0;
	for (int i = 0; i < 2000; ++i) {
		const float e = model.NextUnit();
		const float fused = std::fma(e, 0.7f - 0.1f, 0.1f);
		volatile float product = e * (0.7f - 0.1f);
		differs_unfused += (product + 0.1f) != fused;
		ASSERT_EQ(qv::FRRand(0.1f, 0.7f), fused) << "draw " << i;
	}
	EXPECT_GT(differs_unfused, 0);
	for (uint32_t range : {1u, 7u, 1000u, 0x80000001u})
		EXPECT_EQ(qv::Rand(range), model.Next() % range);
}

TEST(RandomNumbers, SequenceFromLoad) {
	for (const char *name :
	     {"FirstWords", "ZeroRangeAndSeedLeaveTheSequence", "FirstUnitFloat", "DrawsFollowTheModel"}) {
		const std::string filter = std::string("--gtest_filter=RandomFromLoad.DISABLED_") + name;
		const auto result =
		    qv_test::run_process("/proc/self/exe", {"test_math", "--gtest_also_run_disabled_tests", filter});
		EXPECT_EQ(result.status, 0) << name << "\n" << result.out;
		EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << name << "\n" << result.out;
	}
}

TEST(RandomNumbers, RangesAtTheirEdges) {
	for (int i = 0; i < 1000; ++i) {
		EXPECT_LT(qv::Rand(10), 10u);
		EXPECT_EQ(qv::Rand(1), 0u);
		EXPECT_EQ(qv::FRand(0.f), 0.f);
		const float unit = qv::FRand(1.f);
		EXPECT_GE(unit, 0.f);
		EXPECT_LT(unit, 1.f);
		EXPECT_EQ(unit * 65536.f, std::floor(unit * 65536.f)); // steps of 1/65536
		const float negative = qv::FRand(-2.f);
		EXPECT_GT(negative, -2.f);
		EXPECT_LE(negative, 0.f);
		EXPECT_EQ(qv::FRRand(3.5f, 3.5f), 3.5f);
		const float reversed = qv::FRRand(1.f, 0.f);
		EXPECT_GT(reversed, 0.f);
		EXPECT_LE(reversed, 1.f);
	}
}

} // namespace
