// Dear ImGui contexts with the kit objects they draw with, and each frame's input taken from the engine's mouse,
// keyboard and typed text. A context is used explicitly, or through the one global context of the process that
// the forms without a context act on. Render thread only; window events are to be polled on that thread too,
// since typed text is collected from the window system's text-input signal without a lock.
#pragma once

#include <functional>

#include <bgfx/bgfx.h>
#include <imgui.h>

#include "foundation/math/vector.h"
#include "foundation/time.h"
#include "platform/glfw/input.h"

namespace qv {

struct DearImguiContext {
	ImGuiContext *context = nullptr;
	bx::AllocatorI *allocator = nullptr; // kept for the caller; ImGui allocates through its own functions
	bgfx::VertexLayout layout;           // ImDrawVert: 2 floats position, 2 floats uv, 4 normalised bytes colour
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle image_program = BGFX_INVALID_HANDLE; // for engine textures shown at a chosen mip level
	bgfx::TextureHandle font_texture = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle texture_uniform = BGFX_INVALID_HANDLE;   // "s_tex"
	bgfx::UniformHandle image_lod_uniform = BGFX_INVALID_HANDLE; // "u_imageLodEnabled": (mip, 1, 0, 0)
};

using ImGuiFontConfig = std::function<void(ImGuiIO &)>;

// A new context, made current, that owns both programs from now on. The font configuration adds the fonts
// (ImGui's default font without one); a null allocator stands for the process-wide default one. The first
// argument takes no part.
DearImguiContext *ImGuiInitContext(float unused, bgfx::ProgramHandle program, bgfx::ProgramHandle image_program,
                                   const ImGuiFontConfig &font_config = {}, bx::AllocatorI *allocator = nullptr);
// A new context installed as the global one. A previous global context is freed without being shut down: its
// ImGui context and kit objects stay, since the caller may pass the same programs again.
void ImGuiInit(float unused, bgfx::ProgramHandle program, bgfx::ProgramHandle image_program,
               const ImGuiFontConfig &font_config = {}, bx::AllocatorI *allocator = nullptr);

// Destroys the ImGui context and releases the kit objects (only while the renderer is up). A context shut
// down already is left alone.
void ImGuiShutdown(DearImguiContext &context);
// The same for the global context, which is then freed and forgotten.
void ImGuiShutdown();

// (Re)builds the font texture from the context's font atlas, whose CPU pixels are then dropped.
void ImGuiCreateFontTexture(DearImguiContext &context);
void ImGuiCreateFontTexture();

DearImguiContext *GetGlobalContext();
// The global context, or null after logging the error that ImGui is not initialized.
DearImguiContext *RequireGlobalContext();

// Makes the context current, gives ImGui the display size, the time since the previous frame, the mouse
// (scaled, y turned downward), the keys and the text typed since, then starts the ImGui frame. The typed text
// is forgotten afterwards only while a global context exists; otherwise it is given again at every frame until
// ImGuiClearInputBuffer.
void ImGuiBeginFrame(DearImguiContext &context, int width, int height, time_ns frame_time, const MouseState &mouse,
                     const KeyboardState &keyboard, const tVec2<float> &mouse_scale);
void ImGuiBeginFrame(DearImguiContext &context, int width, int height, time_ns frame_time, const MouseState &mouse,
                     const KeyboardState &keyboard);
void ImGuiBeginFrame(int width, int height, time_ns frame_time, const MouseState &mouse, const KeyboardState &keyboard,
                     const tVec2<float> &mouse_scale);
void ImGuiBeginFrame(int width, int height, time_ns frame_time, const MouseState &mouse, const KeyboardState &keyboard);

// Starts a frame on the current ImGui context (ImGui::NewFrame). Arcs of radii under a millionth of a pixel take
// the segment count of radius 1: ImGui's own table holds 0 there and divides by it. A modal left open but not
// shown in the previous frame no longer counts as the top-most one until it is begun again.
void ImGuiNewFrame();

// Forgets the text typed since it was last given to ImGui.
void ImGuiClearInputBuffer();

} // namespace qv
