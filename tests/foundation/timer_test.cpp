#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/timer.h"

using namespace qv;

namespace {

constexpr time_ns ms = 1000000;

struct Timer : ::testing::Test {
	void TearDown() override { stop_timer(); }
};

// Times of the calls of one timer function.
struct Calls {
	std::mutex mutex;
	std::vector<time_ns> times;

	std::function<void()> recorder() {
		return [this] {
			std::lock_guard<std::mutex> lock(mutex);
			times.push_back(time_now());
		};
	}
	std::vector<time_ns> snapshot() {
		std::lock_guard<std::mutex> lock(mutex);
		return times;
	}
	size_t count() { return snapshot().size(); }
};

// Generous: the machines that run the tests are noisy.
bool wait_until(const std::function<bool()> &done, time_ns timeout = 10000 * ms) {
	for (const time_ns start = time_now(); !done();) {
		if (time_now() - start > timeout)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

void pause_ms(int n) { std::this_thread::sleep_for(std::chrono::milliseconds(n)); }

// Groups call times into passes: passes are at least one resolution apart, calls of one pass microseconds
// unless the thread is preempted for almost a resolution.
std::vector<std::vector<time_ns>> passes_of(const std::vector<time_ns> &times, time_ns resolution) {
	std::vector<std::vector<time_ns>> passes;
	for (size_t k = 0; k < times.size(); ++k) {
		if (k == 0 || times[k] - times[k - 1] > resolution * 9 / 10)
			passes.emplace_back();
		passes.back().push_back(times[k]);
	}
	return passes;
}

// A function holding a token: the token's use count tells whether the timer still holds the function.
std::function<void()> holding(const std::shared_ptr<int> &token) {
	return [token] {};
}

std::mutex logged_mutex;
std::vector<std::pair<int, std::string>> logged;
void logging_hook(const char *msg, int level, const char *, void *) {
	std::lock_guard<std::mutex> lock(logged_mutex);
	logged.push_back({level, msg});
}
std::vector<std::pair<int, std::string>> logged_so_far() {
	std::lock_guard<std::mutex> lock(logged_mutex);
	return logged;
}

} // namespace

TEST_F(Timer, PeriodicCallCatchesUpAfterAHoldUp) {
	const time_ns resolution = 20 * ms, period = 20 * ms;
	Calls calls;
	// Registered before the start: the time the thread accounts for never exceeds the real time since.
	const gen_ref periodic = run_periodic(calls.recorder(), period, 0);
	const time_ns started = time_now();
	start_timer(resolution);
	ASSERT_TRUE(wait_until([&] { return calls.count() >= 3; }));

	std::atomic<time_ns> hold_end{0};
	run_delayed(
	    [&] {
		    pause_ms(100);
		    hold_end = time_now();
	    },
	    0);
	ASSERT_TRUE(wait_until([&] {
		const auto times = calls.snapshot();
		return hold_end != 0 && times.back() > hold_end + resolution;
	}));
	cancel_periodic(periodic);

	const auto times = calls.snapshot();
	const auto passes = passes_of(times, resolution);
	size_t k = 0;
	while (k < passes.size() && passes[k].front() < hold_end)
		++k;
	// Calls of the held pass come right after the hold; the next pass starts a resolution later.
	if (k < passes.size() && passes[k].front() < hold_end + resolution * 9 / 10)
		++k;
	ASSERT_LT(k, passes.size());
	// The pass after the hold applies at least resolution + 100 ms, so at least 5 periods are missed.
	EXPECT_GE(passes[k].size(), 5u);
	size_t through = 0;
	for (size_t j = 0; j <= k; ++j)
		through += passes[j].size();
	EXPECT_LE(through, size_t((passes[k].front() - started) / period + 1));
}

TEST_F(Timer, DelayedCallsRunOnceBeforePeriodicOnes) {
	Calls calls;
	const time_ns delay = 30 * ms;
	run_delayed(calls.recorder(), delay);
	const time_ns started = time_now();
	start_timer(1 * ms);
	ASSERT_TRUE(wait_until([&] { return calls.count() == 1; }));
	pause_ms(50);
	const auto times = calls.snapshot();
	ASSERT_EQ(times.size(), 1u);
	EXPECT_GE(times[0] - started, delay);

	// Delayed calls of a pass run before its periodic calls, and each delayed call runs when due.
	std::vector<char> order;
	std::mutex order_mutex;
	auto mark = [&](char c) {
		return [&, c] {
			std::lock_guard<std::mutex> lock(order_mutex);
			order.push_back(c);
		};
	};
	stop_timer();
	const gen_ref periodic = run_periodic(mark('p'), 3600000 * ms, 0);
	run_delayed(mark('d'), 0);
	run_delayed(mark('l'), 40 * ms);
	start_timer(1 * ms);
	ASSERT_TRUE(wait_until([&] {
		std::lock_guard<std::mutex> lock(order_mutex);
		return order.size() == 3;
	}));
	cancel_periodic(periodic);
	EXPECT_EQ(std::string(order.begin(), order.end()), "dpl");
}

TEST_F(Timer, CancelWhileRunning) {
	start_timer(1 * ms);
	constexpr int calls_per_round = 4;
	for (int round = 0; round < 40; ++round) {
		// Plain counters: only the timer mutex orders the thread's writes before these reads.
		auto counts = std::make_unique<int[]>(2 * calls_per_round);
		std::vector<gen_ref> periodic, delayed;
		for (int k = 0; k < calls_per_round; ++k) {
			int *count = &counts[k];
			periodic.push_back(run_periodic([count] { ++*count; }, 1 * ms, k * ms / 2));
			int *once = &counts[calls_per_round + k];
			delayed.push_back(run_delayed([once] { ++*once; }, k * ms));
		}
		pause_ms(round % 3);
		for (int k = 0; k < calls_per_round; ++k) {
			cancel_periodic(periodic[k]);
			cancel_delayed(delayed[k]);
		}
		std::vector<int> seen(counts.get(), counts.get() + 2 * calls_per_round);
		for (int k = 0; k < calls_per_round; ++k)
			EXPECT_LE(seen[calls_per_round + k], 1);
		pause_ms(2);
		// Once cancelled, no call runs again.
		EXPECT_EQ(std::vector<int>(counts.get(), counts.get() + 2 * calls_per_round), seen);
	}
}

TEST_F(Timer, StaleReferencesCancelNothing) {
	auto first = std::make_shared<int>(), second = std::make_shared<int>();

	// Cancelled, then the slot is reused.
	const gen_ref cancelled = run_periodic(holding(first), 1000 * ms, 3600000 * ms);
	cancel_periodic(cancelled);
	EXPECT_EQ(first.use_count(), 1);
	const gen_ref reused = run_periodic(holding(second), 1000 * ms, 3600000 * ms);
	EXPECT_EQ(reused.idx, cancelled.idx);
	cancel_periodic(cancelled);
	cancel_periodic(invalid_gen_ref);
	EXPECT_EQ(second.use_count(), 2);
	cancel_periodic(reused);
	EXPECT_EQ(second.use_count(), 1);

	// A delayed call that has run frees its slot for good: its reference does not name the next call there.
	std::atomic<bool> ran{false};
	start_timer(1 * ms);
	const gen_ref done = run_delayed([&] { ran = true; }, 0);
	ASSERT_TRUE(wait_until([&] { return ran.load(); }));
	const gen_ref pending = run_delayed(holding(first), 3600000 * ms);
	EXPECT_EQ(pending.idx, done.idx);
	cancel_delayed(done);
	EXPECT_EQ(first.use_count(), 2);

	// Neither do references to calls that a stop discarded.
	stop_timer();
	EXPECT_EQ(first.use_count(), 1);
	const gen_ref later = run_delayed(holding(second), 3600000 * ms);
	EXPECT_EQ(later.idx, pending.idx);
	cancel_delayed(pending);
	EXPECT_EQ(second.use_count(), 2);
	cancel_delayed(later);
	EXPECT_EQ(second.use_count(), 1);
}

TEST_F(Timer, Lifecycle) {
	auto token = std::make_shared<int>();
	// Stopping a timer that does not run changes nothing; registered calls wait for a pass.
	stop_timer();
	const gen_ref waiting = run_delayed(holding(token), 3600000 * ms);
	stop_timer();
	EXPECT_EQ(token.use_count(), 2);

	// A second start keeps the first thread and its resolution: passes stay 60 ms apart.
	Calls calls;
	const time_ns resolution = 60 * ms;
	start_timer(resolution);
	start_timer(1 * ms);
	const gen_ref periodic = run_periodic(calls.recorder(), 5 * ms, 0);
	const auto gaps = [&] {
		const auto times = calls.snapshot();
		int long_gaps = 0;
		for (size_t k = 1; k < times.size(); ++k)
			long_gaps += times[k] - times[k - 1] >= resolution - 5 * ms;
		return long_gaps;
	};
	EXPECT_TRUE(wait_until([&] { return gaps() >= 3; }, 5000 * ms));

	// A stop discards every call, periodic and delayed; the timer starts again afterwards.
	stop_timer();
	EXPECT_EQ(token.use_count(), 1);
	const size_t stopped = calls.count();
	pause_ms(70);
	EXPECT_EQ(calls.count(), stopped);
	cancel_periodic(periodic);
	cancel_delayed(waiting);

	std::atomic<bool> ran{false};
	run_delayed([&] { ran = true; }, 0);
	start_timer(1 * ms);
	EXPECT_TRUE(wait_until([&] { return ran.load(); }));
}

TEST_F(Timer, FaultyCalls) {
	logged.clear();
	set_log_hook(logging_hook, nullptr);

	// A period below 1 ns would loop forever holding the mutex; an empty function would throw on every pass.
	for (time_ns period : {time_ns(0), time_ns(-1), time_ns(INT64_MIN)})
		EXPECT_EQ(run_periodic([] {}, period, 0), invalid_gen_ref) << period;
	EXPECT_EQ(run_periodic(nullptr, 20 * ms, 0), invalid_gen_ref);
	EXPECT_EQ(run_delayed(nullptr, 0), invalid_gen_ref);
	EXPECT_EQ(logged_so_far().size(), 5u);
	for (const auto &[level, msg] : logged_so_far())
		EXPECT_EQ(level, LL_Warning) << msg;
	logged.clear();

	// Throwing calls are logged; a delayed one is removed, a periodic one stays; the thread goes on.
	auto token = std::make_shared<int>();
	std::atomic<int> delayed_runs{0}, periodic_runs{0};
	run_delayed(
	    [&, token] {
		    ++delayed_runs;
		    throw std::runtime_error("broken refill");
	    },
	    0);
	const gen_ref periodic = run_periodic(
	    [&] {
		    ++periodic_runs;
		    throw 42;
	    },
	    1 * ms, 0);
	start_timer(1 * ms);
	ASSERT_TRUE(wait_until([&] { return periodic_runs >= 3; }));
	EXPECT_EQ(delayed_runs.load(), 1);
	EXPECT_EQ(token.use_count(), 1);

	std::atomic<bool> ran{false};
	run_delayed([&] { ran = true; }, 0);
	EXPECT_TRUE(wait_until([&] { return ran.load(); }));
	cancel_periodic(periodic);
	stop_timer();
	set_log_hook(nullptr, nullptr);

	const auto messages = logged_so_far();
	ASSERT_GE(messages.size(), 4u);
	int with_text = 0, unknown = 0;
	for (const auto &[level, msg] : messages) {
		EXPECT_EQ(level, LL_Error) << msg;
		with_text += msg == "Timer call failed with exception 'broken refill'";
		unknown += msg == "Timer call failed with an unknown exception";
	}
	EXPECT_EQ(with_text, 1);
	EXPECT_EQ(unknown, periodic_runs.load());
}

TEST_F(Timer, StopsAtExit) {
	// Exiting with the thread running: a joinable thread object left at exit would end the process abnormally.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    static std::atomic<int> runs{0};
		    start_timer(1 * ms);
		    run_periodic([] { ++runs; }, 1 * ms, 0);
		    wait_until([] { return runs > 2; });
		    std::exit(0);
	    },
	    ::testing::ExitedWithCode(0), "");
}
