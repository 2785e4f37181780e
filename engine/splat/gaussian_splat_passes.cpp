/*
 * Submits the compute passes that project splat instances, sort their keys and write the result
 * into three atlas images, then draws those images as quads. The steps share one PassContext,
 * whose scratch buffers carry the data onward: projection fills the projected records and keys_a,
 * sorting orders the keys, and gathering writes the center, basis and color images. A pass that
 * cannot be dispatched leaves its name in failed_pass and ends the chain. RunPasses has to come
 * before DrawSplats, which samples what the gather pass wrote.
 */
#include <algorithm>
#include <string>

#include "engine/compute/compute.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/uniform_set.h"
#include "engine/splat/gaussian_splat_submit_internal.h"

namespace qv::splat_submit {

namespace {

std::string Numbered(const char *prefix, int n) { return prefix + std::to_string(n); }

void AddCameraValues(std::vector<UniformSetValue> &values, const ViewState &view_state, const Vec3 &eye, int width,
                     int height, bool homogeneous_depth) {
	values.push_back(MakeUniformSetValue("u_eye", Vec4(eye.x, eye.y, eye.z, 0.f)));
	// The last row of an affine view matrix is fixed, so three rows carry it; the projection needs
	// all four because its last row produces w.
	for (int r = 0; r < 3; ++r)
		values.push_back(MakeUniformSetValue(Numbered("u_view", r).c_str(), GetRow(view_state.view, r)));
	for (int r = 0; r < 4; ++r)
		values.push_back(MakeUniformSetValue(Numbered("u_proj", r).c_str(), GetRow(view_state.proj, r)));
	values.push_back(MakeUniformSetValue("u_screen", Vec4(float(width), float(height), 0.f, 0.f)));
	// Clip-space depth starts at -1 with homogeneous depth and at 0 without it; both end at 1.
	values.push_back(MakeUniformSetValue("u_depth_range", Vec4(homogeneous_depth ? -1.f : 0.f, 1.f, 0.f, 0.f)));
}

ComputeBufferBinding Read(const ComputeBuffer &buffer, uint32_t stage) {
	return MakeComputeBufferBinding(buffer, stage, bgfx::Access::Read);
}
ComputeBufferBinding Write(const ComputeBuffer &buffer, uint32_t stage) {
	return MakeComputeBufferBinding(buffer, stage, bgfx::Access::Write);
}

// Compact mode submits into the single view first_view, otherwise the dispatch goes through
// c.view. Only a successful dispatch raises the counter, and a failure records pass, so callers
// need only return false.
bool Dispatch(PassContext &c, bgfx::ProgramHandle program, uint32_t x, uint32_t y,
              const std::vector<UniformSetValue> &values, const std::vector<ImageBinding> &images,
              const std::vector<ComputeBufferBinding> &buffers, const char *name, const char *pass) {
	const bool dispatched =
	    c.settings.compact_views
	        ? DispatchComputeSameView(c.first_view, program, x, y, 1, values, {}, images, buffers, name)
	        : DispatchCompute(c.view, program, x, y, 1, values, {}, images, buffers, name);
	if (!dispatched) {
		c.failed_pass = pass;
		return false;
	}
	++c.dispatches;
	return true;
}

// Rounds up so that a partly filled last group still runs: 65 items at 64 per group give 2 groups.
uint32_t Groups(uint32_t items, uint32_t per_group) { return (items + per_group - 1) / per_group; }

bool Project(PassContext &c, const InstanceWork &w) {
	const GaussianSplatInstance &instance = *w.instance;
	const GaussianSplatModelStorage &model = *instance.model;
	// Two degrees matter here. d is the model's degree capped by the settings, while coefficients
	// describes what the model stores and must follow its own degree. A degree 3 model capped at 1
	// sends 15 in u_counts and 3 in u_params.
	const uint32_t d = std::min(c.settings.max_sh_degree, model.sh_degree);
	const uint32_t coefficients = (model.sh_degree + 1) * (model.sh_degree + 1) - 1;
	std::vector<UniformSetValue> values;
	values.push_back(MakeUniformSetValue(
	    "u_counts", Vec4(float(model.count), float(w.first_slot), float(c.capacity), float(coefficients))));
	AddCameraValues(values, c.view_state, c.eye, c.width, c.height, c.homogeneous_depth);
	for (int r = 0; r < 3; ++r)
		values.push_back(MakeUniformSetValue(Numbered("u_world", r).c_str(), GetRow(instance.world, r)));
	const Vec4 axes[3] = {w.transform.axis_x, w.transform.axis_y, w.transform.axis_z};
	for (int r = 0; r < 3; ++r)
		values.push_back(MakeUniformSetValue(Numbered("u_sh", r).c_str(), axes[r]));
	values.push_back(MakeUniformSetValue("u_params", Vec4(float(d), float((d + 1) * (d + 1) - 1),
	                                                      model.antialiased ? 1.f : 0.f, c.settings.max_pixel_radius)));
	values.push_back(MakeUniformSetValue("u_instance", Vec4(instance.opacity, 0.f, 0.f, 0.f)));
	// Slot 3 gets a buffer even when no bands are used, so the same program serves degree 0.
	const ComputeBuffer &sh = d > 0 ? model.sh : c.renderer.zero_sh;
	return Dispatch(c, c.renderer.project, Groups(model.count, 64), 1, values, {},
	                {Read(model.base, 0), Write(c.scratch.projected, 1), Write(c.scratch.keys_a, 2), Read(sh, 3)},
	                "gsplat-project", "project");
}

// Leaves the sorted records in *sorted.
bool Sort(PassContext &c, const ComputeBuffer *&sorted) {
	GaussianScratch &s = c.scratch;
	const uint32_t capacity = c.capacity;
	sorted = &s.keys_a;
	if (capacity == 1)
		return true;
	if (capacity <= 256) {
		sorted = &s.keys_b;
		return Dispatch(c, c.renderer.sort_local, 1, 1,
		                {MakeUniformSetValue("u_sort", Vec4(0.f, 0.f, float(capacity), 1.f))}, {},
		                {Read(s.keys_a, 0), Write(s.keys_b, 1)}, "gsplat-sort-local", "sort-local");
	}
	// The division drops a remainder, so a capacity above 256 has to be a multiple of 256.
	const uint32_t groups = capacity / 256;
	const ComputeBuffer *source = &s.keys_a, *destination = &s.keys_b;
	// A least-significant-digit radix sort with 4 bits per turn, so 8 turns cover a 32-bit key.
	// Within a turn the scatter reads the prefix sums, which are built from the histogram of the
	// same source buffer, so the three dispatches cannot change places.
	for (uint32_t shift = 0; shift < 32; shift += 4) {
		const std::vector<UniformSetValue> values = {
		    MakeUniformSetValue("u_radix", Vec4(float(shift), float(capacity), float(groups), 0.f))};
		if (!Dispatch(c, c.renderer.radix_histogram, groups, 1, values, {}, {Read(*source, 0), Write(s.histogram, 1)},
		              "gsplat-radix-histogram", "radix-histogram") ||
		    !Dispatch(c, c.renderer.radix_prefix, 16, 1, values, {}, {Read(s.histogram, 0), Write(s.prefix, 1)},
		              "gsplat-radix-prefix", "radix-prefix") ||
		    !Dispatch(c, c.renderer.radix_scatter, groups, 1, values, {},
		              {Read(*source, 0), Read(s.prefix, 1), Write(*destination, 2)}, "gsplat-radix-scatter",
		              "radix-scatter"))
			return false;
		std::swap(source, destination);
	}
	sorted = source; // keys_a after the eighth digit
	return true;
}

Vec4 AtlasCounts(const PassContext &c) {
	return Vec4(float(c.total), float(c.capacity), float(c.scratch.atlas_width), float(c.scratch.atlas_height));
}

} // namespace

bool RunPasses(PassContext &c) {
	GaussianScratch &s = c.scratch;
	// Covers the whole capacity, not just the splats in use, and must precede projection, which
	// writes its keys into the same buffer.
	if (!Dispatch(c, c.renderer.clear, Groups(c.capacity, 64), 1,
	              {MakeUniformSetValue("u_counts", Vec4(float(c.capacity), 0.f, 0.f, 0.f))}, {}, {Write(s.keys_a, 0)},
	              "gsplat-clear", "clear"))
		return false;
	for (const InstanceWork &w : c.work)
		if (!Project(c, w))
			return false;
	const ComputeBuffer *sorted = nullptr;
	if (!Sort(c, sorted))
		return false;
	// The sides are divided by 8 without rounding up, so both atlas dimensions have to be
	// multiples of 8.
	return Dispatch(
	    c, c.renderer.gather, s.atlas_width / 8, s.atlas_height / 8, {MakeUniformSetValue("u_counts", AtlasCounts(c))},
	    {MakeImageBinding(s.center, 2, bgfx::Access::Write), MakeImageBinding(s.basis, 3, bgfx::Access::Write),
	     MakeImageBinding(s.color, 4, bgfx::Access::Write)},
	    {Read(s.projected, 0), Read(*sorted, 1)}, "gsplat-gather", "gather");
}

void DrawSplats(bgfx::ViewId view, const Rect<int> &rect, bgfx::FrameBufferHandle target, const PassContext &c) {
	bgfx::setViewRect(view, uint16_t(rect.sx), uint16_t(rect.sy), uint16_t(c.width), uint16_t(c.height));
	bgfx::setViewTransform(view, to_bgfx(c.view_state.view).data(), to_bgfx(c.view_state.proj).data());
	bgfx::setViewFrameBuffer(view, target);
	// Premultiplied blending depends on draw order, and Sequential keeps bgfx from reordering the
	// submits.
	bgfx::setViewMode(view, bgfx::ViewMode::Sequential);
	bgfx::setViewClear(view, BGFX_CLEAR_NONE, 0x000000ff, 1.f, 0);

	const std::vector<UniformSetValue> values = {MakeUniformSetValue("u_counts", AtlasCounts(c))};
	const std::vector<UniformSetTexture> textures = {MakeUniformSetTexture("s_center", c.scratch.center, 0),
	                                                 MakeUniformSetTexture("s_basis", c.scratch.basis, 1),
	                                                 MakeUniformSetTexture("s_color", c.scratch.color, 2)};
	RenderState state = ComputePremultipliedRenderState();
	if (c.settings.depth_test)
		state.state |= BGFX_STATE_DEPTH_TEST_LESS;

	const std::array<float, 16> identity = to_bgfx(Mat4::Identity);
	const std::vector<DisplayList> &lists = c.scratch.quads.lists;
	uint32_t remaining = c.total;
	// Each list supplies up to kComputeQuadsPerList quads of 6 indices and 4 vertices until the
	// total is spent. BGFX_DISCARD_ALL drops the bindings after each submit, so everything is set
	// again on every turn.
	for (size_t i = 0; remaining > 0 && i < lists.size(); ++i) {
		const uint32_t n = std::min(remaining, kComputeQuadsPerList);
		remaining -= n;
		bgfx::setTransform(identity.data(), 1);
		SetUniforms(values, textures);
		bgfx::setIndexBuffer(lists[i].index_buffer, 0, 6 * n);
		bgfx::setVertexBuffer(0, lists[i].vertex_buffer, 0, 4 * n);
		bgfx::setState(state.state, state.rgba);
		bgfx::submit(view, c.renderer.draw, 0, BGFX_DISCARD_ALL);
	}
}

} // namespace qv::splat_submit
