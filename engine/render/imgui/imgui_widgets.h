// Dear ImGui widgets and draw-list calls that take engine textures, and an input field for durations. The forms
// without blend and mip draw the texture blended at mip 0; the others encode both into the texture id as
// engine/render/imgui/imgui_texture_id.h says. Everything else goes to Dear ImGui unchanged.
#pragma once

#include <cstdint>

#include <imgui.h>

#include "engine/render/texture.h"
#include "foundation/time.h"

namespace ImGui {

void Image(const qv::Texture &texture, const ImVec2 &size, const ImVec2 &uv0 = ImVec2(0, 0),
           const ImVec2 &uv1 = ImVec2(1, 1), const ImVec4 &tint_col = ImVec4(1, 1, 1, 1),
           const ImVec4 &border_col = ImVec4(0, 0, 0, 0));
void Image(const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &size, const ImVec2 &uv0 = ImVec2(0, 0),
           const ImVec2 &uv1 = ImVec2(1, 1), const ImVec4 &tint_col = ImVec4(1, 1, 1, 1),
           const ImVec4 &border_col = ImVec4(0, 0, 0, 0));

bool ImageButton(const qv::Texture &texture, const ImVec2 &size, const ImVec2 &uv0 = ImVec2(0, 0),
                 const ImVec2 &uv1 = ImVec2(1, 1), int frame_padding = -1, const ImVec4 &bg_col = ImVec4(0, 0, 0, 0),
                 const ImVec4 &tint_col = ImVec4(1, 1, 1, 1));
bool ImageButton(const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &size,
                 const ImVec2 &uv0 = ImVec2(0, 0), const ImVec2 &uv1 = ImVec2(1, 1), int frame_padding = -1,
                 const ImVec4 &bg_col = ImVec4(0, 0, 0, 0), const ImVec4 &tint_col = ImVec4(1, 1, 1, 1));

void PushTextureID(ImDrawList *draw_list, const qv::Texture &texture);
void PushTextureID(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip);

void AddImage(ImDrawList *draw_list, const qv::Texture &texture, const ImVec2 &p_min, const ImVec2 &p_max,
              const ImVec2 &uv_min = ImVec2(0, 0), const ImVec2 &uv_max = ImVec2(1, 1), ImU32 col = IM_COL32_WHITE);
void AddImage(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &p_min,
              const ImVec2 &p_max, const ImVec2 &uv_min = ImVec2(0, 0), const ImVec2 &uv_max = ImVec2(1, 1),
              ImU32 col = IM_COL32_WHITE);

void AddImageQuad(ImDrawList *draw_list, const qv::Texture &texture, const ImVec2 &p1, const ImVec2 &p2,
                  const ImVec2 &p3, const ImVec2 &p4, const ImVec2 &uv1 = ImVec2(0, 0),
                  const ImVec2 &uv2 = ImVec2(1, 0), const ImVec2 &uv3 = ImVec2(1, 1), const ImVec2 &uv4 = ImVec2(0, 1),
                  ImU32 col = IM_COL32_WHITE);
void AddImageQuad(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &p1,
                  const ImVec2 &p2, const ImVec2 &p3, const ImVec2 &p4, const ImVec2 &uv1 = ImVec2(0, 0),
                  const ImVec2 &uv2 = ImVec2(1, 0), const ImVec2 &uv3 = ImVec2(1, 1), const ImVec2 &uv4 = ImVec2(0, 1),
                  ImU32 col = IM_COL32_WHITE);

void AddImageRounded(ImDrawList *draw_list, const qv::Texture &texture, const ImVec2 &p_min, const ImVec2 &p_max,
                     const ImVec2 &uv_min, const ImVec2 &uv_max, ImU32 col, float rounding, ImDrawFlags flags = 0);
void AddImageRounded(ImDrawList *draw_list, const qv::Texture &texture, uint8_t blend, uint8_t mip, const ImVec2 &p_min,
                     const ImVec2 &p_max, const ImVec2 &uv_min, const ImVec2 &uv_max, ImU32 col, float rounding,
                     ImDrawFlags flags = 0);

// A duration as "hh:mm:ss:mmm" in a field 84 pixels wide that takes decimal characters only. An edit that reads
// as four numbers stores (h mod 24, m mod 60, s mod 60, ms mod 1000), the sub-millisecond part dropped, and
// returns true; anything else returns false and leaves the value as it was.
bool time_ns_Edit(const char *label, qv::time_ns &value);

} // namespace ImGui
