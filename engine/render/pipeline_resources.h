// The resource store: the four named caches, the two load queues and the kit descriptions of what loaded.
// Whoever creates a store owns it and every kit object cached in it.
#pragma once

#include <deque>
#include <map>

#include <bgfx/bgfx.h>

#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/resource_cache.h"
#include "engine/render/texture.h"
#include "foundation/gen_ref.h"
#include "foundation/io.h"

namespace qv {

// A queued load; the name is read from the cache entry ref names when the load runs.
struct TextureLoad {
	Reader reader = {};
	ReadProvider read_provider = {};
	TextureRef ref; // the placeholder entry
};

struct ModelLoad {
	Reader reader = {};
	ReadProvider read_provider = {};
	ModelRef ref;
};

struct PipelineResources {
	ResourceCache<PipelineProgram> programs;
	ResourceCache<Texture> textures;
	ResourceCache<Material> materials;
	ResourceCache<Model> models;
	std::deque<TextureLoad> texture_loads;
	std::map<gen_ref, bgfx::TextureInfo> texture_infos; // by TextureRef
	std::deque<ModelLoad> model_loads;
	std::map<gen_ref, ModelInfo> model_infos; // by ModelRef

	PipelineResources();
	// The copy names the same kit objects and never releases them: only the original does.
	PipelineResources(const PipelineResources &other);
	// Assigning would leave two stores releasing the same kit objects.
	PipelineResources &operator=(const PipelineResources &) = delete;
	~PipelineResources();

	// While the renderer is up, destroys the four caches (their kit objects with them); while it is down
	// they keep their entries. Always empties both queues and the texture infos; the model infos stay.
	void DestroyAll();
};

} // namespace qv
