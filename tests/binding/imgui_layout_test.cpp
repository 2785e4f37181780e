// Dear ImGui windows, layout, style, columns and the ID stack as scripts call them, on the render fixture's Noop
// kit with the global context: what reaches Dear ImGui (read back from its context and its log), and the calls
// it would assert on, refused with the frame still ending cleanly.
#include "engine/render/imgui/imgui_context.h"
#include "foundation/log.h"
#include "imgui_scripts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

// Runs Lua snippets against Dear ImGui and compares what they return, or the error they raise,
// with the expected text. Setup starts the global context and leaves m, k, frame and window as Lua
// globals, which the later snippets rely on. frame runs a function between qv.ImGuiBeginFrame and
// qv.ImGuiEndFrame, and window adds one open window 'w' around it. Both pass results on through
// table.pack and r.n, so a nil among them is not lost. An error raised in the function skips the
// closing calls, so a test that checks the log afterwards first ends that frame itself.
struct ImGuiLayoutScripts : ImGuiTestScripts {
	void SetUp() override {
		ImGuiTestScripts::SetUp();
		expect({{"qv.ImGuiInit(16, qv.LoadProgramFromFile(shaders .. '/imgui'), "
		         "qv.LoadProgramFromFile(shaders .. '/imgui.vsb', shaders .. '/imgui_image.fsb')) "
		         "m, k = qv.ReadMouse('none'), qv.ReadKeyboard('none') "
		         "function frame(ui) qv.ImGuiBeginFrame(1280, 720, 16000000, m, k) local r = table.pack(ui()) "
		         "qv.ImGuiEndFrame() return table.unpack(r, 1, r.n) end "
		         "function window(ui) return frame(function() qv.ImGuiBegin('w') local r = table.pack(ui()) qv.ImGuiEnd() "
		         "return table.unpack(r, 1, r.n) end) end",
		         ""}});
		// Drops what initialisation logged, so a test's log checks see only lines its own scripts
		// caused.
		log.lines.clear();
	}
};

// The argument count picks the form of ImGuiBegin: a name alone gives one result, while name, open
// and flags give two, the second being the open state. Two arguments match neither form and are
// refused by count, before any type is looked at. In the centring case the fourth frame sets no
// size and relies on the 200 by 100 kept from the three before: the corner lands at 540, 310, and
// adding half the size gives 640, 360, the middle of 1280 by 720.
TEST_F(ImGuiLayoutScripts, WindowsAndTheirForms) {
	expect({{"return frame(function() local r = table.pack(qv.ImGuiBegin('a')) qv.ImGuiEnd() return r.n, r[1] end)",
	         "1, true"},
	        {"return frame(function() local r = table.pack(qv.ImGuiBegin('b', true, 0)) qv.ImGuiEnd() return r.n, r[2] end)",
	         "2, true"},
	        {"return frame(function() return qv.ImGuiBegin('c', true) end)",
	         "error: incorrect number of arguments to function ImGuiBegin"},
	        {"return frame(function() return qv.ImGuiSetNextWindowCollapsed(true) end)",
	         "error: incorrect number of arguments to function ImGuiSetNextWindowCollapsed"},
	        {"return frame(function() return qv.ImGuiBegin('d', 1, 0) end)",
	         "error: incorrect type for argument 2 to function ImGuiBegin, expected bool open"},
	        {"return frame(function() return qv.ImGuiSetNextWindowPos(qv.Vec2(), 1.0) end)",
	         "error: incorrect type for argument 2 to function ImGuiSetNextWindowPos, expected ImGuiCond condition"}});
	// Centred on the display once the window has its size.
	expect({{"for i = 1, 3 do frame(function() qv.ImGuiSetNextWindowPosCenter() qv.ImGuiSetNextWindowSize(qv.Vec2(200, 100)) "
	         "qv.ImGuiBegin('centred') qv.ImGuiEnd() end) end "
	         "return frame(function() qv.ImGuiSetNextWindowPosCenter() qv.ImGuiBegin('centred') "
	         "local p, s = qv.ImGuiGetWindowPos(), qv.ImGuiGetWindowSize() qv.ImGuiEnd() return p.x + s.x / 2, p.y + s.y / 2 end)",
	         "640.0, 360.0"},
	        {"return window(function() local a, b = qv.ImGuiGetWindowContentRegionMin(), qv.ImGuiGetWindowContentRegionMax() "
	         "return qv.ImGuiGetWindowContentRegionWidth() == b.x - a.x, qv.ImGuiGetContentRegionAvailWidth() == "
	         "qv.ImGuiGetContentRegionAvail().x end)",
	         "true, true"},
	        // Each Vec2 result is a new box: changing one changes nothing else.
	        {"return window(function() local a = qv.ImGuiGetCursorPos() local x = a.x a.x = 999 "
	         "local b = qv.ImGuiGetCursorPos() return rawequal(a, b), b.x == x end)",
	         "false, true"}});
}

// Pushing the number 7 and the string '7' must lead to the same ID, and IDs and packed colours
// must reach Lua as unsigned values: opaque white is 4294967295, all 32 bits set, not -1. The type
// errors depend on how many forms accept that argument count. With one argument ImGuiGetColorU32
// names both the index and the colour, with two only the index. ImGuiPushStyleVar has two forms
// that both start with an index, hence the repeated name in its message.
TEST_F(ImGuiLayoutScripts, IdsColoursAndStyleVariables) {
	expect({{"return window(function() qv.ImGuiPushID(7) local a = qv.ImGuiGetID('a') qv.ImGuiPopID() "
	         "qv.ImGuiPushID('7') local b = qv.ImGuiGetID('a') qv.ImGuiPopID() return a == b, a >= 0 end)",
	         "true, true"},
	        {"return window(function() return qv.ImGuiPushID({}) end)",
	         "error: incorrect type for argument 1 to function ImGuiPushID, expected const_char_ptr id or int id"},
	        {"return window(function() return qv.ImGuiGetColorU32(2) == qv.ImGuiGetColorU32(2, 1), "
	         "qv.ImGuiGetColorU32(qv.Color(1, 1, 1, 1)), qv.ImGuiGetColorU32(qv.ImGuiCol_ModalWindowDimBg) >= 0 end)",
	         "true, 4294967295, true"},
	        {"return window(function() return qv.ImGuiGetColorU32('x') end)",
	         "error: incorrect type for argument 1 to function ImGuiGetColorU32, expected ImGuiCol idx or Color color"},
	        {"return window(function() return qv.ImGuiGetColorU32('x', 1) end)",
	         "error: incorrect type for argument 1 to function ImGuiGetColorU32, expected ImGuiCol idx"},
	        {"return window(function() return qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_Alpha, true) end)",
	         "error: incorrect type for argument 2 to function ImGuiPushStyleVar, expected float value or Vec2 value"},
	        {"return window(function() return qv.ImGuiPushStyleVar('x', 1) end)",
	         "error: incorrect type for argument 1 to function ImGuiPushStyleVar, expected ImGuiStyleVar idx or "
	         "ImGuiStyleVar idx"}});
	// PlotLines (40 in the constants) is 1.86's colour 38; a numeric string takes the float form.
	expect({{"pcall(qv.ImGuiEndFrame)", ""}});
	// The last refused call above left its frame open, and ending it may log. Clearing here makes
	// the closing warning check cover only the frame that follows.
	log.lines.clear();
	expect({{"qv.ImGuiBeginFrame(1280, 720, 16000000, m, k) qv.ImGuiPushStyleColor(qv.ImGuiCol_PlotLines, "
	         "qv.Color(1, 0, 0, 1)) qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_Alpha, '0.5') "
	         "qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_ItemSpacing, qv.Vec2(3, 4))",
	         ""}});
	// The frame is left open between the two expect calls so that C++ can read the live style
	// while the pushed values are in force. After the pops these would be the previous values
	// again.
	const ImGuiStyle &style = ImGui::GetStyle();
	EXPECT_EQ(style.Colors[ImGuiCol_PlotLines].x, 1.f);
	EXPECT_EQ(style.Colors[ImGuiCol_PlotLines].y, 0.f);
	// Pushed as the string '0.5', so this shows that it was converted to a number and not refused.
	EXPECT_EQ(style.Alpha, 0.5f);
	EXPECT_EQ(style.ItemSpacing.x, 3.f);
	// The pops match the pushes exactly, two variables and one colour, so ending the frame has
	// nothing left over to recover.
	expect({{"qv.ImGuiPopStyleVar(2) qv.ImGuiPopStyleColor() qv.ImGuiEndFrame()", ""}});
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
}

// Each refused call raises its message; the frame it was in still ends cleanly, without recovery warnings.
TEST_F(ImGuiLayoutScripts, CallsDearImGuiWouldAssertOnAreRefused) {
	// Pops and ends are matched against the innermost open scope, not a running total: an ID
	// pushed before ImGuiBeginChild cannot be popped inside the child, nor an item width across
	// ImGuiBegin. Ranges follow from the state or the constants. Two columns allow widths 0 to 1
	// but offsets 0 to 2, as they have three edges, and -1 is accepted too. Condition 3 is refused
	// because it combines 1 and 2, where a single one is required. 1 << 24 and 1 << 26 fall within
	// the refused bits 23 to 28.
	const qv_test::Case cases[] = {
	    {"qv.ImGuiEnd()", "ImGuiEnd without a matching ImGuiBegin"},
	    {"qv.ImGuiBegin('w') qv.ImGuiEndChild()", "ImGuiEndChild without a matching ImGuiBeginChild"},
	    {"qv.ImGuiBegin('w') qv.ImGuiPushStyleColor(0, qv.Color()) qv.ImGuiEnd()",
	     "ImGuiEnd with ImGuiPushStyleColor still pushed inside"},
	    {"qv.ImGuiBegin('w') qv.ImGuiPushID('i') qv.ImGuiEnd()", "ImGuiEnd with ImGuiPushID still pushed inside"},
	    {"qv.ImGuiBegin('w') qv.ImGuiBeginGroup() qv.ImGuiEnd()", "ImGuiEnd without a matching ImGuiBegin"},
	    {"qv.ImGuiPushStyleColor(0, qv.Color()) qv.ImGuiPopStyleColor(2)",
	     "ImGuiPopStyleColor without a matching ImGuiPushStyleColor"},
	    {"qv.ImGuiBegin('w') qv.ImGuiPushID('p') qv.ImGuiBeginChild('c') qv.ImGuiPopID()",
	     "ImGuiPopID without a matching ImGuiPushID"},
	    {"qv.ImGuiPushItemWidth(3) qv.ImGuiBegin('w') qv.ImGuiPopItemWidth()",
	     "ImGuiPopItemWidth without a matching ImGuiPushItemWidth"},
	    {"qv.ImGuiPopTextWrapPos()", "ImGuiPopTextWrapPos without a matching ImGuiPushTextWrapPos"},
	    {"qv.ImGuiPopButtonRepeat()", "ImGuiPopButtonRepeat without a matching ImGuiPushButtonRepeat"},
	    {"qv.ImGuiPopFont()", "ImGuiPopFont without a matching ImGuiPushFont"},
	    {"qv.ImGuiEndGroup()", "ImGuiEndGroup without a matching ImGuiBeginGroup"},
	    {"qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_WindowPadding, 1)",
	     "incorrect value 2 for argument 1 to function ImGuiPushStyleVar, expected an ImGuiStyleVar of a float"},
	    {"qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_Alpha, qv.Vec2())",
	     "incorrect value 0 for argument 1 to function ImGuiPushStyleVar, expected an ImGuiStyleVar of a Vec2"},
	    {"qv.ImGuiPushStyleVar(25, 1)",
	     "incorrect value 25 for argument 1 to function ImGuiPushStyleVar, expected ImGuiStyleVar 0 to 24"},
	    {"qv.ImGuiPushStyleColor(39, qv.Color())",
	     "incorrect value 39 for argument 1 to function ImGuiPushStyleColor, expected ImGuiCol 0 to 37 or 40 to 54"},
	    {"qv.ImGuiGetColorU32(55)",
	     "incorrect value 55 for argument 1 to function ImGuiGetColorU32, expected ImGuiCol 0 to 37 or 40 to 54"},
	    {"qv.ImGuiSetNextWindowPos(qv.Vec2(), 3)",
	     "incorrect value 3 for argument 2 to function ImGuiSetNextWindowPos, expected ImGuiCond 0, 1, 2, 4 or 8"},
	    {"qv.ImGuiSetWindowSize('w', qv.Vec2(), 16)",
	     "incorrect value 16 for argument 3 to function ImGuiSetWindowSize, expected ImGuiCond 0, 1, 2, 4 or 8"},
	    {"qv.ImGuiBegin('w', true, 1 << 24)",
	     "incorrect value 16777216 for argument 3 to function ImGuiBegin, expected ImGuiWindowFlags without bits 23 "
	     "to 28"},
	    {"qv.ImGuiBeginChild('c', qv.Vec2(), false, 1 << 26)",
	     "incorrect value 67108864 for argument 4 to function ImGuiBeginChild, expected ImGuiWindowFlags without bits "
	     "23 to 28"},
	    {"qv.ImGuiColumns(0)", "incorrect value 0 for argument 1 to function ImGuiColumns, expected 1 to 1024"},
	    {"qv.ImGuiColumns(2) qv.ImGuiGetColumnWidth(2)",
	     "incorrect value 2 for argument 1 to function ImGuiGetColumnWidth, expected -1 to 1"},
	    {"qv.ImGuiColumns(2) qv.ImGuiGetColumnOffset(3)",
	     "incorrect value 3 for argument 1 to function ImGuiGetColumnOffset, expected -1 to 2"},
	    {"qv.ImGuiSetColumnWidth(0, 10)", "ImGuiSetColumnWidth without a matching ImGuiColumns"},
	    {"qv.ImGuiSetWindowFontScale(0)",
	     "incorrect value 0 for argument 1 to function ImGuiSetWindowFontScale, expected a finite number above 0"},
	    {"qv.ImGuiSetWindowFontScale(math.huge)",
	     "incorrect value inf for argument 1 to function ImGuiSetWindowFontScale, expected a finite number above 0"},
	    {"qv.ImGuiSetKeyboardFocusHere(-2)",
	     "incorrect value -2 for argument 1 to function ImGuiSetKeyboardFocusHere, expected -1 or more"},
	    {"qv.ImGuiSetScrollHereY(1.5)",
	     "incorrect value 1.5 for argument 1 to function ImGuiSetScrollHereY, expected a ratio from 0 to 1"},
	};
	// The opening call is passed separately from the case, so each script in the table starts
	// inside a frame but outside any window it does not begin itself.
	for (const qv_test::Case &c : cases)
		expect_refused("qv.ImGuiBeginFrame(1280, 720, 16000000, m, k)", c);
}

// A font fetched in one frame stays usable in later frames of the same context, and fetching it
// again gives an equal value. f2 is fetched between the begin and end calls that name ctx, so it
// belongs to that second context. The last push runs in a frame of the global context, where f2
// must be refused.
TEST_F(ImGuiLayoutScripts, FontsOfAnotherContextAreRefused) {
	expect({{"f = frame(qv.ImGuiGetFont) return f ~= nil, f == frame(qv.ImGuiGetFont)", "true, true"},
	        {"return frame(function() qv.ImGuiPushFont(f) qv.ImGuiPopFont() return qv.ImGuiGetFontSize() > 0 end)", "true"},
	        {"ctx = qv.ImGuiInitContext(16, qv.LoadProgramFromFile(shaders .. '/imgui'), "
	         "qv.LoadProgramFromFile(shaders .. '/imgui.vsb', shaders .. '/imgui_image.fsb')) "
	         "qv.ImGuiBeginFrame(ctx, 64, 64, 16000000, m, k) f2 = qv.ImGuiGetFont() qv.ImGuiEndFrame(ctx) "
	         "return frame(function() qv.ImGuiPushFont(f2) end)",
	         "error: incorrect value for argument 1 to function ImGuiPushFont, expected a font of the current context"}});
	// Fetches the C++ object behind the Lua global, since the test has to release the second
	// context itself.
	qv::DearImguiContext *context = global<qv::DearImguiContext>("ctx", gen_check_DearImguiContext, gen_to_c_DearImguiContext);
	// Shutdown takes the context by reference and so has to run before the delete. No script may
	// use ctx or f2 after this point.
	qv::ImGuiShutdown(*context);
	delete context;
}

// Indices count from 0, so one ImGuiNextColumn gives index 1. The width of column 0 is set before
// the offset of column 2 because Dear ImGui moves later edges along when a width changes, which
// would shift an offset set earlier. It stores offsets as fractions of the total width, so the
// results are rounded before comparing with 100 and 300. ImGuiColumns without arguments returns to
// a single column, as the final count shows.
TEST_F(ImGuiLayoutScripts, Columns) {
	expect({{"return frame(function() qv.ImGuiSetNextWindowSize(qv.Vec2(600, 400)) qv.ImGuiBegin('w') "
	         "local n0 = qv.ImGuiGetColumnsCount() qv.ImGuiColumns(3, 'c', false) local n = qv.ImGuiGetColumnsCount() "
	         "qv.ImGuiNextColumn() local i = qv.ImGuiGetColumnIndex() qv.ImGuiSetColumnWidth(0, 100) "
	         "qv.ImGuiSetColumnOffset(2, 300) local w, o = qv.ImGuiGetColumnWidth(0), qv.ImGuiGetColumnOffset(2) "
	         "qv.ImGuiColumns() local n1 = qv.ImGuiGetColumnsCount() qv.ImGuiEnd() "
	         "return n0, n, i, math.floor(w + 0.5), math.floor(o + 0.5), n1 end)",
	         "1, 3, 1, 100, 300, 1"}});
}

} // namespace
