#include "engine/render/sort_key.h"

namespace qv {

uint32_t ComputeSortKey(float view_depth) {
	const float key = (view_depth + 100.f) * 1000.f;
	// A float-to-unsigned conversion is undefined for NaN and out of range: saturate before it.
	if (!(key > 0.f))
		return 0;
	if (key >= 4294967296.f)
		return UINT32_MAX;
	return uint32_t(key);
}

uint32_t ComputeSortKeyFromWorld(const Vec3 &position, const Mat4 &view) { return ComputeSortKey((view * position).z); }

uint32_t ComputeSortKeyFromWorld(const Vec3 &position, const Mat4 &view, const Mat4 &model) {
	return ComputeSortKey(((view * model) * position).z);
}

} // namespace qv
