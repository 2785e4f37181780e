// Gaussian splats on the GPU: models uploaded from the splat container into compute buffers, the renderer
// that owns the splat programs, the per-view render data that keeps scratch resources and a result cache
// between frames, and the instance that places a model in the world.
//
// Handles share their storage; copies see the same object. Renderer shutdown kills every storage still alive,
// whoever holds it: after it nothing made before is valid again. Rendering thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/compute/compute.h"
#include "engine/render/model.h"
#include "engine/render/texture.h"
#include "engine/render/view_state.h"
#include "foundation/data.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector.h"

namespace qv {

struct GaussianSplatModelStorage {
	ComputeBuffer base; // CBT_Float4, 4 records per splat, the container's base layout
	ComputeBuffer sh;   // CBT_Float4, one record per extra SH coefficient per splat; empty at degree 0
	uint32_t count = 0;
	uint32_t source_count = 0;
	uint32_t sh_degree = 0;
	Vec3 bounds_min{0.f, 0.f, 0.f};
	Vec3 bounds_max{0.f, 0.f, 0.f};
	uint64_t gpu_bytes = 0; // both buffers
	bool antialiased = false;
	bool live = false;

	GaussianSplatModelStorage() = default;
	GaussianSplatModelStorage(const GaussianSplatModelStorage &) = delete;
	GaussianSplatModelStorage &operator=(const GaussianSplatModelStorage &) = delete;
	~GaussianSplatModelStorage();
};

struct GaussianSplatRendererStorage {
	bgfx::ProgramHandle project = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle radix_histogram = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle radix_prefix = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle radix_scatter = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle sort_local = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle gather = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle clear = BGFX_INVALID_HANDLE;
	bgfx::ProgramHandle draw = BGFX_INVALID_HANDLE;
	ComputeBuffer zero_sh; // one zero record, bound where no SH term is evaluated
	bool live = false;

	GaussianSplatRendererStorage() = default;
	GaussianSplatRendererStorage(const GaussianSplatRendererStorage &) = delete;
	GaussianSplatRendererStorage &operator=(const GaussianSplatRendererStorage &) = delete;
	~GaussianSplatRendererStorage();
};

// The GPU workspace of one render data; it never shrinks. Its GPU objects go with its last reference.
struct GaussianScratch {
	ComputeBuffer projected; // 3 records per slot
	ComputeBuffer keys_a, keys_b;
	ComputeBuffer histogram, prefix; // only above 256 slots
	Texture center, basis, color;    // the attribute atlas
	Model quads;
	uint32_t capacity = 0; // a power of two
	uint32_t atlas_width = 512;
	uint32_t atlas_height = 8;
	uint64_t gpu_bytes = 0;

	GaussianScratch() = default;
	GaussianScratch(const GaussianScratch &) = delete;
	GaussianScratch &operator=(const GaussianScratch &) = delete;
	~GaussianScratch();
};

using GaussianSplatModel = std::shared_ptr<GaussianSplatModelStorage>;
using GaussianSplatRenderer = std::shared_ptr<GaussianSplatRendererStorage>;

struct GaussianSplatInstance {
	GaussianSplatModel model;
	Mat4 world = Mat4::Identity; // rigid with a positive uniform scale
	uint32_t id = 0;             // unique within one submission
	float opacity = 1.f;         // finite, 0 to 1
};

struct GaussianSplatRenderDataStorage {
	std::shared_ptr<GaussianScratch> scratch;
	std::vector<GaussianSplatInstance> retained; // the instances of the last issued compute, in id order
	// The last completed compute.
	Mat4 view = Mat4::Zero;
	Mat44 proj = Mat44::Zero;
	int32_t width = 0;
	int32_t height = 0;
	uint32_t max_sh_degree = 0;
	float max_pixel_radius = 0.f;
	bool compact_views = true;
	bool homogeneous_depth = false;
	bool cached = false; // the scratch holds the results of that compute
	GaussianSplatRenderer renderer;
	bool live = true;

	GaussianSplatRenderDataStorage() = default;
	GaussianSplatRenderDataStorage(const GaussianSplatRenderDataStorage &) = delete;
	GaussianSplatRenderDataStorage &operator=(const GaussianSplatRenderDataStorage &) = delete;
	~GaussianSplatRenderDataStorage();
};

using GaussianSplatRenderData = std::shared_ptr<GaussianSplatRenderDataStorage>;

struct GaussianSplatLoadOptions {
	uint32_t max_file_bytes = 0x20000000; // the byte budget of one load
};

struct GaussianSplatLoadResult {
	bool ok = false;
	std::string message;
	GaussianSplatModel model; // empty on failure
};

GaussianSplatInstance MakeGaussianSplatInstance(const GaussianSplatModel &model, const Mat4 &world, uint32_t id,
                                                float opacity);

// Failures come back in the result, never in the log.
GaussianSplatLoadResult LoadGaussianSplatModelFromFile(const char *path, const GaussianSplatLoadOptions &options = {});
GaussianSplatLoadResult LoadGaussianSplatModelFromAssets(const char *path,
                                                         const GaussianSplatLoadOptions &options = {});
GaussianSplatLoadResult LoadGaussianSplatModelFromData(const Data &data, const GaussianSplatLoadOptions &options = {});

// The seven compute programs "<name>.sc" and the draw program "splat" under the root (bare names when it is
// empty). Empty when any of them is missing; the program loaders log which.
GaussianSplatRenderer CreateGaussianSplatRendererFromFile(const char *shader_root);
GaussianSplatRenderer CreateGaussianSplatRendererFromAssets(const char *shader_root);

// No GPU object yet: the first submission makes the scratch.
GaussianSplatRenderData CreateGaussianSplatRenderData();

bool IsValid(const GaussianSplatModel &model);
bool IsValid(const GaussianSplatRenderer &renderer);
bool IsValid(const GaussianSplatRenderData &render_data);

// 0, the zero vector or false for an invalid model.
uint32_t GetGaussianSplatCount(const GaussianSplatModel &model);
uint32_t GetGaussianSplatSourceCount(const GaussianSplatModel &model);
uint32_t GetGaussianSplatSHDegree(const GaussianSplatModel &model);
Vec3 GetGaussianSplatBoundsMin(const GaussianSplatModel &model);
Vec3 GetGaussianSplatBoundsMax(const GaussianSplatModel &model);
bool IsGaussianSplatAntialiased(const GaussianSplatModel &model);

// Every copy, and every instance holding it, becomes invalid; the storage lives on while referred to.
void DestroyGaussianSplatModel(GaussianSplatModel &model);
void DestroyGaussianSplatRenderer(GaussianSplatRenderer &renderer);
void DestroyGaussianSplatRenderData(GaussianSplatRenderData &render_data);

struct GaussianSplatRenderSettings {
	uint32_t max_sh_degree = 3;   // 0 to 3
	uint32_t view_limit = 256;    // the call uses view ids below min(this, the kit's view count)
	uint32_t max_splats = 0x200000; // 1 to 0x200000
	bool depth_test = true;       // less-than; depth is never written
	bool compact_views = true;    // every compute pass on one view
	float max_pixel_radius = 256.f; // finite, above 0
};

// On failure every number is zero but draw_view.
struct GaussianSplatSubmitResult {
	bool ok = false;
	std::string message;
	uint16_t draw_view = 0;
	uint32_t count = 0;      // splats drawn
	uint32_t dispatches = 0; // 0 when drawn from the cache
	uint64_t gpu_bytes = 0;  // scratch plus each distinct model
	float max_pixel_radius = 0.f;
};

// Draws the instances into the viewport, computing again only when something that changes the result did.
// next_view: the first view to use; after success the draw view + 1, after a failed dispatch the view it
// stopped at, else unchanged. Failures come back in the result; nothing is logged from here.
GaussianSplatSubmitResult SubmitGaussianSplats(uint16_t &next_view, const Rect<int> &rect, const ViewState &view_state,
                                               const std::vector<GaussianSplatInstance> &instances,
                                               GaussianSplatRenderer &renderer, GaussianSplatRenderData &render_data,
                                               const GaussianSplatRenderSettings &settings = {},
                                               bgfx::FrameBufferHandle target = BGFX_INVALID_HANDLE);

} // namespace qv
