// The reader makes kit uniforms only while the engine's renderer is up, which needs a window: here it is not,
// so the fuzzer reaches every read and leaves the kit alone (the corruption table covers the uniforms).
#include <cstdint>

#include "engine/render/material_file.h"
#include "support/quiet_log.h"

namespace {

struct NoCaches final : qv::MaterialNameResolver {
	qv::PipelineProgramRef ResolveProgram(const std::string &) override { return {}; }
	qv::TextureRef ResolveTexture(const std::string &) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool quiet = (qv_fuzz::SilenceLog(), true);
	(void)quiet;
	const qv::Data record(data, size);
	qv::Material material;
	NoCaches names;
	qv::ReadMaterial(qv::g_data_reader, qv::DataReadHandle(record), material, names);
	return 0;
}
