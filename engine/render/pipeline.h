// The common base of multi-pass renderers: named render textures and frame buffers it owns, and uniform
// sets applied to every draw of the pipeline. A copy names the same kit textures and frame buffers and
// re-creates each uniform set by name; only one of the copies may be destroyed with DestroyPipeline.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/uniform_set.h"

namespace qv {

struct Pipeline {
	std::map<std::string, bgfx::TextureHandle> textures;
	std::map<std::string, bgfx::FrameBufferHandle> framebuffers;
	std::vector<UniformSetValue> uniform_values;
	std::vector<UniformSetTexture> uniform_textures;
};

// Gives back the uniform sets (last to first), then the textures and frame buffers in name order, each only
// while the renderer is up; all four members end empty either way.
void DestroyPipeline(Pipeline &pipeline);

} // namespace qv
