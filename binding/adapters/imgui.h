// Dear ImGui widgets in the forms scripts call them: item lists as a vector of strings, the engine's colour and
// vectors, and float fields that take a number of decimals instead of a format. Called between the frame start
// and end of the current context; they return what Dear ImGui returns, and refuse (refuse) flags that ask for a
// callback none is given for or that Dear ImGui 1.86 would assert on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <imgui.h>

#include "engine/render/texture.h"
#include "foundation/math/color.h"
#include "foundation/math/vector.h"

namespace qv::bind {

// The item getter of the list forms: data is a std::vector<std::string>. An index inside it yields that item's
// characters and true; any other one, every negative index included, leaves out_text alone and yields false.
bool GetStringListItem(void *data, int idx, const char **out_text);

bool ImGuiCombo(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items);
bool ImGuiListBox(const char *label, int *current_item, const std::vector<std::string> &items, int height_in_items);

bool ImGuiColorButton(const char *id, Color &color, int flags, const tVec2<float> &size);

// The fields show decimal_precision decimals (a negative count shows none) and edit the value in place; without
// steps they have no step buttons.
bool ImGuiInputFloat(const char *label, float &v, float step = 0, float step_fast = 0, int decimal_precision = 4,
                     int flags = 0);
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
// Positions, sizes and offsets of the layout are refused past -1e9 to 1e9 (binding/adapters/imgui_guard.h).
void ImGuiSetNextWindowContentSize(const ImVec2 &size);
void ImGuiSameLine(float pos_x, float spacing_w);
void ImGuiDummy(const ImVec2 &size);
void ImGuiIndent(float width);
void ImGuiUnindent(float width);
void ImGuiSetCursorPos(const ImVec2 &local_pos);
void ImGuiSetCursorPosX(float x);
void ImGuiSetCursorPosY(float y);
void ImGuiSetCursorScreenPos(const ImVec2 &pos);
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

// Text shown as it is: every one passes the text as the argument of "%s".
void ImGuiText(const char *text);
void ImGuiTextColored(const ImVec4 &color, const char *text);
void ImGuiTextDisabled(const char *text);
void ImGuiTextWrapped(const char *text);
void ImGuiBulletText(const char *text);
void ImGuiLabelText(const char *label, const char *text);
void ImGuiSetTooltip(const char *text);

// Items whose ID comes from their label refuse one that gives none of their own (binding/adapters/imgui_guard.h);
// the invisible button refuses a size with a zero component as well.
bool ImGuiButton(const char *label, const ImVec2 &size);
bool ImGuiSmallButton(const char *label);
bool ImGuiInvisibleButton(const char *text, const ImVec2 &size);
bool ImGuiImageButton(const Texture &tex, const ImVec2 &size, const ImVec2 &uv0, const ImVec2 &uv1, int frame_padding,
                      const ImVec4 &bg_col, const ImVec4 &tint_col);
bool ImGuiCheckbox(const char *label, bool *value);
bool ImGuiRadioButton(const char *label, bool active);
bool ImGuiRadioButton(const char *label, int *v, int v_button);
bool ImGuiDragFloat(const char *label, float *v, float v_speed, float v_min = 0, float v_max = 0);
bool ImGuiInputInt(const char *label, int *v);
bool ImGuiCollapsingHeader(const char *label, int flags);
bool ImGuiCollapsingHeader(const char *label, bool *p_open, int flags);
bool ImGuiSelectable(const char *label, bool selected, int flags, const ImVec2 &size);
bool ImGuiMenuItem(const char *label, const char *shortcut, bool selected, bool enabled);

// A field over an edit buffer of max_size bytes (1 to 2147483647), the zero included; edited gets the text.
bool ImGuiInputText(const char *label, const char *text, size_t max_size, int flags, std::string &edited);
// Edits the box's own colour.
bool ImGuiColorEdit(const char *label, Color &color, int flags);

// Drags edit the box's own components, with bounds 0, 0 (none) unless given.
bool ImGuiDragVec2(const char *label, tVec2<float> &v, float v_speed = 1, float v_min = 0, float v_max = 0);
bool ImGuiDragVec3(const char *label, Vec3 &v, float v_speed = 1, float v_min = 0, float v_max = 0);
bool ImGuiDragVec4(const char *label, Vec4 &v, float v_speed = 1, float v_min = 0, float v_max = 0);
bool ImGuiDragIntVec2(const char *label, tVec2<int> &v, float v_speed = 1, int v_min = 0, int v_max = 0);
bool ImGuiInputInt(const char *label, int &v, int step, int step_fast, int flags);
bool ImGuiInputIntVec2(const char *label, tVec2<int> &v, int flags);

// Sliders: bounds within half the range of their type, a format of one conversion of the value's kind.
bool ImGuiSliderInt(const char *label, int &v, int v_min, int v_max, const char *format);
bool ImGuiSliderIntVec2(const char *label, tVec2<int> &v, int v_min, int v_max, const char *format);
bool ImGuiSliderFloat(const char *label, float &v, float v_min, float v_max, const char *format);
bool ImGuiSliderVec2(const char *label, tVec2<float> &v, float v_min, float v_max, const char *format);
bool ImGuiSliderVec3(const char *label, Vec3 &v, float v_min, float v_max, const char *format);
bool ImGuiSliderVec4(const char *label, Vec4 &v, float v_min, float v_max, const char *format);

// Combos, trees, tooltips, menus and popups: a begin that opens a scope records it, its end must close the
// innermost one, and an end that closes a window is refused over a push made inside it.
bool ImGuiBeginCombo(const char *label, const char *preview_value, int flags);
void ImGuiEndCombo();
bool ImGuiTreeNode(const char *label);
bool ImGuiTreeNodeEx(const char *label, int flags);
void ImGuiTreePush(const char *id);
void ImGuiTreePop();
void ImGuiBeginTooltip();
void ImGuiEndTooltip();
bool ImGuiBeginMainMenuBar();
void ImGuiEndMainMenuBar();
bool ImGuiBeginMenuBar();
void ImGuiEndMenuBar();
bool ImGuiBeginMenu(const char *label, bool enabled);
void ImGuiEndMenu();
bool ImGuiBeginPopup(const char *id);
bool ImGuiBeginPopupModal(const char *name);
// open is a copy: false closes the modal, and the close button's click is not handed back.
bool ImGuiBeginPopupModal(const char *name, bool open, int flags);
// The low five bits of the popup flags are the mouse button, 0 to 4.
bool ImGuiBeginPopupContextItem(const char *id, int mouse_button);
bool ImGuiBeginPopupContextWindow(const char *id, int flags);
bool ImGuiBeginPopupContextVoid(const char *id, int mouse_button);
void ImGuiEndPopup();
void ImGuiPushClipRect(const ImVec2 &clip_rect_min, const ImVec2 &clip_rect_max, bool intersect_with_current_clip_rect);
void ImGuiPopClipRect();

} // namespace qv::bind
