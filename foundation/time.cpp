/*
 * Reads the steady and the system clock as nanosecond counts and converts such counts to chrono
 * durations and text. Elapsed times go through time_to_string and come back through
 * time_from_string, which splits at colons, reads and range-checks each field, then adds the parts
 * with overflow checks. Calendar times take a separate path: the four wall-clock functions differ
 * only in the format they hand to one shared helper.
 */
#include "foundation/time.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <vector>

#include "foundation/string.h"

namespace qv {

// Steady time isn't moved by clock adjustments, but its zero point is arbitrary: use it for
// differences, not for the wall-clock texts.
time_ns time_now() {
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

time_ns wall_clock() {
	const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
	// Cut to whole microseconds, so the last three digits of the result are zero.
	return std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count() * 1000;
}

std::chrono::seconds time_to_chrono_sec(time_ns t) { return std::chrono::seconds(time_to_sec(t)); }
std::chrono::milliseconds time_to_chrono_ms(time_ns t) { return std::chrono::milliseconds(time_to_ms(t)); }
std::chrono::microseconds time_to_chrono_us(time_ns t) { return std::chrono::microseconds(time_to_us(t)); }
std::chrono::nanoseconds time_to_chrono_ns(time_ns t) { return std::chrono::nanoseconds(t); }
std::chrono::nanoseconds time_to_chrono(time_ns t) { return std::chrono::nanoseconds(t); }

std::string time_to_string(time_ns t) {
	std::ostringstream out;
	out << std::setfill('0') << std::setw(2) << time_to_hour(t) << ':';
	out << std::setw(2) << int32_t(time_to_min(t)) % 60 << ':';
	// Single precision taken from the whole time, as the text has always shown it.
	const float seconds = std::fmod(time_to_sec_f(t), 60.f);
	// Six characters hold two digits, the point and three decimals, so 5.5 seconds prints as
	// "05.500". The width applies to one output only and is therefore set again for each field.
	out << std::fixed << std::setprecision(3) << std::setw(6) << seconds;
	return out.str();
}

static bool read_seconds(const std::string &field, double &seconds) {
	char *end = nullptr;
	const double value = std::strtod(field.c_str(), &end);
	// An unmoved end pointer means no number was found; text after a number is ignored. NaN gets
	// past this comparison and is refused later by seconds_to_ns.
	if (end == field.c_str() || float(value) > 59.f)
		return false;
	seconds = value;
	return true;
}

static bool read_integer(const std::string &field, long &value) {
	char *end = nullptr;
	value = std::strtol(field.c_str(), &end, 10);
	return end != field.c_str();
}

static bool read_minutes(const std::string &field, long &minutes) {
	return read_integer(field, minutes) && minutes < 60;
}

// False for a text that is no number or a time that no time_ns holds (NaN fails both comparisons).
static bool seconds_to_ns(double seconds, time_ns &ns) {
	const double value = double(float(seconds)) * 1e9;
	// Tested before the cast, because converting a double that doesn't fit is undefined. The upper
	// bound is exclusive since 2^63 itself is one more than the largest time_ns.
	if (!(value >= -0x1p63 && value < 0x1p63))
		return false;
	ns = time_ns(value);
	return true;
}

static bool add_units(time_ns &total, int64_t count, time_ns unit) {
	time_ns part;
	// The builtins return true on overflow. After a failed addition total holds a wrapped value,
	// so the caller must discard it.
	return !__builtin_mul_overflow(count, unit, &part) && !__builtin_add_overflow(total, part, &total);
}

// The number of fields decides their meaning: seconds, minutes:seconds or hours:minutes:seconds.
// "1:02:03.5" starts from 3.5 s and adds one hour and two minutes, 3723.5 s in all. An empty text
// has no fields and fails.
bool time_from_string(const std::string &text, time_ns &out) {
	const std::vector<std::string> fields = split(text, ":");
	long hours = 0, minutes = 0;
	double seconds = 0;

	if (fields.size() == 1) {
		if (!read_seconds(fields[0], seconds))
			return false;
	} else if (fields.size() == 2) {
		if (!read_minutes(fields[0], minutes) || !read_seconds(fields[1], seconds))
			return false;
	} else if (fields.size() == 3) {
		if (!read_integer(fields[0], hours) || !read_minutes(fields[1], minutes) || !read_seconds(fields[2], seconds))
			return false;
	} else {
		return false;
	}

	// Summed in a local, so out keeps its old value on every failure.
	time_ns total;
	if (!seconds_to_ns(seconds, total) || !add_units(total, hours, time_from_hour(1)) ||
	    !add_units(total, minutes, time_from_min(1)))
		return false;
	out = total;
	return true;
}

// Expects a count since the system clock's epoch, as wall_clock returns, and drops the fraction of
// a second. The result is in the local time zone; it is empty when the conversion fails or the
// text doesn't fit the buffer, as strftime then returns 0.
static std::string wall_clock_format(time_ns t, const char *format) {
	const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::microseconds(t / 1000));
	const std::time_t c_time = std::chrono::system_clock::to_time_t(std::chrono::system_clock::time_point(seconds));
	std::tm local{};
	if (!localtime_r(&c_time, &local))
		return {};
	char text[128];
	const size_t n = std::strftime(text, sizeof(text), format, &local);
	return std::string(text, n);
}

std::string wall_clock_to_string_ISO8601(time_ns t) { return wall_clock_format(t, "%FT%T%z"); }
std::string wall_clock_to_string_short_ISO8601(time_ns t) { return wall_clock_format(t, "%T%z"); }
// %x follows the C locale in force, so the form of the date can vary between programs.
std::string wall_clock_to_string(time_ns t) { return wall_clock_format(t, "%x %T"); }
std::string wall_clock_to_string_short(time_ns t) { return wall_clock_format(t, "%T"); }

} // namespace qv
