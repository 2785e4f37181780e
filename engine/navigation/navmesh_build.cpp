/*
 * Turns a triangle soup into a one-tile Detour mesh: the triangles become voxels, the walkable
 * voxels become regions, and their outlines become the polygons that Detour packs into its tile.
 * Each Recast stage reads what earlier ones left, so their order is fixed. The input check uses
 * the same cell sizes and bounds as the configuration, so the float-to-int conversions it admits
 * are the ones made later. A stage that fails logs a warning and gives null, and the owning
 * pointers free the intermediates.
 */
#include "engine/navigation/navmesh_build.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>

#include "foundation/log.h"

namespace qv {

namespace {

constexpr float kCellSize = 0.3f, kCellHeight = 0.2f;
static_assert(sizeof(Vec3) == 3 * sizeof(float), "Recast reads the vertices as packed floats");

// Without vertices the box stays inverted, FLT_MAX to -FLT_MAX, so emptiness is ruled out before
// this is called.
void Bounds(const NavMeshInput &input, Vec3 &bmin, Vec3 &bmax) {
	bmin = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
	bmax = Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (const Vec3 &v : input.vtx) {
		bmin = Min(bmin, v);
		bmax = Max(bmax, v);
	}
}

// Whether a float rounds into an int without leaving its range.
bool FitsInt(float v) { return std::isfinite(v) && v > float(INT_MIN) && v < float(INT_MAX); }

// Recast's objects come from its own allocator, so a plain delete would be wrong; the overload
// picks the matching free function.
struct RecastDeleter {
	void operator()(rcHeightfield *p) const { rcFreeHeightField(p); }
	void operator()(rcCompactHeightfield *p) const { rcFreeCompactHeightfield(p); }
	void operator()(rcContourSet *p) const { rcFreeContourSet(p); }
	void operator()(rcPolyMesh *p) const { rcFreePolyMesh(p); }
	void operator()(rcPolyMeshDetail *p) const { rcFreePolyMeshDetail(p); }
};
template <typename T> using RecastPtr = std::unique_ptr<T, RecastDeleter>;

dtNavMesh *Refuse(const char *msg) {
	warn(msg);
	return nullptr;
}

} // namespace

rcConfig MakeNavMeshConfig(const Vec3 &bmin, const Vec3 &bmax, float radius, float height, float slope, float climb) {
	rcConfig cfg{};
	cfg.cs = kCellSize;
	cfg.ch = kCellHeight;
	rcVcopy(cfg.bmin, &bmin.x);
	rcVcopy(cfg.bmax, &bmax.x);
	// Width counts cells along x and height along z, rounded to nearest: 10 units give int(10 /
	// 0.3 + 0.5) = 33 cells.
	rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
	cfg.walkableSlopeAngle = slope;
	// Rounded against the agent, in cells: height 1.7 is 8.5 and becomes 9, climb 0.5 is 2.5 and
	// becomes 2, radius 0.5 is 1.67 and becomes 2.
	cfg.walkableHeight = int(std::ceil(height / cfg.ch));
	cfg.walkableClimb = int(std::floor(climb / cfg.ch));
	cfg.walkableRadius = int(std::ceil(radius / cfg.cs));
	cfg.maxEdgeLen = 40;
	cfg.maxSimplificationError = 1.3f;
	// Areas count cells: 64 is a square of 8 by 8, or 2.4 units a side.
	cfg.minRegionArea = 64;
	cfg.mergeRegionArea = 400;
	cfg.maxVertsPerPoly = 6;
	cfg.detailSampleDist = 6.f * cfg.cs;
	cfg.detailSampleMaxError = 1.f * cfg.ch;
	return cfg;
}

bool IsBuildableNavMeshInput(const NavMeshInput &input, float radius, float height, float slope, float climb) {
	if (input.vtx.empty() || input.vtx.size() > INT_MAX || input.idx.size() % 3 || input.idx.size() / 3 > INT_MAX)
		return false;
	for (const Vec3 &v : input.vtx)
		if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
			return false;
	for (const int i : input.idx)
		if (i < 0 || size_t(i) >= input.vtx.size())
			return false;
	if (!std::isfinite(slope) || !FitsInt(std::ceil(height / kCellHeight)) || !FitsInt(std::floor(climb / kCellHeight)) ||
	    !FitsInt(std::ceil(radius / kCellSize)))
		return false;
	// Finite vertices can still lie so far apart that their difference overflows to infinity,
	// which FitsInt then refuses.
	Vec3 bmin, bmax;
	Bounds(input, bmin, bmax);
	// rcCalcGridSize's own rounding, checked before it converts; Recast indexes cells with an int.
	const float w = (bmax.x - bmin.x) / kCellSize + 0.5f, h = (bmax.z - bmin.z) / kCellSize + 0.5f;
	// The range tests come first because they guard the conversions. The product needs 64 bits:
	// 50000 by 50000 cells fit an int each way, but their 2.5 billion do not.
	return FitsInt(w) && FitsInt(h) && int64_t(w) * int64_t(h) <= INT_MAX;
}

dtNavMesh *CreateNavMesh(const NavMeshInput &input, float radius, float height, float slope, float climb) {
	constexpr const char *kNoHeightField = "Navigation: Could not create solid height field.";
	if (!IsBuildableNavMeshInput(input, radius, height, slope, climb))
		return Refuse(kNoHeightField);

	Vec3 bmin, bmax;
	Bounds(input, bmin, bmax);
	const rcConfig cfg = MakeNavMeshConfig(bmin, bmax, radius, height, slope, climb);
	rcContext ctx;
	const float *verts = &input.vtx[0].x;
	const int nverts = int(input.vtx.size()), ntris = int(input.idx.size() / 3);

	// Declared outside the block because later stages read it, while the much larger solid field
	// is freed at the block's end.
	RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
	{
		RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
		if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
			return Refuse(kNoHeightField);
		// Zero is Recast's unwalkable area. Triangles too steep keep it but are still rasterised,
		// so they block the space they fill.
		std::vector<unsigned char> areas(size_t(ntris), 0);
		rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, input.idx.data(), ntris, areas.data());
		rcRasterizeTriangles(&ctx, verts, nverts, input.idx.data(), areas.data(), ntris, *solid, cfg.walkableClimb);

		// This filter makes low obstacles walkable again, so it runs before the two that remove
		// ledges and spans without headroom.
		rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
		rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
		rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

		if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
			return Refuse("buildNavigation: Could not build compact data.");
	}
	if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
		return Refuse("buildNavigation: Could not erode.");
	if (!rcBuildDistanceField(&ctx, *chf))
		return Refuse("buildNavigation: Could not build distance field.");
	// No border cells, since a single tile has no neighbours to match.
	if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
		return Refuse("buildNavigation: Could not build watershed regions.");

	RecastPtr<rcContourSet> cset(rcAllocContourSet());
	if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset,
	                              RC_CONTOUR_TESS_WALL_EDGES))
		return Refuse("buildNavigation: Could not create contours.");
	RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
	if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
		return Refuse("buildNavigation: Could not triangulate contours.");
	RecastPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
	if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
		return Refuse("buildNavigation: Could not build detail mesh.");
	chf.reset();
	cset.reset();

	// Recast leaves the flags at zero, and a Detour filter passes only polygons sharing a bit with
	// its include flags.
	for (int i = 0; i < pmesh->npolys; ++i)
		if (pmesh->areas[i] == RC_WALKABLE_AREA)
			pmesh->flags[i] = 1;

	// The parameters only point into pmesh and dmesh, which must live until the tile data is
	// built. Fields left zero mean no off-mesh connections and tile 0, 0.
	dtNavMeshCreateParams params{};
	params.verts = pmesh->verts;
	params.vertCount = pmesh->nverts;
	params.polys = pmesh->polys;
	params.polyAreas = pmesh->areas;
	params.polyFlags = pmesh->flags;
	params.polyCount = pmesh->npolys;
	params.nvp = pmesh->nvp;
	params.detailMeshes = dmesh->meshes;
	params.detailVerts = dmesh->verts;
	params.detailVertsCount = dmesh->nverts;
	params.detailTris = dmesh->tris;
	params.detailTriCount = dmesh->ntris;
	// World units here, unlike the cell counts in cfg.
	params.walkableHeight = height;
	params.walkableRadius = radius;
	params.walkableClimb = climb;
	rcVcopy(params.bmin, pmesh->bmin);
	rcVcopy(params.bmax, pmesh->bmax);
	params.cs = cfg.cs;
	params.ch = cfg.ch;
	params.buildBvTree = true;

	unsigned char *data = nullptr;
	int size = 0;
	if (!dtCreateNavMeshData(&params, &data, &size))
		return Refuse("Could not build Detour navmesh.");
	dtNavMesh *mesh = dtAllocNavMesh();
	if (!mesh) {
		dtFree(data);
		return Refuse("Could not create Detour navmesh");
	}
	// With this flag the tile owns the data once init succeeds, and frees it with the mesh.
	if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
		// init failed before the tile took its data.
		dtFree(data);
		dtFreeNavMesh(mesh);
		return Refuse("Could not init Detour navmesh");
	}
	return mesh;
}

} // namespace qv
