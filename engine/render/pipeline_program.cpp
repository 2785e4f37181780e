/*
 * Releases the kit handles a pipeline program holds and clears each list after its loop, so a
 * second Destroy releases nothing; default textures are left alone.
 */
#include "engine/render/pipeline_program.h"

#include "engine/render/kit_release.h"

namespace qv {

void Destroy(PipelineProgram &program) {
	program.features.clear();
	for (TextureUniform &u : program.texture_uniforms)
		ReleaseKitHandle(u.uniform);
	program.texture_uniforms.clear();
	for (Vec4Uniform &u : program.vec4_uniforms)
		ReleaseKitHandle(u.uniform);
	program.vec4_uniforms.clear();
	for (ProgramHandle &p : program.programs)
		ReleaseKitHandle(p.handle);
	program.programs.clear();
}

} // namespace qv
