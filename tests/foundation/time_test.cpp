/*
 * Checks the conversions between units and time_ns, a signed 64-bit count of nanoseconds, then the
 * clocks and the text forms. Values at the limits of the type get their own test, because there
 * the results depend on saturating or wrapping. The last test changes the time zone of the whole
 * process and has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "foundation/time.h"

using namespace qv;

TEST(Time, ConversionsTruncateTowardZero) {
	// -1.5 s gives -1, where rounding down would give -2.
	EXPECT_EQ(time_to_sec(-1500000000), -1);
	EXPECT_EQ(time_to_ms(1999999), 1);
	EXPECT_EQ(time_to_day(time_from_hour(47)), 1);
	EXPECT_EQ(time_to_min(time_from_sec(-119)), -1);
	EXPECT_EQ(time_from_day(2), 172800000000000LL);
	EXPECT_EQ(time_from_us(-3), -3000);
	// 0.1 as a float is slightly above 0.1.
	EXPECT_EQ(time_from_sec_f(0.1f), 100000001);
	EXPECT_EQ(time_from_ms_f(-1.5f), -1500000);
	EXPECT_FLOAT_EQ(time_to_sec_f(1500000000), 1.5f);
	EXPECT_FLOAT_EQ(time_to_us_f(2500), 2.5f);
	EXPECT_EQ(time_to_chrono_ms(time_from_sec(3)).count(), 3000);
	EXPECT_EQ(time_to_chrono(42).count(), 42);
	EXPECT_EQ(time_undefined, INT64_MIN);
}

// Out of range, the conversions from a number saturate and the integer products wrap (both undefined in C++).
TEST(Time, ConversionsOutOfRangeAreDefined) {
	// 1e12 s is 1e21 ns, far above the largest time_ns of about 9.2e18.
	EXPECT_EQ(time_from_sec_f(1e12f), INT64_MAX);
	EXPECT_EQ(time_from_ms_f(-1e30f), INT64_MIN);
	EXPECT_EQ(time_from_us_f(std::nanf("")), 0);
	// The expected value is computed unsigned, where overflow is defined to wrap, and then
	// converted back.
	EXPECT_EQ(time_from_day(INT64_MAX), time_ns(uint64_t(INT64_MAX) * 86400000000000ULL));
	// INT64_MIN is -2^63 and the factor 1000000000 is even, so the product is a multiple of 2^64
	// and wraps to 0.
	EXPECT_EQ(time_from_sec(INT64_MIN), 0);
	EXPECT_EQ(time_from_ms(-9223372036855LL), time_ns(uint64_t(-9223372036855LL) * 1000000ULL));
}

TEST(Time, ClocksAdvance) {
	const time_ns a = time_now();
	const time_ns b = time_now();
	// Two readings may be equal, so only going backwards is a failure.
	EXPECT_LE(a, b);
	const time_ns wall = wall_clock();
	// The wall clock delivers whole microseconds, so the last three digits are 0.
	EXPECT_EQ(wall % 1000, 0);
	EXPECT_NEAR(double(wall) / 1e9, double(std::time(nullptr)), 2.0);
}

// Hours are not limited to two digits. The seconds are rounded to milliseconds without a carry, so
// 59.9996 s reads 60.000 and the minutes stay at 00.
TEST(Time, ToString) {
	const struct {
		time_ns t;
		const char *text;
	} cases[] = {
	    {0, "00:00:00.000"},
	    {time_from_ms(5500), "00:00:05.500"},
	    {3725250000000LL, "01:02:05.250"},
	    {time_from_hour(100), "100:00:00.000"},
	    {time_from_us(59999600), "00:00:60.000"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(time_to_string(c.t), c.text) << c.t;
}

// Minutes and seconds must stay below 60 even when they lead, while hours may grow until the total
// no longer fits: 2562047 h is the last whole hour. Text behind a number is tolerated, as in "5s",
// but an empty middle field is not.
TEST(Time, FromString) {
	const struct {
		const char *text;
		bool ok;
		time_ns t;
	} cases[] = {
	    {"90", false, 0},
	    {"59.5", false, 0},
	    {"59", true, time_from_sec(59)},
	    {"1:30", true, time_from_sec(90)},
	    {"1:2:3.5", true, time_from_ms(3723500)},
	    {"60:00", false, 0},
	    {"a", false, 0},
	    {"5:", true, time_from_sec(5)},
	    {"5s", true, time_from_sec(5)},
	    {"100:0:0", true, time_from_hour(100)},
	    {"1::3", false, 0},
	    {"", false, 0},
	    {"1:2:3:4", false, 0},
	    {"-5", true, time_from_sec(-5)},
	    // Times that no time_ns can hold, and texts that are no number, are refused.
	    {"2562047:0:0", true, time_from_hour(2562047)},
	    {"2562048:0:0", false, 0},
	    {"99999999999999999999:0:0", false, 0},
	    {"-99999999999:0", false, 0},
	    {"-1e30", false, 0},
	    {"nan", false, 0},
	    {"-inf", false, 0},
	};
	for (const auto &c : cases) {
		// A marker that no row expects as its result, to show that a refused text leaves the
		// output untouched.
		time_ns out = 77;
		EXPECT_EQ(time_from_string(c.text, out), c.ok) << c.text;
		EXPECT_EQ(out, c.ok ? c.t : 77) << c.text;
	}
}

TEST(Time, WallClockTexts) {
	const char *old_tz = std::getenv("TZ");
	// Copied at once, because the setenv call below may invalidate the pointer from getenv.
	const std::string saved = old_tz ? old_tz : "";
	setenv("TZ", "UTC", 1);
	// Makes the C library read the changed variable.
	tzset();
	// 2024-03-05 14:07:09.123456 UTC
	const time_ns t = (1709647629LL * 1000000 + 123456) * 1000;
	EXPECT_EQ(wall_clock_to_string_ISO8601(t), "2024-03-05T14:07:09+0000");
	EXPECT_EQ(wall_clock_to_string_short_ISO8601(t), "14:07:09+0000");
	EXPECT_EQ(wall_clock_to_string_short(t), "14:07:09");
	EXPECT_EQ(wall_clock_to_string(t), "03/05/24 14:07:09");
	// An unset variable must be unset again, since an empty TZ is not the same as none.
	if (old_tz)
		setenv("TZ", saved.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}
