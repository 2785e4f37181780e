// ImGui draw lists through the kit: texture ids and states, clipping, the view, transient space and the order of
// the frame functions, read from the Noop recorder; and one window drawn on OpenGL.
#include "imgui_fixture.h"

#include <cstring>

#include "engine/render/frame_buffer.h"
#include "engine/render/imgui/imgui_texture_id.h"
#include "engine/render/imgui/imgui_widgets.h"
#include "engine/render/views.h"
#include "platform/glfw/input_glfw.h"

namespace {

// The two states differ only in the bits 0x06565000. Draws are compared with the whole 64-bit
// value, so a state bit added or lost elsewhere fails the test too.
constexpr uint64_t kOpaque = 0x010000000000000F, kBlended = 0x010000000656500F;

// Returns null when the draw set no uniform of that name, which some checks expect. The pointer
// leads into the draw's own list, so it must not outlive the recorded draw.
const qv::kit::RecordedUniform *FindUniform(const qv::kit::RecordedDraw &draw, const std::string &name) {
	for (const qv::kit::RecordedUniform &u : draw.uniforms)
		if (u.name == name)
			return &u;
	return nullptr;
}

// Three images of one texture go through one window, and each must become a draw of its own
// because their ids differ. NoBackground matters here: a window background would add a draw with
// the font texture and shift the three indices.
TEST_F(ImGuiTest, EngineTexturesCarryBlendAndMipToTheirDraws) {
	StartNoop();
	InitGlobal();
	const qv::DearImguiContext &context = *qv::GetGlobalContext();
	const qv::Texture texture{0, bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8)};
	ASSERT_TRUE(bgfx::isValid(texture.handle));
	ASSERT_NE(texture.handle.idx, 0) << "the kit never hands out texture 0";

	Frame([&] {
		InWindow(
		    [&] {
			    ImGui::Image(texture, ImVec2(8, 8));
			    ImGui::Image(texture, 0, 0, ImVec2(8, 8));
			    ImGui::Image(texture, 1, 3, ImVec2(8, 8));
		    },
		    ImGuiWindowFlags_NoBackground);
	});
	std::vector<const qv::kit::RecordedDraw *> draws = imgui_draws();
	ASSERT_EQ(draws.size(), 3u);
	// One row per Image call, in the order of the calls. The plain form blends, flags 0 turn
	// blending off, and only a mip other than 0 switches to the image program.
	const struct {
		uint64_t state;
		bgfx::ProgramHandle program;
		bool lod;
	} expected[] = {
	    {kBlended, context.program, false}, {kOpaque, context.program, false}, {kBlended, context.image_program, true}};
	for (size_t i = 0; i < 3; ++i) {
		const qv::kit::RecordedDraw &d = *draws[i];
		EXPECT_EQ(d.state, expected[i].state) << "image " << i;
		EXPECT_EQ(d.program.idx, expected[i].program.idx) << "image " << i;
		ASSERT_EQ(d.textures.size(), 1u);
		EXPECT_EQ(d.textures[0].stage, 0);
		EXPECT_EQ(d.textures[0].sampler_name, "s_tex");
		EXPECT_EQ(d.textures[0].texture.idx, texture.handle.idx);
		const qv::kit::RecordedUniform *lod = FindUniform(d, "u_imageLodEnabled");
		// Presence itself is tested: the first two draws must not carry the uniform at all. Null
		// is therefore a valid outcome, and the values are read only when it is there.
		ASSERT_EQ(lod != nullptr, expected[i].lod) << "image " << i;
		if (lod) {
			// The mip 3 given to the third Image call arrives as the first component.
			EXPECT_EQ(lod->values, (std::vector<float>{3, 1, 0, 0}));
		}
	}

	// Handle index 0 without blending nor mip is id 0: the font atlas, blended.
	const qv::Texture hand_made{0, {0}};
	// All parts of the id are zero here, so it cannot be told from the null id that ImGui's own
	// text and shapes use. That is why the draw below blends although flags 0 were asked for.
	EXPECT_EQ(qv::ImGuiTextureId(hand_made, 0, 0), nullptr);
	Frame([&] { InWindow([&] { ImGui::Image(hand_made, 0, 0, ImVec2(8, 8)); }, ImGuiWindowFlags_NoBackground); });
	// The earlier pointers belonged to the previous frame's record, so the draws are collected
	// again after each frame.
	draws = imgui_draws();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0]->state, kBlended);
	EXPECT_EQ(draws[0]->program.idx, context.program.idx);
	ASSERT_EQ(draws[0]->textures.size(), 1u);
	EXPECT_EQ(draws[0]->textures[0].texture.idx, context.font_texture.idx);
	bgfx::destroy(texture.handle);
}

// Building and reading an id is plain bit arithmetic, so no renderer is started and the handle
// 0x1234 need not exist.
TEST(ImGuiTextureIds, HandleBlendAndMipBits) {
	const qv::Texture texture{0, {0x1234}};
	// The handle fills bits 0 to 15, the flags bits 16 to 23 and the mip bits 24 to 31. With flags
	// 1 and mip 3 this gives 3 << 24 | 1 << 16 | 0x1234 = 0x3011234. The first row shows the
	// defaults, flags 1 and mip 0.
	const struct {
		ImTextureID id;
		uintptr_t value;
	} cases[] = {
	    {qv::ImGuiTextureId(texture), 0x11234},
	    {qv::ImGuiTextureId(texture, 0, 0), 0x1234},
	    {qv::ImGuiTextureId(texture, 1, 3), 0x3011234},
	    {qv::ImGuiTextureId(texture, 0xFE, 0xFF), 0xFFFE1234}, // bit 16 clear: opaque
	};
	for (const auto &c : cases)
		EXPECT_EQ(reinterpret_cast<uintptr_t>(c.id), c.value);
	// Flags 0xFE set every flag bit except the lowest, so this shows that blending depends on bit
	// 16 alone, and that full neighbouring fields do not leak into the mip or the handle.
	EXPECT_FALSE(qv::ImGuiTextureIdBlends(cases[3].id));
	EXPECT_EQ(qv::ImGuiTextureIdMip(cases[3].id), 0xFF);
	EXPECT_EQ(qv::ImGuiTextureIdHandle(cases[3].id), 0x1234);
}

TEST_F(ImGuiTest, DrawListCallsTakeEngineTextures) {
	StartNoop();
	InitGlobal();
	const qv::Texture texture{0, {7}};
	// For handle 7 these are 0x10007 and 0x2000007. They differ in both flags and mip, so an
	// overload that dropped its extra arguments would give the plain id.
	const ImTextureID plain = qv::ImGuiTextureId(texture), chosen = qv::ImGuiTextureId(texture, 0, 2);
	Frame([&] {
		ImDrawList *list = ImGui::GetForegroundDrawList();
		// The texture of the last command that draws: a pop may leave an empty one after it.
		const auto texture_of = [](const ImDrawList *l) {
			// Walks back from the newest command and stops at the first one with elements. Null
			// comes back for a list that has drawn nothing.
			for (int i = l->CmdBuffer.Size - 1; i >= 0; --i)
				if (l->CmdBuffer[i].ElemCount)
					return l->CmdBuffer[i].TextureId;
			return ImTextureID(nullptr);
		};
		const auto last_texture = [&] { return texture_of(list); };
		// The calls alternate between the plain and the chosen id, so a call that left the
		// previous texture in place fails its own check.
		ImGui::AddImage(list, texture, ImVec2(0, 0), ImVec2(4, 4));
		EXPECT_EQ(last_texture(), plain);
		ImGui::AddImage(list, texture, 0, 2, ImVec2(0, 0), ImVec2(4, 4));
		EXPECT_EQ(last_texture(), chosen);
		ImGui::AddImageQuad(list, texture, ImVec2(0, 0), ImVec2(4, 0), ImVec2(4, 4), ImVec2(0, 4));
		EXPECT_EQ(last_texture(), plain);
		ImGui::AddImageQuad(list, texture, 0, 2, ImVec2(0, 0), ImVec2(4, 0), ImVec2(4, 4), ImVec2(0, 4));
		EXPECT_EQ(last_texture(), chosen);
		// The rounding of 2 is needed to reach the rounded path: with no rounding ImGui falls back
		// to the plain AddImage.
		ImGui::AddImageRounded(list, texture, ImVec2(0, 0), ImVec2(4, 4), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
		                       2);
		EXPECT_EQ(last_texture(), plain);
		ImGui::AddImageRounded(list, texture, 0, 2, ImVec2(0, 0), ImVec2(4, 4), ImVec2(0, 0), ImVec2(1, 1),
		                       IM_COL32_WHITE, 2);
		EXPECT_EQ(last_texture(), chosen);
		// A push draws nothing, so the texture stack is inspected instead of the commands. Each
		// push is popped again to leave the list balanced for the end of the frame.
		ImGui::PushTextureID(list, texture, 0, 2);
		EXPECT_EQ(list->_TextureIdStack.back(), chosen);
		list->PopTextureID();
		ImGui::PushTextureID(list, texture);
		EXPECT_EQ(list->_TextureIdStack.back(), plain);
		list->PopTextureID();
		// Buttons are widgets and draw into the list of the current window, not the foreground
		// list, so they need a window and are looked up in its list. The button's frame is drawn
		// before its image, which leaves the image as the last command.
		InWindow([&] {
			ImGui::ImageButton(texture, ImVec2(4, 4));
			EXPECT_EQ(texture_of(ImGui::GetWindowDrawList()), plain);
			ImGui::ImageButton(texture, 0, 2, ImVec2(4, 4));
			EXPECT_EQ(texture_of(ImGui::GetWindowDrawList()), chosen);
		});
	});
}

TEST_F(ImGuiTest, CommandsOutsideTheFrameBufferAreSkippedAndScissorsInItsPixels) {
	StartNoop();
	InitGlobal();
	const qv::DearImguiContext &context = *qv::GetGlobalContext();
	HandMadeDrawData data;
	ImDrawList &list = data.AddList(8, 12);
	// Clip rectangles are in display units and are doubled before the test against 160 x 96
	// pixels. An edge lying exactly on the border counts as outside: 80 becomes 160 and is
	// skipped. The size is measured from the truncated origin: 1.25 becomes 2.5, then 2, and the
	// width is 80 - 2 = 78. In the last row 80000 is cut to 65535, less 20 gives 65515.
	const struct {
		ImVec4 clip;
		bool drawn;
		qv::kit::Rect scissor; // in frame-buffer pixels: the display is scaled by 2
	} cases[] = {
	    {{-20, 0, -1, 10}, false, {}},                          // left of the frame buffer
	    {{0, -20, 10, -0.5f}, false, {}},                       // above it
	    {{80, 0, 90, 10}, false, {}},                           // right of it: 160 px wide
	    {{0, 48, 10, 60}, false, {}},                           // below it: 96 px high
	    {{-5, -5, 10.6f, 20.2f}, true, {0, 0, 21, 40}},         // a corner outside: cut at 0
	    {{1.25f, 2, 40, 30}, true, {2, 4, 78, 56}},             // inside
	    {{10, 10, 40000, 40000}, true, {20, 20, 65515, 65515}}, // past 65535: clamped
	};
	for (const auto &c : cases)
		HandMadeDrawData::AddCommand(list, c.clip);
	qv::ImGuiRender(context, kView, data.Get(ImVec2(80, 48), ImVec2(2, 2)));
	bgfx::frame();

	const std::vector<const qv::kit::RecordedDraw *> draws = imgui_draws();
	// Skipped commands leave no record, so this index moves only for the cases that draw. The
	// comparison after the loop then catches a draw too many.
	size_t next = 0;
	for (const auto &c : cases) {
		if (!c.drawn)
			continue;
		ASSERT_LT(next, draws.size());
		const qv::kit::RecordedDraw &d = *draws[next++];
		EXPECT_TRUE(d.has_scissor);
		EXPECT_EQ(d.scissor.x, c.scissor.x) << "clip x " << c.clip.x;
		EXPECT_EQ(d.scissor.y, c.scissor.y) << "clip x " << c.clip.x;
		EXPECT_EQ(d.scissor.width, c.scissor.width) << "clip x " << c.clip.x;
		EXPECT_EQ(d.scissor.height, c.scissor.height) << "clip x " << c.clip.x;
	}
	EXPECT_EQ(next, draws.size());
}

TEST_F(ImGuiTest, CommandsDrawTheirRangesAndCallTheirCallbacks) {
	StartNoop();
	InitGlobal();
	const qv::DearImguiContext &context = *qv::GetGlobalContext();
	HandMadeDrawData data;
	ImDrawList &list = data.AddList(12, 18);
	// ImGui callbacks are plain function pointers and cannot capture, so the calls are noted in a
	// static. It is cleared because it keeps its contents if the test runs again in the same
	// process.
	static std::vector<const ImDrawCmd *> called;
	called.clear();
	const ImVec4 all(0, 0, 100, 100);
	HandMadeDrawData::AddCommand(list, all, nullptr, 0, 0, 6);
	HandMadeDrawData::AddCommand(list, all, nullptr, 0, 6, 0); // nothing to draw
	// AddCommand returns a reference into the command buffer, so the callback is set at once,
	// before another push can move the buffer. The command keeps its default count of 6 elements,
	// yet must not be drawn.
	HandMadeDrawData::AddCommand(list, all).UserCallback = [](const ImDrawList *, const ImDrawCmd *cmd) {
		called.push_back(cmd);
	};
	// ImGui defines this value as a sentinel and not as a real function, so calling it would
	// crash. The renderer has to recognise it and pass over it.
	HandMadeDrawData::AddCommand(list, all).UserCallback = ImDrawCallback_ResetRenderState; // a marker
	HandMadeDrawData::AddCommand(list, all, nullptr, 8, 12, 6);
	qv::ImGuiRender(context, kView, data.Get(ImVec2(100, 100)));
	bgfx::frame();

	ASSERT_EQ(called.size(), 1u);
	// The callback must receive the command inside the list, not a copy. The address is taken only
	// now, when no further push can move the buffer.
	EXPECT_EQ(called[0], &list.CmdBuffer[2]);
	const std::vector<const qv::kit::RecordedDraw *> draws = imgui_draws();
	ASSERT_EQ(draws.size(), 2u);
	// The last command starts at vertex 8 of 12 and index 12 of 18, which leaves 4 vertices and 6
	// indices. The first one names no offset and so gets all 12 vertices, though it uses only 6
	// indices.
	const struct {
		uint32_t first_vertex, vertices, first_index, indices;
	} expected[] = {{0, 12, 0, 6}, {8, 4, 12, 6}}; // vertices from the offset to the list's end
	for (size_t i = 0; i < 2; ++i) {
		const qv::kit::RecordedDraw &d = *draws[i];
		ASSERT_EQ(d.streams.size(), 1u);
		EXPECT_EQ(d.streams[0].start, expected[i].first_vertex);
		EXPECT_EQ(d.streams[0].num, expected[i].vertices);
		// An ImGui vertex is two floats of position, two of texture coordinates and a 4-byte
		// colour: 8 + 8 + 4 = 20 bytes.
		EXPECT_EQ(d.streams[0].layout.getStride(), 20);
		EXPECT_EQ(d.indices.first, expected[i].first_index);
		EXPECT_EQ(d.indices.num, expected[i].indices);
		EXPECT_EQ(d.depth, 0u);
		// The vertices as ImGui wrote them: the first one's x is its index in the list.
		ASSERT_EQ(d.stream_bytes[0].size(), expected[i].vertices * 20);
		// AddList stores each vertex's index as its x, so the second draw must begin with 8. The
		// record is raw bytes, hence the copy into a float.
		float x;
		std::memcpy(&x, d.stream_bytes[0].data(), sizeof x);
		EXPECT_EQ(x, float(expected[i].first_vertex));
	}
}

// Over 65535 vertices in one window: ImGui splits them at vertex offsets instead of aborting.
TEST_F(ImGuiTest, AWindowOfManyVerticesIsDrawnFromVertexOffsets) {
	StartNoop();
	InitGlobal();
	// ImGui splits a list this way only if the renderer announces that it honours vertex offsets.
	EXPECT_TRUE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
	Frame([&] {
		InWindow([&] {
			ImDrawList *list = ImGui::GetWindowDrawList();
			// Each rectangle adds 4 vertices, so 20000 of them make 80000, more than 16-bit
			// indices can reach from a single base.
			for (int i = 0; i < 20000; ++i)
				list->AddRectFilled(ImVec2(float(i % 100), 0), ImVec2(float(i % 100) + 1, 1), IM_COL32_WHITE);
		});
	});
	bool offset_seen = false;
	for (const qv::kit::RecordedDraw *d : imgui_draws())
		offset_seen |= !d->streams.empty() && d->streams[0].start > 0;
	EXPECT_TRUE(offset_seen);
}

TEST_F(ImGuiTest, TheViewIsNamedSequentialAndProjectsTheDisplay) {
	// The depth range of the projection follows the renderer's caps, so both conventions are run,
	// each with a renderer of its own. The cap is set before the start so that it is in place when
	// the renderer comes up.
	for (bool homogeneous : {false, true}) {
		SCOPED_TRACE(homogeneous ? "depth -1..1" : "depth 0..1");
		qv::kit::NoopCaps().homogeneousDepth = homogeneous;
		StartNoop();
		InitGlobal();
		HandMadeDrawData data;
		HandMadeDrawData::AddCommand(data.AddList(4, 6), ImVec4(0, 0, 1000, 1000));
		qv::ImGuiRender(*qv::GetGlobalContext(), kView, data.Get(ImVec2(100.7f, 50), ImVec2(1, 1), ImVec2(10, 20)));
		bgfx::frame();

		const qv::kit::View *view = recorded_view(kView);
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(view->name, "ImGui");
		EXPECT_EQ(view->mode, bgfx::ViewMode::Sequential);
		EXPECT_EQ(view->rect.x, 0);
		EXPECT_EQ(view->rect.y, 0);
		// The width 100.7 is truncated for the view rectangle, while the projection below keeps
		// the fraction.
		EXPECT_EQ(view->rect.width, 100);
		EXPECT_EQ(view->rect.height, 50);
		// Left 10, right 110.7, top 20, bottom 70, near 0, far 1000, left-handed.
		const float expected[16] = {2 / 100.7f,
		                            0,
		                            0,
		                            0,
		                            0,
		                            -2 / 50.f,
		                            0,
		                            0,
		                            0,
		                            0,
		                            (homogeneous ? 2 : 1) / 1000.f,
		                            0,
		                            -120.7f / 100.7f,
		                            90 / 50.f,
		                            homogeneous ? -1.f : 0.f,
		                            1};
		const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		// The display position sits entirely in the projection: element 12 is -(10 + 110.7) /
		// 100.7 and element 13 is (20 + 70) / 50. The view matrix therefore has to stay the
		// identity.
		for (int i = 0; i < 16; ++i) {
			EXPECT_NEAR(view->proj[i], expected[i], 1e-6f) << "element " << i;
			EXPECT_EQ(view->view[i], identity[i]) << "element " << i;
		}
		// ImGui goes first, while the renderer that holds its objects is still up. Both must be
		// down before the next round starts them again.
		qv::ImGuiShutdown();
		qv::RenderShutdown();
	}
}

TEST_F(ImGuiTest, ADisplayWithoutPixelsLeavesTheViewAlone) {
	StartNoop();
	InitGlobal();
	// Sizes below one pixel count as empty because they truncate to 0, and one such side is
	// enough.
	for (ImVec2 size : {ImVec2(0, 0), ImVec2(100, 0.4f), ImVec2(0.9f, 100)}) {
		// The name serves as a mark: rendering would rename the view to "ImGui" and make it
		// sequential. The touch submits the view without a draw, so it has a record to inspect.
		bgfx::setViewName(kView, "kept");
		bgfx::touch(kView);
		HandMadeDrawData data;
		HandMadeDrawData::AddCommand(data.AddList(4, 6), ImVec4(0, 0, 100, 100));
		qv::ImGuiRender(*qv::GetGlobalContext(), kView, data.Get(size));
		bgfx::frame();
		const qv::kit::View *view = recorded_view(kView);
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(view->name, "kept") << size.x << " x " << size.y;
		EXPECT_EQ(view->mode, bgfx::ViewMode::Default);
		EXPECT_TRUE(imgui_draws().empty());
	}
	// A minimised window through the frame functions: nothing drawn either.
	Frame([] { ImGui::Text("hidden"); }, {}, {}, 0, 0);
	EXPECT_TRUE(imgui_draws().empty());
}

// Lists are drawn while the frame's transient pools hold them; the first that does not fit ends the drawing,
// even for a later list that would fit.
TEST_F(ImGuiTest, AListBeyondTheTransientPoolsEndsTheFrame) {
	// Each round uses up a pool on purpose, so it needs a fresh renderer.
	for (bool vertices_short : {true, false}) {
		SCOPED_TRACE(vertices_short ? "vertex pool used up" : "index pool used up");
		StartNoop();
		InitGlobal();
		const qv::DearImguiContext &context = *qv::GetGlobalContext();
		HandMadeDrawData data;
		const ImVec4 all(0, 0, 100, 100);
		HandMadeDrawData::AddCommand(data.AddList(4, 6), all);
		HandMadeDrawData::AddCommand(data.AddList(8, 12), all, nullptr, 0, 0, 12);
		HandMadeDrawData::AddCommand(data.AddList(2, 3), all, nullptr, 0, 0, 3);
		// Room for the first list and the last, not for the middle one.
		if (vertices_short) {
			bgfx::TransientVertexBuffer used;
			// Asking for UINT32_MAX returns what is left in the pool, and all but 6 vertices are
			// taken. The first list uses 4 and leaves 2: too few for the 8 of the middle list, but
			// just enough for the last one.
			bgfx::allocTransientVertexBuffer(&used, bgfx::getAvailTransientVertexBuffer(UINT32_MAX, context.layout) - 6,
			                                 context.layout);
			ASSERT_EQ(bgfx::getAvailTransientVertexBuffer(UINT32_MAX, context.layout), 6u);
		} else {
			bgfx::TransientIndexBuffer used;
			// The same for indices: of the 9 left the first list takes 6, the middle one needs 12,
			// and the last one's 3 would fit exactly.
			bgfx::allocTransientIndexBuffer(&used, bgfx::getAvailTransientIndexBuffer(UINT32_MAX) - 9);
			ASSERT_EQ(bgfx::getAvailTransientIndexBuffer(UINT32_MAX), 9u);
		}
		// Clears what the start and set-up logged, so the check below covers the rendering alone:
		// running out of space is passed over silently.
		log.lines.clear();
		qv::ImGuiRender(context, kView, data.Get(ImVec2(100, 100)));
		bgfx::frame();
		const std::vector<const qv::kit::RecordedDraw *> draws = imgui_draws();
		ASSERT_EQ(draws.size(), 1u);
		// The lists draw 6, 12 and 3 indices, so the count tells which of them was drawn.
		EXPECT_EQ(draws[0]->indices.num, 6u);
		EXPECT_TRUE(log.lines.empty());
		qv::ImGuiShutdown();
		qv::RenderShutdown();
	}
}

TEST_F(ImGuiTest, GlobalFormsBeforeInitLogAnErrorAndDoNothingElse) {
	StartNoop();
	const std::string message = "ImGui is not initialized, call ImGuiInit to initialize it";
	// InitGlobal is left out on purpose, so each call finds no global context.
	const std::function<void()> calls[] = {
	    [] { qv::ImGuiBeginFrame(100, 100, kFrameTime, {}, {}); },
	    [] { qv::ImGuiBeginFrame(100, 100, kFrameTime, {}, {}, qv::tVec2<float>(2, 2)); },
	    [] { qv::ImGuiEndFrame(kView); },
	    [] { qv::ImGuiShutdown(); },
	    [] { qv::ImGuiCreateFontTexture(); },
	};
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	for (const auto &call : calls) {
		log.lines.clear();
		ImGuiContext *current = ImGui::GetCurrentContext();
		call();
		// A frame is run after each call so that a view it had set up would show in the record.
		bgfx::frame();
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].level, qv::LL_Error);
		EXPECT_EQ(log.lines[0].msg, message);
		EXPECT_EQ(recorded_view(kView), nullptr);
		EXPECT_EQ(ImGui::GetCurrentContext(), current);
	}
	// The last call asks for a font texture, so the counts confirm that nothing was created
	// without a context.
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, before.uniforms);
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, before.textures);
}

// Ending a frame that was never begun would abort inside ImGui; beginning one over an open frame too.
TEST_F(ImGuiTest, FramesOutOfOrderNeitherAbortNorDraw) {
	StartNoop();
	InitGlobal();
	// Both forms are tried, the global one and the one that takes a context, each with no frame
	// open.
	qv::ImGuiEndFrame(kView);
	qv::ImGuiEndFrame(*qv::GetGlobalContext(), kView);
	bgfx::frame();
	EXPECT_EQ(recorded_view(kView), nullptr);

	qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, {}, {});
	InWindow([] { ImGui::Text("lost"); });           // the script failed here, before ending its frame
	// This begin must first close the frame left open above. ImGui requires a positive delta from
	// one frame to the next, so a time of 0 cannot be passed on, and the 16000000 ns of the
	// earlier frame remain as 0.016 s.
	qv::ImGuiBeginFrame(kWidth, kHeight, 0, {}, {}); // no time passed: the previous delta stays
	EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, 0.016f);
	qv::ImGuiEndFrame(kView);
	bgfx::frame();
	// The second frame contains no window of its own, so any draw here would come from the
	// abandoned one.
	EXPECT_TRUE(imgui_draws().empty()) << "the lost window is not drawn";

	qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, {}, {});
	qv::ImGuiShutdown(); // inside a frame
	EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST_F(ImGuiTest, TheGlobalEndFrameRendersTheCurrentContextWithTheGlobalObjects) {
	StartNoop();
	InitGlobal();
	const qv::DearImguiContext &global = *qv::GetGlobalContext();
	// This second record belongs to the test, which both shuts it down and deletes it at the end.
	qv::DearImguiContext *other = qv::ImGuiInitContext(0, MakeTestProgram("imgui"), MakeImGuiImageProgram());
	// Beginning a frame on the other context makes it current, and the global end below picks up
	// its windows from there.
	qv::ImGuiBeginFrame(*other, kWidth, kHeight, kFrameTime, {}, {});
	InWindow([] { ImGui::Text("other"); });
	qv::ImGuiEndFrame(kView);
	bgfx::frame();
	const std::vector<const qv::kit::RecordedDraw *> draws = imgui_draws();
	ASSERT_FALSE(draws.empty());
	// The draw data comes from the other context, but the program and the font texture are those
	// of the global record.
	EXPECT_EQ(draws[0]->program.idx, global.program.idx);
	EXPECT_EQ(draws[0]->textures[0].texture.idx, global.font_texture.idx);
	qv::ImGuiShutdown(*other);
	delete other;
}

TEST_F(ImGuiTest, ShutdownReleasesTheKitObjectsWhileTheRendererIsUp) {
	StartNoop();
	// Taken before InitGlobal because the two programs are created by the test and handed over.
	// The context adds two uniforms and the font texture, and shutdown has to give all of it back.
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	InitGlobal();
	const qv::kit::LiveCounts up = qv::kit::GetLiveCounts();
	EXPECT_EQ(up.programs, before.programs + 2);
	EXPECT_EQ(up.uniforms, before.uniforms + 2);
	EXPECT_EQ(up.textures, before.textures + 1);
	qv::ImGuiShutdown();
	EXPECT_EQ(qv::GetGlobalContext(), nullptr);
	EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
	const qv::kit::LiveCounts after = qv::kit::GetLiveCounts();
	EXPECT_EQ(after.programs, before.programs);
	EXPECT_EQ(after.uniforms, before.uniforms);
	EXPECT_EQ(after.textures, before.textures);
	EXPECT_EQ(after.shaders, before.shaders);
}

TEST_F(ImGuiTest, ShutdownOfAKitStartedDirectlyReleasesNothing) {
	// Starting bgfx directly bypasses the engine's own start, so the engine reports its renderer
	// as down although the kit is running.
	bgfx::Init init;
	init.type = bgfx::RendererType::Noop;
	ASSERT_TRUE(bgfx::init(init));
	ASSERT_FALSE(qv::IsRenderUp());
	qv::DearImguiContext *context = qv::ImGuiInitContext(0, MakeTestProgram("imgui"), MakeImGuiImageProgram());
	const qv::kit::LiveCounts up = qv::kit::GetLiveCounts();
	qv::ImGuiShutdown(*context);
	// The record is emptied even though the kit objects stay alive: the ImGui context is gone and
	// the handles are invalid, which is what lets the second shutdown below do nothing.
	EXPECT_EQ(context->context, nullptr);
	EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
	EXPECT_FALSE(bgfx::isValid(context->program));
	EXPECT_FALSE(bgfx::isValid(context->font_texture));
	const qv::kit::LiveCounts after = qv::kit::GetLiveCounts();
	EXPECT_EQ(after.programs, up.programs);
	EXPECT_EQ(after.uniforms, up.uniforms);
	EXPECT_EQ(after.textures, up.textures);
	qv::ImGuiShutdown(*context); // twice: nothing more
	delete context;
}

// A second ImGuiInit frees the first record only: the first context and its programs stay.
TEST_F(ImGuiTest, ASecondInitLeavesTheFirstContextOpen) {
	StartNoop();
	InitGlobal();
	// A copy and not a reference, because the second init frees the record it came from.
	const qv::DearImguiContext first = *qv::GetGlobalContext();
	const uint32_t programs = qv::kit::GetLiveCounts().programs;
	InitGlobal();
	EXPECT_NE(qv::GetGlobalContext()->context, first.context);
	EXPECT_EQ(qv::kit::GetLiveCounts().programs, programs + 2);
	// Shutdown changes the record it is given, so it gets a modifiable copy. It closes the first
	// context by its saved handles, and the count returns to that of one open context, now the
	// second one.
	qv::DearImguiContext left_open = first;
	qv::ImGuiShutdown(left_open);
	EXPECT_EQ(qv::kit::GetLiveCounts().programs, programs);
}

// The inside of a window shows the window background colour.
TEST_F(ImGuiTest, OnOpenGLAWindowShowsItsBackground) {
	QV_START_OPENGL_OR_SKIP();
	InitGlobal();
	const qv::FrameBuffer target =
	    qv::CreateFrameBuffer(64, 64, bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D24S8, 0, "imgui");
	ASSERT_TRUE(bgfx::isValid(target.handle));
	bgfx::setViewFrameBuffer(kView, target.handle);
	// The clear gives the pixels outside the window a known colour, opaque black, to compare with.
	bgfx::setViewClear(kView, BGFX_CLEAR_COLOR, 0x000000ff);

	// The display has the size of the target, so ImGui coordinates are pixels. The window covers x
	// 8 to 48 and y 4 to 24.
	qv::ImGuiBeginFrame(64, 64, kFrameTime, {}, {});
	ImGui::SetNextWindowPos(ImVec2(8, 4));
	ImGui::SetNextWindowSize(ImVec2(40, 20));
	ImGui::Begin("window", nullptr, ImGuiWindowFlags_NoDecoration);
	ImGui::End();
	qv::ImGuiEndFrame(kView);
	// The request has to precede the frame call that carries it out.
	bgfx::requestScreenShot(target.handle, "imgui");
	bgfx::frame();

	ASSERT_EQ(screen_shots.shots.size(), 1u);
	const ScreenShot &shot = screen_shots.shots[0];
	const std::array<uint8_t, 4> background = {45, 45, 48, 255}, black = {0, 0, 0, 255};
	EXPECT_EQ(shot.rgba(28, 14), background) << "inside the window";
	EXPECT_EQ(shot.rgba(9, 5), background) << "near its top-left corner";
	EXPECT_EQ(shot.rgba(4, 14), black) << "left of it";
	// This point also catches an upside-down image: flipped, the window would cover y 40 to 60 and
	// row 40 would show its background.
	EXPECT_EQ(shot.rgba(28, 40), black) << "below it";
	// The target is const, so a modifiable copy with the same handle is passed for destruction.
	qv::FrameBuffer owned = target;
	qv::DestroyFrameBuffer(owned);
}

} // namespace
