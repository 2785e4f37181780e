// The scaled frame clock a game ticks once per frame, used from the main thread only.
#pragma once

#include "foundation/time.h"

namespace qv {

// Advances the clock by the scaled time since the last tick, reset or skip and returns that step;
// the very first step of a process is 1.
time_ns tick_clock();
time_ns get_clock();    // accumulated scaled time
time_ns get_clock_dt(); // the last step, 1 before the first tick

// Both only restart the measurement: the time since the last tick is not counted. The clock keeps its value.
void reset_clock();
void skip_clock();

// Stored as fixed point with 10 fraction bits, truncated toward zero: 0 freezes the clock, below 0 runs it back.
void set_clock_scale(float scale);
float get_clock_scale();

} // namespace qv
