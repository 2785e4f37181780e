// Dear ImGui widgets in the forms scripts call them: item lists as a vector of strings, the engine's colour and
// vectors, and float fields that take a number of decimals instead of a format. Called between the frame start
// and end of the current context; they return what Dear ImGui returns and raise nothing.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"

namespace qv::bind {

// The item getter of the list forms: data is a std::vector<std::string>. An index inside it yields that item's
// characters and true; any other one, every negative index included, leaves out_text alone and yields false.
bool GetStringListItem(void *data, int idx, const char **out_text);

bool ImGuiCombo(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items);
bool ImGuiListBox(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items);

bool ImGuiColorButton(const char *id, Color &color, int flags, const tVec2<float> &size);

// The fields show decimal_precision decimals (a negative count shows none) and edit the value in place.
bool ImGuiInputFloat(const char *label, float &v, float step, float step_fast, int decimal_precision, int flags);
bool ImGuiInputVec2(const char *label, tVec2<float> &v, int decimal_precision, int flags);
bool ImGuiInputVec3(const char *label, Vec3 &v, int decimal_precision, int flags);
bool ImGuiInputVec4(const char *label, Vec4 &v, int decimal_precision, int flags);

// Windows, layout, style, columns and the ID stack. Each checks what Dear ImGui 1.86 would assert on and
// refuses it (refuse); begins, ends, pushes and pops are checked against the frame's scope record
// (binding/adapters/imgui_guard.h).
bool ImGuiBegin(const char *name);
bool ImGuiBegin(const char *name, bool &open, int flags);
bool ImGuiBeginChild(const char *id, const ImVec2 &size, bool border, int flags);
void ImGuiEnd();
void ImGuiEndChild();
float ImGuiGetContentRegionAvailWidth();
float ImGuiGetWindowContentRegionWidth();

void ImGuiSetNextWindowPos(const ImVec2 &pos, int condition);
void ImGuiSetNextWindowPosCenter(int condition);
void ImGuiSetNextWindowSize(const ImVec2 &size, int condition);
void ImGuiSetNextWindowContentWidth(float width);
void ImGuiSetNextWindowCollapsed(bool collapsed, int condition);
void ImGuiSetWindowFontScale(float scale);
void ImGuiSetWindowPos(const char *name, const ImVec2 &pos, int condition);
void ImGuiSetWindowSize(const char *name, const ImVec2 &size, int condition);
void ImGuiSetWindowCollapsed(const char *name, bool collapsed, int condition);
void ImGuiSetScrollHereY(float center_y_ratio);
void ImGuiSetScrollFromPosY(float pos_y, float center_y_ratio);
void ImGuiSetKeyboardFocusHere(int offset);

void ImGuiPushFont(ImFont &font);
void ImGuiPopFont();
void ImGuiPushStyleColor(int idx, const ImVec4 &color);
void ImGuiPopStyleColor(int count);
void ImGuiPushStyleVar(int idx, float value);
void ImGuiPushStyleVar(int idx, const ImVec2 &value);
void ImGuiPopStyleVar(int count);
unsigned int ImGuiGetColorU32(int idx, float alpha_multiplier);
unsigned int ImGuiGetColorU32(const ImVec4 &color);
void ImGuiPushItemWidth(float item_width);
void ImGuiPopItemWidth();
void ImGuiPushTextWrapPos(float wrap_pos_x);
void ImGuiPopTextWrapPos();
void ImGuiPushAllowKeyboardFocus(bool v);
void ImGuiPopAllowKeyboardFocus();
void ImGuiPushButtonRepeat(bool repeat);
void ImGuiPopButtonRepeat();
void ImGuiBeginGroup();
void ImGuiEndGroup();

void ImGuiColumns(int count, const char *id, bool with_border);
float ImGuiGetColumnOffset(int column_index);
float ImGuiGetColumnWidth(int column_index);
void ImGuiSetColumnOffset(int column_index, float offset_x);
void ImGuiSetColumnWidth(int column_index, float width);

void ImGuiPushID(const char *id);
void ImGuiPushID(int id);
void ImGuiPopID();

} // namespace qv::bind
