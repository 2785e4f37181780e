#include "binding/adapters/imgui_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "binding/runtime/guarded.h"
#include "engine/render/imgui/imgui_context.h"
#include "engine/render/imgui/imgui_render.h"
#include "foundation/log.h"

namespace qv::bind {

namespace {

// Main thread only, like every Dear ImGui call.
std::unordered_map<const ImGuiContext *, ImGuiScopeRecord> g_records;

void LogRecovery(void *, const char *format, ...) {
	char text[256];
	va_list arguments;
	va_start(arguments, format);
	std::vsnprintf(text, sizeof(text), format, arguments);
	va_end(arguments);
	warn(text);
}

// The pushes of kind made inside the innermost window-like scope (the frame's own window when there is none).
int PushesInWindow(const ImGuiScopeRecord &record, ImGuiPushKind kind) {
	for (auto scope = record.scopes.rbegin(); scope != record.scopes.rend(); ++scope)
		if (IsWindowLike(scope->kind))
			return record.pushes[kind] - scope->pushes_at_open[kind];
	return record.pushes[kind];
}

bool InFrame(const ImGuiContext *context) { return context && context->WithinFrameScope; }

// A frame start on a context whose frame a script error cut short.
void EndUnendedFrame(ImGuiContext *context) {
	if (!InFrame(context))
		return;
	ImGui::SetCurrentContext(context);
	ImGuiRecoverFrame();
	ImGui::EndFrame();
	warn("ImGui frame was not ended, ending it before the next one");
}

// Dear ImGui's ErrorCheckEndWindowRecover for the innermost window entry, but for a window begun again while its
// IDs of the earlier begin were pushed (a tooltip begun inside itself): that recovery pops the whole ID stack,
// and ending the entry then finds it short of its size at the begin (CompareWithCurrentState's `SizeOfIDStack ==
// window->IDStack.Size`). IDs and trees go down to that size here; a tree holds an ID, so trees go first while
// any is open, as there.
void RecoverWindowAboveItsIds(ImGuiContext &g) {
	ImGuiWindow *window = g.CurrentWindow;
	const ImGuiStackSizes &on_begin = g.CurrentWindowStack.back().StackSizesOnBegin;
	const int floor = on_begin.SizeOfIDStack;
	while (window->DC.TreeDepth > 0 && window->IDStack.Size > floor) {
		LogRecovery(nullptr, "Recovered from missing TreePop() in '%s'", window->Name);
		ImGui::TreePop();
	}
	while (g.GroupStack.Size > on_begin.SizeOfGroupStack) {
		LogRecovery(nullptr, "Recovered from missing EndGroup() in '%s'", window->Name);
		ImGui::EndGroup();
	}
	while (window->IDStack.Size > floor) {
		LogRecovery(nullptr, "Recovered from missing PopID() in '%s'", window->Name);
		ImGui::PopID();
	}
	while (g.ColorStack.Size > on_begin.SizeOfColorStack) {
		LogRecovery(nullptr, "Recovered from missing PopStyleColor() in '%s' for ImGuiCol_%s", window->Name,
		            ImGui::GetStyleColorName(g.ColorStack.back().Col));
		ImGui::PopStyleColor();
	}
	while (g.ItemFlagsStack.Size > on_begin.SizeOfItemFlagsStack) {
		LogRecovery(nullptr, "Recovered from missing PopItemFlag() in '%s'", window->Name);
		ImGui::PopItemFlag();
	}
	while (g.StyleVarStack.Size > on_begin.SizeOfStyleVarStack) {
		LogRecovery(nullptr, "Recovered from missing PopStyleVar() in '%s'", window->Name);
		ImGui::PopStyleVar();
	}
}

void ResetRecord(const ImGuiContext *context) {
	ImGuiScopeRecord &record = g_records[context];
	record = {};
	record.frame = context->FrameCount;
}

} // namespace

bool IsFontOfCurrentAtlas(const ImFont &font) {
	const ImVector<ImFont *> &fonts = ImGui::GetIO().Fonts->Fonts;
	return std::find(fonts.begin(), fonts.end(), &font) != fonts.end();
}

void ImGuiRequireFrame(const char *name) {
	if (!InFrame(ImGui::GetCurrentContext()))
		refuse("%s called outside an ImGui frame", name);
}

namespace {

// The windows Dear ImGui begins under names of its own making; a child window's name is its parent's with the
// child's ID, and what BeginChild would take is checked there.
bool IsLibraryWindowName(const char *name) {
	if (std::strstr(name, "###"))
		return false; // the ID comes from the text after it
	for (const char *prefix : {"##Tooltip_", "##Popup_", "##Menu_", "##Combo_", "##MainMenuBar"})
		if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
			return true;
	return false;
}

} // namespace

std::string QuotedText(const char *text) {
	constexpr size_t kShown = 32;
	const size_t length = std::strlen(text);
	return "\"" + std::string(text, std::min(length, kShown)) + (length > kShown ? "...\"" : "\"");
}

void ImGuiCheckWindowName(const char *function, const char *name, ImGuiWindowFlags kind, int argument) {
	// Begin: `name != NULL && name[0] != '\0'`. A window of another kind kept it here: EndChild's and End's checks
	// of the child flag, EndTooltip's of the tooltip flag, EndPopup's of the popup flag and its popup stack
	// (BeginPopupStack and OpenPopupStack indexed together), EndMenuBar's of the menu bar flag.
	constexpr ImGuiWindowFlags kinds = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip |
	                                   ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal | ImGuiWindowFlags_ChildMenu;
	const ImGuiWindow *window = *name ? ImGui::FindWindowByName(name) : nullptr;
	const bool other_kind =
	    window && ((window->Flags & kinds & ~kind) || (window->Active && (window->Flags & kind) != kind));
	if (!*name || IsLibraryWindowName(name) || other_kind)
		refuse("incorrect value %s for argument %d to function %s, expected a window name that is not empty nor "
		       "taken by a window of another kind",
		       QuotedText(name).c_str(), argument, function);
}

void ImGuiCheckItemId(const char *function, const char *label) {
	const ImGuiWindow *window = ImGui::GetCurrentWindowRead();
	const ImGuiID id = ImHashStr(label, 0, window->IDStack.back());
	if (id == window->ID || id == 0)
		refuse("incorrect value %s for argument 1 to function %s, expected a label that gives the item an ID of its "
		       "own (an empty one needs an ImGuiPushID scope)",
		       QuotedText(label).c_str(), function);
}

void ImGuiCheckClipCorner(const char *subject, int argument, const ImVec2 &corner) {
	if (std::isnan(corner.x) || std::isnan(corner.y))
		refuse("incorrect value (%g, %g) for argument %d to %s, expected a corner without NaN", double(corner.x),
		       double(corner.y), argument, subject);
}

namespace {
constexpr float kMaxLayoutValue = 1e9f;
bool IsLayoutValue(float value) { return std::fabs(value) <= kMaxLayoutValue; }
} // namespace

void ImGuiCheckLayout(const char *function, int argument, float value) {
	if (!IsLayoutValue(value))
		refuse("incorrect value %g for argument %d to function %s, expected a number from -1e9 to 1e9", double(value),
		       argument, function);
}

void ImGuiCheckLayout(const char *function, int argument, const ImVec2 &value) {
	if (!IsLayoutValue(value.x) || !IsLayoutValue(value.y))
		refuse("incorrect value (%g, %g) for argument %d to function %s, expected components from -1e9 to 1e9",
		       double(value.x), double(value.y), argument, function);
}

bool IsModalBackgroundClip(const ImVec4 &rect) {
	const ImGuiViewport &viewport = *ImGui::GetMainViewport();
	return rect.x == viewport.Pos.x - 1 && rect.y == viewport.Pos.y - 1 &&
	       rect.z == viewport.Pos.x + viewport.Size.x + 1 && rect.w == viewport.Pos.y + viewport.Size.y + 1;
}

bool IsWindowLike(ImGuiScopeKind kind) {
	switch (kind) {
	case ImGuiScopeKind::Window:
	case ImGuiScopeKind::Child:
	case ImGuiScopeKind::Popup:
	case ImGuiScopeKind::Menu:
	case ImGuiScopeKind::MainMenuBar:
	case ImGuiScopeKind::Tooltip:
	case ImGuiScopeKind::Combo:
		return true;
	default:
		return false;
	}
}

const char *ImGuiPushName(ImGuiPushKind kind) {
	static const char *const names[ImGuiPush_Count] = {
	    "ImGuiPushID",           "ImGuiPushStyleColor", "ImGuiPushStyleVar",
	    "ImGuiPushFont",         "ImGuiPushAllowKeyboardFocus", "ImGuiPushButtonRepeat",
	    "ImGuiPushItemWidth",    "ImGuiPushTextWrapPos", "ImGuiPushClipRect"};
	return kind < ImGuiPush_Count ? names[kind] : "";
}

// A font is pushed with its texture on the current window's draw list and popped from the list of the window
// current then (ImVector::pop_back's `Size > 0` there).
bool IsPerWindow(ImGuiPushKind kind) {
	return kind == ImGuiPush_ID || kind == ImGuiPush_ItemWidth || kind == ImGuiPush_TextWrapPos ||
	       kind == ImGuiPush_ClipRect || kind == ImGuiPush_Font;
}

ImGuiScopeRecord &ImGuiScopes() {
	const ImGuiContext *context = ImGui::GetCurrentContext();
	ImGuiScopeRecord &record = g_records[context];
	if (context && record.frame != context->FrameCount)
		ResetRecord(context);
	return record;
}

void ImGuiOpenScope(ImGuiScopeKind kind) {
	ImGuiScopeRecord &record = ImGuiScopes();
	record.scopes.push_back({kind, record.pushes});
}

void ImGuiCloseScope(ImGuiScopeKind kind, const char *closer, const char *opener,
                     std::initializer_list<ImGuiPushKind> popped_first) {
	ImGuiScopeRecord &record = ImGuiScopes();
	if (record.scopes.empty() || record.scopes.back().kind != kind)
		refuse("%s without a matching %s", closer, opener);
	const ImGuiScope &scope = record.scopes.back();
	for (const ImGuiPushKind push : popped_first)
		if (record.pushes[push] > scope.pushes_at_open[push])
			refuse("%s with %s still pushed inside", closer, ImGuiPushName(push));
	// What a window keeps of its own goes with its end: a later pop outside it would reach another window's stack.
	if (IsWindowLike(kind))
		for (int push = 0; push < ImGuiPush_Count; ++push)
			if (IsPerWindow(ImGuiPushKind(push)))
				record.pushes[push] = std::min(record.pushes[push], scope.pushes_at_open[push]);
	record.scopes.pop_back();
}

void ImGuiRecordPush(ImGuiPushKind kind) { ++ImGuiScopes().pushes[kind]; }

void ImGuiRecordPop(ImGuiPushKind kind, int count, const char *popper) {
	if (count < 1)
		return;
	ImGuiScopeRecord &record = ImGuiScopes();
	const int open = IsPerWindow(kind) ? PushesInWindow(record, kind) : record.pushes[kind];
	if (open < count)
		refuse("%s without a matching %s", popper, ImGuiPushName(kind));
	record.pushes[kind] -= count;
}

void ImGuiRecoverFrame() {
	ImGuiContext &g = *ImGui::GetCurrentContext();
	// A list is reset at its window's next begin, which forgets a split without merging it: lists left so over
	// frames end with channel buffers their splitter frees a second time with the context
	// (ImDrawListSplitter::ClearFreeMemory).
	for (ImGuiDrawListPushes &pushes : ImGuiScopes().draw_lists)
		if (pushes.split)
			pushes.list->ChannelsMerge();
	// Dear ImGui's recovery pops no font, and a window ended over a font pushed inside it aborts: each window's
	// fonts go first, then the window is recovered and ended as Dear ImGui's own recovery would.
	while (!g.CurrentWindowStack.empty()) {
		const ImGuiStackSizes &on_begin = g.CurrentWindowStack.back().StackSizesOnBegin;
		while (g.FontStack.Size > on_begin.SizeOfFontStack) {
			warn("Recovered from missing PopFont()");
			ImGui::PopFont();
		}
		if (g.CurrentWindowStack.Size == 1)
			break;
		if (g.CurrentWindowStack.back().StackSizesOnBegin.SizeOfIDStack > 1)
			RecoverWindowAboveItsIds(g);
		else
			ImGui::ErrorCheckEndWindowRecover(LogRecovery);
		ImGuiWindow *window = g.CurrentWindow;
		if (window->Flags & ImGuiWindowFlags_ChildWindow) {
			LogRecovery(nullptr, "Recovered from missing EndChild() for '%s'", window->Name);
			ImGui::EndChild();
		} else {
			LogRecovery(nullptr, "Recovered from missing End() for '%s'", window->Name);
			ImGui::End();
		}
	}
	ImGui::ErrorCheckEndFrameRecover(LogRecovery);
	ResetRecord(&g);
}

void ImGuiBeginFrame(DearImguiContext &ctx, int width, int height, time_ns dt_clock, const MouseState &mouse,
                     const KeyboardState &keyboard, const tVec2<float> &mouse_scale) {
	EndUnendedFrame(ctx.context);
	qv::ImGuiBeginFrame(ctx, width, height, dt_clock, mouse, keyboard, mouse_scale);
	if (ctx.context)
		ResetRecord(ctx.context);
}

void ImGuiBeginFrame(DearImguiContext &ctx, int width, int height, time_ns dt_clock, const MouseState &mouse,
                     const KeyboardState &keyboard) {
	bind::ImGuiBeginFrame(ctx, width, height, dt_clock, mouse, keyboard, tVec2<float>(1, 1));
}

void ImGuiBeginFrame(int width, int height, time_ns dt_clock, const MouseState &mouse, const KeyboardState &keyboard,
                     const tVec2<float> &mouse_scale) {
	if (DearImguiContext *global = GetGlobalContext())
		bind::ImGuiBeginFrame(*global, width, height, dt_clock, mouse, keyboard, mouse_scale);
	else
		qv::ImGuiBeginFrame(width, height, dt_clock, mouse, keyboard, mouse_scale);
}

void ImGuiBeginFrame(int width, int height, time_ns dt_clock, const MouseState &mouse,
                     const KeyboardState &keyboard) {
	bind::ImGuiBeginFrame(width, height, dt_clock, mouse, keyboard, tVec2<float>(1, 1));
}

void ImGuiEndFrame(DearImguiContext &ctx, uint16_t view_id) {
	if (!InFrame(ctx.context))
		refuse("ImGuiEndFrame called outside an ImGui frame");
	ImGui::SetCurrentContext(ctx.context);
	ImGuiRecoverFrame();
	qv::ImGuiEndFrame(ctx, view_id);
}

void ImGuiEndFrame(uint16_t view_id) {
	if (GetGlobalContext()) {
		ImGuiRequireFrame("ImGuiEndFrame");
		ImGuiRecoverFrame();
	}
	qv::ImGuiEndFrame(view_id);
}

void ImGuiNewFrame() {
	ImGuiContext *context = ImGui::GetCurrentContext();
	if (!context)
		refuse("ImGuiNewFrame called without an ImGui context");
	EndUnendedFrame(context);
	qv::ImGuiNewFrame();
	ResetRecord(context);
}

void ImGuiRender() {
	ImGuiRequireFrame("ImGuiRender");
	ImGuiRecoverFrame();
	qv::ImGuiBuildDrawData();
}

void ImGuiShutdown() {
	if (const DearImguiContext *global = GetGlobalContext())
		g_records.erase(global->context);
	qv::ImGuiShutdown();
}

} // namespace qv::bind
