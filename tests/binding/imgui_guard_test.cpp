// The guard that keeps scripts' Dear ImGui calls from the assertions of Debian's Dear ImGui 1.86, on the render
// fixture's Noop kit with the global context: calls and call orders that aborted the process, each refused with
// the frame still ending cleanly or made to run, the scene explorer outside a frame, and a seeded run of random
// calls in and out of frames and windows that has to end without an abort.
#include "engine/render/imgui/imgui_context.h"
#include "engine/render/texture.h"
#include "foundation/log.h"
#include "imgui_scripts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct ImGuiGuardScripts : ImGuiTestScripts {
	void SetUp() override {
		ImGuiTestScripts::SetUp();
		// begin() opens the window "w" with its list in dl; nf() a frame without a window.
		expect({{"function programs() return qv.LoadProgramFromFile(shaders .. '/imgui'), "
		         "qv.LoadProgramFromFile(shaders .. '/imgui.vsb', shaders .. '/imgui_image.fsb') end "
		         "qv.ImGuiInit(16, programs()) tex = qv.CreateTexture(4, 4, 'img', 0) red = 0xFF0000FF "
		         "m, k = qv.ReadMouse('test'), qv.ReadKeyboard('test') "
		         "function nf() qv.ImGuiBeginFrame(1280, 720, 16000000, m, k) end "
		         "function begin() nf() qv.ImGuiSetNextWindowPos(qv.Vec2(0, 0)) "
		         "qv.ImGuiSetNextWindowSize(qv.Vec2(600, 600)) qv.ImGuiBegin('w') dl = qv.ImGuiGetWindowDrawList() end "
		         "function finish() qv.ImGuiEnd() qv.ImGuiEndFrame() end",
		         ""}});
		log.lines.clear();
	}
	void TearDown() override {
		if (qv::DearImguiContext *context =
		        global<qv::DearImguiContext>("ctx", gen_check_DearImguiContext, gen_to_c_DearImguiContext)) {
			qv::ImGuiShutdown(*context);
			delete context;
		}
		ImGuiTestScripts::TearDown();
	}

	// The window "w" of the last frame's draw data.
	static const ImDrawList *window_list() {
		const ImDrawData *data = ImGui::GetDrawData();
		for (int l = 0; data && l < data->CmdListsCount; ++l)
			if (data->CmdLists[l]->_OwnerName && std::string(data->CmdLists[l]->_OwnerName) == "w")
				return data->CmdLists[l];
		return nullptr;
	}
};

struct Refused {
	std::string chunk, message;
};

// Each of these aborted the process; now it raises its message, and the frame it was in ends cleanly.
TEST_F(ImGuiGuardScripts, CallsThatAbortedAreRefused) {
	const char *const empty_label =
	    "incorrect value \"\" for argument 1 to function %s, expected a label that gives the item an ID of its own (an "
	    "empty one needs an ImGuiPushID scope)";
	const auto no_id = [&](const char *function) {
		char text[256];
		std::snprintf(text, sizeof(text), empty_label, function);
		return std::string(text);
	};
	const auto window_name = [](const char *name, const char *function, int argument = 1) {
		return std::string("incorrect value \"") + name + "\" for argument " + std::to_string(argument) +
		       " to function " + function + ", expected a window name that is not empty nor taken by a window of another kind";
	};
	const std::string corner_flags = "expected ImDrawFlags without bits 0 to 3, or a legacy corner set 1 to 15 or -1";
	const std::string sides = "expected a corner at a distance from the first that is a number";
	// A child's name no window took yet.
	char child_name[64];
	std::snprintf(child_name, sizeof(child_name), "w/fresh_%08X", ImHashStr("fresh", 0, ImHashStr("w")));
	const std::string fresh_child = std::string("qv.ImGuiEnd() qv.ImGuiBegin('") + child_name +
	                                "') qv.ImGuiEnd() qv.ImGuiBegin('w') qv.ImGuiBeginChild('fresh')";
	const std::string fresh_refused =
	    std::string("ImGuiBeginChild on the window '") + child_name + "', begun in this frame as a window of its own";
	const std::vector<Refused> cases = {
	    // A menu bar begun inside its own window's bar, or inside the main menu bar.
	    {"qv.ImGuiBegin('bar', true, qv.ImGuiWindowFlags_MenuBar) qv.ImGuiBeginMenuBar() qv.ImGuiBeginMenuBar()",
	     "ImGuiBeginMenuBar inside the menu bar of its window"},
	    {"qv.ImGuiBeginMainMenuBar() qv.ImGuiBeginMenuBar()", "ImGuiBeginMenuBar inside the menu bar of its window"},
	    {"qv.ImGuiBeginMainMenuBar() qv.ImGuiBeginMenu('File') qv.ImGuiBeginMainMenuBar()",
	     "ImGuiBeginMainMenuBar inside the main menu bar"},
	    // A flag bit the constants do not export (1.86's internal custom preview).
	    {"qv.ImGuiBeginCombo('c', 'preview', 1 << 20)",
	     "incorrect value 1048576 for argument 3 to function ImGuiBeginCombo, expected ImGuiComboFlags of bits 0 to 6"},
	    // Legacy corner bits mixed with new ones.
	    {"dl:AddRect(qv.Vec2(1, 1), qv.Vec2(50, 50), red, 4, 17, 1)",
	     "incorrect value 17 for argument 5 to method AddRect of ImDrawList, " + corner_flags},
	    {"dl:AddRectFilled(qv.Vec2(1, 1), qv.Vec2(50, 50), red, 4, -46)",
	     "incorrect value -46 for argument 5 to method AddRectFilled of ImDrawList, " + corner_flags},
	    {"dl:PathRect(qv.Vec2(1, 1), qv.Vec2(50, 50), 4, 17)",
	     "incorrect value 17 for argument 4 to method PathRect of ImDrawList, " + corner_flags},
	    {"dl:AddImageRounded(tex, qv.Vec2(1, 1), qv.Vec2(50, 50), qv.Vec2(), qv.Vec2(1, 1), red, 4, 18)",
	     "incorrect value 18 for argument 8 to method AddImageRounded of ImDrawList, " + corner_flags},
	    // A rounded rectangle with a side that is no number: the other side became the corners' radius.
	    {"dl:AddRect(qv.Vec2(-math.huge, 0), qv.Vec2(0 / 0, 1e38), red)",
	     "incorrect value (-nan, 1e+38) for argument 2 to method AddRect of ImDrawList, " + sides},
	    {"dl:AddImageRounded(tex, qv.Vec2(math.huge, 0), qv.Vec2(math.huge, 5), qv.Vec2(), qv.Vec2(1, 1), red, 2)",
	     "incorrect value (inf, 5) for argument 3 to method AddImageRounded of ImDrawList, " + sides},
	    // Items whose label gives them the window's own ID.
	    {"qv.ImGuiButton('')", no_id("ImGuiButton")},
	    {"qv.ImGuiCombo('', 0, {'a'})", no_id("ImGuiCombo")},
	    {"qv.ImGuiSelectable('')", no_id("ImGuiSelectable")},
	    {"qv.ImGuiInputInt('', 1)", no_id("ImGuiInputInt")},
	    {"qv.ImGuiBeginChild('') qv.ImGuiButton('x') qv.ImGuiEndChild()", no_id("ImGuiBeginChild")},
	    {"qv.ImGuiListBox('', 0, {'a', 'b'})", no_id("ImGuiListBox")},
	    {"qv.ImGuiOpenPopup('p') qv.ImGuiBeginPopup('p') qv.ImGuiMenuItem('')", no_id("ImGuiMenuItem")},
	    {"qv.ImGuiTreeNode('')", no_id("ImGuiTreeNode")},
	    {"qv.ImGuiInvisibleButton('b', qv.Vec2(0, 10))",
	     "incorrect value (0, 10) for argument 2 to function ImGuiInvisibleButton, expected a size without a zero "
	     "component"},
	    // Window names: empty, Dear ImGui's own, a child's, a modal's, a plain window's begun in this frame.
	    {"qv.ImGuiBegin('')", window_name("", "ImGuiBegin")},
	    {"qv.ImGuiOpenPopup('') qv.ImGuiBeginPopupModal('')", window_name("", "ImGuiBeginPopupModal")},
	    {"qv.ImGuiBegin('##Tooltip_00') qv.ImGuiBeginTooltip() qv.ImGuiEndTooltip()",
	     window_name("##Tooltip_00", "ImGuiBegin")},
	    {"qv.ImGuiBeginChild('c') qv.ImGuiBegin('w/c_F51CCD2C') qv.ImGuiEnd()",
	     window_name("w/c_F51CCD2C", "ImGuiBegin")},
	    {fresh_child, fresh_refused},
	    {"qv.ImGuiBegin('m') qv.ImGuiEnd() qv.ImGuiOpenPopup('m') qv.ImGuiBeginPopupModal('m')",
	     window_name("m", "ImGuiBeginPopupModal")},
	    {"qv.ImGuiOpenPopup('m') qv.ImGuiBeginPopupModal('m') qv.ImGuiBegin('m')", window_name("m", "ImGuiBegin")},
	    {"qv.DebugSceneExplorer(qv.Scene(), '')", window_name("", "DebugSceneExplorer", 2)},
	    // Clip rectangles no clip test passes, or that merge with a modal's dimmed background.
	    {"dl:AddLine(qv.Vec2(1, 1), qv.Vec2(2, 2), red) dl:PushClipRect(qv.Vec2(0 / 0, 0), qv.Vec2(5, 5))",
	     "incorrect value (-nan, 0) for argument 1 to method PushClipRect of ImDrawList, expected a corner without "
	     "NaN"},
	    {"qv.ImGuiText('x') qv.ImGuiPushClipRect(qv.Vec2(), qv.Vec2(5, 0 / 0), false)",
	     "incorrect value (5, -nan) for argument 2 to function ImGuiPushClipRect, expected a corner without NaN"},
	    {"qv.ImGuiOpenPopup('m') qv.ImGuiBeginPopupModal('m') qv.ImGuiPushClipRect(qv.Vec2(-1, -1), qv.Vec2(1281, "
	     "721), "
	     "false)",
	     "ImGuiPushClipRect with the display's rectangle grown by a pixel, which Dear ImGui keeps for modal "
	     "backgrounds"},
	    {"qv.ImGuiOpenPopup('m') qv.ImGuiBeginPopupModal('m') "
	     "qv.ImGuiGetWindowDrawList():PushClipRect(qv.Vec2(-1, -1), qv.Vec2(1281, 721))",
	     "PushClipRect of ImDrawList with the display's rectangle grown by a pixel, which Dear ImGui keeps for modal "
	     "backgrounds"},
	    // Style values a window's corners or scrollbars are drawn from.
	    {"qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_WindowRounding, 1e10) qv.ImGuiBegin('r')",
	     "incorrect value 1e+10 for argument 2 to function ImGuiPushStyleVar, expected a number from -1e6 to 1e6"},
	    {"qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_FrameRounding, 0 / 0)",
	     "incorrect value -nan for argument 2 to function ImGuiPushStyleVar, expected a number from -1e6 to 1e6"},
	    {"qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_WindowPadding, qv.Vec2(1, 0 / 0)) qv.ImGuiBeginTooltip()",
	     "incorrect value (1, -nan) for argument 2 to function ImGuiPushStyleVar, expected components from -1e6 to "
	     "1e6"},
	    {"qv.ImGuiPushStyleVar(18, 0) qv.ImGuiBeginChild('c', qv.Vec2(100, 100), false, "
	     "qv.ImGuiWindowFlags_AlwaysVerticalScrollbar)",
	     "incorrect value 0 for argument 2 to function ImGuiPushStyleVar, expected a scrollbar size above 0"},
	    {"qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_ItemSpacing, qv.Vec2(0, -16)) qv.ImGuiListBox('l', 0, {'a', 'b'})",
	     "ImGuiListBox with an item spacing of -16 that leaves its rows no height"},
	    // The box's rows take the font of the window it is in, which a child's scale of its parent's does not grow.
	    {"qv.ImGuiSetWindowFontScale(2) qv.ImGuiBeginChild('c') "
	     "qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_ItemSpacing, qv.Vec2(0, -20)) qv.ImGuiListBox('l', 0, {'a'})",
	     "ImGuiListBox with an item spacing of -20 that leaves its rows no height"},
	    // Layout values that leave an active item's rectangle no number.
	    {"qv.ImGuiColorButton('c', qv.Color(), 0, qv.Vec2(0.5, 0 / 0))",
	     "incorrect value (0.5, -nan) for argument 4 to function ImGuiColorButton, expected components from -1e9 to "
	     "1e9"},
	    {"qv.ImGuiSetCursorScreenPos(qv.Vec2(math.huge, 0))",
	     "incorrect value (inf, 0) for argument 1 to function ImGuiSetCursorScreenPos, expected components from -1e9 "
	     "to "
	     "1e9"},
	    {"qv.ImGuiPushItemWidth(0 / 0)",
	     "incorrect value -nan for argument 1 to function ImGuiPushItemWidth, expected a number from -1e9 to 1e9"},
	    {"qv.ImGuiSetWindowFontScale(1e38)",
	     "incorrect value 1e+38 for argument 1 to function ImGuiSetWindowFontScale, expected at most 1e6"},
	    {"qv.ImGuiIsItemHovered(8)",
	     "incorrect value 8 for argument 1 to function ImGuiIsItemHovered, expected ImGuiHoveredFlags without bit 3"},
	    // Valid neighbours pass: an empty label inside an ID scope, a name that only looks like a child's.
	    {"qv.ImGuiPushID('x') qv.ImGuiButton('') qv.ImGuiPopID() qv.ImGuiBeginChild('c') qv.ImGuiEndChild() "
	     "qv.ImGuiBegin('w/c_F51CCD2C###own') qv.ImGuiEnd() "
	     "dl:AddRect(qv.Vec2(1, 1), qv.Vec2(50, 50), red, 4, 5) dl:AddRect(qv.Vec2(1, 1), qv.Vec2(50, 50), red, 4, -1) "
	     // Unrounded, a filled rectangle is drawn plain: its corner flags and sides reach nothing that checks them.
	     "dl:AddRectFilled(qv.Vec2(1, 1), qv.Vec2(50, 50), red, 0, -46) "
	     "dl:AddRectFilled(qv.Vec2(0 / 0, 1), qv.Vec2(50, 50), red) "
	     "qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_FrameRounding, -3) qv.ImGuiPopStyleVar()",
	     ""},
	};
	for (const Refused &c : cases)
		expect_refused("begin()", {c.chunk.c_str(), c.message.c_str()});
}

// Each of these aborted the process too; now Dear ImGui runs them, and the frame ends cleanly.
TEST_F(ImGuiGuardScripts, CallsThatAbortedRun) {
	for (const char *chunk : {
	         // Roundings and radii under a millionth of a pixel divided by zero.
	         "dl:PathRect(qv.Vec2(1, 1), qv.Vec2(50, 50), 1e-45, 1) dl:PathFillConvex(red)",
	         "dl:AddRect(qv.Vec2(1, 1), qv.Vec2(50, 50), red, 1e-45)",
	         "dl:AddCircle(qv.Vec2(100, 100), 0.50000006, red) dl:AddCircleFilled(qv.Vec2(100, 100), 1e-7, red)",
	         "dl:PathArcTo(qv.Vec2(100, 100), 1e-7, 0, 3) dl:PathArcToFast(qv.Vec2(9, 9), 1e-7, 0, 3) "
	         "dl:PathStroke(red, false)",
	         "qv.ImGuiPushStyleVar(qv.ImGuiStyleVar_FrameRounding, 1e-30) qv.ImGuiButton('b') qv.ImGuiPopStyleVar()",
	         // A tooltip begun inside itself with an ID pushed in the first, all left open.
	         "qv.ImGuiBeginTooltip() qv.ImGuiPushID('7') qv.ImGuiBeginTooltip() qv.ImGuiTreePush('t')",
	         // A window appearing in the frame a modal first shows in, outside it.
	         "qv.ImGuiOpenPopup('m') if qv.ImGuiBeginPopupModal('m') then qv.ImGuiEndPopup() end qv.ImGuiBegin('new') "
	         "qv.ImGuiEnd() qv.ImGuiSetTooltip('t') qv.ImGuiBeginMainMenuBar()",
	         // Columns under a pixel wide have their clip rectangles inverted.
	         "qv.ImGuiColumns(1024) for i = 1, 1100 do qv.ImGuiNextColumn() qv.ImGuiText('b') end qv.ImGuiColumns(1)",
	     }) {
		SCOPED_TRACE(chunk);
		log.lines.clear();
		EXPECT_EQ(lua.run(std::string("begin() ") + chunk + " qv.ImGuiEndFrame()"), "");
		for (const std::string &w : logged(qv::LL_Warning))
			EXPECT_EQ(w.rfind("Recovered from missing", 0), 0u) << w;
		EXPECT_EQ(lua.run("begin() local pressed = qv.ImGuiButton('after') finish() return pressed"), "false");
	}
}

// A draw of more vertices than 16-bit indices reach is cut from its list, the window's other draws kept.
TEST_F(ImGuiGuardScripts, DrawsPastTheIndexRangeAreCut) {
	const auto red_vertices = [] {
		int count = 0;
		const ImDrawList *list = window_list();
		for (const ImDrawCmd &cmd : list->CmdBuffer)
			for (unsigned i = 0; i < cmd.ElemCount; ++i)
				count +=
				    list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i)])].col == 0xFF0000FF;
		return count;
	};
	// 20000 glyphs in sight, four vertices each, as the last draw of the list and as one among others.
	for (const char *after : {"", "dl:AddRectFilled(qv.Vec2(10, 10), qv.Vec2(20, 20), red)"}) {
		SCOPED_TRACE(after);
		log.lines.clear();
		EXPECT_EQ(
		    lua.run(std::string("begin() dl:AddRectFilled(qv.Vec2(30, 30), qv.Vec2(40, 40), red) "
		                        "dl:PushClipRect(qv.Vec2(-1e9, -1e9), qv.Vec2(1e9, 1e9)) "
		                        "dl:AddText(qv.Vec2(0, 0), 0xFF00FF00, string.rep('a', 20000)) dl:PopClipRect() ") +
		            after + " finish()"),
		    "");
		EXPECT_EQ(logged(qv::LL_Warning),
		          std::vector<std::string>{
		              "ImGui draw of 80000 vertices in 'w' is more than 16-bit indices reach and is cut"});
		ASSERT_NE(window_list(), nullptr);
		EXPECT_EQ(red_vertices(), *after ? 12 : 6);
	}
	// The same text clipped to the window draws.
	log.lines.clear();
	EXPECT_EQ(lua.run("begin() dl:AddText(qv.Vec2(10, 100), red, string.rep('a', 20000)) finish()"), "");
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
	EXPECT_GT(red_vertices(), 0);
}

// A texture the script pushes on a list is that of its own draws there: Dear ImGui's text stays on the atlas.
TEST_F(ImGuiGuardScripts, ATexturePushedOnAListLeavesTextOnTheAtlas) {
	ASSERT_EQ(lua.run("begin() dl:PushTextureID(tex) dl:AddRectFilled(qv.Vec2(10, 10), qv.Vec2(20, 20), red) "
	                  "qv.ImGuiText('hello') dl:AddText(qv.Vec2(10, 100), 0xFF00FF00, 'text') dl:PopTextureID() "
	                  "dl:AddRectFilled(qv.Vec2(30, 30), qv.Vec2(40, 40), red) finish()"),
	          "");
	const qv::Texture *texture = global<qv::Texture>("tex", gen_check_Texture, gen_to_c_Texture);
	ASSERT_NE(texture, nullptr);
	const ImTextureID id = reinterpret_cast<ImTextureID>(intptr_t(texture->handle.idx) | 0x10000);
	const ImDrawList *list = window_list();
	ASSERT_NE(list, nullptr);
	int textured = 0, red_on_atlas = 0, green_on_atlas = 0;
	for (const ImDrawCmd &cmd : list->CmdBuffer)
		for (unsigned i = 0; i < cmd.ElemCount; ++i) {
			const ImU32 col = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i)])].col;
			if (cmd.TextureId == id)
				textured += col == 0xFF0000FF ? 1 : 1000;
			else {
				red_on_atlas += col == 0xFF0000FF;
				green_on_atlas += col == 0xFF00FF00;
			}
		}
	EXPECT_EQ(textured, 6);
	EXPECT_EQ(red_on_atlas, 6);
	EXPECT_GT(green_on_atlas, 0);
}

// Typed float fields and slider formats cost what they can show.
TEST_F(ImGuiGuardScripts, PrecisionsAreBounded) {
	EXPECT_EQ(lua.run("begin() local a = qv.ImGuiInputFloat('f', 0.5, 0, 0, 100000000) "
	                  "local b = qv.ImGuiInputVec2('v', qv.Vec2(), 2147483647) finish() return a, b"),
	          "false, false");
	// A long format shows its start.
	const std::string long_format = "incorrect value \"%f%f" + std::string(28, 'x') +
	                                "...\" for argument 5 to function ImGuiSliderFloat, expected a format of one float "
	                                "conversion";
	for (const qv_test::Case &c : std::vector<qv_test::Case>{
	         {"qv.ImGuiSliderFloat('s', 0.5, 0, 1, '%.100f')",
	          "incorrect value \"%.100f\" for argument 5 to function ImGuiSliderFloat, expected a format of one float "
	          "conversion"},
	         {"qv.ImGuiSliderInt('s', 0, 0, 1, '%999999999d')",
	          "incorrect value \"%999999999d\" for argument 5 to function ImGuiSliderInt, expected a format of one int "
	          "conversion"},
	         {"qv.ImGuiSliderInt('s', 0, 0, 1, '%------d')",
	          "incorrect value \"%------d\" for argument 5 to function ImGuiSliderInt, expected a format of one int "
	          "conversion"},
	         {"qv.ImGuiSliderFloat('s', 0.5, 0, 1, '%f%f' .. string.rep('x', 40))", long_format.c_str()},
	         {"qv.ImGuiSliderFloat('s', 0.5, 0, 1, '%-+ #099.99f') qv.ImGuiSliderInt('s', 0, 0, 1, '%-+ 099.99d')",
	          ""}})
		expect_refused("begin()", c);
}

// The module entries that reach Dear ImGui outside the guarded ImGui* functions refuse the calls they cannot run.
TEST_F(ImGuiGuardScripts, EntriesOutsideTheImGuiFunctionsAreRefusedOutsideAFrame) {
	const auto refused = [&] {
		expect({{"return qv.DebugSceneExplorer(scene, 'explorer')",
		         "error: DebugSceneExplorer called outside an ImGui frame"},
		        {"return qv.ImGuiRender()", "error: ImGuiRender called outside an ImGui frame"},
		        {"return kept:AddLine(qv.Vec2(), qv.Vec2(1, 1), red)",
		         "error: ImDrawList used outside the frame of its window"}});
	};
	expect({{"scene = qv.Scene() begin() kept = dl finish()", ""}});
	{
		SCOPED_TRACE("between frames of the global context");
		refused();
		expect({{"return qv.ImGuiEndFrame()", "error: ImGuiEndFrame called outside an ImGui frame"}});
	}
	{
		SCOPED_TRACE("between frames of a context of the script's own");
		expect({{"ctx = qv.ImGuiInitContext(16, programs())", ""}});
		refused();
		expect({{"return qv.ImGuiEndFrame(ctx)", "error: ImGuiEndFrame called outside an ImGui frame"}});
	}
	{
		SCOPED_TRACE("without a context");
		expect({{"qv.ImGuiShutdown()", ""}});
		qv::ImGuiShutdown(*global<qv::DearImguiContext>("ctx", gen_check_DearImguiContext, gen_to_c_DearImguiContext));
		ImGui::SetCurrentContext(nullptr);
		refused();
		expect({{"return qv.ImGuiNewFrame()", "error: ImGuiNewFrame called without an ImGui context"}});
	}
}

TEST_F(ImGuiGuardScripts, TheSceneExplorerDrawsInAFrame) {
	expect({{"scene = qv.Scene() scene:CreateNode('root') begin() qv.DebugSceneExplorer(scene, 'explorer') "
	         "qv.DebugSceneExplorer(scene, 'w') finish()",
	         ""}});
	const ImGuiWindow *window = ImGui::FindWindowByName("explorer");
	ASSERT_NE(window, nullptr);
	EXPECT_TRUE(window->Active);
}

// A run of random calls, seeded, in and out of frames, windows and the scopes they open, with arguments drawn
// from values Dear ImGui asserts on next to plain ones, two contexts interleaved and the mouse moving and
// clicking: whatever a call raises, the process goes on, and a clean frame runs at the end.
TEST_F(ImGuiGuardScripts, RandomCallSequencesEndWithoutAnAbort) {
	const std::vector<std::string> strings = {"''",
	                                          "'a'",
	                                          "'b'",
	                                          "'##x'",
	                                          "'###y'",
	                                          "'%s'",
	                                          "'%d'",
	                                          "'%.2f'",
	                                          "'%.100f'",
	                                          "'100%'",
	                                          "'w'",
	                                          "'m'",
	                                          "'p'",
	                                          "'##Tooltip_00'",
	                                          "'##Popup_x'",
	                                          "'##MainMenuBar'",
	                                          "'w/c_F51CCD2C'",
	                                          "string.rep('a', 3000)"};
	const std::vector<std::string> ints = {
	    "0",   "1",       "-1",         "2",           "3",     "5",    "7",    "8", "17", "-46", "255",
	    "256", "1 << 20", "2147483647", "-2147483648", "65536", "1024", "4095", "9", "12", "14",  "18"};
	const std::vector<std::string> floats = {"0",          "1",     "-1",  "0.5",  "2",     "1e-45", "1e-7",
	                                         "0.50000006", "30",    "1e6", "1e10", "-1e10", "1e38",  "math.huge",
	                                         "-math.huge", "0 / 0", "100", "600",  "-20",   "-100"};
	const std::vector<std::string> calls = {
	    // Windows, layout, style and IDs.
	    "qv.ImGuiBegin($s)",
	    "qv.ImGuiBegin($s, $b, $i)",
	    "qv.ImGuiEnd()",
	    "qv.ImGuiBeginChild($s, $v, $b, $i)",
	    "qv.ImGuiEndChild()",
	    "qv.ImGuiSetNextWindowPos($v, $i)",
	    "qv.ImGuiSetNextWindowSize($v, $i)",
	    "qv.ImGuiSetNextWindowContentSize($v)",
	    "qv.ImGuiSetNextWindowCollapsed($b, $i)",
	    "qv.ImGuiSetNextWindowFocus()",
	    "qv.ImGuiSetWindowFontScale($f)",
	    "qv.ImGuiSetWindowPos($s, $v, $i)",
	    "qv.ImGuiSetWindowSize($s, $v, $i)",
	    "qv.ImGuiSetWindowCollapsed($s, $b, $i)",
	    "qv.ImGuiSetWindowFocus($s)",
	    "qv.ImGuiSetScrollX($f)",
	    "qv.ImGuiSetScrollY($f)",
	    "qv.ImGuiSetScrollHereY($f)",
	    "qv.ImGuiSetKeyboardFocusHere($i)",
	    "qv.ImGuiPushFont(font)",
	    "qv.ImGuiPopFont()",
	    "qv.ImGuiPushStyleColor($i, qv.Color($f, $f, $f, $f))",
	    "qv.ImGuiPopStyleColor($i)",
	    "qv.ImGuiPushStyleVar($i, $f)",
	    "qv.ImGuiPushStyleVar($i, $v)",
	    "qv.ImGuiPopStyleVar($i)",
	    "qv.ImGuiPushItemWidth($f)",
	    "qv.ImGuiPopItemWidth()",
	    "qv.ImGuiPushTextWrapPos($f)",
	    "qv.ImGuiPopTextWrapPos()",
	    "qv.ImGuiPushAllowKeyboardFocus($b)",
	    "qv.ImGuiPopAllowKeyboardFocus()",
	    "qv.ImGuiPushButtonRepeat($b)",
	    "qv.ImGuiPopButtonRepeat()",
	    "qv.ImGuiSeparator()",
	    "qv.ImGuiSameLine($f, $f)",
	    "qv.ImGuiDummy($v)",
	    "qv.ImGuiIndent($f)",
	    "qv.ImGuiUnindent($f)",
	    "qv.ImGuiBeginGroup()",
	    "qv.ImGuiEndGroup()",
	    "qv.ImGuiSetCursorPos($v)",
	    "qv.ImGuiSetCursorScreenPos($v)",
	    "qv.ImGuiColumns($i, $s, $b)",
	    "qv.ImGuiNextColumn()",
	    "qv.ImGuiSetColumnWidth($i, $f)",
	    "qv.ImGuiSetColumnOffset($i, $f)",
	    "qv.ImGuiGetColumnWidth($i)",
	    "qv.ImGuiPushID($s)",
	    "qv.ImGuiPushID($i)",
	    "qv.ImGuiPopID()",
	    // Widgets.
	    "qv.ImGuiText($s)",
	    "qv.ImGuiTextWrapped($s)",
	    "qv.ImGuiLabelText($s, $s)",
	    "qv.ImGuiBulletText($s)",
	    "qv.ImGuiButton($s, $v)",
	    "qv.ImGuiSmallButton($s)",
	    "qv.ImGuiInvisibleButton($s, $v)",
	    "qv.ImGuiImage(tex, $v)",
	    "qv.ImGuiImageButton(tex, $v)",
	    "qv.ImGuiInputText($s, $s, $i, $i)",
	    "qv.ImGuiCheckbox($s, $b)",
	    "qv.ImGuiRadioButton($s, $i, $i)",
	    "qv.ImGuiBeginCombo($s, $s, $i)",
	    "qv.ImGuiEndCombo()",
	    "qv.ImGuiCombo($s, $i, {'a', 'b'}, $i)",
	    "qv.ImGuiColorButton($s, qv.Color(), $i, $v)",
	    "qv.ImGuiColorEdit($s, qv.Color(), $i)",
	    "qv.ImGuiProgressBar($f, $v, $s)",
	    "qv.ImGuiDragFloat($s, $f, $f, $f, $f)",
	    "qv.ImGuiDragVec2($s, $v, $f)",
	    "qv.ImGuiInputInt($s, $i, $i, $i, $i)",
	    "qv.ImGuiInputFloat($s, $f, $f, $f, $i, $i)",
	    "qv.ImGuiInputVec2($s, $v, $i)",
	    "qv.ImGuiSliderInt($s, $i, $i, $i, $s)",
	    "qv.ImGuiSliderFloat($s, $f, $f, $f, $s)",
	    "qv.ImGuiSliderVec2($s, $v, $f, $f)",
	    "qv.ImGuiTreeNode($s)",
	    "qv.ImGuiTreeNodeEx($s, $i)",
	    "qv.ImGuiTreePush($s)",
	    "qv.ImGuiTreePop()",
	    "qv.ImGuiSetNextItemOpen($b, $i)",
	    "qv.ImGuiCollapsingHeader($s, $i)",
	    "qv.ImGuiCollapsingHeader($s, $b, $i)",
	    "qv.ImGuiSelectable($s, $b, $i, $v)",
	    "qv.ImGuiListBox($s, $i, {'a', 'b'}, $i)",
	    "qv.ImGuiSetTooltip($s)",
	    "qv.ImGuiBeginTooltip()",
	    "qv.ImGuiEndTooltip()",
	    "qv.ImGuiBeginMainMenuBar()",
	    "qv.ImGuiEndMainMenuBar()",
	    "qv.ImGuiBeginMenuBar()",
	    "qv.ImGuiEndMenuBar()",
	    "qv.ImGuiBeginMenu($s, $b)",
	    "qv.ImGuiEndMenu()",
	    "qv.ImGuiMenuItem($s, $s, $b, $b)",
	    "qv.ImGuiOpenPopup($s)",
	    "qv.ImGuiBeginPopup($s)",
	    "qv.ImGuiBeginPopupModal($s)",
	    "qv.ImGuiBeginPopupModal($s, $b, $i)",
	    "qv.ImGuiBeginPopupContextItem($s, $i)",
	    "qv.ImGuiBeginPopupContextWindow($s, $i)",
	    "qv.ImGuiBeginPopupContextVoid($s, $i)",
	    "qv.ImGuiEndPopup()",
	    "qv.ImGuiCloseCurrentPopup()",
	    "qv.ImGuiPushClipRect($v, $v, $b)",
	    "qv.ImGuiPopClipRect()",
	    "qv.ImGuiIsItemHovered($i)",
	    "qv.ImGuiIsWindowHovered($i)",
	    "qv.ImGuiIsMouseDragging($i, $f)",
	    "qv.ImGuiCalcTextSize($s, $b, $f)",
	    "qv.DebugSceneExplorer(scene, $s)",
	    // Draw lists, on the current window's or a kept one.
	    "dl = qv.ImGuiGetWindowDrawList()",
	    "dl:PushClipRect($v, $v, $b)",
	    "dl:PushClipRectFullScreen()",
	    "dl:PopClipRect()",
	    "dl:GetClipRectMin()",
	    "dl:PushTextureID(tex)",
	    "dl:PopTextureID()",
	    "dl:AddLine($v, $v, $c, $f)",
	    "dl:AddRect($v, $v, $c, $f, $i, $f)",
	    "dl:AddRectFilled($v, $v, $c, $f, $i)",
	    "dl:AddCircle($v, $f, $c, $i, $f)",
	    "dl:AddCircleFilled($v, $f, $c, $i)",
	    "dl:AddPolyline(points, $c, $b, $f)",
	    "dl:AddConvexPolyFilled(points, $c)",
	    "dl:AddBezierCubic($v, $v, $v, $v, $c, $f, $i)",
	    "dl:AddText($v, $c, $s)",
	    "dl:AddText(font, $f, $v, $c, $s, $f)",
	    "dl:AddImage(tex, $v, $v)",
	    "dl:AddImageRounded(tex, $v, $v, $v, $v, $c, $f, $i)",
	    "dl:PathLineTo($v)",
	    "dl:PathArcTo($v, $f, $f, $f, $i)",
	    "dl:PathArcToFast($v, $f, $i, $i)",
	    "dl:PathBezierCubicCurveTo($v, $v, $v, $i)",
	    "dl:PathRect($v, $v, $f, $i)",
	    "dl:PathStroke($c, $b, $f)",
	    "dl:PathFillConvex($c)",
	    "dl:ChannelsSplit($i)",
	    "dl:ChannelsSetCurrent($i)",
	    "dl:ChannelsMerge()",
	    // Frames, of the global context and of one of the script's own.
	    "qv.ImGuiBeginFrame(1280, 720, 16000000, m, k)",
	    "qv.ImGuiEndFrame()",
	    "qv.ImGuiNewFrame()",
	    "qv.ImGuiRender()",
	    "qv.ImGuiBeginFrame(ctx, 640, 480, 16000000, m, k)",
	    "qv.ImGuiEndFrame(ctx)",
	};
	expect({{"ctx = qv.ImGuiInitContext(16, programs()) scene = qv.Scene() scene:CreateNode('n') "
	         "points = qv.Vec2List() for i = 1, 40 do points:push_back(qv.Vec2(i * 7 % 300, i * 13 % 200)) end "
	         "nf() font = qv.ImGuiGetFont() qv.ImGuiEndFrame()",
	         ""}});
	constexpr int kCalls = 4000;
	for (const uint32_t seed : {1u, 2u, 3u}) {
		SCOPED_TRACE(seed);
		std::mt19937 rng(seed);
		const auto pick = [&](const std::vector<std::string> &from) -> const std::string & {
			return from[rng() % from.size()];
		};
		for (int n = 0; n < kCalls; ++n) {
			// Now and then the mouse moves over the interface or a button goes down or up.
			if (rng() % 8 == 0) {
				imgui_test_mouse.x = int(rng() % 700);
				imgui_test_mouse.y = 720 - int(rng() % 700);
				const unsigned button = rng() % 3;
				imgui_test_mouse.button.set(button, rng() % 2);
			}
			std::string chunk = pick(calls);
			for (size_t at; (at = chunk.find('$')) != std::string::npos;) {
				const char kind = chunk[at + 1];
				std::string value;
				switch (kind) {
				case 's':
					value = pick(strings);
					break;
				case 'i':
					value = pick(ints);
					break;
				case 'f':
					value = pick(floats);
					break;
				case 'b':
					value = rng() % 2 ? "true" : "false";
					break;
				case 'c':
					value = rng() % 2 ? "red" : "0x40FFFFFF";
					break;
				default:
					value = "qv.Vec2(" + pick(floats) + ", " + pick(floats) + ")";
					break;
				}
				chunk.replace(at, 2, value);
			}
			lua.run(chunk);
		}
		// Whatever was left open, the next frame runs cleanly.
		EXPECT_EQ(lua.run("pcall(qv.ImGuiEndFrame) pcall(qv.ImGuiEndFrame, ctx) nf() qv.ImGuiBegin('after the run') "
		                  "local b = qv.ImGuiButton('b') qv.ImGuiEnd() qv.ImGuiEndFrame() return b"),
		          "false");
		imgui_test_mouse = {};
	}
}

} // namespace
