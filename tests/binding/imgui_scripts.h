// Dear ImGui scripts on the render fixture's Noop kit: mouse and keyboard states that the tests set, read through
// the readers named "test", the test programs in the global shaders, and the check that a call Dear ImGui would
// assert on is refused with its frame still ending cleanly.
#pragma once

#include "engine/render/imgui/imgui_context.h"
#include "foundation/log.h"
#include "platform/glfw/input_glfw.h"
#include "render_scripts.h"

#include <imgui.h>

#include <string>

inline qv::MouseState imgui_test_mouse;
inline qv::KeyboardState imgui_test_keyboard;

struct ImGuiTestScripts : RenderScripts {
	void SetUp() override {
		RenderScripts::SetUp();
		imgui_test_mouse = {};
		imgui_test_keyboard = {};
		qv::AddMouseReader("test", [] { return imgui_test_mouse; });
		qv::AddKeyboardReader("test", [] { return imgui_test_keyboard; }, nullptr);
		StartNoop();
		lua.set("shaders", QV_RENDER_TEST_SHADERS);
	}
	void TearDown() override {
		if (qv::GetGlobalContext())
			qv::ImGuiShutdown();
		ImGui::SetCurrentContext(nullptr);
		qv::ImGuiClearInputBuffer();
		qv::RemoveMouseReader("test");
		qv::RemoveKeyboardReader("test");
		RenderScripts::TearDown();
	}

	// Runs begin, then the chunk, which raises the message expected (nothing when it is empty); what the chunk
	// left open is recovered at the frame end, and nothing refused reached Dear ImGui.
	void expect_refused(const std::string &begin, const qv_test::Case &c) {
		SCOPED_TRACE(c.chunk);
		log.lines.clear();
		const std::string expected = *c.expected ? std::string("error: ") + c.expected : "";
		EXPECT_EQ(lua.run(begin + " " + c.chunk), expected);
		lua.run("if qv.ImGuiGetFrameCount then pcall(qv.ImGuiEndFrame) end");
		for (const std::string &w : logged(qv::LL_Warning))
			EXPECT_EQ(w.rfind("Recovered from missing", 0), 0u) << w;
	}
};
