// Tile-set files: what loads, what is refused, and damaged files under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include <DetourCommon.h>

#include <DetourNavMesh.h>

#include "navmesh_fixture.h"
#include "navmesh_test_support.h"
#include "support/memory_file.h"

namespace {

struct Loaded {
	bool ok = false;
	int tiles = 0;
};

int TileCount(const dtNavMesh &mesh) {
	int n = 0;
	for (int i = 0; i < mesh.getMaxTiles(); ++i)
		n += mesh.getTile(i)->header != nullptr;
	return n;
}

std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
	const std::string path = ::testing::TempDir() + name;
	FILE *f = std::fopen(path.c_str(), "wb");
	EXPECT_NE(f, nullptr);
	if (f) {
		std::fwrite(bytes.data(), 1, bytes.size(), f);
		std::fclose(f);
	}
	return path;
}

// Whatever loads must answer a query and be released whole.
Loaded Use(dtNavMesh *mesh) {
	if (!mesh)
		return {};
	const Loaded loaded{true, TileCount(*mesh)};
	if (dtNavMeshQuery *query = qv::CreateNavMeshQuery(mesh)) {
		// Along the strips, then from and to points beside them, which Detour moves onto the nearest edge.
		qv::FindNavigationPathTo(query, {0.5f, 0, 0.5f}, {3.5f, 0, 0.5f});
		qv::FindNavigationPathTo(query, {-0.5f, 0.3f, 1.5f}, {4.5f, 0, -0.5f});
		qv::DestroyNavMeshQuery(query);
	}
	qv::DestroyNavMesh(mesh);
	return loaded;
}

Loaded LoadBytes(const std::vector<uint8_t> &bytes) {
	qv_test::ServeBytes(bytes);
	return Use(qv::LoadNavMesh("bytes", qv::g_data_reader, qv_test::kServedBytes));
}

TEST(NavMeshLoad, TableOfFiles) {
	using qv_test::AppendTile;
	// Three slots of 8 polygons: references are salt << 5 | slot << 3.
	const dtNavMeshParams params = qv_test::StripParams(2, 3, 8);
	const std::vector<uint8_t> tiles[2] = {qv_test::MakeStripTile({2, 0}), qv_test::MakeStripTile({2, 1})};
	ASSERT_FALSE(tiles[0].empty());
	struct Entry {
		uint32_t ref;
		int32_t size;
		int tile;
	};
	auto file = [&](int32_t count, std::vector<Entry> entries, int32_t version = 1, uint32_t magic = 0x4D534554) {
		std::vector<uint8_t> out = qv_test::TileSetHeader(params, count, version, magic);
		for (const Entry &e : entries)
			AppendTile(out, e.ref, e.size, tiles[e.tile].data(), tiles[e.tile].size());
		return out;
	};
	const int32_t size = int32_t(tiles[0].size());
	const uint32_t ref0 = 1u << 5, ref1 = ref0 | 1u << 3, ref3 = ref0 | 3u << 3;
	std::vector<uint8_t> short_data = file(1, {{ref0, size, 0}});
	short_data.resize(short_data.size() - 1);
	auto params_with = [&](auto change) {
		dtNavMeshParams p = params;
		change(p);
		return qv_test::TileSetHeader(p, 0);
	};
	// Two tiles on a grid of that many slots, in its first two.
	auto slotted = [&](int32_t slots) {
		dtNavMeshParams p = params;
		p.maxTiles = slots;
		std::vector<uint8_t> out = qv_test::TileSetHeader(p, 2);
		const unsigned int poly_bits = dtIlog2(dtNextPow2(8u)), tile_bits = dtIlog2(dtNextPow2(unsigned(slots)));
		for (uint32_t slot : {0u, 1u})
			AppendTile(out, 1u << (tile_bits + poly_bits) | slot << poly_bits, size, tiles[slot].data(), tiles[slot].size());
		return out;
	};
	const int32_t slots_of_two_tiles = int32_t(1024 + (slotted(1).size() - 40) / 64);
	std::vector<uint8_t> short_header = qv_test::TileSetHeader(params, 1);
	short_header.resize(39);

	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		Loaded expected;
	};
	const Case cases[] = {
	    {"two tiles", file(2, {{ref0, size, 0}, {ref1, size, 1}}), {true, 2}},
	    {"MSET", file(1, {{ref0, size, 0}}, 1, 0x5445534D), {}},
	    {"version 2", file(1, {{ref0, size, 0}}, 2), {}},
	    {"short header", short_header, {}},
	    {"no tile", file(0, {}), {true, 0}},
	    {"count 2, one tile, then the end", file(2, {{ref0, size, 0}}), {}},
	    {"zero reference ends the list", file(3, {{ref0, size, 0}, {0, size, 1}, {ref1, size, 1}}), {true, 1}},
	    {"zero size ends the list", file(2, {{ref0, size, 0}, {ref1, 0, 1}}), {true, 1}},
	    // A negative size cannot be allocated: the list ends as on a failed allocation.
	    {"size -1 ends the list", file(2, {{ref0, size, 0}, {ref1, -1, 1}}), {true, 1}},
	    {"size INT32_MIN ends the list", file(2, {{ref0, size, 0}, {ref1, INT32_MIN, 1}}), {true, 1}},
	    {"negative size", file(1, {{ref0, -size, 0}}), {true, 0}},
	    // Tile data the file cannot fill is a short read.
	    {"size one past the bytes left", file(2, {{ref0, size, 0}, {ref1, size + 1, 1}}), {}},
	    {"short tile data", short_data, {}},
	    {"tile data cut inside its sections", file(1, {{ref0, size - 4, 0}}), {}},
	    // addTile refuses a tile on a taken slot or place; the load goes on without it.
	    {"same slot twice", file(3, {{ref0, size, 0}, {ref0, size, 1}, {ref1, size, 1}}), {true, 2}},
	    {"same place twice", file(2, {{ref0, size, 0}, {ref1, size, 0}}), {true, 1}},
	    {"slot past the grid", file(2, {{ref0, size, 0}, {ref3, size, 1}}), {true, 1}},
	    // Parameters Detour would allocate for, overflow on, or spin on in every query.
	    {"negative tile count of the grid", params_with([](auto &p) { p.maxTiles = -1; }), {}},
	    {"fewer than 10 salt bits", params_with([](auto &p) { p.maxTiles = 1 << 12, p.maxPolys = 1 << 11; }), {}},
	    {"origin NaN", params_with([](auto &p) { p.orig[1] = std::nanf(""); }), {}},
	    {"tiles of 2e-9", params_with([](auto &p) { p.tileWidth = 2e-9f; }), {}},
	    {"tiles of height 0", params_with([](auto &p) { p.tileHeight = 0; }), {}},
	    // Tile slots take memory before any tile is read: a file without tiles gets a few.
	    {"1024 slots without tiles", params_with([](auto &p) { p.maxTiles = 1024; }), {true, 0}},
	    {"1025 slots without tiles", params_with([](auto &p) { p.maxTiles = 1025; }), {}},
	    {"one more slot per 64 bytes of tiles", slotted(slots_of_two_tiles), {true, 2}},
	    {"one slot more than that", slotted(slots_of_two_tiles + 1), {}},
	    {"2^22 slots of one polygon", params_with([](auto &p) { p.maxTiles = 1 << 22, p.maxPolys = 1; }), {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		qv_test::LogCapture log;
		const std::string path = WriteFile("table.navmesh", c.bytes);
		const Loaded got = Use(qv::LoadNavMeshFromFile(path.c_str()));
		EXPECT_EQ(got.ok, c.expected.ok);
		EXPECT_EQ(got.tiles, c.expected.tiles);
		EXPECT_EQ(log.warnings, std::vector<std::string>{});
		EXPECT_EQ(log.others, std::vector<std::string>{});
	}
	{
		qv_test::LogCapture log;
		EXPECT_EQ(qv::LoadNavMeshFromFile((::testing::TempDir() + "missing.navmesh").c_str()), nullptr);
		EXPECT_EQ(log.warnings, std::vector<std::string>{});
		EXPECT_EQ(log.others, std::vector<std::string>{});
	}
	// The asset tables are opened not silent: they report a missing asset themselves.
	EXPECT_EQ(qv::LoadNavMeshFromAssets("missing.navmesh"), nullptr);
}

// Detour finds the nearest point of a polygon on its detail triangles' boundary edges, and has none to fall
// back on when there is no such edge or no distance compares: such a tile is refused rather than queried.
TEST(NavMeshLoad, GroundPolygonsWithoutDetailBoundaryAreRefused) {
	const std::vector<uint8_t> good = qv_test::MakeStripTile({2});
	ASSERT_FALSE(good.empty());
	dtMeshHeader h;
	std::memcpy(&h, good.data(), sizeof(h));
	const size_t detail_meshes = dtAlign4(sizeof(dtMeshHeader)) + dtAlign4(12 * h.vertCount) +
	                             dtAlign4(sizeof(dtPoly) * h.polyCount) + dtAlign4(sizeof(dtLink) * h.maxLinkCount);
	const size_t detail_tris = detail_meshes + dtAlign4(sizeof(dtPolyDetail) * h.detailMeshCount) +
	                           dtAlign4(12 * h.detailVertCount);
	auto load = [&](const std::vector<uint8_t> &tile) {
		std::vector<uint8_t> file = qv_test::TileSetHeader(qv_test::StripParams(2), 1);
		qv_test::AppendTile(file, 1u << 11, int32_t(tile.size()), tile.data(), tile.size());
		return LoadBytes(file);
	};
	EXPECT_EQ(load(good).tiles, 1);
	std::vector<uint8_t> no_triangles = good;
	no_triangles[detail_meshes + offsetof(dtPolyDetail, triCount)] = 0;
	EXPECT_FALSE(load(no_triangles).ok);
	std::vector<uint8_t> no_boundary = good;
	no_boundary[detail_tris + 3] = no_boundary[detail_tris + 7] = 0; // the first quad's two triangles
	EXPECT_FALSE(load(no_boundary).ok);
	// Nor can it measure a distance to a vertex at NaN or one whose square overflows.
	for (const float bad : {std::nanf(""), 1e30f, -INFINITY}) {
		std::vector<uint8_t> vertex = good;
		std::memcpy(&vertex[dtAlign4(sizeof(dtMeshHeader)) + 4], &bad, 4);
		EXPECT_FALSE(load(vertex).ok) << bad;
	}
}

TEST(NavMeshLoad, NullMeshesAndQueriesAreAccepted) {
	qv::DestroyNavMesh(nullptr);
	qv::DestroyNavMeshQuery(nullptr);
	EXPECT_EQ(qv::CreateNavMeshQuery(nullptr), nullptr);
	EXPECT_TRUE(qv::FindNavigationPathTo(nullptr, {0, 0, 0}, {1, 0, 1}).empty());
}

// Every truncation fails; a flipped byte either loads a mesh that answers queries or fails, never more.
TEST(NavMeshLoad, DamagedSmallFileLoadsUsableOrNotAtAll) {
	const std::vector<uint8_t> good = qv_test::SmallTileSetFile();
	ASSERT_FALSE(good.empty());
	ASSERT_EQ(LoadBytes(good).tiles, 2);
	for (size_t n = 0; n < good.size(); ++n) {
		// Cut at the end of the first tile, the second tile's header is short.
		EXPECT_FALSE(LoadBytes({good.begin(), good.begin() + ptrdiff_t(n)}).ok) << "cut at " << n;
	}
	for (size_t i = 0; i < good.size(); ++i)
		for (const uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
			std::vector<uint8_t> flipped = good;
			flipped[i] ^= mask;
			const Loaded got = LoadBytes(flipped);
			EXPECT_LE(got.tiles, 2) << "byte " << i << " mask " << int(mask);
		}
}

} // namespace
