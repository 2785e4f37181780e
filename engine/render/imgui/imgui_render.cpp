#include "engine/render/imgui/imgui_render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <imgui_internal.h>

#include "engine/render/imgui/imgui_texture_id.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

namespace {

constexpr uint64_t kOpaqueState = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | BGFX_STATE_MSAA;
constexpr uint64_t kBlendedState =
    kOpaqueState | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA);

// Left-handed orthographic projection in the kit's column order; depth 0..1, or -1..1 when homogeneous.
std::array<float, 16> OrthographicProjection(float left, float right, float bottom, float top, float znear, float zfar,
                                             bool homogeneous_depth) {
	std::array<float, 16> m = {};
	m[0] = 2.f / (right - left);
	m[5] = 2.f / (top - bottom);
	m[10] = (homogeneous_depth ? 2.f : 1.f) / (zfar - znear);
	m[12] = (left + right) / (left - right);
	m[13] = (top + bottom) / (bottom - top);
	m[14] = homogeneous_depth ? (znear + zfar) / (znear - zfar) : znear / (znear - zfar);
	m[15] = 1.f;
	return m;
}

// ImGui ends a frame only once it was begun; ending a context that never began one aborts.
bool HasFrame(const ImGuiContext *context) {
	return context && (context->WithinFrameScope || context->FrameCountEnded == context->FrameCount);
}

// Copies the list into the frame's transient buffers; false when they cannot hold it whole.
bool AllocateList(const ImDrawList &list, const bgfx::VertexLayout &layout, bgfx::TransientVertexBuffer &vertices,
                  bgfx::TransientIndexBuffer &indices) {
	const uint32_t num_vertices = uint32_t(list.VtxBuffer.Size), num_indices = uint32_t(list.IdxBuffer.Size);
	if (bgfx::getAvailTransientVertexBuffer(num_vertices, layout) != num_vertices)
		return false;
	if (num_indices && bgfx::getAvailTransientIndexBuffer(num_indices) != num_indices)
		return false;
	static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2);
	bgfx::allocTransientVertexBuffer(&vertices, num_vertices, layout);
	bgfx::allocTransientIndexBuffer(&indices, num_indices);
	if (num_vertices)
		std::memcpy(vertices.data, list.VtxBuffer.Data, num_vertices * sizeof(ImDrawVert));
	if (num_indices)
		std::memcpy(indices.data, list.IdxBuffer.Data, num_indices * sizeof(ImDrawIdx));
	return true;
}

uint16_t ToScissor(float value) { return uint16_t(std::clamp(value, 0.f, 65535.f)); }

void SubmitCommand(bgfx::Encoder &encoder, const DearImguiContext &context, bgfx::ViewId view, const ImDrawData &data,
                   const ImDrawCmd &cmd, const bgfx::TransientVertexBuffer &vertices, uint32_t num_vertices,
                   const bgfx::TransientIndexBuffer &indices, float fb_width, float fb_height) {
	const ImVec2 scale = data.FramebufferScale, origin = data.DisplayPos;
	const float min_x = (cmd.ClipRect.x - origin.x) * scale.x, min_y = (cmd.ClipRect.y - origin.y) * scale.y;
	const float max_x = (cmd.ClipRect.z - origin.x) * scale.x, max_y = (cmd.ClipRect.w - origin.y) * scale.y;
	if (!(min_x < fb_width && min_y < fb_height && max_x >= 0.f && max_y >= 0.f))
		return;

	bgfx::ProgramHandle program = context.program;
	bgfx::TextureHandle texture = context.font_texture;
	uint64_t state = kBlendedState;
	if (cmd.TextureId) {
		texture.idx = ImGuiTextureIdHandle(cmd.TextureId);
		state = ImGuiTextureIdBlends(cmd.TextureId) ? kBlendedState : kOpaqueState;
		if (const uint8_t mip = ImGuiTextureIdMip(cmd.TextureId)) {
			const float lod[4] = {float(mip), 1.f, 0.f, 0.f};
			encoder.setUniform(context.image_lod_uniform, lod);
			program = context.image_program;
		}
	}

	const float x = std::max(min_x, 0.f), y = std::max(min_y, 0.f);
	const uint16_t scissor_x = ToScissor(x), scissor_y = ToScissor(y);
	encoder.setScissor(scissor_x, scissor_y, ToScissor(std::min(max_x, 65535.f) - float(scissor_x)),
	                   ToScissor(std::min(max_y, 65535.f) - float(scissor_y)));
	encoder.setState(state);
	encoder.setTexture(0, context.texture_uniform, texture);
	encoder.setVertexBuffer(0, &vertices, cmd.VtxOffset, num_vertices);
	encoder.setIndexBuffer(&indices, cmd.IdxOffset, cmd.ElemCount);
	encoder.submit(view, program, 0, BGFX_DISCARD_ALL);
}

// ImGui starts a run of vertices at a new offset when a draw would take the run past what 16-bit indices reach,
// so only a single draw of that many vertices leaves a run as long: its indices have wrapped round, and ImGui
// asserts when it is the list's last. Every run is told by its offset, in each channel of a split list too.
constexpr unsigned kIndexReach = 1u << 16;

void CutUnreachableDraws(ImDrawList &list, const char *owner) {
	if (unsigned(list.VtxBuffer.Size) < kIndexReach)
		return;
	std::vector<unsigned> offsets;
	for (const ImDrawCmd &cmd : list.CmdBuffer)
		offsets.push_back(cmd.VtxOffset);
	for (int channel = 0; channel < list._Splitter._Count; ++channel)
		if (channel != list._Splitter._Current)
			for (const ImDrawCmd &cmd : list._Splitter._Channels[channel]._CmdBuffer)
				offsets.push_back(cmd.VtxOffset);
	std::sort(offsets.begin(), offsets.end());
	offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
	offsets.push_back(unsigned(list.VtxBuffer.Size));
	for (size_t run = 0; run + 1 < offsets.size(); ++run) {
		const unsigned start = offsets[run], length = offsets[run + 1] - start;
		if (length < kIndexReach)
			continue;
		for (ImDrawCmd &cmd : list.CmdBuffer)
			if (cmd.VtxOffset == start)
				cmd.ElemCount = 0;
		warn(format("ImGui draw of %1 vertices in '%2' is more than 16-bit indices reach and is cut")
		         .arg(length)
		         .arg(owner)
		         .c_str());
	}
	// The count of the last run, which ImGui checks; its draws are cut when it is too long.
	if (list._VtxCurrentIdx >= kIndexReach)
		list._VtxCurrentIdx = 0;
}

} // namespace

ImDrawData *ImGuiBuildDrawData() {
	ImGuiContext &g = *ImGui::GetCurrentContext();
	if (g.FrameCountEnded != g.FrameCount)
		ImGui::EndFrame();
	// Only the windows begun this frame: the others keep last frame's lists, which are not drawn again.
	for (ImGuiWindow *window : g.Windows)
		if (window->Active)
			CutUnreachableDraws(*window->DrawList, window->Name);
	ImGui::Render();
	return ImGui::GetDrawData();
}

void ImGuiRender(const DearImguiContext &context, uint16_t view_id, ImDrawData *draw_data) {
	if (!draw_data)
		return;
	const ImVec2 size = draw_data->DisplaySize, origin = draw_data->DisplayPos;
	const int fb_width = int(size.x * draw_data->FramebufferScale.x);
	const int fb_height = int(size.y * draw_data->FramebufferScale.y);
	if (fb_width < 1 || fb_height < 1)
		return;

	bgfx::setViewName(view_id, "ImGui");
	bgfx::setViewMode(view_id, bgfx::ViewMode::Sequential);
	const std::array<float, 16> projection = OrthographicProjection(
	    origin.x, origin.x + size.x, origin.y + size.y, origin.y, 0.f, 1000.f, bgfx::getCaps()->homogeneousDepth);
	bgfx::setViewTransform(view_id, nullptr, projection.data());
	bgfx::setViewRect(view_id, 0, 0, uint16_t(size.x), uint16_t(size.y));

	for (int l = 0; l < draw_data->CmdListsCount; ++l) {
		const ImDrawList &list = *draw_data->CmdLists[l];
		bgfx::TransientVertexBuffer vertices;
		bgfx::TransientIndexBuffer indices;
		if (!AllocateList(list, context.layout, vertices, indices))
			return;
		bgfx::Encoder *encoder = bgfx::begin();
		if (!encoder)
			return;
		for (const ImDrawCmd &cmd : list.CmdBuffer) {
			if (cmd.UserCallback) {
				// The reset marker is a value, not a function; each command sets its whole state anyway.
				if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
					cmd.UserCallback(&list, &cmd);
			} else if (cmd.ElemCount) {
				SubmitCommand(*encoder, context, view_id, *draw_data, cmd, vertices, uint32_t(list.VtxBuffer.Size),
				              indices, float(fb_width), float(fb_height));
			}
		}
		bgfx::end(encoder);
	}
}

void ImGuiEndFrame(const DearImguiContext &context, uint16_t view_id) {
	if (!HasFrame(context.context))
		return;
	ImGui::SetCurrentContext(context.context);
	ImGuiRender(context, view_id, ImGuiBuildDrawData());
}

void ImGuiEndFrame(uint16_t view_id) {
	const DearImguiContext *global = RequireGlobalContext();
	if (!global || !HasFrame(ImGui::GetCurrentContext()))
		return;
	ImGuiRender(*global, view_id, ImGuiBuildDrawData());
}

} // namespace qv
