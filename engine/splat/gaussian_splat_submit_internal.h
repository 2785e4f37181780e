// What the submission hands to its compute passes and its draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/splat/gaussian_splat_render.h"

namespace qv::splat_submit {

// The unit axes and the uniform scale of a transform.
struct TransformInfo {
	Vec4 axis_x{1.f, 0.f, 0.f, 0.f};
	Vec4 axis_y{0.f, 1.f, 0.f, 0.f};
	Vec4 axis_z{0.f, 0.f, 1.f, 0.f};
	float scale = 1.f;
};

struct InstanceWork {
	const GaussianSplatInstance *instance = nullptr;
	uint32_t first_slot = 0; // the instance's splat k is global slot first_slot + k
	TransformInfo transform;
};

struct PassContext {
	const GaussianSplatRendererStorage &renderer;
	GaussianScratch &scratch;
	const std::vector<InstanceWork> &work; // in id order
	const GaussianSplatRenderSettings &settings;
	const ViewState &view_state;
	Vec3 eye;
	int width = 0, height = 0;
	bool homogeneous_depth = false;
	uint32_t total = 0;
	uint32_t capacity = 1; // of this call; a reused scratch may be larger
	uint16_t first_view = 0;
	uint16_t view = 0; // the next dispatch view without compact views
	uint32_t dispatches = 0;
	std::string failed_pass; // set when a dispatch failed
};

// Clear, one projection per instance, the sort and gather. False at the first failed dispatch.
bool RunPasses(PassContext &context);
// One quad per splat on view, from the atlas of the scratch.
void DrawSplats(bgfx::ViewId view, const Rect<int> &rect, bgfx::FrameBufferHandle target, const PassContext &context);

bool ValidateTransform(const Mat4 &m, TransformInfo &info, bool rigid, std::string &message);
bool ValidateProjection(const Mat44 &p, bool homogeneous_depth, std::string &message);

} // namespace qv::splat_submit
