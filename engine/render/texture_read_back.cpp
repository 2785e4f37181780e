/*
 * One process-wide table, keyed by the bare handle index, serves every function here and takes no
 * lock.
 */
#include "engine/render/texture_read_back.h"

#include <unordered_map>

namespace qv {

namespace {

std::unordered_map<uint16_t, bgfx::TextureInfo> &records() {
	static std::unordered_map<uint16_t, bgfx::TextureInfo> by_handle;
	return by_handle;
}

} // namespace

void NoteTextureMade(bgfx::TextureHandle handle, uint64_t flags, uint16_t width, uint16_t height, uint16_t depth,
                     bool cube, uint16_t layers, bgfx::TextureFormat::Enum format) {
	if (!bgfx::isValid(handle))
		return;
	if (!(flags & BGFX_TEXTURE_READ_BACK)) {
		// The kit hands indices out again, so a record left by an earlier read-back texture would
		// give this one a wrong size.
		records().erase(handle.idx);
		return;
	}
	bgfx::TextureInfo info = {};
	// The false leaves mips out: a 4 x 4 RGBA8 texture with one layer gives a storageSize of 64.
	bgfx::calcTextureSize(info, width, height, depth, cube, false, layers, format);
	records().insert_or_assign(handle.idx, info);
}

void ForgetTexture(bgfx::TextureHandle handle) { records().erase(handle.idx); }

void ForgetAllTextures() { records().clear(); }

const bgfx::TextureInfo *GetReadBackTextureInfo(bgfx::TextureHandle handle) {
	const auto found = records().find(handle.idx);
	return found == records().end() ? nullptr : &found->second;
}

} // namespace qv
