// Dear ImGui's value widgets as scripts call them: shown text, the text field, colours, drags, typed numbers and
// sliders, each refusing what Dear ImGui 1.86 would assert on or misread.
#include "binding/adapters/imgui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include <imgui.h>

#include "binding/adapters/imgui_guard.h"
#include "binding/runtime/guarded.h"
#include "engine/render/imgui/imgui_widgets.h"
#include "foundation/format.h"

namespace qv::bind {

// Dear ImGui's vector fields take the address of the first of the contiguous components.
static_assert(offsetof(tVec2<float>, y) == sizeof(float) && offsetof(tVec2<int>, y) == sizeof(int));
static_assert(offsetof(Vec3, y) == sizeof(float) && offsetof(Vec3, z) == 2 * sizeof(float));
static_assert(offsetof(Vec4, z) == 2 * sizeof(float) && offsetof(Vec4, w) == 3 * sizeof(float));
static_assert(offsetof(Color, g) == sizeof(float) && offsetof(Color, a) == 3 * sizeof(float));

namespace {

// Dear ImGui formats a field's value into 64 bytes, so no count past that shows more; the C library would
// still write every decimal asked for ("%.100000000f" takes seconds and hundreds of megabytes). "%.-1f" is no
// defined printf precision, so a negative count shows no decimals.
constexpr int kMaxDecimals = 64;

std::string DecimalFormat(int decimal_precision) {
	return format("%.%1f").arg(std::clamp(decimal_precision, 0, kMaxDecimals)).text;
}

// No callback is ever passed (CallbackResize would be called regardless), and bits 20 and up are 1.86's
// internal ones (Multiline asserts on a one-line field).
constexpr int kCallbackInputTextFlags = ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackHistory |
                                        ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackCharFilter |
                                        ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit;
constexpr int kInternalInputTextFlags = ~((1 << 20) - 1);

void CheckInputTextFlags(const char *function, int argument, int flags) {
	if (flags & (kCallbackInputTextFlags | kInternalInputTextFlags))
		refuse("incorrect value %d for argument %d to function %s, expected ImGuiInputTextFlags without the callback "
		       "bits 6 to 9, 18, 19 and bits 20 to 31",
		       flags, argument, function);
}

bool AtMostOne(int flags, int group) { return (flags & group & ((flags & group) - 1)) == 0; }

// The editor and the picker it opens assert on two choices of a group.
void CheckColorEditFlags(const char *function, int argument, int flags) {
	if (!AtMostOne(flags, ImGuiColorEditFlags_DisplayMask_) || !AtMostOne(flags, ImGuiColorEditFlags_InputMask_) ||
	    !AtMostOne(flags, ImGuiColorEditFlags_PickerMask_))
		refuse("incorrect value %d for argument %d to function %s, expected ImGuiColorEditFlags with at most one "
		       "Display, one Input and one Picker flag",
		       flags, argument, function);
}

// A slider computes v_max - v_min: half the type's range on either side keeps that finite.
constexpr int kSliderIntBound = 2147483647 / 2;
constexpr float kSliderFloatBound = FLT_MAX / 2;

void CheckSliderBounds(const char *function, int v_min, int v_max) {
	for (const auto &[argument, bound] : {std::pair{3, v_min}, std::pair{4, v_max}})
		if (bound < -kSliderIntBound || bound > kSliderIntBound)
			refuse("incorrect value %d for argument %d to function %s, expected %d to %d", bound, argument, function,
			       -kSliderIntBound, kSliderIntBound);
}

void CheckSliderBounds(const char *function, float v_min, float v_max) {
	for (const auto &[argument, bound] : {std::pair{3, v_min}, std::pair{4, v_max}})
		if (!(bound >= -kSliderFloatBound && bound <= kSliderFloatBound))
			refuse("incorrect value %g for argument %d to function %s, expected a number from %g to %g", double(bound),
			       argument, function, double(-kSliderFloatBound), double(kSliderFloatBound));
}

// Skips at most max_digits decimal digits; false when more follow.
bool SkipDigits(const char *&p, int max_digits) {
	for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
		if (++digits > max_digits)
			return false;
	return true;
}

// Exactly one conversion of kinds, with flags, width and precision only (no '*' and no length modifier, which
// would read more or other arguments than the one value), besides any "%%". Width and precision take two digits
// at most, as the C library writes every character they ask for, and the flags five: Dear ImGui copies the
// conversion into 32 bytes to read typed text back (SanitizeFormatString's `fmt_end - fmt + 1 < fmt_out_size`).
bool IsOneValueFormat(const char *format, const char *kinds) {
	int conversions = 0;
	for (const char *p = format; *p; ++p) {
		if (*p != '%')
			continue;
		if (*++p == '%')
			continue;
		for (int flags = 0; *p && std::strchr("-+ #0", *p); ++p)
			if (++flags > 5)
				return false;
		if (!SkipDigits(p, 2))
			return false;
		if (*p == '.' && !SkipDigits(++p, 2))
			return false;
		if (!*p || !std::strchr(kinds, *p))
			return false;
		++conversions;
	}
	return conversions == 1;
}

// Dear ImGui turns an 'f' conversion on int data into "%d".
void CheckIntFormat(const char *function, const char *format) {
	if (!IsOneValueFormat(format, "diuxXf"))
		refuse("incorrect value %s for argument 5 to function %s, expected a format of one int conversion",
		       QuotedText(format).c_str(), function);
}

void CheckFloatFormat(const char *function, const char *format) {
	if (!IsOneValueFormat(format, "fFeEgGaA"))
		refuse("incorrect value %s for argument 5 to function %s, expected a format of one float conversion",
		       QuotedText(format).c_str(), function);
}

} // namespace

void ImGuiText(const char *text) { ImGui::Text("%s", text); }
void ImGuiTextColored(const ImVec4 &color, const char *text) { ImGui::TextColored(color, "%s", text); }
void ImGuiTextDisabled(const char *text) { ImGui::TextDisabled("%s", text); }
void ImGuiTextWrapped(const char *text) { ImGui::TextWrapped("%s", text); }
void ImGuiBulletText(const char *text) { ImGui::BulletText("%s", text); }
void ImGuiLabelText(const char *label, const char *text) { ImGui::LabelText(label, "%s", text); }
void ImGuiSetTooltip(const char *text) { ImGui::SetTooltip("%s", text); }

bool ImGuiButton(const char *label, const ImVec2 &size) {
	ImGuiCheckItemId("ImGuiButton", label);
	ImGuiCheckLayout("ImGuiButton", 2, size);
	return ImGui::Button(label, size);
}

bool ImGuiSmallButton(const char *label) {
	ImGuiCheckItemId("ImGuiSmallButton", label);
	return ImGui::SmallButton(label);
}

// InvisibleButton: `size_arg.x != 0.0f && size_arg.y != 0.0f`.
bool ImGuiInvisibleButton(const char *text, const ImVec2 &size) {
	ImGuiCheckItemId("ImGuiInvisibleButton", text);
	ImGuiCheckLayout("ImGuiInvisibleButton", 2, size);
	if (size.x == 0 || size.y == 0)
		refuse("incorrect value (%g, %g) for argument 2 to function ImGuiInvisibleButton, expected a size without a "
		       "zero component",
		       double(size.x), double(size.y));
	return ImGui::InvisibleButton(text, size);
}

// The button's ID is its texture's: two of one texture share it.
bool ImGuiImageButton(const Texture &tex, const ImVec2 &size, const ImVec2 &uv0, const ImVec2 &uv1, int frame_padding,
                      const ImVec4 &bg_col, const ImVec4 &tint_col) {
	ImGuiCheckLayout("ImGuiImageButton", 2, size);
	return ImGui::ImageButton(tex, size, uv0, uv1, frame_padding, bg_col, tint_col);
}

bool ImGuiCheckbox(const char *label, bool *value) {
	ImGuiCheckItemId("ImGuiCheckbox", label);
	return ImGui::Checkbox(label, value);
}

bool ImGuiRadioButton(const char *label, bool active) {
	ImGuiCheckItemId("ImGuiRadioButton", label);
	return ImGui::RadioButton(label, active);
}

bool ImGuiRadioButton(const char *label, int *v, int v_button) {
	ImGuiCheckItemId("ImGuiRadioButton", label);
	return ImGui::RadioButton(label, v, v_button);
}

bool ImGuiDragFloat(const char *label, float *v, float v_speed, float v_min, float v_max) {
	ImGuiCheckItemId("ImGuiDragFloat", label);
	return ImGui::DragFloat(label, v, v_speed, v_min, v_max);
}

bool ImGuiInputInt(const char *label, int *v) {
	ImGuiCheckItemId("ImGuiInputInt", label);
	return ImGui::InputInt(label, v);
}

bool ImGuiInputText(const char *label, const char *text, size_t max_size, int flags, std::string &edited) {
	ImGuiCheckItemId("ImGuiInputText", label);
	if (max_size < 1 || max_size > 2147483647)
		refuse("incorrect value %lld for argument 3 to function ImGuiInputText, expected 1 to 2147483647",
		       static_cast<long long>(max_size));
	CheckInputTextFlags("ImGuiInputText", 4, flags);
	std::string buffer(text);
	buffer.resize(std::max(max_size, buffer.size()) + 1);
	const bool result = ImGui::InputText(label, buffer.data(), max_size, flags);
	edited.assign(buffer.c_str());
	return result;
}

bool ImGuiColorButton(const char *id, Color &color, int flags, const tVec2<float> &size) {
	ImGuiCheckItemId("ImGuiColorButton", id);
	ImGuiCheckLayout("ImGuiColorButton", 4, ImVec2(size.x, size.y));
	CheckColorEditFlags("ImGuiColorButton", 3, flags);
	return ImGui::ColorButton(id, ImVec4(color.r, color.g, color.b, color.a), flags, ImVec2(size.x, size.y));
}

bool ImGuiColorEdit(const char *label, Color &color, int flags) {
	CheckColorEditFlags("ImGuiColorEdit", 3, flags);
	return ImGui::ColorEdit4(label, &color.r, flags);
}

bool ImGuiDragVec2(const char *label, tVec2<float> &v, float v_speed, float v_min, float v_max) {
	return ImGui::DragFloat2(label, &v.x, v_speed, v_min, v_max);
}

bool ImGuiDragVec3(const char *label, Vec3 &v, float v_speed, float v_min, float v_max) {
	return ImGui::DragFloat3(label, &v.x, v_speed, v_min, v_max);
}

bool ImGuiDragVec4(const char *label, Vec4 &v, float v_speed, float v_min, float v_max) {
	return ImGui::DragFloat4(label, &v.x, v_speed, v_min, v_max);
}

bool ImGuiDragIntVec2(const char *label, tVec2<int> &v, float v_speed, int v_min, int v_max) {
	return ImGui::DragInt2(label, &v.x, v_speed, v_min, v_max);
}

bool ImGuiInputInt(const char *label, int &v, int step, int step_fast, int flags) {
	ImGuiCheckItemId("ImGuiInputInt", label);
	CheckInputTextFlags("ImGuiInputInt", 5, flags);
	return ImGui::InputInt(label, &v, step, step_fast, flags);
}

bool ImGuiInputIntVec2(const char *label, tVec2<int> &v, int flags) {
	CheckInputTextFlags("ImGuiInputIntVec2", 3, flags);
	return ImGui::InputInt2(label, &v.x, flags);
}

bool ImGuiInputFloat(const char *label, float &v, float step, float step_fast, int decimal_precision, int flags) {
	ImGuiCheckItemId("ImGuiInputFloat", label);
	CheckInputTextFlags("ImGuiInputFloat", 6, flags);
	return ImGui::InputFloat(label, &v, step, step_fast, DecimalFormat(decimal_precision).c_str(), flags);
}

bool ImGuiInputVec2(const char *label, tVec2<float> &v, int decimal_precision, int flags) {
	CheckInputTextFlags("ImGuiInputVec2", 4, flags);
	return ImGui::InputFloat2(label, &v.x, DecimalFormat(decimal_precision).c_str(), flags);
}

bool ImGuiInputVec3(const char *label, Vec3 &v, int decimal_precision, int flags) {
	CheckInputTextFlags("ImGuiInputVec3", 4, flags);
	return ImGui::InputFloat3(label, &v.x, DecimalFormat(decimal_precision).c_str(), flags);
}

bool ImGuiInputVec4(const char *label, Vec4 &v, int decimal_precision, int flags) {
	CheckInputTextFlags("ImGuiInputVec4", 4, flags);
	return ImGui::InputFloat4(label, &v.x, DecimalFormat(decimal_precision).c_str(), flags);
}

bool ImGuiSliderInt(const char *label, int &v, int v_min, int v_max, const char *format) {
	ImGuiCheckItemId("ImGuiSliderInt", label);
	CheckSliderBounds("ImGuiSliderInt", v_min, v_max);
	CheckIntFormat("ImGuiSliderInt", format);
	return ImGui::SliderInt(label, &v, v_min, v_max, format);
}

bool ImGuiSliderIntVec2(const char *label, tVec2<int> &v, int v_min, int v_max, const char *format) {
	CheckSliderBounds("ImGuiSliderIntVec2", v_min, v_max);
	CheckIntFormat("ImGuiSliderIntVec2", format);
	return ImGui::SliderInt2(label, &v.x, v_min, v_max, format);
}

bool ImGuiSliderFloat(const char *label, float &v, float v_min, float v_max, const char *format) {
	ImGuiCheckItemId("ImGuiSliderFloat", label);
	CheckSliderBounds("ImGuiSliderFloat", v_min, v_max);
	CheckFloatFormat("ImGuiSliderFloat", format);
	return ImGui::SliderFloat(label, &v, v_min, v_max, format);
}

bool ImGuiSliderVec2(const char *label, tVec2<float> &v, float v_min, float v_max, const char *format) {
	CheckSliderBounds("ImGuiSliderVec2", v_min, v_max);
	CheckFloatFormat("ImGuiSliderVec2", format);
	return ImGui::SliderFloat2(label, &v.x, v_min, v_max, format);
}

bool ImGuiSliderVec3(const char *label, Vec3 &v, float v_min, float v_max, const char *format) {
	CheckSliderBounds("ImGuiSliderVec3", v_min, v_max);
	CheckFloatFormat("ImGuiSliderVec3", format);
	return ImGui::SliderFloat3(label, &v.x, v_min, v_max, format);
}

bool ImGuiSliderVec4(const char *label, Vec4 &v, float v_min, float v_max, const char *format) {
	CheckSliderBounds("ImGuiSliderVec4", v_min, v_max);
	CheckFloatFormat("ImGuiSliderVec4", format);
	return ImGui::SliderFloat4(label, &v.x, v_min, v_max, format);
}

} // namespace qv::bind
