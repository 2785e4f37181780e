// The Recast side of CreateNavMesh: the build configuration and the inputs Recast can take.
#pragma once

#include <Recast.h>

#include "engine/navigation/navmesh.h"

namespace qv {

// The configuration of a single-tile build over the bounds bmin, bmax for an agent of that radius, height and
// step height (world units) on slopes up to `slope` degrees.
rcConfig MakeNavMeshConfig(const Vec3 &bmin, const Vec3 &bmax, float radius, float height, float slope, float climb);

// Whether Recast can build from this without reading past an array, asserting or converting a float out of an
// int's range: vertices, whole triangles of indices inside them, finite values, a grid of at most INT_MAX cells.
bool IsBuildableNavMeshInput(const NavMeshInput &input, float radius, float height, float slope, float climb);

} // namespace qv
