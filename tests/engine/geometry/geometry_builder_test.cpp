/*
 * Checks how vertices and polygons collected in a GeometryBuilder become a Geometry, where
 * positions stay shared while the other attributes are copied out for each polygon corner. The
 * vertices carry values computed from their number, so a corner's normal, colour or uv tells which
 * vertex it was read from. The tests also follow what happens to values too large for their fields
 * and to indices without a vertex, which Make lets through and Validate then reports. Make can be
 * repeated on the same builder, and Clear returns it to the empty state.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/geometry/geometry_builder.h"
#include "engine/geometry/geometry_tools.h"
#include "geometry_fixtures.h"
#include "warning_log.h"

using qv::Color;
using qv::Geometry;
using qv::GeometryBuilder;
using qv::Vec3;

namespace {

// Vertex i carries values derived from i in every attribute, so that each corner shows where it came from;
// uv set s holds (i, s). The attributes the geometry has no place for hold 7s.
qv::Vertex NumberedVertex(int i) {
	const float f = float(i);
	qv::Vertex v = qv::MakeVertex(Vec3(f, 2 * f, 3 * f), Vec3(0, 0, f), {f, 0}, Color(f, 0, 0, 1));
	qv::tVec2<float> *uvs[8] = {&v.uv0, &v.uv1, &v.uv2, &v.uv3, &v.uv4, &v.uv5, &v.uv6, &v.uv7};
	for (int set = 0; set < 8; ++set)
		*uvs[set] = {f, float(set)};
	// If one of these sevens turned up in the geometry, Make would have read the wrong member.
	v.tangent = v.binormal = Vec3(7, 7, 7);
	v.color1 = v.color2 = v.color3 = Color(7, 7, 7, 7);
	v.index[0] = 7;
	v.weight[0] = 7.f;
	return v;
}

// Vertices 1 and 2 are shared by both triangles, so four positions have to expand to six corners.
GeometryBuilder TwoTrianglesOverFourVertices() {
	GeometryBuilder builder;
	for (int i = 0; i < 4; ++i)
		builder.AddVertex(NumberedVertex(i));
	builder.AddTriangle(0, 1, 2, 1);
	builder.AddTriangle(2, 1, 3, 300);
	return builder;
}

} // namespace

TEST(GeometryBuilder, MakeCopiesPositionsBindingAndPerCornerAttributes) {
	const GeometryBuilder builder = TwoTrianglesOverFourVertices();
	const Geometry geo = builder.Make();

	ASSERT_EQ(geo.vtx.size(), 4u);
	qv_test::ExpectVec3Near(geo.vtx[3], Vec3(3, 6, 9));
	// The polygons' indices follow each other in the order they were added, with no separator;
	// vtx_count tells where the next polygon starts.
	EXPECT_EQ(geo.binding, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
	ASSERT_EQ(geo.pol.size(), 2u);
	EXPECT_EQ(geo.pol[0].vtx_count, 3);
	EXPECT_EQ(geo.pol[0].material, 1);
	EXPECT_EQ(geo.pol[1].material, 44); // 300 keeps its low 8 bits

	// Corner e takes the attributes of vertex binding[e].
	ASSERT_EQ(geo.normal.size(), 6u);
	ASSERT_EQ(geo.color.size(), 6u);
	for (size_t e = 0; e < 6; ++e) {
		const float f = float(geo.binding[e]);
		qv_test::ExpectVec3Near(geo.normal[e], Vec3(0, 0, f));
		EXPECT_EQ(geo.color[e], Color(f, 0, 0, 1)); // color0, not color1-color3
		for (int set = 0; set < 8; ++set) {
			ASSERT_EQ(geo.uv[set].size(), 6u);
			EXPECT_EQ(geo.uv[set][e].x, f);
			EXPECT_EQ(geo.uv[set][e].y, float(set));
		}
	}
	EXPECT_TRUE(geo.tangent.empty());
	EXPECT_TRUE(geo.skin.empty());
	EXPECT_TRUE(geo.bind_pose.empty());

	qv_test::WarningLog log;
	EXPECT_TRUE(qv::Validate(geo));
	EXPECT_TRUE(log.messages.empty());
}

TEST(GeometryBuilder, MaterialsKeepTheirLow16BitsWhenAddedAndLow8InTheGeometry) {
	GeometryBuilder builder;
	// No vertices are added, because the materials are cut to size without regard to what the
	// indices name.
	builder.AddTriangle(0, 1, 2, 300);
	builder.AddQuad(0, 1, 2, 3, 0x10005);
	// In the builder 0x10005 has already become 5, while 0xffff fits 16 bits and is only cut to
	// 255 by Make.
	builder.AddPolygon({0, 1}, 0xffff);
	EXPECT_EQ(builder.pol[0].material, 300);
	EXPECT_EQ(builder.pol[1].material, 5);
	EXPECT_EQ(builder.pol[1].idx, (std::vector<uint32_t>{0, 1, 2, 3}));

	const Geometry geo = builder.Make();
	EXPECT_EQ(geo.pol[0].material, 44);
	EXPECT_EQ(geo.pol[1].material, 5);
	EXPECT_EQ(geo.pol[2].material, 255);
	EXPECT_EQ(geo.pol[2].vtx_count, 2);
}

TEST(GeometryBuilder, APolygonOf256IndicesFailsValidation) {
	GeometryBuilder builder;
	for (int i = 0; i < 256; ++i)
		builder.AddVertex(NumberedVertex(i));
	std::vector<uint32_t> idxs(256);
	std::iota(idxs.begin(), idxs.end(), 0u);
	builder.AddPolygon(idxs, 0);

	const Geometry geo = builder.Make();
	EXPECT_EQ(geo.binding.size(), 256u);
	// The count is held in 8 bits, so 256 wraps to 0 while the binding keeps all 256 indices. The
	// two no longer agree, and Validate sees a polygon without corners.
	EXPECT_EQ(geo.pol[0].vtx_count, 0);

	qv_test::WarningLog log;
	EXPECT_FALSE(qv::Validate(geo));
	EXPECT_EQ(log.count("Invalid polygon vertex index count"), 1u);
}

// The index is kept for Validate to report; the corner's attributes are zero instead of read past the array.
TEST(GeometryBuilder, AnIndexThatNamesNoVertexGivesZeroAttributes) {
	GeometryBuilder builder;
	// Numbering starts at 1 so that index 0 names a vertex with a nonzero normal, and zeros can
	// come only from the missing vertex.
	for (int i = 1; i <= 2; ++i)
		builder.AddVertex(NumberedVertex(i));
	builder.AddTriangle(0, 1, 5000, 0);

	const Geometry geo = builder.Make();
	EXPECT_EQ(geo.binding, (std::vector<uint32_t>{0, 1, 5000}));
	qv_test::ExpectVec3Near(geo.normal[2], Vec3(0, 0, 0));
	EXPECT_EQ(geo.color[2], Color(0, 0, 0, 0));
	for (int set = 0; set < 8; ++set) {
		EXPECT_EQ(geo.uv[set][2].x, 0.f);
		EXPECT_EQ(geo.uv[set][2].y, 0.f);
	}
	// Index 1 is the second vertex added, numbered 2, so the valid corners are unaffected by their
	// bad neighbour.
	qv_test::ExpectVec3Near(geo.normal[1], Vec3(0, 0, 2));

	qv_test::WarningLog log;
	EXPECT_FALSE(qv::Validate(geo));
	EXPECT_EQ(log.messages, (std::vector<std::string>{"Invalid reference to non-existing vertex"}));
}

TEST(GeometryBuilder, MakeLeavesTheBuilderAsItWasAndClearEmptiesIt) {
	GeometryBuilder builder = TwoTrianglesOverFourVertices();
	const Geometry first = builder.Make();
	const Geometry second = builder.Make();
	EXPECT_TRUE(qv_test::SameGeometry(first, second));
	EXPECT_EQ(builder.vtx.size(), 4u);
	EXPECT_EQ(builder.pol.size(), 2u);

	builder.Clear();
	EXPECT_TRUE(builder.vtx.empty());
	EXPECT_TRUE(builder.pol.empty());
	// An empty builder must give an entirely empty geometry, which also shows that nothing is
	// carried over from the earlier calls to Make.
	EXPECT_TRUE(qv_test::SameGeometry(builder.Make(), Geometry{}));
}
