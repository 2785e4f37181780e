// One submission of 100,000 splats on the Noop back end with the engine's splat programs: a cache miss (the
// compute passes and the draw, the instance's opacity alternating so every pass computes again) and a cache
// hit (the draw alone), each beside the kit calls of the draw by themselves: the view set-up and the seven
// list submits with the same uniforms and textures. What the ratios show is what the checks, the view plan
// and the cache test add. Submission allocates, so every pass is reported. No target: the ratios are printed.
#include "bench/paired.h"

#include <bgfx/bgfx.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/compute/compute.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/render_init.h"
#include "engine/render/uniform_set.h"
#include "engine/splat/gaussian_splat.h"
#include "engine/splat/gaussian_splat_internal.h"
#include "engine/splat/gaussian_splat_render.h"
#include "foundation/assets.h"
#include "foundation/math/projection.h"
#include "platform/glfw/window_system.h"

namespace {

constexpr uint32_t kSplats = 100000, kQuadsPerList = 0x4000;
constexpr int kWidth = 1280, kHeight = 720, kPasses = 30;

qv::GaussianSplatModel MakeModel() {
	qv::GaussianSplatData d;
	d.count = d.source_count = kSplats;
	d.base.assign(size_t(kSplats) * 16, 0.f);
	qv::splat_internal::BoundsBox box;
	uint32_t state = 12345;
	auto next = [&](float lo, float hi) {
		state = state * 1664525u + 1013904223u;
		return lo + (hi - lo) * float(state >> 8) / 16777216.f;
	};
	for (uint32_t i = 0; i < kSplats; ++i) {
		const float position[3] = {next(-5, 5), next(-3, 3), next(2, 20)};
		const float scale[3] = {next(0.01f, 0.1f), next(0.01f, 0.1f), next(0.01f, 0.1f)};
		const float rotation[4] = {1, 0, 0, 0};
		const float dc[3] = {next(-1, 1), next(-1, 1), next(-1, 1)};
		qv::splat_internal::StoreBaseRecord(&d.base[size_t(i) * 16], position, next(0.1f, 1), scale, rotation, dc);
		box.Add(position[0], position[1], position[2]);
	}
	d.bounds_min = box.min;
	d.bounds_max = box.max;
	qv::Data bytes;
	std::string error;
	if (!qv::WriteGaussianSplatData(d, bytes, &error)) {
		std::fprintf(stderr, "bench_splat_submit: %s\n", error.c_str());
		return {};
	}
	qv::GaussianSplatLoadResult r = qv::LoadGaussianSplatModelFromData(bytes);
	if (!r.ok)
		std::fprintf(stderr, "bench_splat_submit: %s\n", r.message.c_str());
	return r.model;
}

} // namespace

int main(int argc, char **argv) {
	qv::WindowSystemInit();
	qv::Window *window =
	    qv::RenderInit(kWidth, kHeight, bgfx::RendererType::Noop, 0, bgfx::TextureFormat::Count, 0, nullptr);
	if (!window) {
		std::fprintf(stderr, "bench_splat_submit: needs a display (run under xvfb-run)\n");
		qv::WindowSystemShutdown();
		return 1;
	}
	int status = 1;
	if (qv::AddAssetsFolder(QV_CORE_ASSETS)) {
		qv::GaussianSplatRenderer renderer = qv::CreateGaussianSplatRendererFromAssets("core/shader/gsplat");
		qv::GaussianSplatRenderData render_data = qv::CreateGaussianSplatRenderData();
		qv::GaussianSplatModel model = MakeModel();
		const qv::Rect<int> rect = {0, 0, kWidth, kHeight};
		qv::ViewState camera;
		camera.view = qv::Mat4::Identity;
		camera.proj = qv::ComputePerspectiveProjectionMatrix(0.1f, 100.f, 1.f, qv::ComputeAspectRatioX(kWidth, kHeight));
		std::vector<qv::GaussianSplatInstance> instances = {
		    qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 0, 1.f)};

		bool failed = false;
		auto submit = [&] {
			uint16_t view = 0;
			const qv::GaussianSplatSubmitResult r =
			    qv::SubmitGaussianSplats(view, rect, camera, instances, renderer, render_data);
			failed |= !r.ok;
		};
		auto miss = [&] {
			instances[0].opacity = instances[0].opacity == 1.f ? 0.5f : 1.f;
			submit();
		};

		// The draw as the kit sees it, on the scratch the engine made.
		auto draw_alone = [&] {
			const qv::GaussianScratch &s = *render_data->scratch;
			const bgfx::ViewId view = 1;
			bgfx::setViewRect(view, 0, 0, kWidth, kHeight);
			bgfx::setViewTransform(view, qv::to_bgfx(camera.view).data(), qv::to_bgfx(camera.proj).data());
			bgfx::setViewFrameBuffer(view, BGFX_INVALID_HANDLE);
			bgfx::setViewMode(view, bgfx::ViewMode::Sequential);
			bgfx::setViewClear(view, BGFX_CLEAR_NONE, 0x000000ff, 1.f, 0);
			const std::vector<qv::UniformSetValue> values = {qv::MakeUniformSetValue(
			    "u_counts", qv::Vec4(float(kSplats), float(s.capacity), float(s.atlas_width), float(s.atlas_height)))};
			const std::vector<qv::UniformSetTexture> textures = {qv::MakeUniformSetTexture("s_center", s.center, 0),
			                                                     qv::MakeUniformSetTexture("s_basis", s.basis, 1),
			                                                     qv::MakeUniformSetTexture("s_color", s.color, 2)};
			qv::RenderState state = qv::ComputePremultipliedRenderState();
			state.state |= BGFX_STATE_DEPTH_TEST_LESS;
			const std::array<float, 16> identity = qv::to_bgfx(qv::Mat4::Identity);
			uint32_t remaining = kSplats;
			for (size_t i = 0; remaining > 0 && i < s.quads.lists.size(); ++i) {
				const uint32_t n = std::min(remaining, kQuadsPerList);
				remaining -= n;
				bgfx::setTransform(identity.data(), 1);
				qv::SetUniforms(values, textures);
				bgfx::setIndexBuffer(s.quads.lists[i].index_buffer, 0, 6 * n);
				bgfx::setVertexBuffer(0, s.quads.lists[i].vertex_buffer, 0, 4 * n);
				bgfx::setState(state.state, state.rgba);
				bgfx::submit(view, renderer->draw, 0, BGFX_DISCARD_ALL);
			}
		};

		if (qv::IsValid(renderer) && qv::IsValid(model)) {
			// One untimed frame first: the scratch and the kit's frame storage grow to their size once.
			submit();
			bgfx::frame();
			draw_alone();
			bgfx::frame();
			qv_bench::AddAllocatingPair("splats 100k miss / draw", 0, kPasses, miss, draw_alone, [] { bgfx::frame(); });
			qv_bench::AddAllocatingPair("splats 100k hit / draw", 0, kPasses, submit, draw_alone, [] { bgfx::frame(); });
			status = qv_bench::RunPairs(argc, argv);
			bgfx::frame();
			if (failed) {
				std::fprintf(stderr, "bench_splat_submit: a submission failed\n");
				status = 1;
			}
		} else {
			std::fprintf(stderr, "bench_splat_submit: the splat renderer or the model did not load\n");
		}
		qv::RemoveAssetsFolder(QV_CORE_ASSETS);
	}
	qv::RenderShutdown();
	qv::DestroyWindow(window);
	qv::WindowSystemShutdown();
	return status;
}
