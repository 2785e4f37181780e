// Materials loaded from their stored forms with their program and textures resolved through the caches, the
// material file, and the material cache.
#include "engine/render/material_file.h"

#include "engine/render/pipeline_program_file.h"
#include "engine/render/pipeline_program_variant.h"
#include "engine/render/read_stream.h"
#include "engine/render/resource_load_queue.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

namespace qv {

namespace {

// Turns the names met while reading a material into references in the resource caches. It holds
// references to the caller's objects, so it must not outlive the LoadMaterial call that creates it
// on its stack.
struct CacheResolver final : MaterialNameResolver {
	const Reader &reader;
	const ReadProvider &provider;
	PipelineResources &resources;
	const PipelineInfo &pipeline;
	bool queue_texture_loads, do_not_load_resources, silent;

	CacheResolver(const Reader &reader, const ReadProvider &provider, PipelineResources &resources,
	              const PipelineInfo &pipeline, bool queue_texture_loads, bool do_not_load_resources, bool silent)
	    : reader(reader), provider(provider), resources(resources), pipeline(pipeline),
	      queue_texture_loads(queue_texture_loads), do_not_load_resources(do_not_load_resources), silent(silent) {}

	PipelineProgramRef ResolveProgram(const std::string &name) override {
		// An empty program is added under the name instead of being read, so the material still
		// holds a reference whose name SaveMaterial can look up.
		if (do_not_load_resources)
			return resources.programs.Add(name.c_str(), PipelineProgram{});
		return LoadPipelineProgramRef(reader, provider, name.c_str(), resources, pipeline, silent);
	}

	TextureRef ResolveTexture(const std::string &name) override {
		// Both switches are handed on; the choice between skipping, queueing and loading at once
		// is made there.
		return SkipLoadOrQueueTextureLoad(reader, provider, name.c_str(), resources, queue_texture_loads,
		                                  do_not_load_resources, silent);
	}
};

} // namespace

Material LoadMaterial(const json &j, const Reader &reader, const ReadProvider &provider, PipelineResources &resources,
                      const PipelineInfo &pipeline, bool queue_texture_loads, bool do_not_load_resources, bool silent) {
	CacheResolver resolver(reader, provider, resources, pipeline, queue_texture_loads, do_not_load_resources, silent);
	Material material;
	ReadMaterial(j, material, resolver, silent);
	// Runs after ReadMaterial because the variant belongs to the resolved program; drawing uses it
	// to pick the shader slot.
	UpdateMaterialPipelineProgramVariant(material, resources);
	return material;
}

// ir and h supply the record itself, while resource_reader and resource_provider supply the
// program and textures it names; the two may be different sources.
Material LoadMaterial(const Reader &ir, const Handle &h, const Reader &resource_reader,
                      const ReadProvider &resource_provider, PipelineResources &resources, const PipelineInfo &pipeline,
                      bool queue_texture_loads, bool do_not_load_resources, bool silent, bool *read_whole) {
	ProfilerPerfSection section("LoadMaterial");
	CacheResolver resolver(resource_reader, resource_provider, resources, pipeline, queue_texture_loads,
	                       do_not_load_resources, silent);
	Material material;
	// False means the handle was invalid or the record ended early. The material is returned all
	// the same, with what was read up to that point and a resolved program, so a caller that cares
	// must pass read_whole.
	const bool whole = ReadMaterial(ir, h, material, resolver);
	if (read_whole)
		*read_whole = whole;
	UpdateMaterialPipelineProgramVariant(material, resources);
	return material;
}

Material LoadMaterialFromFile(const char *path, PipelineResources &resources, const PipelineInfo &pipeline,
                              bool queue_texture_loads, bool do_not_load_resources, bool silent) {
	// A file that does not open is not an error here: ReadMaterial sees the invalid handle and
	// resolves an empty program name. This function does not ask for read_whole, so its caller
	// cannot tell the difference.
	const OpenedHandle file{g_file_read_provider, g_file_read_provider.open(or_empty(path), false)};
	// The same reader serves the record and its resources, so a material read from disk looks for
	// its program and textures on disk too.
	return LoadMaterial(g_file_reader, file.h, g_file_reader, g_file_read_provider, resources, pipeline,
	                    queue_texture_loads, do_not_load_resources, silent);
}

Material LoadMaterialFromAssets(const char *name, PipelineResources &resources, const PipelineInfo &pipeline,
                                bool queue_texture_loads, bool do_not_load_resources, bool silent) {
	const OpenedHandle asset{g_assets_read_provider, g_assets_read_provider.open(or_empty(name), false)};
	return LoadMaterial(g_assets_reader, asset.h, g_assets_reader, g_assets_read_provider, resources, pipeline,
	                    queue_texture_loads, do_not_load_resources, silent);
}

bool SaveMaterialToFile(const char *path, const Material &material, const PipelineResources &resources) {
	const Handle h = g_file_write_provider.open(or_empty(path));
	// This is also the result: true says that the file opened, not that every write went through.
	const bool opened = g_file_writer.is_valid(h);
	if (opened)
		SaveMaterial(material, g_file_writer, h, resources);
	g_file_write_provider.close(h);
	return opened;
}

MaterialRef LoadMaterialRef(const Reader &ir, const Handle &h, const char *name, const Reader &resource_reader,
                            const ReadProvider &resource_provider, PipelineResources &resources,
                            const PipelineInfo &pipeline, bool queue_texture_loads, bool do_not_load_resources,
                            bool silent) {
	name = or_empty(name);
	// A hit returns before anything is read from h, so a record that has changed since is not
	// picked up under the same name.
	if (const MaterialRef ref = resources.materials.Has(name); ref != InvalidMaterialRef)
		return ref;
	// The load finishes before the material is added. A record that could not be read is cached
	// too, and later calls with that name get the same reference.
	return resources.materials.Add(name, LoadMaterial(ir, h, resource_reader, resource_provider, resources, pipeline,
	                                                  queue_texture_loads, do_not_load_resources, silent));
}

MaterialRef LoadMaterialRefFromFile(const char *path, PipelineResources &resources, const PipelineInfo &pipeline,
                                    bool queue_texture_loads, bool do_not_load_resources, bool silent) {
	path = or_empty(path);
	// Opened before the cache is consulted, so a cached material still costs an open. The path is
	// the cache key.
	const OpenedHandle file{g_file_read_provider, g_file_read_provider.open(path, false)};
	return LoadMaterialRef(g_file_reader, file.h, path, g_file_reader, g_file_read_provider, resources, pipeline,
	                       queue_texture_loads, do_not_load_resources, silent);
}

MaterialRef LoadMaterialRefFromAssets(const char *name, PipelineResources &resources, const PipelineInfo &pipeline,
                                      bool queue_texture_loads, bool do_not_load_resources, bool silent) {
	// Asset names and file paths share one material cache, so a name already added from a file is
	// returned here without reading the asset.
	name = or_empty(name);
	const OpenedHandle asset{g_assets_read_provider, g_assets_read_provider.open(name, false)};
	return LoadMaterialRef(g_assets_reader, asset.h, name, g_assets_reader, g_assets_read_provider, resources,
	                       pipeline, queue_texture_loads, do_not_load_resources, silent);
}

} // namespace qv
