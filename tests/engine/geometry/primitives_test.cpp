/*
 * Checks the shape builders on two levels. The plain tests call the Build functions and examine
 * the vertices and indices on the CPU: closed surface, winding, volume, exact counts, positions
 * and the refusal of unusable sizes. The PrimitiveModels tests start bgfx on its Noop renderer,
 * make models of the same shapes and hold the recorded draws and the live buffer counts against
 * the builders' output. Both levels read a builder's first list, since a builder also carries a
 * trailing open list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/geometry/primitives.h"
#include "geometry_fixtures.h"
#include "noop_draw.h"
#include "platform/kit/kit.h"
#include "platform/kit/noop.h"
#include "warning_log.h"

namespace {

using qv::ModelBuilder;
using qv::Vec3;
using qv::Vertex;

constexpr double pi = 3.14159265358979323846;

// The one list a primitive fills; an empty solid leaves only the open list.
const ModelBuilder::List &Solid(const ModelBuilder &builder) {
	// EXPECT rather than ASSERT because a function that returns a value cannot use the fatal form.
	// The reference points into the builder, so callers keep the builder in a variable for as long
	// as they use the list.
	EXPECT_FALSE(builder.lists.empty());
	return builder.lists.front();
}

// An empty solid still has its open list in front, so this gives 0 for it.
size_t TriangleCount(const ModelBuilder &builder) { return builder.lists.front().idx.size() / 3; }

// Stricter than comparing floats: 0 and -0 differ here, and two values that differ only in the
// last bit do too.
bool SameBytes(const Vertex &a, const Vertex &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One id per place: vertices within 1e-5 of each other on every axis share it.
std::vector<size_t> PlaceIds(const std::vector<Vertex> &vtx) {
	std::vector<size_t> ids(vtx.size());
	// Index of the first vertex seen at each place. Later vertices are compared with that one
	// only, so a chain of close vertices cannot drift into one place.
	std::vector<size_t> firsts;
	for (size_t i = 0; i < vtx.size(); ++i) {
		// firsts.size() means "no match yet", which also ends the inner loop early. It is the
		// right id for a new place as well, because the push_back below fills exactly that slot.
		size_t id = firsts.size();
		for (size_t f = 0; f < firsts.size() && id == firsts.size(); ++f) {
			const Vec3 &a = vtx[i].pos, &b = vtx[firsts[f]].pos;
			if (std::fabs(a.x - b.x) <= 1e-5f && std::fabs(a.y - b.y) <= 1e-5f && std::fabs(a.z - b.z) <= 1e-5f)
				id = f;
		}
		if (id == firsts.size())
			firsts.push_back(i);
		ids[i] = id;
	}
	return ids;
}

// Σ a · (b × c) / 6 over the triangles.
double SignedVolume(const ModelBuilder::List &list) {
	// Each triangle spans a tetrahedron with the origin. For a closed surface the parts outside
	// cancel, so the origin may lie anywhere; clockwise winding seen from outside makes the sum
	// negative, as in -6 for the 1 x 2 x 3 box.
	double volume = 0;
	for (size_t t = 0; t < list.idx.size(); t += 3)
		volume +=
		    qv::Dot(list.vtx[list.idx[t]].pos, qv::Cross(list.vtx[list.idx[t + 1]].pos, list.vtx[list.idx[t + 2]].pos));
	return volume / 6.0;
}

// One closed solid with what is expected of it. The builder is stored by value, so lists read from
// it stay valid while the case lives.
struct SolidCase {
	std::string name;
	ModelBuilder builder;
	double volume; // exact, of the solid approximated
	bool has_uv;
	// A fraction of the volume, not an absolute error: 0.05 lets the unit sphere, about 4.19, be
	// off by about 0.21.
	double tolerance = 0.05;
};

// Every closed solid: watertight, wound clockwise seen from outside (negative signed volume) with the vertex
// normals outward, about the right size, and no attribute set but position, normal and uv0.
TEST(Primitives, ClosedSolidsAreWatertightWoundInwardAndOfTheirVolume) {
	// The cylinder part of radius 0.5 and height 1 (about 0.785) plus the two half spheres, which
	// make one sphere of radius 0.5 (about 0.524): about 1.309 together.
	const double capsule = pi * 0.25 * 1.0 + 4.0 / 3.0 * pi * 0.125;
	// The last capsule has a single ring between its body and each pole, so flat facets cut off
	// more of the round volume and it gets the wider tolerance.
	const std::vector<SolidCase> cases = {
	    {"cube", qv::BuildCube(1, 2, 3), 6.0, true},
	    {"sphere", qv::BuildSphere(1, 16, 16), 4.0 / 3.0 * pi, false},
	    {"cylinder", qv::BuildCylinder(1, 2, 32), 2.0 * pi, false},
	    {"cone", qv::BuildCone(1, 2, 32), 2.0 * pi / 3.0, false},
	    {"capsule", qv::BuildCapsule(0.5f, 1, 32, 8), capsule, false},
	    {"capsule one latitude", qv::BuildCapsule(0.5f, 1, 32, 2), capsule, false, 0.1},
	};
	for (const SolidCase &solid : cases) {
		SCOPED_TRACE(solid.name);
		const ModelBuilder::List &list = Solid(solid.builder);
		ASSERT_FALSE(list.idx.empty());
		// The loops below read idx[t + 1] and idx[t + 2], so a list with a broken triangle must
		// stop the test here.
		ASSERT_EQ(list.idx.size() % 3, 0u);

		// Edges are matched by place and not by index, because vertices at one position may be
		// separate to carry different normals or uvs. The cube's 24 vertices fall on 8 places.
		const std::vector<size_t> place = PlaceIds(list.vtx);
		std::map<std::pair<size_t, size_t>, int> edges;
		int outward_normals = 0;
		for (size_t t = 0; t < list.idx.size(); t += 3) {
			const Vertex &a = list.vtx[list.idx[t]], &b = list.vtx[list.idx[t + 1]], &c = list.vtx[list.idx[t + 2]];
			for (int k = 0; k < 3; ++k) {
				// The modulo closes the triangle: corners 0-1, 1-2, 2-0. Ordering the pair makes
				// the key independent of direction, since two neighbours walk their common edge in
				// opposite directions.
				const size_t p = place[list.idx[t + k]], q = place[list.idx[t + (k + 1) % 3]];
				++edges[{std::min(p, q), std::max(p, q)}];
			}
			// With clockwise winding this cross product points into the solid, so normals that
			// point outward give a negative dot product with it.
			const Vec3 face = qv::Cross(b.pos - a.pos, c.pos - a.pos);
			// The comparison adds 1 for an outward triangle and 0 otherwise. The total must equal
			// the triangle count, so one flipped face is enough to fail.
			outward_normals += qv::Dot(a.normal + b.normal + c.normal, face) < 0.f;
		}
		// A count of 1 is an open border, and 3 or more means that surfaces meet or overlap along
		// the edge.
		for (const auto &[edge, count] : edges)
			EXPECT_EQ(count, 2) << "edge " << edge.first << "-" << edge.second;
		const double volume = SignedVolume(list);
		EXPECT_LT(volume, 0.0);
		EXPECT_NEAR(-volume, solid.volume, solid.volume * solid.tolerance);
		EXPECT_EQ(outward_normals, int(list.idx.size() / 3));

		for (const Vertex &v : list.vtx) {
			// Blanking the permitted attributes in a copy leaves a vertex that must equal a
			// default one in every byte. uv0 is blanked only for solids that have it, so for the
			// others a stray uv is caught too.
			Vertex rest = v;
			rest.pos = rest.normal = Vec3(0, 0, 0);
			if (solid.has_uv)
				rest.uv0 = {};
			EXPECT_TRUE(SameBytes(rest, Vertex())) << "a vertex carries more than position, normal and uv0";
		}
	}
	// The box is exact.
	EXPECT_DOUBLE_EQ(SignedVolume(Solid(cases[0].builder)), -6.0);
}

TEST(Primitives, CubeFacesHaveTheirOwnVerticesUvsAndWinding) {
	const ModelBuilder cube = qv::BuildCube(1, 2, 3);
	const ModelBuilder::List &list = Solid(cube);
	// Six faces of four corners, and two triangles of three indices for each face. Corners are not
	// shared between faces, since each face needs its own normal.
	ASSERT_EQ(list.vtx.size(), 24u);
	ASSERT_EQ(list.idx.size(), 36u);
	EXPECT_EQ(list.mat, 0);

	// Sizes are full extents centred on the origin: 1, 2, 3 gives ±0.5, ±1, ±1.5.
	qv::MinMax box;
	for (const Vertex &v : list.vtx)
		box = qv::MinMax(qv::Min(box.mn, v.pos), qv::Max(box.mx, v.pos));
	EXPECT_EQ(box, qv::MinMax(Vec3(-0.5f, -1, -1.5f), Vec3(0.5f, 1, 1.5f)));

	// This is also the order of the faces in the vertex list: face f owns vertices 4f to 4f + 3,
	// so face 3 (+y) has 12 to 15.
	const Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
	const qv::tVec2<float> uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
	for (int face = 0; face < 6; ++face)
		for (int k = 0; k < 4; ++k) {
			const Vertex &v = list.vtx[4 * face + k];
			EXPECT_EQ(v.normal, normals[face]) << "face " << face;
			EXPECT_EQ(v.uv0, uvs[k]) << "face " << face << " corner " << k;
		}
	// Faces 1, 4 and 5 are added as d, c, b, a; the others as a, b, c, d.
	EXPECT_EQ(std::vector<uint32_t>(list.idx.begin(), list.idx.begin() + 12),
	          (std::vector<uint32_t>{3, 2, 1, 3, 1, 0, 4, 5, 6, 4, 6, 7}));
	// Face 3 starts at index 18, six per face. A polygon's indices come out in the reverse of the
	// order its corners are added: a, b, c, d as 12 to 15 give 15 14 13 and 15 13 12, a fan around
	// the last corner.
	EXPECT_EQ(std::vector<uint32_t>(list.idx.begin() + 18, list.idx.begin() + 24),
	          (std::vector<uint32_t>{15, 14, 13, 15, 13, 12}));
}

// Zero triangles marks a solid that is expected to be discarded.
struct CountCase {
	std::string name;
	ModelBuilder builder;
	size_t vertices, triangles;
};

TEST(Primitives, SubdivisionsGiveTheirVertexAndTriangleCounts) {
	// The capsule of 3 segments and 8 subdivisions shows the sums. Its vertices are two body rings
	// of 3, two poles and 7 rings of 3 in each cap, 50 in all. Its triangles are 6 for the body, 6
	// in the pole fans, 72 between the cap rings and 12 joining the caps to the body, 96 in all.
	const std::vector<CountCase> cases = {
	    // Two segments are raised to three.
	    {"cylinder 2", qv::BuildCylinder(1, 1, 2), 8, 12},
	    {"cone 2", qv::BuildCone(1, 1, 2), 5, 6},
	    {"capsule 2 x 8", qv::BuildCapsule(1, 1, 2, 8), 6 + 2 + 2 * 7 * 3, 6 + 6 + 6 * 3 * 4 + 3 * 4},
	    {"capsule 2 x 1, pointed", qv::BuildCapsule(1, 1, 2, 1), 8, 12},
	    {"capsule 2 x -4, pointed", qv::BuildCapsule(1, 1, 2, -4), 8, 12},
	    // One equatorial ring of 8 segments and its separate closing vertex, both pole fans on it.
	    {"sphere 0 x 8", qv::BuildSphere(1, 0, 8), 11, 16},
	    {"sphere 2 x 4", qv::BuildSphere(1, 2, 4), 2 + 3 * 5, 4 + 2 * 4 * 2 + 4},
	    // Shared corners weld: identical sums give identical bytes.
	    {"plane 2 x 2", qv::BuildPlane(2, 2, 2, 2), 9, 8},
	    {"plane 3 x 1", qv::BuildPlane(3, 1, 3, 1), 8, 6},
	    // Nothing to draw: the list is discarded.
	    {"plane z 0", qv::BuildPlane(2, 2, 2, 0), 0, 0},
	    {"plane x -1", qv::BuildPlane(2, 2, -1, 2), 0, 0},
	    {"sphere y 0", qv::BuildSphere(1, 3, 0), 0, 0},
	    {"sphere x -1", qv::BuildSphere(1, -1, 8), 0, 0},
	};
	for (const CountCase &c : cases) {
		SCOPED_TRACE(c.name);
		// A filled list is followed by a new open one, hence two. A discarded solid leaves the
		// open one alone.
		EXPECT_EQ(c.builder.lists.size(), c.triangles ? 2u : 1u);
		EXPECT_EQ(Solid(c.builder).vtx.size(), c.vertices);
		EXPECT_EQ(TriangleCount(c.builder), c.triangles);
	}
}

TEST(Primitives, SphereRingsAndPlaneGridLieWhereExpected) {
	// subdiv_x 0: the ring sits at the equator, its last vertex a hair from its first (2π in single precision
	// overshoots), so the two stay apart.
	const ModelBuilder sphere = qv::BuildSphere(2, 0, 8);
	const ModelBuilder::List &ring = Solid(sphere);
	EXPECT_EQ(ring.vtx[0].pos, Vec3(0, 2, 0));
	EXPECT_EQ(ring.vtx[1].pos, Vec3(0, -2, 0));
	// The poles take slots 0 and 1, so the ring is slots 2 to 10: eight segments and the closing
	// vertex.
	for (size_t i = 2; i < ring.vtx.size(); ++i) {
		EXPECT_NEAR(ring.vtx[i].pos.y, 0.f, 1e-6f);
		EXPECT_NEAR(qv::Len(ring.vtx[i].pos), 2.f, 1e-5f);
		// On a sphere about the origin the normal is the position divided by the radius, here 2.
		qv_test::ExpectVec3Near(ring.vtx[i].normal, ring.vtx[i].pos * 0.5f, 1e-6f);
	}
	EXPECT_FALSE(SameBytes(ring.vtx[2], ring.vtx[10]));
	// The gap stays within the 1e-5 that PlaceIds accepts, which is why the seam of a sphere
	// counts as closed there.
	qv_test::ExpectVec3Near(ring.vtx[2].pos, ring.vtx[10].pos, 1e-5f);

	const ModelBuilder plane = qv::BuildPlane(2, 2, 2, 2);
	// Sets of exact floats: three members in each show that neighbouring cells compute the same
	// value for a shared grid line, which welding by bytes depends on.
	std::set<float> us, vs;
	for (const Vertex &v : Solid(plane).vtx) {
		us.insert(v.uv0.x);
		vs.insert(v.uv0.y);
		EXPECT_EQ(v.normal, Vec3(0, 1, 0));
		EXPECT_EQ(v.pos.y, 0.f);
		// The plane spans -1 to 1 and its uvs 0 to 1, so x = 0 maps to 0.5.
		EXPECT_FLOAT_EQ(v.uv0.x, (v.pos.x + 1) / 2);
		EXPECT_FLOAT_EQ(v.uv0.y, (v.pos.z + 1) / 2);
	}
	EXPECT_EQ(us, (std::set<float>{0, 0.5f, 1}));
	EXPECT_EQ(vs, (std::set<float>{0, 0.5f, 1}));
	// The first cell: l (-1, -1), m (-1, 0), o (0, 0), r (0, -1) added as the polygon r, o, m, l.
	EXPECT_EQ(std::vector<uint32_t>(Solid(plane).idx.begin(), Solid(plane).idx.begin() + 6),
	          (std::vector<uint32_t>{3, 2, 1, 3, 1, 0}));
}

TEST(Primitives, CapsuleWithoutHeightIsTheSphereOfItsClampedCounts) {
	// The counts are raised first: 2 segments become 3 and 0 subdivisions become 1. A height of -1
	// is treated like no height at all.
	const std::vector<std::pair<ModelBuilder, ModelBuilder>> pairs = {
	    {qv::BuildCapsule(0.7f, 0, 2, 0), qv::BuildSphere(0.7f, 3, 1)},
	    {qv::BuildCapsule(0.7f, -1, 12, 6), qv::BuildSphere(0.7f, 12, 6)},
	};
	for (const auto &[capsule, sphere] : pairs) {
		const ModelBuilder::List &a = Solid(capsule), &b = Solid(sphere);
		// Fatal, because the loop indexes the second list by the size of the first.
		ASSERT_EQ(a.vtx.size(), b.vtx.size());
		for (size_t i = 0; i < a.vtx.size(); ++i)
			EXPECT_TRUE(SameBytes(a.vtx[i], b.vtx[i])) << "vertex " << i;
		EXPECT_EQ(a.idx, b.idx);
	}
}

TEST(Primitives, PointedCapsuleJoinsEachPoleStraightToTheBodyRing) {
	// Height 2 puts the body rings at y = 1 and -1, and radius 1 puts the poles at 2 and -2. The
	// vertices are two rings of 5 followed by the poles, so those have indices 10 and 11.
	const ModelBuilder capsule = qv::BuildCapsule(1, 2, 5, 1);
	const ModelBuilder::List &list = Solid(capsule);
	ASSERT_EQ(list.vtx.size(), 12u);
	const uint32_t top = 10, bottom = 11;
	EXPECT_EQ(list.vtx[top].pos, Vec3(0, 2, 0));
	EXPECT_EQ(list.vtx[bottom].pos, Vec3(0, -2, 0));
	int top_fan = 0, bottom_fan = 0;
	for (size_t t = 0; t < list.idx.size(); t += 3)
		for (int k = 0; k < 3; ++k) {
			const uint32_t pole = list.idx[t + k];
			if (pole != top && pole != bottom)
				continue;
			(pole == top ? top_fan : bottom_fan)++;
			// Offsets 1 and 2 from the pole's corner reach the other two corners, whichever
			// position the pole has in the triangle. Both must lie on the body ring of the same
			// end.
			for (int o = 1; o < 3; ++o)
				EXPECT_EQ(list.vtx[list.idx[t + (k + o) % 3]].pos.y, pole == top ? 1.f : -1.f);
		}
	EXPECT_EQ(top_fan, 5);
	EXPECT_EQ(bottom_fan, 5);
}

// The models on the Noop kit.
TEST(Primitives, NonFiniteSizesAndCountsPastTheLimitBuildNothingAtOnce) {
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	const int most = std::numeric_limits<int>::max();
	// Each build is wrapped in a function so that it runs inside the loop, under its own trace and
	// with its warning log already listening. For the overflowing capsule, half the height plus
	// the radius is 4.5e38, above the largest float of about 3.4e38.
	const struct {
		const char *what;
		std::function<ModelBuilder()> build;
	} cases[] = {
	    {"box of a NaN side", [&] { return qv::BuildCube(1, nan, 1); }},
	    {"sphere of infinite radius", [&] { return qv::BuildSphere(inf, 4, 4); }},
	    {"sphere of 2^31 rings", [&] { return qv::BuildSphere(1, most, 1); }},
	    {"sphere of 2048 x 1024", [&] { return qv::BuildSphere(1, 2047, 1023); }},
	    {"plane of 1024 x 1024 cells", [&] { return qv::BuildPlane(1, 1, 1024, 1024); }},
	    {"plane of the most cells", [&] { return qv::BuildPlane(1, 1, most, most); }},
	    {"plane of a NaN width", [&] { return qv::BuildPlane(nan, 1, 1, 1); }},
	    {"cylinder of 2^31 segments", [&] { return qv::BuildCylinder(1, 1, most); }},
	    {"cone of infinite height", [&] { return qv::BuildCone(1, -inf, 8); }},
	    {"capsule whose poles overflow", [&] { return qv::BuildCapsule(3e38f, 3e38f, 8, 4); }},
	    // A script's -math.huge, 3.5e38 (infinite as a float), math.mininteger (0 as an int) and 65535.
	    {"capsule of an infinite radius", [&] { return qv::BuildCapsule(-inf, inf, 0, 65535); }},
	    {"capsule of 1024 x 1024", [&] { return qv::BuildCapsule(1, 1, 1024, 1024); }},
	    {"capsule as a sphere of a NaN radius", [&] { return qv::BuildCapsule(nan, 0, 8, 8); }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		qv_test::WarningLog log;
		const ModelBuilder builder = c.build();
		EXPECT_EQ(builder.lists.size(), 1u);
		EXPECT_TRUE(Solid(builder).vtx.empty());
		EXPECT_TRUE(log.messages.empty()); // as for any other degenerate solid
	}

	// A cone of 2^20 vertex additions is built, one more is refused.
	EXPECT_EQ(qv::BuildCone(1, 1, (1 << 20) - 2).lists.size(), 2u);
	EXPECT_EQ(qv::BuildCone(1, 1, (1 << 20) - 1).lists.size(), 1u);
}

// bgfx is global, so each test gets its own init and shutdown. Buffers made by a test must be
// destroyed in its body, before the shutdown.
struct PrimitiveModels : ::testing::Test {
	void SetUp() override {
		bgfx::Init init;
		init.type = bgfx::RendererType::Noop;
		ASSERT_TRUE(bgfx::init(init));
	}
	void TearDown() override { bgfx::shutdown(); }
};

TEST_F(PrimitiveModels, EachIsOneDisplayListOfMaterialZeroWithTheBuilderCounts) {
	const bgfx::VertexLayout decl = qv::VertexLayoutPosFloatNormFloat();
	struct Case {
		std::string name;
		qv::Model model;
		ModelBuilder builder;
	};
	std::vector<Case> cases;
	cases.push_back({"cube", qv::CreateCubeModel(decl, 1, 2, 3), qv::BuildCube(1, 2, 3)});
	cases.push_back({"sphere", qv::CreateSphereModel(decl, 1, 4, 6), qv::BuildSphere(1, 4, 6)});
	cases.push_back({"plane", qv::CreatePlaneModel(decl, 2, 3, 2, 3), qv::BuildPlane(2, 3, 2, 3)});
	cases.push_back({"cylinder", qv::CreateCylinderModel(decl, 1, 2, 7), qv::BuildCylinder(1, 2, 7)});
	cases.push_back({"cone", qv::CreateConeModel(decl, 1, 2, 7), qv::BuildCone(1, 2, 7)});
	cases.push_back({"capsule", qv::CreateCapsuleModel(decl, 1, 2, 7, 4), qv::BuildCapsule(1, 2, 7, 4)});
	// One index and one vertex buffer for each of the six models. The exact count relies on no
	// other buffer being alive.
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 6u);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 6u);

	const bgfx::ProgramHandle program = qv_test::NoopDrawProgram();
	// Models are submitted in case order, and the checks after the frame pair draw i with case i.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(c.model.lists.size(), 1u);
		EXPECT_EQ(c.model.mats, std::vector<uint16_t>{0});
		EXPECT_TRUE(c.model.bind_pose.empty());
		qv::MinMax box;
		for (const Vertex &v : Solid(c.builder).vtx)
			box = qv::MinMax(qv::Min(box.mn, v.pos), qv::Max(box.mx, v.pos));
		ASSERT_EQ(c.model.bounds.size(), 1u);
		EXPECT_EQ(c.model.bounds[0], box);
		bgfx::setIndexBuffer(c.model.lists[0].index_buffer);
		bgfx::setVertexBuffer(0, c.model.lists[0].vertex_buffer);
		bgfx::submit(0, program);
	}
	// Ends the frame, so that the submitted draws can be read back as the last recorded one.
	bgfx::frame();
	bgfx::destroy(program);

	const qv::kit::RecordedFrame *frame = qv::kit::LastRecordedFrame();
	ASSERT_NE(frame, nullptr);
	ASSERT_EQ(frame->draws.size(), cases.size());
	for (size_t i = 0; i < cases.size(); ++i) {
		SCOPED_TRACE(cases[i].name);
		const qv::kit::RecordedDraw &draw = frame->draws[i];
		// The indices are 32 bits wide even for these small shapes.
		EXPECT_TRUE(draw.indices.index32);
		EXPECT_EQ(draw.indices.num, Solid(cases[i].builder).idx.size());
		ASSERT_FALSE(draw.streams.empty());
		EXPECT_EQ(draw.streams[0].num, Solid(cases[i].builder).vtx.size());
	}
	for (Case &c : cases)
		qv::Destroy(c.model);
}

// The plane and the sphere have a zero count, the capsule has infinite sizes; the three must end
// in the same way. With no live buffer left behind there is nothing for the test to destroy.
TEST_F(PrimitiveModels, EmptySolidsMakeNoDisplayListAndNoBuffer) {
	const bgfx::VertexLayout decl = qv::VertexLayoutPosFloatNormFloat();
	const qv::Model plane = qv::CreatePlaneModel(decl, 2, 2, 2, 0);
	const qv::Model sphere = qv::CreateSphereModel(decl, 1, 4, 0);
	// A capsule a script once asked for, which ran for minutes: refused at once.
	const float inf = std::numeric_limits<float>::infinity();
	const qv::Model capsule = qv::CreateCapsuleModel(decl, -inf, inf, 0, 65535);
	EXPECT_TRUE(plane.lists.empty());
	EXPECT_TRUE(sphere.lists.empty());
	EXPECT_TRUE(capsule.lists.empty());
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 0u);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 0u);
}

} // namespace
