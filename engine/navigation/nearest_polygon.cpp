#include "engine/navigation/nearest_polygon.h"

#include <cfloat>
#include <cmath>

#include <DetourCommon.h>
#include <DetourNavMesh.h>

namespace qv {

namespace {

constexpr float kHalfExtents[3] = {2.f, 4.f, 2.f};

// Detour's tree query is conservative (its boxes are quantised and clamped into each tile's bounds), so a polygon
// it hands over may lie wholly outside the box: only those whose closest point is inside take part. Among them
// the nearest wins by findNearestPoly's own measure, so where that answer lies in the box it is this one too.
struct NearestInBox : dtPolyQuery {
	const dtNavMeshQuery &query;
	const float *centre;
	dtPolyRef nearest = 0;
	float nearest_measure = FLT_MAX;

	NearestInBox(const dtNavMeshQuery &q, const float *c) : query(q), centre(c) {}

	void process(const dtMeshTile *tile, dtPoly **, dtPolyRef *refs, int count) override {
		for (int i = 0; i < count; ++i) {
			float closest[3];
			bool over = false;
			if (dtStatusFailed(query.closestPointOnPoly(refs[i], centre, closest, &over)))
				continue;
			float diff[3];
			dtVsub(diff, centre, closest);
			if (!(std::fabs(diff[0]) <= kHalfExtents[0] && std::fabs(diff[1]) <= kHalfExtents[1] &&
			      std::fabs(diff[2]) <= kHalfExtents[2]))
				continue;
			// Standing over a polygon within the tile's step height counts as on it.
			float measure = dtVlenSqr(diff);
			if (over) {
				const float above = std::fabs(diff[1]) - tile->header->walkableClimb;
				measure = above > 0 ? above * above : 0;
			}
			if (measure < nearest_measure) {
				nearest_measure = measure;
				nearest = refs[i];
			}
		}
	}
};

} // namespace

dtQueryFilter AnyPolygonFilter() {
	dtQueryFilter filter;
	filter.setIncludeFlags(0xffff);
	filter.setExcludeFlags(0);
	return filter;
}

dtPolyRef FindNearestPolygon(const dtNavMeshQuery &query, const Vec3 &p, const dtQueryFilter &filter) {
	const float centre[3] = {p.x, p.y, p.z};
	for (float v : centre)
		if (!std::isfinite(v))
			return 0;
	NearestInBox nearest(query, centre);
	if (dtStatusFailed(query.queryPolygons(centre, kHalfExtents, &filter, &nearest)))
		return 0;
	return nearest.nearest;
}

} // namespace qv
