/*
 * Checks text formatting, log output and assertion reporting by comparing exact strings. Log and
 * assert output goes to stdout, so those tests capture the stream and compare what was printed,
 * with timestamps parsed or stripped because they differ on each run. The log level, detail flag,
 * hook and assert handler are process-wide, so tests that change them have to put them back,
 * through the fixture or by hand.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "foundation/assert.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/time.h"

using namespace qv;

namespace {

// Restores the process-wide log state after each test.
struct LogState : ::testing::Test {
	// Read while the fixture is being constructed, which GoogleTest does anew for each test before
	// its body runs, so these hold the values from before the test changed anything.
	int saved_level = get_log_level();
	bool saved_detailed = get_log_detailed();
	void TearDown() override {
		set_log_level(saved_level);
		set_log_detailed(saved_detailed);
		set_log_hook(nullptr, nullptr);
	}
	// Takes a plain function pointer, so only lambdas without captures can be passed.
	static std::string captured(void (*fn)()) {
		::testing::internal::CaptureStdout();
		fn();
		fflush(stdout);
		return ::testing::internal::GetCapturedStdout();
	}
};

struct Received {
	std::string msg;
	int level;
	std::string details;
	void *user;
};
// At file scope because the hook is a plain function and reaches no test's locals. It keeps its
// entries between tests, so a test clears it before logging.
std::vector<Received> received;

void recording_hook(const char *msg, int level, const char *details, void *user) {
	// A null details pointer is stored as a marker, since building a std::string from null is
	// undefined, and the marker keeps null distinct from an empty string.
	received.push_back({msg, level, details ? details : "<null>", user});
}

} // namespace

TEST(Format, Placeholders) {
	EXPECT_EQ(format("%1 and %1").arg("a").text, "a and a");
	// Each call works on the text left by the one before: the first yields "%2", which the second
	// call then fills with "x".
	EXPECT_EQ(format("%1").arg("%2").arg("x").text, "x");
	// The counter advances even when the token is absent.
	EXPECT_EQ(format("no first, %2").arg("a").arg("b").text, "no first, b");
	// A value holding its own token is not filled again by the same call.
	EXPECT_EQ(format("%1-%1").arg("%1").text, "%1-%1");
	EXPECT_EQ(format("[%1]").arg(static_cast<const char *>(nullptr)).text, "[(nullptr)]");
	// A writable array decays to char *, which must be formatted as text and not as an address.
	char buffer[] = "buf";
	EXPECT_EQ(format("%1 %2 %3").arg(buffer).arg(std::string("str")).arg("lit").text, "buf str lit");
	EXPECT_STREQ(format("Failed '%1'").arg("x").c_str(), "Failed 'x'");
	EXPECT_EQ(format(nullptr).arg(1).text, "");
}

// For integers the extra arguments are a minimum width and a fill character. The fill goes in
// front of the sign, so -5 at width 3 gives "0-5", and longer numbers are not cut. For floats the
// extra argument is a count of significant digits: 16.6667 at 3 gives "16.7", with trailing zeros
// dropped.
TEST(Format, Numbers) {
	const struct {
		format f;
		const char *text;
	} cases[] = {
	    {format("%1").arg(-42), "-42"},
	    {format("%1").arg(4000000000u), "4000000000"},
	    {format("%1").arg(size_t(18446744073709551615ull)), "18446744073709551615"},
	    {format("%1").arg(int64_t(-9000000000)), "-9000000000"},
	    {format("%1").arg(7, 3, '0'), "007"},
	    {format("%1").arg(1234, 3, '0'), "1234"},
	    {format("%1").arg(-5, 3, '0'), "0-5"},
	    {format("%1").arg(5, 4, ' '), "   5"},
	    {format("%1").arg(1.5f, 3), "1.5"},
	    {format("%1").arg(16.6667f, 3), "16.7"},
	    {format("%1").arg(1234.5f, 3), "1.23e+03"},
	    {format("%1").arg(0.00001f, 3), "1e-05"},
	    {format("%1").arg(2.0f, 3), "2"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.f.text, c.text);
	EXPECT_EQ(qv::to_string(reinterpret_cast<void *>(0x1234)), "0x1234");
}

TEST_F(LogState, DefaultHookLine) {
	// The two clock readings bracket the call, so the printed stamp must fall between them.
	const time_ns before = time_now();
	const std::string out = captured([] { warn("Missing file", "x"); });
	const time_ns after = time_now();

	std::smatch m;
	ASSERT_TRUE(std::regex_match(out, m, std::regex(R"(\((\d+):(\d{3}):(\d{3}):(\d{3})\) WARNING: Missing file\n)")))
	    << out;
	// The stamp's fields are seconds, milliseconds, microseconds and nanoseconds: (12:003:004:005)
	// becomes 12003004005 ns.
	const time_ns stamp =
	    std::stoll(m[1]) * 1000000000 + std::stoll(m[2]) * 1000000 + std::stoll(m[3]) * 1000 + std::stoll(m[4]);
	EXPECT_GE(stamp, before);
	EXPECT_LE(stamp, after);

	set_log_detailed(true);
	const std::string detailed = captured([] { warn("Missing file", "x"); });
	EXPECT_TRUE(
	    std::regex_match(detailed, std::regex(R"(\(\d+:\d{3}:\d{3}:\d{3}\) WARNING: Missing file\n  Details:\nx\n)")))
	    << detailed;
}

TEST_F(LogState, DefaultHookLevelsAndMask) {
	const std::regex stamp(R"(\(\d+:\d{3}:\d{3}:\d{3}\) )");
	// Replaces each stamp in the text, so output of several lines is cleaned in one call.
	auto strip = [&](const std::string &s) { return std::regex_replace(s, stamp, ""); };

	EXPECT_EQ(strip(captured([] {
		          log("a");
		          warn("b");
		          error("c");
		          debug("d");
		          // Called directly to pass levels the helpers do not use: 6 has two bits set yet
		          // prints a single ERROR line, and 0 prints nothing, which is why "f" is absent
		          // from the expected text.
		          default_log_hook("e", 6, nullptr, nullptr);
		          default_log_hook("f", 0, nullptr, nullptr);
	          })),
	          "a\nWARNING: b\nERROR: c\nDEBUG: d\nERROR: e\n");

	set_log_level(LL_Error);
	EXPECT_EQ(strip(captured([] {
		          log("a");
		          warn("b");
		          error("c");
		          debug("d");
	          })),
	          "ERROR: c\n");

	set_log_level(0);
	EXPECT_EQ(captured([] { error("c"); }), "");
}

TEST_F(LogState, ReplacementHookSeesEverything) {
	int user = 0;
	received.clear();
	// With level 0 the default hook prints nothing, yet the replacement still receives each
	// message, so filtering belongs to the default hook and a replacement must do its own.
	set_log_level(0);
	set_log_hook(recording_hook, &user);
	log("a");
	warn("b", "why");
	error("c");
	debug("d");
	on_log_hook("z", 0, nullptr, on_log_hook_user);
	ASSERT_EQ(received.size(), 5u);
	EXPECT_EQ(received[0].level, LL_Normal);
	EXPECT_EQ(received[1].level, LL_Warning);
	EXPECT_EQ(received[1].details, "why");
	EXPECT_EQ(received[2].level, LL_Error);
	EXPECT_EQ(received[3].level, LL_Debug);
	EXPECT_EQ(received[3].details, "<null>");
	EXPECT_EQ(received[4].level, 0);
	for (const auto &r : received)
		EXPECT_EQ(r.user, &user);

	// A null hook brings the default back, keeping the new user value.
	int other = 0;
	set_log_hook(nullptr, &other);
	EXPECT_EQ(on_log_hook, &default_log_hook);
	EXPECT_EQ(on_log_hook_user, &other);
}

TEST(Assert, DefaultHandlerAndReplacement) {
	::testing::internal::CaptureStdout();
	generic_trigger_assert("f.cpp", 1, "fn", "ret == 1", "Failed to start");
	// A null condition leaves the parentheses empty, and a null message drops the Reason line.
	generic_trigger_assert("f.cpp", 1, "fn", nullptr, nullptr);
	fflush(stdout);
	EXPECT_EQ(::testing::internal::GetCapturedStdout(),
	          "Assertion failed (ret == 1)\n\tReason: Failed to start\nAssertion failed ()\n");

	// Static, because a lambda converted to a function pointer cannot capture locals.
	static std::string seen;
	static int seen_line;
	const assert_handler saved = trigger_assert;
	trigger_assert = [](const char *source, int line, const char *function, const char *condition,
	                    const char *message) {
		seen = std::string(source) + "|" + function + "|" + condition + "|" + message;
		seen_line = line;
	};
	bool continued = false;
	// Must stay directly above the assertion, as it computes that line's number from its own.
	const int line = __LINE__ + 1;
	QV_ASSERT(1 + 1 == 3, "Unimplemented");
	continued = true;
	// A true condition must not reach the handler, or "never" would replace the message recorded
	// above.
	QV_ASSERT(1 + 1 == 2, "never");
	trigger_assert = saved;

	EXPECT_TRUE(continued);
	// TestBody is the name of the method that the TEST macro generates around this code.
	EXPECT_EQ(seen, std::string(__FILE__) + "|TestBody|1 + 1 == 3|Unimplemented");
	EXPECT_EQ(seen_line, line);
}
