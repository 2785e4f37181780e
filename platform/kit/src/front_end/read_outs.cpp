// What tests read of the kit's live objects.
#include "platform/kit/kit.h"
#include "platform/kit/src/front_end/state.h"

namespace qv::kit {

// Tells two cases apart: a live object without a name gives an empty string, a stale, invalid or
// destroyed handle gives nullopt. Destroyed objects are refused at once, even before the frame
// ends, because get skips dying slots.
template <typename Record> static std::optional<std::string> name_in(Pool<Record> &pool, uint16_t idx) {
	if (Record *record = pool.get(idx))
		return record->name;
	return std::nullopt;
}

std::optional<std::string> GetDebugName(bgfx::TextureHandle h) { return name_in(state().textures, h.idx); }
std::optional<std::string> GetDebugName(bgfx::FrameBufferHandle h) { return name_in(state().frame_buffers, h.idx); }
std::optional<std::string> GetDebugName(bgfx::ShaderHandle h) { return name_in(state().shaders, h.idx); }
std::optional<std::string> GetDebugName(bgfx::IndexBufferHandle h) { return name_in(state().index_buffers, h.idx); }
std::optional<std::string> GetDebugName(bgfx::VertexBufferHandle h) { return name_in(state().vertex_buffers, h.idx); }
std::optional<std::string> GetDebugName(bgfx::UniformHandle h) { return name_in(state().uniforms, h.idx); }

// The facts are a copy, so they do not follow later changes to the texture. The initialiser goes
// by position and must keep the order of TextureFacts' members.
std::optional<TextureFacts> GetTextureFacts(bgfx::TextureHandle handle) {
	TextureRecord *t = state().textures.get(handle.idx);
	if (!t)
		return std::nullopt;
	const TextureDesc &d = t->desc;
	return TextureFacts{d.width, d.height, d.depth, d.layers, d.mips, d.cube, d.format, d.flags};
}

} // namespace qv::kit
