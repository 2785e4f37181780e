// Dear ImGui's key, mouse and item queries for scripts. Indices Dear ImGui 1.86 would assert on answer
// neutrally: a key outside its 512 native keys (the named keys of later versions among them) is up, a mouse
// button outside its five is up and never dragged. Hover flags a query does not support are refused.
#pragma once

#include <imgui.h>

#include "binding/runtime/guarded.h"

namespace qv::bind {

inline bool IsImGuiKey(int key) { return key >= 0 && key < int(IM_ARRAYSIZE(ImGuiIO::KeysDown)); }
inline bool IsImGuiMouseButton(int button) { return button >= 0 && button < int(IM_ARRAYSIZE(ImGuiIO::MouseDown)); }

inline bool ImGuiIsKeyDown(int key) { return IsImGuiKey(key) && ImGui::IsKeyDown(key); }
inline bool ImGuiIsKeyPressed(int key, bool repeat) { return IsImGuiKey(key) && ImGui::IsKeyPressed(key, repeat); }
inline bool ImGuiIsKeyReleased(int key) { return IsImGuiKey(key) && ImGui::IsKeyReleased(key); }

inline bool ImGuiIsItemClicked(int button) { return IsImGuiMouseButton(button) && ImGui::IsItemClicked(button); }
inline bool ImGuiIsMouseDown(int button) { return IsImGuiMouseButton(button) && ImGui::IsMouseDown(button); }
inline bool ImGuiIsMouseDoubleClicked(int button) {
	return IsImGuiMouseButton(button) && ImGui::IsMouseDoubleClicked(button);
}
inline bool ImGuiIsMouseReleased(int button) { return IsImGuiMouseButton(button) && ImGui::IsMouseReleased(button); }
inline bool ImGuiIsMouseClicked(int button, bool repeat) {
	return IsImGuiMouseButton(button) && ImGui::IsMouseClicked(button, repeat);
}
inline bool ImGuiIsMouseDragging(int button, float lock_threshold) {
	return IsImGuiMouseButton(button) && ImGui::IsMouseDragging(button, lock_threshold);
}
inline ImVec2 ImGuiGetMouseDragDelta(int button, float lock_threshold) {
	return IsImGuiMouseButton(button) ? ImGui::GetMouseDragDelta(button, lock_threshold) : ImVec2(0, 0);
}
inline void ImGuiResetMouseDragDelta(int button) {
	if (IsImGuiMouseButton(button))
		ImGui::ResetMouseDragDelta(button);
}

// An item query with a window flag, and a window query allowing overlap or disabled items, abort (IsItemHovered's
// `(flags & (AnyWindow | RootWindow | ChildWindows | NoPopupHierarchy)) == 0`, IsWindowHovered's
// `(flags & (AllowWhenOverlapped | AllowWhenDisabled)) == 0`); the item query only over its item, for
// NoPopupHierarchy (bit 3, which the constants do not name).
inline bool ImGuiIsItemHovered(int flags) {
	constexpr int window_only = ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_RootWindow | ImGuiHoveredFlags_AnyWindow;
	if (flags & window_only)
		refuse("incorrect value %d for argument 1 to function ImGuiIsItemHovered, expected ImGuiHoveredFlags without "
		       "ChildWindows, RootWindow or AnyWindow",
		       flags);
	if (flags & ImGuiHoveredFlags_NoPopupHierarchy)
		refuse("incorrect value %d for argument 1 to function ImGuiIsItemHovered, expected ImGuiHoveredFlags without "
		       "bit 3",
		       flags);
	return ImGui::IsItemHovered(flags);
}
inline bool ImGuiIsWindowHovered(int flags) {
	constexpr int item_only = ImGuiHoveredFlags_AllowWhenOverlapped | ImGuiHoveredFlags_AllowWhenDisabled;
	if (flags & item_only)
		refuse("incorrect value %d for argument 1 to function ImGuiIsWindowHovered, expected ImGuiHoveredFlags without "
		       "AllowWhenOverlapped or AllowWhenDisabled",
		       flags);
	return ImGui::IsWindowHovered(flags);
}

inline float ImGuiGetTime() { return float(ImGui::GetTime()); }
inline ImVec2 ImGuiCalcTextSize(const char *text, bool hide_text_after_double_dash, float wrap_width) {
	return ImGui::CalcTextSize(text, nullptr, hide_text_after_double_dash, wrap_width);
}

// The input/output record's flags, between frames too; without a context nothing is read or written.
inline bool ImGuiWantCaptureMouse() { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse; }
inline void ImGuiMouseDrawCursor(bool draw_cursor) {
	if (ImGui::GetCurrentContext())
		ImGui::GetIO().MouseDrawCursor = draw_cursor;
}

} // namespace qv::bind
