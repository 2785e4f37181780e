// Dear ImGui text, buttons, images, choices, drags, inputs, sliders, trees, lists, popups and menus as scripts
// call them, on the render fixture's Noop kit with the global context: what Dear ImGui shows (its text log), what
// it draws (the draw data), clicks and typing fed through test readers, and the calls it would assert on, refused
// with the frame still ending cleanly.
#include "engine/render/texture.h"
#include "imgui_scripts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace {

// The reader named "test" returns this shared state by value when it is called, so a change made
// here reaches Dear ImGui at the next begin(), which calls qv.ReadMouse('test'). Changing it in
// the middle of a frame does nothing to that frame.
qv::MouseState &mouse_state = imgui_test_mouse;

// Adds three Lua helpers and two C++ ones to the fixture. shown() drives begin() and finish()
// itself so that it can open the text log between them, while click() goes through frame(), which
// needs no C++ in the middle. The Lua globals ui, cx and cy carry the clicked function and its
// position from one lua.run to the next.
struct ImGuiWidgetScripts : ImGuiTestScripts {
	void SetUp() override {
		// The base has to run first: it registers the "test" readers that begin() names, starts
		// the Noop kit and sets the Lua global shaders, from which the two program paths below are
		// built.
		ImGuiTestScripts::SetUp();
		// frame(ui) runs ui in the window "w" and keeps the centre of the last item in cx, cy.
		expect({{"qv.ImGuiInit(16, qv.LoadProgramFromFile(shaders .. '/imgui'), "
		         "qv.LoadProgramFromFile(shaders .. '/imgui.vsb', shaders .. '/imgui_image.fsb')) "
		         "function begin() qv.ImGuiBeginFrame(1280, 720, 16000000, qv.ReadMouse('test'), qv.ReadKeyboard('test')) "
		         "qv.ImGuiSetNextWindowPos(qv.Vec2(0, 0)) qv.ImGuiSetNextWindowSize(qv.Vec2(600, 600)) qv.ImGuiBegin('w') end "
		         "function finish() qv.ImGuiEnd() qv.ImGuiEndFrame() end "
		         "function frame(ui) begin() local r = table.pack(ui()) "
		         "local a, b = qv.ImGuiGetItemRectMin(), qv.ImGuiGetItemRectMax() cx, cy = (a.x + b.x) // 2, (a.y + b.y) // 2 "
		         "finish() return table.unpack(r, 1, r.n) end",
		         ""}});
		// Drops what the setup logged, so that a test looking at the log sees its own lines.
		log.lines.clear();
	}

	// The text Dear ImGui shows for the chunk, run inside the window, as its log gives it.
	std::string shown(const std::string &chunk) {
		// begin() is a run of its own because the log has to be opened from C++ with the window
		// already current: Dear ImGui takes the log's starting depth from the current window.
		EXPECT_EQ(lua.run("begin()"), "");
		ImGui::LogToBuffer();
		const std::string result = lua.run(chunk);
		// The copy must be taken before LogFinish, which clears the buffer.
		const std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
		ImGui::LogFinish();
		// Runs even when the chunk raised an error, so the window and the frame are closed for the
		// next call. The chunk's own error is not checked here; it comes back in the result.
		EXPECT_EQ(lua.run("finish()"), "") << chunk;
		// Return values, or an error, go in front of the text: a combo returning false, 1 and
		// showing b gives "false, 1 | { b } c". A chunk that returns nothing gives the bare text.
		return result.empty() ? text : result + " | " + text;
	}

	// Draws the global function ui until it is laid out, then clicks the centre of its last item with the left
	// button: the results of the frame the button goes up in.
	std::string click(const std::string &ui) {
		// ui is kept as a global so that the later runs, here and in a test after the click, call
		// the same function. The first frame creates the window and its items; the second gives
		// the rectangle that cx and cy are read from.
		EXPECT_EQ(lua.run("ui = " + ui + " frame(ui) frame(ui)"), "");
		// lua.run gives text, and floor division of floats leaves a float such as "27.0", hence
		// stod before the cut to int.
		mouse_state.x = int(std::stod(lua.run("return cx")));
		// The mouse state counts y from the bottom and Dear ImGui from the top. 720 is the height
		// begin() passes: a centre at 30 from the top becomes 690. The two numbers must change
		// together.
		mouse_state.y = 720 - int(std::stod(lua.run("return cy")));
		// One frame with the button still up lets the pointer arrive over the item before the
		// press.
		lua.run("frame(ui)");
		// Press and release need a frame each, since a button reports its click when the mouse
		// goes up over it. With both changes before one frame, the reader would show no press at
		// all. The pointer stays where it clicked, and tests may move on from there.
		mouse_state.button.set(0);
		lua.run("frame(ui)");
		mouse_state.button.reset(0);
		return lua.run("return frame(ui)");
	}
};

TEST_F(ImGuiWidgetScripts, ShownTextIsPrintedAsItIs) {
	// Apart from ImGuiTextUnformatted, the Dear ImGui functions behind these names take a printf
	// format. A script's text handed over as that format would make %s read an argument that is
	// not there, so the text has to arrive as data.
	for (const char *call : {"qv.ImGuiText(t)", "qv.ImGuiTextColored(qv.Color(1, 0, 0, 1), t)", "qv.ImGuiTextDisabled(t)",
	                         "qv.ImGuiTextWrapped(t)", "qv.ImGuiBulletText(t)", "qv.ImGuiLabelText('label', t)",
	                         "qv.ImGuiTextUnformatted(t)"}) {
		// Setting t gives no result, so shown() returns the log alone. The text is searched for
		// and not compared whole, because a bullet or a label adds to what is logged.
		const std::string text = shown(std::string("t = '100% %s %n %d' ") + call);
		EXPECT_NE(text.find("100% %s %n %d"), std::string::npos) << call << ": " << text;
	}
	// A number is taken as text, as Lua itself converts it.
	EXPECT_EQ(shown("qv.ImGuiText(12)"), "12");
	// The tooltip, which the log leaves out, is as wide as its text.
	for (const char *text : {"5%", "100% %s %n %d"}) {
		// The closure below reads the global t, so the text reaches Lua without being quoted into
		// the chunk.
		lua.set("t", text);
		// A window's content size is measured from what an earlier frame put in it, so one frame
		// is not enough for the tooltip to have the width of the current text.
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(lua.run("frame(function() qv.ImGuiSetTooltip(t) end)"), "");
		// The name Dear ImGui gives to a frame's first tooltip window.
		const ImGuiWindow *tooltip = ImGui::FindWindowByName("##Tooltip_00");
		ASSERT_NE(tooltip, nullptr);
		// Equal widths show that nothing was expanded or dropped: if "5%" lost its percent sign,
		// the content would be narrower than the text measured here.
		EXPECT_EQ(tooltip->ContentSize.x, ImGui::CalcTextSize(text).x) << text;
	}
	// Dear ImGui gets a C string, so the text ends at the zero byte.
	EXPECT_EQ(shown("qv.ImGuiText('a\\0b')"), "a");
	// An error raised inside ui skips finish(), so the chunk returns with its window and frame
	// still open. The same goes for the error cases in the other tests that use frame().
	expect({{"return frame(function() return qv.ImGuiText() end)", "error: incorrect number of arguments to function ImGuiText"},
	        {"return frame(function() return qv.ImGuiTextColored('red', 'x') end)",
	         "error: incorrect type for argument 1 to function ImGuiTextColored, expected Color color"}});
}

TEST_F(ImGuiWidgetScripts, ButtonsAndProgress) {
	// The mouse is still at 0, 0, which is y 720 from the top and so below the window's 600.
	// Nothing is hovered, and the four buttons give false. An invisible button has no text to take
	// a size from, so its size must be given.
	expect({{"return frame(function() return qv.ImGuiButton('b'), qv.ImGuiButton('c', qv.Vec2(30, 20)), "
	         "qv.ImGuiSmallButton('s'), qv.ImGuiInvisibleButton('i', qv.Vec2(10, 10)) end)",
	         "false, false, false, false"},
	        {"return frame(function() return qv.ImGuiInvisibleButton('i') end)",
	         "error: incorrect number of arguments to function ImGuiInvisibleButton"}});
	// The same buttons under the mouse: the invisible one draws nothing but still takes the click
	// over its 40 by 40 area.
	EXPECT_EQ(click("function() return qv.ImGuiButton('press me') end"), "true");
	EXPECT_EQ(click("function() return qv.ImGuiInvisibleButton('hidden', qv.Vec2(40, 40)) end"), "true");
	// Without an overlay the bar shows the fraction; with one, the overlay.
	EXPECT_EQ(shown("qv.ImGuiProgressBar(0.25)"), "25%");
	// The overlay takes the place of the percentage, so no "25%" may be left in the text.
	EXPECT_EQ(shown("qv.ImGuiProgressBar(0.25, qv.Vec2(100, 10), 'loading')"), "loading");
	// A bar without a size must come out as large as one given qv.Vec2(-1, 0). Comparing two
	// measured rectangles keeps the check free of the font's and the window's numbers.
	expect({{"return frame(function() qv.ImGuiProgressBar(0.5) local a = qv.ImGuiGetItemRectSize() "
	         "qv.ImGuiProgressBar(0.5, qv.Vec2(-1, 0)) local b = qv.ImGuiGetItemRectSize() return a.x == b.x, a.y == b.y end)",
	         "true, true"}});
}

TEST_F(ImGuiWidgetScripts, ImagesDrawTheWholeTextureBlended) {
	// Both items use one texture, so they are told apart by their corners: the image leaves them
	// out, while the button asks for 0.5 to 1. The image comes first, which the loop below relies
	// on.
	expect({{"tex = qv.CreateTexture(4, 4, 'img', 0) "
	         "frame(function() qv.ImGuiImage(tex, qv.Vec2(32, 16)) "
	         "qv.ImGuiImageButton(tex, qv.Vec2(8, 8), qv.Vec2(0.5, 0.5), qv.Vec2(1, 1), 0, qv.Color(), qv.Color(1, 1, 1, 1)) end)",
	         ""}});
	// Fetches the native texture behind the Lua global, since its handle is needed to recognise
	// the draw commands.
	const qv::Texture *texture = global<qv::Texture>("tex", gen_check_Texture, gen_to_c_Texture);
	ASSERT_NE(texture, nullptr);
	// The id is the handle's index with 0x10000 set on top: index 3 gives 0x10003. A change to how
	// the binding builds its ids has to be repeated here, or no command will match and the count
	// at the end will be 0.
	const ImTextureID id = reinterpret_cast<ImTextureID>(intptr_t(texture->handle.idx) | 0x10000);
	// The draw data belongs to the frame just ended and lasts until the next one begins, so it is
	// inspected before any other script runs a frame.
	const ImDrawData *data = ImGui::GetDrawData();
	ASSERT_NE(data, nullptr);
	int images = 0;
	for (int l = 0; l < data->CmdListsCount; ++l) {
		const ImDrawList *list = data->CmdLists[l];
		for (const ImDrawCmd &cmd : list->CmdBuffer) {
			// Text, window backgrounds and frames are drawn with the font texture and are passed
			// over.
			if (cmd.TextureId != id)
				continue;
			// Indices are relative to the command's own VtxOffset, so both have to be added up to
			// find a vertex in the list's shared buffer.
			const ImDrawVert &first = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset)])];
			// Commands come in the order the items were submitted, so the first match is the image
			// and the next one the button.
			if (images++ == 0) {
				// The image: (0, 0) to (1, 1), untinted, no border.
				ImVec2 uv_min(1, 1), uv_max(0, 0);
				// The corners start swapped, the smallest at 1 and the largest at 0, so that any
				// vertex in range pulls them to its own values. An image covering just the right
				// half would end with uv_min.x at 0.5 and fail below.
				for (unsigned i = 0; i < cmd.ElemCount; ++i) {
					const ImDrawVert &v = list->VtxBuffer[int(cmd.VtxOffset + list->IdxBuffer[int(cmd.IdxOffset + i)])];
					uv_min = ImMin(uv_min, v.uv);
					uv_max = ImMax(uv_max, v.uv);
					// White vertices leave the texture's colours unchanged, which is what an
					// omitted tint must give.
					EXPECT_EQ(v.col, IM_COL32_WHITE);
				}
				EXPECT_EQ(uv_min.x, 0.f);
				EXPECT_EQ(uv_min.y, 0.f);
				EXPECT_EQ(uv_max.x, 1.f);
				EXPECT_EQ(uv_max.y, 1.f);
				// One rectangle is two triangles, six indices. More would mean that another draw
				// was merged into this command.
				EXPECT_EQ(cmd.ElemCount, 6u);
			} else {
				// The button's corner was given as 0.5; the default corner would give 0 here.
				EXPECT_GE(first.uv.x, 0.5f);
			}
		}
	}
	// The button's frame, drawn with the font texture, comes between the two, so Dear ImGui cannot
	// join them into one command although they share a texture.
	EXPECT_EQ(images, 2);
	// The size is required, and one argument past the last is refused as well: the image takes up
	// to six, the button up to seven.
	expect({{"return frame(function() return qv.ImGuiImage(tex) end)", "error: incorrect number of arguments to function ImGuiImage"},
	        {"return frame(function() return qv.ImGuiImage(tex, qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Color(), qv.Color(), 1) end)",
	         "error: incorrect number of arguments to function ImGuiImage"},
	        {"return frame(function() return qv.ImGuiImageButton(tex, qv.Vec2(), qv.Vec2(), qv.Vec2(), 1, qv.Color(), qv.Color(), 1) end)",
	         "error: incorrect number of arguments to function ImGuiImageButton"},
	        {"return frame(function() return qv.ImGuiImage(qv.Vec2(), qv.Vec2()) end)",
	         "error: incorrect type for argument 1 to function ImGuiImage, expected Texture tex"}});
	// With just a size the button must work too, the other arguments taking their defaults.
	EXPECT_EQ(click("function() return qv.ImGuiImageButton(tex, qv.Vec2(40, 40)) end"), "true");
}

TEST_F(ImGuiWidgetScripts, TextInputEditsACopyWithinItsSize) {
	// The results are whether the text changed and then the text. A zero byte ends the text here
	// as well, so 'a\0b' comes back as a. A size of 8.0 is refused, although it is a whole number,
	// because it is a float.
	expect({{"s = 'abc' return frame(function() return qv.ImGuiInputText('t', s, 8) end)", "false, abc"},
	        {"return frame(function() return qv.ImGuiInputText('t', 'a\\0b', 8, qv.ImGuiInputTextFlags_ReadOnly) end)",
	         "false, a"},
	        // A text longer than the field is shown whole, not cut.
	        {"return frame(function() return qv.ImGuiInputText('t', 'abcdefgh', 4) end)", "false, abcdefgh"},
	        {"return frame(function() return qv.ImGuiInputText('t', 'abc', 8.0) end)",
	         "error: incorrect type for argument 3 to function ImGuiInputText, expected size_t max_size"},
	        {"return frame(function() return qv.ImGuiInputText('t', {}, 8) end)",
	         "error: incorrect type for argument 2 to function ImGuiInputText, expected const_char_ptr text"}});
	// Typing into the focused field stops at max_size - 1 bytes; the script's string is left alone.
	EXPECT_EQ(click("function() t = select(2, qv.ImGuiInputText('t', t or 'abc', 8)) return t end"), "abc");
	// The click left the field focused with the cursor after abc. Size 8 leaves room for 7 bytes,
	// so defg is taken and hijk dropped. The function differs from the one clicked, but the label
	// 't' in the same window keeps it the same field. The typed text is emitted before the frame
	// that is to read it.
	expect({{"qv.OnTextInput:Emit('defghijk') return frame(function() local c, v = qv.ImGuiInputText('t', t, 8) "
	         "return c, v, t end)",
	         "true, abcdefg, abc"}});
}

TEST_F(ImGuiWidgetScripts, ChoicesAndCombos) {
	// Indices count from 0 even for a Lua table, so 1 shows b. An index with no item, such as 5,
	// -1 or 0 in an empty list, shows no preview and comes back unchanged, neither clamped nor
	// refused.
	EXPECT_EQ(shown("return qv.ImGuiCombo('c', 1, {'a', 'b', 'c'})"), "false, 1 | { b } c");
	EXPECT_EQ(shown("return qv.ImGuiCombo('c', 5, {'a', 'b', 'c'})"), "false, 5 | c");
	EXPECT_EQ(shown("return qv.ImGuiCombo('c', -1, qv.StringList({'a'}), 4)"), "false, -1 | c");
	EXPECT_EQ(shown("return qv.ImGuiCombo('c', 0, {})"), "false, 0 | c");
	// ImGuiCombo takes a StringList or a table of strings, and its messages name the argument for
	// both forms. nil does not pass for false in ImGuiCheckbox. ImGuiRadioButton given a bool
	// returns one value; given a current value and its own value it also returns the current one,
	// hence the 0 at the end.
	expect({{"return frame(function() return qv.ImGuiCombo('c', 1, {'a', 2}) end)",
	         "error: incorrect type for argument 3 to function ImGuiCombo, expected StringList items or LuaTableOfstring "
	         "TableOf_items"},
	        {"return frame(function() return qv.ImGuiCombo({}, 1, {'a'}) end)",
	         "error: incorrect type for argument 1 to function ImGuiCombo, expected const_char_ptr label or const_char_ptr "
	         "label"},
	        {"return frame(function() return qv.ImGuiCombo('c', 1.5, {'a'}) end)",
	         "error: incorrect type for argument 2 to function ImGuiCombo, expected int current_item or int current_item"},
	        {"return frame(function() return qv.ImGuiCombo('c', 1, {'a'}, 'x') end)",
	         "error: incorrect type for argument 4 to function ImGuiCombo, expected int height_in_items"},
	        {"return frame(function() return qv.ImGuiCheckbox('x', nil) end)",
	         "error: incorrect type for argument 2 to function ImGuiCheckbox, expected bool value"},
	        {"return frame(function() return qv.ImGuiCheckbox('x', true) end)", "false, true"},
	        {"return frame(function() return qv.ImGuiRadioButton('r', true), qv.ImGuiRadioButton('r2', 0, 2) end)",
	         "false, false, 0"},
	        {"return frame(function() return qv.ImGuiRadioButton('r') end)",
	         "error: incorrect number of arguments to function ImGuiRadioButton"}});
	// A clicked radio button hands back its own value, 2, in place of the current 0.
	EXPECT_EQ(click("function() return qv.ImGuiRadioButton('r', 0, 2) end"), "true, 2");
	// The second value is the new state, which the script has to store: ui passes false again in
	// every frame.
	EXPECT_EQ(click("function() return qv.ImGuiCheckbox('x', false) end"), "true, true");
	// A click opens the combo: its begin is true until an item is chosen.
	EXPECT_EQ(click("function() if qv.ImGuiBeginCombo('k', 'p') then qv.ImGuiSelectable('one') qv.ImGuiEndCombo() "
	                "return true end return false end"),
	          "true");
	// Choosing an item of the list form hands its index back.
	EXPECT_EQ(click("function() return qv.ImGuiCombo('picked', 0, {'a', 'b'}) end"), "false, 0");
	// The second item: below the combo's lower half, the popup's padding and the first row.
	mouse_state.y -= int(ImGui::GetFrameHeight() / 2 + ImGui::GetStyle().WindowPadding.y +
	                     ImGui::GetTextLineHeightWithSpacing() + ImGui::GetTextLineHeight() / 2);
	// The popup is open from the click above, and y was lowered because it counts from the bottom.
	// The steps of click() are written out, since click() would move the pointer back to the
	// combo's centre. This first frame just brings the pointer over the item.
	expect({{"frame(ui)", ""}});
	mouse_state.button.set(0);
	expect({{"frame(ui)", ""}});
	mouse_state.button.reset(0);
	// The release chooses b, index 1, and reports the change. The 0 that ui passes in is not
	// altered.
	expect({{"return frame(ui)", "true, 1"}});
}

TEST_F(ImGuiWidgetScripts, ColoursAreEditedInTheirBox) {
	// rawequal shows that the script gets its own colour back and not a copy, so an edit is seen
	// through every reference to col. A Vec4 is not accepted in its place.
	expect({{"col = qv.Color(0.25, 0.5, 0.75, 1) return frame(function() local c, r = qv.ImGuiColorEdit('c', col) "
	         "return c, rawequal(r, col), r.g end)",
	         "false, true, 0.5"},
	        {"return frame(function() return qv.ImGuiColorButton('b', col), qv.ImGuiColorButton('b', col, 0, qv.Vec2(20, 20)) end)",
	         "false, false"},
	        {"return frame(function() return qv.ImGuiColorEdit('c', qv.Vec4()) end)",
	         "error: incorrect type for argument 2 to function ImGuiColorEdit, expected Color color"}});
	// The channels are scaled to 0 to 255 with a half added before the cut: 0.25 gives 64.25 and
	// so 64, 0.5 gives 128, and 0.75 gives 191.75 and so 191.
	EXPECT_EQ(shown("qv.ImGuiColorEdit('c', col)"), "\n{ R: 64 } { G:128 } { B:191 } { A:255 } c");
}

TEST_F(ImGuiWidgetScripts, DragsInputsAndSliders) {
	// Limits and steps go in pairs: a lower limit without an upper one, or a step without its fast
	// step, is an argument count error. Whole number arguments refuse 1.5 and do not round it.
	// Floats pass through 32 bits, so 0.1 comes back as 0.10000000149011612, while the string
	// '0.5' is converted.
	expect({{"return frame(function() return qv.ImGuiDragFloat('d', 0.1, 1, 0) end)",
	         "error: incorrect number of arguments to function ImGuiDragFloat"},
	        {"return frame(function() return qv.ImGuiInputInt('i', 1, 1) end)",
	         "error: incorrect number of arguments to function ImGuiInputInt"},
	        {"return frame(function() return qv.ImGuiInputFloat('f', 1, 1) end)",
	         "error: incorrect number of arguments to function ImGuiInputFloat"},
	        {"return frame(function() return qv.ImGuiSliderFloat('s', 1, 1) end)",
	         "error: incorrect number of arguments to function ImGuiSliderFloat"},
	        {"return frame(function() return qv.ImGuiSliderInt('s', 1.5, 0, 10) end)",
	         "error: incorrect type for argument 2 to function ImGuiSliderInt, expected int v"},
	        {"return frame(function() return qv.ImGuiDragVec2('d', qv.iVec2(1, 2)) end)",
	         "error: incorrect type for argument 2 to function ImGuiDragVec2, expected Vec2 v"},
	        {"return frame(function() return qv.ImGuiDragIntVec2('d', qv.iVec2(1, 2), 1, 0.5, 3) end)",
	         "error: incorrect type for argument 4 to function ImGuiDragIntVec2, expected int v_min"},
	        {"return frame(function() local c, v = qv.ImGuiDragFloat('d', 0.1) return c, string.format('%.17g', v) end)",
	         "false, 0.10000000149011612"},
	        {"return frame(function() return qv.ImGuiDragFloat('d', '0.5', 1, 0, 1) end)", "false, 0.5"},
	        {"return frame(function() local a, b = qv.ImGuiInputInt('i', 7) return a, b, qv.ImGuiInputInt('j', 7, 1, 10, 0) end)",
	         "false, 7, false, 7"},
	        {"return frame(function() return qv.ImGuiSliderInt('s', 3, 0, 10) end)", "false, 3"}});
	// Boxes come back themselves.
	for (const char *call :
	     {"qv.ImGuiDragVec2('d', p)", "qv.ImGuiDragVec3('d', p, 2)", "qv.ImGuiDragVec4('d', p, 1, 0, 1)",
	      "qv.ImGuiDragIntVec2('d', p, 1, 0, 5)", "qv.ImGuiInputVec2('d', p)", "qv.ImGuiInputVec3('d', p, 2)",
	      "qv.ImGuiInputVec4('d', p, 2, 0)", "qv.ImGuiInputIntVec2('d', p)", "qv.ImGuiSliderIntVec2('d', p, 0, 9)",
	      "qv.ImGuiSliderVec2('d', p, 0, 1)", "qv.ImGuiSliderVec3('d', p, 0, 1, '%.1f')", "qv.ImGuiSliderVec4('d', p, 0, 1)"}) {
		// Cuts the function's short name out of the call: "qv.ImGui" is 8 characters, so
		// "qv.ImGuiDragVec2('d', p)" gives DragVec2. The last character is then the number of
		// components.
		const std::string name = std::string(call).substr(8, std::string(call).find('(') - 8);
		// Int is tested first, because DragIntVec2 also ends in 2 and would otherwise get a float
		// box.
		const std::string box = name.find("Int") != std::string::npos ? "qv.iVec2(1, 2)"
		                        : name.back() == '2'                     ? "qv.Vec2(1, 0.5)"
		                        : name.back() == '3'                     ? "qv.Vec3(1, 0.5, 0)"
		                                                                 : "qv.Vec4(1, 0.5, 0, 1)";
		// p is a global so that the call's text can name it. The box must be the same object
		// afterwards, even in a frame that changed nothing.
		EXPECT_EQ(lua.run("p = " + box + " return frame(function() local c, r = " + call + " return c, rawequal(r, p) end)"),
		          "false, true")
		    << call;
	}
	// What the fields show: int sliders a whole number by default, float inputs four decimals unless told.
	EXPECT_EQ(shown("qv.ImGuiSliderInt('s', 3, 0, 10)"), "{ 3 } s");
	EXPECT_EQ(shown("qv.ImGuiSliderFloat('s', 0.5, 0, 1, '%.2f')"), "{ 0.50 } s");
	// The format may hold text around its conversion: width 5 pads 0.5 with two spaces, and %%
	// prints one percent sign.
	EXPECT_EQ(shown("qv.ImGuiSliderFloat('s', 0.5, 0, 1, 'at %5.1f%%')"), "{ at   0.5% } s");
	EXPECT_EQ(shown("qv.ImGuiInputFloat('f', 0.1)"), "{ 0.1000 } f");
	EXPECT_EQ(shown("qv.ImGuiInputFloat('f', 0.1, 0, 0, 1)"), "{ 0.1 } f");
	// A negative count means no decimals, so 0.1 shows as 0. At the other end, the huge count
	// below stops at "0.5" and 60 zeros: 63 characters, which with the terminator fill the 64
	// bytes.
	EXPECT_EQ(shown("qv.ImGuiInputFloat('f', 0.1, 0, 0, -3)"), "{ 0 } f");
	// No more decimals than the field's 64 bytes hold are written, however many are asked for.
	EXPECT_EQ(shown("qv.ImGuiInputFloat('f', 0.5, 0, 0, 100000000)"), "{ 0.5" + std::string(60, '0') + " } f");
	// For the boxes the third argument is the number of decimals, as they take no steps.
	EXPECT_EQ(shown("qv.ImGuiInputVec2('v', qv.Vec2(1, 2), 1)"), "\n{ 1.0 } { 2.0 } v");
	EXPECT_EQ(shown("qv.ImGuiDragFloat('d', 0.25)"), "{ 0.250 } d");
	// A drag follows the mouse and writes into the box (a second click would open its text field instead).
	EXPECT_EQ(lua.run("p = qv.Vec2(0, 0) ui = function() return (qv.ImGuiDragVec2('d', p)) end frame(ui) frame(ui)"), "");
	// The item measured is the whole row of two fields with its label, so its centre is no good
	// for the first field. 100 to the left lies in x, and the drag must leave y alone.
	mouse_state.x = int(std::stod(lua.run("return cx"))) - 100;
	mouse_state.y = 720 - int(std::stod(lua.run("return cy")));
	lua.run("frame(ui)");
	// The press needs a frame of its own before the move: a drag counts movement made while the
	// field is already held.
	mouse_state.button.set(0);
	lua.run("frame(ui)");
	mouse_state.x += 30;
	// With the default speed of 1 per pixel, 30 pixels add 30 to x. The value is read from p
	// itself, which shows that the box was written. The extra parentheses in ui drop the second
	// result, so one bool comes before the numbers.
	EXPECT_EQ(lua.run("return frame(ui), p.x, p.y"), "true, 30.0, 0.0");
	mouse_state.button.reset(0);
}

TEST_F(ImGuiWidgetScripts, TreesAndLists) {
	// Tables are shown by their array part, so the entry under the key x is left out. Its value
	// still has to be a string: x = 1 in the cases below is refused. An index past the end, 7 of
	// 3, comes back unchanged.
	EXPECT_EQ(shown("return qv.ImGuiListBox('l', 0, {})"), "false, 0 | \nl");
	EXPECT_EQ(shown("return qv.ImGuiListBox('l', 1, {'a', 'b', x = 'c'})"), "false, 1 | \nl a\nb");
	EXPECT_EQ(shown("return qv.ImGuiListBox('l', 7, qv.StringList({'a', 'b', 'c'}), 3)"), "false, 7 | \nl a\nb\nc");
	// ImGuiCollapsingHeader has two forms: flags give one result, a bool gives the open state and
	// the bool. Given false, the header is not shown, and so it is not open even with the
	// DefaultOpen flag. In the tree case x > 8 shows that an open node indents its contents, and x
	// == y that ImGuiTreePush indents by the same amount.
	expect({{"return frame(function() return qv.ImGuiListBox('l', 0, {'a', x = 1}) end)",
	         "error: incorrect type for argument 3 to function ImGuiListBox, expected StringList items or LuaTableOfstring "
	         "TableOf_items"},
	        {"return frame(function() return qv.ImGuiListBox('l', 0, {'a'}, 'x') end)",
	         "error: incorrect type for argument 4 to function ImGuiListBox, expected int height_in_items"},
	        {"return frame(function() return qv.ImGuiCollapsingHeader('h', true) end)", "false, true"},
	        {"return frame(function() return qv.ImGuiCollapsingHeader('h', 0) end)", "false"},
	        {"return frame(function() return qv.ImGuiCollapsingHeader('h', false, qv.ImGuiTreeNodeFlags_DefaultOpen) end)",
	         "false, false"},
	        {"return frame(function() return qv.ImGuiCollapsingHeader('h', 'x') end)",
	         "error: incorrect type for argument 2 to function ImGuiCollapsingHeader, expected ImGuiTreeNodeFlags flags or "
	         "bool p_open"},
	        {"return frame(function() return qv.ImGuiSetNextItemOpen(1) end)",
	         "error: incorrect type for argument 1 to function ImGuiSetNextItemOpen, expected bool is_open"},
	        {"return frame(function() return qv.ImGuiSelectable('s', false, 0, 5) end)",
	         "error: incorrect type for argument 4 to function ImGuiSelectable, expected Vec2 size"},
	        {"return frame(function() return qv.ImGuiTreeNodeEx('n') end)",
	         "error: incorrect number of arguments to function ImGuiTreeNodeEx"},
	        // Opened trees pop; a header or a node that pushes nothing leaves nothing to pop.
	        {"return frame(function() qv.ImGuiSetNextItemOpen(true) local a = qv.ImGuiTreeNode('n') "
	         "local x = qv.ImGuiGetCursorPosX() if a then qv.ImGuiTreePop() end "
	         "local b = qv.ImGuiTreeNodeEx('m', qv.ImGuiTreeNodeFlags_DefaultOpen | qv.ImGuiTreeNodeFlags_NoTreePushOnOpen) "
	         "local h = qv.ImGuiCollapsingHeader('h', qv.ImGuiTreeNodeFlags_DefaultOpen) "
	         "qv.ImGuiTreePush('p') local y = qv.ImGuiGetCursorPosX() qv.ImGuiTreePop() "
	         "return a, b, h, x > 8, x == y, qv.ImGuiGetTreeNodeToLabelSpacing() > 0 end)",
	         "true, true, true, true, true, true"},
	        {"return frame(function() return qv.ImGuiSelectable('s'), qv.ImGuiSelectable('t', true, 0, qv.Vec2(50, 10)) end)",
	         "false, false"}});
	// The state is the script's: a selectable reports the click, a list box the index clicked.
	EXPECT_EQ(click("function() return qv.ImGuiSelectable('row', false) end"), "true");
	// The old index 7 matches no item, yet clicking the first row gives 0 as the new one.
	EXPECT_EQ(click("function() return qv.ImGuiListBox('l', 7, {'a'}) end"), "true, 0");
}

// The cases depend on their order, since an open popup outlives its frame: m opened by the first
// is still open in the second, is closed by the false of the third and found closed by the fourth.
// ImGuiCloseCurrentPopup does the same to p before the case that expects it shut.
// ImGuiBeginPopupModal returns a single value, unlike the header with its bool.
TEST_F(ImGuiWidgetScripts, MenusPopupsAndTooltips) {
	// A modal opened, then closed by its open flag given as false.
	expect({{"return frame(function() qv.ImGuiOpenPopup('m') local a = qv.ImGuiBeginPopupModal('m') "
	         "if a then qv.ImGuiText('inside') qv.ImGuiEndPopup() end return a end)",
	         "true"},
	        {"return frame(function() local a = qv.ImGuiBeginPopupModal('m') if a then qv.ImGuiEndPopup() end return a end)",
	         "true"},
	        {"return frame(function() local r = table.pack(qv.ImGuiBeginPopupModal('m', false)) return r.n, r[1] end)",
	         "1, false"},
	        {"return frame(function() local a = qv.ImGuiBeginPopupModal('m') if a then qv.ImGuiEndPopup() end return a end)",
	         "false"},
	        {"return frame(function() qv.ImGuiOpenPopup('p') local a = qv.ImGuiBeginPopup('p') "
	         "if a then qv.ImGuiCloseCurrentPopup() qv.ImGuiEndPopup() end return a end)",
	         "true"},
	        {"return frame(function() return qv.ImGuiBeginPopup('p') end)", "false"},
	        {"return frame(function() return qv.ImGuiBeginPopupContextItem() end)",
	         "error: incorrect number of arguments to function ImGuiBeginPopupContextItem"},
	        {"return frame(function() qv.ImGuiButton('b') return qv.ImGuiBeginPopupContextItem('ci'), "
	         "qv.ImGuiBeginPopupContextWindow(), qv.ImGuiBeginPopupContextVoid(), qv.ImGuiBeginPopupContextVoid('v', 2) end)",
	         "false, false, false, false"},
	        {"return frame(function() qv.ImGuiBeginTooltip() qv.ImGuiText('tip') qv.ImGuiEndTooltip() "
	         "qv.ImGuiPushClipRect(qv.Vec2(0, 0), qv.Vec2(10, 10), true) qv.ImGuiPopClipRect() "
	         "return qv.ImGuiMenuItem('i'), qv.ImGuiMenuItem('j', 'Ctrl+J', true, false) end)",
	         "false, false"},
	        {"return frame(function() return qv.ImGuiPushClipRect(qv.Vec2(), qv.Vec2()) end)",
	         "error: incorrect number of arguments to function ImGuiPushClipRect"}});
	// The modal's close button only with the open flag.
	const auto close_buttons = [this](const char *begin) {
		// The popup is opened again in each call, so the two checks below do not depend on each
		// other.
		lua.run(std::string("frame(function() qv.ImGuiOpenPopup('q') if ") + begin + " then qv.ImGuiEndPopup() end end)");
		// An opened modal takes the focus, which makes it the navigation window after the frame.
		// Without a modal there, the lambda gives false.
		ImGuiWindow *modal = ImGui::GetCurrentContext()->NavWindow;
		return modal && (modal->Flags & ImGuiWindowFlags_Modal) ? modal->HasCloseButton : false;
	};
	// With no open flag there is nothing for a close button to write to, so none may be shown.
	EXPECT_FALSE(close_buttons("qv.ImGuiBeginPopupModal('q')"));
	EXPECT_TRUE(close_buttons("qv.ImGuiBeginPopupModal('q', true)"));
	// Bars and menus pair with their ends.
	expect({{"return frame(function() local r = {} if qv.ImGuiBeginMainMenuBar() then r[1] = qv.ImGuiBeginMenu('File') "
	         "if r[1] then qv.ImGuiEndMenu() end qv.ImGuiEndMainMenuBar() end "
	         "qv.ImGuiBegin('bar', true, qv.ImGuiWindowFlags_MenuBar) if qv.ImGuiBeginMenuBar() then r[2] = "
	         "qv.ImGuiBeginMenu('Edit', false) qv.ImGuiEndMenuBar() end qv.ImGuiEnd() return r[1], r[2], qv.ImGuiBeginMenuBar() end)",
	         "false, false, false"}});
	// A right click on an item opens its context popup.
	EXPECT_EQ(lua.run("ui = function() qv.ImGuiButton('target') local a = qv.ImGuiBeginPopupContextItem('ctx') "
	                  "if a then qv.ImGuiEndPopup() end return a end frame(ui) frame(ui)"),
	          "");
	// 30 across and 30 down from the top left corner lies on the button, the first item of a
	// window placed at 0, 0.
	mouse_state.x = 30;
	mouse_state.y = 720 - 30;
	lua.run("frame(ui)");
	// Button 1 is the right one. The popup opens when it is released over the item, so the frame
	// after the reset is the one that reports true.
	mouse_state.button.set(1);
	lua.run("frame(ui)");
	mouse_state.button.reset(1);
	EXPECT_EQ(lua.run("return frame(ui)"), "true");
}

// Each refused call raises its message; the frame it was in still ends cleanly, with recovery warnings only.
TEST_F(ImGuiWidgetScripts, CallsDearImGuiWouldAssertOnAreRefused) {
	// A begin that returned false counts as not begun, so ending a closed combo or node is
	// refused. An end is also refused while something pushed inside is open. Messages show the
	// combined value: 32 | 7 is 39, whose low five bits give mouse button 7, and two combo height
	// flags, 2 and 8, give 10. Int slider limits stop at 1073741823 either way, so that their
	// span, 2147483646, still fits an int. In formats %% is plain text and does not count as a
	// conversion, which is why the last case passes.
	const qv_test::Case cases[] = {
	    {"qv.ImGuiEndCombo()", "ImGuiEndCombo without a matching ImGuiBeginCombo"},
	    {"qv.ImGuiBeginCombo('c', 'p') qv.ImGuiEndCombo()", "ImGuiEndCombo without a matching ImGuiBeginCombo"},
	    {"qv.ImGuiTreeNode('n') qv.ImGuiTreePop()", "ImGuiTreePop without a matching ImGuiTreeNode"},
	    {"qv.ImGuiSetNextItemOpen(true) qv.ImGuiCollapsingHeader('h') qv.ImGuiTreePop()",
	     "ImGuiTreePop without a matching ImGuiTreeNode"},
	    {"qv.ImGuiTreePush('t') qv.ImGuiPushID('i') qv.ImGuiTreePop()", "ImGuiTreePop with ImGuiPushID still pushed inside"},
	    {"qv.ImGuiBeginMainMenuBar() qv.ImGuiEndMenuBar()", "ImGuiEndMenuBar without a matching ImGuiBeginMenuBar"},
	    {"qv.ImGuiEndMainMenuBar()", "ImGuiEndMainMenuBar without a matching ImGuiBeginMainMenuBar"},
	    {"qv.ImGuiEndMenu()", "ImGuiEndMenu without a matching ImGuiBeginMenu"},
	    {"qv.ImGuiEndPopup()", "ImGuiEndPopup without a matching ImGuiBeginPopup"},
	    {"qv.ImGuiEndTooltip()", "ImGuiEndTooltip without a matching ImGuiBeginTooltip"},
	    {"qv.ImGuiBeginTooltip() qv.ImGuiTreePush('t') qv.ImGuiEndTooltip()",
	     "ImGuiEndTooltip without a matching ImGuiBeginTooltip"},
	    {"qv.ImGuiOpenPopup('p') qv.ImGuiBeginPopup('p') qv.ImGuiPushStyleColor(0, qv.Color()) qv.ImGuiEndPopup()",
	     "ImGuiEndPopup with ImGuiPushStyleColor still pushed inside"},
	    {"qv.ImGuiBeginTooltip() qv.ImGuiPushClipRect(qv.Vec2(), qv.Vec2(5, 5), false) qv.ImGuiEndTooltip()",
	     "ImGuiEndTooltip with ImGuiPushClipRect still pushed inside"},
	    {"qv.ImGuiBeginMainMenuBar() qv.ImGuiPushID('x') qv.ImGuiEndMainMenuBar()",
	     "ImGuiEndMainMenuBar with ImGuiPushID still pushed inside"},
	    {"qv.ImGuiPopClipRect()", "ImGuiPopClipRect without a matching ImGuiPushClipRect"},
	    {"qv.ImGuiPushClipRect(qv.Vec2(), qv.Vec2(5, 5), false) qv.ImGuiBeginTooltip() qv.ImGuiPopClipRect()",
	     "ImGuiPopClipRect without a matching ImGuiPushClipRect"},
	    {"qv.ImGuiBeginPopupContextVoid('p', 5)",
	     "incorrect value 5 for argument 2 to function ImGuiBeginPopupContextVoid, expected ImGuiPopupFlags with a "
	     "mouse button 0 to 4"},
	    {"qv.ImGuiBeginPopupContextItem('p', 31)",
	     "incorrect value 31 for argument 2 to function ImGuiBeginPopupContextItem, expected ImGuiPopupFlags with a "
	     "mouse button 0 to 4"},
	    {"qv.ImGuiBeginPopupContextWindow('cw', 32 | 7)",
	     "incorrect value 39 for argument 2 to function ImGuiBeginPopupContextWindow, expected ImGuiPopupFlags with a "
	     "mouse button 0 to 4"},
	    {"qv.ImGuiBeginPopupModal('m', true, 1 << 27)",
	     "incorrect value 134217728 for argument 3 to function ImGuiBeginPopupModal, expected ImGuiWindowFlags without "
	     "bits 23 to 28"},
	    {"qv.ImGuiColorEdit('c', qv.Color(), qv.ImGuiColorEditFlags_DisplayRGB | qv.ImGuiColorEditFlags_DisplayHSV)",
	     "incorrect value 3145728 for argument 3 to function ImGuiColorEdit, expected ImGuiColorEditFlags with at most "
	     "one Display, one Input and one Picker flag"},
	    {"qv.ImGuiColorButton('c', qv.Color(), qv.ImGuiColorEditFlags_InputRGB | qv.ImGuiColorEditFlags_InputHSV)",
	     "incorrect value 402653184 for argument 3 to function ImGuiColorButton, expected ImGuiColorEditFlags with at "
	     "most one Display, one Input and one Picker flag"},
	    {"qv.ImGuiBeginCombo('c', 'p', qv.ImGuiComboFlags_HeightSmall | qv.ImGuiComboFlags_HeightLarge)",
	     "incorrect value 10 for argument 3 to function ImGuiBeginCombo, expected ImGuiComboFlags with one height flag "
	     "at most and not both NoArrowButton and NoPreview"},
	    {"qv.ImGuiSliderInt('s', 0, -2147483648, 2147483647)",
	     "incorrect value -2147483648 for argument 3 to function ImGuiSliderInt, expected -1073741823 to 1073741823"},
	    {"qv.ImGuiSliderIntVec2('s', qv.iVec2(), 0, 1073741824)",
	     "incorrect value 1073741824 for argument 4 to function ImGuiSliderIntVec2, expected -1073741823 to 1073741823"},
	    {"qv.ImGuiSliderFloat('s', 0, 0 / 0, 1)",
	     "incorrect value -nan for argument 3 to function ImGuiSliderFloat, expected a number from -1.70141e+38 to "
	     "1.70141e+38"},
	    {"qv.ImGuiSliderVec3('s', qv.Vec3(), 0, 3.4e38)",
	     "incorrect value 3.4e+38 for argument 4 to function ImGuiSliderVec3, expected a number from -1.70141e+38 to "
	     "1.70141e+38"},
	    {"qv.ImGuiSliderFloat('s', 0, 0, 1, '%s')",
	     "incorrect value \"%s\" for argument 5 to function ImGuiSliderFloat, expected a format of one float conversion"},
	    {"qv.ImGuiSliderFloat('s', 0, 0, 1, '%d %d')",
	     "incorrect value \"%d %d\" for argument 5 to function ImGuiSliderFloat, expected a format of one float conversion"},
	    {"qv.ImGuiSliderVec2('s', qv.Vec2(), 0, 1, '%.2f %n')",
	     "incorrect value \"%.2f %n\" for argument 5 to function ImGuiSliderVec2, expected a format of one float conversion"},
	    {"qv.ImGuiSliderVec4('s', qv.Vec4(), 0, 1, '%*f')",
	     "incorrect value \"%*f\" for argument 5 to function ImGuiSliderVec4, expected a format of one float conversion"},
	    {"qv.ImGuiSliderFloat('s', 0, 0, 1, '%Lf')",
	     "incorrect value \"%Lf\" for argument 5 to function ImGuiSliderFloat, expected a format of one float conversion"},
	    {"qv.ImGuiSliderFloat('s', 0, 0, 1, '100%')",
	     "incorrect value \"100%\" for argument 5 to function ImGuiSliderFloat, expected a format of one float conversion"},
	    {"qv.ImGuiSliderInt('s', 0, 0, 1, '%e')",
	     "incorrect value \"%e\" for argument 5 to function ImGuiSliderInt, expected a format of one int conversion"},
	    {"qv.ImGuiSliderIntVec2('s', qv.iVec2(), 0, 1, '%lld')",
	     "incorrect value \"%lld\" for argument 5 to function ImGuiSliderIntVec2, expected a format of one int conversion"},
	    {"qv.ImGuiInputText('t', '', 8, qv.ImGuiInputTextFlags_CallbackAlways)",
	     "incorrect value 256 for argument 4 to function ImGuiInputText, expected ImGuiInputTextFlags without the "
	     "callback bits 6 to 9, 18, 19 and bits 20 to 31"},
	    {"qv.ImGuiInputText('t', '', 8, 1 << 18)",
	     "incorrect value 262144 for argument 4 to function ImGuiInputText, expected ImGuiInputTextFlags without the "
	     "callback bits 6 to 9, 18, 19 and bits 20 to 31"},
	    {"qv.ImGuiInputText('t', '', 8, 1 << 26)",
	     "incorrect value 67108864 for argument 4 to function ImGuiInputText, expected ImGuiInputTextFlags without the "
	     "callback bits 6 to 9, 18, 19 and bits 20 to 31"},
	    {"qv.ImGuiInputText('t', '', 0)",
	     "incorrect value 0 for argument 3 to function ImGuiInputText, expected 1 to 2147483647"},
	    {"qv.ImGuiInputText('t', '', -1)",
	     "incorrect value -1 for argument 3 to function ImGuiInputText, expected 1 to 2147483647"},
	    {"qv.ImGuiInputText('t', '', 2147483648)",
	     "incorrect value 2147483648 for argument 3 to function ImGuiInputText, expected 1 to 2147483647"},
	    {"qv.ImGuiInputInt('i', 0, 1, 10, qv.ImGuiInputTextFlags_CallbackHistory)",
	     "incorrect value 128 for argument 5 to function ImGuiInputInt, expected ImGuiInputTextFlags without the "
	     "callback bits 6 to 9, 18, 19 and bits 20 to 31"},
	    {"qv.ImGuiInputFloat('f', 0, 0, 0, 4, -1)",
	     "incorrect value -1 for argument 6 to function ImGuiInputFloat, expected ImGuiInputTextFlags without the "
	     "callback bits 6 to 9, 18, 19 and bits 20 to 31"},
	    {"qv.ImGuiInputVec3('v', qv.Vec3(), 4, 1 << 19)",
	     "incorrect value 524288 for argument 4 to function ImGuiInputVec3, expected ImGuiInputTextFlags without the "
	     "callback bits 6 to 9, 18, 19 and bits 20 to 31"},
	    {"qv.ImGuiInputIntVec2('v', qv.iVec2(), 512)",
	     "incorrect value 512 for argument 3 to function ImGuiInputIntVec2, expected ImGuiInputTextFlags without the "
	     "callback bits 6 to 9, 18, 19 and bits 20 to 31"},
	    // Fitting values pass.
	    {"qv.ImGuiSliderInt('s', 0, -1073741823, 1073741823, '%%%+05d%%') qv.ImGuiSliderFloat('s', 0, -1e38, 1e38, '%g') "
	     "qv.ImGuiSliderInt('s', 0, math.mininteger, 1, '%x') qv.ImGuiInputText('t', '', 2147483647 // 1024)",
	     ""},
	};
	// Each case has a frame of its own, begun with the window w open. finish() is not called: the
	// helper ends the frame, and w is among the things recovered there.
	for (const qv_test::Case &c : cases)
		expect_refused("begin()", c);
}

// What a frame leaves open of these scopes is closed at its end, without an abort, and the next frame runs.
TEST_F(ImGuiWidgetScripts, ScopesLeftOpenAreClosedAtTheFrameEnd) {
	// The chunks leave single scopes, two of a kind and scopes nested in one another, since nested
	// ones have to be closed from the innermost outwards.
	for (const char *chunk :
	     {"qv.ImGuiSetNextItemOpen(true) qv.ImGuiTreeNode('n')", "qv.ImGuiTreePush('t') qv.ImGuiTreePush('u')",
	      "qv.ImGuiBeginTooltip() qv.ImGuiText('t')", "qv.ImGuiBeginMainMenuBar()",
	      "qv.ImGuiBeginMainMenuBar() qv.ImGuiPushID('i')",
	      "qv.ImGuiBegin('bar', true, qv.ImGuiWindowFlags_MenuBar) qv.ImGuiBeginMenuBar()",
	      "qv.ImGuiOpenPopup('p') qv.ImGuiBeginPopup('p') qv.ImGuiTreePush('t')",
	      "qv.ImGuiOpenPopup('m') qv.ImGuiBeginPopupModal('m', true)",
	      "qv.ImGuiPushClipRect(qv.Vec2(), qv.Vec2(5, 5), false)",
	      "qv.ImGuiBeginTooltip() qv.ImGuiPushClipRect(qv.Vec2(), qv.Vec2(5, 5), true)"}) {
		SCOPED_TRACE(chunk);
		// finish() is left out on purpose: the frame ends without ImGuiEnd, so the window w is
		// left open along with the chunk's scopes. ImGuiEndFrame must still raise nothing.
		EXPECT_EQ(lua.run(std::string("begin() ") + chunk + " qv.ImGuiEndFrame()"), "");
		// A plain frame straight afterwards shows that nothing of the chunk is left on Dear
		// ImGui's stacks to upset the next begin and end.
		EXPECT_EQ(lua.run("return frame(function() return qv.ImGuiButton('after') end)"), "false");
	}
}

} // namespace
