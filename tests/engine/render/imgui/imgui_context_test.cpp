// ImGui contexts: what a new one is set up with, its font texture, and the input each frame gives ImGui.
#include "imgui_fixture.h"

#include "platform/glfw/input_glfw.h"

namespace {

// Copies the characters waiting in the current ImGui context. ImGui empties this queue when a
// frame ends, so it is of use only between ImGuiBeginFrame and ImGuiEndFrame.
std::vector<ImWchar> QueuedCharacters() {
	const ImVector<ImWchar> &queue = ImGui::GetIO().InputQueueCharacters;
	return {queue.begin(), queue.end()};
}

TEST_F(ImGuiTest, ANewContextIsCurrentWithTheEngineSettings) {
	StartNoop();
	InitGlobal();
	const qv::DearImguiContext &context = *qv::GetGlobalContext();
	EXPECT_EQ(ImGui::GetCurrentContext(), context.context);
	const ImGuiIO &io = ImGui::GetIO();
	EXPECT_EQ(io.DisplaySize.x, 1280);
	EXPECT_EQ(io.DisplaySize.y, 720);
	// One sixtieth of a second, in place before any frame has given a real time.
	EXPECT_EQ(io.DeltaTime, 0.016666668f);
	// With no file name ImGui neither loads nor saves window settings on disk.
	EXPECT_EQ(io.IniFilename, nullptr);
	EXPECT_NE(context.allocator, nullptr);

	// The layout of ImGui's own vertex: two floats of position (bytes 0 to 7), two of texture
	// coordinates (8 to 15) and four bytes of colour (16 to 19).
	EXPECT_EQ(context.layout.getStride(), 20);
	EXPECT_EQ(context.layout.getOffset(bgfx::Attrib::TexCoord0), 8);
	EXPECT_EQ(context.layout.getOffset(bgfx::Attrib::Color0), 16);
	// The uniforms are looked up by handle to get their names back. The shaders find them by these
	// names, so a renamed uniform would no longer reach them.
	bgfx::UniformInfo info;
	bgfx::getUniformInfo(context.texture_uniform, info);
	EXPECT_STREQ(info.name, "s_tex");
	EXPECT_EQ(info.type, bgfx::UniformType::Sampler);
	bgfx::getUniformInfo(context.image_lod_uniform, info);
	EXPECT_STREQ(info.name, "u_imageLodEnabled");
	EXPECT_EQ(info.type, bgfx::UniformType::Vec4);

	// Legacy key map: ImGui key to engine key.
	const struct {
		ImGuiKey key;
		int engine;
	} keys[] = {
	    {ImGuiKey_Tab, 8},        {ImGuiKey_LeftArrow, 20}, {ImGuiKey_RightArrow, 21}, {ImGuiKey_UpArrow, 18},
	    {ImGuiKey_DownArrow, 19}, {ImGuiKey_PageUp, 16},    {ImGuiKey_PageDown, 17},   {ImGuiKey_Home, 14},
	    {ImGuiKey_End, 15},       {ImGuiKey_Insert, 12},    {ImGuiKey_Delete, 13},     {ImGuiKey_Backspace, 11},
	    {ImGuiKey_Space, 10},     {ImGuiKey_Enter, 39},     {ImGuiKey_Escape, 22},     {ImGuiKey_KeyPadEnter, 64},
	    {ImGuiKey_A, 65},         {ImGuiKey_C, 67},         {ImGuiKey_V, 86},          {ImGuiKey_X, 88},
	    {ImGuiKey_Y, 89},         {ImGuiKey_Z, 90}};
	// KeyMap holds the index into KeysDown at which ImGui looks for each of its keys. Those
	// indices are the engine's key numbers, so renumbering an engine key without changing the map
	// breaks text editing and navigation.
	for (const auto &k : keys)
		EXPECT_EQ(io.KeyMap[k.key], k.engine) << "ImGui key " << k.key;

	const ImGuiStyle &style = ImGui::GetStyle();
	EXPECT_EQ(style.WindowRounding, 0);
	EXPECT_EQ(style.WindowBorderSize, 0);
	EXPECT_EQ(style.FramePadding.x, 4);
	EXPECT_EQ(style.FramePadding.y, 4);
	EXPECT_EQ(style.FrameRounding + style.ScrollbarRounding + style.TabRounding + style.TabBorderSize, 0);
	const struct {
		ImGuiCol col;
		int r, g, b, a;
	} colors[] = {{ImGuiCol_WindowBg, 45, 45, 48, 255},
	              {ImGuiCol_MenuBarBg, 45, 45, 48, 255},
	              {ImGuiCol_Button, 45, 45, 48, 255},
	              {ImGuiCol_Tab, 45, 45, 48, 255},
	              {ImGuiCol_TabUnfocused, 45, 45, 48, 255},
	              {ImGuiCol_ChildBg, 37, 37, 38, 255},
	              {ImGuiCol_PopupBg, 30, 30, 30, 255},
	              {ImGuiCol_Border, 0, 120, 200, 255},
	              {ImGuiCol_BorderShadow, 255, 0, 0, 255},
	              {ImGuiCol_FrameBg, 51, 51, 55, 255},
	              {ImGuiCol_TitleBg, 51, 51, 55, 255},
	              {ImGuiCol_Separator, 51, 51, 55, 255},
	              {ImGuiCol_FrameBgHovered, 63, 63, 70, 255},
	              {ImGuiCol_FrameBgActive, 63, 63, 70, 255},
	              {ImGuiCol_TitleBgActive, 63, 63, 70, 255},
	              {ImGuiCol_TitleBgCollapsed, 63, 63, 70, 255},
	              {ImGuiCol_ButtonHovered, 63, 63, 70, 255},
	              {ImGuiCol_ButtonActive, 63, 63, 70, 255},
	              {ImGuiCol_SeparatorHovered, 63, 63, 70, 255},
	              {ImGuiCol_SeparatorActive, 63, 63, 70, 255},
	              {ImGuiCol_TabUnfocusedActive, 63, 63, 70, 255},
	              {ImGuiCol_TabHovered, 0, 122, 204, 255},
	              {ImGuiCol_TabActive, 0, 122, 204, 255},
	              {ImGuiCol_ScrollbarBg, 62, 62, 66, 255},
	              {ImGuiCol_ScrollbarGrab, 104, 104, 104, 255},
	              {ImGuiCol_ScrollbarGrabHovered, 140, 140, 140, 255},
	              {ImGuiCol_ScrollbarGrabActive, 200, 200, 200, 255},
	              {ImGuiCol_ModalWindowDimBg, 0, 0, 0, 128}};
	// The comparison is exact, so the expected value is worked out by multiplying with 1/255.
	// Dividing by 255 instead could differ in the last bit.
	const float unit = 1.f / 255.f;
	for (const auto &c : colors) {
		const ImVec4 &v = style.Colors[c.col];
		EXPECT_EQ(v.x, float(c.r) * unit) << ImGui::GetStyleColorName(c.col);
		EXPECT_EQ(v.y, float(c.g) * unit) << ImGui::GetStyleColorName(c.col);
		EXPECT_EQ(v.z, float(c.b) * unit) << ImGui::GetStyleColorName(c.col);
		EXPECT_EQ(v.w, float(c.a) * unit) << ImGui::GetStyleColorName(c.col);
	}
	// Picked from the colours that are not in the table, to show that the engine's palette is laid
	// over a complete style.
	EXPECT_EQ(style.Colors[ImGuiCol_Text].x, 1.f) << "the rest is ImGui's dark style";
}

TEST_F(ImGuiTest, TheFontTextureIsTheAtlasAsBGRA8WithoutCPUPixelsLeft) {
	StartNoop();
	// Counts the calls of the font callback, which has to run exactly once and before the atlas is
	// built.
	int configured = 0;
	qv::DearImguiContext *context = qv::ImGuiInitContext(
	    0, MakeTestProgram("imgui"), MakeImGuiImageProgram(),
	    [&](ImGuiIO &io) {
		    ++configured;
		    ImFontConfig config;
		    // Twice the 13 pixels of ImGui's default font, so that this atlas comes out taller
		    // than the one of a default context. The last check of the test relies on that.
		    config.SizePixels = 26;
		    io.Fonts->AddFontDefault(&config);
	    },
	    nullptr);
	EXPECT_EQ(configured, 1);
	ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
	// A font added by the callback is the only one: no default font is put in beside it.
	ASSERT_EQ(atlas.Fonts.Size, 1);
	EXPECT_EQ(atlas.Fonts[0]->FontSize, 26);
	// Once the pixels are uploaded, both CPU copies are dropped and only the texture holds the
	// atlas.
	EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
	EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);
	const std::optional<qv::kit::TextureFacts> facts = qv::kit::GetTextureFacts(context->font_texture);
	ASSERT_TRUE(facts);
	EXPECT_EQ(facts->format, bgfx::TextureFormat::BGRA8);
	// Pins the number as well as the name, so a shift in the enum's values is noticed.
	EXPECT_EQ(int(facts->format), 58);
	EXPECT_EQ(facts->width, atlas.TexWidth);
	EXPECT_EQ(facts->height, atlas.TexHeight);
	EXPECT_EQ(facts->mips, 1);
	EXPECT_EQ(facts->flags, 0u);

	// Rebuilding replaces the texture.
	const uint32_t textures = qv::kit::GetLiveCounts().textures;
	// The old handle, to compare with the new one. After the rebuild it is dead, so code that
	// keeps a copy of font_texture has to fetch it again.
	const bgfx::TextureHandle first = context->font_texture;
	qv::ImGuiCreateFontTexture(*context);
	EXPECT_TRUE(bgfx::isValid(context->font_texture));
	EXPECT_NE(context->font_texture.idx, first.idx);
	// A new handle with an unchanged count means that the old texture was released and not leaked.
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, textures);
	EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);

	// Built from the context's own atlas while another context is current, which stays current.
	InitGlobal();
	// InitGlobal has made its own context current, so the rebuild below can't simply use whatever
	// atlas ImGui::GetIO() offers.
	ImGuiContext *other = ImGui::GetCurrentContext();
	ASSERT_NE(other, context->context);
	qv::ImGuiCreateFontTexture(*context);
	EXPECT_EQ(ImGui::GetCurrentContext(), other);
	// Proves which atlas was used: the height fits the 26-pixel font and not the current context's
	// smaller one.
	EXPECT_EQ(qv::kit::GetTextureFacts(context->font_texture)->height, atlas.TexHeight);
	EXPECT_NE(atlas.TexHeight, ImGui::GetIO().Fonts->TexHeight) << "the other atlas has the smaller default font";
	// Shutting down takes the struct by reference and does not free it; the delete is up to
	// whoever called ImGuiInitContext.
	qv::ImGuiShutdown(*context);
	delete context;
}

TEST_F(ImGuiTest, TypedTextReachesAGlobalContextOnce) {
	StartNoop();
	InitGlobal();
	// Text arrives outside a frame and is held in a buffer until the next ImGuiBeginFrame passes
	// it on.
	qv::on_text_input.Emit("a");
	// Two UTF-8 bytes make one character: the low bits of C3 give 3 and those of A9 give 0x29, so
	// 3 * 64 + 0x29 = 0xE9. Handing the bytes on one by one would queue two characters.
	qv::on_text_input.Emit("\xc3\xa9"); // é
	qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, {}, {});
	EXPECT_EQ(QueuedCharacters(), (std::vector<ImWchar>{'a', 0xE9}));
	qv::ImGuiEndFrame(kView);
	qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, {}, {});
	// The global form of the frame calls uses the buffer up, so nothing typed earlier comes back.
	EXPECT_TRUE(QueuedCharacters().empty());
	qv::ImGuiEndFrame(kView);
}

TEST_F(ImGuiTest, TypedTextStaysForAContextAloneUntilCleared) {
	StartNoop();
	// Taken before the context exists; the test ends by checking that shutdown brings the count
	// back to it.
	const size_t listeners = qv::on_text_input.GetListenerCount();
	qv::DearImguiContext *context = qv::ImGuiInitContext(0, MakeTestProgram("imgui"), MakeImGuiImageProgram());
	qv::on_text_input.Emit("xy");
	// The form that takes a context leaves the buffer alone, so the same text is given again in
	// each frame. Code that drives its own contexts has to call ImGuiClearInputBuffer itself, or
	// typed letters repeat.
	for (int frame = 0; frame < 3; ++frame) {
		qv::ImGuiBeginFrame(*context, kWidth, kHeight, kFrameTime, {}, {});
		EXPECT_EQ(QueuedCharacters(), (std::vector<ImWchar>{'x', 'y'})) << "frame " << frame;
		qv::ImGuiEndFrame(*context, kView);
	}
	qv::ImGuiClearInputBuffer();
	qv::ImGuiBeginFrame(*context, kWidth, kHeight, kFrameTime, {}, {});
	EXPECT_TRUE(QueuedCharacters().empty());
	qv::ImGuiEndFrame(*context, kView);
	qv::ImGuiShutdown(*context);
	delete context;
	EXPECT_EQ(qv::on_text_input.GetListenerCount(), listeners);
}

// Several open contexts share the one text buffer: each character is still given once.
TEST_F(ImGuiTest, TypedTextIsGivenOnceWithSeveralContextsOpen) {
	StartNoop();
	const size_t listeners = qv::on_text_input.GetListenerCount();
	InitGlobal();
	// Copied by value because the next InitGlobal replaces the global context. The copy is what
	// remains to shut the first one down with.
	qv::DearImguiContext first = *qv::GetGlobalContext();
	InitGlobal(); // the first is left open
	qv::DearImguiContext *other = qv::ImGuiInitContext(0, MakeTestProgram("imgui"), MakeImGuiImageProgram());
	qv::on_text_input.Emit("k");
	// Three contexts are open now. If each had added its own listener to the shared buffer, 'k'
	// would be queued three times. The frame also has to make the global context current, since
	// the one created last is current until then.
	qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, {}, {});
	EXPECT_EQ(QueuedCharacters(), (std::vector<ImWchar>{'k'}));
	qv::ImGuiEndFrame(kView);

	// Shutting one down leaves the others their input.
	qv::ImGuiShutdown(first);
	qv::on_text_input.Emit("m");
	qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, {}, {});
	EXPECT_EQ(QueuedCharacters(), (std::vector<ImWchar>{'m'}));
	qv::ImGuiEndFrame(kView);

	qv::ImGuiShutdown(*other);
	delete other;
	qv::ImGuiShutdown();
	// Only now, with all three shut down, is the number of listeners back where it began.
	EXPECT_EQ(qv::on_text_input.GetListenerCount(), listeners);
}

TEST_F(ImGuiTest, TheMouseIsScaledAndTurnedDownward) {
	StartNoop();
	InitGlobal();
	// ImGui counts y downward from the top, the engine upward from the bottom, so y becomes height
	// - y * scale. With 700 and scale 1 that is 720 - 700 = 20; with scale 2 it is 720 - 1400 =
	// -680. The height is not scaled, and a position outside the display is not clamped.
	const struct {
		int x, y;
		qv::tVec2<float> scale;
		ImVec2 expected;
	} cases[] = {{10, 700, {1, 1}, {10, 20}}, {10, 700, {2, 2}, {20, -680}}, {0, 0, {1, 1}, {0, 720}}};
	for (const auto &c : cases) {
		qv::MouseState mouse;
		mouse.x = c.x;
		mouse.y = c.y;
		qv::ImGuiBeginFrame(1280, 720, kFrameTime, mouse, {}, c.scale);
		EXPECT_EQ(ImGui::GetIO().MousePos.x, c.expected.x);
		EXPECT_EQ(ImGui::GetIO().MousePos.y, c.expected.y);
		qv::ImGuiEndFrame(kView);
	}
}

TEST_F(ImGuiTest, ButtonsAndWheelsComeFromTheMouseState) {
	StartNoop();
	InitGlobal();
	// Each wheel has a whole-step value and a fractional one, and the two are not added: in the
	// second row 1 and 0.5 give 0.5, not 1.5.
	const struct {
		int wheel, hwheel;
		float wheel_delta, hwheel_delta;
		float expected_wheel, expected_hwheel;
	} cases[] = {
	    {3, -2, 0, 0, 3, -2},               // integer values when no fraction was read
	    {1, 0, 0.5f, -0.25f, 0.5f, -0.25f}, // the fraction wins when not 0
	    {0, 0, 0, 0, 0, 0},
	};
	for (const auto &c : cases) {
		qv::MouseState mouse;
		mouse.wheel = c.wheel;
		mouse.hwheel = c.hwheel;
		mouse.wheel_delta = c.wheel_delta;
		mouse.hwheel_delta = c.hwheel_delta;
		// Button numbers carry over unchanged: engine button 1 is MouseDown[1]. Only 0 to 2 are
		// passed on.
		mouse.button[1] = true;
		mouse.button[3] = true; // not given to ImGui
		qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, mouse, {});
		// Read while the frame is still open, because ImGui sets the wheel values back to 0 when
		// it ends.
		const ImGuiIO &io = ImGui::GetIO();
		EXPECT_EQ(io.MouseWheel, c.expected_wheel);
		EXPECT_EQ(io.MouseWheelH, c.expected_hwheel);
		EXPECT_FALSE(io.MouseDown[0]);
		EXPECT_TRUE(io.MouseDown[1]);
		EXPECT_FALSE(io.MouseDown[2]);
		EXPECT_FALSE(io.MouseDown[3]);
		qv::ImGuiEndFrame(kView);
	}
}

TEST_F(ImGuiTest, KeysAndModifiersFromEitherSide) {
	StartNoop();
	InitGlobal();
	// Each row pairs one physical key with the ImGuiIO flag it must raise, so left and right keys
	// are tried on their own.
	const struct {
		qv::Key key;
		bool ImGuiIO::*flag;
	} modifiers[] = {{qv::K_LCtrl, &ImGuiIO::KeyCtrl},   {qv::K_RCtrl, &ImGuiIO::KeyCtrl},
	                 {qv::K_LShift, &ImGuiIO::KeyShift}, {qv::K_RShift, &ImGuiIO::KeyShift},
	                 {qv::K_LAlt, &ImGuiIO::KeyAlt},     {qv::K_RAlt, &ImGuiIO::KeyAlt},
	                 {qv::K_LWin, &ImGuiIO::KeySuper},   {qv::K_RWin, &ImGuiIO::KeySuper}};
	for (const auto &m : modifiers) {
		// A new state in each pass holds just this modifier. A flag that stuck from the pass
		// before would be counted below.
		qv::KeyboardState keyboard;
		keyboard.key[m.key] = true;
		keyboard.key[qv::K_B] = true;
		keyboard.key[120] = true; // the last key
		qv::ImGuiBeginFrame(kWidth, kHeight, kFrameTime, {}, keyboard);
		const ImGuiIO &io = ImGui::GetIO();
		EXPECT_TRUE(io.*m.flag) << "key " << m.key;
		// Exactly one flag may be up. This catches a key that raises the wrong modifier as well as
		// one left over, such as Ctrl still set when Shift is tried.
		EXPECT_EQ(int(io.KeyCtrl) + int(io.KeyShift) + int(io.KeyAlt) + int(io.KeySuper), 1) << "key " << m.key;
		// KeysDown is indexed by engine key number, and the modifier also shows up there as an
		// ordinary key.
		EXPECT_TRUE(io.KeysDown[m.key]);
		EXPECT_TRUE(io.KeysDown[qv::K_B]);
		EXPECT_TRUE(io.KeysDown[120]);
		EXPECT_FALSE(io.KeysDown[qv::K_C]);
		// One past the last engine key; this entry must stay untouched.
		EXPECT_FALSE(io.KeysDown[121]);
		qv::ImGuiEndFrame(kView);
	}
}

TEST_F(ImGuiTest, DisplaySizeAndDeltaTimeOfEachFrame) {
	StartNoop();
	InitGlobal();
	// Frame times are in nanoseconds and come out as seconds: 33333333 gives about 0.0333. The
	// order of the rows matters, because the last one expects the 0.005 left behind by the row
	// before it.
	const struct {
		int width, height;
		qv::time_ns frame_time;
		ImVec2 size;
		float delta;
	} cases[] = {{640, 480, 33333333, {640, 480}, 0.033333333f},
	             {0, 0, 1000000000, {0, 0}, 1.f},
	             {-5, 10, 5000000, {0, 10}, 0.005f}, // a negative size is no size
	             {10, 10, -1, {10, 10}, 0.005f}};    // no time: the previous delta stays
	for (const auto &c : cases) {
		qv::ImGuiBeginFrame(c.width, c.height, c.frame_time, {}, {});
		// The two sides are treated apart: for -5 x 10 only the width becomes 0 and the height
		// stays 10.
		EXPECT_EQ(ImGui::GetIO().DisplaySize.x, c.size.x);
		EXPECT_EQ(ImGui::GetIO().DisplaySize.y, c.size.y);
		// Compared with a small tolerance, since turning nanoseconds into float seconds rounds.
		EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, c.delta);
		qv::ImGuiEndFrame(kView);
	}
}

} // namespace
