// The Dear ImGui adapters on a context of the test's own: what they show (read through Dear ImGui's log), what
// a click or typed text changes, and the colour and size the colour button draws with. No script is involved.
#include "binding/adapters/imgui.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the adapters in real Dear ImGui frames without a window or renderer, feeding the mouse and
// keys straight into ImGuiIO. A typical test draws its widget once to learn its rectangle,
// computes a point from that, clicks there and checks the value and the returned flag. Popups,
// focus and typed text carry over from frame to frame in the fixture's context, so the order of
// the Frame, Click and Shown calls is part of each test. Text is read by letting Dear ImGui log a
// frame to a clipboard that is really a string of the fixture.
constexpr int kEnterKey = 1; // our index of Enter in io.KeysDown

class ImGuiAdapters : public ::testing::Test {
protected:
	void SetUp() override {
		context = ImGui::CreateContext();
		ImGuiIO &io = ImGui::GetIO();
		// Without a file name Dear ImGui neither loads nor saves window settings, so runs cannot
		// influence each other.
		io.IniFilename = nullptr;
		io.DisplaySize = ImVec2(640, 480);
		io.DeltaTime = 1.f / 60.f;
		io.KeyMap[ImGuiKey_Enter] = kEnterKey;
		// No renderer back end builds the font atlas here, and NewFrame requires a built one.
		io.Fonts->Build();
		io.SetClipboardTextFn = [](void *user, const char *text) { *static_cast<std::string *>(user) = text; };
		// The context keeps a pointer to this member. TearDown destroys the context while the
		// member still exists.
		io.ClipboardUserData = &logged;
	}
	void TearDown() override { ImGui::DestroyContext(context); }

	// One frame with ui inside a window over the display; the mouse and Enter as given.
	void Frame(const std::function<void()> &ui, ImVec2 mouse = ImVec2(-1, -1), bool button = false,
	           bool enter = false) {
		ImGuiIO &io = ImGui::GetIO();
		// Every input is set anew in each frame, so a press lasts only as long as the calls pass
		// it. The default position lies outside the window and hovers nothing.
		io.MousePos = mouse;
		io.MouseDown[0] = button;
		io.KeysDown[kEnterKey] = enter;
		ImGui::NewFrame();
		ImGui::SetNextWindowPos(ImVec2(0, 0));
		ImGui::SetNextWindowSize(io.DisplaySize);
		ImGui::Begin("adapters", nullptr, ImGuiWindowFlags_NoDecoration);
		// Runs between Begin and End, so ui may ask for the rectangle of its last item.
		ui();
		ImGui::End();
		ImGui::Render();
	}

	// The text ui shows in one frame.
	std::string Shown(const std::function<void()> &ui) {
		// The clipboard is written only when something was logged; without this, a frame that
		// shows nothing would return the text of an earlier one.
		logged.clear();
		Frame([&] {
			ImGui::LogToClipboard();
			ui();
			ImGui::LogFinish();
		});
		return logged;
	}

	// A press and release of the left button at p, over two frames of ui.
	void Click(const std::function<void()> &ui, ImVec2 p) {
		Frame(ui, p, true);
		Frame(ui, p, false);
	}

	// Whether ui reported a change (its last result in changed) in the press or the release frame of a click.
	bool ClickChanges(const std::function<void()> &ui, const bool &changed, ImVec2 p) {
		Frame(ui, p, true);
		// Copied at once, because changed refers to a variable that the release frame overwrites.
		const bool on_press = changed;
		Frame(ui, p, false);
		return on_press || changed;
	}

	ImGuiContext *context = nullptr;
	std::string logged;
};

const std::vector<std::string> kGreek = {"alpha", "beta", "gamma"};

bool Contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

TEST(ImGuiItemGetter, YieldsItemsInsideTheListOnly) {
	std::vector<std::string> one = {"only"};
	const struct {
		int idx;
		// The last case is the smallest int, written as a difference because the literal
		// 2147483648 does not fit in an int.
		bool found;
	} cases[] = {{-1, false}, {1, false}, {0, true}, {-2147483647 - 1, false}};
	for (const auto &c : cases) {
		const char *untouched = "untouched";
		const char *out = untouched;
		EXPECT_EQ(qv::bind::GetStringListItem(&one, c.idx, &out), c.found) << c.idx;
		// Compares pointers, not text: a copy of the string would fail. In the other cases out
		// must keep the pointer it had before the call.
		if (c.found)
			EXPECT_EQ(out, one[0].c_str()) << "the vector's own characters";
		else
			EXPECT_EQ(out, untouched) << c.idx;
	}
}

TEST_F(ImGuiAdapters, ComboShowsTheCurrentItemAsPreviewOnly) {
	const struct {
		int current;
		bool shows_beta;
	} cases[] = {{1, true}, {5, false}, {-1, false}};
	for (const auto &c : cases) {
		int current = c.current;
		// Starts as true, so the check below passes only if the adapter really returned false.
		bool changed = true;
		const std::string text = Shown([&] { changed = qv::bind::ImGuiCombo("pick", &current, kGreek, -1); });
		EXPECT_TRUE(Contains(text, "pick")) << text;
		EXPECT_EQ(Contains(text, "beta"), c.shows_beta) << text;
		EXPECT_FALSE(Contains(text, "alpha") || Contains(text, "gamma")) << text;
		EXPECT_FALSE(changed);
		EXPECT_EQ(current, c.current);
	}
}

TEST_F(ImGuiAdapters, AnOpenComboListsItsItemsAndAClickChoosesOne) {
	int current = 0;
	bool changed = false;
	ImVec2 min, max;
	const auto ui = [&] {
		changed = qv::bind::ImGuiCombo("pick", &current, kGreek, -1);
		min = ImGui::GetItemRectMin();
		max = ImGui::GetItemRectMax();
	};
	// Only lays the combo out, so that min and max are known before the click.
	Frame(ui);
	Click(ui, ImVec2(min.x + 5, (min.y + max.y) / 2));
	const std::string open = Shown(ui);
	for (const char *item : {"alpha", "beta", "gamma"})
		EXPECT_TRUE(Contains(open, item)) << open;

	// The popup opens below the frame: rows of one line each, after the popup's padding.
	const ImGuiStyle &style = ImGui::GetStyle();
	const float row = ImGui::GetTextLineHeightWithSpacing();
	// Two full rows down, then half a line into the third. With the default style and its 13-pixel
	// font that is 8 + 2 * 17 + 6.5 = 48.5 below the frame.
	const ImVec2 gamma(min.x + 10, max.y + style.WindowPadding.y + 2 * row + ImGui::GetTextLineHeight() / 2);
	EXPECT_TRUE(ClickChanges(ui, changed, gamma));
	EXPECT_EQ(current, 2);
}

TEST_F(ImGuiAdapters, AnEmptyComboOpensWithoutItems) {
	int current = 0;
	ImVec2 min, max;
	const auto ui = [&] {
		EXPECT_FALSE(qv::bind::ImGuiCombo("none", &current, {}, -1));
		min = ImGui::GetItemRectMin();
		max = ImGui::GetItemRectMax();
	};
	Frame(ui);
	Click(ui, ImVec2(min.x + 5, (min.y + max.y) / 2));
	// Shows that the click did open the popup; the checks after it would also hold for a combo
	// that stayed closed.
	EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
	const std::string open = Shown(ui);
	EXPECT_TRUE(Contains(open, "none")) << open;
	EXPECT_EQ(current, 0);
}

TEST_F(ImGuiAdapters, ListBoxShowsEveryItemAndChangesOnAClickOnly) {
	int current = 1;
	bool changed = true;
	ImVec2 min;
	const auto ui = [&] {
		changed = qv::bind::ImGuiListBox("list", &current, kGreek, -1);
		min = ImGui::GetItemRectMin();
	};
	const std::string text = Shown(ui);
	for (const char *item : {"alpha", "beta", "gamma"})
		EXPECT_TRUE(Contains(text, item)) << text;
	EXPECT_FALSE(changed);
	EXPECT_EQ(current, 1);

	// The list's rows follow its frame padding, one line each.
	const float row = ImGui::GetTextLineHeightWithSpacing();
	// The same reckoning as for the combo, but from the top of the list: with the default style, 3
	// + 2 * 17 + 6.5 = 43.5 below min.y.
	const ImVec2 gamma(min.x + 10, min.y + ImGui::GetStyle().FramePadding.y + 2 * row + ImGui::GetTextLineHeight() / 2);
	EXPECT_TRUE(ClickChanges(ui, changed, gamma));
	EXPECT_EQ(current, 2);
}

TEST_F(ImGuiAdapters, FloatFieldsShowTheGivenNumberOfDecimals) {
	const struct {
		const char *name;
		std::function<void()> draw;
		// The log puts a field's text in braces. Matching them too keeps "{ 1 }" from being found
		// in "{ 1.235 }". The value 3.125 is an exact tie at two decimals, expected to go to the
		// even digit, 3.12.
		std::vector<const char *> shown;
	} cases[] = {
	    {"float, 3", [] { float v = 1.23456f; qv::bind::ImGuiInputFloat("f", v, 0, 0, 3, 0); }, {"{ 1.235 }"}},
	    {"float, 0", [] { float v = 1.23456f; qv::bind::ImGuiInputFloat("f", v, 0, 0, 0, 0); }, {"{ 1 }"}},
	    {"float, negative", [] { float v = 1.23456f; qv::bind::ImGuiInputFloat("f", v, 0, 0, -1, 0); }, {"{ 1 }"}},
	    {"Vec2, 1", [] { qv::tVec2<float> v(1, 2.5f); qv::bind::ImGuiInputVec2("v", v, 1, 0); }, {"{ 1.0 }", "{ 2.5 }"}},
	    {"Vec3, 2", [] { qv::Vec3 v(1, 2.5f, 3.125f); qv::bind::ImGuiInputVec3("v", v, 2, 0); },
	     {"{ 1.00 }", "{ 2.50 }", "{ 3.12 }"}},
	    {"Vec4, 0", [] { qv::Vec4 v(1, 2, 3, 4); qv::bind::ImGuiInputVec4("v", v, 0, 0); },
	     {"{ 1 }", "{ 2 }", "{ 3 }", "{ 4 }"}},
	};
	for (const auto &c : cases) {
		const std::string text = Shown(c.draw);
		for (const char *part : c.shown)
			EXPECT_TRUE(Contains(text, part)) << c.name << ": " << text;
	}
}

TEST_F(ImGuiAdapters, FloatStepsAndFlagsReachDearImGui) {
	float v = 1.5f;
	ImVec2 max;
	const auto ui = [&] {
		qv::bind::ImGuiInputFloat("stepped", v, 0.25f, 1, 2, 0);
		max = ImGui::GetItemRectMax();
	};
	Frame(ui);
	// The "+" button sits left of the label, its right edge one item spacing before it.
	const ImVec2 plus(max.x - ImGui::CalcTextSize("stepped").x - ImGui::GetStyle().ItemInnerSpacing.x - 4,
	                  max.y - ImGui::GetFrameHeight() / 2);
	Click(ui, plus);
	// One click adds the small step once, 1.5 + 0.25, over both of its frames. The fast step of 1
	// needs Ctrl held.
	EXPECT_FLOAT_EQ(v, 1.75f);

	float read_only = 2;
	ImVec2 min;
	const auto locked = [&] {
		EXPECT_FALSE(qv::bind::ImGuiInputFloat("locked", read_only, 0, 0, 3, ImGuiInputTextFlags_ReadOnly));
		min = ImGui::GetItemRectMin();
	};
	Frame(locked);
	Click(locked, ImVec2(min.x + 5, min.y + 5));
	// Queued until the next NewFrame, so the following frame is the one that would take the digit.
	// The Enter frame after it would commit an edit, and the value must still be 2.
	ImGui::GetIO().AddInputCharacter('7');
	Frame(locked);
	Frame(locked, ImVec2(-1, -1), false, true);
	EXPECT_EQ(read_only, 2);
}

TEST_F(ImGuiAdapters, ATypedVec3FieldEditsTheCallersVector) {
	qv::Vec3 v(1, 2.5f, 3.125f);
	std::vector<bool> results;
	ImVec2 min, max;
	const auto ui = [&] {
		results.push_back(qv::bind::ImGuiInputVec3("v", v, 2, 0));
		min = ImGui::GetItemRectMin();
		max = ImGui::GetItemRectMax();
	};
	Frame(ui);
	Click(ui, ImVec2(min.x + 5, (min.y + max.y) / 2)); // the x field, its text all selected
	ImGui::GetIO().AddInputCharacter('7');
	// Drops the results of the layout and click frames, so index 0 is the frame that takes the
	// digit and index 1 the one with Enter.
	results.clear();
	Frame(ui);
	Frame(ui, ImVec2(-1, -1), false, true);
	EXPECT_EQ(v.x, 7);
	EXPECT_EQ(v.y, 2.5f);
	// The field shows only 3.12, so an exact 3.125 proves that editing x did not write the rounded
	// texts of the other fields back.
	EXPECT_EQ(v.z, 3.125f);
	// Stops the test here if the count is wrong, before the elements are read.
	ASSERT_EQ(results.size(), 2u);
	EXPECT_TRUE(results[0]) << "the frame of the change";
	EXPECT_FALSE(results[1]);
}

TEST_F(ImGuiAdapters, ColorButtonFillsWithTheColourAtTheGivenSize) {
	qv::Color color(1, 0.5f, 0.25f, 1);
	bool pressed = true;
	std::vector<ImU32> colours;
	ImVec2 size;
	Frame([&] {
		ImDrawList *list = ImGui::GetWindowDrawList();
		// The window may have drawn already; starting from this size looks only at the vertices
		// the button adds.
		const int first = list->VtxBuffer.Size;
		pressed = qv::bind::ImGuiColorButton("swatch", color, 0, qv::tVec2<float>(30, 20));
		size = ImGui::GetItemRectSize();
		for (int v = first; v < list->VtxBuffer.Size; ++v)
			colours.push_back(list->VtxBuffer[v].col);
	});
	EXPECT_FALSE(pressed);
	EXPECT_EQ(size.x, 30);
	EXPECT_EQ(size.y, 20);
	// Channels are scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and so
	// 64.
	const ImU32 fill = IM_COL32(255, 128, 64, 255);
	EXPECT_NE(std::find(colours.begin(), colours.end(), fill), colours.end());
	EXPECT_EQ(color.g, 0.5f) << "the caller's colour is only read";
}

} // namespace
