// One frame of a scene of 100 lit spheres on a plane under a shadow-casting linear light, on OpenGL at
// 1280 x 720 with the engine's shaders: SubmitSceneToPipeline through the AAA pipeline (SSGI and SSR at half
// size) beside the plain forward form of the same scene. Each pass ends with the kit's frame and glFinish, so
// the GPU's work is in both figures. The render data allocates each pass, so every pass is printed; the
// ratio is what the AAA chain costs, with no target. Needs a display (Xvfb will do).
#include "bench/paired.h"

#include <bgfx/bgfx.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <deque>

#include "engine/forward/scene_forward_pipeline_aaa.h"
#include "engine/geometry/primitives.h"
#include "engine/render/material.h"
#include "engine/render/pipeline_program_file.h"
#include "engine/render/pipeline_program_variant.h"
#include "engine/render/render_init.h"
#include "engine/render/render_state.h"
#include "engine/render/model.h"
#include "foundation/assets.h"
#include "platform/glfw/window_system.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kPasses = 20;

} // namespace

int main(int argc, char **argv) {
	qv::WindowSystemInit();
	qv::Window *window =
	    qv::RenderInit(kWidth, kHeight, bgfx::RendererType::OpenGL, 0, bgfx::TextureFormat::Count, 0, nullptr);
	if (!window) {
		std::fprintf(stderr, "bench_aaa_frame: needs a display with OpenGL (run under xvfb-run)\n");
		qv::WindowSystemShutdown();
		return 1;
	}
	int status = 1;
	if (qv::AddAssetsFolder(QV_CORE_ASSETS)) {
		qv::PipelineResources resources;
		qv::ForwardPipeline pipeline = qv::CreateForwardPipeline(1024, true);
		const qv::ForwardPipelineAAAConfig config;
		qv::ForwardPipelineAAA aaa = qv::CreateForwardPipelineAAAFromAssets(
		    "core", config, bgfx::BackbufferRatio::Half, bgfx::BackbufferRatio::Half);
		const qv::PipelineProgramRef pbr = qv::LoadPipelineProgramRefFromAssets(
		    "core/shader/pbr.json", resources, qv::GetForwardPipelineInfo(), false);

		std::deque<qv::Material> materials;
		auto material = [&](const qv::Vec4 &base) -> qv::Material & {
			qv::Material &m = materials.emplace_back(qv::CreateMaterial(pbr));
			qv::SetMaterialValue(m, "uBaseOpacityColor", base);
			m.state = qv::ComputeRenderState(qv::BM_Opaque, qv::DT_Less, qv::FC_Clockwise, true, true, true, true, true);
			qv::UpdateMaterialPipelineProgramVariant(m, resources);
			return m;
		};
		const bgfx::VertexLayout layout = qv::VertexLayoutPosFloatNormUInt8();
		const qv::ModelRef sphere = resources.models.Add("sphere", qv::CreateSphereModel(layout, 0.4f, 16, 12));
		const qv::ModelRef ground = resources.models.Add("ground", qv::CreatePlaneModel(layout, 24, 24, 1, 1));

		qv::Scene scene;
		auto place = [&](qv::ModelRef model, const qv::Material &m, const qv::Vec3 &pos) {
			const qv::Node node = scene.CreateNode("object");
			scene.SetNodeTransform(node.ref, scene.CreateTransform(pos, {0, 0, 0}, {1, 1, 1}).ref);
			scene.SetNodeObject(node.ref, scene.CreateObject(model, {m}).ref);
		};
		place(ground, material({0.8f, 0.8f, 0.8f, 1}), {0, 0, 0});
		for (int i = 0; i < 100; ++i)
			place(sphere, material({0.2f + 0.008f * float(i), 0.5f, 1.f - 0.008f * float(i), 1}),
			      {float(i % 10) * 1.2f - 5.4f, 0.4f, float(i / 10) * 1.2f - 5.4f});
		const qv::Node sun = scene.CreateNode("sun");
		scene.SetNodeTransform(sun.ref, scene.CreateTransform({0, 0, 0}, {1.f, 0.6f, 0}, {1, 1, 1}).ref);
		scene.SetNodeLight(sun.ref, scene.CreateLinearLight({1, 1, 1}, 1, {1, 1, 1}, 1, 0, qv::LST_Map, 0.002f,
		                                                    {5, 15, 30, 60})
		                                .ref);
		const qv::Node eye = scene.CreateNode("camera");
		scene.SetNodeTransform(eye.ref, scene.CreateTransform({0, 8, -12}, {0.6f, 0, 0}, {1, 1, 1}).ref);
		scene.SetNodeCamera(eye.ref, scene.CreateCamera(0.1f, 100, 0.8f).ref);
		scene.SetCurrentCamera(eye);
		scene.Update(0);

		const qv::Rect<int> rect = {0, 0, kWidth, kHeight};
		int frame = 0;
		auto aaa_frame = [&] {
			uint16_t view_id = 0;
			qv::SceneForwardPipelinePassViewId views;
			qv::SubmitSceneToPipeline(view_id, scene, rect, true, pipeline, resources, views, aaa, config, frame++,
			                          BGFX_INVALID_HANDLE, "bench");
			bgfx::frame();
			glFinish();
		};
		auto forward_frame = [&] {
			uint16_t view_id = 0;
			qv::SceneForwardPipelinePassViewId views;
			qv::SubmitSceneToPipeline(view_id, scene, rect, true, pipeline, resources, views, BGFX_INVALID_HANDLE,
			                          "bench");
			bgfx::frame();
			glFinish();
		};

		if (qv::IsValid(aaa)) {
			// Untimed frames first: the program variants load and the kit's storage grows once.
			for (int i = 0; i < 3; ++i) {
				aaa_frame();
				forward_frame();
			}
			qv_bench::AddAllocatingPair("AAA frame / forward frame", 0, kPasses, aaa_frame, forward_frame);
			status = qv_bench::RunPairs(argc, argv);
		} else {
			std::fprintf(stderr, "bench_aaa_frame: the AAA pipeline did not load from the core data\n");
		}
		qv::DestroyForwardPipelineAAA(aaa);
		for (qv::Material &m : materials)
			qv::Destroy(m);
		qv::DestroyPipeline(pipeline);
		resources.DestroyAll();
		qv::RemoveAssetsFolder(QV_CORE_ASSETS);
	}
	qv::RenderShutdown();
	qv::DestroyWindow(window);
	qv::WindowSystemShutdown();
	return status;
}
