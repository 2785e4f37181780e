// A scene of 10,000 objects (100 models placed 100 times each, one material per object, half of them behind
// the camera) submitted with SubmitSceneToPipeline on the Noop back end, beside the same frame made with the
// scene's display lists, CullModelDisplayLists and DrawModelDisplayLists directly: the two pass views, the
// culled opaque lists drawn with the pipeline's uniforms. The scene has a linear light without a shadow map.
// The render data allocates each pass, so every pass is reported; the frame taking a pass's draws runs untimed.
#include "bench/noop_kit.h"
#include "bench/paired.h"

#include <bgfx/bgfx.h>

#include <string>
#include <vector>

#include "engine/forward/scene_forward_pipeline.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/model_display_list.h"
#include "foundation/math/projection.h"

namespace {

constexpr int kModels = 100, kPlacements = 100, kPasses = 30;

} // namespace

int main(int argc, char **argv) {
	if (!qv_bench::StartNoopKit(1280, 720))
		return 1;
	int status = 0;
	{
		qv::PipelineResources resources;
		qv::ForwardPipeline pipeline = qv::CreateForwardPipeline(1024, true);

		// One program for every configuration of the forward pipeline.
		qv::PipelineProgram program;
		program.pipeline = qv::GetForwardPipelineInfo();
		for (size_t c = 0; c < program.pipeline.configs.size(); ++c)
			program.programs.push_back({qv_bench::MakeEmptyProgram(), true});
		qv::Material material;
		material.program = resources.programs.Add("bench.json", std::move(program));
		material.state = qv::ComputeRenderState(qv::BM_Opaque, true, true, true, true, true);

		qv::Scene scene;
		std::vector<qv::ModelRef> models;
		for (int m = 0; m < kModels; ++m)
			models.push_back(resources.models.Add(("quad" + std::to_string(m)).c_str(), qv_bench::MakeQuadModel()));
		for (int m = 0; m < kModels; ++m)
			for (int p = 0; p < kPlacements; ++p) {
				// Odd placements behind the camera, which looks along +Z from the origin.
				const float z = (p & 1) ? -20.f - float(p) : 20.f + float(p);
				const qv::Node node = scene.CreateNode("object");
				scene.SetNodeTransform(node.ref,
				                       scene.CreateTransform({float(m % 10) - 5, float(m / 10) - 5, z}, {0, 0, 0},
				                                             {1, 1, 1})
				                           .ref);
				scene.SetNodeObject(node.ref, scene.CreateObject(models[size_t(m)], {material}).ref);
			}
		const qv::Node sun = scene.CreateNode("sun");
		scene.SetNodeTransform(sun.ref, scene.CreateTransform({0, 0, 0}, {1.2f, 0, 0}, {1, 1, 1}).ref);
		scene.SetNodeLight(sun.ref,
		                   scene.CreateLinearLight({1, 1, 1}, 1, {1, 1, 1}, 1, 0, qv::LST_None, 0, {10, 50, 100, 500})
		                       .ref);
		scene.Update(0);

		const qv::Rect<int> rect = {0, 0, 1280, 720};
		const qv::ViewState view_state = qv::ComputePerspectiveViewState(
		    qv::Mat4::Identity, 1.f, 0.1f, 1000, qv::ComputeAspectRatioX(1280, 720), {0, 0}, {0, 0});

		auto engine = [&] {
			uint16_t view_id = 0;
			qv::SceneForwardPipelinePassViewId views;
			qv::SubmitSceneToPipeline(view_id, scene, rect, view_state, pipeline, resources, views,
			                          BGFX_INVALID_HANDLE, "bench");
		};

		// The baseline knows there are no shadows and nothing transparent; its uniforms are the pipeline's,
		// updated for the same light.
		std::vector<qv::ForwardPipelineLight> lights;
		qv::GetSceneForwardPipelineLights(scene, lights);
		const qv::ForwardPipelineLights slots = qv::PrepareForwardPipelineLights(lights);
		auto baseline = [&] {
			std::vector<qv::ModelDisplayList> opaque, transparent;
			std::vector<qv::SkinnedModelDisplayList> skinned_opaque, skinned_transparent;
			scene.GetModelDisplayLists(opaque, transparent, skinned_opaque, skinned_transparent, resources);
			qv::CullModelDisplayLists(view_state.frustum, opaque, scene.GetWorldMatrices(), resources);
			qv::UpdateForwardPipeline(pipeline, {}, scene.environment.ambient, slots, {}, {1280, 720});
			for (bgfx::ViewId id : {bgfx::ViewId(0), bgfx::ViewId(1)}) {
				bgfx::touch(id);
				bgfx::setViewRect(id, 0, 0, 1280, 720);
				bgfx::setViewClear(id, id == 0 ? BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH : BGFX_CLEAR_NONE, 0x000000FF);
				bgfx::setViewTransform(id, qv::to_bgfx(view_state.view).data(), qv::to_bgfx(view_state.proj).data());
			}
			qv::DrawModelDisplayLists(0, opaque, 1, pipeline.uniform_values, pipeline.uniform_textures,
			                          scene.GetWorldMatrices(), resources);
		};

		// One untimed frame of each first: the kit's frame storage grows to its size once.
		engine();
		bgfx::frame();
		baseline();
		bgfx::frame();
		qv_bench::AddAllocatingPair("SubmitSceneToPipeline 10k / direct", 1.25, kPasses, engine, baseline,
		                            [] { bgfx::frame(); });
		status = qv_bench::RunPairs(argc, argv);
		bgfx::frame();
		qv::DestroyPipeline(pipeline);
		resources.DestroyAll();
	}
	bgfx::shutdown();
	return status;
}
