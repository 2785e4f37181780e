// Windows and monitors as scripts see them through the module, on a real X server: the overload forms of the
// window makers, handles as integers (nil for none), the monitor and mode lists, and handles that are no live
// window or connected monitor answering as the null handle.
#include "binding/bind_Lua.h"
#include "engine/render/render_init.h"
#include "foundation/format.h"
#include "lua_harness.h"
#include "platform/glfw/glfw_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// CRC-32 of the type name, without its terminating null. push_box takes it as the tag in the box
// test below, so the spelling must match the type name exactly: one changed letter gives another
// tag.
uint32_t crc(const char *name) {
	return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(name), uInt(std::char_traits<char>::length(name))));
}

// Fixture for scripts that need a running window system. It adds a Lua state, with the module
// loaded as the global qv, to what WindowSystemTest sets up. Each test gets a new state, so the
// globals of one test never reach another.
struct WindowScripts : WindowSystemTest {
	qv_test::LuaState lua;
	// The base goes first, so the module is loaded after the window system's own setup. The log is
	// emptied last: lines written by either step would otherwise count in the test that requires
	// an empty log.
	void SetUp() override {
		WindowSystemTest::SetUp();
		lua.open("qv", luaopen_quorvel);
		log.lines.clear();
	}
	// Reverse of SetUp: the Lua state, with whatever handles and lists its globals still hold, is
	// closed before the base fixture is torn down.
	void TearDown() override {
		lua.close();
		WindowSystemTest::TearDown();
	}
	// Runs the cases in order in the one Lua state, so a global set by one chunk is there for the
	// later ones and rows can't be reordered freely. A mismatch is recorded with its chunk and the
	// remaining cases still run.
	void expect(std::initializer_list<qv_test::Case> cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
};

// What every window function answers for one handle, as one line.
const char *const window_answers = R"(
	function window_answers(h)
		local r = {}
		local function add(...)
			for i = 1, select('#', ...) do r[#r + 1] = tostring((select(i, ...))) end
		end
		add(qv.GetWindowClientSize(h))
		add(qv.GetWindowFrameBufferSize(h))
		add(qv.GetWindowTitle(h))
		add(qv.SetWindowClientSize(h, 10, 10), qv.SetWindowTitle(h, 'x'), qv.IsWindowOpen(h))
		add(qv.GetWindowHandle(h), qv.WindowHasFocus(h))
		local p, s = qv.GetWindowPos(h), qv.GetWindowContentScale(h)
		add(p.x, p.y, s.x, s.y, qv.SetWindowPos(h, qv.iVec2(1, 2)))
		add(qv.UpdateWindow(h), qv.DestroyWindow(h))
		return table.concat(r, ' ')
	end
	function monitor_answers(h)
		local rect, mm = qv.GetMonitorRect(h), qv.GetMonitorSizeMM(h)
		local ok, modes = qv.GetMonitorModes(h)
		return table.concat({tostring(qv.IsMonitorConnected(h)), tostring(qv.IsPrimaryMonitor(h)),
			'[' .. qv.GetMonitorName(h) .. ']', rect.sx, rect.sy, rect.ex, rect.ey, mm.x, mm.y, tostring(ok), #modes,
			tostring(qv.NewFullscreenWindow(h, 0)), tostring(qv.NewFullscreenWindow('t', h, 0, qv.MR_90))}, ' ')
	end
)";
// Results in the order of the add calls, joined by single spaces. The double space after the third
// false is the empty title between two separators. UpdateWindow and DestroyWindow are the two
// calls that answer true for a null handle, hence the ending.
const char *const null_window = "false 0 0 false 0 0 false  false false false nil false 0 0 0.0 0.0 false true true";
// The brackets around the name make an empty one visible as []. After it come four rectangle
// numbers, two sizes in millimetres, the false and zero length of the mode list, and nil from both
// forms of NewFullscreenWindow.
const char *const null_monitor = "false false [] 0 0 0 0 0 0 false 0 nil nil";

TEST_F(WindowScripts, NewWindowFollowsTheCommonForm) {
	// The forms are told apart by argument count and type. Two arguments fit only width and
	// height, so the error for 640.0 names int width alone; with three, the first may be a width
	// or a title, so the error for a table lists both. The float 1.5 is no int and becomes the
	// title "1.5". The global w is made by the first row and destroyed by the last.
	expect({
	    {"w = qv.NewWindow(640, 480) return math.type(w), qv.GetWindowTitle(w)", "integer, true, Quorvel"},
	    {"return qv.GetWindowClientSize(w)", "true, 640, 480"},
	    {"return qv.NewWindow(640, 480, nil)", "error: incorrect type for argument 3 to function NewWindow, expected int bpp"},
	    {"return qv.NewWindow(640.0, 480)",
	     "error: incorrect type for argument 1 to function NewWindow, expected int width"},
	    {"return qv.NewWindow({}, 640, 480)",
	     "error: incorrect type for argument 1 to function NewWindow, expected int width or const_char_ptr title"},
	    {"return qv.NewWindow('t', 64, 48, 32, 1.5)",
	     "error: incorrect type for argument 5 to function NewWindow, expected WindowVisibility visibility"},
	    {"return qv.NewWindow(640)", "error: incorrect number of arguments to function NewWindow"},
	    {"return qv.NewWindow('t', 64, 48, 32, 0, 0)", "error: incorrect number of arguments to function NewWindow"},
	    {"local t = qv.NewWindow(1.5, 640, 480) local ok, title = qv.GetWindowTitle(t) qv.DestroyWindow(t) "
	     "return ok, title",
	     "true, 1.5"},
	    // bpp is ignored; a visibility past the connected monitors gives no window.
	    {"local t = qv.NewWindow('h', 64, 48, 7, qv.WV_Hidden) local open = qv.IsWindowOpen(t) qv.DestroyWindow(t) "
	     "return open, qv.NewWindow(64, 48, 32, 4 + 1000)",
	     "true, nil"},
	    {"return qv.DestroyWindow(w), qv.IsWindowOpen(w)", "true, false"},
	});
}

TEST_F(WindowScripts, WindowFunctionsOnALiveWindow) {
	// The cases below all work on this one global w, and the title they start from is replaced by
	// the second row.
	lua.run("w = qv.NewWindow('first', 320, 200, 32, qv.WV_Hidden)");
	// A title is strict here: SetWindowTitle refuses the number 5, while NewWindow accepts 1.5 as
	// one. UpdateWindow(12345) answers true, so its result says nothing about whether a handle is
	// live; IsWindowOpen does.
	expect({
	    {"return qv.SetWindowTitle(w, 5)",
	     "error: incorrect type for argument 2 to function SetWindowTitle, expected string title"},
	    {"return qv.SetWindowTitle(w, 'second'), qv.GetWindowTitle(w)", "true, true, second"},
	    {"return qv.GetWindowTitle(w, 1)", "error: incorrect number of arguments to function GetWindowTitle"},
	    {"return qv.IsWindowOpen(w), qv.UpdateWindow(w), qv.UpdateWindow(12345), type(qv.WindowHasFocus(w))",
	     "true, true, true, boolean"},
	    {"local h = qv.GetWindowHandle(w) return math.type(h), h ~= 0", "integer, true"},
	    {"local ok, width, height = qv.GetWindowFrameBufferSize(w) return ok, width > 0, height > 0", "true, true, true"},
	    {"local s = qv.GetWindowContentScale(w) return getmetatable(s).__name, s.x > 0",
	     "Vec2, true"},
	    {"local p = qv.GetWindowPos(w) return getmetatable(p).__name, math.type(p.x), getmetatable(p).__gc",
	     "iVec2, integer, nil"},
	    {"return qv.SetWindowPos(w, qv.iVec2(5, 6)), qv.SetWindowClientSize(w, 300, 100)", "true, true"},
	    {"return qv.SetWindowPos(w, qv.Vec2(5, 6))",
	     "error: incorrect type for argument 2 to function SetWindowPos, expected iVec2 position"},
	    {"qv.ShowCursor() qv.HideCursor() qv.DisableCursor() return select('#', qv.ShowCursor())", "0"},
	    {"return qv.GetWindowHandle('w')",
	     "error: incorrect type for argument 1 to function GetWindowHandle, expected Window window"},
	});
}

// The null handle answers as the engine's functions answer it; any integer that is no live window (a destroyed
// window's among them, or a live monitor's) or no connected monitor (a window's among them) answers the same,
// and nothing reads through it.
TEST_F(WindowScripts, UnknownHandlesAnswerAsTheNullHandle) {
	// Defines the two global functions that the loops below call with each handle.
	lua.run(window_answers);
	// Both made first: a window made after the destroy may take the destroyed one's address.
	lua.run("live = qv.NewWindow('live', 64, 48, 32, qv.WV_Hidden) gone = qv.NewWindow('gone', 64, 48, 32, qv.WV_Hidden)");
	// The script's variable gone keeps its integer after the destroy, which makes it a stale
	// handle; monitor is a live handle of the other kind.
	lua.run("qv.DestroyWindow(gone) monitor = qv.GetMonitors()[1]");
	// Each string is pasted into the chunk as an expression. "live + 8" lies close to a real
	// handle, so a lookup must match exactly. The function also tries to retitle, resize and
	// destroy what it is given; the later check that live is open and still titled live shows that
	// none of it reached that window.
	for (const char *handle : {"0", "12345", "-8", "gone", "monitor", "live + 8"})
		EXPECT_EQ(lua.run(std::string("return window_answers(") + handle + ")"), null_window) << handle;
	for (const char *handle : {"0", "12345", "live", "monitor + 8"})
		EXPECT_EQ(lua.run(std::string("return monitor_answers(") + handle + ")"), null_monitor) << handle;
	// A destroyed window stays destroyed: destroying it again does nothing.
	EXPECT_EQ(lua.run("return qv.DestroyWindow(gone), qv.IsWindowOpen(live), qv.GetWindowTitle(live)"),
	          "true, true, true, live");
	// After shutdown no handle is live.
	EXPECT_EQ(lua.run("qv.WindowSystemShutdown() return qv.GetWindowTitle(live), qv.IsMonitorConnected(monitor)"),
	          "false, false");
	// The streamed front() is evaluated only when the expectation fails, which means the vector
	// has at least one line, so it is not called on an empty one.
	EXPECT_TRUE(log.lines.empty()) << log.lines.front().msg;
	// The script shut the window system down, so it is started again here and the fixture's
	// TearDown meets it running, as after the other tests.
	qv::WindowSystemInit();
}

// A box carrying the Window or Monitor tag stands for its object; one of another tag is refused by the check and
// converted to null.
TEST_F(WindowScripts, BoxesOfTheHandleTagsAreAccepted) {
	lua_State *L = lua.L;
	// This pointer is compared by address through the whole test, also after the window is
	// destroyed, when it must not be dereferenced.
	qv::Window *window = qv::NewWindow("boxed", 64, 48, 32, qv::WV_Hidden);
	ASSERT_NE(window, nullptr);
	// The boxes stay in Lua globals until TearDown closes the state, after this body has returned.
	// Static storage keeps the two class descriptors alive that long.
	static const qv::bind::Metatable window_class{"Window"}, monitor_class{"Monitor"};
	qv::bind::push_box(L, crc("Window"), window_class)->object = window;
	lua_setglobal(L, "boxed");
	// A window's address under the Monitor tag: the pointer would be a valid window, so only the
	// tag can be the reason for refusing it.
	qv::bind::push_box(L, crc("Monitor"), monitor_class)->object = window;
	lua_setglobal(L, "wrong");
	qv::Monitor *monitor = qv::GetMonitors().at(0);
	qv::bind::push_box(L, crc("Monitor"), monitor_class)->object = monitor;
	lua_setglobal(L, "monitor");
	expect({
	    {"return qv.GetWindowTitle(boxed)", "true, boxed"},
	    {"return qv.IsMonitorConnected(monitor), qv.MonitorList({monitor})[1] ~= nil", "true, true"},
	    {"return qv.GetWindowTitle(wrong)",
	     "error: incorrect type for argument 1 to function GetWindowTitle, expected Window window"},
	});
	// From here the converters are called directly, without the argument check that a script call
	// goes through first. The variable out starts as the window, so a null afterwards proves that
	// the converter wrote it.
	lua_getglobal(L, "wrong");
	void *out = window;
	gen_to_c_Window(L, -1, &out);
	EXPECT_EQ(out, nullptr);
	lua_getglobal(L, "boxed");
	gen_to_c_Window(L, -1, &out);
	EXPECT_EQ(out, window);
	// Pushing a window to Lua gives the plain integer of its address, not a box, even though the
	// pointer was just read from one.
	gen_from_c_Window(L, &out, qv::bind::Copy);
	EXPECT_EQ(lua_tointeger(L, -1), lua_Integer(reinterpret_cast<intptr_t>(window)));
	// The same integer read as a Monitor gives null: it is the address of a live window but of no
	// connected monitor.
	lua_pushinteger(L, lua_Integer(reinterpret_cast<intptr_t>(window)));
	gen_to_c_Monitor(L, -1, &out);
	EXPECT_EQ(out, nullptr);
	lua_settop(L, 0);
	// The address is pushed once more after the destroy. Converting it while the window lived
	// would have given the window back; now it must give null, and out is set to the window
	// beforehand so that an untouched variable would fail.
	qv::DestroyWindow(window);
	lua_pushinteger(L, lua_Integer(reinterpret_cast<intptr_t>(window)));
	out = window;
	gen_to_c_Window(L, -1, &out);
	EXPECT_EQ(out, nullptr);
	// The conversion back keeps the address 0 for null.
	void *null = nullptr;
	// lua_tointeger also returns 0 for a value that is no number, so the zero sum alone would pass
	// for two nils. The lua_isinteger check rules that out.
	gen_from_c_Window(L, &null, qv::bind::Copy);
	gen_from_c_Monitor(L, &null, qv::bind::Copy);
	EXPECT_EQ(lua_tointeger(L, -1) + lua_tointeger(L, -2), 0);
	EXPECT_TRUE(lua_isinteger(L, -1) && lua_isinteger(L, -2));
	lua_settop(L, 0);
}

TEST_F(WindowScripts, Monitors) {
	// Scripts index the mode list from 1, but NewFullscreenWindow takes a mode index from 0:
	// #modes is one past the end and gives nil, #modes - 1 is the last mode and opens. Each mode's
	// name must equal its size and frequency, as in "640x480 60Hz". The globals m and modes set by
	// early rows are used by the later ones.
	expect({
	    {"ms = qv.GetMonitors() m = ms[1] local primaries = 0 "
	     "for i = 1, #ms do primaries = primaries + (qv.IsPrimaryMonitor(ms[i]) and 1 or 0) end "
	     "return getmetatable(ms).__name, #ms > 0, primaries, math.type(m)",
	     "MonitorList, true, 1, integer"},
	    {"return qv.IsMonitorConnected(m), type(qv.GetMonitorName(m))", "true, string"},
	    {"local r = qv.GetMonitorRect(m) return getmetatable(r).__name, r.ex > r.sx, r.ey > r.sy", "IntRect, true, true"},
	    {"local mm = qv.GetMonitorSizeMM(m) return getmetatable(mm).__name, math.type(mm.x)", "iVec2, integer"},
	    {"ok, modes = qv.GetMonitorModes(m) local named = 0 for i = 1, #modes do local d = modes[i] "
	     "named = named + (d.name == string.format('%dx%d %dHz', d.rect.ex, d.rect.ey, d.frequency) and 1 or 0) end "
	     "return ok, getmetatable(modes).__name, #modes > 0, named == #modes, modes[1].rotation, "
	     "modes[1].supported_rotations",
	     "true, MonitorModeList, true, true, 1, 1"},
	    {"return qv.GetMonitorModes()", "error: incorrect number of arguments to function GetMonitorModes"},
	    {"return qv.NewFullscreenWindow({}, m, 0)",
	     "error: incorrect type for argument 1 to function NewFullscreenWindow, expected Monitor monitor or "
	     "const_char_ptr title"},
	    {"return qv.NewFullscreenWindow(m, 0, 1.5)",
	     "error: incorrect type for argument 3 to function NewFullscreenWindow, expected MonitorRotation rotation"},
	    {"return qv.NewFullscreenWindow(m)", "error: incorrect number of arguments to function NewFullscreenWindow"},
	    {"return qv.NewFullscreenWindow(m, #modes), qv.NewFullscreenWindow(m, -1), qv.NewFullscreenWindow('t', m, #modes)",
	     "nil, nil, nil"},
	    // A number that is not an integer is no Monitor: it is the title.
	    {"local f = qv.NewFullscreenWindow(1.5, m, 0, qv.MR_180 | 256) local ok, title = qv.GetWindowTitle(f) "
	     "qv.DestroyWindow(f) return math.type(f), ok, title",
	     "integer, true, 1.5"},
	    {"local f = qv.NewFullscreenWindow(m, #modes - 1) local open = qv.IsWindowOpen(f) qv.DestroyWindow(f) "
	     "return open",
	     "true"},
	});
}

TEST_F(WindowScripts, MonitorModesAreRecordsCopiedOutOfTheirList) {
	// Scripts read the rotations back as numbers: for the second mode MR_90 is 2 and MR_0 | MR_90
	// is 3.
	std::vector<qv::MonitorMode> modes = {{"640x480 60Hz", {0, 0, 640, 480}, 60, qv::MR_0, qv::MR_0},
	                                      {"800x600 75Hz", {0, 0, 800, 600}, 75, qv::MR_90, qv::MR_0 | qv::MR_90}};
	// The vector is a local of this body, while the Lua global modes lasts until TearDown closes
	// the state.
	gen_from_c_MonitorModeList(lua.L, &modes, qv::bind::Copy);
	lua_setglobal(lua.L, "modes");
	// m is a copy of the second element: setting m.rect.ex to 7 below leaves modes[2].rect.ex at
	// 800.
	lua.run("m = modes[2]");
	// Rotations are kept in eight bits, so 300 reads back as 300 - 256 = 44 and 257 as 1. A name
	// ends at its first null character, so 'a\0b' becomes 'a'. Each read of an element is a new
	// copy: changing a, taken from modes[1], affects neither b nor the list. Only assigning to an
	// index or push_back writes into the list, which is how m's rotation 44 and rect end 3 arrive
	// there.
	expect({
	    {"return m.name, m.frequency, m.rotation, m.supported_rotations, m.rect.ex", "800x600 75Hz, 75, 2, 3, 800"},
	    {"m.frequency = 60.0",
	     "error: incorrect type for argument 1 to set member frequency of MonitorMode, expected int frequency"},
	    {"m.name = 5", "error: incorrect type for argument 1 to set member name of MonitorMode, expected string name"},
	    {"m.rect = {}", "error: incorrect type for argument 1 to set member rect of MonitorMode, expected IntRect rect"},
	    {"m.rotation = 1.5",
	     "error: incorrect type for argument 1 to set member rotation of MonitorMode, expected MonitorRotation rotation"},
	    {"m.supported_rotations = true",
	     "error: incorrect type for argument 1 to set member supported_rotations of MonitorMode, expected uint8_t "
	     "supported_rotations"},
	    {"m.rotation = 300 m.supported_rotations = 257 return m.rotation, m.supported_rotations", "44, 1"},
	    {"m.name = 'a\\0b' m.rect.ex = 7 return m.name, m.rect.ex, modes[2].rect.ex, modes[2].name",
	     "a, 7, 800, 800x600 75Hz"},
	    {"m.rect = qv.IntRect(1, 2, 3, 4) return m.rect.sx, m.rect.ey", "1, 4"},
	    {"local a, b = modes[1], modes:at(0) a.frequency = 1 return a == b, b.frequency, modes[1].frequency",
	     "false, 60, 60"},
	    {"return qv.MonitorMode()", "error: attempt to call a table value (field 'MonitorMode')"},
	    {"local d = getmetatable(m).__debugger_extand(m) "
	     "return table.concat(d, ' '), d.name, d.frequency, d.rotation, d.supported_rotations, d.rect",
	     "name rect frequency rotation supported_rotations, a, 75, 44, 1, nil"},
	    {"modes[1] = m modes:push_back(m) return #modes, modes[1].rotation, modes[3].rect.ex", "3, 44, 3"},
	    {"modes[1] = 5", "error: invalid type in assignation, expected qv::MonitorMode"},
	    {"modes:push_back(1)",
	     "error: incorrect type for argument 1 to method push_back of MonitorModeList, expected MonitorMode v"},
	    {"return qv.MonitorModeList({1})",
	     "error: incorrect type for argument 1 to MonitorModeList constructor, expected LuaTableOfMonitorMode "
	     "sequence"},
	    {"local l = qv.MonitorModeList({modes[2], m}) return #l, l[1].name, #qv.MonitorModeList()",
	     "2, 800x600 75Hz, 0"},
	});
}

TEST_F(WindowScripts, MonitorListsHoldHandles) {
	// ints holds the same handles as plain Lua integers, and l is built from that table, so each
	// comparison below is between integers.
	lua.run("ms = qv.GetMonitors() ints = {} for i = 1, #ms do ints[i] = ms[i] end l = qv.MonitorList(ints)");
	// An integer that names no connected monitor is accepted by type and stored as null, which
	// reads back as nil: 0 in the constructor and 12345 in push_back alike. A string, a table or a
	// float is refused by type instead.
	expect({
	    {"return #l == #ms, l:at(0) == ints[1], l[1] == ints[1], l[#l] == ints[#ints]", "true, true, true, true"},
	    {"local z = qv.MonitorList({0, ints[1]}) return z[1], z:at(0), z[2] == ints[1]", "nil, nil, true"},
	    {"l:push_back(12345) return l[#l]", "nil"},
	    {"l:push_back('x')", "error: incorrect type for argument 1 to method push_back of MonitorList, expected Monitor v"},
	    {"l[1] = {}", "error: invalid type in assignation, expected qv::Monitor *"},
	    {"return qv.MonitorList({1.5})",
	     "error: incorrect type for argument 1 to MonitorList constructor, expected LuaTableOfMonitor sequence"},
	});
	// To a plain sequence, a null element is the address 0.
	std::vector<qv::Monitor *> held = {qv::GetMonitors().at(0), nullptr};
	// With nil for the null element the Lua table would stop at length 1; the 0 keeps its place in
	// the sequence.
	gen_from_c_LuaTableOfMonitor(lua.L, &held, qv::bind::Copy);
	lua_setglobal(lua.L, "seq");
	EXPECT_EQ(lua.run("return seq[1] == ints[1], seq[2]"), "true, 0");
}

// Every entry that hands a script's width or height to the window system: a size GLFW asserts on or X refuses
// gives the entry's failure result, nothing is opened or started. Integers reach the engine's int wrapped to 32
// bits: 2^31 is INT_MIN and 2^40 is 0.
TEST_F(WindowScripts, SizesTheWindowSystemCannotTakeGiveTheFailureResult) {
	int opened = 0;
	// The handler captures the local counter by reference, so it has to be disconnected before
	// this body ends.
	const auto on_new = qv::new_window_signal.Connect([&](const qv::Window *) { ++opened; });
	lua.run("live = qv.NewWindow(64, 48, 32, qv.WV_Hidden)");
	// Starts the count after the live window was made, so that only windows from the calls below
	// can raise it.
	opened = 0;
	// %1 stands for the width and %2 for the height; the failure is the text that the script's
	// result must give.
	const struct {
		const char *call, *failure;
	} entries[] = {
	    {"qv.NewWindow(%1, %2)", "nil"},
	    {"qv.NewWindow(%1, %2, 32, qv.WV_Hidden)", "nil"},
	    {"qv.NewWindow('t', %1, %2)", "nil"},
	    {"qv.RenderInit(%1, %2, 0)", "nil"},
	    {"qv.RenderInit(%1, %2, qv.RT_Noop, 0, 85, 0)", "nil"},
	    {"qv.RenderInit('t', %1, %2, 0)", "nil"},
	    {"qv.RenderInit('t', %1, %2, qv.RT_Noop, 0, 85, 0)", "nil"},
	    {"qv.SetWindowClientSize(live, %1, %2)", "false"},
	};
	// Each bad size is tried once as width and once as height, with a valid 100 for the other, so
	// a failure can be traced to one dimension. For -1 the first call becomes qv.NewWindow(-1,
	// 100) and then qv.NewWindow(100, -1).
	for (const auto &entry : entries)
		for (const char *size : {"-1", "1 << 31", "1 << 40"})
			for (const bool as_width : {true, false}) {
				const std::string chunk =
				    "return " + qv::format(entry.call).arg(as_width ? size : "100").arg(as_width ? "100" : size).text;
				EXPECT_EQ(lua.run(chunk), entry.failure) << chunk;
			}
	// 33 x 2147483647 became a size of 0 inside GLFW, whose X window the server refused.
	EXPECT_EQ(lua.run("return qv.RenderInit(0, 33, 2147483647, 0, 0, 255, 3)"), "nil");
	EXPECT_EQ(opened, 0);
	EXPECT_FALSE(qv::IsRenderUp());
	// The live window went through six refused resizes, three sizes in two positions, and must
	// still have the size it was made with.
	EXPECT_EQ(lua.run("qv.UpdateWindow(live) return qv.GetWindowClientSize(live)"), "true, 64, 48");
	qv::new_window_signal.Disconnect(on_new);
	lua.run("qv.DestroyWindow(live)");
}

TEST_F(WindowScripts, NoWindowInFocusIsNil) {
	EXPECT_EQ(lua.run("return qv.GetWindowInFocus()"), "nil");
	// Integers pass the argument check whatever their value, and the call itself answers nil. The
	// string in the next expectation is stopped by the check and raises an error.
	EXPECT_EQ(lua.run("return qv.NewWindowFrom(0), qv.NewWindowFrom(12345), qv.NewWindowFrom(-1)"), "nil, nil, nil");
	EXPECT_EQ(lua.run("return qv.NewWindowFrom('x')"),
	          "error: incorrect type for argument 1 to function NewWindowFrom, expected VoidPointer handle");
}

// A plain TEST without the window fixture, since the point is calling the module before
// WindowSystemInit.
TEST(WindowScriptsBeforeStart, WindowsAreNilAndTheMissingStartIsLogged) {
	qv_test::LuaState lua;
	lua.open("qv", luaopen_quorvel);
	LogCapture log;
	EXPECT_EQ(lua.run("return qv.NewWindow(64, 48), qv.GetWindowInFocus(), qv.IsMonitorConnected(12345)"),
	          "nil, nil, false");
	EXPECT_TRUE(log.Has(qv::LL_Error, "WindowSystemInit() was not called!"));
}

} // namespace
