/*
 * Checks per-corner normals, tangent frames, colour smoothing and validation on meshes small
 * enough to work out by hand. Normals, uvs, colours and frames are all indexed by a running corner
 * number that counts through the polygons in order, while the binding array maps that number to a
 * vertex. Normal and smoothing tests first build adjacency tables from the geometry and pass them
 * in, so a test that edits the binding has to build them again. The helpers in the two unnamed
 * namespaces build the meshes. Broken input is expected to give zero results, unchanged data or a
 * warning, with result arrays still sized by the polygons' corner counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry/geometry_tools.h"
#include "geometry_fixtures.h"
#include "warning_log.h"

using qv::Color;
using qv::Geometry;
using qv::Vec3;
using qv_test::ExpectVec3Near;
using qv_test::MakeGeometry;

namespace {

// The nearest float lies slightly above π, so the cosine of Pi / 2 comes out near -4.4e-8 and not
// at zero. The perpendicular merge case below depends on that sign.
const float Pi = 3.14159265f;
const Vec3 Z(0, 0, 1);

// Two quads meeting at a right angle along the Z axis: normals (1, 0, 0) and (0, 1, 0); vertices 0 and 3
// are shared.
Geometry RightAngle() {
	// Corners 0 to 3 belong to the first quad and 4 to 7 to the second. Vertex 0 is therefore at
	// corners 0 and 4, and vertex 3 at corners 3 and 5.
	return MakeGeometry({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},
	                    {{0, 1, 2, 3}, {0, 3, 4, 5}});
}

// A unit quad in the XY plane, normal (0, 0, 1) at every corner, uv set uv_set from the corner's position.
Geometry UnitQuad(const std::function<qv::tVec2<float>(float x, float y)> &mapping, int uv_set = 0) {
	Geometry geo = MakeGeometry({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
	// Walks corners, not vertices, because normals and uvs are stored once per corner. Only the
	// requested uv set is filled; a test that reads another one finds no coordinates there.
	for (const uint32_t v : geo.binding) {
		geo.normal.push_back(Z);
		geo.uv[uv_set].push_back(mapping(geo.vtx[v].x, geo.vtx[v].y));
	}
	return geo;
}

// The normal is normalised here because some tests pass normals of other lengths, while the
// tangent must already have unit length.
void ExpectUnitAndOrthogonal(const Vec3 &t, const Vec3 &normal) {
	EXPECT_NEAR(qv::Len(t), 1.f, 1e-5f);
	EXPECT_NEAR(qv::Dot(t, qv::Normalize(normal)), 0.f, 1e-5f);
}

// Compares exactly, without a tolerance: a corner that gets no frame must hold true zeros, not
// merely small values.
bool IsZero(const Geometry::TangentFrame &f) { return qv::Len2(f.T) == 0.f && qv::Len2(f.B) == 0.f; }

} // namespace

TEST(GeometryNormals, PolygonNormalIsTheNormalisedCrossProductOfTheFirstThreeCorners) {
	struct Case {
		const char *name;
		std::vector<Vec3> vtx;
		std::vector<uint32_t> corners;
		Vec3 expected;
	};
	// For the triangle, the edges (1, 0, 0) and (0, 1, 0) cross to (0, 0, 1), and swapping the
	// last two corners flips the sign. The quad of side 5 shows that size drops out. Input that
	// spans no plane or can't be read must give zero, not NaN.
	const Case cases[] = {
	    {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {0, 0, 1}},
	    {"reversed", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 2, 1}, {0, 0, -1}},
	    {"scaled quad", {{0, 0, 0}, {0, 5, 0}, {0, 5, 5}, {0, 0, 5}}, {0, 1, 2, 3}, {1, 0, 0}},
	    {"three equal positions", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {0, 1, 2}, {0, 0, 0}},
	    {"two corners", {{0, 0, 0}, {1, 0, 0}}, {0, 1}, {0, 0, 0}},
	    {"a corner naming no vertex", {{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}, {0, 0, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const auto normals = qv::ComputePolygonNormal(MakeGeometry(c.vtx, {c.corners}));
		ASSERT_EQ(normals.size(), 1u);
		ExpectVec3Near(normals[0], c.expected);
	}
}

TEST(GeometryNormals, VertexNormalMergesNeighbourPolygonsWithinTheAngle) {
	const Geometry geo = RightAngle();
	const auto vtx_to_pol = qv::ComputeVertexToPolygon(geo);
	const Vec3 X(1, 0, 0), Y(0, 1, 0), XY(0.70710678f, 0.70710678f, 0);
	struct Case {
		float angle;
		std::vector<Vec3> expected; // corners of the first quad, then the second
	};
	// The quads' normals have a dot product of 0, which is compared with the cosine of the angle.
	// Cosines of 1 and about 0.88 keep the faces apart, and -1 joins them. Only corners at the
	// shared vertices 0 and 3 can change, which are 0, 3, 4 and 5 in this list.
	const Case cases[] = {
	    {0.f, {X, X, X, X, Y, Y, Y, Y}},
	    {0.5f, {X, X, X, X, Y, Y, Y, Y}},
	    {Pi, {XY, X, X, XY, XY, XY, Y, Y}},
	    // Cos(π/2) in single precision is just below zero: perpendicular faces merge.
	    {Pi / 2, {XY, X, X, XY, XY, XY, Y, Y}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.angle);
		const auto normals = qv::ComputeVertexNormal(geo, vtx_to_pol, c.angle);
		ASSERT_EQ(normals.size(), 8u);
		for (size_t e = 0; e < 8; ++e)
			ExpectVec3Near(normals[e], c.expected[e]);
	}
}

TEST(GeometryNormals, VertexNormalCountsItsOwnPolygonOnceAndEachNeighbourListingOnce) {
	// The first quad uses vertex 0 at corners 0 and 3; the second quad meets it at vertex 0.
	const Geometry geo =
	    MakeGeometry({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 2, 0}, {0, 3, 4, 5}});
	const auto normals = qv::ComputeVertexNormal(geo, qv::ComputeVertexToPolygon(geo), Pi);
	// Vertex 0 lists the first quad twice, but a corner leaves out every listing of its own
	// polygon after counting it once. The sum is (1, 0, 0) + (0, 1, 0), not (2, 1, 0).
	ExpectVec3Near(normals[0], qv::Normalize(Vec3(1, 1, 0)));
	ExpectVec3Near(normals[3], qv::Normalize(Vec3(1, 1, 0)));
	ExpectVec3Near(normals[4], qv::Normalize(Vec3(2, 1, 0))); // the first quad is listed twice at vertex 0
}

TEST(GeometryNormals, DegenerateTriangleCornersGatherNeighboursOnlyWhenCosOfTheAngleIsAtMostZero) {
	// Triangle 0 has three equal positions; triangle 1 (normal (0, 0, 1)) shares vertex 0 with it.
	const Geometry geo = MakeGeometry({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 3, 4}});
	const auto vtx_to_pol = qv::ComputeVertexToPolygon(geo);

	// The degenerate triangle's normal is zero, so its dot product with any neighbour is 0. That
	// falls short of cos 0.5, about 0.88, and nothing is gathered.
	const auto narrow = qv::ComputeVertexNormal(geo, vtx_to_pol, 0.5f);
	for (size_t e = 0; e < 3; ++e)
		ExpectVec3Near(narrow[e], Vec3(0, 0, 0));
	ExpectVec3Near(narrow[3], Z);

	// The cosine of 2 is about -0.42, so a dot product of 0 now passes. Corner 0 takes over its
	// neighbour's normal, and corner 3 gains only a zero vector, which leaves it unchanged.
	const auto wide = qv::ComputeVertexNormal(geo, vtx_to_pol, 2.f);
	ExpectVec3Near(wide[0], Z);
	ExpectVec3Near(wide[1], Vec3(0, 0, 0)); // vertex 1 has no other polygon
	ExpectVec3Near(wide[3], Z);
}

TEST(GeometryNormals, VertexNormalOfACornerNamingNoVertexIsZero) {
	Geometry geo = RightAngle();
	// The polygon normal is taken from the first three corners, so the first quad keeps (1, 0, 0)
	// and still merges at vertex 0.
	geo.binding[3] = 99; // the first quad's last corner
	const auto normals = qv::ComputeVertexNormal(geo, qv::ComputeVertexToPolygon(geo), Pi);
	ASSERT_EQ(normals.size(), 8u);
	ExpectVec3Near(normals[3], Vec3(0, 0, 0));
	ExpectVec3Near(normals[0], qv::Normalize(Vec3(1, 1, 0)));
	ExpectVec3Near(normals[5], Vec3(0, 1, 0)); // vertex 3 is now the second quad's alone

	geo.binding.resize(5); // corners without a binding entry
	const auto short_binding = qv::ComputeVertexNormal(geo, qv::ComputeVertexToPolygon(geo), Pi);
	// The result size follows the polygons, not the shortened binding, so corners 5 to 7 still
	// have entries.
	ASSERT_EQ(short_binding.size(), 8u);
	ExpectVec3Near(short_binding[7], Vec3(0, 0, 0));
}

TEST(GeometryTangents, FramesFollowTheTextureMappingOfAUnitQuad) {
	using UV = qv::tVec2<float>;
	struct Case {
		const char *name;
		std::function<UV(float, float)> mapping;
		int uv_set;
		Vec3 T, B;
	};
	// T points where u grows and B where v grows, both at unit length whatever the uv scale. In
	// the mirrored cases B is the opposite of the cross product of normal and T, so the handedness
	// must come from the uvs. In the turned case u = y gives T = (0, 1, 0) and v = -x gives B =
	// (-1, 0, 0).
	const Case cases[] = {
	    {"uv = (x, y)", [](float x, float y) { return UV(x, y); }, 0, {1, 0, 0}, {0, 1, 0}},
	    {"u mirrored", [](float x, float y) { return UV(1 - x, y); }, 0, {-1, 0, 0}, {0, 1, 0}},
	    {"v mirrored", [](float x, float y) { return UV(x, 1 - y); }, 0, {1, 0, 0}, {0, -1, 0}},
	    {"scaled and offset", [](float x, float y) { return UV(3 * x + 1, 0.5f * y); }, 0, {1, 0, 0}, {0, 1, 0}},
	    {"turned 90 degrees", [](float x, float y) { return UV(y, -x); }, 0, {0, 1, 0}, {-1, 0, 0}},
	    {"uv set 5", [](float x, float y) { return UV(x, y); }, 5, {1, 0, 0}, {0, 1, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const Geometry geo = UnitQuad(c.mapping, c.uv_set);
		const auto frames = qv::ComputeVertexTangent(geo, geo.normal, c.uv_set, 0.5f);
		ASSERT_EQ(frames.size(), 4u);
		for (const auto &frame : frames) {
			ExpectVec3Near(frame.T, c.T);
			ExpectVec3Near(frame.B, c.B);
		}
	}
}

// Two triangles around the origin with the same position, normal and uv there, mapped 90 degrees apart, with
// corner angles of 90 and 45 degrees at the origin.
TEST(GeometryTangents, CornersSharingPositionNormalAndUvMergeWithinTheAngle) {
	Geometry geo = MakeGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}});
	geo.normal.assign(6, Z);
	geo.uv[0] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {1, 1}}; // the second: u along -y, v along x

	// The two tangents at the origin are 90 degrees apart, far beyond 0.1 radians, so each corner
	// keeps its own.
	const auto apart = qv::ComputeVertexTangent(geo, geo.normal, 0, 0.1f);
	ExpectVec3Near(apart[0].T, Vec3(1, 0, 0));
	ExpectVec3Near(apart[3].T, Vec3(0, -1, 0));
	ExpectVec3Near(apart[1].T, Vec3(1, 0, 0));

	const auto merged = qv::ComputeVertexTangent(geo, geo.normal, 0, Pi);
	// Each tangent is weighted by its triangle's corner angle. Weights of 90 and 45 degrees give
	// the direction (2, -1, 0), about (0.894, -0.447, 0) once normalised; equal weights would give
	// a 45 degree diagonal.
	const Vec3 mean = qv::Normalize(Vec3(1, 0, 0) * (Pi / 2) + Vec3(0, -1, 0) * (Pi / 4));
	ExpectVec3Near(merged[0].T, mean);
	ExpectVec3Near(merged[3].T, mean);
	ExpectVec3Near(merged[0].B, qv::Cross(Z, mean));
	ExpectVec3Near(merged[1].T, Vec3(1, 0, 0)); // other corners keep their own
	ExpectVec3Near(merged[4].T, Vec3(0, -1, 0));
}

TEST(GeometryTangents, TangentsAreOrthogonalToTheGivenNormals) {
	// A bent quad with a different, tilted normal at each corner.
	Geometry geo = MakeGeometry({{0, 0, 0}, {1, 0, 0.3f}, {1, 1, -0.2f}, {0, 1, 0.1f}}, {{0, 1, 2, 3}});
	geo.uv[0] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	// Most of these are deliberately not of unit length, and they are passed as an argument
	// without being stored in the geometry.
	const std::vector<Vec3> normals = {{0.3f, 0, 1}, {0, 0.6f, 0.8f}, {-0.5f, -0.5f, 1}, {1, 1, 1}};
	const auto frames = qv::ComputeVertexTangent(geo, normals, 0, 0.5f);
	for (size_t e = 0; e < 4; ++e) {
		SCOPED_TRACE(e);
		ExpectUnitAndOrthogonal(frames[e].T, normals[e]);
		// The normal is used unnormalised, so B takes on its length: at the last corner, with
		// normal (1, 1, 1), B is about 1.73 long while T stays at 1.
		ExpectVec3Near(frames[e].B, qv::Cross(normals[e], frames[e].T));
	}
}

TEST(GeometryTangents, MissingTextureCoordinatesGiveFiniteOrthogonalFrames) {
	Geometry geo = UnitQuad([](float, float) { return qv::tVec2<float>(0, 0); });
	// UnitQuad filled only set 0, so from here on no index in the loop leads to coordinates. A
	// frame must still come out, with T perpendicular to the normal; its direction within the
	// plane is left open.
	geo.uv[0].clear();
	for (const uint32_t uv_index : {0u, 7u, 8u, 1000u}) {
		SCOPED_TRACE(uv_index);
		const auto frames = qv::ComputeVertexTangent(geo, geo.normal, uv_index, 0.5f);
		ASSERT_EQ(frames.size(), 4u);
		for (const auto &frame : frames) {
			EXPECT_TRUE(std::isfinite(frame.B.x) && std::isfinite(frame.B.y) && std::isfinite(frame.B.z));
			ExpectUnitAndOrthogonal(frame.T, Z);
		}
	}
}

TEST(GeometryTangents, OnlyFacesOfThreeAndFourCornersGetFrames) {
	Geometry geo =
	    MakeGeometry({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 2, 0}, {0, 1, 0}}, {{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1}});
	// Ten corners in all: 0 to 4 are the pentagon, 5 to 7 the triangle, 8 and 9 the two-corner
	// face. Skipped faces keep their zero entries so that later corners stay at their own index.
	// The triangle shares vertices with the pentagon and must not be disturbed by it.
	geo.normal.assign(10, Z);
	for (const uint32_t v : geo.binding)
		geo.uv[0].push_back({geo.vtx[v].x, geo.vtx[v].y});
	const auto frames = qv::ComputeVertexTangent(geo, geo.normal, 0, 0.5f);
	ASSERT_EQ(frames.size(), 10u);
	for (size_t e = 0; e < 5; ++e)
		EXPECT_TRUE(IsZero(frames[e])) << "pentagon corner " << e;
	for (size_t e = 5; e < 8; ++e)
		ExpectVec3Near(frames[e].T, Vec3(1, 0, 0));
	EXPECT_TRUE(IsZero(frames[8]) && IsZero(frames[9]));
}

TEST(GeometryTangents, InputsThatCannotBeReadGiveZeroFrames) {
	const Geometry quad = UnitQuad([](float x, float y) { return qv::tVec2<float>(x, y); });
	struct Case {
		const char *name;
		std::function<void(Geometry &, std::vector<Vec3> &)> damage;
	};
	// The quad has vertices 0 to 3, so index 4 is the first one out of range. A single bad corner,
	// or a single missing normal, costs all four corners their frames, not just the one affected.
	const Case cases[] = {
	    {"fewer normals than corners", [](Geometry &, std::vector<Vec3> &n) { n.pop_back(); }},
	    {"no normals", [](Geometry &, std::vector<Vec3> &n) { n.clear(); }},
	    {"a corner naming no vertex", [](Geometry &g, std::vector<Vec3> &) { g.binding[2] = 4; }},
	    {"a missing binding entry", [](Geometry &g, std::vector<Vec3> &) { g.binding.pop_back(); }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Geometry geo = quad;
		std::vector<Vec3> normals = quad.normal;
		c.damage(geo, normals);
		const auto frames = qv::ComputeVertexTangent(geo, normals, 0, 0.5f);
		ASSERT_EQ(frames.size(), 4u);
		for (const auto &frame : frames)
			EXPECT_TRUE(IsZero(frame));
	}
}

TEST(GeometryTangents, ReverseTangentFrameNegatesOnlyTheChosenHalves) {
	Geometry geo;
	// Values that are not of unit length show that reversing only changes signs and doesn't
	// normalise.
	geo.tangent = {{{1, 2, 3}, {4, 5, 6}}, {{-1, 0, 0.5f}, {0, -2, 0}}};
	for (const bool reverse_T : {false, true})
		for (const bool reverse_B : {false, true}) {
			// Starts from a fresh copy each time; otherwise the reversals of earlier rounds would
			// add up.
			Geometry g = geo;
			qv::ReverseTangentFrame(g, reverse_T, reverse_B);
			for (size_t i = 0; i < 2; ++i) {
				ExpectVec3Near(g.tangent[i].T, reverse_T ? qv::Reverse(geo.tangent[i].T) : geo.tangent[i].T);
				ExpectVec3Near(g.tangent[i].B, reverse_B ? qv::Reverse(geo.tangent[i].B) : geo.tangent[i].B);
			}
		}
}

namespace {

// Two triangles sharing the edge of vertices 1 and 2, of the given materials; corner e has colour (e, 10 e, 0, 1).
Geometry SharedEdge(uint8_t material0, uint8_t material1) {
	// Corners 0 to 2 are at vertices 0, 1, 2 and corners 3 to 5 at vertices 2, 1, 3. Each corner's
	// own colour makes it visible in a sum which corners took part.
	Geometry geo =
	    MakeGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}, {material0, material1});
	for (int e = 0; e < 6; ++e)
		geo.color.push_back(Color(float(e), 10.f * e, 0, 1));
	return geo;
}

void Smooth(Geometry &geo) {
	qv::SmoothVertexColor(geo, qv::ComputePolygonIndex(geo),
	                      qv::ComputeVertexToVertex(geo, qv::ComputeVertexToPolygon(geo)));
}

} // namespace

TEST(GeometryColors, SmoothingWeighsTheCornerFourTimesAgainstSameMaterialNeighbours) {
	const Geometry original = SharedEdge(0, 1);
	const auto &c = original.color;
	Geometry geo = original;
	Smooth(geo);
	ASSERT_EQ(geo.color.size(), 6u);
	// Corner 0 (vertex 0): neighbours corners 2 and 1 of its triangle, read from the old colours.
	EXPECT_EQ(geo.color[0], (c[0] * 4 + c[2] + c[1]) * (1.f / 6));
	// In red this is (4 * 1 + 0 + 2) / 6 = 1. Reading corner 0 after it had been smoothed to 0.5
	// would give about 1.08, so this catches smoothing in place.
	EXPECT_EQ(geo.color[1], (c[1] * 4 + c[0] + c[2]) * (1.f / 6));
	// Corner 4 (vertex 1, second triangle): the first triangle's neighbours are of another material.
	EXPECT_EQ(geo.color[4], (c[4] * 4 + c[3] + c[5]) * (1.f / 6));

	Geometry same = SharedEdge(2, 2);
	Smooth(same);
	// The colours don't depend on the materials, so those of the first mesh serve here too. Vertex
	// 2 counts twice, through corner 2 and corner 3, because neighbours are listed per polygon. In
	// red: (16 + 0 + 2 + 3 + 5) / 8 = 3.25.
	EXPECT_EQ(same.color[4], (c[4] * 4 + c[0] + c[2] + c[3] + c[5]) * (1.f / 8));
}

TEST(GeometryColors, SmoothingChangesNothingWithoutNeighboursOrWithoutOneColourPerCorner) {
	const Geometry original = SharedEdge(0, 0);
	Geometry geo = original;
	// One empty neighbour list for each of the four vertices; the colours must stay identical to
	// the byte.
	qv::SmoothVertexColor(geo, qv::ComputePolygonIndex(geo), std::vector<qv::VertexToVertex>(4));
	EXPECT_TRUE(qv_test::SameBytes(geo.color, original.color));

	// Five colours for six corners: the whole array is left alone, including the corners that do
	// have a colour.
	geo.color.pop_back();
	const auto short_colors = geo.color;
	Smooth(geo);
	EXPECT_TRUE(qv_test::SameBytes(geo.color, short_colors));

	geo.color.clear();
	Smooth(geo);
	EXPECT_TRUE(geo.color.empty());
}

TEST(GeometryColors, SmoothingSkipsNeighboursThatNameNoCorner) {
	Geometry geo = SharedEdge(0, 0);
	const Color c0 = geo.color[0], c1 = geo.color[1];
	std::vector<qv::VertexToVertex> foreign(4);
	// The pairs are polygon and corner within it. The skipped ones name a fourth corner of a
	// triangle, a polygon that doesn't exist and a negative corner. They add no weight either, so
	// the divisor is 4 + 1 = 5.
	foreign[0] = {4, {{0, 1}, {0, 3}, {7, 0}, {1, -1}}}; // only (0, 1) names a corner
	qv::SmoothVertexColor(geo, qv::ComputePolygonIndex(geo), foreign);
	EXPECT_EQ(geo.color[0], (c0 * 4 + c1) * (1.f / 5));
}

TEST(GeometryValidate, EachRuleWarnsOnceWithItsMessage) {
	// A valid triangle with every optional array present.
	Geometry valid = MakeGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	valid.normal.assign(3, Z);
	valid.color.assign(3, Color(1, 1, 1, 1));
	valid.tangent.assign(3, {});
	for (auto &uv : valid.uv)
		uv.assign(3, {});
	valid.skin.assign(3, {});
	// With a single bone, 0 is the only valid bone index, and the bone reference case below breaks
	// the rule with 1.
	valid.bind_pose.assign(1, qv::Mat4::Identity);

	struct Case {
		const char *name;
		std::function<void(Geometry &)> change;
		std::vector<std::string> warnings;
	};
	const Case cases[] = {
	    {"valid", [](Geometry &) {}, {}},
	    {"empty", [](Geometry &g) { g = Geometry{}; }, {}},
	    {"optional arrays empty",
	     [](Geometry &g) { g.normal.clear(), g.color.clear(), g.tangent.clear(), g.skin.clear(); },
	     {}},
	    {"skin shorter than vtx", [](Geometry &g) { g.skin.pop_back(); }, {}},
	    {"binding", [](Geometry &g) { g.binding.pop_back(); }, {"Invalid polygon vertex index count"}},
	    {"color", [](Geometry &g) { g.color.push_back({}); }, {"Invalid vertex color count"}},
	    {"normal", [](Geometry &g) { g.normal.pop_back(); }, {"Invalid vertex normal count"}},
	    {"tangent", [](Geometry &g) { g.tangent.resize(1); }, {"Invalid tangent frame count"}},
	    {"uv set 7", [](Geometry &g) { g.uv[7].resize(4); }, {"Invalid UV count"}},
	    {"two uv sets",
	     [](Geometry &g) { g.uv[0].resize(1), g.uv[3].resize(2); },
	     {"Invalid UV count", "Invalid UV count"}},
	    {"vertex reference", [](Geometry &g) { g.binding[1] = 3; }, {"Invalid reference to non-existing vertex"}},
	    {"bone reference", [](Geometry &g) { g.skin[2].index[3] = 1; }, {"Invalid reference to non-existing bone"}},
	    {"size rules in order",
	     [](Geometry &g) {
		     // Damages the arrays in the reverse of the expected order of warnings, so that order
		     // must come from the validation itself.
		     g.uv[1].clear(), g.uv[1].resize(1), g.tangent.pop_back(), g.normal.pop_back(), g.color.pop_back();
	     },
	     {"Invalid vertex color count", "Invalid vertex normal count", "Invalid tangent frame count",
	      "Invalid UV count"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Geometry geo = valid;
		c.change(geo);
		// A new log for each case keeps the warnings of one from being counted in the next.
		qv_test::WarningLog log;
		EXPECT_EQ(qv::Validate(geo), c.warnings.empty());
		EXPECT_EQ(log.messages, c.warnings);
		EXPECT_EQ(log.with_details, 0);
	}
}

TEST(GeometryValidate, ReferenceChecksAbortAtTheThirtySecondError) {
	Geometry geo;
	geo.vtx.assign(3, Vec3(0.f));
	for (int t = 0; t < 40; ++t) {
		geo.pol.push_back({1, 0});
		// Each polygon has one corner, and the indices 3 to 42 all lie past the three vertices,
		// giving 40 errors where 32 are enough to stop.
		geo.binding.push_back(3 + t);
	}
	geo.skin.assign(3, {});
	geo.skin[0].index[0] = 5; // never reached

	const std::string reference = "Invalid reference to non-existing vertex";
	const std::string abort = "Too many errors in geometry, aborting validation";
	{
		qv_test::WarningLog log;
		EXPECT_FALSE(qv::Validate(geo));
		// 32 reference warnings and the closing abort message.
		ASSERT_EQ(log.messages.size(), 33u);
		EXPECT_EQ(log.count(reference), 32u);
		EXPECT_EQ(log.messages.back(), abort);
	}
	{
		// A wrong array size counts towards the limit as well: 1 size warning, 31 references and
		// the abort message again make 33.
		geo.normal.resize(1);
		qv_test::WarningLog log;
		EXPECT_FALSE(qv::Validate(geo));
		ASSERT_EQ(log.messages.size(), 33u);
		EXPECT_EQ(log.messages.front(), "Invalid vertex normal count");
		EXPECT_EQ(log.count(reference), 31u);
		EXPECT_EQ(log.messages.back(), abort);
	}
	{
		// Bad bones count towards the same limit.
		geo.normal.clear();
		// Valid references again, so that only the bones can fail.
		geo.binding.assign(40, 0);
		// Ten entries with four bad bones each make 40 errors, so the limit is reached at the end
		// of the eighth entry.
		geo.skin.assign(10, {{9, 9, 9, 9}, {}});
		qv_test::WarningLog log;
		EXPECT_FALSE(qv::Validate(geo));
		EXPECT_EQ(log.count("Invalid reference to non-existing bone"), 32u);
		EXPECT_EQ(log.messages.back(), abort);
	}
}
