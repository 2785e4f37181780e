// Building a navigation mesh from triangles with Recast, and the triangles geometry adds to a build input.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include <DetourNavMesh.h>

#include "engine/navigation/navmesh_build.h"
#include "navmesh_fixture.h"
#include "navmesh_test_support.h"

namespace {

using qv::Vec3;

TEST(NavMeshBuild, ConfigurationForAnAgentOfHeight2Climb09Radius06) {
	const Vec3 bmin(-10, 0, -10), bmax(10, 2, 10);
	const rcConfig cfg = qv::MakeNavMeshConfig(bmin, bmax, 0.6f, 2.0f, 45.f, 0.9f);
	int width = 0, height = 0;
	const float lo[3] = {-10, 0, -10}, hi[3] = {10, 2, 10};
	rcCalcGridSize(lo, hi, 0.3f, &width, &height);
	EXPECT_EQ(cfg.width, width);
	EXPECT_EQ(cfg.height, height);
	EXPECT_EQ(cfg.width, 67);
	EXPECT_EQ(cfg.cs, 0.3f);
	EXPECT_EQ(cfg.ch, 0.2f);
	EXPECT_EQ(cfg.walkableSlopeAngle, 45.f);
	EXPECT_EQ(cfg.walkableHeight, 10);
	EXPECT_EQ(cfg.walkableClimb, 4);
	EXPECT_EQ(cfg.walkableRadius, 2);
	EXPECT_EQ(cfg.maxEdgeLen, 40);
	EXPECT_EQ(std::bit_cast<uint32_t>(cfg.maxSimplificationError), 0x3FA66666u);
	EXPECT_EQ(cfg.minRegionArea, 64);
	EXPECT_EQ(cfg.mergeRegionArea, 400);
	EXPECT_EQ(cfg.maxVertsPerPoly, 6);
	EXPECT_EQ(std::bit_cast<uint32_t>(cfg.detailSampleDist), 0x3FE66667u);
	EXPECT_EQ(cfg.detailSampleMaxError, 0.2f);
	EXPECT_EQ(cfg.tileSize, 0);
	EXPECT_EQ(cfg.borderSize, 0);
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(cfg.bmin[i], lo[i]);
		EXPECT_EQ(cfg.bmax[i], hi[i]);
	}
}

TEST(NavMeshBuild, FloorWithABoxIsOneTileAndPathsGoRoundTheBox) {
	qv_test::LogCapture log;
	dtNavMesh *mesh = qv::CreateNavMesh(qv_test::FloorWithBoxes(), 0.6f, 2.0f, 45.f, 0.9f);
	ASSERT_NE(mesh, nullptr);
	EXPECT_TRUE(log.warnings.empty());
	int tiles = 0;
	const dtNavMesh &built = *mesh;
	for (int i = 0; i < built.getMaxTiles(); ++i)
		if (const dtMeshTile *tile = built.getTile(i); tile->header) {
			++tiles;
			EXPECT_EQ(tile->header->walkableHeight, 2.0f);
			EXPECT_EQ(tile->header->walkableRadius, 0.6f);
			EXPECT_EQ(tile->header->walkableClimb, 0.9f);
		}
	EXPECT_EQ(tiles, 1);

	// The same mesh written as a tile-set file and loaded back answers with the same points.
	const std::string file_path = ::testing::TempDir() + "floor_with_box.navmesh";
	{
		const std::vector<uint8_t> file = qv_test::TileSetFile(*mesh);
		FILE *f = std::fopen(file_path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
		std::fclose(f);
	}
	dtNavMesh *loaded = qv::LoadNavMeshFromFile(file_path.c_str());
	ASSERT_NE(loaded, nullptr);

	const Vec3 from(-8, 0, 0), to(8, 0, 0);
	std::vector<std::vector<Vec3>> paths;
	for (dtNavMesh *m : {mesh, loaded}) {
		dtNavMeshQuery *query = qv::CreateNavMeshQuery(m);
		ASSERT_NE(query, nullptr);
		paths.push_back(qv::FindNavigationPathTo(query, from, to));
		qv::DestroyNavMeshQuery(query);
	}
	const std::vector<Vec3> &path = paths[0];
	ASSERT_GE(path.size(), 3u);
	auto horizontal = [](const Vec3 &a, const Vec3 &b) { return std::hypot(a.x - b.x, a.z - b.z); };
	EXPECT_LT(horizontal(path.front(), from), 0.3f);
	EXPECT_LT(horizontal(path.back(), to), 0.3f);
	EXPECT_LT(std::fabs(path.front().y - from.y), 0.5f);
	EXPECT_LT(std::fabs(path.back().y - to.y), 0.5f);
	bool goes_round = false;
	for (size_t i = 0; i < path.size(); ++i) {
		goes_round |= std::fabs(path[i].z) >= 2.f;
		if (i > 0) {
			EXPECT_FALSE(qv_test::CrossesSquare(path[i - 1], path[i], 2.f)) << "segment " << i;
		}
	}
	EXPECT_TRUE(goes_round);
	EXPECT_GT(qv_test::PathLength(path), 16.f);

	ASSERT_EQ(paths[1].size(), path.size());
	for (size_t i = 0; i < path.size(); ++i) {
		EXPECT_EQ(paths[1][i].x, path[i].x);
		EXPECT_EQ(paths[1][i].y, path[i].y);
		EXPECT_EQ(paths[1][i].z, path[i].z);
	}
	qv::DestroyNavMesh(loaded);
	qv::DestroyNavMesh(mesh);
	std::remove(file_path.c_str());
}

TEST(NavMeshBuild, InputsRecastCannotTakeAreRefusedAtTheHeightField) {
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	const qv::NavMeshInput floor = qv_test::FloorWithBoxes({});
	auto with = [&](auto change) {
		qv::NavMeshInput in = floor;
		change(in);
		return in;
	};
	struct Case {
		const char *name;
		qv::NavMeshInput input;
		float radius = 0.6f, height = 2.f, slope = 45.f, climb = 0.9f;
		const char *warning = "Navigation: Could not create solid height field.";
	};
	const Case cases[] = {
	    {"empty", {}},
	    {"indices without vertices", {{}, {0, 1, 2}}},
	    {"index count not a multiple of 3", with([](auto &in) { in.idx.push_back(0); })},
	    {"index past the vertices", with([](auto &in) { in.idx[4] = int(in.vtx.size()); })},
	    {"negative index", with([](auto &in) { in.idx[1] = -1; })},
	    {"vertex NaN", with([&](auto &in) { in.vtx[2].y = nan; })},
	    {"vertex infinite", with([&](auto &in) { in.vtx[0].x = -inf; })},
	    {"grid over INT_MAX cells", with([](auto &in) { in.vtx[0] = {-1e5f, 0, -1e5f}, in.vtx[2] = {1e5f, 0, 1e5f}; })},
	    {"grid wider than an int", with([](auto &in) { in.vtx[0].x = -FLT_MAX; })},
	    {"radius NaN", floor, nan},
	    {"height infinite", floor, 0.6f, inf},
	    {"height past an int of cells", floor, 0.6f, 1e30f},
	    {"slope NaN", floor, 0.6f, 2.f, nan},
	    {"climb past an int of cells", floor, 0.6f, 2.f, 45.f, -1e30f},
	    {"radius past an int of cells", floor, 1e12f},
	    // Vertices but no triangle reach Detour, which has no polygon to build from.
	    {"vertices without triangles", {floor.vtx, {}}, 0.6f, 2.f, 45.f, 0.9f, "Could not build Detour navmesh."},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		qv_test::LogCapture log;
		EXPECT_EQ(qv::CreateNavMesh(c.input, c.radius, c.height, c.slope, c.climb), nullptr);
		EXPECT_EQ(log.warnings, std::vector<std::string>{c.warning});
	}
}

TEST(NavMeshBuild, GeometryAddsFannedPolygonsAfterTheInputsVerticesThroughTheWorldMatrix) {
	qv::NavMeshInput input;
	input.vtx.assign(5, Vec3(9, 9, 9));
	input.idx = {0, 1, 2};
	qv::Geometry geo;
	geo.vtx = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
	// A segment, the quad, an empty polygon, a point, then a triangle.
	geo.pol = {{2, 0}, {4, 0}, {0, 0}, {1, 0}, {3, 0}};
	geo.binding = {1, 2, 0, 1, 2, 3, 3, 3, 2, 1};
	const qv::Mat4 world = qv::TranslationMat4({10, 20, 30}) * qv::ScaleMat4(2.f);
	qv::AddGeometryToNavMeshInput(input, geo, world);

	EXPECT_EQ(input.idx, (std::vector<int>{0, 1, 2, 5, 6, 7, 5, 7, 8, 8, 7, 6}));
	ASSERT_EQ(input.vtx.size(), 9u);
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(input.vtx[5 + i].x, 10 + 2 * geo.vtx[i].x);
		EXPECT_EQ(input.vtx[5 + i].y, 20 + 2 * geo.vtx[i].y);
		EXPECT_EQ(input.vtx[5 + i].z, 30 + 2 * geo.vtx[i].z);
	}
}

} // namespace
