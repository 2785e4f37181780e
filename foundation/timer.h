// The one timer thread: periodic and delayed calls run off the main thread, one at a time, holding the timer
// mutex. A call must therefore never register, cancel or stop the timer itself; it takes its own lock for
// its own data.
#pragma once

#include <functional>

#include "foundation/gen_ref.h"
#include "foundation/time.h"

namespace qv {

struct periodic_call {
	std::function<void()> function;
	time_ns period;
	time_ns remaining; // until the next call; starts at the initial delay
};

struct delayed_call {
	std::function<void()> function;
	time_ns remaining;
};

// Starts the thread, sleeping resolution between passes; does nothing when it already runs. Process exit
// stops it. Throws std::system_error when no thread can be created.
void start_timer(time_ns resolution);
// Joins the thread when it runs; every registered call is discarded. The timer may be started again.
void stop_timer();

// The first call comes when initial_delay has elapsed, then one every period; a call late by several periods
// runs once per missed period. An empty function or a period below 1 ns is refused: the invalid reference.
gen_ref run_periodic(const std::function<void()> &function, time_ns period, time_ns initial_delay);
// Runs once when delay has elapsed. An empty function is refused: the invalid reference.
gen_ref run_delayed(const std::function<void()> &function, time_ns delay);

// Once these return, the call is not running and will not run again. Stale references do nothing.
void cancel_periodic(gen_ref ref);
void cancel_delayed(gen_ref ref);

} // namespace qv
