/*
 * Builds, copies and empties the resource store, keeping the release of kit objects with the
 * original store and within the renderer's lifetime.
 */
#include "engine/render/pipeline_resources.h"

#include "engine/render/render_init.h"

namespace qv {

// A copy's caches forget their values instead of releasing them.
template <typename T> static void Forget(T &) {}

PipelineResources::PipelineResources() : programs(Destroy), textures(Destroy), materials(Destroy), models(Destroy) {}

PipelineResources::PipelineResources(const PipelineResources &other)
    : programs(other.programs), textures(other.textures), materials(other.materials), models(other.models),
      texture_loads(other.texture_loads), texture_infos(other.texture_infos), model_loads(other.model_loads),
      model_infos(other.model_infos) {
	// The copied caches arrive with the original's destroy functions; without this swap the copy's
	// destructor would release objects the original still uses.
	programs.destroy = Forget<PipelineProgram>;
	textures.destroy = Forget<Texture>;
	materials.destroy = Forget<Material>;
	models.destroy = Forget<Model>;
}

PipelineResources::~PipelineResources() { DestroyAll(); }

void PipelineResources::DestroyAll() {
	// Kit handles may be destroyed only while the kit runs, so a store outliving RenderShutdown
	// must skip them.
	if (IsRenderUp()) {
		programs.DestroyAll();
		textures.DestroyAll();
		materials.DestroyAll();
		models.DestroyAll();
	}
	texture_loads.clear();
	texture_infos.clear();
	model_loads.clear();
}

} // namespace qv
