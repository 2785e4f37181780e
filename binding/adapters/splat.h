// Gaussian splats in the forms scripts call them: an omitted load budget or set of render settings is a record
// made for the call, with the values a script's new GaussianSplatLoadOptions or GaussianSplatRenderSettings has.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/frame_buffer.h"
#include "engine/splat/gaussian_splat_render.h"

namespace qv::bind {

inline GaussianSplatLoadResult LoadGaussianSplatModelFromFile(const char *path) {
	return qv::LoadGaussianSplatModelFromFile(path, GaussianSplatLoadOptions{});
}

inline GaussianSplatLoadResult LoadGaussianSplatModelFromAssets(const char *path) {
	return qv::LoadGaussianSplatModelFromAssets(path, GaussianSplatLoadOptions{});
}

inline GaussianSplatLoadResult LoadGaussianSplatModelFromData(const Data &data) {
	return qv::LoadGaussianSplatModelFromData(data, GaussianSplatLoadOptions{});
}

inline GaussianSplatSubmitResult SubmitGaussianSplats(uint16_t &next_view, const Rect<int> &rect,
                                                      const ViewState &view_state,
                                                      const std::vector<GaussianSplatInstance> &instances,
                                                      GaussianSplatRenderer &renderer,
                                                      GaussianSplatRenderData &render_data) {
	return qv::SubmitGaussianSplats(next_view, rect, view_state, instances, renderer, render_data,
	                                GaussianSplatRenderSettings{}, InvalidFrameBufferHandle);
}

} // namespace qv::bind
