#include "engine/navigation/nearest_polygon.h"

#include <cmath>

namespace qv {

dtQueryFilter AnyPolygonFilter() {
	dtQueryFilter filter;
	filter.setIncludeFlags(0xffff);
	filter.setExcludeFlags(0);
	return filter;
}

dtPolyRef FindNearestPolygon(const dtNavMeshQuery &query, const Vec3 &p, const dtQueryFilter &filter) {
	const float centre[3] = {p.x, p.y, p.z}, half_extents[3] = {2.f, 4.f, 2.f};
	for (float v : centre)
		if (!std::isfinite(v))
			return 0;
	dtPolyRef ref = 0;
	float nearest[3];
	if (dtStatusFailed(query.findNearestPoly(centre, half_extents, &filter, &ref, nearest)) || !ref)
		return 0;
	// Detour clamps the box into each tile's bounds before searching the tile's tree, so a polygon of a tile
	// wholly below or beside the box can come back: its nearest point tells.
	for (int i = 0; i < 3; ++i)
		if (!(std::fabs(nearest[i] - centre[i]) <= half_extents[i]))
			return 0;
	return ref;
}

} // namespace qv
