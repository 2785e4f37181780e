/*
 * Reads a Detour navigation mesh from a tile-set file, answers path queries on it, draws it as
 * triangles and collects geometry as the triangle soup a NavMeshInput holds. Both loaders go
 * through LoadNavMesh, which checks the header and then each tile before Detour gets the bytes, so
 * a damaged file gives null instead of a mesh. A query made from a mesh keeps a pointer to it, so
 * the mesh has to outlive its queries. Meshes and queries come from Detour's allocator and go back
 * through the Destroy functions here.
 */
#include "engine/navigation/navmesh.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "engine/navigation/navmesh_tile_check.h"
#include "engine/navigation/nearest_polygon.h"
#include "engine/render/immediate_draw.h"
#include "engine/render/vertices.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

namespace {

constexpr uint32_t kTileSetMagic = 0x4D534554; // "TESM" in file order
constexpr int32_t kTileSetVersion = 1;
// A path that needs more polygons or points than these limits comes back cut short.
constexpr int kMaxPathPolygons = 256, kMaxPathPoints = 256, kQueryNodes = 2048;

struct TileSetHeader {
	uint32_t magic;
	int32_t version;
	int32_t tile_count;
	dtNavMeshParams params;
};
// Read straight from the file as raw bytes: 12 for the three leading fields and 28 for
// dtNavMeshParams.
static_assert(sizeof(TileSetHeader) == 40);

struct TileHeader {
	uint32_t ref;
	int32_t size;
};
static_assert(sizeof(TileHeader) == 8);
static_assert(sizeof(dtTileRef) == 4, "the tile-set file stores 32-bit tile references");

struct HandleCloser {
	const ReadProvider &ip;
	Handle h;
	~HandleCloser() { ip.close(h); }
};

// A position at or past the end gives 0, as the unsigned subtraction would otherwise wrap to a
// huge count.
size_t BytesLeft(const Reader &ir, Handle h) {
	const size_t size = ir.size(h), at = ir.tell(h);
	return size > at ? size - at : 0;
}

// The tiles of the file into the mesh; false when the file ends inside a tile or a tile is damaged.
bool AddTiles(dtNavMesh &mesh, int32_t tile_count, const Reader &ir, Handle h) {
	// A count of zero or less adds nothing and still succeeds, giving a mesh without tiles.
	for (int32_t i = 0; i < tile_count; ++i) {
		TileHeader tile;
		if (ir.read(h, &tile, sizeof(tile)) != sizeof(tile))
			return false;
		// A negative size is one no allocation can take: the list ends as it does on a failed allocation.
		if (tile.ref == 0 || tile.size <= 0)
			return true;
		// The data would be read short: known before allocating for it.
		if (size_t(tile.size) > BytesLeft(ir, h))
			return false;
		auto *data = static_cast<uint8_t *>(dtAlloc(size_t(tile.size), DT_ALLOC_PERM));
		if (!data)
			return true;
		std::memset(data, 0, size_t(tile.size));
		if (ir.read(h, data, size_t(tile.size)) != size_t(tile.size) ||
		    !IsLoadableNavMeshTile(data, size_t(tile.size), *mesh.getParams())) {
			dtFree(data);
			return false;
		}
		// A refused tile (its slot taken, a reference past the grid) belongs to no one.
		if (dtStatusFailed(mesh.addTile(data, tile.size, DT_TILE_FREE_DATA, tile.ref, nullptr)))
			dtFree(data);
	}
	return true;
}

} // namespace

dtNavMesh *LoadNavMesh(const char *path, const Reader &ir, const ReadProvider &ip) {
	const HandleCloser handle{ip, ip.open(path, false)};
	const Handle h = handle.h;
	if (!ir.is_valid(h))
		return nullptr;
	TileSetHeader header;
	if (ir.read(h, &header, sizeof(header)) != sizeof(header) || header.magic != kTileSetMagic ||
	    header.version != kTileSetVersion ||
	    !IsLoadableNavMeshParams(header.params, header.tile_count > 0 ? BytesLeft(ir, h) : 0))
		return nullptr;
	dtNavMesh *mesh = dtAllocNavMesh();
	if (!mesh)
		return nullptr;
	// The tiles need an initialised mesh, hence the order. Freeing the mesh on failure also frees
	// the tiles already added.
	if (dtStatusFailed(mesh->init(&header.params)) || !AddTiles(*mesh, header.tile_count, ir, h)) {
		dtFreeNavMesh(mesh);
		return nullptr;
	}
	return mesh;
}

dtNavMesh *LoadNavMeshFromFile(const char *path) { return LoadNavMesh(path, g_file_reader, g_file_read_provider); }

dtNavMesh *LoadNavMeshFromAssets(const char *name) {
	return LoadNavMesh(name, g_assets_reader, g_assets_read_provider);
}

void DestroyNavMesh(dtNavMesh *mesh) { dtFreeNavMesh(mesh); }

void DestroyNavMeshQuery(dtNavMeshQuery *mesh) { dtFreeNavMeshQuery(mesh); }

dtNavMeshQuery *CreateNavMeshQuery(const dtNavMesh *mesh) {
	if (!mesh)
		return nullptr;
	dtNavMeshQuery *query = dtAllocNavMeshQuery();
	if (query && dtStatusFailed(query->init(mesh, kQueryNodes))) {
		dtFreeNavMeshQuery(query);
		return nullptr;
	}
	return query;
}

// Gives an empty path when either end has no polygon near it. The points go to Detour as pointers
// to x, so x, y and z must be adjacent floats.
std::vector<Vec3> FindNavigationPathTo(const dtNavMeshQuery *query, const Vec3 &from, const Vec3 &to) {
	if (!query)
		return {};
	const dtQueryFilter filter = AnyPolygonFilter();
	const dtPolyRef start = FindNearestPolygon(*query, from, filter), end = FindNearestPolygon(*query, to, filter);
	if (!start || !end)
		return {};

	dtPolyRef polys[kMaxPathPolygons];
	int poly_count = 0;
	query->findPath(start, end, &from.x, &to.x, &filter, polys, &poly_count, kMaxPathPolygons);
	if (poly_count == 0)
		return {};

	// When the goal can't be reached, findPath ends at the polygon nearest to it; the end point is
	// then moved onto that polygon.
	Vec3 end_point = to;
	if (polys[poly_count - 1] != end)
		query->closestPointOnPoly(polys[poly_count - 1], &to.x, &end_point.x, nullptr);

	float points[kMaxPathPoints * 3];
	int point_count = 0;
	// The crossings option adds a point at every polygon edge crossed, not just at corners.
	query->findStraightPath(&from.x, &end_point.x, polys, poly_count, points, nullptr, nullptr, &point_count,
	                        kMaxPathPoints, DT_STRAIGHTPATH_ALL_CROSSINGS);
	std::vector<Vec3> path;
	path.reserve(size_t(point_count));
	for (int i = 0; i < point_count; ++i)
		path.emplace_back(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
	return path;
}

void DrawNavMesh(const dtNavMesh *mesh, uint16_t view_id, const bgfx::VertexLayout &vtx_decl, bgfx::ProgramHandle prg,
                 const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                 RenderState state) {
	if (!mesh)
		return;
	const Color color(0.54f, 0.81f, 0.84f, 0.5f);
	Vertices vertices(vtx_decl, 0);
	// First pass: counts the corners so the buffer is reserved once. It must skip the same tiles
	// and off-mesh connections as the drawing pass below.
	size_t corners = 0;
	for (int t = 0; t < mesh->getMaxTiles(); ++t) {
		const dtMeshTile *tile = mesh->getTile(t);
		if (!tile || !tile->header)
			continue;
		for (int i = 0; i < tile->header->polyCount; ++i)
			if (tile->polys[i].getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
				corners += size_t(tile->detailMeshes[i].triCount) * 3;
	}
	vertices.Reserve(corners < 3 ? 3 : corners);

	size_t n = 0;
	for (int t = 0; t < mesh->getMaxTiles(); ++t) {
		const dtMeshTile *tile = mesh->getTile(t);
		if (!tile || !tile->header)
			continue;
		for (int i = 0; i < tile->header->polyCount; ++i) {
			const dtPoly &poly = tile->polys[i];
			if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
				continue;
			const dtPolyDetail &detail = tile->detailMeshes[i];
			for (int j = 0; j < detail.triCount; ++j) {
				const unsigned char *tri = &tile->detailTris[(detail.triBase + j) * 4];
				for (int k = 0; k < 3; ++k) {
					// Indices below vertCount name the polygon's own vertices, the rest its detail
					// vertices: with vertCount 5 and vertBase 10, index 7 reads detail vertex 12.
					const float *v = tri[k] < poly.vertCount
					                     ? &tile->verts[poly.verts[tri[k]] * 3]
					                     : &tile->detailVerts[(detail.vertBase + tri[k] - poly.vertCount) * 3];
					vertices.Begin(n++).SetPos(Vec3(v[0], v[1], v[2])).SetColor0(color);
					vertices.End(false);
				}
			}
		}
	}
	DrawTriangles(view_id, vertices, prg, values, textures, state, 0);
}

void AddGeometryToNavMeshInput(NavMeshInput &input, const Geometry &geometry, const Mat4 &world) {
	// Offsets the new indices past the vertices already collected: with 100 present, binding 4
	// becomes 104.
	const size_t base = input.vtx.size();
	input.vtx.reserve(base + geometry.vtx.size());
	for (const Vec3 &p : geometry.vtx)
		input.vtx.push_back(world * p);

	input.idx.reserve(input.idx.size() + 3 * ComputeTriangleCount(geometry));
	const std::vector<uint32_t> first = ComputePolygonIndex(geometry);
	for (size_t p = 0; p < geometry.pol.size(); ++p) {
		const size_t c = geometry.pol[p].vtx_count, f = first[p];
		if (c < 3 || f + c > geometry.binding.size())
			continue;
		// Splits the polygon into a fan around its first corner: a quad gives 0,1,2 and 0,2,3.
		for (size_t j = 1; j + 1 < c; ++j) {
			input.idx.push_back(int(base + geometry.binding[f]));
			input.idx.push_back(int(base + geometry.binding[f + j]));
			input.idx.push_back(int(base + geometry.binding[f + j + 1]));
		}
	}
}

} // namespace qv
