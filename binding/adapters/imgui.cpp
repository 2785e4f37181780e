#include "binding/adapters/imgui.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "binding/adapters/imgui_guard.h"
#include "binding/runtime/guarded.h"


namespace qv::bind {

namespace {

void *ItemsData(const std::vector<std::string> &items) { return const_cast<std::vector<std::string> *>(&items); }

// A child window is named after its parent, its text ID (if any) and its ID, as 1.86's BeginChildEx writes it. A
// window of that name begun in this frame as a window of its own stays one when the child begins it again, and
// ending the child fails then (EndChild's `window->Flags & ImGuiWindowFlags_ChildWindow`, ImGui::EndListBox's).
void CheckChildWindow(const char *function, const char *str_id, ImGuiID id) {
	char name[256];
	const char *parent = ImGui::GetCurrentWindowRead()->Name;
	if (str_id)
		ImFormatString(name, sizeof(name), "%s/%s_%08X", parent, str_id, id);
	else
		ImFormatString(name, sizeof(name), "%s/%08X", parent, id);
	const ImGuiWindow *window = ImGui::FindWindowByName(name);
	if (window && window->Active && !(window->Flags & ImGuiWindowFlags_ChildWindow))
		refuse("%s on the window '%s', begun in this frame as a window of its own", function, name);
}

} // namespace

bool GetStringListItem(void *data, int idx, const char **out_text) {
	const auto &items = *static_cast<const std::vector<std::string> *>(data);
	if (unsigned(idx) >= items.size())
		return false;
	*out_text = items[size_t(idx)].c_str();
	return true;
}

bool ImGuiCombo(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items) {
	ImGuiCheckItemId("ImGuiCombo", label);
	return ImGui::Combo(label, current_item, GetStringListItem, ItemsData(items), int(items.size()), height_in_items);
}

bool ImGuiListBox(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items) {
	// The box is a child window named after its ID: EndChild adds the child as an item of that ID. Its rows are
	// clipped at the height of a line with its spacing, measured from the first row when that is none
	// (ImGuiListClipper::Step's `ItemsHeight > 0.0f`); the box's font is the base font scaled by this window's
	// scale alone (ImGuiWindow::CalcFontSize).
	const ImGuiContext &g = *ImGui::GetCurrentContext();
	ImGuiCheckItemId("ImGuiListBox", label);
	CheckChildWindow("ImGuiListBox", nullptr, ImHashStr(label, 0, g.CurrentWindow->IDStack.back()));
	if (!items.empty() && !(g.FontBaseSize * g.CurrentWindow->FontWindowScale + g.Style.ItemSpacing.y > 0))
		refuse("ImGuiListBox with an item spacing of %g that leaves its rows no height",
		       double(g.Style.ItemSpacing.y));
	return ImGui::ListBox(label, current_item, GetStringListItem, ItemsData(items), int(items.size()),
	                      height_in_items);
}

namespace {

// 1.86's internal window flags (NavFlattened, ChildWindow, Tooltip, Popup, Modal, ChildMenu): Begin asserts on
// some and would treat the window as what it is not with the others.
constexpr int kInternalWindowFlags = 0x1F800000;

void CheckWindowFlags(const char *function, int argument, int flags) {
	if (flags & kInternalWindowFlags)
		refuse("incorrect value %d for argument %d to function %s, expected ImGuiWindowFlags without bits 23 to 28",
		       flags, argument, function);
}

// 0 (as Always) or a single condition.
void CheckCondition(const char *function, int argument, int condition) {
	if (condition != 0 && condition != ImGuiCond_Always && condition != ImGuiCond_Once &&
	    condition != ImGuiCond_FirstUseEver && condition != ImGuiCond_Appearing)
		refuse("incorrect value %d for argument %d to function %s, expected ImGuiCond 0, 1, 2, 4 or 8", condition,
		       argument, function);
}

void CheckRatio(const char *function, int argument, float ratio) {
	if (!(ratio >= 0.f && ratio <= 1.f))
		refuse("incorrect value %g for argument %d to function %s, expected a ratio from 0 to 1", double(ratio),
		       argument, function);
}

// The constants are numbered as in the docking branch, which has two colours (38, 39) that 1.86 lacks.
int LibraryColor(const char *function, int idx) {
	if (idx >= 0 && idx <= 37)
		return idx;
	if (idx >= 40 && idx <= 54)
		return idx - 2;
	refuse("incorrect value %d for argument 1 to function %s, expected ImGuiCol 0 to 37 or 40 to 54", idx, function);
}

// 1.86's style variables holding an ImVec2; the others hold a float.
bool IsVec2StyleVar(int idx) {
	switch (idx) {
	case ImGuiStyleVar_WindowPadding:
	case ImGuiStyleVar_WindowMinSize:
	case ImGuiStyleVar_WindowTitleAlign:
	case ImGuiStyleVar_FramePadding:
	case ImGuiStyleVar_ItemSpacing:
	case ImGuiStyleVar_ItemInnerSpacing:
	case ImGuiStyleVar_CellPadding:
	case ImGuiStyleVar_ButtonTextAlign:
	case ImGuiStyleVar_SelectableTextAlign:
		return true;
	default:
		return false;
	}
}

void CheckStyleVar(int idx, bool vec2) {
	if (idx < 0 || idx >= ImGuiStyleVar_COUNT)
		refuse("incorrect value %d for argument 1 to function ImGuiPushStyleVar, expected ImGuiStyleVar 0 to %d", idx,
		       ImGuiStyleVar_COUNT - 1);
	if (IsVec2StyleVar(idx) != vec2)
		refuse("incorrect value %d for argument 1 to function ImGuiPushStyleVar, expected an ImGuiStyleVar of a %s",
		       idx, vec2 ? "Vec2" : "float");
}

// A style value NaN, infinite or past what sums of a few stay finite with makes the sizes of Dear ImGui's own
// windows no number (an auto-sized tooltip's), and a window's rounded background takes a radius from them that
// ImDrawList::_CalcCircleAutoSegmentCount indexes its table with as an int; a rounding does that itself at a
// window's corners, unclamped. The scrollbar's rectangle asserts `scrollbar_size > 0.0f`
// (GetWindowScrollbarRect).
constexpr float kMaxStyleValue = 1e6f;

void CheckStyleValue(int idx, float value) {
	if (!(std::fabs(value) <= kMaxStyleValue))
		refuse("incorrect value %g for argument 2 to function ImGuiPushStyleVar, expected a number from -1e6 to 1e6",
		       double(value));
	if (idx == ImGuiStyleVar_ScrollbarSize && !(value > 0))
		refuse("incorrect value %g for argument 2 to function ImGuiPushStyleVar, expected a scrollbar size above 0",
		       double(value));
}

void CheckStyleValue(const ImVec2 &value) {
	if (!(std::fabs(value.x) <= kMaxStyleValue && std::fabs(value.y) <= kMaxStyleValue))
		refuse("incorrect value (%g, %g) for argument 2 to function ImGuiPushStyleVar, expected components from -1e6 to "
		       "1e6",
		       double(value.x), double(value.y));
}

// Legacy columns: the current window's, or none.
const ImGuiOldColumns *CurrentColumns() { return ImGui::GetCurrentWindowRead()->DC.CurrentColumns; }

constexpr int kMaxColumns = 1024;
constexpr float kMaxFontScale = 1e6f;

} // namespace

bool ImGuiBegin(const char *name) {
	ImGuiCheckWindowName("ImGuiBegin", name);
	ImGuiOpenScope(ImGuiScopeKind::Window);
	return ImGui::Begin(name);
}

bool ImGuiBegin(const char *name, bool &open, int flags) {
	ImGuiCheckWindowName("ImGuiBegin", name);
	CheckWindowFlags("ImGuiBegin", 3, flags);
	ImGuiOpenScope(ImGuiScopeKind::Window);
	return ImGui::Begin(name, &open, flags);
}

bool ImGuiBeginChild(const char *id, const ImVec2 &size, bool border, int flags) {
	ImGuiCheckItemId("ImGuiBeginChild", id);
	CheckChildWindow("ImGuiBeginChild", id, ImHashStr(id, 0, ImGui::GetCurrentWindowRead()->IDStack.back()));
	ImGuiCheckLayout("ImGuiBeginChild", 2, size);
	CheckWindowFlags("ImGuiBeginChild", 4, flags);
	ImGuiOpenScope(ImGuiScopeKind::Child);
	return ImGui::BeginChild(id, size, border, flags);
}

// Dear ImGui asserts when a window ends over an ID, colour, style variable, font or item flag pushed inside it;
// a clip rectangle left there would be popped by the end in place of the window's own.
constexpr std::initializer_list<ImGuiPushKind> kPoppedBeforeWindowEnd = {
    ImGuiPush_ID,   ImGuiPush_StyleColor,         ImGuiPush_StyleVar,   ImGuiPush_Font,
    ImGuiPush_AllowKeyboardFocus, ImGuiPush_ButtonRepeat, ImGuiPush_ClipRect};

void ImGuiEnd() {
	ImGuiCloseScope(ImGuiScopeKind::Window, "ImGuiEnd", "ImGuiBegin", kPoppedBeforeWindowEnd);
	ImGui::End();
}

void ImGuiEndChild() {
	ImGuiCloseScope(ImGuiScopeKind::Child, "ImGuiEndChild", "ImGuiBeginChild", kPoppedBeforeWindowEnd);
	ImGui::EndChild();
}

float ImGuiGetContentRegionAvailWidth() { return ImGui::GetContentRegionAvail().x; }

void ImGuiSetNextWindowContentSize(const ImVec2 &size) {
	ImGuiCheckLayout("ImGuiSetNextWindowContentSize", 1, size);
	ImGui::SetNextWindowContentSize(size);
}

void ImGuiSameLine(float pos_x, float spacing_w) {
	ImGuiCheckLayout("ImGuiSameLine", 1, pos_x);
	ImGuiCheckLayout("ImGuiSameLine", 2, spacing_w);
	ImGui::SameLine(pos_x, spacing_w);
}

void ImGuiDummy(const ImVec2 &size) {
	ImGuiCheckLayout("ImGuiDummy", 1, size);
	ImGui::Dummy(size);
}

void ImGuiIndent(float width) {
	ImGuiCheckLayout("ImGuiIndent", 1, width);
	ImGui::Indent(width);
}

void ImGuiUnindent(float width) {
	ImGuiCheckLayout("ImGuiUnindent", 1, width);
	ImGui::Unindent(width);
}

void ImGuiSetCursorPos(const ImVec2 &local_pos) {
	ImGuiCheckLayout("ImGuiSetCursorPos", 1, local_pos);
	ImGui::SetCursorPos(local_pos);
}

void ImGuiSetCursorPosX(float x) {
	ImGuiCheckLayout("ImGuiSetCursorPosX", 1, x);
	ImGui::SetCursorPosX(x);
}

void ImGuiSetCursorPosY(float y) {
	ImGuiCheckLayout("ImGuiSetCursorPosY", 1, y);
	ImGui::SetCursorPosY(y);
}

void ImGuiSetCursorScreenPos(const ImVec2 &pos) {
	ImGuiCheckLayout("ImGuiSetCursorScreenPos", 1, pos);
	ImGui::SetCursorScreenPos(pos);
}

float ImGuiGetWindowContentRegionWidth() {
	return ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
}

void ImGuiSetNextWindowPos(const ImVec2 &pos, int condition) {
	CheckCondition("ImGuiSetNextWindowPos", 2, condition);
	ImGui::SetNextWindowPos(pos, condition);
}

void ImGuiSetNextWindowPosCenter(int condition) {
	CheckCondition("ImGuiSetNextWindowPosCenter", 1, condition);
	const ImVec2 display = ImGui::GetIO().DisplaySize;
	ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), condition, ImVec2(0.5f, 0.5f));
}

void ImGuiSetNextWindowSize(const ImVec2 &size, int condition) {
	CheckCondition("ImGuiSetNextWindowSize", 2, condition);
	ImGui::SetNextWindowSize(size, condition);
}

void ImGuiSetNextWindowContentWidth(float width) {
	ImGuiCheckLayout("ImGuiSetNextWindowContentWidth", 1, width);
	ImGui::SetNextWindowContentSize(ImVec2(width, 0));
}

void ImGuiSetNextWindowCollapsed(bool collapsed, int condition) {
	CheckCondition("ImGuiSetNextWindowCollapsed", 2, condition);
	ImGui::SetNextWindowCollapsed(collapsed, condition);
}

// SetWindowFontScale: `scale > 0.0f`. A window's font size is the base size times its scale and its parent's
// (ImGuiWindow::CalcFontSize), which past 1e6 each could leave no float, and the window's rectangles no number.
void ImGuiSetWindowFontScale(float scale) {
	if (!(std::isfinite(scale) && scale > 0))
		refuse("incorrect value %g for argument 1 to function ImGuiSetWindowFontScale, expected a finite number above 0",
		       double(scale));
	if (scale > kMaxFontScale)
		refuse("incorrect value %g for argument 1 to function ImGuiSetWindowFontScale, expected at most 1e6",
		       double(scale));
	ImGui::SetWindowFontScale(scale);
}

void ImGuiSetWindowPos(const char *name, const ImVec2 &pos, int condition) {
	CheckCondition("ImGuiSetWindowPos", 3, condition);
	ImGui::SetWindowPos(name, pos, condition);
}

void ImGuiSetWindowSize(const char *name, const ImVec2 &size, int condition) {
	CheckCondition("ImGuiSetWindowSize", 3, condition);
	ImGui::SetWindowSize(name, size, condition);
}

void ImGuiSetWindowCollapsed(const char *name, bool collapsed, int condition) {
	CheckCondition("ImGuiSetWindowCollapsed", 3, condition);
	ImGui::SetWindowCollapsed(name, collapsed, condition);
}

void ImGuiSetScrollHereY(float center_y_ratio) {
	CheckRatio("ImGuiSetScrollHereY", 1, center_y_ratio);
	ImGui::SetScrollHereY(center_y_ratio);
}

void ImGuiSetScrollFromPosY(float pos_y, float center_y_ratio) {
	CheckRatio("ImGuiSetScrollFromPosY", 2, center_y_ratio);
	ImGui::SetScrollFromPosY(pos_y, center_y_ratio);
}

void ImGuiSetKeyboardFocusHere(int offset) {
	if (offset < -1)
		refuse("incorrect value %d for argument 1 to function ImGuiSetKeyboardFocusHere, expected -1 or more", offset);
	ImGui::SetKeyboardFocusHere(offset);
}

// Only a font of the current atlas: a box kept past its context's shutdown points at freed memory, which the
// address comparison never reads.
void ImGuiPushFont(ImFont &font) {
	if (!IsFontOfCurrentAtlas(font))
		refuse("incorrect value for argument 1 to function ImGuiPushFont, expected a font of the current context");
	ImGuiRecordPush(ImGuiPush_Font);
	ImGui::PushFont(&font);
}

void ImGuiPopFont() {
	ImGuiRecordPop(ImGuiPush_Font, 1, "ImGuiPopFont");
	ImGui::PopFont();
}

void ImGuiPushStyleColor(int idx, const ImVec4 &color) {
	const int library_idx = LibraryColor("ImGuiPushStyleColor", idx);
	ImGuiRecordPush(ImGuiPush_StyleColor);
	ImGui::PushStyleColor(library_idx, color);
}

void ImGuiPopStyleColor(int count) {
	if (count < 1)
		return;
	ImGuiRecordPop(ImGuiPush_StyleColor, count, "ImGuiPopStyleColor");
	ImGui::PopStyleColor(count);
}

void ImGuiPushStyleVar(int idx, float value) {
	CheckStyleVar(idx, false);
	CheckStyleValue(idx, value);
	ImGuiRecordPush(ImGuiPush_StyleVar);
	ImGui::PushStyleVar(idx, value);
}

void ImGuiPushStyleVar(int idx, const ImVec2 &value) {
	CheckStyleVar(idx, true);
	CheckStyleValue(value);
	ImGuiRecordPush(ImGuiPush_StyleVar);
	ImGui::PushStyleVar(idx, value);
}

void ImGuiPopStyleVar(int count) {
	if (count < 1)
		return;
	ImGuiRecordPop(ImGuiPush_StyleVar, count, "ImGuiPopStyleVar");
	ImGui::PopStyleVar(count);
}

unsigned int ImGuiGetColorU32(int idx, float alpha_multiplier) {
	return ImGui::GetColorU32(LibraryColor("ImGuiGetColorU32", idx), alpha_multiplier);
}

unsigned int ImGuiGetColorU32(const ImVec4 &color) { return ImGui::GetColorU32(color); }

void ImGuiPushItemWidth(float item_width) {
	ImGuiCheckLayout("ImGuiPushItemWidth", 1, item_width);
	ImGuiRecordPush(ImGuiPush_ItemWidth);
	ImGui::PushItemWidth(item_width);
}

void ImGuiPopItemWidth() {
	ImGuiRecordPop(ImGuiPush_ItemWidth, 1, "ImGuiPopItemWidth");
	ImGui::PopItemWidth();
}

void ImGuiPushTextWrapPos(float wrap_pos_x) {
	ImGuiRecordPush(ImGuiPush_TextWrapPos);
	ImGui::PushTextWrapPos(wrap_pos_x);
}

void ImGuiPopTextWrapPos() {
	ImGuiRecordPop(ImGuiPush_TextWrapPos, 1, "ImGuiPopTextWrapPos");
	ImGui::PopTextWrapPos();
}

void ImGuiPushAllowKeyboardFocus(bool v) {
	ImGuiRecordPush(ImGuiPush_AllowKeyboardFocus);
	ImGui::PushAllowKeyboardFocus(v);
}

void ImGuiPopAllowKeyboardFocus() {
	ImGuiRecordPop(ImGuiPush_AllowKeyboardFocus, 1, "ImGuiPopAllowKeyboardFocus");
	ImGui::PopAllowKeyboardFocus();
}

void ImGuiPushButtonRepeat(bool repeat) {
	ImGuiRecordPush(ImGuiPush_ButtonRepeat);
	ImGui::PushButtonRepeat(repeat);
}

void ImGuiPopButtonRepeat() {
	ImGuiRecordPop(ImGuiPush_ButtonRepeat, 1, "ImGuiPopButtonRepeat");
	ImGui::PopButtonRepeat();
}

void ImGuiBeginGroup() {
	ImGuiOpenScope(ImGuiScopeKind::Group);
	ImGui::BeginGroup();
}

void ImGuiEndGroup() {
	ImGuiCloseScope(ImGuiScopeKind::Group, "ImGuiEndGroup", "ImGuiBeginGroup", {});
	ImGui::EndGroup();
}

void ImGuiColumns(int count, const char *id, bool with_border) {
	if (count < 1 || count > kMaxColumns)
		refuse("incorrect value %d for argument 1 to function ImGuiColumns, expected 1 to %d", count, kMaxColumns);
	ImGui::Columns(count, id, with_border);
	// NextColumn puts each column's clip rectangle on the draw list as BeginColumns left it, and a column under a
	// pixel wide has it inverted (ImDrawList::AddDrawCmd's `ClipRect.x <= ClipRect.z`): an empty one is drawn.
	if (ImGuiOldColumns *columns = ImGui::GetCurrentWindowRead()->DC.CurrentColumns)
		for (ImGuiOldColumnData &column : columns->Columns) {
			column.ClipRect.Max.x = std::max(column.ClipRect.Min.x, column.ClipRect.Max.x);
			column.ClipRect.Max.y = std::max(column.ClipRect.Min.y, column.ClipRect.Max.y);
		}
}

namespace {
// -1 (the current column) or 0 to last.
void CheckColumn(const char *function, int column_index, int last) {
	if (column_index < -1 || column_index > last)
		refuse("incorrect value %d for argument 1 to function %s, expected -1 to %d", column_index, function, last);
}
} // namespace

float ImGuiGetColumnOffset(int column_index) {
	CheckColumn("ImGuiGetColumnOffset", column_index, ImGui::GetColumnsCount());
	return ImGui::GetColumnOffset(column_index);
}

float ImGuiGetColumnWidth(int column_index) {
	CheckColumn("ImGuiGetColumnWidth", column_index, ImGui::GetColumnsCount() - 1);
	return ImGui::GetColumnWidth(column_index);
}

void ImGuiSetColumnOffset(int column_index, float offset_x) {
	if (!CurrentColumns())
		refuse("ImGuiSetColumnOffset without a matching ImGuiColumns");
	CheckColumn("ImGuiSetColumnOffset", column_index, ImGui::GetColumnsCount());
	ImGuiCheckLayout("ImGuiSetColumnOffset", 2, offset_x);
	ImGui::SetColumnOffset(column_index, offset_x);
}

void ImGuiSetColumnWidth(int column_index, float width) {
	if (!CurrentColumns())
		refuse("ImGuiSetColumnWidth without a matching ImGuiColumns");
	CheckColumn("ImGuiSetColumnWidth", column_index, ImGui::GetColumnsCount() - 1);
	ImGuiCheckLayout("ImGuiSetColumnWidth", 2, width);
	ImGui::SetColumnWidth(column_index, width);
}

void ImGuiPushID(const char *id) {
	ImGuiRecordPush(ImGuiPush_ID);
	ImGui::PushID(id);
}

// Numbers reach the string form through their Lua text; this form keeps the same identifier for an integer.
void ImGuiPushID(int id) { ImGuiPushID(std::to_string(id).c_str()); }

void ImGuiPopID() {
	ImGuiRecordPop(ImGuiPush_ID, 1, "ImGuiPopID");
	ImGui::PopID();
}

namespace {

// Two of NoArrowButton and NoPreview, or of the height choices, abort the combo (BeginCombo's, BeginComboPopup's
// `ImIsPowerOfTwo(flags & ImGuiComboFlags_HeightMask_)`). Bits past NoPreview are 1.86's internal CustomPreview,
// which takes no preview text (BeginCombo's `preview_value == NULL || preview_value[0] == 0`), or unused.
void CheckComboFlags(int flags) {
	const int height = flags & ImGuiComboFlags_HeightMask_;
	if (flags & ~(ImGuiComboFlags_PopupAlignLeft | ImGuiComboFlags_HeightMask_ | ImGuiComboFlags_NoArrowButton |
	              ImGuiComboFlags_NoPreview))
		refuse("incorrect value %d for argument 3 to function ImGuiBeginCombo, expected ImGuiComboFlags of bits 0 to 6",
		       flags);
	if ((flags & ImGuiComboFlags_NoArrowButton && flags & ImGuiComboFlags_NoPreview) || (height & (height - 1)))
		refuse("incorrect value %d for argument 3 to function ImGuiBeginCombo, expected ImGuiComboFlags with one "
		       "height flag at most and not both NoArrowButton and NoPreview",
		       flags);
}

// Dear ImGui keeps five mouse buttons.
void CheckPopupButton(const char *function, int flags) {
	if ((flags & ImGuiPopupFlags_MouseButtonMask_) >= ImGuiMouseButton_COUNT)
		refuse("incorrect value %d for argument 2 to function %s, expected ImGuiPopupFlags with a mouse button 0 to 4",
		       flags, function);
}

constexpr ImGuiWindowFlags kModalKind = ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal;

// A begin that opened its scope records it.
bool Opened(bool open, ImGuiScopeKind kind) {
	if (open)
		ImGuiOpenScope(kind);
	return open;
}

} // namespace

bool ImGuiBeginCombo(const char *label, const char *preview_value, int flags) {
	ImGuiCheckItemId("ImGuiBeginCombo", label);
	CheckComboFlags(flags);
	return Opened(ImGui::BeginCombo(label, preview_value, flags), ImGuiScopeKind::Combo);
}

void ImGuiEndCombo() {
	ImGuiCloseScope(ImGuiScopeKind::Combo, "ImGuiEndCombo", "ImGuiBeginCombo", kPoppedBeforeWindowEnd);
	ImGui::EndCombo();
}

bool ImGuiTreeNode(const char *label) {
	ImGuiCheckItemId("ImGuiTreeNode", label);
	return Opened(ImGui::TreeNode(label), ImGuiScopeKind::Tree);
}

// An open node without NoTreePushOnOpen pushed itself: that is what TreePop pops.
bool ImGuiTreeNodeEx(const char *label, int flags) {
	ImGuiCheckItemId("ImGuiTreeNodeEx", label);
	const bool open = ImGui::TreeNodeEx(label, flags);
	return (flags & ImGuiTreeNodeFlags_NoTreePushOnOpen) ? open : Opened(open, ImGuiScopeKind::Tree);
}

bool ImGuiCollapsingHeader(const char *label, int flags) {
	ImGuiCheckItemId("ImGuiCollapsingHeader", label);
	return ImGui::CollapsingHeader(label, flags);
}

bool ImGuiCollapsingHeader(const char *label, bool *p_open, int flags) {
	ImGuiCheckItemId("ImGuiCollapsingHeader", label);
	return ImGui::CollapsingHeader(label, p_open, flags);
}

bool ImGuiSelectable(const char *label, bool selected, int flags, const ImVec2 &size) {
	ImGuiCheckItemId("ImGuiSelectable", label);
	ImGuiCheckLayout("ImGuiSelectable", 4, size);
	return ImGui::Selectable(label, selected, flags, size);
}

void ImGuiTreePush(const char *id) {
	ImGuiOpenScope(ImGuiScopeKind::Tree);
	ImGui::TreePush(id);
}

// TreePop pops an ID: the script's own would go in place of the tree's.
void ImGuiTreePop() {
	ImGuiCloseScope(ImGuiScopeKind::Tree, "ImGuiTreePop", "ImGuiTreeNode", {ImGuiPush_ID});
	ImGui::TreePop();
}

void ImGuiBeginTooltip() {
	ImGuiOpenScope(ImGuiScopeKind::Tooltip);
	ImGui::BeginTooltip();
}

void ImGuiEndTooltip() {
	ImGuiCloseScope(ImGuiScopeKind::Tooltip, "ImGuiEndTooltip", "ImGuiBeginTooltip", kPoppedBeforeWindowEnd);
	ImGui::EndTooltip();
}

// A bar is begun once at a time in its window: BeginMenuBar's `!window->DC.MenuBarAppending`. The main menu bar is
// a window of its own with its bar, begun again by a second BeginMainMenuBar.
bool ImGuiBeginMainMenuBar() {
	const ImGuiWindow *bar = ImGui::FindWindowByName("##MainMenuBar");
	if (bar && bar->Active && bar->DC.MenuBarAppending)
		refuse("ImGuiBeginMainMenuBar inside the main menu bar");
	return Opened(ImGui::BeginMainMenuBar(), ImGuiScopeKind::MainMenuBar);
}

void ImGuiEndMainMenuBar() {
	ImGuiCloseScope(ImGuiScopeKind::MainMenuBar, "ImGuiEndMainMenuBar", "ImGuiBeginMainMenuBar",
	                kPoppedBeforeWindowEnd);
	ImGui::EndMainMenuBar();
}

bool ImGuiBeginMenuBar() {
	if (ImGui::GetCurrentWindowRead()->DC.MenuBarAppending)
		refuse("ImGuiBeginMenuBar inside the menu bar of its window");
	return Opened(ImGui::BeginMenuBar(), ImGuiScopeKind::MenuBar);
}

// The bar pops the clip rectangle and the ID it pushed.
void ImGuiEndMenuBar() {
	ImGuiCloseScope(ImGuiScopeKind::MenuBar, "ImGuiEndMenuBar", "ImGuiBeginMenuBar",
	                {ImGuiPush_ID, ImGuiPush_ClipRect});
	ImGui::EndMenuBar();
}

bool ImGuiBeginMenu(const char *label, bool enabled) {
	ImGuiCheckItemId("ImGuiBeginMenu", label);
	return Opened(ImGui::BeginMenu(label, enabled), ImGuiScopeKind::Menu);
}

bool ImGuiMenuItem(const char *label, const char *shortcut, bool selected, bool enabled) {
	ImGuiCheckItemId("ImGuiMenuItem", label);
	return ImGui::MenuItem(label, shortcut, selected, enabled);
}

void ImGuiEndMenu() {
	ImGuiCloseScope(ImGuiScopeKind::Menu, "ImGuiEndMenu", "ImGuiBeginMenu", kPoppedBeforeWindowEnd);
	ImGui::EndMenu();
}

bool ImGuiBeginPopup(const char *id) { return Opened(ImGui::BeginPopup(id), ImGuiScopeKind::Popup); }

namespace {

// A window that appears while a modal is open is placed behind the modal that blocks it, which Begin looks for
// among the modals active in the previous frame (`blocking_modal != NULL`): a modal shown for the first time,
// or again after a frame without it, is counted as one from here to the frame's end, as its begin made it
// active (the glue's frame start forgets those not shown).
bool ModalOpened(bool open) {
	if (open)
		ImGui::GetCurrentWindowRead()->WasActive = true;
	return Opened(open, ImGuiScopeKind::Popup);
}

} // namespace

bool ImGuiBeginPopupModal(const char *name) {
	ImGuiCheckWindowName("ImGuiBeginPopupModal", name, kModalKind);
	return ModalOpened(ImGui::BeginPopupModal(name));
}

bool ImGuiBeginPopupModal(const char *name, bool open, int flags) {
	ImGuiCheckWindowName("ImGuiBeginPopupModal", name, kModalKind);
	CheckWindowFlags("ImGuiBeginPopupModal", 3, flags);
	return ModalOpened(ImGui::BeginPopupModal(name, &open, flags));
}

bool ImGuiBeginPopupContextItem(const char *id, int mouse_button) {
	// The popup's ID, and the click's that opens it: BeginPopupContextItem's and OpenPopupOnItemClick's `id != 0`.
	if (ImHashStr(id, 0, ImGui::GetCurrentWindowRead()->IDStack.back()) == 0)
		refuse("incorrect value %s for argument 1 to function ImGuiBeginPopupContextItem, expected an ID other than 0",
		       QuotedText(id).c_str());
	CheckPopupButton("ImGuiBeginPopupContextItem", mouse_button);
	return Opened(ImGui::BeginPopupContextItem(id, mouse_button), ImGuiScopeKind::Popup);
}

bool ImGuiBeginPopupContextWindow(const char *id, int flags) {
	CheckPopupButton("ImGuiBeginPopupContextWindow", flags);
	return Opened(ImGui::BeginPopupContextWindow(id, flags), ImGuiScopeKind::Popup);
}

bool ImGuiBeginPopupContextVoid(const char *id, int mouse_button) {
	CheckPopupButton("ImGuiBeginPopupContextVoid", mouse_button);
	return Opened(ImGui::BeginPopupContextVoid(id, mouse_button), ImGuiScopeKind::Popup);
}

void ImGuiEndPopup() {
	ImGuiCloseScope(ImGuiScopeKind::Popup, "ImGuiEndPopup", "ImGuiBeginPopup", kPoppedBeforeWindowEnd);
	ImGui::EndPopup();
}

void ImGuiPushClipRect(const ImVec2 &clip_rect_min, const ImVec2 &clip_rect_max, bool intersect_with_current_clip_rect) {
	ImGuiCheckClipCorner("function ImGuiPushClipRect", 1, clip_rect_min);
	ImGuiCheckClipCorner("function ImGuiPushClipRect", 2, clip_rect_max);
	ImGui::PushClipRect(clip_rect_min, clip_rect_max, intersect_with_current_clip_rect);
	if (IsModalBackgroundClip(ImGui::GetWindowDrawList()->_CmdHeader.ClipRect)) {
		ImGui::PopClipRect();
		refuse("ImGuiPushClipRect with the display's rectangle grown by a pixel, which Dear ImGui keeps for modal "
		       "backgrounds");
	}
	ImGuiRecordPush(ImGuiPush_ClipRect);
}

void ImGuiPopClipRect() {
	ImGuiRecordPop(ImGuiPush_ClipRect, 1, "ImGuiPopClipRect");
	ImGui::PopClipRect();
}

} // namespace qv::bind
