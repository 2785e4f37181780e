/*
 * Checks the profiler by opening and closing named sections in a live frame and comparing the
 * resulting reports and their printed form. Begin returns an index, End takes it back, and a
 * capture reads the open frame while EndProfilerFrame closes it and starts the next. The frame is
 * shared by all threads and outlives a test, so the fixture closes it before and after each one.
 * Printed text is collected through the global log hook, which the print helper installs only for
 * the duration of one report.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/profiler.h"

using namespace qv;

namespace {

// Every test starts on a fresh frame.
struct Profiler : ::testing::Test {
	// Number of the frame that is open while the test body runs.
	uint32_t frame = 0;
	// The call returns the report of the frame it closes, so the open frame has the next number.
	// Closing also drops sections left by earlier code, which the tests need because they expect
	// indices from 0.
	void SetUp() override { frame = EndProfilerFrame().frame + 1; }
	void TearDown() override { EndProfilerFrame(); }
};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<std::string> task_names(const ProfilerFrame &report) {
	std::vector<std::string> names;
	for (const auto &task : report.tasks)
		names.push_back(task.name);
	return names;
}

// The pointer goes into the report's task list, so the report must outlive it.
const ProfilerFrame::Task *find_task(const ProfilerFrame &report, const std::string &name) {
	for (const auto &task : report.tasks)
		if (task.name == name)
			return &task;
	return nullptr;
}

// Filled by the hook and cleared at each print call, so a result holds the lines of one report
// only.
std::vector<std::string> printed;
void printing_hook(const char *msg, int level, const char *, void *) {
	if (level == LL_Normal)
		printed.push_back(msg);
}

std::vector<std::string> print(const ProfilerFrame &report) {
	printed.clear();
	set_log_hook(printing_hook, nullptr);
	PrintProfilerFrame(report);
	// Without this, later log messages would still be appended to the shared list.
	set_log_hook(nullptr, nullptr);
	return printed;
}

} // namespace

TEST_F(Profiler, EmptyFramesCarryTheirNumber) {
	const ProfilerFrame empty = CaptureProfilerFrame();
	EXPECT_EQ(empty.frame, frame);
	EXPECT_EQ(empty.start_time, 0);
	EXPECT_EQ(empty.end_time, 0);
	EXPECT_TRUE(empty.tasks.empty());
	EXPECT_TRUE(empty.sections.empty());

	EndProfilerSection(BeginProfilerSection("work"));
	const ProfilerFrame first = EndProfilerFrame();
	EXPECT_EQ(first.frame, frame);
	EXPECT_EQ(first.tasks.size(), 1u);

	const ProfilerFrame second = EndProfilerFrame();
	EXPECT_EQ(second.frame, frame + 1);
	EXPECT_TRUE(second.tasks.empty());
	EXPECT_TRUE(second.sections.empty());
	// Two frames were closed since the start of the test, and a capture closes none, so the number
	// is exactly two higher.
	EXPECT_EQ(CaptureProfilerFrame().frame, frame + 2);

	// Indices start again at 0 in a new frame.
	EXPECT_EQ(BeginProfilerSection("again"), 0u);
}

TEST_F(Profiler, NestedSectionsOverTwoThreads) {
	const size_t outer = BeginProfilerSection("load", "scene.scn");
	const size_t inner = BeginProfilerSection("parse", "scene.scn");
	size_t other = 0;
	std::thread::id other_id;
	std::thread worker([&] {
		other_id = std::this_thread::get_id();
		ProfilerPerfSection section("parse", "model.geo");
		// The index must be copied out here, since the section object ends with the lambda. Its
		// destructor closes the section after the pause, which makes it at least 2 ms long.
		other = section.section_idx;
		pause_ms(2);
	});
	// Joining before the two End calls keeps the worker's section inside both others, and makes
	// its writes to the captured variables visible here.
	worker.join();
	pause_ms(1);
	EndProfilerSection(inner);
	EndProfilerSection(outer);

	const ProfilerFrame report = CaptureProfilerFrame();
	ASSERT_EQ(report.sections.size(), 3u);
	EXPECT_EQ(outer, 0u);
	EXPECT_EQ(inner, 1u);
	EXPECT_EQ(other, 2u);
	EXPECT_EQ(report.sections[inner].thread, std::this_thread::get_id());
	EXPECT_EQ(report.sections[other].thread, other_id);
	EXPECT_EQ(report.sections[other].details, "model.geo");
	for (const auto &section : report.sections)
		EXPECT_GT(section.end, section.start);
	// The inner section closes inside the outer one; the worker's ran inside both.
	EXPECT_LE(report.sections[outer].start, report.sections[inner].start);
	EXPECT_LE(report.sections[inner].end, report.sections[outer].end);
	// The frame's span runs from the earliest start to the latest end, and the outer section
	// supplies both.
	EXPECT_EQ(report.start_time, report.sections[outer].start);
	EXPECT_EQ(report.end_time, report.sections[outer].end);

	// Sections are grouped by name alone: the two "parse" sections form one task although their
	// details and threads differ.
	EXPECT_EQ(task_names(report), (std::vector<std::string>{"load", "parse"}));
	const auto *parse = find_task(report, "parse");
	ASSERT_NE(parse, nullptr);
	EXPECT_EQ(parse->section_indices, (std::vector<size_t>{inner, other}));
	EXPECT_EQ(parse->duration, (report.sections[inner].end - report.sections[inner].start) +
	                               (report.sections[other].end - report.sections[other].start));
	// The inner section spans the worker's 2 ms and the 1 ms pause, so it alone reaches 3 ms; the
	// worker's own time is added on top.
	EXPECT_GE(parse->duration, 3000000);

	const auto lines = print(report);
	ASSERT_EQ(lines.size(), 3u);
	// Searching backwards from position 0 can only match at the start, so this is a prefix test.
	// The measured times after the prefix vary from run to run.
	EXPECT_EQ(lines[0].rfind("Profile for Frame " + std::to_string(frame) + " (duration: ", 0), 0u) << lines[0];
	EXPECT_EQ(lines[1].rfind("    Task load (1 section): total ", 0), 0u) << lines[1];
	EXPECT_EQ(lines[2].rfind("    Task parse (2 section): total ", 0), 0u) << lines[2];
}

TEST_F(Profiler, OpenSectionEndsAtCaptureTime) {
	const size_t open = BeginProfilerSection("stream");
	const time_ns before = time_now();
	const ProfilerFrame first = CaptureProfilerFrame();
	const time_ns after = time_now();
	ASSERT_EQ(first.sections.size(), 1u);
	EXPECT_GE(first.sections[0].end, before);
	EXPECT_LE(first.sections[0].end, after);
	EXPECT_EQ(first.tasks[0].duration, first.sections[0].end - first.sections[0].start);

	// The pause makes the second capture strictly later, so an end that had been stored by the
	// first capture would be noticed.
	pause_ms(1);
	const ProfilerFrame second = CaptureProfilerFrame();
	EXPECT_GT(second.sections[0].end, first.sections[0].end);

	// Ending it again later moves its end; indices past the end change nothing.
	EndProfilerSection(open);
	const time_ns closed = CaptureProfilerFrame().sections[0].end;
	// Index 0 is the only section, so 1 is the first index out of range and size_t(-1) the
	// largest.
	EndProfilerSection(1);
	EndProfilerSection(size_t(-1));
	pause_ms(1);
	const ProfilerFrame third = CaptureProfilerFrame();
	EXPECT_EQ(third.sections.size(), 1u);
	EXPECT_EQ(third.sections[0].end, closed);
	EndProfilerSection(open);
	EXPECT_GT(CaptureProfilerFrame().sections[0].end, closed);
}

TEST_F(Profiler, TaskOrder) {
	for (const char *name : {"b", "a", "ab", "\xc3\xa9t\xc3\xa9", "B"})
		EndProfilerSection(BeginProfilerSection(name));

	// The report sorts bytes as signed values: bytes from 0x80 up come first.
	const ProfilerFrame report = CaptureProfilerFrame();
	// As a signed byte 0xC3 is -61, which sorts below "B" (66) and "a" (97).
	EXPECT_EQ(task_names(report), (std::vector<std::string>{"\xc3\xa9t\xc3\xa9", "B", "a", "ab", "b"}));
	for (const auto &task : report.tasks)
		EXPECT_EQ(task.section_indices.size(), 1u);

	// The printed lines use the plain string order.
	const auto lines = print(report);
	ASSERT_EQ(lines.size(), 6u);
	// Here 0xC3 counts as 195 and comes after "b" (98), so the accented name moves from first to
	// last.
	const char *expected[] = {"B", "a", "ab", "b", "\xc3\xa9t\xc3\xa9"};
	for (int k = 0; k < 5; ++k)
		EXPECT_EQ(lines[k + 1].rfind(std::string("    Task ") + expected[k] + " (1 section)", 0), 0u) << lines[k + 1];
}

TEST_F(Profiler, PrintedReport) {
	ProfilerFrame report;
	report.frame = 42;
	report.start_time = 1000;
	report.end_time = 1000 + 16666667;
	report.sections = {{{}, 1000, 1000 + 16666667, "a"}, // 16.666667 ms
	                   {{}, 2000, 2000 + 1000000, ""},   // 1 ms
	                   {{}, 3000, 3000 + 2000001, ""},   // 2.000001 ms
	                   {{}, 4000, 4000 + 1234500000, ""}};
	// The numbers in braces are indices into the sections above. The durations are left at 0 to
	// show that the printed totals are not taken from them.
	report.tasks = {{"zeta", 0, {1, 2}}, {"empty", 0, {}}, {"alpha", 0, {0}}, {"long", 0, {3}}};

	// Totals are summed from the sections and shown with three significant digits: for "zeta" 1 +
	// 2.000001 ms prints as 3, and half of it as 1.5. The task without sections gets no line,
	// which also avoids an average over zero.
	EXPECT_EQ(print(report), (std::vector<std::string>{
	                             "Profile for Frame 42 (duration: 16.7 ms)",
	                             "    Task alpha (1 section): total 16.7 ms, average 16.7 ms",
	                             "    Task long (1 section): total 1.23e+03 ms, average 1.23e+03 ms",
	                             "    Task zeta (2 section): total 3 ms, average 1.5 ms",
	                         }));

	EXPECT_EQ(print(ProfilerFrame{}), (std::vector<std::string>{"Profile for Frame 0 (duration: 0 ms)"}));
}
