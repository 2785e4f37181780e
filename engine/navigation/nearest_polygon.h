// The start and end polygons of path queries and crowd move targets: the nearest one in a box around a point.
#pragma once

#include <DetourNavMeshQuery.h>

#include "foundation/math/vector.h"

namespace qv {

// Every polygon passes: include flags 0xffff, exclude flags 0.
dtQueryFilter AnyPolygonFilter();

// Among the polygons whose point closest to p lies inside the box reaching 2 along x and z and 4 along y around
// p, the nearest as findNearestPoly measures it (for a polygon p lies over, by the height above it less the
// tile's step height); 0 when there is none or p is not finite.
dtPolyRef FindNearestPolygon(const dtNavMeshQuery &query, const Vec3 &p, const dtQueryFilter &filter);

} // namespace qv
