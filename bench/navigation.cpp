// Path queries: FindNavigationPathTo against the same Detour calls into fixed arrays, on a floor with 20 boxes.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdio>
#include <vector>

#include "bench/paired.h"
#include "engine/navigation/navmesh.h"
#include "tests/engine/navigation/navmesh_test_support.h"

namespace {

using qv::Vec3;

// A 60 x 60 floor with 5 x 4 boxes, 10 apart.
qv::NavMeshInput FloorWith20Boxes() {
	std::vector<Vec3> centres;
	// The centres run from -20 to 20 in x and from -15 to 15 in z.
	for (int i = 0; i < 5; ++i)
		for (int j = 0; j < 4; ++j)
			centres.emplace_back(-20 + 10.f * i, 0, -15 + 10.f * j);
	return qv_test::FloorWithBoxes(centres, 30);
}

// 1,000 fixed pairs over the floor, from a fixed linear congruential sequence.
std::vector<std::pair<Vec3, Vec3>> PointPairs() {
	uint32_t state = 12345;
	auto next = [&] {
		state = state * 1664525u + 1013904223u;
		// The top 24 bits fit a float exactly; dividing by 2^24 gives [0, 1), so coordinates fall
		// in [-28, 28), 2 inside the floor's edges. A shifted value of 2^23 gives 0.5 and so 0.
		return float(state >> 8) / float(1 << 24) * 56.f - 28.f;
	};
	std::vector<std::pair<Vec3, Vec3>> pairs(1000);
	for (auto &p : pairs) {
		p.first = Vec3(next(), 0, next());
		p.second = Vec3(next(), 0, next());
	}
	return pairs;
}

// What FindNavigationPathTo does, into arrays kept between calls.
size_t RawPath(const dtNavMeshQuery &query, const Vec3 &from, const Vec3 &to, float *points) {
	dtQueryFilter filter;
	filter.setIncludeFlags(0xffff);
	filter.setExcludeFlags(0);
	const float half[3] = {2, 4, 2};
	dtPolyRef start = 0, end = 0;
	query.findNearestPoly(&from.x, half, &filter, &start, nullptr);
	query.findNearestPoly(&to.x, half, &filter, &end, nullptr);
	// A zero reference means no polygon was found within the half extents around that point.
	if (!start || !end)
		return 0;
	dtPolyRef polys[256];
	int n = 0;
	query.findPath(start, end, &from.x, &to.x, &filter, polys, &n, 256);
	if (!n)
		return 0;
	float end_point[3] = {to.x, to.y, to.z};
	// When the goal is not reached, findPath returns a partial corridor, so the end point is moved
	// onto its last polygon.
	if (polys[n - 1] != end)
		query.closestPointOnPoly(polys[n - 1], &to.x, end_point, nullptr);
	int count = 0;
	// All crossings adds a point at each polygon edge crossed, not just at corners; points must
	// hold 256 * 3 floats.
	query.findStraightPath(&from.x, end_point, polys, n, points, nullptr, nullptr, &count, 256,
	                       DT_STRAIGHTPATH_ALL_CROSSINGS);
	return size_t(count);
}

} // namespace

int main(int argc, char **argv) {
	dtNavMesh *mesh = qv::CreateNavMesh(FloorWith20Boxes(), 0.6f, 2.0f, 45.f, 0.9f);
	dtNavMeshQuery *query = qv::CreateNavMeshQuery(mesh);
	if (!query) {
		std::fprintf(stderr, "navigation mesh not built\n");
		return 1;
	}
	const std::vector<std::pair<Vec3, Vec3>> pairs = PointPairs();
	// Summing the path sizes of both sides uses their results.
	static size_t points = 0;
	qv_bench::AddAllocatingPair(
	    "FindNavigationPathTo_1000_pairs", 1.1, 20,
	    [&] {
		    for (const auto &[from, to] : pairs)
			    points += qv::FindNavigationPathTo(query, from, to).size();
	    },
	    [&] {
		    // Kept between calls, so the baseline allocates nothing for its points.
		    static float buffer[256 * 3];
		    for (const auto &[from, to] : pairs)
			    points += RawPath(*query, from, to, buffer);
	    });
	// The registered loops hold query by reference, so it and the mesh must outlive this call.
	const int result = qv_bench::RunPairs(argc, argv);
	qv::DestroyNavMeshQuery(query);
	qv::DestroyNavMesh(mesh);
	return result;
}
