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

#include "foundation/format.h"

namespace qv::bind {

// Dear ImGui's vector fields take the address of the first of the contiguous floats.
static_assert(offsetof(tVec2<float>, y) == sizeof(float));
static_assert(offsetof(Vec3, y) == sizeof(float) && offsetof(Vec3, z) == 2 * sizeof(float));
static_assert(offsetof(Vec4, z) == 2 * sizeof(float) && offsetof(Vec4, w) == 3 * sizeof(float));

namespace {

// "%.-1f" is no defined printf precision, so a negative count shows no decimals.
std::string DecimalFormat(int decimal_precision) {
	return format("%.%1f").arg(std::max(decimal_precision, 0)).text;
}

void *ItemsData(const std::vector<std::string> &items) { return const_cast<std::vector<std::string> *>(&items); }

} // namespace

bool GetStringListItem(void *data, int idx, const char **out_text) {
	const auto &items = *static_cast<const std::vector<std::string> *>(data);
	if (unsigned(idx) >= items.size())
		return false;
	*out_text = items[size_t(idx)].c_str();
	return true;
}

bool ImGuiCombo(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items) {
	return ImGui::Combo(label, current_item, GetStringListItem, ItemsData(items), int(items.size()), height_in_items);
}

bool ImGuiListBox(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items) {
	return ImGui::ListBox(label, current_item, GetStringListItem, ItemsData(items), int(items.size()),
	                      height_in_items);
}

bool ImGuiColorButton(const char *id, Color &color, int flags, const tVec2<float> &size) {
	return ImGui::ColorButton(id, ImVec4(color.r, color.g, color.b, color.a), flags, ImVec2(size.x, size.y));
}

bool ImGuiInputFloat(const char *label, float &v, float step, float step_fast, int decimal_precision, int flags) {
	return ImGui::InputFloat(label, &v, step, step_fast, DecimalFormat(decimal_precision).c_str(), flags);
}

bool ImGuiInputVec2(const char *label, tVec2<float> &v, int decimal_precision, int flags) {
	return ImGui::InputFloat2(label, &v.x, DecimalFormat(decimal_precision).c_str(), flags);
}

bool ImGuiInputVec3(const char *label, Vec3 &v, int decimal_precision, int flags) {
	return ImGui::InputFloat3(label, &v.x, DecimalFormat(decimal_precision).c_str(), flags);
}

bool ImGuiInputVec4(const char *label, Vec4 &v, int decimal_precision, int flags) {
	return ImGui::InputFloat4(label, &v.x, DecimalFormat(decimal_precision).c_str(), flags);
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

// Legacy columns: the current window's, or none.
const ImGuiOldColumns *CurrentColumns() { return ImGui::GetCurrentWindowRead()->DC.CurrentColumns; }

constexpr int kMaxColumns = 1024;

} // namespace

bool ImGuiBegin(const char *name) {
	ImGuiOpenScope(ImGuiScopeKind::Window);
	return ImGui::Begin(name);
}

bool ImGuiBegin(const char *name, bool &open, int flags) {
	CheckWindowFlags("ImGuiBegin", 3, flags);
	ImGuiOpenScope(ImGuiScopeKind::Window);
	return ImGui::Begin(name, &open, flags);
}

bool ImGuiBeginChild(const char *id, const ImVec2 &size, bool border, int flags) {
	CheckWindowFlags("ImGuiBeginChild", 4, flags);
	ImGuiOpenScope(ImGuiScopeKind::Child);
	return ImGui::BeginChild(id, size, border, flags);
}

// Dear ImGui asserts when a window ends over an ID, colour, style variable, font or item flag pushed inside it.
constexpr std::initializer_list<ImGuiPushKind> kPoppedBeforeWindowEnd = {
    ImGuiPush_ID,   ImGuiPush_StyleColor,         ImGuiPush_StyleVar,
    ImGuiPush_Font, ImGuiPush_AllowKeyboardFocus, ImGuiPush_ButtonRepeat};

void ImGuiEnd() {
	ImGuiCloseScope(ImGuiScopeKind::Window, "ImGuiEnd", "ImGuiBegin", kPoppedBeforeWindowEnd);
	ImGui::End();
}

void ImGuiEndChild() {
	ImGuiCloseScope(ImGuiScopeKind::Child, "ImGuiEndChild", "ImGuiBeginChild", kPoppedBeforeWindowEnd);
	ImGui::EndChild();
}

float ImGuiGetContentRegionAvailWidth() { return ImGui::GetContentRegionAvail().x; }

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

void ImGuiSetNextWindowContentWidth(float width) { ImGui::SetNextWindowContentSize(ImVec2(width, 0)); }

void ImGuiSetNextWindowCollapsed(bool collapsed, int condition) {
	CheckCondition("ImGuiSetNextWindowCollapsed", 2, condition);
	ImGui::SetNextWindowCollapsed(collapsed, condition);
}

void ImGuiSetWindowFontScale(float scale) {
	if (!(std::isfinite(scale) && scale > 0))
		refuse("incorrect value %g for argument 1 to function ImGuiSetWindowFontScale, expected a finite number above 0",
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
	const ImVector<ImFont *> &fonts = ImGui::GetIO().Fonts->Fonts;
	if (std::find(fonts.begin(), fonts.end(), &font) == fonts.end())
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
	ImGuiRecordPush(ImGuiPush_StyleVar);
	ImGui::PushStyleVar(idx, value);
}

void ImGuiPushStyleVar(int idx, const ImVec2 &value) {
	CheckStyleVar(idx, true);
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
	ImGui::SetColumnOffset(column_index, offset_x);
}

void ImGuiSetColumnWidth(int column_index, float width) {
	if (!CurrentColumns())
		refuse("ImGuiSetColumnWidth without a matching ImGuiColumns");
	CheckColumn("ImGuiSetColumnWidth", column_index, ImGui::GetColumnsCount() - 1);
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

} // namespace qv::bind
