/*
 * Takes a pipeline apart: uniform sets go first, popped from the back, then the handles in both
 * maps, which are cleared so that a second call finds nothing to release.
 */
#include "engine/render/pipeline.h"

#include "engine/render/kit_release.h"

namespace qv {

template <typename T> static void PopAll(std::vector<T> &sets) {
	while (!sets.empty())
		sets.pop_back(); // each set gives its uniform back as it goes
}

template <typename Handle> static void ReleaseAll(std::map<std::string, Handle> &handles) {
	for (auto &[name, handle] : handles)
		ReleaseKitHandle(handle);
	handles.clear();
}

void DestroyPipeline(Pipeline &pipeline) {
	PopAll(pipeline.uniform_values);
	PopAll(pipeline.uniform_textures);
	ReleaseAll(pipeline.textures);
	ReleaseAll(pipeline.framebuffers);
}

} // namespace qv
