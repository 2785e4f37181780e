/*
 * Runs Dear ImGui on the engine's input and the kit's textures, uniforms and programs.
 * Initialising creates an ImGui context, maps the keys, builds the font texture and joins the
 * shared text listener; each frame then copies display size, time, mouse, keys and typed text into
 * ImGui's IO before starting the ImGui frame. Forms without a context argument forward to the
 * global context, or log an error and do nothing when there is none. Typed text and the listener
 * count are shared by all contexts, so every initialised context has to be shut down once for the
 * listener to go.
 */
#include "engine/render/imgui/imgui_context.h"

#include <algorithm>
#include <memory>
#include <string>

#include <imgui_internal.h>

#include "engine/render/kit_release.h"
#include "foundation/log.h"
#include "platform/glfw/input_glfw.h"

namespace qv {

namespace {

const char *const kNotInitialized = "ImGui is not initialized, call ImGuiInit to initialize it";

// Owns the struct only: resetting it frees the memory but neither destroys the ImGui context nor
// releases the kit handles, which is the work of ImGuiShutdown.
std::unique_ptr<DearImguiContext> g_global_context;

// Text typed since it was last given to ImGui. One listener fills it while any context is open: a listener per
// context would have every character typed once per context.
std::string g_text_input;
Signal<void(const char *)>::Connection g_text_input_connection;
int g_contexts_listening = 0;

// Only the step from 0 to 1 connects; later contexts just raise the count.
void StartListening() {
	if (g_contexts_listening++ == 0)
		g_text_input_connection = on_text_input.Connect([](const char *text) {
			if (text)
				g_text_input += text;
		});
}

void StopListening() {
	// The zero test comes first so that a surplus call cannot take the count below 0. With two
	// contexts open, the first stop leaves 1 and returns, and the second reaches 0 and
	// disconnects.
	if (g_contexts_listening == 0 || --g_contexts_listening > 0)
		return;
	on_text_input.Disconnect(g_text_input_connection);
	g_text_input_connection = {};
}

bx::AllocatorI &DefaultAllocator() {
	static bx::DefaultAllocator allocator;
	return allocator;
}

// ImGui's legacy key map: io.KeysDown is indexed by engine key.
void MapKeys(ImGuiIO &io) {
	// ImGuiBeginFrame writes KeysDown for every key below K_Last, so the array must have at least
	// that many slots.
	static_assert(K_Last <= IM_ARRAYSIZE(ImGuiIO::KeysDown));
	// ImGui finds a key in two steps: for ImGuiKey_Delete it reads K_Suppr from KeyMap, then looks
	// at KeysDown[K_Suppr]. K_Return serves as the main Enter key and K_Enter as the keypad's.
	const struct {
		ImGuiKey_ imgui;
		Key engine;
	} keys[] = {
	    {ImGuiKey_Tab, K_Tab},
	    {ImGuiKey_LeftArrow, K_Left},
	    {ImGuiKey_RightArrow, K_Right},
	    {ImGuiKey_UpArrow, K_Up},
	    {ImGuiKey_DownArrow, K_Down},
	    {ImGuiKey_PageUp, K_PageUp},
	    {ImGuiKey_PageDown, K_PageDown},
	    {ImGuiKey_Home, K_Home},
	    {ImGuiKey_End, K_End},
	    {ImGuiKey_Insert, K_Insert},
	    {ImGuiKey_Delete, K_Suppr},
	    {ImGuiKey_Backspace, K_Backspace},
	    {ImGuiKey_Space, K_Space},
	    {ImGuiKey_Enter, K_Return},
	    {ImGuiKey_Escape, K_Escape},
	    {ImGuiKey_KeyPadEnter, K_Enter},
	    {ImGuiKey_A, K_A},
	    {ImGuiKey_C, K_C},
	    {ImGuiKey_V, K_V},
	    {ImGuiKey_X, K_X},
	    {ImGuiKey_Y, K_Y},
	    {ImGuiKey_Z, K_Z},
	};
	for (const auto &key : keys)
		io.KeyMap[key.imgui] = key.engine;
}

// Takes channels in 0..255 and scales them to ImGui's 0..1, so 51 becomes 0.2.
ImVec4 Rgba(int r, int g, int b, int a) {
	const float unit = 1.f / 255.f;
	return ImVec4(float(r) * unit, float(g) * unit, float(b) * unit, float(a) * unit);
}

void ApplyStyle() {
	// Loaded first because it sets the whole palette: colours not assigned below keep their
	// dark-theme value.
	ImGui::StyleColorsDark();
	ImGuiStyle &style = ImGui::GetStyle();
	style.WindowRounding = 0;
	style.WindowBorderSize = 0;
	style.FramePadding = ImVec2(4, 4);
	style.FrameRounding = 0;
	style.ScrollbarRounding = 0;
	style.TabRounding = 0;
	style.TabBorderSize = 0;

	ImVec4 *colors = style.Colors;
	for (ImGuiCol c : {ImGuiCol_WindowBg, ImGuiCol_MenuBarBg, ImGuiCol_Button, ImGuiCol_Tab, ImGuiCol_TabUnfocused})
		colors[c] = Rgba(45, 45, 48, 255);
	colors[ImGuiCol_ChildBg] = Rgba(37, 37, 38, 255);
	colors[ImGuiCol_PopupBg] = Rgba(30, 30, 30, 255);
	colors[ImGuiCol_Border] = Rgba(0, 120, 200, 255);
	colors[ImGuiCol_BorderShadow] = Rgba(255, 0, 0, 255);
	for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_TitleBg, ImGuiCol_Separator})
		colors[c] = Rgba(51, 51, 55, 255);
	for (ImGuiCol c : {ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_TitleBgActive,
	                   ImGuiCol_TitleBgCollapsed, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive,
	                   ImGuiCol_SeparatorHovered, ImGuiCol_SeparatorActive, ImGuiCol_TabUnfocusedActive})
		colors[c] = Rgba(63, 63, 70, 255);
	colors[ImGuiCol_TabHovered] = Rgba(0, 122, 204, 255);
	colors[ImGuiCol_TabActive] = Rgba(0, 122, 204, 255);
	colors[ImGuiCol_ScrollbarBg] = Rgba(62, 62, 66, 255);
	colors[ImGuiCol_ScrollbarGrab] = Rgba(104, 104, 104, 255);
	colors[ImGuiCol_ScrollbarGrabHovered] = Rgba(140, 140, 140, 255);
	colors[ImGuiCol_ScrollbarGrabActive] = Rgba(200, 200, 200, 255);
	colors[ImGuiCol_ModalWindowDimBg] = Rgba(0, 0, 0, 128);
}

} // namespace

DearImguiContext *ImGuiInitContext(float, bgfx::ProgramHandle program, bgfx::ProgramHandle image_program,
                                   const ImGuiFontConfig &font_config, bx::AllocatorI *allocator) {
	auto *context = new DearImguiContext;
	context->allocator = allocator ? allocator : &DefaultAllocator();

	context->context = ImGui::CreateContext();
	// Needed even right after creation: CreateContext makes the new context current only when
	// there was none, and the IO and style calls below act on the current one.
	ImGui::SetCurrentContext(context->context);
	ImGuiIO &io = ImGui::GetIO();
	// Starting values until ImGuiBeginFrame sets real ones; the delta also stands for as long as
	// frames come without positive time.
	io.DisplaySize = ImVec2(1280, 720);
	io.DeltaTime = 1.f / 60.f;
	// Without a file name ImGui neither loads nor saves window layout on its own.
	io.IniFilename = nullptr;
	// Each command is drawn from its own vertex offset, so windows may grow past 65536 vertices.
	io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
	MapKeys(io);

	context->program = program;
	context->image_lod_uniform = bgfx::createUniform("u_imageLodEnabled", bgfx::UniformType::Vec4, 1);
	context->image_program = image_program;
	// Must follow ImDrawVert field by field, 8 + 8 + 4 = 20 bytes. The last argument normalises
	// the colour bytes, so 255 reaches the shader as 1.
	context->layout.begin()
	    .add(bgfx::Attrib::Position, 2, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Uint8, true)
	    .end();
	context->texture_uniform = bgfx::createUniform("s_tex", bgfx::UniformType::Sampler, 1);

	// Fonts have to be in the atlas before the texture is built from it. Fonts added later show
	// only after another ImGuiCreateFontTexture.
	if (font_config)
		font_config(io);
	else
		io.Fonts->AddFontDefault();
	ImGuiCreateFontTexture(*context);
	ApplyStyle();

	StartListening();
	return context;
}

void ImGuiInit(float unused, bgfx::ProgramHandle program, bgfx::ProgramHandle image_program,
               const ImGuiFontConfig &font_config, bx::AllocatorI *allocator) {
	g_global_context.reset(ImGuiInitContext(unused, program, image_program, font_config, allocator));
}

void ImGuiShutdown(DearImguiContext &context) {
	// A null ImGui context marks one shut down already, so each context leaves the listener count
	// only once.
	if (context.context) {
		StopListening();
		ImGui::DestroyContext(context.context);
		context.context = nullptr;
	}
	ReleaseKitHandle(context.texture_uniform);
	ReleaseKitHandle(context.font_texture);
	ReleaseKitHandle(context.image_lod_uniform);
	ReleaseKitHandle(context.image_program);
	ReleaseKitHandle(context.program);
	context.allocator = nullptr;
}

void ImGuiShutdown() {
	if (DearImguiContext *global = RequireGlobalContext()) {
		// The handles are released before the struct that holds them is freed.
		ImGuiShutdown(*global);
		g_global_context.reset();
	}
}

void ImGuiCreateFontTexture(DearImguiContext &context) {
	if (!context.context)
		return;
	// The caller's current context is put back at the end, so rebuilding one context's fonts does
	// not redirect ImGui calls meant for another.
	ImGuiContext *current = ImGui::GetCurrentContext();
	ImGui::SetCurrentContext(context.context);
	ImFontAtlas *atlas = ImGui::GetIO().Fonts;
	unsigned char *pixels = nullptr;
	int width = 0, height = 0;
	// ImGui's own font pixels are white with coverage in alpha, so for them the swap of red and
	// blue between RGBA data and a BGRA8 texture makes no difference.
	atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
	ReleaseKitHandle(context.font_texture);
	// bgfx::copy takes its own copy of the pixels, which lets the atlas drop them right below. At
	// 4 bytes a pixel, a 512 x 64 atlas takes 131072 bytes.
	context.font_texture =
	    bgfx::createTexture2D(uint16_t(width), uint16_t(height), false, 1, bgfx::TextureFormat::BGRA8, 0,
	                          bgfx::copy(pixels, uint32_t(width) * uint32_t(height) * 4));
	atlas->ClearTexData();
	ImGui::SetCurrentContext(current);
}

void ImGuiCreateFontTexture() {
	if (DearImguiContext *global = RequireGlobalContext())
		ImGuiCreateFontTexture(*global);
}

DearImguiContext *GetGlobalContext() { return g_global_context.get(); }

DearImguiContext *RequireGlobalContext() {
	if (!g_global_context)
		error(kNotInitialized);
	return g_global_context.get();
}

void ImGuiBeginFrame(DearImguiContext &context, int width, int height, time_ns frame_time, const MouseState &mouse,
                     const KeyboardState &keyboard, const tVec2<float> &mouse_scale) {
	if (!context.context)
		return;
	ImGui::SetCurrentContext(context.context);
	// A frame left open (the script failed before ending it) is closed first: ImGui would abort on a second
	// NewFrame.
	if (context.context->WithinFrameScope)
		ImGui::EndFrame();

	ImGuiIO &io = ImGui::GetIO();
	// Negative sizes become 0, since ImGui asserts on a negative display size.
	io.DisplaySize = ImVec2(float(std::max(width, 0)), float(std::max(height, 0)));
	// ImGui aborts on a frame without time past its first one: such a frame keeps the previous delta.
	if (const float delta = float(double(frame_time) / 1e9); delta > 0)
		io.DeltaTime = delta;

	// The engine's y grows upward and ImGui's downward: at height 720 and scale 1, a mouse y of
	// 700 becomes 20.
	io.MousePos = ImVec2(mouse_scale.x * float(mouse.x), float(height) - mouse_scale.y * float(mouse.y));
	for (int b = 0; b < 3; ++b)
		io.MouseDown[b] = mouse.button[b];
	io.MouseWheel = mouse.WheelDelta();
	io.MouseWheelH = mouse.HWheelDelta();

	for (int k = 0; k < K_Last; ++k)
		io.KeysDown[k] = keyboard.key[k];
	io.KeyCtrl = keyboard.Key(K_LCtrl) || keyboard.Key(K_RCtrl);
	io.KeyShift = keyboard.Key(K_LShift) || keyboard.Key(K_RShift);
	io.KeyAlt = keyboard.Key(K_LAlt) || keyboard.Key(K_RAlt);
	io.KeySuper = keyboard.Key(K_LWin) || keyboard.Key(K_RWin);

	// ImGui queues the characters in the context's own IO, so the shared string may be cleared
	// right after.
	if (!g_text_input.empty())
		io.AddInputCharactersUTF8(g_text_input.c_str());
	// While a global context exists, the first context to begin a frame takes the text, even if it
	// is not the global one.
	if (g_global_context)
		g_text_input.clear();

	// Comes last because NewFrame works from the IO values set above.
	ImGuiNewFrame();
}

void ImGuiBeginFrame(DearImguiContext &context, int width, int height, time_ns frame_time, const MouseState &mouse,
                     const KeyboardState &keyboard) {
	ImGuiBeginFrame(context, width, height, frame_time, mouse, keyboard, tVec2<float>(1, 1));
}

void ImGuiBeginFrame(int width, int height, time_ns frame_time, const MouseState &mouse, const KeyboardState &keyboard,
                     const tVec2<float> &mouse_scale) {
	if (DearImguiContext *global = RequireGlobalContext())
		ImGuiBeginFrame(*global, width, height, frame_time, mouse, keyboard, mouse_scale);
}

void ImGuiBeginFrame(int width, int height, time_ns frame_time, const MouseState &mouse,
                     const KeyboardState &keyboard) {
	ImGuiBeginFrame(width, height, frame_time, mouse, keyboard, tVec2<float>(1, 1));
}

// Both corrections follow NewFrame because it is what refreshes the circle table and each window's
// WasActive. A modal begun in frame 10 but not in frame 11 has WasActive false once frame 12
// starts, so its popup entry loses its window there.
void ImGuiNewFrame() {
	ImGui::NewFrame();
	ImGuiContext &g = *ImGui::GetCurrentContext();
	// NewFrame fills the table only when the tessellation error changes, so the entry stays until the next one.
	g.DrawListSharedData.CircleSegmentCounts[0] = g.DrawListSharedData.CircleSegmentCounts[1];
	// A window that appears while a modal is open is placed behind the modal, which Begin then looks for among
	// the modals active in the previous frame and asserts on finding none (`blocking_modal != NULL`). A modal
	// left open but not shown in the previous frame blocks nothing until it is begun again, which sets it back.
	for (ImGuiPopupData &popup : g.OpenPopupStack)
		if (popup.Window && (popup.Window->Flags & ImGuiWindowFlags_Modal) && !popup.Window->WasActive)
			popup.Window = nullptr;
}

// The listener stays connected, so text typed after this call is collected as before.
void ImGuiClearInputBuffer() { g_text_input.clear(); }

} // namespace qv
