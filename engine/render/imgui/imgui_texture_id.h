// The ImGui texture id of an engine texture: the kit handle index in bits 0-15, alpha blending in bit 16 (bits
// 17-23 are not read) and the mip level to show in bits 24-31. Id 0 is the font atlas, drawn blended.
#pragma once

#include <cstdint>

#include <imgui.h>

#include "engine/render/texture.h"

namespace qv {

inline constexpr uint64_t kImGuiTextureBlend = 0x10000;

// Blended, mip 0.
inline ImTextureID ImGuiTextureId(const Texture &texture) {
	return reinterpret_cast<ImTextureID>(uintptr_t(texture.handle.idx | kImGuiTextureBlend));
}

inline ImTextureID ImGuiTextureId(const Texture &texture, uint8_t blend, uint8_t mip) {
	return reinterpret_cast<ImTextureID>(uintptr_t(texture.handle.idx) | uintptr_t(blend) << 16 | uintptr_t(mip) << 24);
}

inline uint16_t ImGuiTextureIdHandle(ImTextureID id) { return uint16_t(reinterpret_cast<uintptr_t>(id) & 0xFFFF); }
inline bool ImGuiTextureIdBlends(ImTextureID id) { return reinterpret_cast<uintptr_t>(id) & kImGuiTextureBlend; }
inline uint8_t ImGuiTextureIdMip(ImTextureID id) { return uint8_t(reinterpret_cast<uintptr_t>(id) >> 24); }

} // namespace qv
