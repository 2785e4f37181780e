// Dear ImGui widgets in the forms scripts call them: item lists as a vector of strings, the engine's colour and
// vectors, and float fields that take a number of decimals instead of a format. Called between the frame start
// and end of the current context; they return what Dear ImGui returns and raise nothing.
#pragma once

#include <string>
#include <vector>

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

} // namespace qv::bind
