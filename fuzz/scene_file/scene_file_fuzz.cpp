/*
 * Loads each input as a scene file into a fresh scene, with every load flag set, and collects the
 * scene afterwards even when the JSON library threw halfway.
 */
#include <cstdint>

#include "engine/render/json.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene_load.h"
#include "foundation/profiler.h"
#include "support/no_files.h"
#include "support/quiet_log.h"

using qv_test::kNoFiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool quiet = (qv_fuzz::SilenceLog(), true);
	(void)quiet;
	// Shared by all inputs of the process, unlike the scene and its load context, which start anew
	// each time.
	static qv::PipelineResources resources;
	static const qv::PipelineInfo pipeline;
	const qv::Data file(data, size);
	qv::Scene scene;
	qv::LoadSceneContext ctx;
	// The JSON document's failure road.
	try {
		qv::LoadScene(qv::g_data_reader, qv::DataReadHandle(file), "fuzz", scene, qv::g_data_reader, kNoFiles,
		              resources, pipeline, ctx, qv::LSSF_All);
	} catch (const nlohmann::json::exception &) {
	}
	scene.GarbageCollect();
	qv::EndProfilerFrame(); // the loaders' sections would otherwise pile up in one endless frame
	return 0;
}
