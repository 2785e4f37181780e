// Navigation tiles made by hand through Detour's own builder, and tile-set files of them: a strip of unit quads
// in a row along x, optionally with an off-mesh connection from its first quad to its last and portals to the
// tiles beside it. Detour alone, so the fuzz seed writer builds it too.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>

namespace qv_test {

struct StripTile {
	int quads = 3;
	int tile_x = 0; // its column in the tile grid: quads start at x = tile_x * quads
	bool portal_west = false, portal_east = false;
	bool off_mesh = false;
};

// One tile as dtCreateNavMeshData lays it out; Detour fans each quad into two detail triangles.
inline std::vector<uint8_t> MakeStripTile(const StripTile &s) {
	constexpr unsigned short kNull = 0xffff, kPortalWest = 0x8000 | 0, kPortalEast = 0x8000 | 2;
	constexpr int nvp = 4;
	std::vector<unsigned short> verts;
	for (int c = 0; c <= s.quads; ++c)
		for (unsigned short z = 0; z < 2; ++z)
			verts.insert(verts.end(), {static_cast<unsigned short>(c), 0, z});
	std::vector<unsigned short> polys(size_t(s.quads) * 2 * nvp, kNull);
	for (int q = 0; q < s.quads; ++q) {
		unsigned short *p = &polys[size_t(q) * 2 * nvp];
		// Corners (q, 0), (q, 1), (q + 1, 1), (q + 1, 0): west, north, east and south edges.
		const unsigned short a = static_cast<unsigned short>(2 * q);
		const unsigned short corners[4] = {a, static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 3),
		                                   static_cast<unsigned short>(a + 2)};
		std::memcpy(p, corners, sizeof(corners));
		p[nvp + 0] = q > 0 ? static_cast<unsigned short>(q - 1) : s.portal_west ? kPortalWest : kNull;
		p[nvp + 2] = q + 1 < s.quads ? static_cast<unsigned short>(q + 1) : s.portal_east ? kPortalEast : kNull;
	}
	std::vector<unsigned char> areas(size_t(s.quads), 63);
	std::vector<unsigned short> flags(size_t(s.quads), 1);

	const float x0 = float(s.tile_x * s.quads);
	dtNavMeshCreateParams params{};
	params.verts = verts.data();
	params.vertCount = int(verts.size() / 3);
	params.polys = polys.data();
	params.polyAreas = areas.data();
	params.polyFlags = flags.data();
	params.polyCount = s.quads;
	params.nvp = nvp;
	const float con[6] = {x0 + 0.5f, 0.f, 0.5f, x0 + float(s.quads) - 0.5f, 0.f, 0.5f};
	const float con_rad = 0.4f;
	const unsigned short con_flags = 1;
	const unsigned char con_area = 63, con_dir = DT_OFFMESH_CON_BIDIR;
	const unsigned int con_id = 7;
	if (s.off_mesh) {
		params.offMeshConVerts = con;
		params.offMeshConRad = &con_rad;
		params.offMeshConFlags = &con_flags;
		params.offMeshConAreas = &con_area;
		params.offMeshConDir = &con_dir;
		params.offMeshConUserID = &con_id;
		params.offMeshConCount = 1;
	}
	params.walkableHeight = 2.f;
	params.walkableRadius = 0.5f;
	params.walkableClimb = 0.5f;
	params.tileX = s.tile_x;
	params.bmin[0] = x0;
	params.bmax[0] = x0 + float(s.quads);
	params.bmax[1] = 1.f;
	params.bmax[2] = 1.f;
	params.cs = 1.f;
	params.ch = 0.5f;
	params.buildBvTree = true;
	unsigned char *data = nullptr;
	int size = 0;
	if (!dtCreateNavMeshData(&params, &data, &size))
		return {};
	std::vector<uint8_t> tile(data, data + size);
	dtFree(data);
	return tile;
}

// Mesh parameters for strips of `quads` quads per tile.
inline dtNavMeshParams StripParams(int quads, int max_tiles = 4, int max_polys = 512) {
	dtNavMeshParams params{};
	params.tileWidth = float(quads);
	params.tileHeight = 1.f;
	params.maxTiles = max_tiles;
	params.maxPolys = max_polys;
	return params;
}

inline void Append(std::vector<uint8_t> &out, const void *bytes, size_t n) {
	const auto *b = static_cast<const uint8_t *>(bytes);
	out.insert(out.end(), b, b + n);
}

// The tile-set header: magic, version, tile count and the mesh parameters.
inline std::vector<uint8_t> TileSetHeader(const dtNavMeshParams &params, int32_t tile_count, int32_t version = 1,
                                          uint32_t magic = 0x4D534554) {
	std::vector<uint8_t> out;
	Append(out, &magic, 4);
	Append(out, &version, 4);
	Append(out, &tile_count, 4);
	Append(out, &params, sizeof(params));
	return out;
}

inline void AppendTile(std::vector<uint8_t> &out, uint32_t ref, int32_t size, const void *data, size_t n) {
	Append(out, &ref, 4);
	Append(out, &size, 4);
	Append(out, data, n);
}

// A mesh as a tile-set file: every tile with its reference and its data.
inline std::vector<uint8_t> TileSetFile(const dtNavMesh &mesh) {
	std::vector<const dtMeshTile *> tiles;
	for (int i = 0; i < mesh.getMaxTiles(); ++i)
		if (const dtMeshTile *tile = mesh.getTile(i); tile && tile->header)
			tiles.push_back(tile);
	std::vector<uint8_t> out = TileSetHeader(*mesh.getParams(), int32_t(tiles.size()));
	for (const dtMeshTile *tile : tiles)
		AppendTile(out, uint32_t(mesh.getTileRef(tile)), tile->dataSize, tile->data, size_t(tile->dataSize));
	return out;
}

// Tiles added to a new mesh in order; null when one is refused.
inline dtNavMesh *MeshOfTiles(const dtNavMeshParams &params, const std::vector<std::vector<uint8_t>> &tiles) {
	dtNavMesh *mesh = dtAllocNavMesh();
	if (!mesh || dtStatusFailed(mesh->init(&params))) {
		dtFreeNavMesh(mesh);
		return nullptr;
	}
	for (const std::vector<uint8_t> &tile : tiles) {
		auto *data = static_cast<unsigned char *>(dtAlloc(tile.size(), DT_ALLOC_PERM));
		std::memcpy(data, tile.data(), tile.size());
		if (dtStatusFailed(mesh->addTile(data, int(tile.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
			dtFree(data);
			dtFreeNavMesh(mesh);
			return nullptr;
		}
	}
	return mesh;
}

// The small file the corruption table and the fuzz seeds start from: two tiles of two quads joined by a
// portal, the first with an off-mesh connection.
inline std::vector<uint8_t> SmallTileSetFile() {
	dtNavMesh *mesh = MeshOfTiles(StripParams(2, 2, 4), {MakeStripTile({2, 0, false, true, true}),
	                                                     MakeStripTile({2, 1, true, false, false})});
	if (!mesh)
		return {};
	std::vector<uint8_t> file = TileSetFile(*mesh);
	dtFreeNavMesh(mesh);
	return file;
}

// The fuzz target's seeds, which the loader's allocation test also reads: the small file, a strip of 12 quads
// with an off-mesh connection, and a header alone that asks for 2^22 tile slots of 1 x 1. Empty bytes for one
// that could not be built.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> NavMeshSeedFiles() {
	std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
	seeds.emplace_back("small", SmallTileSetFile());
	dtNavMesh *strip = MeshOfTiles(StripParams(12, 1, 16), {MakeStripTile({12, 0, false, false, true})});
	seeds.emplace_back("strip", strip ? TileSetFile(*strip) : std::vector<uint8_t>());
	dtFreeNavMesh(strip);
	seeds.emplace_back("many_slots", TileSetHeader(StripParams(1, 1 << 22, 1), 0));
	return seeds;
}

} // namespace qv_test
