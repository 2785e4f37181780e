/*
 * Loads each input as a model file and destroys both buffers of every list it yields, because the
 * kit outlives the input and would keep them.
 */
#include <bgfx/bgfx.h>

#include <cstdint>

#include "engine/render/model_file.h"
#include "support/noop_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (!qv_fuzz::StartQuietNoopKit())
		return 0;
	const qv::Data file(data, size);
	qv::ModelInfo info;
	qv::Model model = qv::LoadModel(qv::g_data_reader, qv::DataReadHandle(file), "fuzz", &info, false);
	for (qv::DisplayList &list : model.lists) {
		bgfx::destroy(list.index_buffer);
		bgfx::destroy(list.vertex_buffer);
	}
	bgfx::frame(); // releases the memory and the slots of this input
	return 0;
}
