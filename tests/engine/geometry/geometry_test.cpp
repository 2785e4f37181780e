/*
 * Checks the topology functions of the geometry module on meshes small or regular enough to work
 * out by hand: corner and triangle counts, polygon starts, the corners that use a vertex, the
 * corners next to it, and the material count. ComputeVertexToVertex takes the table that
 * ComputeVertexToPolygon returns, so the tests build that table from a geometry and pass it on,
 * apart from one that writes the table by hand. Both tables name a corner by its polygon and its
 * number inside that polygon, not by its place in the binding array.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/geometry/geometry.h"
#include "geometry_fixtures.h"
#include "warning_log.h"

using qv::Geometry;
using qv::Vec3;
using qv_test::MakeGeometry;

namespace {

using Pairs = std::vector<std::pair<uint32_t, int32_t>>;

// Leaves the record's n out, so a test that cares about n compares it by itself.
Pairs PairsOf(const qv::VertexToVertex &record) {
	Pairs pairs;
	for (const auto &pv : record.vtx)
		pairs.push_back({pv.pol_index, pv.vtx_index});
	return pairs;
}

// x is the index, so no two points coincide. The topology tests depend on how many points there
// are, not on where they lie.
std::vector<Vec3> Points(size_t n) {
	std::vector<Vec3> points;
	for (size_t i = 0; i < n; ++i)
		points.push_back(Vec3(float(i), float(i % 7), 0.f));
	return points;
}

} // namespace

TEST(GeometryTopology, CornerAndTriangleCountsAndPolygonStarts) {
	struct Case {
		const char *name;
		std::vector<std::vector<uint32_t>> polygons;
		size_t bindings, triangles;
		std::vector<uint32_t> starts;
	};
	// A polygon of n corners gives n - 2 triangles from three corners up and none below: 3 and 4
	// corners make 1 + 2 = 3. A start is the sum of the corner counts before it, so the empty
	// polygon shares start 0 with the one after it.
	const Case cases[] = {
	    {"triangle and quad", {{0, 1, 2}, {0, 2, 3, 4}}, 7, 3, {0, 3}},
	    {"0, 1 and 2 corners", {{}, {0}, {0, 1}}, 3, 0, {0, 0, 1}},
	    {"pentagon after a pair", {{0, 1}, {0, 1, 2, 3, 4}}, 7, 3, {0, 2}},
	    {"no polygon", {}, 0, 0, {}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const Geometry geo = MakeGeometry(Points(5), c.polygons);
		EXPECT_EQ(qv::ComputeBindingCount(geo), c.bindings);
		EXPECT_EQ(qv::ComputeTriangleCount(geo), c.triangles);
		EXPECT_EQ(qv::ComputePolygonIndex(geo), c.starts);
	}
}

TEST(GeometryTopology, VertexToPolygonListsEveryCornerInCornerOrder) {
	// Vertex 0 is used by both polygons and twice by the second; vertex 5 by nothing.
	const Geometry geo = MakeGeometry(Points(6), {{0, 1, 2}, {3, 0, 4, 0}});
	const auto vtx_to_pol = qv::ComputeVertexToPolygon(geo);
	ASSERT_EQ(vtx_to_pol.size(), 6u);

	EXPECT_EQ(vtx_to_pol[0].n, 3u);
	EXPECT_EQ(vtx_to_pol[0].pol_index, (std::vector<uint32_t>{0, 1, 1}));
	// Corner numbers inside the polygon: in {3, 0, 4, 0} vertex 0 sits at corners 1 and 3.
	EXPECT_EQ(vtx_to_pol[0].vtx_index, (std::vector<uint8_t>{0, 1, 3}));
	EXPECT_EQ(vtx_to_pol[4].n, 1u);
	EXPECT_EQ(vtx_to_pol[4].pol_index, (std::vector<uint32_t>{1}));
	EXPECT_EQ(vtx_to_pol[4].vtx_index, (std::vector<uint8_t>{2}));

	EXPECT_EQ(vtx_to_pol[5].n, 0u);
	EXPECT_TRUE(vtx_to_pol[5].pol_index.empty());
	EXPECT_TRUE(vtx_to_pol[5].vtx_index.empty());
	const auto vtx_to_vtx = qv::ComputeVertexToVertex(geo, vtx_to_pol);
	EXPECT_EQ(vtx_to_vtx[5].n, 0u);
	EXPECT_TRUE(vtx_to_vtx[5].vtx.empty());
}

TEST(GeometryTopology, VertexToPolygonLeavesOutCornersThatNameNoVertex) {
	Geometry geo = MakeGeometry(Points(3), {{0, 7, 2}, {1, 2, 0}});
	geo.binding.pop_back(); // the last corner has no binding entry
	const auto vtx_to_pol = qv::ComputeVertexToPolygon(geo);
	ASSERT_EQ(vtx_to_pol.size(), 3u);
	// Polygon 1 still claims three corners, but its third, vertex 0, lost its entry, so vertex 0
	// keeps polygon 0 alone. Index 7 is past the three vertices; leaving it out must not renumber
	// vertex 2, which stays corner 2 of polygon 0.
	EXPECT_EQ(vtx_to_pol[0].pol_index, (std::vector<uint32_t>{0}));
	EXPECT_EQ(vtx_to_pol[1].pol_index, (std::vector<uint32_t>{1}));
	EXPECT_EQ(vtx_to_pol[2].pol_index, (std::vector<uint32_t>{0, 1}));
	EXPECT_EQ(vtx_to_pol[2].vtx_index, (std::vector<uint8_t>{2, 1}));
}

// Past 65535 corners a 16-bit count would wrap and the records be written past their end.
TEST(GeometryTopology, VertexToPolygonCountsAVertexSharedByMoreThan65535Corners) {
	// Triangle t is {0, t + 1, t + 2}, so the highest index is 70,001 and fan + 2 vertices are
	// needed. In 16 bits the count for vertex 0 would read 70,000 - 65,536 = 4,464.
	const uint32_t fan = 70000;
	Geometry geo;
	geo.vtx.resize(fan + 2, Vec3(0.f));
	for (uint32_t t = 0; t < fan; ++t) {
		geo.pol.push_back({3, 0});
		geo.binding.insert(geo.binding.end(), {0, t + 1, t + 2});
	}
	const auto vtx_to_pol = qv::ComputeVertexToPolygon(geo);
	EXPECT_EQ(vtx_to_pol[0].n, fan);
	ASSERT_EQ(vtx_to_pol[0].pol_index.size(), fan);
	ASSERT_EQ(vtx_to_pol[0].vtx_index.size(), fan);
	EXPECT_EQ(vtx_to_pol[0].pol_index.back(), fan - 1);
	// Vertex 2 is the third corner of triangle 0 and the second of triangle 1.
	EXPECT_EQ(vtx_to_pol[2].n, 2u);
}

TEST(GeometryTopology, VertexToVertexListsPreviousThenNextCornerPolygonByPolygon) {
	struct Case {
		const char *name;
		std::vector<std::vector<uint32_t>> polygons;
		uint32_t vertex;
		Pairs expected;
	};
	// A pair is a polygon and a corner number in it. Vertex 1 is corner 1 of {2, 1, 3}, which
	// gives {1, 0} and {1, 2}. In a polygon of one corner the previous and the next corner are
	// both corner 0, and the equal pair is kept once.
	const Case cases[] = {
	    {"corner 0 of a quad", {{0, 1, 2, 3}}, 0, {{0, 3}, {0, 1}}},
	    {"corner 2 of a quad", {{0, 1, 2, 3}}, 2, {{0, 1}, {0, 3}}},
	    {"shared edge, vertex 1", {{0, 1, 2}, {2, 1, 3}}, 1, {{0, 0}, {0, 2}, {1, 0}, {1, 2}}},
	    {"shared edge, vertex 2", {{0, 1, 2}, {2, 1, 3}}, 2, {{0, 1}, {0, 0}, {1, 2}, {1, 1}}},
	    // Both listings find the first corner that uses the vertex: one pair each.
	    {"vertex used twice", {{0, 1, 0, 2}}, 0, {{0, 3}, {0, 1}}},
	    {"polygon of one corner", {{0}}, 0, {{0, 0}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const Geometry geo = MakeGeometry(Points(4), c.polygons);
		const auto vtx_to_vtx = qv::ComputeVertexToVertex(geo, qv::ComputeVertexToPolygon(geo));
		ASSERT_EQ(vtx_to_vtx.size(), 4u);
		EXPECT_EQ(PairsOf(vtx_to_vtx[c.vertex]), c.expected);
		EXPECT_EQ(vtx_to_vtx[c.vertex].n, c.expected.size());
	}
}

TEST(GeometryTopology, VertexToVertexPastItsLimitOverwritesTheLastPairWithAWarningEach) {
	// 600 triangles around vertex 0: 1,200 distinct pairs for a list of 1,024.
	Geometry geo;
	geo.vtx.resize(1201, Vec3(0.f));
	for (uint32_t t = 0; t < 600; ++t) {
		geo.pol.push_back({3, 0});
		geo.binding.insert(geo.binding.end(), {0, 2 * t + 1, 2 * t + 2});
	}
	const auto vtx_to_pol = qv::ComputeVertexToPolygon(geo);

	qv_test::WarningLog log;
	const auto vtx_to_vtx = qv::ComputeVertexToVertex(geo, vtx_to_pol);
	// 1,200 pairs less the 1,024 that fit leave 176.
	EXPECT_EQ(log.messages.size(), 176u);
	EXPECT_EQ(log.count("Temporary list exceeded, vertex to vertex LUT corrupted"), 176u);
	EXPECT_EQ(log.with_details, 0);

	const auto &record = vtx_to_vtx[0];
	// Triangle t brings pair 2t (corner 2, the previous) and pair 2t + 1 (corner 1, the next).
	// Entry 1022 is therefore the first pair of triangle 511, while entry 1023 was overwritten
	// until the second pair of triangle 599.
	EXPECT_EQ(record.n, 1024u);
	ASSERT_EQ(record.vtx.size(), 1024u);
	EXPECT_EQ(record.vtx[1022].pol_index, 511u); // the last pair kept in place
	EXPECT_EQ(record.vtx[1022].vtx_index, 2);
	EXPECT_EQ(record.vtx[1023].pol_index, 599u); // the last pair met
	EXPECT_EQ(record.vtx[1023].vtx_index, 1);
}

TEST(GeometryTopology, VertexToVertexSkipsRecordsThatNameNoPolygon) {
	const Geometry geo = MakeGeometry(Points(3), {{0, 1, 2}});
	// Two records for three vertices: the vertex without a record gets an empty list. The usable
	// entry of a damaged record still counts, so vertex 0 at corner 0 gives corners 2 and 1.
	std::vector<qv::VertexToPolygon> foreign(2);
	foreign[0] = {2, {0, 9}, {0, 0}}; // polygon 9 does not exist
	foreign[1] = {5, {0}, {1}};       // n beyond its vectors
	const auto vtx_to_vtx = qv::ComputeVertexToVertex(geo, foreign);
	ASSERT_EQ(vtx_to_vtx.size(), 3u);
	EXPECT_EQ(PairsOf(vtx_to_vtx[0]), (Pairs{{0, 2}, {0, 1}}));
	EXPECT_EQ(PairsOf(vtx_to_vtx[1]), (Pairs{{0, 0}, {0, 2}}));
	EXPECT_TRUE(vtx_to_vtx[2].vtx.empty());
}

TEST(GeometryTopology, MaterialCountIsTheHighestMaterialPlusOne) {
	// The count is wider than a material: 255 gives 256, which a uint8_t would turn into 0.
	// Without polygons the count is 0, not 1.
	const std::pair<std::vector<uint8_t>, uint32_t> cases[] = {
	    {{0, 7, 2}, 8}, {{}, 0}, {{0}, 1}, {{255}, 256}, {{3, 255, 1}, 256}};
	for (const auto &[materials, expected] : cases) {
		std::vector<std::vector<uint32_t>> polygons(materials.size(), std::vector<uint32_t>{0, 1, 2});
		EXPECT_EQ(qv::GetMaterialCount(MakeGeometry(Points(3), polygons, materials)), expected);
	}
}
