// The input as MessagePack through the data entry, and the input parsed as JSON text through the document
// reader, each into an empty scene that is then saved and collected. The JSON library's exceptions are the
// readers' failure road and are caught here; anything else (another exception, a sanitizer report) is a finding.
#include <cstdint>

#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene_load.h"
#include "engine/scene/scene_load_json.h"
#include "foundation/profiler.h"
#include "support/no_files.h"
#include "support/noop_kit.h"

using qv_test::kNoFiles;

namespace {

template <typename Load> void IntoEmptyScene(Load &&load) {
	qv::PipelineResources resources;
	static const qv::PipelineInfo pipeline;
	qv::Scene scene;
	qv::LoadSceneContext ctx;
	try {
		load(scene, resources, pipeline, ctx);
	} catch (const nlohmann::json::exception &) {
	}
	qv::json saved;
	scene.Save_json(saved, resources, qv::LSSF_All);
	scene.GarbageCollect();
	qv::EndProfilerFrame(); // the loaders' sections would otherwise pile up in one endless frame
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool up = qv_fuzz::StartQuietNoopKit();
	(void)up;
	// Odd sizes only reserve what documents name, even sizes try to load it.
	const uint32_t flags = size % 2 ? qv::LSSF_All | qv::LSSF_DoNotLoadResources : qv::LSSF_All;
	const qv::Data input(data, size);
	IntoEmptyScene([&](qv::Scene &scene, qv::PipelineResources &resources, const qv::PipelineInfo &pipeline,
	                   qv::LoadSceneContext &ctx) {
		qv::LoadSceneJsonFromData(input, "fuzz", scene, qv::g_data_reader, kNoFiles, resources, pipeline, ctx, flags);
	});
	bool parsed;
	const qv::json text = qv::ParseJson(data, size, qv::JE_Text, &parsed);
	if (parsed)
		IntoEmptyScene([&](qv::Scene &scene, qv::PipelineResources &resources, const qv::PipelineInfo &pipeline,
		                   qv::LoadSceneContext &ctx) {
			scene.Load_json(text, "fuzz", qv::g_data_reader, kNoFiles, resources, pipeline, ctx, flags);
		});
	return 0;
}
