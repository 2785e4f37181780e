/*
 * Packs engine textures into Dear ImGui texture ids and forwards to the ImGui call of the same
 * name; a separate field edits durations as text. The id holds only the handle index, blend and
 * mip and owns nothing, so a texture has to stay alive until ImGuiRender has submitted the draw
 * list that names it. Nothing is kept here between calls: time_ns_Edit formats its text anew from
 * the value and writes back only what parses.
 */
#include "engine/render/imgui/imgui_widgets.h"

#include <cstdio>

#include "engine/render/imgui/imgui_texture_id.h"

namespace ImGui {

using qv::ImGuiTextureId;

void Image(const qv::Texture &texture, const ImVec2 &size, const ImVec2 &uv0, const ImVec2 &uv1, const ImVec4 &tint_col,
           const ImVec4 &border_col) {
	// The first argument is now an ImTextureID, so this picks Dear ImGui's own Image and does not
	// recurse.
	Image(ImGuiTextureId(texture), size, uv0, uv1, tint_col, border_col);
}

// Handle index 5 with blend 1 and mip 2 gives id 0x02010005. Only the lowest bit of blend is read
// back when drawing, so 1 blends and 2 does not; a mip above 0 makes SubmitCommand switch to the
// image program.
void Image(const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &size, const ImVec2 &uv0,
           const ImVec2 &uv1, const ImVec4 &tint_col, const ImVec4 &border_col) {
	Image(ImGuiTextureId(texture, blend, mip), size, uv0, uv1, tint_col, border_col);
}

bool ImageButton(const qv::Texture &texture, const ImVec2 &size, const ImVec2 &uv0, const ImVec2 &uv1,
                 int frame_padding, const ImVec4 &bg_col, const ImVec4 &tint_col) {
	return ImageButton(ImGuiTextureId(texture), size, uv0, uv1, frame_padding, bg_col, tint_col);
}

bool ImageButton(const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &size, const ImVec2 &uv0,
                 const ImVec2 &uv1, int frame_padding, const ImVec4 &bg_col, const ImVec4 &tint_col) {
	return ImageButton(ImGuiTextureId(texture, blend, mip), size, uv0, uv1, frame_padding, bg_col, tint_col);
}

// Needs a matching PopTextureID on the same draw list, as with ImGui's own call.
void PushTextureID(ImDrawList *draw_list, const qv::Texture &texture) {
	draw_list->PushTextureID(ImGuiTextureId(texture));
}

void PushTextureID(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip) {
	draw_list->PushTextureID(ImGuiTextureId(texture, blend, mip));
}

void AddImage(ImDrawList *draw_list, const qv::Texture &texture, const ImVec2 &p_min, const ImVec2 &p_max,
              const ImVec2 &uv_min, const ImVec2 &uv_max, ImU32 col) {
	draw_list->AddImage(ImGuiTextureId(texture), p_min, p_max, uv_min, uv_max, col);
}

void AddImage(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &p_min,
              const ImVec2 &p_max, const ImVec2 &uv_min, const ImVec2 &uv_max, ImU32 col) {
	draw_list->AddImage(ImGuiTextureId(texture, blend, mip), p_min, p_max, uv_min, uv_max, col);
}

// Corners and texture coordinates pair by number and run around the outline, not in rows.
void AddImageQuad(ImDrawList *draw_list, const qv::Texture &texture, const ImVec2 &p1, const ImVec2 &p2,
                  const ImVec2 &p3, const ImVec2 &p4, const ImVec2 &uv1, const ImVec2 &uv2, const ImVec2 &uv3,
                  const ImVec2 &uv4, ImU32 col) {
	draw_list->AddImageQuad(ImGuiTextureId(texture), p1, p2, p3, p4, uv1, uv2, uv3, uv4, col);
}

void AddImageQuad(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &p1,
                  const ImVec2 &p2, const ImVec2 &p3, const ImVec2 &p4, const ImVec2 &uv1, const ImVec2 &uv2,
                  const ImVec2 &uv3, const ImVec2 &uv4, ImU32 col) {
	draw_list->AddImageQuad(ImGuiTextureId(texture, blend, mip), p1, p2, p3, p4, uv1, uv2, uv3, uv4, col);
}

void AddImageRounded(ImDrawList *draw_list, const qv::Texture &texture, const ImVec2 &p_min, const ImVec2 &p_max,
                     const ImVec2 &uv_min, const ImVec2 &uv_max, ImU32 col, float rounding, ImDrawFlags flags) {
	draw_list->AddImageRounded(ImGuiTextureId(texture), p_min, p_max, uv_min, uv_max, col, rounding, flags);
}

void AddImageRounded(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &p_min,
                     const ImVec2 &p_max, const ImVec2 &uv_min, const ImVec2 &uv_max, ImU32 col, float rounding,
                     ImDrawFlags flags) {
	draw_list->AddImageRounded(ImGuiTextureId(texture, blend, mip), p_min, p_max, uv_min, uv_max, col, rounding, flags);
}

bool time_ns_Edit(const char *label, qv::time_ns &value) {
	constexpr int64_t kHour = 3600000000000, kMinute = 60000000000, kSecond = 1000000000, kMs = 1000000;
	const qv::time_ns before = value;
	// Hours wrap at a day: 25 h 1 min shows as 01:01.
	const int hours = int(before / kHour % 24), minutes = int(before / kMinute % 60);
	// Whole seconds less those in whole minutes: for 3723 s, 3723 - 60 * 62 = 3. Milliseconds
	// follow the same pattern.
	const int seconds = int(before / kSecond - 60 * (before / kMinute));
	const int milliseconds = int(before / kMs - 1000 * (before / kSecond));

	// Negative durations do not fit the 12 characters of the field and are shown cut.
	char text[13];
	// A negative result means a formatting error; text that was merely cut returns its full length
	// and is kept.
	if (std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d", hours, minutes, seconds, milliseconds) < 0)
		text[0] = '\0';
	// Applies to the next item only, so it has to come right before InputText.
	SetNextItemWidth(84);
	bool changed = false;
	if (InputText(label, text, sizeof text, ImGuiInputTextFlags_CharsDecimal)) {
		// Read as 64-bit numbers: a field of 12 digits stays in range.
		long long h, m, s, ms;
		// The decimal filter keeps colons from being typed, so they come from the formatted text.
		// With one deleted, as in "01:0203:004", fewer than four numbers are read and the value
		// stays.
		if (std::sscanf(text, "%lld:%lld:%lld:%lld", &h, &m, &s, &ms) == 4) {
			// Each part wraps by itself without carrying: "25:61:61:001" stores 1 h 1 min 1 s 1
			// ms.
			value = h % 24 * kHour + m % 60 * kMinute + s % 60 * kSecond + ms % 1000 * kMs;
			changed = true;
		}
	}
	// Refers to the last item submitted, so no other widget may come between InputText and this
	// test.
	if (IsItemHovered())
		SetTooltip("%d hour %d min %d sec %d ms %d ns\n%s: %lld ns", hours, minutes, seconds, milliseconds,
		           int(before % 1000), label, static_cast<long long>(value));
	return changed;
}

} // namespace ImGui
