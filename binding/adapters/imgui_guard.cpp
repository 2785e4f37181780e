#include "binding/adapters/imgui_guard.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "binding/runtime/guarded.h"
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

bool IsPerWindow(ImGuiPushKind kind) {
	return kind == ImGuiPush_ID || kind == ImGuiPush_ItemWidth || kind == ImGuiPush_TextWrapPos ||
	       kind == ImGuiPush_ClipRect;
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
	for (const ImGuiPushKind push : popped_first)
		if (record.pushes[push] > record.scopes.back().pushes_at_open[push])
			refuse("%s with %s still pushed inside", closer, ImGuiPushName(push));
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
	ImGui::NewFrame();
	ResetRecord(context);
}

void ImGuiRender() {
	ImGuiRequireFrame("ImGuiRender");
	ImGuiRecoverFrame();
	ImGui::Render();
}

void ImGuiShutdown() {
	if (const DearImguiContext *global = GetGlobalContext())
		g_records.erase(global->context);
	qv::ImGuiShutdown();
}

} // namespace qv::bind
