// Compiled shader files as the kit reads them for createShader.
#include "platform/kit/src/front_end/shader_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size > UINT32_MAX)
		return 0;
	for (bool compute : {false, true}) {
		qv::kit::ShaderDesc desc;
		const char *why = nullptr;
		qv::kit::parse_shader_file(data, uint32_t(size), compute, desc, why);
	}
	return 0;
}
