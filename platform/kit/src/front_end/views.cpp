// Views: settings kept across frames; which views run and in what order draws run within them.
#include "platform/kit/src/front_end/state.h"

#include <algorithm>
#include <cstring>

namespace qv::kit {

static ViewRecord *view_record(bgfx::ViewId id) {
	State &s = state();
	if (!s.up || id >= s.views.size())
		return nullptr;
	return &s.views[id];
}

static void sort_draws(std::vector<Draw> &draws, bgfx::ViewMode::Enum mode) {
	// Draws arrive in submission order; Default and Sequential keep it.
	if (mode == bgfx::ViewMode::DepthAscending)
		std::stable_sort(draws.begin(), draws.end(), [](const Draw &a, const Draw &b) { return a.depth < b.depth; });
	else if (mode == bgfx::ViewMode::DepthDescending)
		std::stable_sort(draws.begin(), draws.end(), [](const Draw &a, const Draw &b) { return a.depth > b.depth; });
}

// Views run in ascending id when they have draws, dispatches or blits or were touched. A view whose frame
// buffer died before this frame runs only its dispatches, which need no target: the rest was meant for
// that target, not for the back buffer.
void assemble_frame(Frame &frame) {
	State &s = state();
	frame.views.clear();
	frame.draws.clear();
	frame.dispatches.clear();
	frame.blits.clear();
	for (ViewRecord &v : s.views) {
		if (!v.touched && v.draws.empty() && v.blits.empty() && v.dispatches.empty())
			continue;
		View view = v.settings;
		if (isValid(view.frame_buffer) && !s.frame_buffers.held(view.frame_buffer.idx)) {
			if (v.dispatches.empty())
				continue;
			v.draws.clear();
			v.blits.clear();
			view.frame_buffer = BGFX_INVALID_HANDLE;
			view.clear_flags = 0;
		}
		if (v.rect_ratio != bgfx::BackbufferRatio::Count) {
			view.rect.width = s.back_buffer.width;
			view.rect.height = s.back_buffer.height;
			bgfx::getTextureSizeFromRatio(v.rect_ratio, view.rect.width, view.rect.height);
		}
		sort_draws(v.draws, view.mode);
		view.first_blit = uint32_t(frame.blits.size());
		view.num_blits = uint32_t(v.blits.size());
		frame.blits.insert(frame.blits.end(), v.blits.begin(), v.blits.end());
		view.first_dispatch = uint32_t(frame.dispatches.size());
		view.num_dispatches = uint32_t(v.dispatches.size());
		frame.dispatches.insert(frame.dispatches.end(), v.dispatches.begin(), v.dispatches.end());
		view.first_draw = uint32_t(frame.draws.size());
		view.num_draws = uint32_t(v.draws.size());
		frame.draws.insert(frame.draws.end(), v.draws.begin(), v.draws.end());
		frame.views.push_back(view);
	}
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

void setViewName(ViewId id, const char *name) {
	if (ViewRecord *v = view_record(id))
		v->settings.name = name ? name : "";
}

void setViewRect(ViewId id, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
	if (ViewRecord *v = view_record(id)) {
		v->settings.rect = {x, y, width, height};
		v->rect_ratio = BackbufferRatio::Count;
	}
}

void setViewRect(ViewId id, uint16_t x, uint16_t y, BackbufferRatio::Enum ratio) {
	if (ViewRecord *v = view_record(id)) {
		v->settings.rect = {x, y, 0, 0};
		v->rect_ratio = unsigned(ratio) < BackbufferRatio::Count ? ratio : BackbufferRatio::Equal;
	}
}

void setViewClear(ViewId id, uint16_t flags, uint32_t rgba, float depth, uint8_t stencil) {
	if (ViewRecord *v = view_record(id)) {
		v->settings.clear_flags = flags;
		v->settings.clear_rgba = rgba;
		v->settings.clear_depth = depth;
		v->settings.clear_stencil = stencil;
	}
}

void setViewMode(ViewId id, ViewMode::Enum mode) {
	if (ViewRecord *v = view_record(id))
		v->settings.mode = unsigned(mode) < ViewMode::Count ? mode : ViewMode::Default;
}

// The invalid handle is the back buffer; a handle that is not alive keeps the view from running.
void setViewFrameBuffer(ViewId id, FrameBufferHandle handle) {
	if (ViewRecord *v = view_record(id))
		v->settings.frame_buffer = handle;
}

// A null matrix stands for the identity.
void setViewTransform(ViewId id, const void *view, const void *proj) {
	static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	if (ViewRecord *v = view_record(id)) {
		std::memcpy(v->settings.view, view ? view : identity, sizeof identity);
		std::memcpy(v->settings.proj, proj ? proj : identity, sizeof identity);
	}
}

void touch(ViewId id) {
	if (ViewRecord *v = view_record(id))
		v->touched = true;
}

} // namespace bgfx
