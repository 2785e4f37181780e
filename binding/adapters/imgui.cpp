#include "binding/adapters/imgui.h"

#include <algorithm>
#include <cstddef>

#include <imgui.h>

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

} // namespace qv::bind
