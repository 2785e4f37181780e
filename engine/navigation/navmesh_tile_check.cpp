#include "engine/navigation/navmesh_tile_check.h"

#include <climits>
#include <cmath>
#include <initializer_list>

#include <DetourCommon.h>
#include <DetourNavMesh.h>

namespace qv {

namespace {

// Bits of a polygon or tile index in a 32-bit reference for a count, as dtNavMesh::init computes them.
unsigned int ReferenceBits(int count) { return dtIlog2(dtNextPow2(static_cast<unsigned int>(count))); }

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

struct TileSections {
	const float *verts;
	const dtPoly *polys;
	const dtPolyDetail *detail_meshes;
	const float *detail_verts;
	const unsigned char *detail_tris;
	const dtBVNode *bv_tree;
	const dtOffMeshConnection *off_mesh_cons;
};

// Detour's layout: each section 4-byte rounded, in this order. False when they do not fit the size.
bool LayOut(const uint8_t *data, size_t size, const dtMeshHeader &h, TileSections &out) {
	const uint64_t sizes[] = {
	    Align4(sizeof(dtMeshHeader)),
	    Align4(sizeof(float) * 3 * uint64_t(h.vertCount)),
	    Align4(sizeof(dtPoly) * uint64_t(h.polyCount)),
	    Align4(sizeof(dtLink) * uint64_t(h.maxLinkCount)),
	    Align4(sizeof(dtPolyDetail) * uint64_t(h.detailMeshCount)),
	    Align4(sizeof(float) * 3 * uint64_t(h.detailVertCount)),
	    Align4(4 * uint64_t(h.detailTriCount)),
	    Align4(sizeof(dtBVNode) * uint64_t(h.bvNodeCount)),
	    Align4(sizeof(dtOffMeshConnection) * uint64_t(h.offMeshConCount)),
	};
	uint64_t offsets[9], at = 0;
	for (int i = 0; i < 9; ++i) {
		offsets[i] = at;
		at += sizes[i];
	}
	if (at > size)
		return false;
	out.verts = reinterpret_cast<const float *>(data + offsets[1]);
	out.polys = reinterpret_cast<const dtPoly *>(data + offsets[2]);
	out.detail_meshes = reinterpret_cast<const dtPolyDetail *>(data + offsets[4]);
	out.detail_verts = reinterpret_cast<const float *>(data + offsets[5]);
	out.detail_tris = data + offsets[6];
	out.bv_tree = reinterpret_cast<const dtBVNode *>(data + offsets[7]);
	out.off_mesh_cons = reinterpret_cast<const dtOffMeshConnection *>(data + offsets[8]);
	return true;
}

// Detour keeps the nearest edge by comparing squared distances with FLT_MAX: NaN, or a square that overflows,
// leaves it with no edge to dereference.
bool IsMeasurable(float v) { return std::fabs(v) <= 1e18f; }

bool AreCoordinatesValid(const dtMeshHeader &h, const TileSections &s) {
	for (int64_t i = 0; i < 3 * int64_t(h.vertCount); ++i)
		if (!IsMeasurable(s.verts[i]))
			return false;
	for (int64_t i = 0; i < 3 * int64_t(h.detailVertCount); ++i)
		if (!IsMeasurable(s.detail_verts[i]))
			return false;
	for (int i = 0; i < h.offMeshConCount; ++i) {
		const dtOffMeshConnection &con = s.off_mesh_cons[i];
		for (float v : con.pos)
			if (!IsMeasurable(v))
				return false;
		if (!IsMeasurable(con.rad))
			return false;
	}
	return IsMeasurable(h.walkableClimb);
}

bool ArePolygonsValid(const dtMeshHeader &h, const TileSections &s) {
	for (int i = 0; i < h.polyCount; ++i) {
		const dtPoly &p = s.polys[i];
		const unsigned char type = p.getType();
		// Off-mesh connections are two-point polygons after the ground ones; a ground polygon has a detail mesh.
		if (type == DT_POLYTYPE_OFFMESH_CONNECTION) {
			if (p.vertCount != 2 || i < h.offMeshBase)
				return false;
		} else if (type != DT_POLYTYPE_GROUND || p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON ||
		           i >= h.offMeshBase || i >= h.detailMeshCount) {
			return false;
		}
		for (int j = 0; j < p.vertCount; ++j) {
			if (p.verts[j] >= h.vertCount)
				return false;
			const unsigned short nei = p.neis[j];
			if (!(nei & DT_EXT_LINK) && nei > h.polyCount)
				return false;
		}
		if (type != DT_POLYTYPE_GROUND)
			continue;
		const dtPolyDetail &d = s.detail_meshes[i];
		if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
		    uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
			return false;
		// Detour's nearest point on a polygon walks its detail edges on the boundary and has no fallback.
		bool boundary = false;
		for (unsigned int t = 0; t < d.triCount; ++t) {
			const unsigned char *tri = s.detail_tris + (size_t(d.triBase) + t) * 4;
			for (int k = 0; k < 3; ++k) {
				if (tri[k] >= p.vertCount + d.vertCount)
					return false;
				boundary |= (dtGetDetailTriEdgeFlags(tri[3], k) & DT_DETAIL_EDGE_BOUNDARY) != 0;
			}
		}
		if (!boundary)
			return false;
	}
	return true;
}

bool AreBoundingVolumesValid(const dtMeshHeader &h, const TileSections &s) {
	for (int i = 0; i < h.bvNodeCount; ++i) {
		const int64_t node = s.bv_tree[i].i;
		// A leaf names a polygon; an escape index skips forward, at most to the end.
		if (node >= 0 ? node >= h.polyCount : i - node > h.bvNodeCount)
			return false;
	}
	return true;
}

bool AreOffMeshConnectionsValid(const dtMeshHeader &h, const TileSections &s) {
	for (int i = 0; i < h.offMeshConCount; ++i) {
		const unsigned short poly = s.off_mesh_cons[i].poly;
		if (poly < h.offMeshBase || poly >= h.polyCount ||
		    s.polys[poly].getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
			return false;
	}
	return true;
}

} // namespace

bool IsLoadableNavMeshParams(const dtNavMeshParams &params, size_t tile_bytes) {
	for (float v : {params.orig[0], params.orig[1], params.orig[2], params.tileWidth, params.tileHeight})
		if (!std::isfinite(v))
			return false;
	// A query visits every grid cell its box touches, so cells far below any agent's size make it spin; init
	// allocates maxTiles tiles before it checks that at least 10 salt bits remain.
	constexpr float kMinTileSize = 0.01f;
	return params.tileWidth >= kMinTileSize && params.tileHeight >= kMinTileSize && params.maxTiles >= 0 &&
	       params.maxPolys >= 0 && size_t(params.maxTiles) <= kFreeTileSlots + tile_bytes / kTileBytesPerSlot &&
	       ReferenceBits(params.maxTiles) + ReferenceBits(params.maxPolys) <= 22;
}

bool IsLoadableNavMeshTile(const uint8_t *data, size_t size, const dtNavMeshParams &params) {
	if (size < sizeof(dtMeshHeader))
		return false;
	const dtMeshHeader &h = *reinterpret_cast<const dtMeshHeader *>(data);
	if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION)
		return false;
	for (int count : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
	                  h.detailTriCount, h.bvNodeCount, h.offMeshConCount, h.offMeshBase})
		if (count < 0)
			return false;
	// Neighbour look-ups step one tile from x and y; the free list of links is built from its last entry; a
	// polygon index past the reference's bits would name another tile.
	if (h.x == INT_MIN || h.x == INT_MAX || h.y == INT_MIN || h.y == INT_MAX || h.maxLinkCount < 1 ||
	    uint64_t(h.polyCount) > (uint64_t(1) << ReferenceBits(params.maxPolys)) ||
	    uint64_t(h.offMeshBase) + uint64_t(h.offMeshConCount) > uint64_t(h.polyCount))
		return false;
	TileSections sections;
	return LayOut(data, size, h, sections) && AreCoordinatesValid(h, sections) && ArePolygonsValid(h, sections) &&
	       AreBoundingVolumesValid(h, sections) && AreOffMeshConnectionsValid(h, sections);
}

} // namespace qv
