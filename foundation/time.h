// Time values: every time, duration and animation key is a signed count of nanoseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qv {

typedef int64_t time_ns;

// No time.
inline constexpr time_ns time_undefined = INT64_MIN;

time_ns time_now();   // steady clock
time_ns wall_clock(); // system clock, nanoseconds since 1970-01-01 00:00 UTC, microsecond resolution

inline int64_t time_to_day(time_ns t) { return t / 86400000000000LL; }
inline int64_t time_to_hour(time_ns t) { return t / 3600000000000LL; }
inline int64_t time_to_min(time_ns t) { return t / 60000000000LL; }
inline int64_t time_to_sec(time_ns t) { return t / 1000000000LL; }
inline int64_t time_to_ms(time_ns t) { return t / 1000000LL; }
inline int64_t time_to_us(time_ns t) { return t / 1000LL; }
inline int64_t time_to_ns(time_ns t) { return t; }

inline float time_to_sec_f(time_ns t) { return float(double(t) / 1e9); }
inline float time_to_ms_f(time_ns t) { return float(double(t) / 1e6); }
inline float time_to_us_f(time_ns t) { return float(double(t) / 1e3); }

// A product beyond the 64-bit range wraps (two's complement) instead of being undefined.
inline time_ns time_scaled(int64_t count, int64_t unit) { return time_ns(uint64_t(count) * uint64_t(unit)); }
// Truncated toward zero; beyond the 64-bit range the nearest bound, NaN 0.
inline time_ns time_from_double(double ns) {
	if (!(ns == ns))
		return 0;
	if (ns >= 9223372036854775808.0)
		return INT64_MAX;
	if (ns <= -9223372036854775808.0)
		return INT64_MIN;
	return time_ns(ns);
}

inline time_ns time_from_day(int64_t day) { return time_scaled(day, 86400000000000LL); }
inline time_ns time_from_hour(int64_t hour) { return time_scaled(hour, 3600000000000LL); }
inline time_ns time_from_min(int64_t min) { return time_scaled(min, 60000000000LL); }
inline time_ns time_from_sec(int64_t sec) { return time_scaled(sec, 1000000000LL); }
inline time_ns time_from_ms(int64_t ms) { return time_scaled(ms, 1000000LL); }
inline time_ns time_from_us(int64_t us) { return time_scaled(us, 1000LL); }
inline time_ns time_from_ns(int64_t ns) { return ns; }

inline time_ns time_from_sec_f(float sec) { return time_from_double(double(sec) * 1e9); }
inline time_ns time_from_ms_f(float ms) { return time_from_double(double(ms) * 1e6); }
inline time_ns time_from_us_f(float us) { return time_from_double(double(us) * 1e3); }

std::chrono::seconds time_to_chrono_sec(time_ns t);
std::chrono::milliseconds time_to_chrono_ms(time_ns t);
std::chrono::microseconds time_to_chrono_us(time_ns t);
std::chrono::nanoseconds time_to_chrono_ns(time_ns t);
std::chrono::nanoseconds time_to_chrono(time_ns t);

// "hh:mm:ss.mmm"; hours are not limited to two digits.
std::string time_to_string(time_ns t);
// Reads "s", "m:s" or "h:m:s"; false (out unchanged) also for a time that no time_ns holds.
bool time_from_string(const std::string &text, time_ns &out);

// Texts of a wall_clock value in the local time zone.
std::string wall_clock_to_string_ISO8601(time_ns t);       // "%FT%T%z"
std::string wall_clock_to_string_short_ISO8601(time_ns t); // "%T%z"
std::string wall_clock_to_string(time_ns t);               // "%x %T"
std::string wall_clock_to_string_short(time_ns t);         // "%T"

} // namespace qv
