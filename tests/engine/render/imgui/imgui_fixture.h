// The shared set-up of the ImGui renderer tests: the renderer of the render tests, the ImGui test programs,
// frames driven with a chosen mouse and keyboard, and draw data made by hand for exact commands.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <imgui.h>

#include "../render_fixture.h"
#include "engine/render/imgui/imgui_context.h"
#include "engine/render/imgui/imgui_render.h"

// The ImGui program: its vertex shader with the image fragment shader, which shows a chosen mip level.
inline bgfx::ProgramHandle MakeImGuiImageProgram() {
	const std::vector<uint8_t> vs = TestShaderFile("imgui.vsb"), fs = TestShaderFile("imgui_image.fsb");
	return bgfx::createProgram(bgfx::createShader(bgfx::copy(vs.data(), uint32_t(vs.size()))),
	                           bgfx::createShader(bgfx::copy(fs.data(), uint32_t(fs.size()))), true);
}

// Draw lists filled by hand: each command names its clip rectangle, texture id and ranges.
struct HandMadeDrawData {
	std::vector<std::unique_ptr<ImDrawList>> lists;
	std::vector<ImDrawList *> pointers;
	ImDrawData data;

	// A list of vertex_count vertices and index_count indices (all zero).
	ImDrawList &AddList(int vertex_count, int index_count) {
		lists.push_back(std::make_unique<ImDrawList>(nullptr));
		ImDrawList &list = *lists.back();
		list.VtxBuffer.resize(vertex_count);
		for (int v = 0; v < vertex_count; ++v)
			list.VtxBuffer[v] = ImDrawVert{ImVec2(float(v), 0), ImVec2(0, 0), IM_COL32_WHITE};
		list.IdxBuffer.resize(index_count);
		for (int i = 0; i < index_count; ++i)
			list.IdxBuffer[i] = ImDrawIdx(i % 4);
		return list;
	}

	static ImDrawCmd &AddCommand(ImDrawList &list, ImVec4 clip, ImTextureID id = nullptr, unsigned vtx_offset = 0,
	                             unsigned idx_offset = 0, unsigned elem_count = 6) {
		ImDrawCmd cmd;
		cmd.ClipRect = clip;
		cmd.TextureId = id;
		cmd.VtxOffset = vtx_offset;
		cmd.IdxOffset = idx_offset;
		cmd.ElemCount = elem_count;
		list.CmdBuffer.push_back(cmd);
		return list.CmdBuffer.back();
	}

	ImDrawData *Get(ImVec2 size, ImVec2 scale = ImVec2(1, 1), ImVec2 position = ImVec2(0, 0)) {
		pointers.clear();
		for (auto &list : lists)
			pointers.push_back(list.get());
		data.Valid = true;
		data.CmdLists = pointers.data();
		data.CmdListsCount = int(pointers.size());
		data.DisplayPos = position;
		data.DisplaySize = size;
		data.FramebufferScale = scale;
		return &data;
	}
};

class ImGuiTest : public RenderTest {
protected:
	static constexpr bgfx::ViewId kView = 3;
	static constexpr qv::time_ns kFrameTime = 16000000;

	void TearDown() override {
		if (qv::GetGlobalContext())
			qv::ImGuiShutdown();
		qv::ImGuiClearInputBuffer();
		RenderTest::TearDown();
	}

	// The global context with the test programs, on a renderer already started.
	void InitGlobal() {
		qv::ImGuiInit(0, MakeTestProgram("imgui"), MakeImGuiImageProgram());
		ASSERT_NE(qv::GetGlobalContext(), nullptr);
	}

	// One frame of the global context: ui between its begin and end, then the kit's frame.
	void Frame(const std::function<void()> &ui, const qv::MouseState &mouse = {},
	           const qv::KeyboardState &keyboard = {}, int width = kWidth, int height = kHeight) {
		qv::ImGuiBeginFrame(width, height, kFrameTime, mouse, keyboard);
		ui();
		qv::ImGuiEndFrame(kView);
		bgfx::frame();
	}

	// A window over the top-left corner without title, background or padding changes; ui draws inside it.
	static void InWindow(const std::function<void()> &ui, ImGuiWindowFlags extra_flags = 0) {
		ImGui::SetNextWindowPos(ImVec2(0, 0));
		ImGui::SetNextWindowSize(ImVec2(float(kWidth), float(kHeight)));
		ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | extra_flags);
		ui();
		ImGui::End();
	}

	// Draws of the last frame on the ImGui view, in submission order.
	std::vector<const qv::kit::RecordedDraw *> imgui_draws() {
		std::vector<const qv::kit::RecordedDraw *> draws;
		for (const qv::kit::RecordedDraw &d : last().draws)
			if (d.view == kView)
				draws.push_back(&d);
		return draws;
	}
};
