/*
 * Validates a set of splat instances against a camera, settings and device limits, then records
 * the compute passes that fill a persistent scratch and one draw that reads it. Checks come first
 * and leave the caller's view counter and render data untouched when they fail. Instances are then
 * ordered by id and given consecutive global slots, which sizes the scratch to a power of two. The
 * render data remembers the inputs of the last successful run, so an identical call skips the
 * passes and only draws. The two validators reject transforms and projections outside the
 * supported shape.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "engine/compute/compute.h"
#include "engine/render/render_init.h"
#include "engine/splat/gaussian_splat_submit_internal.h"

namespace qv {

using splat_submit::InstanceWork;
using splat_submit::PassContext;
using splat_submit::TransformInfo;

namespace {

// Upper bound of the whole submission, 2097152 splats. It keeps slot sums and the buffer sizes
// derived from capacity well inside 32 bits.
constexpr uint32_t kMaxSplats = 0x200000;
constexpr uint64_t kAtlasFlags = 0x10000000014aull; // compute-writable, clamped, point-sampled

// Leaves ok at its default; the empty submission reuses this result and sets ok itself.
GaussianSplatSubmitResult SubmitError(uint16_t view, const std::string &message) {
	GaussianSplatSubmitResult result;
	result.message = message;
	result.draw_view = view;
	return result;
}

// The finite test comes before the sign test because infinity would pass a plain greater-than-zero
// check.
bool SettingsValid(const GaussianSplatRenderSettings &s) {
	return s.max_sh_degree <= 3 && s.view_limit >= 1 && s.max_splats >= 1 && s.max_splats <= kMaxSplats &&
	       std::isfinite(s.max_pixel_radius) && s.max_pixel_radius > 0.f;
}

// Rows of 512 texels, one texel per slot, rounded up to a multiple of 8 and at least 8. Capacity 1
// gives 8, 4096 gives 8, 8192 gives 16 and the maximum gives 4096.
uint32_t AtlasHeight(uint32_t capacity) {
	const uint32_t rows = (capacity + 511) / 512;
	return std::max(8u, (rows + 7) / 8 * 8);
}

bool QuadsUsable(const Model &quads) {
	// all_of is true for an empty range, so a model without lists has to be refused here.
	if (quads.lists.empty())
		return false;
	return std::all_of(quads.lists.begin(), quads.lists.end(), [](const DisplayList &list) {
		return bgfx::isValid(list.index_buffer) && bgfx::isValid(list.vertex_buffer);
	});
}

// A larger scratch than asked for also qualifies, so shrinking submissions keep reusing it.
// Histogram and prefix count only above 256, matching what CreateScratch allocates.
bool ScratchUsable(const std::shared_ptr<GaussianScratch> &s, uint32_t capacity) {
	return s && s->capacity >= capacity && IsValid(s->projected) && IsValid(s->keys_a) && IsValid(s->keys_b) &&
	       bgfx::isValid(s->center.handle) && bgfx::isValid(s->basis.handle) && bgfx::isValid(s->color.handle) &&
	       (capacity <= 256 || (IsValid(s->histogram) && IsValid(s->prefix))) && QuadsUsable(s->quads);
}

// Returns null unless every resource came out valid, so a partly built scratch never reaches the
// render data.
std::shared_ptr<GaussianScratch> CreateScratch(uint32_t capacity) {
	std::shared_ptr<GaussianScratch> s(new (std::nothrow) GaussianScratch);
	if (!s)
		return {};
	s->capacity = capacity;
	s->atlas_width = 512;
	s->atlas_height = AtlasHeight(capacity);
	s->projected = CreateComputeBuffer(3 * capacity, CBT_Float4);
	s->keys_a = CreateComputeBuffer(capacity, CBT_Float4);
	s->keys_b = CreateComputeBuffer(capacity, CBT_Float4);
	// Up to 256 slots the sort is budgeted as a single dispatch and these two buffers are not
	// needed. Above that, capacity is a power of two, so the division by 256 is exact.
	if (capacity > 256) {
		s->histogram = CreateComputeBuffer(capacity / 256 * 16, CBT_UInt4);
		s->prefix = CreateComputeBuffer(capacity / 256 * 16, CBT_UInt4);
	}
	const int width = int(s->atlas_width), height = int(s->atlas_height);
	s->center = CreateTexture(width, height, "gsplat-center", kAtlasFlags, bgfx::TextureFormat::RGBA32F);
	s->basis = CreateTexture(width, height, "gsplat-basis", kAtlasFlags, bgfx::TextureFormat::RGBA32F);
	s->color = CreateTexture(width, height, "gsplat-color", kAtlasFlags, bgfx::TextureFormat::RGBA32F);
	s->quads = CreateComputeQuadModel(capacity);
	if (!ScratchUsable(s, capacity))
		return {};
	// 48 bytes per texel are the three RGBA32F textures. Of the 140 per slot, 80 are the three
	// projected and two key Float4 elements. Histogram and prefix add 16 elements of 16 bytes each
	// per 256 slots, hence capacity / 16 * 32 for the pair.
	s->gpu_bytes = uint64_t(s->atlas_width) * s->atlas_height * 48 + uint64_t(capacity) * 140 +
	               (capacity > 256 ? uint64_t(capacity) / 16 : 0) * 32;
	return s;
}

// Smallest power of two not below total: 300 gives 512, 256 stays 256, and 0 or 1 gives 1. The
// caller caps total at kMaxSplats first, so the shift cannot overflow to zero and loop forever.
uint32_t Capacity(uint32_t total) {
	uint32_t capacity = 1;
	while (capacity < total)
		capacity <<= 1;
	return capacity;
}

// True when the scratch already holds the result for these inputs. Matrices and floats are
// compared exactly, so any change reruns the passes. Only the viewport size counts, since its
// position matters just to the draw.
bool CacheHit(const GaussianSplatRenderDataStorage &d, const GaussianSplatRendererStorage *renderer,
              const ViewState &view_state, int width, int height, const GaussianSplatRenderSettings &settings,
              bool homogeneous_depth, const std::vector<InstanceWork> &work) {
	if (!d.cached || d.renderer.get() != renderer || !(d.view == view_state.view) || !(d.proj == view_state.proj) ||
	    d.width != width || d.height != height || d.max_sh_degree != settings.max_sh_degree ||
	    d.max_pixel_radius != settings.max_pixel_radius || d.compact_views != settings.compact_views ||
	    d.homogeneous_depth != homogeneous_depth || d.retained.size() != work.size())
		return false;
	// Both lists are in id order, so the same instances passed in another order still match.
	for (size_t i = 0; i < work.size(); ++i) {
		const GaussianSplatInstance &kept = d.retained[i], &now = *work[i].instance;
		if (kept.model != now.model || kept.id != now.id || !(kept.world == now.world) || kept.opacity != now.opacity)
			return false;
	}
	return true;
}

} // namespace

namespace splat_submit {

// Accepts rotation, translation and one positive scale, and fills info with the unit axes and that
// scale. With rigid set, the scale must also be within 0.001 of 1. On failure message is set and
// info must not be used.
bool ValidateTransform(const Mat4 &m, TransformInfo &info, bool rigid, std::string &message) {
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			if (!std::isfinite(m.m[r][c])) {
				message = "Transform contains a non-finite value";
				return false;
			}
	const Vec3 x = GetX(m), y = GetY(m), z = GetZ(m);
	const float lx = Dot(x, x), ly = Dot(y, y), lz = Dot(z, z);
	// Squared lengths can underflow to zero or overflow to infinity even when the elements are
	// finite; both end here.
	for (float l : {lx, ly, lz})
		if (!(l > 0.f) || !std::isfinite(double(l))) {
			message = "Transform has a singular axis";
			return false;
		}
	const double mean = (double(lx) + double(ly) + double(lz)) / 3.0;
	// The tolerance is relative to the mean squared length, so it works at any scale. For scale 2
	// the mean is 4 and each squared length or axis dot product may be off by 0.0008. The negated
	// comparison also rejects NaN.
	const double tol = mean * 0.0002;
	for (double deviation : {std::abs(lx - mean), std::abs(ly - mean), std::abs(lz - mean),
	                         std::abs(double(Dot(x, y))), std::abs(double(Dot(x, z))), std::abs(double(Dot(y, z)))})
		if (!(deviation <= tol)) {
			message = "Only orthogonal positive-uniform-scale transforms are supported";
			return false;
		}
	// The triple product is the determinant of the axes; a negative one means a reflection, which
	// the length and angle tests above cannot detect.
	if (!(Dot(x, Cross(y, z)) > 0.f)) {
		message = "Mirrored transforms are not supported";
		return false;
	}
	info.scale = float(std::sqrt(mean));
	if (!std::isfinite(info.scale) || !(info.scale > 0.f) || (rigid && !(std::abs(info.scale - 1.f) <= 0.001f))) {
		message = rigid ? "View matrix must be rigid" : "Transform scale is invalid";
		return false;
	}
	const float s = info.scale;
	info.axis_x = Vec4(x.x / s, x.y / s, x.z / s, 0.f);
	info.axis_y = Vec4(y.x / s, y.y / s, y.z / s, 0.f);
	info.axis_z = Vec4(z.x / s, z.y / s, z.z / s, 0.f);
	return true;
}

// Accepts a perspective matrix whose clip w is view z and whose depth grows with distance. The x
// and y offsets in the third column are left free, which permits off-axis frusta, and the two
// focal terms may have either sign.
bool ValidateProjection(const Mat44 &p, bool homogeneous_depth, std::string &message) {
	const auto &e = p.m;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			if (!std::isfinite(e[r][c])) {
				message = "Projection contains a non-finite value";
				return false;
			}
	constexpr float kZero = 0.00001f;
	for (float v : {e[0][1], e[1][0], e[2][0], e[2][1], e[3][0], e[3][1]})
		if (!(std::abs(v) <= kZero)) {
			message = "Only standard/off-axis perspective projections are supported";
			return false;
		}
	if (!(std::abs(e[3][2] - 1.f) <= kZero) || !(std::abs(e[3][3]) <= kZero) || !(std::abs(e[0][0]) >= 0.000001f) ||
	    !(std::abs(e[1][1]) >= 0.000001f) || !(e[2][2] > 0.f) || !(e[2][3] < 0.f)) {
		message = "Unsupported or reversed perspective projection";
		return false;
	}
	// Depth is e[2][2] + e[2][3] / z, solved for z at the near value, -1 with homogeneous depth
	// and 0 without, and at the far value 1. With 1.25 and -1.25 in the 0 to 1 range, near is 1
	// and far is 1.25 / 0.25 = 5. An infinite far plane has e[2][2] equal to 1, divides by zero
	// and is refused below.
	const float near = homogeneous_depth ? -e[2][3] / (e[2][2] + 1.f) : -e[2][3] / e[2][2];
	const float far = -e[2][3] / (e[2][2] - 1.f);
	if (!std::isfinite(near) || !std::isfinite(far) || !(near > 0.f) || !(far > near)) {
		message = "Perspective near/far range is invalid";
		return false;
	}
	return true;
}

} // namespace splat_submit

// Views are consumed from next_view upward, and it moves only after the passes were attempted or
// skipped by a cache hit. The instances must stay alive and unmoved during the call, because the
// work items point into them.
GaussianSplatSubmitResult SubmitGaussianSplats(uint16_t &next_view, const Rect<int> &rect, const ViewState &view_state,
                                               const std::vector<GaussianSplatInstance> &instances,
                                               GaussianSplatRenderer &renderer, GaussianSplatRenderData &render_data,
                                               const GaussianSplatRenderSettings &settings,
                                               bgfx::FrameBufferHandle target) {
	const uint16_t first = next_view;
	// Nothing to draw is a success that takes no view, decided before the renderer is even
	// checked.
	if (instances.empty()) {
		GaussianSplatSubmitResult result = SubmitError(first, "OK (empty)");
		result.ok = true;
		return result;
	}
	if (!IsRenderUp() || !IsValid(renderer) || !IsValid(render_data))
		return SubmitError(first, "Invalid Gaussian renderer/render data or renderer is shut down");
	if (!SettingsValid(settings))
		return SubmitError(first, "Invalid Gaussian render settings");
	// Subtracting in 64 bits keeps extreme rectangle corners from overflowing int before the range
	// test.
	const int64_t width = int64_t(rect.ex) - rect.sx, height = int64_t(rect.ey) - rect.sy;
	if (width < 1 || width > 65535 || height < 1 || height > 65535 || rect.sx < -32768 || rect.sx > 32767 ||
	    rect.sy < -32768 || rect.sy > 32767)
		return SubmitError(first, "Gaussian viewport is empty or outside BGFX limits");

	const ComputeCaps caps = GetComputeCaps();
	if (!caps.supported || !caps.rgba32f_vertex_sampling || caps.max_bindings < 5)
		return SubmitError(first, "Compute, RGBA32F vertex sampling or five compute bindings are unavailable");
	// A missing image-write capability is fatal only when the device's reporting is complete;
	// otherwise the submission goes on.
	if (!caps.rgba32f_image_write && caps.image_write_reporting_complete)
		return SubmitError(first, "RGBA32F image writes are unavailable");

	std::string message;
	TransformInfo camera;
	if (!splat_submit::ValidateTransform(view_state.view, camera, true, message))
		return SubmitError(first, "Invalid view matrix: " + message);
	const bool homogeneous_depth = bgfx::getCaps()->homogeneousDepth;
	if (!splat_submit::ValidateProjection(view_state.proj, homogeneous_depth, message))
		return SubmitError(first, message);
	const Vec3 eye = GetT(InverseFast(view_state.view));
	if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z))
		return SubmitError(first, "Camera position is non-finite");

	std::vector<InstanceWork> work;
	try {
		work.reserve(instances.size());
	} catch (const std::bad_alloc &) {
		return SubmitError(first, "Cannot allocate Gaussian instance descriptors");
	}
	uint64_t total = 0;
	for (const GaussianSplatInstance &instance : instances) {
		if (!IsValid(instance.model))
			return SubmitError(first, "Gaussian instance has an invalid/destroyed model");
		if (!std::isfinite(instance.opacity) || !(instance.opacity >= 0.f && instance.opacity <= 1.f))
			return SubmitError(first, "Gaussian instance opacity must be finite in [0,1]");
		InstanceWork item;
		item.instance = &instance;
		if (!splat_submit::ValidateTransform(instance.world, item.transform, false, message))
			return SubmitError(first, "Invalid Gaussian instance " + std::to_string(instance.id) + ": " + message);
		total += instance.model->count;
		// Checking after each addition keeps the running sum small and guarantees that the 32-bit
		// slots and the casts of total below lose nothing.
		if (total > settings.max_splats || total > kMaxSplats)
			return SubmitError(first, "Gaussian submission exceeds max_splats/" + std::to_string(kMaxSplats));
		work.push_back(item);
	}
	// Sorting by id makes slots and cache comparison independent of the caller's order, and puts
	// duplicates side by side for the next loop.
	std::stable_sort(work.begin(), work.end(),
	                 [](const InstanceWork &a, const InstanceWork &b) { return a.instance->id < b.instance->id; });
	for (size_t i = 1; i < work.size(); ++i)
		if (work[i].instance->id == work[i - 1].instance->id)
			return SubmitError(first, "Duplicate Gaussian instance id " + std::to_string(work[i].instance->id));
	// Running sum of counts: models of 100, 50 and 30 splats start at slots 0, 100 and 150, and
	// the total of 180 gives capacity 256.
	uint32_t slot = 0;
	for (InstanceWork &item : work) {
		item.first_slot = slot;
		slot += item.instance->model->count;
	}
	const uint32_t capacity = Capacity(uint32_t(total));

	uint64_t model_bytes = 0;
	try {
		std::vector<const GaussianSplatModelStorage *> models;
		models.reserve(work.size());
		for (const InstanceWork &item : work)
			models.push_back(item.instance->model.get());
		// Sorting the pointers lets unique drop repeats, so a model shared by several instances is
		// counted once.
		std::sort(models.begin(), models.end());
		models.erase(std::unique(models.begin(), models.end()), models.end());
		for (const GaussianSplatModelStorage *model : models)
			model_bytes += model->gpu_bytes;
	} catch (const std::bad_alloc &) {
		return SubmitError(first, "Cannot account Gaussian model GPU resources");
	}

	// In 32 bits: a sum in the 16-bit view type would wrap past 65535 and pass.
	const uint32_t sort_dispatches = capacity == 1 ? 0 : capacity <= 256 ? 1 : 24;
	// Compact mode needs one view for all dispatches and one for the draw. Otherwise each dispatch
	// has its own: two instances at capacity 512 need 2 + 24 + 3 = 29. The full number is required
	// even when a cache hit would use fewer.
	const uint32_t needed = settings.compact_views ? 2 : uint32_t(work.size()) + sort_dispatches + 3;
	if (uint64_t(first) + needed > std::min(settings.view_limit, caps.max_views))
		return SubmitError(first, "Gaussian submission exceeds the exclusive view limit");

	const uint32_t atlas_height = AtlasHeight(capacity);
	if (caps.max_texture_size < 512 || caps.max_texture_size < atlas_height)
		return SubmitError(first, "Gaussian attribute atlas exceeds device texture limits");

	GaussianSplatRenderDataStorage &data = *render_data;
	// The replacement is built before the old scratch is let go, so a failed allocation leaves the
	// render data as it was. A new scratch holds no results, hence cached is cleared with the
	// swap.
	if (!ScratchUsable(data.scratch, capacity)) {
		std::shared_ptr<GaussianScratch> scratch = CreateScratch(capacity);
		if (!scratch)
			return SubmitError(first, "Cannot allocate Gaussian persistent scratch resources");
		data.cached = false;
		data.scratch = std::move(scratch);
	}

	// Built after any scratch replacement because it keeps a reference to the scratch object.
	PassContext context{*renderer, *data.scratch, work, settings, view_state, eye, int(width), int(height),
	                    homogeneous_depth, uint32_t(total), capacity, first, first, 0, {}};
	const bool hit =
	    CacheHit(data, renderer.get(), view_state, int(width), int(height), settings, homogeneous_depth, work);
	if (!hit) {
		// Cleared before the retained list is touched, so any early return below forces the next
		// call to run the passes again.
		data.cached = false;
		try {
			data.retained.clear();
			data.retained.reserve(work.size());
			for (const InstanceWork &item : work)
				data.retained.push_back(*item.instance);
		} catch (const std::bad_alloc &) {
			data.retained.clear();
			return SubmitError(first, "Cannot retain Gaussian instances for submission");
		}
		data.renderer = renderer;
		if (!splat_submit::RunPasses(context)) {
			// Views the passes may already have used are not handed out again: next_view moves to
			// where they stopped, or past the shared compute view in compact mode.
			const uint16_t stopped = settings.compact_views ? uint16_t(first + 1) : context.view;
			next_view = stopped;
			return SubmitError(stopped, "Gaussian compute dispatch failed: " + context.failed_pass);
		}
		// The cache key is stored only after all passes succeeded, and cached is set last.
		data.view = view_state.view;
		data.proj = view_state.proj;
		data.width = int32_t(width);
		data.height = int32_t(height);
		data.max_sh_degree = settings.max_sh_degree;
		data.max_pixel_radius = settings.max_pixel_radius;
		data.compact_views = settings.compact_views;
		data.homogeneous_depth = homogeneous_depth;
		data.cached = true;
	}

	// Without compact views a cache hit leaves context.view at first, so the draw takes that view
	// directly. Compact mode draws on first + 1 either way.
	const uint16_t draw_view = settings.compact_views ? uint16_t(first + 1) : context.view;
	next_view = uint16_t(draw_view + 1);
	splat_submit::DrawSplats(draw_view, rect, target, context);

	GaussianSplatSubmitResult result;
	result.ok = true;
	result.message = "OK";
	result.draw_view = draw_view;
	result.count = uint32_t(total);
	// Zero on a cache hit, as no pass ran.
	result.dispatches = context.dispatches;
	result.gpu_bytes = data.scratch->gpu_bytes + model_bytes;
	result.max_pixel_radius = settings.max_pixel_radius;
	return result;
}

} // namespace qv
