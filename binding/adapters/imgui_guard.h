// What keeps scripts' Dear ImGui calls from reaching the library's assertions: the frame guard every widget,
// layout and query wrapper runs once its arguments are converted, the record of what a script opened and
// pushed in the current frame (which ends and pops are checked against), and the frame boundaries that close
// whatever a script left open instead of letting Dear ImGui abort.
//
// Debian builds Dear ImGui 1.86 with its assertions on. Each check of the wrappers (here, imgui.cpp,
// imgui_widgets.cpp, imgui_draw_list.cpp, imgui_queries.h and the frame functions of the engine's glue) names
// the assertions it stands for. The others cannot fail from script arguments or call order:
// - NewFrame, EndFrame, Render and their sanity checks: the glue starts and ends every frame with a built font
//   atlas, a display size of 0 or more, a time step above 0 (a zero one keeps the last), its own key map and key
//   modifiers set before the frame; a frame left open is ended before the next, an end outside a frame is
//   refused, and style values pushed in a frame are popped at its end, before the next frame checks them.
// - End, EndChild, EndGroup, EndPopup, EndTooltip, EndMenuBar, PopID, PopItemFlag, TreePop, the stack
//   comparisons of a window's end and Dear ImGui's recovery: ends and pops are checked against the record.
// - Flags of internal meaning (window kinds, Multiline, combo custom preview, input callbacks) and index
//   arguments (keys, mouse buttons, colours, style variables, columns, channels, conditions, ratios): refused,
//   or answered neutrally for the key and button queries.
// - Widgets' inner pairings (their drag and drop sources and targets, list clipper steps of a list box, text
//   edit state, button behaviour, separators, data type and format helpers with the wrappers' fixed types,
//   tree nodes opened by a drag hold, which are never leaves): Dear ImGui's own invariants between its calls.
// - Tables, tab bars, drag and drop calls, list clippers, logging, settings, font atlas building, custom
//   rectangles, navigation requests and the debug windows: no script function reaches them but through those
//   widgets.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <imgui.h>

#include "engine/render/imgui/imgui_context.h"

namespace qv::bind {

// Refuses "<name> called outside an ImGui frame" unless a Dear ImGui context is current and inside its frame.
void ImGuiRequireFrame(const char *name);

// Whether font is one of the current context's atlas (a box kept past its context's shutdown is not).
bool IsFontOfCurrentAtlas(const ImFont &font);

// Scopes a script opens and closes with a begin and an end.
enum class ImGuiScopeKind : uint8_t { Window, Child, Group, Tree, Popup, Menu, MenuBar, MainMenuBar, Tooltip, Combo, ListBox };
// Whether the scope is a window of its own (Dear ImGui keeps IDs, item widths, text wraps, clip rectangles and
// the textures of fonts per window).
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

// The script's clip rectangles still pushed on one draw list in the frame, and its texture ids, innermost last:
// those stay off the list but around the script's own draws, so that Dear ImGui's widgets and text drawn there
// keep the font atlas (ImDrawList::AddText asserts `font->ContainerAtlas->TexID == _CmdHeader.TextureId`).
struct ImGuiDrawListPushes {
	ImDrawList *list;
	int clip_rects;
	std::vector<ImTextureID> texture_ids;
	bool split; // split by the script's ChannelsSplit and not merged since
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
// <push> still pushed inside" while a push of one of the kinds listed, made inside it, is open; else forgets it,
// and for a window-like scope the per-window pushes made inside it, which Dear ImGui keeps on that window.
void ImGuiCloseScope(ImGuiScopeKind kind, const char *closer, const char *opener,
                     std::initializer_list<ImGuiPushKind> popped_first);
void ImGuiRecordPush(ImGuiPushKind kind);
// Refuses "<popper> without a matching <push>" unless count of the script's pushes of kind are open, made inside
// the innermost window-like scope for a per-window kind; else forgets them. A count under 1 changes nothing.
void ImGuiRecordPop(ImGuiPushKind kind, int count, const char *popper);

// Closes what the current frame left open, fonts first, with one warning each (Dear ImGui's own recovery
// texts), and merges the channels of draw lists the script left split; the frame may then end.
void ImGuiRecoverFrame();

// A text as a message shows a value: quoted, and cut where it would not fit the message.
std::string QuotedText(const char *text);

// Checks shared by the wrappers, each refusing what the Dear ImGui assertions named with it would abort on.
// The messages name the function ("function ImGuiBegin") or method ("method PushClipRect of ImDrawList").

// A window name Begin takes for a window of kind (0 for a plain one, Popup | Modal for a modal): not empty, nor
// that of a window Dear ImGui makes itself (a child window, popup, tooltip, menu, combo list or the main menu
// bar), nor of one of another kind begun in this frame. Begun again in the same frame, a window keeps the kind
// of its first begin, and the end of a begin of the other kind fails on it.
// argument: the name's place among the function's arguments.
void ImGuiCheckWindowName(const char *function, const char *name, ImGuiWindowFlags kind = 0, int argument = 1);
// The ID an item gets from its label in the current window: neither the window's own (an empty label at the root
// of a window, ItemAdd's `id != window->ID`) nor 0 (`id != 0` of BeginChild and the context popups).
void ImGuiCheckItemId(const char *function, const char *label);
// A clip rectangle corner: no NaN, which no clip test passes (ImDrawList::AddDrawCmd's
// `ClipRect.x <= ClipRect.z && ClipRect.y <= ClipRect.w`).
void ImGuiCheckClipCorner(const char *subject, int argument, const ImVec2 &corner);
// A position, size or offset that lays items out: a number from -1e9 to 1e9, so that sums of a few stay numbers.
// An item's rectangle that is no number is still drawn while the item is active (an item of the same ID was
// pressed), and its frame's rounding, clamped by a side that is no number, becomes the radius of corner arcs
// that ImDrawList::_CalcCircleAutoSegmentCount indexes its table with as an int.
void ImGuiCheckLayout(const char *function, int argument, float value);
void ImGuiCheckLayout(const char *function, int argument, const ImVec2 &value);
// Whether a clip rectangle is the display grown by a pixel: Dear ImGui pushes that one to draw a modal's dimmed
// background as a command of its own, and a command of the script's with it at the end of the list merges with
// it (RenderDimmedBackgroundBehindWindow's `cmd.ElemCount == 6`). Pushes that end on it are popped and refused.
bool IsModalBackgroundClip(const ImVec4 &rect);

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
