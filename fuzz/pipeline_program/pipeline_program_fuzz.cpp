#include <bgfx/bgfx.h>

#include <cstdint>

#include "engine/render/pipeline_program_file.h"
#include "support/memory_file.h"
#include "support/noop_kit.h"

namespace {

// The kit was started here, not by the engine, so the engine's destroy calls leave its objects alone.
template <typename Handle> void Release(Handle handle) {
	if (bgfx::isValid(handle))
		bgfx::destroy(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (!qv_fuzz::StartQuietNoopKit())
		return 0;
	// Every name opens the input: the program file, a sampler's texture and its sidecar alike.
	qv_test::ServeBytes(data, size);
	qv::PipelineResources resources;
	qv::PipelineProgram program = qv::LoadPipelineProgram(qv::g_data_reader, qv_test::kServedBytes, "fuzz.json",
	                                                      resources, {"fuzz", {{}, {}}}, false);
	for (const qv::TextureUniform &u : program.texture_uniforms)
		Release(u.uniform);
	for (const qv::Vec4Uniform &u : program.vec4_uniforms)
		Release(u.uniform);
	for (uint32_t i = resources.textures.list.first_used(); i != resources.textures.list.invalid_index;
	     i = resources.textures.list.next_used(i))
		Release(resources.textures.list[i].value.handle);
	bgfx::frame(); // releases the memory and the slots of this input
	return 0;
}
