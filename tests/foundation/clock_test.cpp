#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "foundation/clock.h"

using namespace qv;

namespace {

struct FrameClock : ::testing::Test {
	void TearDown() override {
		set_clock_scale(1);
		reset_clock();
	}
};

// Bounds of the real time the next tick measures: from just after the reset to just before the tick (low),
// and from just before the reset to just after the tick (high).
struct Measured {
	time_ns low, high, dt;
};

Measured measure_tick(int sleep_ms) {
	const time_ns before_reset = time_now();
	reset_clock();
	const time_ns after_reset = time_now();
	std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
	const time_ns before_tick = time_now();
	const time_ns dt = tick_clock();
	const time_ns after_tick = time_now();
	return {before_tick - after_reset, after_tick - before_reset, dt};
}

} // namespace

TEST_F(FrameClock, FirstTickOfAProcessIsOne) {
	// A fresh process: nothing else may have touched the clock before.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    const bool before = get_clock_dt() == 1 && get_clock() == 0;
		    const time_ns dt = tick_clock();
		    std::exit(before && dt == 1 && get_clock() == 1 && get_clock_dt() == 1 ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameClock, ResetKeepsTheClock) {
	tick_clock();
	const time_ns kept = get_clock();
	reset_clock();
	EXPECT_EQ(get_clock(), kept);

	const Measured m = measure_tick(5);
	EXPECT_GE(m.dt, m.low);
	EXPECT_LE(m.dt, m.high);
	EXPECT_EQ(get_clock(), kept + m.dt);
	EXPECT_EQ(get_clock_dt(), m.dt);

	// Time spent before a skip is not counted by the next tick, and a skip leaves dt alone.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	const time_ns before_skip = time_now();
	skip_clock();
	EXPECT_EQ(get_clock_dt(), m.dt);
	const time_ns dt = tick_clock();
	EXPECT_LE(dt, time_now() - before_skip);
}

TEST_F(FrameClock, Scale) {
	const struct {
		float scale;
		float stored;
	} cases[] = {
	    {1.0f, 1.0f},          {0.5f, 0.5f},        {0.0001f, 0.0f}, // truncated to 0
	    {-0.0001f, 0.0f},                                            // truncated toward zero
	    {0.0015f, 1 / 1024.f},                                       // 1.536 -> 1
	    {-2.75f, -2.75f},      {1e10f, 2097152.0f},                  // saturates at the largest 32-bit value
	    {-1e10f, -2097152.0f}, {NAN, 0.0f},
	};
	for (const auto &c : cases) {
		set_clock_scale(c.scale);
		EXPECT_EQ(get_clock_scale(), c.stored) << c.scale;
	}

	set_clock_scale(0.5f);
	Measured m = measure_tick(5);
	EXPECT_GE(m.dt, m.low / 2 - 1);
	EXPECT_LE(m.dt, m.high / 2);

	set_clock_scale(0.0001f);
	const time_ns frozen = get_clock();
	EXPECT_EQ(measure_tick(2).dt, 0);
	EXPECT_EQ(get_clock(), frozen);

	// Backwards, rounding toward minus infinity: one scale step of 1/1024 still moves back by a nanosecond.
	set_clock_scale(-1.0f);
	m = measure_tick(2);
	EXPECT_LE(m.dt, -m.low);
	EXPECT_GE(m.dt, -m.high);
	EXPECT_EQ(get_clock(), frozen + m.dt);
	set_clock_scale(-0.001f);
	EXPECT_EQ(get_clock_scale(), -1 / 1024.f);
	m = measure_tick(1);
	EXPECT_LE(m.dt, -1);
	EXPECT_GE(m.dt, -(m.high + 1023) / 1024);
}
