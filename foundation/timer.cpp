#include "foundation/timer.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/platform.h"
#include "foundation/vector_list.h"

namespace qv {

// Guards both lists and their generations: registration, cancellation and each whole pass hold it.
static std::mutex timer_mutex;
static generational_vector_list<periodic_call> periodic_calls;
static generational_vector_list<delayed_call> delayed_calls;
static std::thread timer_thread; // only touched by start_timer and stop_timer, from one thread
static std::atomic<bool> timer_running{false};

// Made on the first start_timer, after the statics above, so it is destroyed before them: the thread is
// joined at exit (or when the library is unloaded) while everything it touches still exists.
struct TimerShutdown {
	~TimerShutdown() { stop_timer(); }
};

// A call that throws must not end the process nor leave the mutex locked.
static void call_guarded(const std::function<void()> &function) {
	try {
		function();
	} catch (const std::exception &e) {
		error(format("Timer call failed with exception '%1'").arg(e.what()).c_str());
	} catch (...) {
		error("Timer call failed with an unknown exception");
	}
}

// Through the reference, so the slot's generation moves on: a reference kept to a call that has run or was
// discarded never names a later call placed in the same slot. Returns the next used slot.
template <typename T> static uint32_t remove_entry(generational_vector_list<T> &list, uint32_t index) {
	list.remove_ref({index, list.generations[index]});
	return list.next_used(index);
}

template <typename T> static void remove_all(generational_vector_list<T> &list) {
	for (uint32_t i = list.first_used(); i != list.invalid_index; i = remove_entry(list, i)) {
	}
}

static void run_delayed_calls(time_ns elapsed) {
	for (uint32_t i = delayed_calls.first_used(); i != delayed_calls.invalid_index;) {
		delayed_call &call = delayed_calls[i];
		call.remaining -= elapsed;
		if (call.remaining > 0) {
			i = delayed_calls.next_used(i);
			continue;
		}
		call_guarded(call.function);
		i = remove_entry(delayed_calls, i);
	}
}

static void run_periodic_calls(time_ns elapsed) {
	for (uint32_t i = periodic_calls.first_used(); i != periodic_calls.invalid_index; i = periodic_calls.next_used(i)) {
		periodic_call &call = periodic_calls[i];
		call.remaining -= elapsed;
		if (call.remaining > 0)
			continue;
		// Once per missed period; the period is at least 1 ns, so this ends.
		do {
			call_guarded(call.function);
			call.remaining += call.period;
		} while (call.remaining < 1);
	}
}

static void run_timer(time_ns resolution) {
	set_thread_name("Quorvel - timer thread");
	// The time measured at the end of one pass is applied in the next.
	time_ns previous = time_now(), elapsed = 0;
	while (timer_running.load()) {
		{
			std::lock_guard<std::mutex> lock(timer_mutex);
			run_delayed_calls(elapsed);
			run_periodic_calls(elapsed);
			const time_ns now = time_now();
			elapsed = now > previous ? now - previous : 0;
			previous = now;
		}
		std::this_thread::sleep_for(std::chrono::nanoseconds(resolution));
	}

	std::lock_guard<std::mutex> lock(timer_mutex);
	remove_all(delayed_calls);
	remove_all(periodic_calls);
}

void start_timer(time_ns resolution) {
	static TimerShutdown shutdown;
	if (timer_thread.joinable())
		return;
	timer_running = true;
	timer_thread = std::thread(run_timer, resolution);
}

void stop_timer() {
	if (!timer_thread.joinable())
		return;
	timer_running = false;
	timer_thread.join();
}

gen_ref run_periodic(const std::function<void()> &function, time_ns period, time_ns initial_delay) {
	if (!function) {
		warn("Refusing to run an empty function periodically");
		return invalid_gen_ref;
	}
	// Below 1 ns a due call would never catch up and the pass would loop forever holding the mutex.
	if (period < 1) {
		warn(format("Refusing to run a function periodically with a period of %1 ns").arg(period).c_str());
		return invalid_gen_ref;
	}
	std::lock_guard<std::mutex> lock(timer_mutex);
	return periodic_calls.add_ref({function, period, initial_delay});
}

gen_ref run_delayed(const std::function<void()> &function, time_ns delay) {
	if (!function) {
		warn("Refusing to run an empty delayed function");
		return invalid_gen_ref;
	}
	std::lock_guard<std::mutex> lock(timer_mutex);
	return delayed_calls.add_ref({function, delay});
}

void cancel_periodic(gen_ref ref) {
	std::lock_guard<std::mutex> lock(timer_mutex);
	periodic_calls.remove_ref(ref);
}

void cancel_delayed(gen_ref ref) {
	std::lock_guard<std::mutex> lock(timer_mutex);
	delayed_calls.remove_ref(ref);
}

} // namespace qv
