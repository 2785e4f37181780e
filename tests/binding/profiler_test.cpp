// The profiler as scripts reach it: section indices per frame, snapshots owned by their boxes, and the reports
// as the log hook sees them. The profiler is process-wide: each test ends the frame first, and no engine Lua VM
// runs here (they record sections of their own).
#include "binding/bind_Lua.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds the log hook for as long as it lives. The hook keeps the object's address as its user
// pointer, so a Reports must stay where it was built, and the destructor clears the hook before
// that address goes stale. Tests build it just before the print call, so earlier messages do not
// shift the line indices.
struct Reports {
	std::vector<std::string> lines; // messages at message level
	Reports() {
		qv::set_log_hook(
		    [](const char *msg, int level, const char *, void *user) {
			    if (level == qv::LL_Normal)
				    static_cast<Reports *>(user)->lines.push_back(msg);
		    },
		    this);
	}
	~Reports() { qv::set_log_hook(nullptr, nullptr); }
};

struct Profiler : ::testing::Test {
	qv_test::LuaState lua;
	void SetUp() override {
		lua.open("qv", luaopen_quorvel);
		// The profiler outlives a test, so ending the frame here drops sections that an earlier
		// test left behind. Without it the first index a script gets need not be 0, and the counts
		// below would depend on test order.
		qv::EndProfilerFrame();
	}
	// The snapshot held by the ProfilerFrame box in global `name`.
	const qv::ProfilerFrame &Frame(const char *name) {
		// The reference returned points at the object in the Lua box, not at a copy. Popping the
		// stack is harmless because the global still holds the box; assigning that global again
		// lets the collector free what the reference names.
		lua_getglobal(lua.L, name);
		void *object = nullptr;
		gen_to_c_ProfilerFrame(lua.L, -1, &object);
		lua_pop(lua.L, 1);
		EXPECT_NE(object, nullptr) << name;
		return *static_cast<const qv::ProfilerFrame *>(object);
	}
};

TEST_F(Profiler, SectionsOfOneNameMakeOneTaskWhoseReportCountsThem) {
	// Leaving the details out and passing an empty string both lead to the same task: two sections
	// with indices 0 and 1, but one entry in tasks.
	EXPECT_EQ(lua.run("a0 = qv.BeginProfilerSection('a') a1 = qv.BeginProfilerSection('a', '') return a0, a1"), "0, 1");
	EXPECT_EQ(lua.run("qv.EndProfilerSection(a0) qv.EndProfilerSection(a1) frame = qv.EndProfilerFrame()"), "");
	// Indices start again at 0 once the frame has ended. The new section 'b' must also stay out of
	// the snapshot, which is read after it began and still holds two sections.
	EXPECT_EQ(lua.run("return qv.BeginProfilerSection('b', 'details')"), "0");
	const qv::ProfilerFrame &frame = Frame("frame");
	ASSERT_EQ(frame.tasks.size(), 1u);
	EXPECT_EQ(frame.tasks[0].name, "a");
	EXPECT_EQ(frame.sections.size(), 2u);

	Reports reports;
	EXPECT_EQ(lua.run("qv.PrintProfilerFrame(frame)"), "");
	ASSERT_EQ(reports.lines.size(), 2u);
	// rfind with position 0 matches at the start of the line only, so this is a prefix test. The
	// duration that follows differs from run to run.
	EXPECT_EQ(reports.lines[0].rfind("Profile for Frame " + std::to_string(frame.frame) + " (duration: ", 0), 0u)
	    << reports.lines[0];
	EXPECT_EQ(reports.lines[1].rfind("    Task a (2 section): total ", 0), 0u) << reports.lines[1];
}

TEST_F(Profiler, FramesCountTheirEndsAndAnEmptyOnePrintsItsFirstLineOnly) {
	EXPECT_EQ(lua.run("first = qv.EndProfilerFrame() second = qv.EndProfilerFrame()"), "");
	EXPECT_EQ(Frame("second").frame, Frame("first").frame + 1);
	EXPECT_EQ(Frame("second").start_time, 0);
	EXPECT_EQ(Frame("second").end_time, 0);
	Reports reports;
	EXPECT_EQ(lua.run("qv.PrintProfilerFrame(second)"), "");
	// Start and end are both 0 in an empty frame, so its duration is exactly 0 and the whole line
	// can be compared.
	EXPECT_EQ(reports.lines, std::vector<std::string>{"Profile for Frame " + std::to_string(Frame("second").frame) +
	                                                  " (duration: 0 ms)"});
}

TEST_F(Profiler, ACaptureEndsOpenSectionsInTheSnapshotOnly) {
	EXPECT_EQ(lua.run("open = qv.BeginProfilerSection('open') early = qv.CaptureProfilerFrame()"), "");
	// The section is still open, so its end here is the time of the capture, which the snapshot
	// also takes as the end of the frame.
	const qv::time_ns captured = Frame("early").sections.at(0).end;
	EXPECT_GE(captured, Frame("early").sections.at(0).start);
	EXPECT_GT(captured, 0);
	EXPECT_EQ(Frame("early").end_time, captured);
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_EQ(lua.run("qv.EndProfilerSection(open) late = qv.CaptureProfilerFrame()"), "");
	// The section really ends after a sleep of at least 2 ms, which is 2000000 ns, so its end lies
	// at least that far past the captured one.
	EXPECT_GE(Frame("late").sections.at(0).end, captured + 2000000);
	EXPECT_EQ(Frame("early").sections.at(0).end, captured) << "the earlier snapshot is a copy";

	// A box taken before the frame ends still prints the old frame.
	EXPECT_EQ(lua.run("qv.EndProfilerFrame() qv.BeginProfilerSection('next')"), "");
	Reports reports;
	EXPECT_EQ(lua.run("qv.PrintProfilerFrame(late)"), "");
	ASSERT_EQ(reports.lines.size(), 2u);
	EXPECT_EQ(reports.lines[1].rfind("    Task open (1 section): total ", 0), 0u) << reports.lines[1];
}

TEST_F(Profiler, IndicesThatNameNoSectionAreIgnored) {
	// Neither call raises an error: 1000000 is beyond the one section there is, and -1 passes the
	// argument check as an integer.
	EXPECT_EQ(lua.run("s = qv.BeginProfilerSection('s') qv.EndProfilerSection(1000000) qv.EndProfilerSection(-1)"
	                  " before = qv.CaptureProfilerFrame()"),
	          "");
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_EQ(lua.run("after = qv.CaptureProfilerFrame()"), "");
	// Had either bad index closed 's', both captures would show the same end. The 2 ms between
	// them must appear instead.
	ASSERT_EQ(Frame("after").sections.size(), 1u);
	// Still open: each capture ends it at its own time.
	EXPECT_GE(Frame("after").sections[0].end, Frame("before").sections.at(0).end + 2000000);
}

TEST_F(Profiler, ArgumentsAreCheckedBeforeTheProfilerIsReached) {
	// Each chunk runs by itself and a failure comes back as text starting with "error: ". Note
	// that 1.0 is refused for a size_t although its value is whole.
	const qv_test::Case cases[] = {
	    {"qv.BeginProfilerSection('a', 5)",
	     "error: incorrect type for argument 2 to function BeginProfilerSection, expected string section_details"},
	    {"qv.BeginProfilerSection(5)", "error: incorrect type for argument 1 to function BeginProfilerSection, expected string name"},
	    {"qv.BeginProfilerSection()", "error: incorrect number of arguments to function BeginProfilerSection"},
	    {"qv.BeginProfilerSection('a', '', '')", "error: incorrect number of arguments to function BeginProfilerSection"},
	    {"qv.EndProfilerSection(1.0)", "error: incorrect type for argument 1 to function EndProfilerSection, expected size_t section_idx"},
	    {"qv.EndProfilerSection()", "error: incorrect number of arguments to function EndProfilerSection"},
	    {"qv.EndProfilerFrame(1)", "error: incorrect number of arguments to function EndProfilerFrame"},
	    {"qv.CaptureProfilerFrame(nil)", "error: incorrect number of arguments to function CaptureProfilerFrame"},
	    {"qv.PrintProfilerFrame(5)",
	     "error: incorrect type for argument 1 to function PrintProfilerFrame, expected ProfilerFrame profiler_frame"},
	    {"qv.PrintProfilerFrame()", "error: incorrect number of arguments to function PrintProfilerFrame"},
	    // Opaque: no constructor, members, methods or debugger table; identity equality.
	    {"return pcall(qv.ProfilerFrame)", "false, attempt to call a table value"},
	    {"local f = qv.CaptureProfilerFrame() return f.frame, f.tasks, getmetatable(f).__debugger_extand, f == f,"
	     " f == qv.CaptureProfilerFrame()",
	     "nil, nil, nil, true, false"},
	};
	for (const qv_test::Case &c : cases)
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	// SetUp left the frame empty, so a section found here could come only from one of the refused
	// BeginProfilerSection calls.
	EXPECT_EQ(qv::CaptureProfilerFrame().sections.size(), 0u) << "a refused call records nothing";
}

} // namespace
