// ImGui's draw lists through the kit, on one view of their own.
#pragma once

#include <cstdint>

#include <imgui.h>

#include "engine/render/imgui/imgui_context.h"

namespace qv {

// Ends the context's frame and renders it on the view.
void ImGuiEndFrame(const DearImguiContext &context, uint16_t view_id);
// Ends the frame of whatever ImGui context is current and renders it with the global context's objects.
void ImGuiEndFrame(uint16_t view_id);

// Ends the frame of the current ImGui context and builds its draw data (ImGui::Render). A draw of 65536 vertices
// or more at once (a text of some 16384 glyphs in sight, say) is more than its 16-bit indices reach: it is cut
// from its window's list with a warning, before ImGui would abort on it or draw it with indices wrapped round.
ImDrawData *ImGuiBuildDrawData();

// Renders draw data taken from ImGui on the view, named "ImGui" and run in submission order, over the display
// rectangle with an orthographic projection. A display without pixels leaves the view untouched. Lists are
// drawn in order while the frame's transient buffers hold them whole; the first that does not fit ends the
// frame's drawing.
void ImGuiRender(const DearImguiContext &context, uint16_t view_id, ImDrawData *draw_data);

} // namespace qv
