/*
 * Forwards script calls to the engine's texture functions and fixes the arguments that a script
 * does not pass.
 */
#include "binding/adapters/texture.h"

namespace qv::bind {

void DestroyTexture(const Texture &texture) {
	// Destroy works on a local copy, so whatever it writes to its argument stays here and the
	// caller's const texture keeps its handle.
	Texture released = texture;
	Destroy(released);
}

Texture LoadTextureFromFile(const char *path, uint64_t flags, bgfx::TextureInfo &info) {
	info = {};
	return qv::LoadTextureFromFile(path, flags, &info, nullptr, false);
}

Texture LoadTextureFromAssets(const char *path, uint64_t flags, bgfx::TextureInfo &info) {
	info = {};
	return qv::LoadTextureFromAssets(path, flags, &info, nullptr, false);
}

TextureRef LoadTextureFromFile(const char *path, uint32_t flags, PipelineResources &resources) {
	return qv::LoadTextureFromFile(path, flags, resources, false);
}

TextureRef LoadTextureFromAssets(const char *path, uint32_t flags, PipelineResources &resources) {
	return qv::LoadTextureFromAssets(path, flags, resources, false);
}

} // namespace qv::bind
