// Path queries: points off the mesh, ends no path reaches, and paths longer than the query keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include "engine/navigation/nearest_polygon.h"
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

constexpr float kHalfExtents[3] = {2, 4, 2};

bool InBox(const Vec3 &p, const float *point) {
	return std::fabs(point[0] - p.x) <= 2 && std::fabs(point[1] - p.y) <= 4 && std::fabs(point[2] - p.z) <= 2;
}

// Detour's own answer, with the nearest point it gives.
std::pair<dtPolyRef, bool> DetourNearest(const dtNavMeshQuery &query, const Vec3 &p) {
	const dtQueryFilter filter = qv::AnyPolygonFilter();
	dtPolyRef ref = 0;
	float nearest[3];
	query.findNearestPoly(&p.x, kHalfExtents, &filter, &ref, nearest);
	return {ref, ref && InBox(p, nearest)};
}

// How far findNearestPoly puts a polygon from p (a point over it: its height above less the step height), or
// -1 when the polygon's closest point lies outside the box.
float Measure(const dtNavMeshQuery &query, dtPolyRef ref, const Vec3 &p) {
	const dtMeshTile *tile = nullptr;
	const dtPoly *poly = nullptr;
	query.getAttachedNavMesh()->getTileAndPolyByRef(ref, &tile, &poly);
	float closest[3];
	bool over = false;
	query.closestPointOnPoly(ref, &p.x, closest, &over);
	if (!InBox(p, closest))
		return -1;
	if (!over)
		return dtVdistSqr(&p.x, closest);
	const float above = std::fabs(p.y - closest[1]) - tile->header->walkableClimb;
	return above > 0 ? above * above : 0;
}

// The smallest measure over every ground polygon of the mesh, whatever the tree query returns; -1 for none.
float SmallestMeasure(const dtNavMeshQuery &query, const Vec3 &p) {
	const dtNavMesh &mesh = *query.getAttachedNavMesh();
	float smallest = -1;
	for (int t = 0; t < mesh.getMaxTiles(); ++t) {
		const dtMeshTile *tile = mesh.getTile(t);
		if (!tile || !tile->header)
			continue;
		for (int i = 0; i < tile->header->polyCount; ++i) {
			if (tile->polys[i].getType() != DT_POLYTYPE_GROUND)
				continue;
			const float m = Measure(query, mesh.getPolyRefBase(tile) | dtPolyRef(i), p);
			if (m >= 0 && (smallest < 0 || m < smallest))
				smallest = m;
		}
	}
	return smallest;
}

// The path as Detour alone gives it when both its nearest polygons lie in their boxes.
std::vector<Vec3> DetourPath(const dtNavMeshQuery &query, const Vec3 &from, const Vec3 &to) {
	const auto [start, start_in] = DetourNearest(query, from);
	const auto [end, end_in] = DetourNearest(query, to);
	if (!start_in || !end_in)
		return {};
	const dtQueryFilter filter = qv::AnyPolygonFilter();
	dtPolyRef polys[256];
	int n = 0;
	query.findPath(start, end, &from.x, &to.x, &filter, polys, &n, 256);
	if (!n)
		return {};
	Vec3 end_point = to;
	if (polys[n - 1] != end)
		query.closestPointOnPoly(polys[n - 1], &to.x, &end_point.x, nullptr);
	float points[256 * 3];
	int count = 0;
	query.findStraightPath(&from.x, &end_point.x, polys, n, points, nullptr, nullptr, &count, 256,
	                       DT_STRAIGHTPATH_ALL_CROSSINGS);
	std::vector<Vec3> path;
	for (int i = 0; i < count; ++i)
		path.emplace_back(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
	return path;
}

// A point in the box lo-hi from a fixed linear congruential sequence.
struct Points {
	uint32_t state = 12345;
	float next(float lo, float hi) {
		state = state * 1664525u + 1013904223u;
		return lo + float(state >> 8) / float(1 << 24) * (hi - lo);
	}
	Vec3 in(const Vec3 &lo, const Vec3 &hi) { return {next(lo.x, hi.x), next(lo.y, hi.y), next(lo.z, hi.z)}; }
};

TEST(NavMeshQuery, APolygonInTheBoxIsFoundWhenANearerOneLiesOutside) {
	Query q(qv::CreateNavMesh(qv_test::GroundAndPlatform(), 0.6f, 2.0f, 45.f, 0.9f));
	ASSERT_NE(q.query, nullptr);
	const Vec3 from(10.5f, 3.5f, 5), to(5, 0, 5);
	// Detour alone picks the platform, 2.4 away along x.
	ASSERT_EQ(DetourNearest(*q.query, from), std::make_pair(DetourNearest(*q.query, {15, 3.5f, 5}).first, false));

	// Around the ground's edges at x 9.3 and z 0.9 and below its surface at y 0.2, on each side of the box.
	const struct {
		Vec3 from;
		bool found;
	} cases[] = {
	    {from, true},
	    {{11.29f, -0.5f, 5}, true}, {{11.31f, -0.5f, 5}, false},
	    {{5, 4.19f, 5}, true},      {{5, 4.21f, 5}, false},
	    {{5, 0.2f, -1.09f}, true},  {{5, 0.2f, -1.11f}, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(::testing::Message() << c.from.x << " " << c.from.y << " " << c.from.z);
		const std::vector<Vec3> path = qv::FindNavigationPathTo(q.query, c.from, to);
		if (!c.found) {
			EXPECT_TRUE(path.empty());
			continue;
		}
		// Moved onto the ground's rectangle from 0.9 to 9.3 along x and 0.9 to 9 along z.
		ASSERT_GE(path.size(), 2u);
		EXPECT_NEAR(path.front().x, std::fmin(c.from.x, 9.3f), 1e-4f);
		EXPECT_NEAR(path.front().z, std::fmax(c.from.z, 0.9f), 1e-4f);
		EXPECT_EQ(path.back().x, to.x);
		EXPECT_EQ(path.back().z, to.z);
	}
}

// Over random points: a polygon is found exactly when one lies in the box, it is the nearest of those as
// Detour measures, and it is Detour's own answer whenever that lies in the box; the paths Detour alone gives
// between such points come out point for point.
TEST(NavMeshQuery, TheNearestPolygonInTheBoxIsDetoursWheneverItsLiesThere) {
	const dtNavMeshParams strip_params = qv_test::StripParams(3);
	const struct {
		const char *name;
		dtNavMesh *mesh;
		Vec3 lo, hi;
		bool some_beyond_detour;
	} levels[] = {
	    {"ground and platform", qv::CreateNavMesh(qv_test::GroundAndPlatform(), 0.6f, 2.0f, 45.f, 0.9f), {-3, -5, -3},
	     {23, 9, 13}, true},
	    // The boxes' tops are walkable too.
	    {"floor with boxes", qv::CreateNavMesh(qv_test::FloorWithBoxes({{0, 0, 0}, {6, 0, 6}}), 0.6f, 2.0f, 45.f, 0.9f),
	     {-13, -5, -13}, {13, 7, 13}, true},
	    {"two tiles", qv_test::MeshOfTiles(strip_params, {qv_test::MakeStripTile({3, 0, false, true}),
	                                                      qv_test::MakeStripTile({3, 1, true, false})}),
	     {-3, -5, -3}, {9, 5, 4}, false},
	};
	for (const auto &level : levels) {
		SCOPED_TRACE(level.name);
		Query q(level.mesh);
		ASSERT_NE(q.query, nullptr);
		Points points;
		int wrong = 0, beyond_detour = 0, compared_paths = 0;
		std::vector<Vec3> found;
		for (int i = 0; i < 20000; ++i) {
			const Vec3 p = points.in(level.lo, level.hi);
			const dtPolyRef ref = qv::FindNearestPolygon(*q.query, p, qv::AnyPolygonFilter());
			const auto [detour, detour_in_box] = DetourNearest(*q.query, p);
			const float smallest = SmallestMeasure(*q.query, p);
			const bool right = ref ? Measure(*q.query, ref, p) == smallest && (!detour_in_box || ref == detour)
			                       : smallest < 0;
			if (!right && wrong++ == 0)
				ADD_FAILURE() << "at " << p.x << " " << p.y << " " << p.z << ": " << ref << ", Detour " << detour;
			beyond_detour += ref && !detour_in_box;
			if (detour_in_box)
				found.push_back(p);
		}
		EXPECT_EQ(wrong, 0);
		if (level.some_beyond_detour)
			EXPECT_GT(beyond_detour, 0);
		for (size_t i = 0; i + 1 < found.size() && compared_paths < 2000; i += 2, ++compared_paths) {
			const std::vector<Vec3> path = qv::FindNavigationPathTo(q.query, found[i], found[i + 1]);
			const std::vector<Vec3> detour = DetourPath(*q.query, found[i], found[i + 1]);
			ASSERT_EQ(path.size(), detour.size()) << "pair " << i;
			for (size_t k = 0; k < path.size(); ++k)
				ASSERT_TRUE(path[k].x == detour[k].x && path[k].y == detour[k].y && path[k].z == detour[k].z)
				    << "pair " << i << " point " << k;
		}
		EXPECT_GT(compared_paths, 100);
	}
}

} // namespace
