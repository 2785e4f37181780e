// Path queries: points off the mesh, ends no path reaches, and paths longer than the query keeps.
#include <gtest/gtest.h>

#include <cmath>

#include <DetourNavMesh.h>

#include "navmesh_fixture.h"
#include "navmesh_test_support.h"

namespace {

using qv::Vec3;

struct Query {
	dtNavMesh *mesh = nullptr;
	dtNavMeshQuery *query = nullptr;

	explicit Query(dtNavMesh *m) : mesh(m), query(qv::CreateNavMeshQuery(m)) {}
	~Query() {
		qv::DestroyNavMeshQuery(query);
		qv::DestroyNavMesh(mesh);
	}
	Query(const Query &) = delete;
	Query &operator=(const Query &) = delete;
};

TEST(NavMeshQuery, StartOffTheMeshGivesNoPathWhateverTheEnd) {
	Query q(qv::CreateNavMesh(qv_test::FloorWithBoxes(), 0.6f, 2.0f, 45.f, 0.9f));
	ASSERT_NE(q.query, nullptr);
	// Beyond the half extents (2, 4, 2): sideways past the floor's edge and far above it.
	for (const Vec3 &from : {Vec3(-13, 0, 0), Vec3(-8, 6.5f, 0), Vec3(0, 0, 40)})
		for (const Vec3 &to : {Vec3(8, 0, 0), Vec3(-13, 0, 0), Vec3(-8, 0, -8)}) {
			SCOPED_TRACE(::testing::Message() << from.x << " " << from.y << " " << from.z);
			EXPECT_TRUE(qv::FindNavigationPathTo(q.query, from, to).empty());
		}
	EXPECT_FALSE(qv::FindNavigationPathTo(q.query, {-8, 0, 0}, {-8, 0, 8}).empty());
}

// Detour searches a tile's tree with the box clamped into the tile's bounds: a thin tile wholly below the box
// must still give nothing.
TEST(NavMeshQuery, ABoxAboveAThinTileFindsNoPolygon) {
	Query q(qv_test::MeshOfTiles(qv_test::StripParams(3), {qv_test::MakeStripTile({})}));
	ASSERT_NE(q.query, nullptr);
	for (const Vec3 &from : {Vec3(0.5f, 4.5f, 0.5f), Vec3(0.5f, -4.5f, 0.5f), Vec3(2.5f, 20, 0.5f)})
		EXPECT_TRUE(qv::FindNavigationPathTo(q.query, from, {2.5f, 0, 0.5f}).empty()) << from.y;
	EXPECT_EQ(qv::FindNavigationPathTo(q.query, {0.5f, 3.5f, 0.5f}, {2.5f, 0, 0.5f}).size(), 4u);
	EXPECT_TRUE(qv::FindNavigationPathTo(q.query, {0.5f, 0, 0.5f}, {2.5f, -4.5f, 0.5f}).empty());
}

TEST(NavMeshQuery, AnEndOnAnIslandEndsAtTheNearestReachablePoint) {
	Query q(qv::CreateNavMesh(qv_test::FloorWithBoxes(), 0.6f, 2.0f, 45.f, 0.9f));
	ASSERT_NE(q.query, nullptr);
	const Vec3 to(0, 2, 0); // the box's top: walkable, but no way up
	const std::vector<Vec3> path = qv::FindNavigationPathTo(q.query, {-8, 0, 0}, to);
	ASSERT_GE(path.size(), 2u);
	const Vec3 &end = path.back();
	EXPECT_LT(std::fabs(end.y), 0.5f);
	// On the floor beside the box, kept off it by the agent's radius.
	const float off = std::fmax(std::fabs(end.x), std::fabs(end.z));
	EXPECT_GT(off, 2.f);
	EXPECT_LT(off, 3.5f);
	for (size_t i = 1; i < path.size(); ++i)
		EXPECT_FALSE(qv_test::CrossesSquare(path[i - 1], path[i], 2.f)) << "segment " << i;
}

TEST(NavMeshQuery, APathPast256PolygonsIsCutAndItsPointsStopAt256) {
	const std::vector<uint8_t> strip = qv_test::MakeStripTile({300});
	ASSERT_FALSE(strip.empty());
	Query q(qv_test::MeshOfTiles(qv_test::StripParams(300, 1, 512), {strip}));
	ASSERT_NE(q.query, nullptr);
	const std::vector<Vec3> path = qv::FindNavigationPathTo(q.query, {0.5f, 0, 0.5f}, {299.5f, 0, 0.5f});
	// The start, then a point on every edge crossed: 255 edges into the 256th quad and its end point need 257.
	ASSERT_EQ(path.size(), 256u);
	EXPECT_FLOAT_EQ(path.front().x, 0.5f);
	for (size_t i = 1; i < path.size(); ++i)
		EXPECT_NEAR(path[i].x, float(i), 1e-4f) << "point " << i;

	// Within reach the path ends at the end point itself.
	const std::vector<Vec3> near = qv::FindNavigationPathTo(q.query, {0.5f, 0, 0.5f}, {9.5f, 0, 0.25f});
	ASSERT_EQ(near.size(), 11u);
	EXPECT_FLOAT_EQ(near.back().x, 9.5f);
	EXPECT_FLOAT_EQ(near.back().z, 0.25f);
}

} // namespace
