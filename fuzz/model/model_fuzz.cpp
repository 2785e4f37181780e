#include <bgfx/bgfx.h>

#include <cstdint>

#include "engine/render/model_file.h"
#include "foundation/log.h"

namespace {

bool StartKit() {
	bgfx::Init init;
	init.type = bgfx::RendererType::Noop;
	return bgfx::init(init);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool up = [] {
		qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
		return StartKit();
	}();
	if (!up)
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
