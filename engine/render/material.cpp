#include "engine/render/material.h"

#include "engine/render/kit_release.h"

namespace qv {

void Destroy(Material &material) {
	for (auto &[name, texture] : material.textures)
		ReleaseKitHandle(texture.uniform);
	for (auto &[name, value] : material.values)
		ReleaseKitHandle(value.uniform);
}

BlendMode GetMaterialBlendMode(const Material &material) {
	const uint64_t blend = material.state.state & BlendStateMask;
	for (int mode = BM_Additive; mode <= BM_AlphaRGB_AddAlpha; ++mode)
		if (mode != BM_Opaque && GetBlendModeBits(BlendMode(mode)) == blend)
			return BlendMode(mode);
	return BM_Opaque;
}

} // namespace qv
