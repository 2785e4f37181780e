#include <cstdint>

#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene_load_binary.h"
#include "foundation/profiler.h"
#include "support/no_files.h"
#include "support/noop_kit.h"

namespace {

// Bits 0 to 3: the sections the reader chooses among; bits 4 to 7: the options it tests.
uint32_t LoadFlags(uint8_t byte) {
	return (byte & 0x0f) | (byte & 0x10 ? qv::LSSF_QueueTextureLoads : 0) |
	       (byte & 0x20 ? qv::LSSF_DoNotLoadResources : 0) | (byte & 0x40 ? qv::LSSF_QueueModelLoads : 0) |
	       (byte & 0x80 ? qv::LSSF_FreezeMatrixToTransformOnSave : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size == 0 || !qv_fuzz::StartQuietNoopKit())
		return 0;
	static const qv::PipelineInfo pipeline;
	const qv::Data file(data + 1, size - 1);
	qv::PipelineResources resources;
	qv::Scene scene;
	qv::LoadSceneContext ctx;
	qv::LoadSceneBinaryFromData(file, "fuzz", scene, qv::g_data_reader, qv_test::kNoFiles, resources, pipeline, ctx,
	                            LoadFlags(data[0]), false);
	// What any input made is a scene like another: it updates, saves and collects.
	scene.Update(0);
	qv::Data saved;
	qv::SaveSceneBinaryToData(saved, scene, resources, qv::LSSF_All, false);
	scene.GarbageCollect();
	qv::EndProfilerFrame();
	bgfx::frame();
	return 0;
}
