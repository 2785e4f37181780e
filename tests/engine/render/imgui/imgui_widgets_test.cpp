// The duration field, driven through the frame functions with a mouse, keys and typed text.
#include "imgui_fixture.h"

#include "engine/render/imgui/imgui_widgets.h"
#include "platform/glfw/input_glfw.h"

namespace {

constexpr qv::time_ns kShown =
    3600000000000 + 2 * 60000000000 + 3 * 1000000000LL + 4005006; // 1 h 2 min 3 s 4.005006 ms

class TimeEditTest : public ImGuiTest {
protected:
	void SetUp() override {
		ImGuiTest::SetUp();
		StartNoop();
		InitGlobal();
		ImGui::GetIO().SetClipboardTextFn = [](void *user, const char *text) {
			*static_cast<std::string *>(user) = text;
		};
		ImGui::GetIO().ClipboardUserData = &clipboard;
	}

	// One frame with the field, the mouse and keys as given; its result.
	bool EditFrame(const qv::KeyboardState &keyboard = {}) {
		bool edited = false;
		Frame([&] { InWindow([&] { edited = ImGui::time_ns_Edit("t", value); }); }, mouse, keyboard);
		return edited;
	}

	// A click inside the field, once the window exists to be hovered, then the mouse moved away from it.
	void ClickField() {
		mouse.x = 20;
		mouse.y = kHeight - 15;
		EditFrame();
		mouse.button[0] = true;
		EditFrame();
		mouse.button[0] = false;
		EditFrame();
		mouse.x = kWidth - 1;
		mouse.y = 0;
		EditFrame();
	}

	bool Press(std::initializer_list<qv::Key> keys) {
		qv::KeyboardState keyboard;
		for (qv::Key k : keys)
			keyboard.key[k] = true;
		const bool edited = EditFrame(keyboard);
		EditFrame(); // released
		return edited;
	}

	bool Type(const char *text) {
		qv::on_text_input.Emit(text);
		return EditFrame();
	}

	qv::time_ns value = kShown;
	qv::MouseState mouse;
	std::string clipboard;
};

TEST_F(TimeEditTest, ShowsHoursMinutesSecondsAndMilliseconds) {
	Frame([&] {
		InWindow([&] {
			ImGui::LogToClipboard();
			EXPECT_FALSE(ImGui::time_ns_Edit("t", value));
			ImGui::LogFinish();
		});
	});
	EXPECT_NE(clipboard.find("01:02:03:004"), std::string::npos) << clipboard;
	EXPECT_EQ(value, kShown);
}

TEST_F(TimeEditTest, AnEditOfFourNumbersStoresThemModuloTheirUnits) {
	ClickField();
	Press({qv::K_Home});
	const struct {
		int deletes;
		const char *digits;
	} steps[] = {{2, "25"}, {2, "61"}, {2, "61"}, {3, "999"}}; // each field in turn, then past its colon
	bool edited = false;
	for (const auto &step : steps) {
		for (int d = 0; d < step.deletes; ++d)
			Press({qv::K_Suppr});
		edited = Type(step.digits);
		Press({qv::K_Right});
	}
	EXPECT_TRUE(edited);
	EXPECT_EQ(value, 3661999000000) << "25:61:61:999 is 1 h 1 min 1 s 999 ms";
}

TEST_F(TimeEditTest, TextThatIsNotFourNumbersLeavesTheValue) {
	ClickField();
	Press({qv::K_LCtrl, qv::K_A}); // all selected
	bool edited = true, changed_field = false;
	qv::on_text_input.Emit("7");
	Frame([&] {
		InWindow([&] {
			edited = ImGui::time_ns_Edit("t", value);
			changed_field = ImGui::IsItemEdited();
		});
	});
	EXPECT_TRUE(changed_field) << "the field now reads 7";
	EXPECT_FALSE(edited);
	EXPECT_EQ(value, kShown);
}

} // namespace
