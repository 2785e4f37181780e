/*
 * Turns the gaps between time_now() readings into scaled steps and sums them. The state is
 * file-wide and unlocked, so every caller shares one clock.
 */
#include "foundation/clock.h"

#include <cmath>
#include <cstdint>

namespace qv {

static int32_t clock_scale = 1024;
static time_ns clock_dt = 1;
static time_ns clock_last = 0; // 0: never ticked, reset or skipped
static time_ns clock_value = 0;

time_ns tick_clock() {
	const time_ns now = time_now();
	// The right shift of a negative product rounds toward minus infinity.
	clock_dt = clock_last == 0 ? 1 : ((now - clock_last) * clock_scale) >> 10;
	clock_last = now;
	clock_value += clock_dt;
	return clock_dt;
}

time_ns get_clock() { return clock_value; }
time_ns get_clock_dt() { return clock_dt; }

void reset_clock() { clock_last = time_now(); }
void skip_clock() { clock_last = time_now(); }

void set_clock_scale(float scale) {
	// NaN becomes 0 and values out of range saturate, because casting them to int32_t is
	// undefined. 0.5 is stored as 512, which turns a gap of 1000 into 500.
	const double fixed = std::trunc(double(scale) * 1024.0);
	if (std::isnan(fixed))
		clock_scale = 0;
	else if (fixed >= double(INT32_MAX))
		clock_scale = INT32_MAX;
	else if (fixed <= double(INT32_MIN))
		clock_scale = INT32_MIN;
	else
		clock_scale = int32_t(fixed);
}

float get_clock_scale() { return float(clock_scale) / 1024.0f; }

} // namespace qv
