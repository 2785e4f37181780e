/*
 * Serves the input bytes as a file to the settings loader and traps when a refused load has
 * altered either of the two config fields it compares.
 */
#include <cstdint>

#include "engine/forward/forward_pipeline_aaa.h"
#include "support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	qv_test::ServeBytes(data, size);
	qv::ForwardPipelineAAAConfig config;
	const qv::ForwardPipelineAAAConfig before = config;
	if (!qv::LoadForwardPipelineAAAConfig(qv::g_data_reader, qv_test::kServedBytes, "fuzz.json", config) &&
	    (config.gamma != before.gamma || config.compositing_params3.w != before.compositing_params3.w))
		__builtin_trap(); // a refused document changes nothing
	return 0;
}
