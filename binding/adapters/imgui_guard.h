// What keeps scripts' Dear ImGui calls from reaching the library's assertions: the frame guard every widget,
// layout and query wrapper runs once its arguments are converted, the record of what a script opened and
// pushed in the current frame (which ends and pops are checked against), and the frame boundaries that close
// whatever a script left open instead of letting Dear ImGui abort.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/render/imgui/imgui_context.h"

struct ImDrawList;
struct ImFont;

namespace qv::bind {

// Refuses "<name> called outside an ImGui frame" unless a Dear ImGui context is current and inside its frame.
void ImGuiRequireFrame(const char *name);

// Whether font is one of the current context's atlas (a box kept past its context's shutdown is not).
bool IsFontOfCurrentAtlas(const ImFont &font);

// Scopes a script opens and closes with a begin and an end.
enum class ImGuiScopeKind : uint8_t { Window, Child, Group, Tree, Popup, Menu, MenuBar, MainMenuBar, Tooltip, Combo, ListBox };
// Whether the scope is a window of its own (Dear ImGui keeps IDs, item widths, text wraps and clip rectangles
// per window).
bool IsWindowLike(ImGuiScopeKind kind);

// What a script pushes and pops.
enum ImGuiPushKind : uint8_t {
	ImGuiPush_ID,
	ImGuiPush_StyleColor,
	ImGuiPush_StyleVar,
	ImGuiPush_Font,
	ImGuiPush_AllowKeyboardFocus,
	ImGuiPush_ButtonRepeat,
	ImGuiPush_ItemWidth,
	ImGuiPush_TextWrapPos,
	ImGuiPush_ClipRect,
	ImGuiPush_Count
};
// The module function that pushes it ("ImGuiPushID"), for messages.
const char *ImGuiPushName(ImGuiPushKind kind);
// Whether Dear ImGui keeps the stack in the current window.
bool IsPerWindow(ImGuiPushKind kind);

using ImGuiPushCounts = std::array<int, ImGuiPush_Count>;

// The script's clip rectangles and texture ids still pushed on one draw list in the frame.
struct ImGuiDrawListPushes {
	const ImDrawList *list;
	int clip_rects;
	int texture_ids;
};

struct ImGuiScope {
	ImGuiScopeKind kind;
	ImGuiPushCounts pushes_at_open; // the script's open pushes of each kind when the scope opened
};

// One context's frame as the script made it: a new record at every frame start.
struct ImGuiScopeRecord {
	int frame = -1;                  // Dear ImGui's frame count the record belongs to
	std::vector<ImGuiScope> scopes;  // innermost last
	ImGuiPushCounts pushes{};        // the script's pushes still open, per kind
	std::vector<ImGuiDrawListPushes> draw_lists; // per list the script pushed on with its methods
};

// The record of the current context's frame. Only inside a frame (after ImGuiRequireFrame).
ImGuiScopeRecord &ImGuiScopes();

void ImGuiOpenScope(ImGuiScopeKind kind);
// Refuses "<closer> without a matching <opener>" unless the innermost scope is of kind, and "<closer> with
// <push> still pushed inside" while a push of one of the kinds listed, made inside it, is open; else forgets it.
void ImGuiCloseScope(ImGuiScopeKind kind, const char *closer, const char *opener,
                     std::initializer_list<ImGuiPushKind> popped_first);
void ImGuiRecordPush(ImGuiPushKind kind);
// Refuses "<popper> without a matching <push>" unless count of the script's pushes of kind are open, made inside
// the innermost window-like scope for a per-window kind; else forgets them. A count under 1 changes nothing.
void ImGuiRecordPop(ImGuiPushKind kind, int count, const char *popper);

// Closes what the current frame left open, fonts first, with one warning each (Dear ImGui's own recovery
// texts); the frame may then end.
void ImGuiRecoverFrame();

// The script's frame boundaries: a frame start on a context still inside its frame ends that frame first
// (recovered, with a warning); a frame end outside a frame is refused. Without a global context the forms
// that use it log as the engine's do.
void ImGuiBeginFrame(DearImguiContext &ctx, int width, int height, time_ns dt_clock, const MouseState &mouse,
                     const KeyboardState &keyboard, const tVec2<float> &mouse_scale);
void ImGuiBeginFrame(DearImguiContext &ctx, int width, int height, time_ns dt_clock, const MouseState &mouse,
                     const KeyboardState &keyboard);
void ImGuiBeginFrame(int width, int height, time_ns dt_clock, const MouseState &mouse, const KeyboardState &keyboard,
                     const tVec2<float> &mouse_scale);
void ImGuiBeginFrame(int width, int height, time_ns dt_clock, const MouseState &mouse, const KeyboardState &keyboard);
void ImGuiEndFrame(DearImguiContext &ctx, uint16_t view_id);
void ImGuiEndFrame(uint16_t view_id);
// Dear ImGui's own frame start and end on the current context; refused without one.
void ImGuiNewFrame();
void ImGuiRender();
// The global context's shutdown, which also forgets its record.
void ImGuiShutdown();

} // namespace qv::bind
