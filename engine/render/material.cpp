#include "engine/render/material.h"

#include "engine/render/kit_release.h"

namespace qv {

void Destroy(Material &material) {
	for (auto &[name, texture] : material.textures)
		ReleaseKitHandle(texture.uniform);
	for (auto &[name, value] : material.values)
		ReleaseKitHandle(value.uniform);
}

} // namespace qv
