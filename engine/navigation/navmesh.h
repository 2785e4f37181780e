// Navigation meshes: Detour's own mesh and query objects, handed to callers as plain pointers. A mesh owns its
// tile data; a query refers to its mesh, which must outlive it. Both belong to the caller until released.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/geometry/geometry.h"
#include "engine/render/render_state.h"
#include "engine/render/uniform_set.h"
#include "foundation/io.h"
#include "foundation/math/mat4.h"
#include "foundation/math/vector.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace qv {

// A triangle soup in world space, three indices per triangle.
struct NavMeshInput {
	std::vector<Vec3> vtx;
	std::vector<int> idx;
};

// A tile-set file; null when it cannot be read whole. Logs nothing.
dtNavMesh *LoadNavMesh(const char *path, const Reader &ir, const ReadProvider &ip);
dtNavMesh *LoadNavMeshFromFile(const char *path);
dtNavMesh *LoadNavMeshFromAssets(const char *name);

// Both accept null.
void DestroyNavMesh(dtNavMesh *mesh);
void DestroyNavMeshQuery(dtNavMeshQuery *mesh);

dtNavMeshQuery *CreateNavMeshQuery(const dtNavMesh *mesh);

// Corner points from `from` to `to`, a point at every polygon edge crossed; empty when there is no path. A path
// that cannot reach `to` ends at the reachable point nearest to it.
std::vector<Vec3> FindNavigationPathTo(const dtNavMeshQuery *query, const Vec3 &from, const Vec3 &to);

// The ground polygons of every tile as one triangle list.
void DrawNavMesh(const dtNavMesh *mesh, uint16_t view_id, const bgfx::VertexLayout &vtx_decl, bgfx::ProgramHandle prg,
                 const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                 RenderState state);

// Appends the geometry's polygons, fanned into triangles, with its vertices through `world`.
void AddGeometryToNavMeshInput(NavMeshInput &input, const Geometry &geometry, const Mat4 &world);

// A single-tile mesh for an agent of that radius, height and step height (world units) on slopes up to `slope`
// degrees; null, with a warning, when it cannot be built.
dtNavMesh *CreateNavMesh(const NavMeshInput &input, float radius, float height, float slope, float climb);

} // namespace qv
