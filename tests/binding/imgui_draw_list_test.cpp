// A window's Dear ImGui draw list as scripts draw into it, on the render fixture's Noop kit with the global
// context: what each method adds (the window's vertices in the draw data against those Dear ImGui's own call
// adds to a list of the same context), the path and the clip stack, and the misuse refused before it reaches the
// list, boxes kept past their frame or context included.
#include "engine/render/texture.h"
#include "imgui_scripts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The same value as the script global red that SetUp defines, so the colours of both sides compare
// equal.
constexpr ImU32 kRed = 0xFF0000FF;

// SetUp leaves three script helpers behind. begin() opens a frame and the window "w" at a fixed
// place and size, with its draw list in the global dl; finish() closes both; frame(ui) runs a
// function between the two and hands on its results, using the packed count so that nil results
// survive. Tests that look at the list while it is being filled call begin() and finish()
// themselves.
struct ImGuiDrawListScripts : ImGuiTestScripts {
	void SetUp() override {
		ImGuiTestScripts::SetUp();
		expect({{"qv.ImGuiInit(16, qv.LoadProgramFromFile(shaders .. '/imgui'), "
		         "qv.LoadProgramFromFile(shaders .. '/imgui.vsb', shaders .. '/imgui_image.fsb')) "
		         "tex = qv.CreateTexture(4, 4, 'img', 0) red = 0xFF0000FF "
		         "function begin() qv.ImGuiBeginFrame(1280, 720, 16000000, qv.ReadMouse('test'), qv.ReadKeyboard('test')) "
		         "qv.ImGuiSetNextWindowPos(qv.Vec2(0, 0)) qv.ImGuiSetNextWindowSize(qv.Vec2(600, 600)) qv.ImGuiBegin('w') "
		         "dl = qv.ImGuiGetWindowDrawList() end "
		         "function finish() qv.ImGuiEnd() qv.ImGuiEndFrame() end "
		         "function frame(ui) begin() local r = table.pack(ui()) finish() return table.unpack(r, 1, r.n) end",
		         ""}});
		// Whatever the setup logged is dropped, so that a test starts with an empty log.
		log.lines.clear();
	}

	// Rebuilds the id under which the texture is expected in the draw commands: the handle's index
	// with bit 16 set, so index 5 gives 0x10005. The extra bit keeps index 0 from becoming the
	// null id, which VerticesOf takes to mean "select by colour".
	ImTextureID texture_id() {
		const qv::Texture *texture = global<qv::Texture>("tex", gen_check_Texture, gen_to_c_Texture);
		return texture ? reinterpret_cast<ImTextureID>(intptr_t(texture->handle.idx) | 0x10000) : ImTextureID{};
	}

	// The last frame's list of the window "w".
	static const ImDrawList *window_list() {
		// Null until a frame has been rendered, hence the test of data in the loop condition.
		// Lists of other windows, children included, have other owner names and are passed over.
		const ImDrawData *data = ImGui::GetDrawData();
		for (int l = 0; data && l < data->CmdListsCount; ++l)
			if (data->CmdLists[l]->_OwnerName && std::strcmp(data->CmdLists[l]->_OwnerName, "w") == 0)
				return data->CmdLists[l];
		return nullptr;
	}
};

// Floats are compared exactly. That works because both sides come from the same Dear ImGui code,
// run with the same inputs and shared data, so even a rounding difference means that other
// arguments arrived.
struct Vertex {
	ImVec2 pos, uv;
	ImU32 col;
	bool operator==(const Vertex &o) const {
		return pos.x == o.pos.x && pos.y == o.pos.y && uv.x == o.uv.x && uv.y == o.uv.y && col == o.col;
	}
};

// The vertices of the list that have the colour's red, green and blue (fringes fade alpha only), or, for a texture
// id, those drawn with that texture.
std::vector<Vertex> VerticesOf(const ImDrawList &list, ImU32 rgb, ImTextureID texture) {
	std::vector<Vertex> vertices;
	// Vertices are collected through the index buffer, so the result follows the drawing order and
	// repeats shared corners: a plain rectangle of 4 vertices and 6 indices gives 6 entries. Two
	// results are therefore equal only if the triangles match too.
	for (const ImDrawCmd &cmd : list.CmdBuffer)
		for (unsigned i = 0; i < cmd.ElemCount; ++i) {
			// Indices are relative to the command's VtxOffset, which is not zero once a large list
			// has started a new block of vertices.
			const ImDrawVert &v = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i)])];
			// The window's list also holds its own decoration, such as background and title; this
			// filter leaves the script's part.
			if (texture ? cmd.TextureId == texture : (v.col & 0x00FFFFFF) == (rgb & 0x00FFFFFF))
				vertices.push_back({v.pos, v.uv, v.col});
		}
	return vertices;
}

// Draws the same shape with Dear ImGui itself into a list of its own, to compare with the
// script's. The new list uses the shared data of the window's list, so font and curve tessellation
// agree, and that ties it to a living context. The window's flags are copied because they switch
// anti-aliasing, which changes the number of vertices.
std::vector<Vertex> Reference(const ImDrawList &like, ImU32 rgb, ImTextureID texture,
                              const std::function<void(ImDrawList &)> &draw) {
	ImDrawList list(like._Data);
	// Sets up the first draw command, which the pushes and drawing calls below write to.
	list._ResetForNewFrame();
	list.Flags = like.Flags;
	// A new list has empty clip and texture stacks, so both get an entry before anything is drawn.
	// The clip rectangle is kept per command and does not enter the comparison.
	list.PushClipRectFullScreen();
	// The first command of the window's list supplies the texture that untextured shapes and text
	// are drawn with.
	list.PushTextureID(like.CmdBuffer.Data[0].TextureId);
	draw(list);
	return VerticesOf(list, rgb, texture);
}

TEST_F(ImGuiDrawListScripts, MethodsDrawWhatDearImGuisCallsDraw) {
	const ImTextureID id = texture_id();
	// Fatal, because with a null id the textured cases would be selected by colour and no longer
	// test the texture.
	ASSERT_NE(id, ImTextureID{});
	const ImVec2 a(10, 20), b(110, 70), c(60, 150), d(5, 140);
	// A chunk and the call it should equal. The C++ side spells out the arguments the script
	// leaves off, so the table also fixes the binding's defaults, such as thickness 1, rounding 0
	// and automatic segment counts. The textured flag selects the vertices by texture id; an image
	// drawn in white would not be found by its colour.
	struct Drawn {
		const char *chunk;
		std::function<void(ImDrawList &)> draw;
		bool textured = false;
	};
	const std::vector<Drawn> table = {
	    {"dl:AddLine(qv.Vec2(10, 20), qv.Vec2(110, 70), red)", [&](ImDrawList &l) { l.AddLine(a, b, kRed, 1); }},
	    {"dl:AddLine(qv.Vec2(10, 20), qv.Vec2(110, 70), red, '3')", [&](ImDrawList &l) { l.AddLine(a, b, kRed, 3); }},
	    {"dl:AddRect(qv.Vec2(10, 20), qv.Vec2(110, 70), red)", [&](ImDrawList &l) { l.AddRect(a, b, kRed, 0, 0, 1); }},
	    {"dl:AddRect(qv.Vec2(10, 20), qv.Vec2(110, 70), red, 4)", [&](ImDrawList &l) { l.AddRect(a, b, kRed, 4, 0, 1); }},
	    {"dl:AddRectFilled(qv.Vec2(10, 20), qv.Vec2(110, 70), red, 4, qv.ImDrawFlags_RoundCornersTopLeft)",
	     [&](ImDrawList &l) { l.AddRectFilled(a, b, kRed, 4, ImDrawFlags_RoundCornersTopLeft); }},
	    {"dl:AddQuad(qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(60, 150), qv.Vec2(5, 140), red)",
	     [&](ImDrawList &l) { l.AddQuad(a, b, c, d, kRed, 1); }},
	    {"dl:AddTriangleFilled(qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(60, 150), red)",
	     [&](ImDrawList &l) { l.AddTriangleFilled(a, b, c, kRed); }},
	    {"dl:AddCircle(qv.Vec2(60, 150), 30, red)", [&](ImDrawList &l) { l.AddCircle(c, 30, kRed, 0, 1); }},
	    {"dl:AddCircleFilled(qv.Vec2(60, 150), 30, red, 7)", [&](ImDrawList &l) { l.AddCircleFilled(c, 30, kRed, 7); }},
	    {"dl:AddBezierCubic(qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(60, 150), qv.Vec2(5, 140), red, 2)",
	     [&](ImDrawList &l) { l.AddBezierCubic(a, b, c, d, kRed, 2, 0); }},
	    {"local p = qv.Vec2List() p:push_back(qv.Vec2(10, 20)) p:push_back(qv.Vec2(110, 70)) p:push_back(qv.Vec2(60, 150)) "
	     "dl:AddPolyline(p, red, true, 2)",
	     [&](ImDrawList &l) {
		     // The script passes a bool for closed where Dear ImGui takes flags: true has to
		     // become ImDrawFlags_Closed.
		     const ImVec2 p[] = {a, b, c};
		     l.AddPolyline(p, 3, kRed, ImDrawFlags_Closed, 2);
	     }},
	    {"local p = qv.Vec2List() p:push_back(qv.Vec2(10, 20)) p:push_back(qv.Vec2(110, 70)) p:push_back(qv.Vec2(60, 150)) "
	     "dl:AddConvexPolyFilled(p, red)",
	     [&](ImDrawList &l) {
		     const ImVec2 p[] = {a, b, c};
		     l.AddConvexPolyFilled(p, 3, kRed);
	     }},
	    // Numbers are text, and text is never a format.
	    {"dl:AddText(qv.Vec2(10, 20), red, 42)", [&](ImDrawList &l) { l.AddText(a, kRed, "42"); }},
	    {"dl:AddText(qv.Vec2(10, 20), red, '%d%%')", [&](ImDrawList &l) { l.AddText(a, kRed, "%d%%"); }},
	    {"dl:AddText(qv.ImGuiGetFont(), 30, qv.Vec2(10, 20), red, 'ab\\0cd')",
	     [&](ImDrawList &l) { l.AddText(ImGui::GetIO().Fonts->Fonts[0], 30, a, kRed, "ab"); }},
	    {"dl:AddText(qv.ImGuiGetFont(), 30, qv.Vec2(10, 20), red, 'abc', 0, qv.Vec4(0, 0, 27, 100))",
	     [&](ImDrawList &l) {
		     // The right edge lies 17 pixels from where the text starts. This clipping happens on
		     // the CPU and trims or drops glyphs in the vertices themselves, so a lost clip
		     // rectangle would show in the comparison.
		     const ImVec4 clip(0, 0, 27, 100);
		     l.AddText(ImGui::GetIO().Fonts->Fonts[0], 30, a, kRed, "abc", nullptr, 0, &clip);
	     }},
	    {"dl:PathLineTo(qv.Vec2(10, 20)) dl:PathArcTo(qv.Vec2(60, 150), 30, 0, 2) dl:PathStroke(red, false)",
	     [&](ImDrawList &l) {
		     // The three path calls build on each other: the line's point comes first, the arc's
		     // points follow, and the stroke turns them into one open line and empties the path.
		     l.PathLineTo(a);
		     l.PathArcTo(c, 30, 0, 2, 0);
		     l.PathStroke(kRed, 0, 1);
	     }},
	    {"dl:PathRect(qv.Vec2(10, 20), qv.Vec2(110, 70), 6) dl:PathFillConvex(red)",
	     [&](ImDrawList &l) {
		     l.PathRect(a, b, 6, 0);
		     l.PathFillConvex(kRed);
	     }},
	    {"dl:PathLineTo(qv.Vec2(10, 20)) dl:PathBezierCubicCurveTo(qv.Vec2(110, 70), qv.Vec2(60, 150), qv.Vec2(5, 140), 5) "
	     "dl:PathArcToFast(qv.Vec2(60, 150), 30, 3, 9) dl:PathStroke(red, true, 2)",
	     [&](ImDrawList &l) {
		     l.PathLineTo(a);
		     l.PathBezierCubicCurveTo(b, c, d, 5);
		     // Angles here are twelfths of a turn, so 3 to 9 is half a circle.
		     l.PathArcToFast(c, 30, 3, 9);
		     l.PathStroke(kRed, ImDrawFlags_Closed, 2);
	     }},
	    {"dl:AddImage(tex, qv.Vec2(10, 20), qv.Vec2(110, 70))",
	     [&](ImDrawList &l) { l.AddImage(id, a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE); }, true},
	    {"dl:AddImage(tex, qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(0.5, 0), qv.Vec2(1, 0.5), red)",
	     [&](ImDrawList &l) { l.AddImage(id, a, b, ImVec2(0.5f, 0), ImVec2(1, 0.5f), kRed); }, true},
	    {"dl:AddImageQuad(tex, qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(60, 150), qv.Vec2(5, 140))",
	     [&](ImDrawList &l) { l.AddImageQuad(id, a, b, c, d); }, true},
	    {"dl:AddImageRounded(tex, qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(0, 0), qv.Vec2(1, 1), red, 8)",
	     [&](ImDrawList &l) {
		     // The script leaves the corner flags off, which has to mean all four corners.
		     l.AddImageRounded(id, a, b, ImVec2(0, 0), ImVec2(1, 1), kRed, 8, ImDrawFlags_RoundCornersAll);
	     },
	     true},
	    {"dl:AddImageRounded(tex, qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(0, 0), qv.Vec2(1, 1), red, 8, "
	     "qv.ImDrawFlags_RoundCornersTopLeft)",
	     [&](ImDrawList &l) {
		     l.AddImageRounded(id, a, b, ImVec2(0, 0), ImVec2(1, 1), kRed, 8, ImDrawFlags_RoundCornersTopLeft);
	     },
	     true},
	    {"dl:PushTextureID(tex) dl:AddRectFilled(qv.Vec2(10, 20), qv.Vec2(110, 70), red) dl:PopTextureID()",
	     [&](ImDrawList &l) {
		     // No pop is needed here, as the list is thrown away after the comparison; the script
		     // pops because its window goes on using the list.
		     l.PushTextureID(id);
		     l.AddRectFilled(a, b, kRed);
	     },
	     true},
	};
	for (const Drawn &drawn : table) {
		// Names the failing chunk, since all cases share the same checks.
		SCOPED_TRACE(drawn.chunk);
		// Each chunk has a frame to itself, so no other case's shapes are in the list. A failure
		// ends the test, as the draw data read next might be that of an earlier frame.
		ASSERT_EQ(lua.run(std::string("frame(function() ") + drawn.chunk + " end)"), "");
		const ImDrawList *list = window_list();
		ASSERT_NE(list, nullptr);
		const ImTextureID texture = drawn.textured ? id : ImTextureID{};
		const std::vector<Vertex> drawn_vertices = VerticesOf(*list, kRed, texture);
		// Without this, a method that draws nothing would pass against a reference that is empty
		// as well.
		EXPECT_FALSE(drawn_vertices.empty());
		EXPECT_TRUE(drawn_vertices == Reference(*list, kRed, texture, drawn.draw));
	}
	// The default rounding draws sharp corners and 4 rounded ones; without flags the image rounds all four.
	const auto count = [&](const char *chunk, ImTextureID texture) {
		// Counts indexed vertices, as VerticesOf returns them, so more triangles mean a larger
		// number.
		lua.run(std::string("frame(function() ") + chunk + " end)");
		return VerticesOf(*window_list(), kRed, texture).size();
	};
	EXPECT_LT(count("dl:AddRect(qv.Vec2(10, 20), qv.Vec2(110, 70), red)", {}),
	          count("dl:AddRect(qv.Vec2(10, 20), qv.Vec2(110, 70), red, 4)", {}));
	// The trailing 16 is ImDrawFlags_RoundCornersTopLeft as a plain number: one rounded corner
	// needs fewer triangles than four.
	EXPECT_GT(count("dl:AddImageRounded(tex, qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(0, 0), qv.Vec2(1, 1), red, 8)", id),
	          count("dl:AddImageRounded(tex, qv.Vec2(10, 20), qv.Vec2(110, 70), qv.Vec2(0, 0), qv.Vec2(1, 1), red, 8, 16)", id));
	// Fewer points than a shape needs draw nothing.
	EXPECT_EQ(count("local p = qv.Vec2List() dl:AddPolyline(p, red, false, 1) p:push_back(qv.Vec2(1, 1)) "
	                "dl:AddPolyline(p, red, true, 1) dl:AddConvexPolyFilled(p, red)",
	                {}),
	          0u);
}

TEST_F(ImGuiDrawListScripts, PathAndClipStackStayTheLists) {
	// The frame stays open across the following chunks, so that the list's internal state can be
	// read between the calls. The second, identical point is merged into the first.
	ASSERT_EQ(lua.run("begin() dl:PathLineToMergeDuplicate(qv.Vec2(1, 2)) dl:PathLineToMergeDuplicate(qv.Vec2(1, 2))"), "");
	// This is the live list of the window, not the rendered draw data that window_list() reads
	// after a frame.
	ImDrawList *list = ImGui::GetWindowDrawList();
	EXPECT_EQ(list->_Path.Size, 1);
	// Stroking uses the path up: the next shape starts from an empty one.
	ASSERT_EQ(lua.run("dl:PathLineTo(qv.Vec2(5, 2)) dl:PathStroke(red, false)"), "");
	EXPECT_EQ(list->_Path.Size, 0);
	// Clearing empties the path as well, but draws nothing.
	ASSERT_EQ(lua.run("dl:PathLineTo(qv.Vec2(5, 2)) dl:PathClear()"), "");
	EXPECT_EQ(list->_Path.Size, 0);
	ASSERT_EQ(lua.run("dl:ChannelsSplit(2) dl:ChannelsSetCurrent(1)"), "");
	EXPECT_EQ(list->_Splitter._Current, 1);
	// Joins the channels and closes the frame that begin() opened, as the cases below start frames
	// of their own.
	ASSERT_EQ(lua.run("dl:ChannelsMerge() finish()"), "");

	// The first case writes 999 into a returned corner and reads the list again: each call hands
	// out a new vector, so the list keeps its value. In the second, the window starts at (0, 0),
	// so intersecting lifts -50 and -40 to at least 0, while the corner at (100, 100) lies inside
	// the window and stays. In the third, the screen is 1280 wide and the window 600, so a maximum
	// above 1000 can only be the screen's.
	expect({{"return frame(function() local m = dl:GetClipRectMin() local x = m.x m.x = 999 "
	         "return dl:GetClipRectMin().x == x, rawequal(m, dl:GetClipRectMin()) end)",
	         "true, false"},
	        // Without intersection the new rectangle reaches beyond the window's; with it, it is cut to it.
	        {"return frame(function() dl:PushClipRect(qv.Vec2(-50, -40), qv.Vec2(100, 100)) local a = dl:GetClipRectMin() "
	         "dl:PopClipRect() dl:PushClipRect(qv.Vec2(-50, -40), qv.Vec2(100, 100), true) local b = dl:GetClipRectMin() "
	         "local m = dl:GetClipRectMax() dl:PopClipRect() return a.x, a.y, b.x >= 0, b.y >= 0, m.x, m.y end)",
	         "-50.0, -40.0, true, true, 100.0, 100.0"},
	        {"return frame(function() dl:PushClipRectFullScreen() local m = dl:GetClipRectMax() dl:PopClipRect() "
	         "return m.x > 1000 end)",
	         "true"},
	        // One box per window: equal for the same list, not for a child's.
	        {"return frame(function() local same = dl == qv.ImGuiGetWindowDrawList() qv.ImGuiBeginChild('c') "
	         "local child = qv.ImGuiGetWindowDrawList() qv.ImGuiEndChild() return same, dl == child end)",
	         "true, false"},
	        {"return qv.ImGuiGetWindowDrawList()",
	         "error: ImGuiGetWindowDrawList called outside an ImGui frame"}});
}

// Dear ImGui guards many of these with assertions or not at all, so the binding has to raise a Lua
// error first. The cases go from argument types and counts, through unmatched pops and channel
// use, to numeric limits.
TEST_F(ImGuiDrawListScripts, MisuseIsRefusedBeforeItReachesTheList) {
	// Each chunk runs after begin(). The float 4278190335.0 has the value of red and is still
	// refused, as a colour must be an integer. AddImageQuad takes its four texture coordinates
	// together or not at all, so one or three are refused. Pushes are counted per list and only
	// when made through its own methods: a push by qv.ImGuiPushClipRect or on the child's list
	// does not allow dl to pop. After a split in 2, the valid channels are 0 and 1. NaN fails
	// every ordered comparison, so a range check must be written to catch it.
	for (const qv_test::Case &c : std::vector<qv_test::Case>{
	         {"dl:AddLine(qv.Vec2(), qv.Vec2(), 4278190335.0)",
	          "incorrect type for argument 3 to method AddLine of ImDrawList, expected unsigned_int col"},
	         {"dl:AddLine(qv.Vec2(), 1, red)", "incorrect type for argument 2 to method AddLine of ImDrawList, expected Vec2 b"},
	         {"dl:AddImage(tex, qv.Vec2(), qv.Vec2(), qv.Vec2())", "incorrect number of arguments to method AddImage of ImDrawList"},
	         {"dl:AddImageQuad(tex, qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Vec2())",
	          "incorrect number of arguments to method AddImageQuad of ImDrawList"},
	         {"dl:AddImageQuad(tex, qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Vec2())",
	          "incorrect number of arguments to method AddImageQuad of ImDrawList"},
	         {"dl:AddText(qv.ImGuiGetFont(), 13, qv.Vec2(), red)", "incorrect number of arguments to method AddText of ImDrawList"},
	         {"dl:AddText(qv.Vec2(), red)", "incorrect number of arguments to method AddText of ImDrawList"},
	         {"dl:AddPolyline(qv.Vec2List(), red, nil, 1)",
	          "incorrect type for argument 3 to method AddPolyline of ImDrawList, expected bool closed"},
	         {"dl:AddPolyline(qv.Vec2List(), red, true)", "incorrect number of arguments to method AddPolyline of ImDrawList"},
	         {"dl:PathStroke(red, 1)", "incorrect type for argument 2 to method PathStroke of ImDrawList, expected bool closed"},
	         {"dl:ChannelsSplit(1.0)", "incorrect type for argument 1 to method ChannelsSplit of ImDrawList, expected int channels_count"},
	         // The window's own clip rectangle and texture lie below: only the script's pushes on this list pop.
	         {"dl:PopClipRect()", "PopClipRect of ImDrawList without a matching PushClipRect"},
	         {"qv.ImGuiPushClipRect(qv.Vec2(), qv.Vec2(9, 9), false) dl:PopClipRect()",
	          "PopClipRect of ImDrawList without a matching PushClipRect"},
	         {"dl:PushClipRect(qv.Vec2(), qv.Vec2(9, 9)) dl:PopClipRect() dl:PopClipRect()",
	          "PopClipRect of ImDrawList without a matching PushClipRect"},
	         {"dl:PopTextureID()", "PopTextureID of ImDrawList without a matching PushTextureID"},
	         {"qv.ImGuiBeginChild('c') qv.ImGuiGetWindowDrawList():PushClipRectFullScreen() dl:PopClipRect()",
	          "PopClipRect of ImDrawList without a matching PushClipRect"},
	         {"dl:ChannelsSplit(2) dl:ChannelsSplit(2)", "ChannelsSplit of ImDrawList on a list already split"},
	         {"dl:ChannelsSplit(0)", "incorrect value 0 for argument 1 to method ChannelsSplit of ImDrawList, expected 1 to 1024"},
	         {"dl:ChannelsSplit(2) dl:ChannelsSetCurrent(3)",
	          "incorrect value 3 for argument 1 to method ChannelsSetCurrent of ImDrawList, expected 0 to 1"},
	         {"dl:ChannelsSplit(2) dl:ChannelsSetCurrent(-1)",
	          "incorrect value -1 for argument 1 to method ChannelsSetCurrent of ImDrawList, expected 0 to 1"},
	         {"dl:ChannelsSetCurrent(0)", "ChannelsSetCurrent of ImDrawList on a list not split"},
	         {"dl:AddCircle(qv.Vec2(), 1e10, red)",
	          "incorrect value 1e+10 for argument 2 to method AddCircle of ImDrawList, expected a number from -1e6 to 1e6"},
	         {"dl:AddCircleFilled(qv.Vec2(), 0 / 0, red)",
	          "incorrect value -nan for argument 2 to method AddCircleFilled of ImDrawList, expected a number from -1e6 to 1e6"},
	         {"dl:AddRect(qv.Vec2(), qv.Vec2(), red, math.huge)",
	          "incorrect value inf for argument 4 to method AddRect of ImDrawList, expected a number from -1e6 to 1e6"},
	         {"dl:PathRect(qv.Vec2(), qv.Vec2(), -1e7)",
	          "incorrect value -1e+07 for argument 3 to method PathRect of ImDrawList, expected a number from -1e6 to 1e6"},
	         {"dl:AddCircle(qv.Vec2(), 5, red, -1)",
	          "incorrect value -1 for argument 4 to method AddCircle of ImDrawList, expected 0 to 65536"},
	         {"dl:PathLineTo(qv.Vec2()) dl:AddBezierCubic(qv.Vec2(), qv.Vec2(), qv.Vec2(), qv.Vec2(), red, 1, 1 << 20)",
	          "incorrect value 1048576 for argument 7 to method AddBezierCubic of ImDrawList, expected 0 to 65536"},
	         {"dl:PathArcTo(qv.Vec2(), 5, 0, 1e9)",
	          "incorrect value 1e+09 for argument 4 to method PathArcTo of ImDrawList, expected an angle within a hundred turns"},
	         {"dl:PathArcToFast(qv.Vec2(), 5, -1201, 0)",
	          "incorrect value -1201 for argument 3 to method PathArcToFast of ImDrawList, expected -1200 to 1200"},
	         {"dl:PathBezierCubicCurveTo(qv.Vec2(), qv.Vec2(), qv.Vec2())",
	          "PathBezierCubicCurveTo of ImDrawList on an empty path"},
	         // Left split or pushed, the list still ends with its window.
	         {"dl:ChannelsSplit(3) dl:ChannelsSetCurrent(2) dl:AddLine(qv.Vec2(), qv.Vec2(5, 5), red) "
	          "dl:PushClipRect(qv.Vec2(), qv.Vec2(9, 9)) dl:PushTextureID(tex)",
	          ""}})
		expect_refused("begin()", c);
}

TEST_F(ImGuiDrawListScripts, BoxesKeptPastTheirFrameOrContextAreRefused) {
	// The prefix is added when an error leaves the chunk. The case that catches the error with
	// pcall therefore expects the bare message.
	const char *refused = "error: ImDrawList used outside the frame of its window";
	// The cases build on each other: the first stores the box in the global kept and the rest use
	// it. The second finds it refused in a new frame before "w" begins, then draws with it once
	// the window is open, so a box belongs to its window and works again in a later frame. After
	// the shutdown there is no context left to look in. The last case expects the message about
	// the frame, not the one about an unmatched push, so the box is checked before its push count.
	expect({{"frame(function() kept = dl end) return kept:AddLine(qv.Vec2(), qv.Vec2(1, 1), red)", refused},
	        {"qv.ImGuiBeginFrame(1280, 720, 16000000, qv.ReadMouse('test'), qv.ReadKeyboard('test')) "
	         "local ok, e = pcall(kept.PathClear, kept) qv.ImGuiBegin('w') kept:AddLine(qv.Vec2(), qv.Vec2(1, 1), red) "
	         "qv.ImGuiEnd() qv.ImGuiEndFrame() return e",
	         "ImDrawList used outside the frame of its window"},
	        {"qv.ImGuiShutdown() return kept:GetClipRectMax()", refused},
	        {"return kept:PopClipRect()", refused}});
}

} // namespace
