// Dear ImGui contexts, frames and queries as scripts reach them, on the render fixture's Noop kit: the global
// context and contexts of the script's own with the ImGui test programs, input from test readers, and the frame
// guard that keeps calls outside a frame, and frames left open, away from Dear ImGui's assertions.
#include "binding/adapters/imgui_guard.h"
#include "engine/render/imgui/imgui_context.h"
#include "foundation/log.h"
#include "platform/glfw/input_glfw.h"
#include "imgui_scripts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs Lua chunks against the bound ImGui functions and compares the text they return, with a
// raised error read back as "error: ...". A test sets the mouse and keyboard state through these
// two references, then starts a frame whose 'test' readers pick the values up. Dear ImGui's
// current context is shared by script and C++, so a test can begin a frame in one chunk, draw or
// look at the queue from C++, and end it in another. Logged lines pile up until cleared, so a test
// clears them before it counts warnings. Script globals such as m, k, dt and ctx carry over from
// chunk to chunk within a test.
qv::MouseState &mouse_state = imgui_test_mouse;
qv::KeyboardState &keyboard_state = imgui_test_keyboard;

// Begin, end and shutdown share this one text, which is logged and not raised, so the calling
// script goes on.
const char *const kNotInitialized = "ImGui is not initialized, call ImGuiInit to initialize it";

// Sets up the script helpers but no context: a test calls init() for the global one or context()
// for one of its own, which lets the cases without a global context start from nothing.
struct ImGuiScripts : ImGuiTestScripts {
	void SetUp() override {
		ImGuiTestScripts::SetUp();
		// programs() returns two values and stands last in the argument list, so both reach
		// ImGuiInit after the font size. frame() reads dt when called, hands its extra arguments
		// to ImGuiBeginFrame and keeps r.n so that nil results survive. If ui raises,
		// ImGuiEndFrame is not reached and the frame stays open until the next begin.
		expect({{"function programs() return qv.LoadProgramFromFile(shaders .. '/imgui'), "
		         "qv.LoadProgramFromFile(shaders .. '/imgui.vsb', shaders .. '/imgui_image.fsb') end "
		         "function init() qv.ImGuiInit(16, programs()) end "
		         "function context() return qv.ImGuiInitContext(16, programs()) end "
		         "dt = 16000000 "
		         "function frame(ui, ...) qv.ImGuiBeginFrame(1280, 720, dt, qv.ReadMouse('test'), "
		         "qv.ReadKeyboard('test'), ...) local r = table.pack(ui()) qv.ImGuiEndFrame() qv.Frame() "
		         "return table.unpack(r, 1, r.n) end",
		         ""}});
		// Drops what the setup logged, so that tests comparing the whole list of lines see their
		// own.
		log.lines.clear();
	}
	// The lookup covers the script globals ctx and ctx2, so a test that makes a context has to
	// keep it under one of these names until it ends. It reads the script's state and therefore
	// comes before the base teardown.
	void TearDown() override {
		// Contexts of the script's own live on by design (their boxes own nothing); the tests end and free theirs
		// so that none keeps listening.
		for (const char *name : {"ctx", "ctx2"})
			if (qv::DearImguiContext *context =
			        global<qv::DearImguiContext>(name, gen_check_DearImguiContext, gen_to_c_DearImguiContext)) {
				// The shutdown works on the live object, so the delete has to follow it.
				qv::ImGuiShutdown(*context);
				delete context;
			}
		ImGuiTestScripts::TearDown();
	}
	// Copies the queue of whichever context is current. Dear ImGui empties that queue when a frame
	// ends, so this tells something only between a begin and its end.
	std::vector<ImWchar> queued_characters() {
		const ImVector<ImWchar> &queue = ImGui::GetIO().InputQueueCharacters;
		return {queue.begin(), queue.end()};
	}
};

TEST_F(ImGuiScripts, WithoutAGlobalContextFramesLogAndWidgetsAreRefused) {
	// init() has not run yet, so the begin and the end find no global context. In the third chunk
	// the first shutdown succeeds and the second finds nothing left.
	expect({{"return qv.ImGuiBeginFrame(1280, 720, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test'))", ""},
	        {"return qv.ImGuiEndFrame()", ""},
	        {"init() qv.ImGuiShutdown() return qv.ImGuiShutdown()", ""}});
	// One line each from the begin, the end and the second shutdown. A fourth would mean that the
	// first shutdown had failed too.
	EXPECT_EQ(logged(qv::LL_Error), std::vector<std::string>(3, kNotInitialized));
	// These raise instead of logging, as they have results or effects that need a frame.
	// ImGuiNewFrame opens a frame itself, so it asks for a context and has a message of its own.
	expect({{"return qv.ImGuiIsItemHovered()", "error: ImGuiIsItemHovered called outside an ImGui frame"},
	        {"return qv.ImGuiGetMousePos()", "error: ImGuiGetMousePos called outside an ImGui frame"},
	        {"return qv.ImGuiRender()", "error: ImGuiRender called outside an ImGui frame"},
	        {"return qv.ImGuiNewFrame()", "error: ImGuiNewFrame called without an ImGui context"},
	        // The input/output flags need no frame; without a context they read false and set nothing.
	        {"qv.ImGuiMouseDrawCursor(true) return qv.ImGuiWantCaptureMouse()", "false"}});
}

TEST_F(ImGuiScripts, ArgumentMessagesHoldInsideAndOutsideAFrame) {
	// The number of arguments decides which overloads a message names. Six arguments to
	// ImGuiBeginFrame fit both the form with a context and the form with a scale, so a bad first
	// one gives "ctx or int width"; seven fit just the context form with a scale. ImGuiEndFrame
	// does the same with one and two arguments. A dt of 0.016 is refused because the clock is an
	// integer count.
	const qv_test::Case cases[] = {
	    {"qv.ImGuiBeginFrame('a', 720, dt, m, k, qv.Vec2(1, 1))",
	     "error: incorrect type for argument 1 to function ImGuiBeginFrame, expected DearImguiContext ctx or int width"},
	    {"qv.ImGuiBeginFrame(1, 720, dt, m, k, qv.Vec2(1, 1), 3)",
	     "error: incorrect type for argument 1 to function ImGuiBeginFrame, expected DearImguiContext ctx"},
	    {"qv.ImGuiBeginFrame(1280, 720, 0.016, m, k)",
	     "error: incorrect type for argument 3 to function ImGuiBeginFrame, expected int64_t dt_clock"},
	    {"qv.ImGuiBeginFrame(ctx, 1280, 720, 0.016, m, k)",
	     "error: incorrect type for argument 4 to function ImGuiBeginFrame, expected int64_t dt_clock"},
	    {"qv.ImGuiBeginFrame(1280, 720, dt, k, m)",
	     "error: incorrect type for argument 4 to function ImGuiBeginFrame, expected MouseState mouse"},
	    {"qv.ImGuiBeginFrame(1280, 720, dt, m)", "error: incorrect number of arguments to function ImGuiBeginFrame"},
	    {"qv.ImGuiEndFrame('x')",
	     "error: incorrect type for argument 1 to function ImGuiEndFrame, expected DearImguiContext ctx or uint16_t "
	     "view_id"},
	    {"qv.ImGuiEndFrame(1, 2)",
	     "error: incorrect type for argument 1 to function ImGuiEndFrame, expected DearImguiContext ctx"},
	    {"qv.ImGuiEndFrame(ctx, 'x')",
	     "error: incorrect type for argument 2 to function ImGuiEndFrame, expected uint16_t view_id"},
	    {"qv.ImGuiInit('x', 1, 2)",
	     "error: incorrect type for argument 1 to function ImGuiInit, expected float font_size"},
	    {"qv.ImGuiIsKeyDown(1.5)", "error: incorrect type for argument 1 to function ImGuiIsKeyDown, expected int key_index"},
	    {"qv.ImGuiCaptureMouseFromApp()", "error: incorrect number of arguments to function ImGuiCaptureMouseFromApp"},
	    {"qv.ImGuiIsMouseDragging(0, 'x')",
	     "error: incorrect type for argument 2 to function ImGuiIsMouseDragging, expected float lock_threshold"},
	    {"qv.ImGuiIsMouseDragging()", "error: incorrect number of arguments to function ImGuiIsMouseDragging"},
	    {"qv.ImGuiIsRectVisible(1)", "error: incorrect type for argument 1 to function ImGuiIsRectVisible, expected Vec2 size"},
	    {"qv.ImGuiIsRectVisible(qv.Vec2(), 1)",
	     "error: incorrect type for argument 2 to function ImGuiIsRectVisible, expected Vec2 rect_max"},
	    {"qv.ImGuiIsItemClicked(true)",
	     "error: incorrect type for argument 1 to function ImGuiIsItemClicked, expected int mouse_button"},
	    {"qv.ImGuiIsWindowFocused(1.0)",
	     "error: incorrect type for argument 1 to function ImGuiIsWindowFocused, expected ImGuiFocusedFlags flags"},
	};
	// The chunks in the table use these globals. With them valid, a message can come from nothing
	// but the argument that is meant to be wrong.
	expect({{"m, k = qv.ReadMouse('test'), qv.ReadKeyboard('test') ctx = context()", ""}});
	// The same texts are expected in both rounds, so argument checks have to run before the frame
	// check: outside a frame, a bad argument must not be hidden behind "called outside an ImGui
	// frame".
	for (bool in_frame : {false, true}) {
		SCOPED_TRACE(in_frame ? "inside a frame" : "outside a frame");
		if (in_frame)
			expect({{"qv.ImGuiBeginFrame(ctx, 1280, 720, dt, m, k)", ""}});
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
	// Succeeds only if the frame begun in the second round is still open, which shows that no
	// refused ImGuiBeginFrame or ImGuiEndFrame touched it.
	expect({{"qv.ImGuiEndFrame(ctx)", ""}});
}

TEST_F(ImGuiScripts, FramesEndOnTheirView) {
	// A frame with something to draw: the views of empty frames are not recorded.
	const auto text_frame = [&](const char *end) {
		// The frame stays open when this chunk returns, so the text below is drawn into it from
		// C++ before the end chunk runs.
		expect({{"qv.ImGuiBeginFrame(1280, 720, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test'))", ""}});
		ImGui::Text("x");
		expect({{end, ""}});
	};
	expect({{"init()", ""}});
	// Without an argument the global context's frame goes to view 255.
	text_frame("qv.ImGuiEndFrame() qv.Frame()");
	const qv::kit::View *view = recorded_view(255);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->name, "ImGui");
	// The view is taken as a uint16_t, so 65536 + 3 = 65539 wraps to 3 instead of being refused.
	text_frame("qv.ImGuiEndFrame(65536 + 3) qv.Frame()");
	view = recorded_view(3);
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->name, "ImGui");
	// The first frame's view is gone: the lookup finds what the latest qv.Frame recorded.
	EXPECT_EQ(recorded_view(255), nullptr);
	// A context's own frames, on the view given with it.
	expect({{"ctx = context() qv.ImGuiBeginFrame(ctx, 640, 480, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test')) "
	         "return qv.ImGuiGetFrameCount()",
	         "1"}});
	// The begin made ctx current, so this text lands in its frame. The count of 1 above is the
	// context's own; the two frames of the global context are not in it.
	ImGui::Text("x");
	expect({{"qv.ImGuiEndFrame(ctx, 7) qv.Frame()", ""}});
	ASSERT_NE(recorded_view(7), nullptr);
	// The view takes the width given to this context's begin, not the 1280 of the global frames
	// before.
	EXPECT_EQ(recorded_view(7)->rect.width, 640);
}

TEST_F(ImGuiScripts, ContextBoxesCompareByIdentity) {
	expect({{"ctx = context() ctx2 = context() return ctx == ctx, ctx == ctx2, ctx2 == ctx2", "true, false, true"},
	        {"return getmetatable(ctx).__gc ~= nil, qv.DearImguiContext ~= nil, qv.ImFont ~= nil", "true, true, true"}});
	// The context made last is current; the global one is untouched.
	EXPECT_EQ(qv::GetGlobalContext(), nullptr);
	// Both sides are raw Dear ImGui pointers: the current one, and the one held by the object that
	// the script's box refers to.
	EXPECT_EQ(ImGui::GetCurrentContext(),
	          global<qv::DearImguiContext>("ctx2", gen_check_DearImguiContext, gen_to_c_DearImguiContext)->context);
	// Collecting a box leaves its context alone.
	expect({{"local keep = ctx ctx = nil collectgarbage() ctx = keep "
	         "qv.ImGuiBeginFrame(ctx, 64, 64, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test')) qv.ImGuiEndFrame(ctx)",
	         ""}});
}

TEST_F(ImGuiScripts, TheMouseIsScaledAndTurnedDownward) {
	// At y = 0 the mouse is on the bottom edge, which Dear ImGui, counting down from the top, sees
	// at 720 - 0 = 720. The scale of 2 turns x from 100 into 200 and leaves y alone.
	mouse_state.x = 100;
	mouse_state.y = 0;
	expect({{"init() local p = frame(qv.ImGuiGetMousePos) return p.x, p.y", "100.0, 720.0"},
	        {"local p = frame(qv.ImGuiGetMousePos, qv.Vec2(2, 2)) return p.x, p.y", "200.0, 720.0"}});
	// A y other than 0 shows the order of the steps: scaled first, 20 * 3 = 60, then turned, 720 -
	// 60 = 660. Turning first would give 700 * 3 = 2100.
	mouse_state.y = 20;
	expect({{"local p = frame(qv.ImGuiGetMousePos, qv.Vec2(2, 3)) return p.x, p.y", "200.0, 660.0"}});
}

TEST_F(ImGuiScripts, UnendedFramesAreEndedBeforeTheNextOne) {
	// The count of 2 shows that the second begin starts a new frame after ending the open one,
	// rather than carrying on with it.
	expect({{"init() m, k = qv.ReadMouse('test'), qv.ReadKeyboard('test') "
	         "qv.ImGuiBeginFrame(1280, 720, dt, m, k) qv.ImGuiBeginFrame(1280, 720, dt, m, k) "
	         "local n = qv.ImGuiGetFrameCount() qv.ImGuiEndFrame() return n",
	         "2"}});
	EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{"ImGui frame was not ended, ending it before the next one"});
	log.lines.clear();
	// ImGuiNewFrame and ImGuiRender follow the same rule: the second new frame ends the first with
	// a warning, and the second render has nothing left to end. The two new frames are numbers 3
	// and 4 of the global context. Making ctx and the refused ends add none, so the last chunk
	// reads 5, after its begin has made the global context current again.
	expect({{"qv.ImGuiNewFrame() qv.ImGuiNewFrame() qv.ImGuiRender() return qv.ImGuiRender()",
	         "error: ImGuiRender called outside an ImGui frame"},
	        {"return qv.ImGuiEndFrame()", "error: ImGuiEndFrame called outside an ImGui frame"},
	        {"ctx = context() return qv.ImGuiEndFrame(ctx)", "error: ImGuiEndFrame called outside an ImGui frame"},
	        {"return frame(qv.ImGuiGetFrameCount)", "5"}});
	EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{"ImGui frame was not ended, ending it before the next one"});
	// After the shutdown no context is current: widgets are refused, frames log again.
	expect({{"qv.ImGuiBeginFrame(1280, 720, dt, m, k) qv.ImGuiShutdown() return qv.ImGuiGetFrameCount()",
	         "error: ImGuiGetFrameCount called outside an ImGui frame"}});
}

// What frames leave open is closed at their end, one warning each, and the next frame runs cleanly. Windows,
// groups, IDs, fonts and tooltips are opened straight through Dear ImGui here, as their script functions would.
TEST_F(ImGuiScripts, FramesLeftOpenAreRecoveredAtTheirEnd) {
	expect({{"init()", ""}});
	// The atlas owns the font and the cases below carry the bare pointer, so the global context
	// must not be shut down while they run.
	ImFont *font = ImGui::GetIO().Fonts->Fonts[0];
	const struct {
		const char *what;
		std::function<void()> leave_open;
		// In the order they are logged, since the whole list is compared.
		std::vector<std::string> warnings;
	} cases[] = {
	    {"window", [] { ImGui::Begin("w"); }, {"Recovered from missing End() for 'w'"}},
	    {"group", [] { ImGui::BeginGroup(); }, {"Recovered from missing EndGroup() in 'Debug##Default'"}},
	    {"id", [] { ImGui::PushID("i"); }, {"Recovered from missing PopID() in 'Debug##Default'"}},
	    {"font", [font] { ImGui::PushFont(font); }, {"Recovered from missing PopFont()"}},
	    {"tooltip", [] { ImGui::BeginTooltip(); }, {"Recovered from missing End() for '##Tooltip_00'"}},
	    {"font in a child in a window",
	     [font] {
		     // Dear ImGui names a child window after its parent, its own name and its ID in eight
		     // hex digits, hence 'w/c_F51CCD2C'. The font is reported first although the colour
		     // was pushed after it; then come the colour, the child and the window, from the
		     // inside out.
		     ImGui::Begin("w");
		     ImGui::BeginChild("c");
		     ImGui::PushFont(font);
		     ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
	     },
	     {"Recovered from missing PopFont()", "Recovered from missing PopStyleColor() in 'w/c_F51CCD2C' for ImGuiCol_Text",
	      "Recovered from missing EndChild() for 'w/c_F51CCD2C'", "Recovered from missing End() for 'w'"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		log.lines.clear();
		// Calls the binding directly with default input, so that no mouse or key state plays into
		// the recovery.
		qv::bind::ImGuiBeginFrame(1280, 720, 16000000, {}, {});
		c.leave_open();
		qv::bind::ImGuiEndFrame(255);
		EXPECT_EQ(logged(qv::LL_Warning), c.warnings);
		log.lines.clear();
		// A whole frame through the script: had the recovery left something open, this frame would
		// log a warning of its own and the check below would fail.
		expect({{"return frame(function() return qv.ImGuiIsAnyItemActive() end)", "false"}});
		EXPECT_TRUE(log.lines.empty());
	}
	// ImGuiRender recovers the same way.
	log.lines.clear();
	expect({{"qv.ImGuiNewFrame()", ""}});
	ImGui::Begin("r");
	// Pushed inside the window, and again expected ahead of the missing End().
	ImGui::PushFont(font);
	expect({{"qv.ImGuiRender()", ""}});
	EXPECT_EQ(logged(qv::LL_Warning),
	          (std::vector<std::string>{"Recovered from missing PopFont()", "Recovered from missing End() for 'r'"}));
}

// The record of what a script opened and pushed: ends and pops are checked against it, per frame.
TEST_F(ImGuiScripts, TheScopeRecordChecksEndsAndPops) {
	using qv::bind::ImGuiScopeKind;
	// Called from C++, a refused binding throws Refusal, with no script in between to turn it into
	// an error. An empty string means that the call was accepted; other exceptions pass through
	// and fail the test.
	const auto refusal = [](const std::function<void()> &f) -> std::string {
		try {
			f();
		} catch (const qv::bind::Refusal &r) {
			return r.text;
		}
		return "";
	};
	expect({{"init()", ""}});
	qv::bind::ImGuiBeginFrame(1280, 720, 16000000, {}, {});
	// Builds the record from the outside in: an ID, a window, a colour inside the window, then a
	// group. Nothing is opened in Dear ImGui itself, so the checks below concern the record alone.
	qv::bind::ImGuiRecordPush(qv::bind::ImGuiPush_ID);
	qv::bind::ImGuiOpenScope(ImGuiScopeKind::Window);
	qv::bind::ImGuiRecordPush(qv::bind::ImGuiPush_StyleColor);
	qv::bind::ImGuiOpenScope(ImGuiScopeKind::Group);
	// The group is the innermost scope, so the window cannot be closed yet. The refusal leaves the
	// record as it was, and the group closes normally next.
	EXPECT_EQ(refusal([] {
		          qv::bind::ImGuiCloseScope(ImGuiScopeKind::Window, "ImGuiEnd", "ImGuiBegin", {});
	          }),
	          "ImGuiEnd without a matching ImGuiBegin");
	EXPECT_EQ(refusal([] { qv::bind::ImGuiCloseScope(ImGuiScopeKind::Group, "ImGuiEndGroup", "ImGuiBeginGroup", {}); }),
	          "");
	// The last argument lists the kinds of push to check for. The ID was pushed before the window
	// opened and is not held against it; the colour was pushed inside, so it is the one the
	// message names.
	EXPECT_EQ(refusal([] {
		          qv::bind::ImGuiCloseScope(ImGuiScopeKind::Window, "ImGuiEnd", "ImGuiBegin",
		                                    {qv::bind::ImGuiPush_ID, qv::bind::ImGuiPush_StyleColor});
	          }),
	          "ImGuiEnd with ImGuiPushStyleColor still pushed inside");
	// The ID was pushed outside the window, so it cannot be popped inside it; the colour stack is not per window.
	EXPECT_EQ(refusal([] { qv::bind::ImGuiRecordPop(qv::bind::ImGuiPush_ID, 1, "ImGuiPopID"); }),
	          "ImGuiPopID without a matching ImGuiPushID");
	// One colour is on record, so popping two is refused as a whole: the single pop further down
	// still finds it.
	EXPECT_EQ(refusal([] { qv::bind::ImGuiRecordPop(qv::bind::ImGuiPush_StyleColor, 2, "ImGuiPopStyleColor"); }),
	          "ImGuiPopStyleColor without a matching ImGuiPushStyleColor");
	// A count of 0 is accepted and pops nothing.
	EXPECT_EQ(refusal([] { qv::bind::ImGuiRecordPop(qv::bind::ImGuiPush_StyleColor, 0, "ImGuiPopStyleColor"); }), "");
	EXPECT_EQ(refusal([] { qv::bind::ImGuiRecordPop(qv::bind::ImGuiPush_StyleColor, 1, "ImGuiPopStyleColor"); }), "");
	// With an empty list no pushes are checked, and the window is now the innermost scope.
	EXPECT_EQ(refusal([] { qv::bind::ImGuiCloseScope(ImGuiScopeKind::Window, "ImGuiEnd", "ImGuiBegin", {}); }), "");
	// The same pop was refused inside the window; it passes now that the window is closed.
	EXPECT_EQ(refusal([] { qv::bind::ImGuiRecordPop(qv::bind::ImGuiPush_ID, 1, "ImGuiPopID"); }), "");
	// Leaves an ID and a tree on record when the frame ends, to be found missing in the next one.
	qv::bind::ImGuiRecordPush(qv::bind::ImGuiPush_ID);
	qv::bind::ImGuiOpenScope(ImGuiScopeKind::Tree);
	qv::bind::ImGuiEndFrame(255);
	// A new frame starts with an empty record.
	qv::bind::ImGuiBeginFrame(1280, 720, 16000000, {}, {});
	EXPECT_TRUE(qv::bind::ImGuiScopes().scopes.empty());
	EXPECT_EQ(qv::bind::ImGuiScopes().pushes[qv::bind::ImGuiPush_ID], 0);
	qv::bind::ImGuiEndFrame(255);
}

TEST_F(ImGuiScripts, KeysFollowTheKeyboardState) {
	expect({{"init() return frame(function() return qv.ImGuiIsKeyDown(qv.K_A), qv.ImGuiIsKeyPressed(qv.K_Tab) end)",
	         "false, false"}});
	keyboard_state.key.set(qv::K_A);
	// Held for 40 * 16 = 640 ms, the key outlasts Dear ImGui's default repeat delay of 250 ms by
	// several of its 50 ms steps, so more than two presses are counted with repeat.
	keyboard_state.key.set(qv::K_Tab);
	// Held for 40 frames of 16 ms: pressed on the first, then at the repeat rate with repeat, once without.
	expect({{"local down, repeated, once = 0, 0, 0 for i = 1, 40 do frame(function() "
	         "if qv.ImGuiIsKeyDown(qv.K_A) then down = down + 1 end "
	         "if qv.ImGuiIsKeyPressed(qv.K_Tab) then repeated = repeated + 1 end "
	         "if qv.ImGuiIsKeyPressed(qv.K_Tab, false) then once = once + 1 end end) end "
	         "return down, repeated > 2, once",
	         "40, true, 1"}});
	// K_A was down in the last frame and is up in the next, so that next frame is the one that
	// reports the release.
	keyboard_state = {};
	expect({{"return frame(function() return qv.ImGuiIsKeyReleased(qv.K_A), qv.ImGuiIsKeyDown(qv.K_A) end)",
	         "true, false"}});
	// Outside Dear ImGui 1.86's native keys, or a button outside its five, reads as up.
	keyboard_state.key.set();
	// With every bit set, a false can come only from the index. Button 0 reads as down, while 3
	// and 4 read as up although Dear ImGui has room for them: their state does not reach it. For
	// buttons outside its five the drag delta is zero and the reset does nothing.
	mouse_state.button.set();
	expect({{"return frame(function() return qv.ImGuiIsKeyDown(600), qv.ImGuiIsKeyDown(512), qv.ImGuiIsKeyDown(-1), "
	         "qv.ImGuiIsKeyPressed(644), qv.ImGuiIsKeyReleased(-3) end)",
	         "false, false, false, false, false"},
	        {"return frame(function() return qv.ImGuiIsMouseDown(0), qv.ImGuiIsMouseDown(3), qv.ImGuiIsMouseDown(4), "
	         "qv.ImGuiIsMouseDown(5), qv.ImGuiIsMouseDown(-1), qv.ImGuiIsMouseClicked(7), qv.ImGuiIsMouseReleased(5), "
	         "qv.ImGuiIsMouseDoubleClicked(-1), qv.ImGuiIsMouseDragging(9), qv.ImGuiIsItemClicked(5) end)",
	         "true, false, false, false, false, false, false, false, false, false"},
	        {"return frame(function() local d = qv.ImGuiGetMouseDragDelta(6) qv.ImGuiResetMouseDragDelta(-1) "
	         "return d.x, d.y end)",
	         "0.0, 0.0"}});
}

TEST_F(ImGuiScripts, MouseDragsAndClicks) {
	mouse_state.x = 100;
	mouse_state.y = 700;
	// A frame with the button up comes first. The mouse is at y = 720 - 700 = 20 for Dear ImGui,
	// and the press in the next frame starts the drag from (100, 20).
	expect({{"init() frame(function() end)", ""}});
	mouse_state.button.set(qv::MB_0);
	expect({{"return frame(function() return qv.ImGuiIsMouseClicked(0), qv.ImGuiIsMouseDown(qv.MB_0) end)", "true, true"}});
	// The mouse is now at (130, 60), so the delta is (30, 40), a distance of 50: past the default
	// threshold, short of 100, and past '5', a string that is taken as a number.
	mouse_state.x = 130;
	mouse_state.y = 660;
	expect({{"return frame(function() local d = qv.ImGuiGetMouseDragDelta() "
	         "return d.x, d.y, qv.ImGuiIsMouseDragging(0), qv.ImGuiIsMouseDragging(0, 100), qv.ImGuiIsMouseDragging(0, '5') end)",
	         "30.0, 40.0, true, false, true"}});
	// The position stays at (130, 60), which lies in the rectangle from (120, 40) to (140, 80) and
	// outside the one ending at (10, 10). The false turns clipping off, so the current window's
	// clip rectangle has no say.
	mouse_state.button.reset();
	expect({{"return frame(function() return qv.ImGuiIsMouseReleased(0), qv.ImGuiIsMouseHoveringRect(qv.Vec2(120, 40), "
	         "qv.Vec2(140, 80), false), qv.ImGuiIsMouseHoveringRect(qv.Vec2(0, 0), qv.Vec2(10, 10), false) end)",
	         "true, true, false"}});
}

TEST_F(ImGuiScripts, ItemWindowAndTextQueries) {
	// With true as its second argument, ImGuiCalcTextSize stops at "##", so 'ab##c' measures like
	// 'ab'; without it the text is wider. A wrap width of 30 breaks the line and makes it taller.
	expect({{"init()", ""}});
	// Results are new boxes holding copies.
	expect({{"return frame(function() local a, b = qv.ImGuiGetItemRectMin(), qv.ImGuiGetItemRectMin() "
	         "return rawequal(a, b), a.x == b.x and a.y == b.y, getmetatable(a) == getmetatable(qv.Vec2()) end)",
	         "false, true, true"},
	        {"return frame(function() local a, b = qv.ImGuiCalcTextSize('ab##c', true), qv.ImGuiCalcTextSize('ab') "
	         "local c = qv.ImGuiCalcTextSize('ab##c') return a.x == b.x and a.y == b.y, c.x > b.x, b.y > 0 end)",
	         "true, true, true"},
	        {"return frame(function() local w = qv.ImGuiCalcTextSize('aaaa aaaa aaaa', false, 30) "
	         "local h = qv.ImGuiCalcTextSize('aaaa aaaa aaaa') return w.y > h.y end)",
	         "true"},
	        {"return frame(function() return qv.ImGuiIsWindowHovered(), qv.ImGuiIsWindowFocused(qv.ImGuiFocusedFlags_RootWindow), "
	         "qv.ImGuiIsItemHovered(qv.ImGuiHoveredFlags_RectOnly), qv.ImGuiIsItemActive(), qv.ImGuiIsItemVisible(), "
	         "qv.ImGuiIsAnyItemHovered(), qv.ImGuiIsRectVisible(qv.Vec2(10, 10)), "
	         "qv.ImGuiIsRectVisible(qv.Vec2(-20, -20), qv.Vec2(-10, -10)) end)",
	         "false, false, false, false, false, false, true, false"},
	        {"return frame(function() qv.ImGuiSetItemAllowOverlap() qv.ImGuiSetItemDefaultFocus() "
	         "local p = qv.ImGuiGetMousePosOnOpeningCurrentPopup() return p.x end)",
	         "0.0"}});
	// Hover flags that Dear ImGui asserts on for the query are refused.
	expect({{"return frame(function() return qv.ImGuiIsItemHovered(qv.ImGuiHoveredFlags_ChildWindows) end)",
	         "error: incorrect value 1 for argument 1 to function ImGuiIsItemHovered, expected ImGuiHoveredFlags without "
	         "ChildWindows, RootWindow or AnyWindow"},
	        {"return frame(function() return qv.ImGuiIsWindowHovered(qv.ImGuiHoveredFlags_RectOnly) end)",
	         "error: incorrect value 416 for argument 1 to function ImGuiIsWindowHovered, expected ImGuiHoveredFlags "
	         "without AllowWhenOverlapped or AllowWhenDisabled"}});
	// The refused frames were ended at the next start.
	expect({{"return frame(qv.ImGuiGetFrameCount)", "8"}});
}

TEST_F(ImGuiScripts, TimeHasSinglePrecision) {
	// The clock counts nanoseconds: steps of 0.1 s and 0.2 s add up to about 0.3. Packing the
	// result as a float and unpacking it changes nothing, so the value was already rounded to
	// single precision.
	expect({{"init() dt = 100000000 frame(function() end) dt = 200000000 "
	         "local t = frame(qv.ImGuiGetTime) return t == string.unpack('f', string.pack('f', t)), math.abs(t - 0.3) < 1e-6",
	         "true, true"}});
	// Dear ImGui's own clock is the double sum of single-precision steps, which a float cannot hold.
	EXPECT_NE(ImGui::GetTime(), double(float(ImGui::GetTime())));
}

TEST_F(ImGuiScripts, CaptureAndCursorFlags) {
	// A capture request made in one frame takes effect when the next one starts: still false after
	// the first frame, true inside the second, and kept after its end.
	expect({{"init() frame(function() qv.ImGuiCaptureMouseFromApp(true) qv.ImGuiCaptureKeyboardFromApp(true) end) "
	         "return qv.ImGuiWantCaptureMouse()",
	         "false"},
	        {"qv.ImGuiBeginFrame(1280, 720, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test')) "
	         "local inside = qv.ImGuiWantCaptureMouse() qv.ImGuiEndFrame() return inside, qv.ImGuiWantCaptureMouse()",
	         "true, true"}});
	// Requested in the same frame as the mouse, and read here straight from Dear ImGui.
	EXPECT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
	EXPECT_FALSE(ImGui::GetIO().MouseDrawCursor);
	expect({{"qv.ImGuiMouseDrawCursor(true)", ""}});
	EXPECT_TRUE(ImGui::GetIO().MouseDrawCursor);
	expect({{"qv.ImGuiMouseDrawCursor(false)", ""}});
	EXPECT_FALSE(ImGui::GetIO().MouseDrawCursor);
}

TEST_F(ImGuiScripts, TheTextInputSignal) {
	// base is taken before init(), which connects one listener, so later counts read 1 with no
	// script listener and 3 with two. The same function connected twice is called twice ('x x')
	// and makes two distinct connections; disconnecting c1 again does nothing. The number 5
	// arrives as text, and 'a\0b' ends at its zero byte.
	expect({{"base = qv.OnTextInput:GetListenerCount() init() "
	         "return qv.OnTextInput == qv.OnTextInput, qv.OnTextInput:GetListenerCount() - base",
	         "true, 1"},
	        {"got = {} local function f(t) got[#got + 1] = t end "
	         "c1 = qv.OnTextInput:Connect(f) c2 = qv.OnTextInput:Connect(f) qv.OnTextInput:Emit('x') "
	         "qv.OnTextInput:Disconnect(c1) qv.OnTextInput:Emit('y') qv.OnTextInput:Disconnect(c1) "
	         "qv.OnTextInput:Emit(5) qv.OnTextInput:Emit('a\\0b') qv.OnTextInput:Disconnect(c2) "
	         "return table.concat(got, ' '), c1 == c1, c1 == c2, qv.OnTextInput:GetListenerCount() - base",
	         "x x y 5 a, true, false, 1"},
	        // A failing listener: the emit returns, the later listener still gets the text, both stay connected.
	        {"got = {} local bad = qv.OnTextInput:Connect(function() error('no') end) "
	         "local good = qv.OnTextInput:Connect(function(t) got[#got + 1] = t end) qv.OnTextInput:Emit('a') "
	         "local n = qv.OnTextInput:GetListenerCount() - base "
	         "qv.OnTextInput:Disconnect(bad) qv.OnTextInput:Disconnect(good) return table.concat(got), n",
	         "a, 3"},
	        // Connected during an emit: not called by it; disconnected during it: still called.
	        {"got = {} local late first = qv.OnTextInput:Connect(function(t) got[#got + 1] = 'first ' .. t "
	         "qv.OnTextInput:Disconnect(second) "
	         "if not late then late = qv.OnTextInput:Connect(function(u) got[#got + 1] = 'late ' .. u end) end end) "
	         "second = qv.OnTextInput:Connect(function(t) got[#got + 1] = 'second ' .. t end) "
	         "qv.OnTextInput:Emit('q') local during = table.concat(got, ', ') got = {} qv.OnTextInput:Emit('r') "
	         "qv.OnTextInput:Disconnect(first) qv.OnTextInput:Disconnect(late) return during, table.concat(got, ', ')",
	         "first q, second q, first r, late r"},
	        {"return qv.OnTextInput:Connect(setmetatable({}, {__call = function() end}))",
	         "error: incorrect type for argument 1 to method Connect of Signal_returning_void_taking_const_char_ptr, "
	         "expected function_returning_void_taking_const_char_ptr listener"},
	        {"return qv.OnTextInput:Emit({})",
	         "error: incorrect type for argument 1 to method Emit of Signal_returning_void_taking_const_char_ptr, "
	         "expected const_char_ptr arg0"},
	        {"return qv.OnTextInput:Emit()",
	         "error: incorrect number of arguments to method Emit of Signal_returning_void_taking_const_char_ptr"},
	        {"return qv.OnTextInput:Disconnect(1)",
	         "error: incorrect type for argument 1 to method Disconnect of Signal_returning_void_taking_const_char_ptr, "
	         "expected TextInputCallbackConnection connection"}});
	// Typed text reaches the interface until every listener is gone.
	expect({{"qv.ImGuiClearInputBuffer() qv.OnTextInput:Emit('z') qv.ImGuiBeginFrame(1280, 720, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test'))",
	         ""}});
	// The clear dropped the text of the earlier emits, which the interface's listener had been
	// collecting, so 'z' stands alone.
	EXPECT_EQ(queued_characters(), std::vector<ImWchar>{'z'});
	// DisconnectAll also removes the listener that init() connected, so 'w' reaches nobody and the
	// count below is a plain 0, with no base taken off.
	expect({{"qv.ImGuiEndFrame() qv.OnTextInput:DisconnectAll() qv.OnTextInput:Emit('w') "
	         "qv.ImGuiBeginFrame(1280, 720, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test'))",
	         ""}});
	EXPECT_TRUE(queued_characters().empty());
	expect({{"qv.ImGuiEndFrame() return qv.OnTextInput:GetListenerCount()", "0"}});
}

TEST_F(ImGuiScripts, TypedTextIsGivenOnceWithAGlobalContextAndUntilClearedWithout) {
	const char *const begin = "qv.ImGuiBeginFrame(ctx, 640, 480, dt, qv.ReadMouse('test'), qv.ReadKeyboard('test'))";
	expect({{"ctx = context() qv.OnTextInput:Emit('t')", ""}});
	// One emit shows up in three frames in a row: without a global context, beginning a frame does
	// not use the text up.
	for (int i = 0; i < 3; ++i) {
		expect({{begin, ""}});
		EXPECT_EQ(queued_characters(), std::vector<ImWchar>{'t'}) << "frame " << i;
		expect({{"qv.ImGuiEndFrame(ctx)", ""}});
	}
	expect({{begin, ""}});
	// The clear comes while a frame is open and shows in the next one.
	expect({{"qv.ImGuiClearInputBuffer() qv.ImGuiEndFrame(ctx)", ""}, {begin, ""}});
	EXPECT_TRUE(queued_characters().empty());
	// Now that a global context exists, the first frame to begin takes the text, even a frame of
	// ctx. That begin also makes ctx current again after init(), so the queue read below is its
	// own.
	expect({{"qv.ImGuiEndFrame(ctx) init() qv.OnTextInput:Emit('g')", ""}, {begin, ""}});
	EXPECT_EQ(queued_characters(), std::vector<ImWchar>{'g'});
	// The second frame gets nothing, although no clear was called in between.
	expect({{"qv.ImGuiEndFrame(ctx)", ""}, {begin, ""}});
	EXPECT_TRUE(queued_characters().empty());
	expect({{"qv.ImGuiEndFrame(ctx)", ""}});
}

} // namespace
