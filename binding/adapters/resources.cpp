/*
 * Sits between script calls and the engine's resource functions, mostly by forwarding with the
 * trailing arguments already chosen. The part with logic of its own is the update path:
 * UpdateTexture, UpdateModel and UpdateProgram go through one template, which picks a
 * shares_kit_objects overload by resource type and decides whether the cache receives the caller's
 * value or its own entry. The remaining functions keep no state between calls.
 */
#include "binding/adapters/resources.h"

#include "engine/render/kit_release.h"
#include "engine/render/pipeline_program_file.h"
#include "engine/render/program.h"
#include "engine/render/resource_meta.h"

namespace qv::bind {

namespace {

// The validity test matters because invalid bgfx handles all carry the same index: two empty
// textures would otherwise count as one. Testing a alone is enough, since equal indices make b
// valid too.
bool shares_kit_objects(const Texture &a, const Texture &b) {
	return bgfx::isValid(a.handle) && a.handle.idx == b.handle.idx;
}

// One buffer in common between any two lists is enough. Index buffers are compared only with index
// buffers and vertex with vertex, because bgfx numbers each kind separately: index buffer 3 and
// vertex buffer 3 are unrelated. A model without lists shares nothing.
bool shares_kit_objects(const Model &a, const Model &b) {
	for (const DisplayList &x : a.lists)
		for (const DisplayList &y : b.lists)
			if ((bgfx::isValid(x.index_buffer) && x.index_buffer.idx == y.index_buffer.idx) ||
			    (bgfx::isValid(x.vertex_buffer) && x.vertex_buffer.idx == y.vertex_buffer.idx))
				return true;
	return false;
}

// Uniforms are counted per name by the kit, so two programs read from one file hold the same uniform handles
// each with a reference of its own: only the variant programs tell a copy from another load.
bool shares_kit_objects(const PipelineProgram &a, const PipelineProgram &b) {
	// Variants are matched across positions, so programs {4, 7} and {7, 9} match on 7, and invalid
	// variants never match.
	for (const ProgramHandle &x : a.programs)
		for (const ProgramHandle &y : b.programs)
			if (bgfx::isValid(x.handle) && x.handle.idx == y.handle.idx)
				return true;
	return false;
}

template <typename T, typename R> void update(ResourceCache<T> &cache, const R &ref, const T &value) {
	// Held by reference, not copied, so that Update below can be handed the entry itself.
	const T &stored = cache.Get(ref);
	// Both branches are const lvalues of T, so the conditional makes no temporary and Update sees
	// the entry's own address when stored is chosen. With a ref that is not valid, the value
	// passes through unchanged.
	cache.Update(ref, cache.IsValid(ref) && shares_kit_objects(value, stored) ? stored : value);
}

} // namespace

void UpdateTexture(PipelineResources &res, const TextureRef &ref, const Texture &tex) { update(res.textures, ref, tex); }
void UpdateModel(PipelineResources &res, const ModelRef &ref, const Model &mdl) { update(res.models, ref, mdl); }
void UpdateProgram(PipelineResources &res, const PipelineProgramRef &ref, const PipelineProgram &prg) {
	update(res.programs, ref, prg);
}

bgfx::TextureInfo GetTextureInfo(const PipelineResources &res, const TextureRef &ref) {
	// Looks only in texture_infos and does not ask the texture cache about ref.
	const auto found = res.texture_infos.find(ref.ref);
	return found == res.texture_infos.end() ? bgfx::TextureInfo{} : found->second;
}

// The qv:: prefix is needed: a plain name would find this namespace's forms, which take no flag.
bgfx::ProgramHandle LoadProgramFromFile(const char *path) { return qv::LoadProgramFromFile(path, false); }
bgfx::ProgramHandle LoadProgramFromFile(const char *vertex_shader_path, const char *fragment_shader_path) {
	return qv::LoadProgramFromFile(vertex_shader_path, fragment_shader_path, false);
}
bgfx::ProgramHandle LoadProgramFromAssets(const char *name) { return qv::LoadProgramFromAssets(name, false); }
bgfx::ProgramHandle LoadProgramFromAssets(const char *vertex_shader_name, const char *fragment_shader_name) {
	return qv::LoadProgramFromAssets(vertex_shader_name, fragment_shader_name, false);
}

void DestroyProgram(bgfx::ProgramHandle handle) { ReleaseKitHandle(handle); }

uint64_t LoadTextureFlagsFromFile(const std::string &path) { return qv::LoadTextureFlagsFromFile(path, false); }
uint64_t LoadTextureFlagsFromAssets(const std::string &name) { return qv::LoadTextureFlagsFromAssets(name, false); }

PipelineProgram LoadPipelineProgramFromFile(const char *path, PipelineResources &resources,
                                            const PipelineInfo &pipeline) {
	return qv::LoadPipelineProgramFromFile(path, resources, pipeline, false);
}
PipelineProgram LoadPipelineProgramFromAssets(const char *name, PipelineResources &resources,
                                              const PipelineInfo &pipeline) {
	return qv::LoadPipelineProgramFromAssets(name, resources, pipeline, false);
}
// Returns a reference of the kind GetProgram and UpdateProgram take, where the two loaders above
// return the program by value.
PipelineProgramRef LoadPipelineProgramRefFromFile(const char *path, PipelineResources &resources,
                                                  const PipelineInfo &pipeline) {
	return qv::LoadPipelineProgramRefFromFile(path, resources, pipeline, false);
}
PipelineProgramRef LoadPipelineProgramRefFromAssets(const char *name, PipelineResources &resources,
                                                    const PipelineInfo &pipeline) {
	return qv::LoadPipelineProgramRefFromAssets(name, resources, pipeline, false);
}

ViewState ComputeOrthographicViewState(const Mat4 &world, float size, float znear, float zfar,
                                       const tVec2<float> &aspect_ratio) {
	return qv::ComputeOrthographicViewState(world, size, znear, zfar, aspect_ratio, {0.f, 0.f});
}
ViewState ComputePerspectiveViewState(const Mat4 &world, float fov, float znear, float zfar,
                                      const tVec2<float> &aspect_ratio) {
	// The perspective form takes two trailing pairs where the orthographic one takes a single
	// pair; all are zero here.
	return qv::ComputePerspectiveViewState(world, fov, znear, zfar, aspect_ratio, {0.f, 0.f}, {0.f, 0.f});
}

} // namespace qv::bind
