#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/geometry/tangent_space.h"
#include "foundation/math/vector.h"
#include "geometry_fixtures.h"

using qv::Vec3;
using qv_test::ExpectVec3Near;

namespace {

struct Point {
	Vec3 pos, normal;
	qv::tVec2<float> uv;
};

// Faces given corner by corner; the generator's results are kept per (face, corner).
struct Mesh {
	std::vector<std::vector<Point>> faces;
	std::map<std::pair<int, int>, std::pair<Vec3, float>> results;
	int writes = 0;
};

Mesh &MeshOf(const qv::TangentSpaceContext *context) { return *static_cast<Mesh *>(context->user_data); }

void Put(float *out, const Vec3 &v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

const qv::TangentSpaceCallbacks MeshCallbacks = {
    [](const qv::TangentSpaceContext *c) { return int(MeshOf(c).faces.size()); },
    [](const qv::TangentSpaceContext *c, int face) { return int(MeshOf(c).faces[face].size()); },
    [](const qv::TangentSpaceContext *c, float out[3], int f, int k) { Put(out, MeshOf(c).faces[f][k].pos); },
    [](const qv::TangentSpaceContext *c, float out[3], int f, int k) { Put(out, MeshOf(c).faces[f][k].normal); },
    [](const qv::TangentSpaceContext *c, float out[2], int f, int k) {
	    out[0] = MeshOf(c).faces[f][k].uv.x, out[1] = MeshOf(c).faces[f][k].uv.y;
    },
    [](const qv::TangentSpaceContext *c, const float t[3], float sign, int f, int k) {
	    MeshOf(c).results[{f, k}] = {Vec3(t[0], t[1], t[2]), sign};
	    ++MeshOf(c).writes;
    },
};

// The tangent and sign written for a corner.
std::pair<Vec3, float> At(const Mesh &mesh, int face, int corner) { return mesh.results.at({face, corner}); }

void Generate(Mesh &mesh, float degrees) {
	const qv::TangentSpaceContext context{&MeshCallbacks, &mesh};
	ASSERT_TRUE(qv::genTangSpace(&context, degrees));
}

const Vec3 Z(0, 0, 1);

// Two right-angled triangles meeting at the origin with the same normal and uv there; the second's mapping is
// turned by 90 degrees (or mirrored) against the first's.
Mesh TwoMappingsAtOneCorner(bool mirrored) {
	Mesh mesh;
	mesh.faces.push_back({{{0, 0, 0}, Z, {0, 0}}, {{1, 0, 0}, Z, {1, 0}}, {{0, 1, 0}, Z, {0, 1}}});
	if (mirrored) // u along -x, v along y: the mirror image of the first mapping
		mesh.faces.push_back({{{0, 0, 0}, Z, {0, 0}}, {{0, -1, 0}, Z, {0, -1}}, {{-1, 0, 0}, Z, {1, 0}}});
	else // u along y, v along -x
		mesh.faces.push_back({{{0, 0, 0}, Z, {0, 0}}, {{0, 1, 0}, Z, {1, 0}}, {{-1, 0, 0}, Z, {0, 1}}});
	return mesh;
}

} // namespace

TEST(TangentSpace, RefusesAContextWithoutEveryCallback) {
	Mesh mesh = TwoMappingsAtOneCorner(false);
	EXPECT_FALSE(qv::genTangSpace(nullptr, 0.f));
	const qv::TangentSpaceContext no_table{nullptr, &mesh};
	EXPECT_FALSE(qv::genTangSpace(&no_table, 0.f));
	qv::TangentSpaceCallbacks partial = MeshCallbacks;
	partial.setTSpaceBasic = nullptr;
	const qv::TangentSpaceContext context{&partial, &mesh};
	EXPECT_FALSE(qv::genTangSpace(&context, 0.f));
	EXPECT_EQ(mesh.writes, 0);
}

TEST(TangentSpace, WritesEveryCornerOfTrianglesAndQuadsOnly) {
	Mesh mesh;
	auto polygon = [](int n) {
		std::vector<Point> face;
		for (int k = 0; k < n; ++k) {
			const float a = 6.2831853f * k / n;
			face.push_back({{std::cos(a), std::sin(a), 0}, Z, {std::cos(a), std::sin(a)}});
		}
		return face;
	};
	for (const int n : {5, 3, 0, 4, 1, 2, 6})
		mesh.faces.push_back(polygon(n));
	Generate(mesh, 0.f);
	EXPECT_EQ(mesh.writes, 7);
	for (const auto &[at, result] : mesh.results) {
		EXPECT_TRUE(at.first == 1 || at.first == 3) << "face " << at.first;
		ExpectVec3Near(result.first, Vec3(1, 0, 0));
		EXPECT_EQ(result.second, 1.f);
	}
}

TEST(TangentSpace, TheThresholdIsInDegrees) {
	const Vec3 mean = qv::Normalize(Vec3(1, 1, 0)); // equal corner angles
	struct Case {
		float degrees;
		Vec3 first, second;
	};
	const Case cases[] = {
	    {89.f, {1, 0, 0}, {0, 1, 0}}, {91.f, mean, mean}, {180.f, mean, mean}, {-5.f, {1, 0, 0}, {0, 1, 0}}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.degrees);
		Mesh mesh = TwoMappingsAtOneCorner(false);
		Generate(mesh, c.degrees);
		ExpectVec3Near(At(mesh, 0, 0).first, c.first);
		ExpectVec3Near(At(mesh, 1, 0).first, c.second);
		EXPECT_EQ(At(mesh, 1, 0).second, 1.f);
	}
}

// A mirrored mapping cannot share a tangent, nor can corners whose normals differ (a hard edge).
TEST(TangentSpace, CornersOfOtherHandednessOrNormalNeverMerge) {
	Mesh mirrored = TwoMappingsAtOneCorner(true);
	Generate(mirrored, 180.f);
	ExpectVec3Near(At(mirrored, 0, 0).first, Vec3(1, 0, 0));
	EXPECT_EQ(At(mirrored, 0, 0).second, 1.f);
	ExpectVec3Near(At(mirrored, 1, 0).first, Vec3(-1, 0, 0));
	EXPECT_EQ(At(mirrored, 1, 0).second, -1.f);

	Mesh hard_edge = TwoMappingsAtOneCorner(false);
	for (auto &point : hard_edge.faces[1])
		point.normal = Vec3(0, 0.1f, 1);
	Generate(hard_edge, 180.f);
	ExpectVec3Near(At(hard_edge, 0, 0).first, Vec3(1, 0, 0));
	EXPECT_NEAR(qv::Dot(At(hard_edge, 1, 0).first, Vec3(0, 1, 0)), 0.995f, 1e-3f);
}

// Without a usable mapping (all uv equal, or a face of zero area) each corner still gets a unit tangent
// orthogonal to its normal; positions and normals that are not finite give finite tangents too.
TEST(TangentSpace, DegenerateInputGivesUnitTangentsOrthogonalToTheNormal) {
	const float nan = std::nanf("");
	struct Case {
		const char *name;
		std::vector<Point> face;
	};
	const Case cases[] = {
	    {"equal uv", {{{0, 0, 0}, Vec3(1, 0, 0), {}}, {{0, 1, 0}, Vec3(1, 0, 0), {}}, {{0, 0, 1}, Vec3(1, 0, 0), {}}}},
	    {"zero area", {{{0, 0, 0}, Z, {0, 0}}, {{0, 0, 0}, Z, {1, 0}}, {{0, 0, 0}, Z, {0, 1}}}},
	    {"tilted normal",
	     {{{0, 0, 0}, Vec3(1, 1, 1), {}}, {{1, 0, 0}, Vec3(1, 1, 1), {}}, {{0, 1, 0}, Vec3(1, 1, 1), {}}}},
	    {"not finite", {{{nan, 0, 0}, Z, {0, 0}}, {{1, 0, 0}, Z, {1, nan}}, {{0, 1, 0}, Vec3(nan, 0, 1), {0, 1}}}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Mesh mesh;
		mesh.faces = {c.face};
		Generate(mesh, 0.f);
		ASSERT_EQ(mesh.writes, 3);
		for (int k = 0; k < 3; ++k) {
			const Vec3 t = At(mesh, 0, k).first;
			EXPECT_NEAR(qv::Len(t), 1.f, 1e-5f);
			const Vec3 n = c.face[k].normal;
			if (std::isfinite(n.x)) {
				EXPECT_NEAR(qv::Dot(t, qv::Normalize(n)), 0.f, 1e-5f);
			}
		}
	}
}
