#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/geometry/iso_surface.h"
#include "geometry_fixtures.h"
#include "warning_log.h"

namespace {

using qv::IsoSurface;
using qv::ModelBuilder;
using qv::Vec3;
using qv::Vertex;

// Stamp and blur order.
size_t StampAt(int w, int h, int x, int y, int z) { return size_t(x + (w + 2) * (y + (h + 2) * z)); }
// Mesher order.
size_t MeshAt(int w, int d, int x, int y, int z) { return size_t(x + (w + 2) * (z + (d + 2) * y)); }

IsoSurface Blob(int w, int h, int d, const Vec3 &centre, float radius) {
	IsoSurface field = qv::NewIsoSurface(w, h, d);
	qv::IsoSurfaceSphere(field, w, h, d, centre.x, centre.y, centre.z, radius, 1, 1);
	return field;
}

Vec3 Centroid(const std::vector<Vertex> &vtx) {
	Vec3 sum(0, 0, 0);
	for (const Vertex &v : vtx)
		sum = sum + v.pos;
	return sum * (1.f / float(vtx.size()));
}

TEST(IsoSurface, NewFieldsHoldTwiceTheHeightOfBorderedLayers) {
	struct Case {
		int w, h, d;
		size_t samples;
	};
	const Case cases[] = {{10, 10, 10, 2880}, {4, 0, 4, 0}, {-1, 5, 5, 0}, {5, -1, 5, 0}, {3, 2, 1, 60}};
	for (const Case &c : cases) {
		qv_test::WarningLog log;
		const IsoSurface field = qv::NewIsoSurface(c.w, c.h, c.d);
		EXPECT_EQ(field.size(), c.samples) << c.w << " x " << c.h << " x " << c.d;
		EXPECT_EQ(field, IsoSurface(c.samples, 0.f));
		EXPECT_TRUE(log.messages.empty());
	}
}

TEST(IsoSurface, FieldsPastTheCapAreEmptyWithAWarning) {
	struct Case {
		int w, h, d;
	};
	// Just past 2^28 samples; a size whose 32-bit product wraps to a small one; sizes past 64 bits.
	const Case cases[] = {{8190, 2, 8191}, {46340, 1, 46340}, {2147483647, 2147483647, 2147483647}};
	for (const Case &c : cases) {
		qv_test::WarningLog log;
		EXPECT_TRUE(qv::NewIsoSurface(c.w, c.h, c.d).empty());
		EXPECT_EQ(log.messages,
		          std::vector<std::string>{"Cannot make iso surface of " + std::to_string(c.w) + " x " +
		                                   std::to_string(c.h) + " x " + std::to_string(c.d) + " cells, too large"});
	}
}

TEST(IsoSurface, SpheresAddTheirInfluenceInStampOrder) {
	IsoSurface field = qv::NewIsoSurface(10, 10, 10);
	qv::IsoSurfaceSphere(field, 10, 10, 10, 5, 5, 5, 2, 1, 1);
	EXPECT_FLOAT_EQ(field[StampAt(10, 10, 5, 5, 5)], 2.f);
	EXPECT_FLOAT_EQ(field[StampAt(10, 10, 6, 5, 5)], 1.f);
	EXPECT_FLOAT_EQ(field[StampAt(10, 10, 5, 4, 4)], 2.f - std::sqrt(2.f));
	int touched = 0;
	for (int z = 0; z < 12; ++z)
		for (int y = 0; y < 12; ++y)
			for (int x = 0; x < 12; ++x)
				if (field[StampAt(10, 10, x, y, z)] != 0.f) {
					++touched;
					EXPECT_LT(qv::Dist(Vec3(float(x), float(y), float(z)), Vec3(5, 5, 5)), 2.f);
				}
	EXPECT_EQ(touched, 1 + 6 + 12 + 8); // the points nearer than 2
	for (size_t i = 12 * 12 * 12; i < field.size(); ++i)
		ASSERT_EQ(field[i], 0.f);

	// A second sphere adds pow((radius - d) value, exponent) on top.
	qv::IsoSurfaceSphere(field, 10, 10, 10, 5, 5, 5, 2, 0.5f, 2);
	EXPECT_FLOAT_EQ(field[StampAt(10, 10, 5, 5, 5)], 3.f);
	EXPECT_FLOAT_EQ(field[StampAt(10, 10, 6, 5, 5)], 1.25f);

	// Clipped at the border: a sphere past the corner touches only the samples it reaches.
	IsoSurface corner = qv::NewIsoSurface(4, 4, 4);
	qv::IsoSurfaceSphere(corner, 4, 4, 4, -0.5f, -0.5f, -0.5f, 1, 1, 1);
	EXPECT_FLOAT_EQ(corner[0], 1.f - std::sqrt(0.75f));
	EXPECT_EQ(std::count_if(corner.begin(), corner.end(), [](float v) { return v != 0.f; }), 1);
}

TEST(IsoSurface, SpheresLeaveFieldsTooSmallForTheirDimensionsAndWildBoundsAlone) {
	const IsoSurface zeros = qv::NewIsoSurface(6, 6, 6);
	struct Case {
		std::string name;
		IsoSurface field;
		int w, h, d;
		Vec3 centre;
		float radius;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const std::vector<Case> cases = {
	    {"height 1 field", qv::NewIsoSurface(6, 1, 6), 6, 1, 6, {3, 1, 3}, 3},
	    {"dimensions past the field", zeros, 6, 40, 6, {3, 3, 3}, 3},
	    {"negative dimension", zeros, -3, 6, 6, {3, 3, 3}, 3},
	    {"empty field", {}, 6, 6, 6, {3, 3, 3}, 3},
	    {"centre NaN", zeros, 6, 6, 6, {nan, 3, 3}, 3},
	    {"radius NaN", zeros, 6, 6, 6, {3, 3, 3}, nan},
	    {"far away", zeros, 6, 6, 6, {1e30f, -1e30f, 3}, 2},
	};
	for (const Case &c : cases) {
		IsoSurface field = c.field;
		qv::IsoSurfaceSphere(field, c.w, c.h, c.d, c.centre.x, c.centre.y, c.centre.z, c.radius, 1, 1);
		EXPECT_TRUE(qv_test::SameBytes(field, c.field)) << c.name;
	}
}

TEST(IsoSurface, BlurAveragesTheInteriorAndZeroesTheBorder) {
	const int n = 4;
	IsoSurface ones(qv::NewIsoSurface(n, n, n).size(), 1.f);
	const IsoSurface smooth = qv::GaussianBlurIsoSurface(ones, n, n, n);
	ASSERT_EQ(smooth.size(), ones.size());
	for (int z = 0; z < n + 2; ++z)
		for (int y = 0; y < n + 2; ++y)
			for (int x = 0; x < n + 2; ++x) {
				const bool inside = x >= 1 && x <= n && y >= 1 && y <= n && z >= 1 && z <= n;
				EXPECT_NEAR(smooth[StampAt(n, n, x, y, z)], inside ? 1.f : 0.f, 1e-6f);
			}
	for (size_t i = size_t((n + 2) * (n + 2) * (n + 2)); i < smooth.size(); ++i)
		ASSERT_EQ(smooth[i], 0.f);

	// One inner 1 spreads as the kernel, divided by the weights' sum.
	IsoSurface spike = qv::NewIsoSurface(n, n, n);
	spike[StampAt(n, n, 2, 2, 2)] = 1.f;
	const IsoSurface spread = qv::GaussianBlurIsoSurface(spike, n, n, n);
	EXPECT_NEAR(spread[StampAt(n, n, 2, 2, 2)], 1.f / 10.12f, 1e-7f);
	EXPECT_NEAR(spread[StampAt(n, n, 3, 2, 2)], 0.6f / 10.12f, 1e-7f);
	EXPECT_NEAR(spread[StampAt(n, n, 2, 3, 3)], 0.36f / 10.12f, 1e-7f);
	EXPECT_NEAR(spread[StampAt(n, n, 1, 1, 1)], 0.18f / 10.12f, 1e-7f);
	EXPECT_EQ(spread[StampAt(n, n, 4, 2, 2)], 0.f);
}

// A kernel of one weight moves the field: the kernel index is (dx + 1) + 3 (dy + 1) + 9 (dz + 1) over stamp
// order.
TEST(IsoSurface, ConvolutionIndexesTheKernelByOffset) {
	const int w = 4, h = 5, d = 3;
	IsoSurface spike = qv::NewIsoSurface(w, h, d);
	spike[StampAt(w, h, 2, 3, 2)] = 1.f;
	struct Case {
		int dx, dy, dz;
	};
	for (const Case &c : {Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1}, Case{-1, -1, 1}}) {
		float kernel[27] = {};
		kernel[(c.dx + 1) + 3 * (c.dy + 1) + 9 * (c.dz + 1)] = 2.f;
		const IsoSurface moved = qv::ConvoluteIsoSurface(spike, w, h, d, kernel);
		IsoSurface expected = qv::NewIsoSurface(w, h, d);
		expected[StampAt(w, h, 2 - c.dx, 3 - c.dy, 2 - c.dz)] = 1.f;
		EXPECT_EQ(moved, expected) << c.dx << ", " << c.dy << ", " << c.dz;
	}
}

TEST(IsoSurface, BlurOfNoInteriorOrOfAFieldTooSmallIsZero) {
	const IsoSurface ones(qv::NewIsoSurface(6, 6, 6).size(), 1.f);
	struct Case {
		std::string name;
		IsoSurface field;
		int w, h, d;
	};
	const std::vector<Case> cases = {
	    {"width 0", ones, 0, 6, 6},
	    {"depth -2", ones, 6, 6, -2},
	    {"dimensions past the field", ones, 6, 12, 6},
	    // The result of height 1 is smaller than the grid it would be written over.
	    {"height 1", IsoSurface(8 * 3 * 8, 1.f), 6, 1, 6},
	    {"empty", {}, 6, 6, 6},
	};
	for (const Case &c : cases) {
		const IsoSurface blurred = qv::GaussianBlurIsoSurface(c.field, c.w, c.h, c.d);
		EXPECT_EQ(blurred, qv::NewIsoSurface(c.w, c.h, c.d)) << c.name;
	}
}

TEST(IsoSurface, BlobsMeshToTheirTriangleCounts) {
	struct Case {
		int n;
		Vec3 centre;
		float radius;
		size_t triangles;
	};
	const Case cases[] = {{10, {5, 5, 5}, 2, 104}, {10, {5, 5, 5}, 3, 248}, {12, {4.5f, 6, 5.5f}, 3.2f, 268}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.radius);
		ModelBuilder builder;
		EXPECT_TRUE(qv::IsoSurfaceToModel(builder, Blob(c.n, c.n, c.n, c.centre, c.radius), c.n, c.n, c.n));
		ASSERT_EQ(builder.lists.size(), 2u);
		EXPECT_EQ(builder.lists[0].idx.size(), 3 * c.triangles);
		EXPECT_EQ(builder.lists[0].mat, 0);
	}
}

TEST(IsoSurface, MeshingRefusesOrAddsNothing) {
	const IsoSurface blob = Blob(10, 10, 10, {5, 5, 5}, 2);
	IsoSurface short_blob = Blob(10, 10, 10, {5, 5, 5}, 2);
	short_blob.resize(12 * 12 * 12 - 1);
	struct Case {
		std::string name;
		IsoSurface field;
		int w, h, d;
	};
	const std::vector<Case> refused = {
	    {"width 2", blob, 2, 10, 10},
	    {"height 2", blob, 10, 2, 10},
	    {"depth -1", blob, 10, 10, -1},
	    {"field one short", short_blob, 10, 10, 10},
	};
	for (const Case &c : refused) {
		ModelBuilder builder;
		const uint32_t held = builder.AddVertex(qv::MakeVertex({1, 2, 3}, {0, 1, 0}, {}, {}));
		EXPECT_FALSE(qv::IsoSurfaceToModel(builder, c.field, c.w, c.h, c.d, 7)) << c.name;
		ASSERT_EQ(builder.lists.size(), 1u) << c.name;
		EXPECT_EQ(builder.lists[0].vtx.size(), size_t(held) + 1) << c.name;
	}

	// No crossing: nothing added, the list not ended.
	const std::vector<Case> flat = {
	    {"all zero", qv::NewIsoSurface(5, 5, 5), 5, 5, 5},
	    {"above everywhere", IsoSurface(qv::NewIsoSurface(5, 5, 5).size(), 0.75f), 5, 5, 5},
	};
	for (const Case &c : flat) {
		ModelBuilder builder;
		EXPECT_FALSE(qv::IsoSurfaceToModel(builder, c.field, c.w, c.h, c.d)) << c.name;
		ASSERT_EQ(builder.lists.size(), 1u) << c.name;
		EXPECT_TRUE(builder.lists[0].idx.empty()) << c.name;
	}
}

// A blob's mesh: unit normals pointing out of it, triangles wound against them (the table's order reversed),
// corners reached by the same arithmetic welded, nothing but position and normal set.
TEST(IsoSurface, BlobMeshHasOutwardUnitNormalsAndReversedWinding) {
	ModelBuilder builder;
	ASSERT_TRUE(qv::IsoSurfaceToModel(builder, Blob(10, 10, 10, {5, 5, 5}, 2), 10, 10, 10));
	const ModelBuilder::List &list = builder.lists[0];
	const size_t triangles = list.idx.size() / 3;
	EXPECT_LT(list.vtx.size(), 2 * triangles);
	for (const Vertex &v : list.vtx) {
		EXPECT_NEAR(qv::Len(v.normal), 1.f, 1e-5f);
		EXPECT_GT(qv::Dot(v.normal, qv::Normalize(v.pos - Vec3(5, 5, 5))), 0.8f);
		Vertex rest = v;
		rest.pos = rest.normal = Vec3(0, 0, 0);
		const Vertex zero;
		EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0) << "only position and normal are set";
	}
	for (size_t t = 0; t < list.idx.size(); t += 3) {
		const Vertex &a = list.vtx[list.idx[t]], &b = list.vtx[list.idx[t + 1]], &c = list.vtx[list.idx[t + 2]];
		EXPECT_LT(qv::Dot(qv::Cross(b.pos - a.pos, c.pos - a.pos), a.normal + b.normal + c.normal), 0.f);
	}
	qv_test::ExpectVec3Near(Centroid(list.vtx), Vec3(5, 5, 5), 0.05f);
}

// One low sample at a corner of the grid: a single triangle over the three edges leaving it, t = 0.5 on
// each, added in reverse table order, with normals that read the field only inside it.
TEST(IsoSurface, ALowCornerGivesOneTriangleInReverseTableOrder) {
	const int w = 3, h = 4, d = 5;
	const size_t size = size_t((w + 2) * (h + 2) * (d + 2)); // exactly the bordered grid
	IsoSurface field(size, 1.f);
	field[MeshAt(w, d, 0, 0, 0)] = 0.f;
	ModelBuilder builder;
	ASSERT_TRUE(qv::IsoSurfaceToModel(builder, field, w, h, d));
	const ModelBuilder::List &origin = builder.lists[0];
	// Cube index 1: edges 0 (0-1), 8 (0-4) and 3 (3-0).
	EXPECT_EQ(std::vector<int>(qv::tri_table[1], qv::tri_table[1] + 4), (std::vector<int>{0, 8, 3, -1}));
	ASSERT_EQ(origin.vtx.size(), 3u);
	EXPECT_EQ(origin.vtx[0].pos, Vec3(0, 0, 0.5f));
	EXPECT_EQ(origin.vtx[1].pos, Vec3(0, 0.5f, 0));
	EXPECT_EQ(origin.vtx[2].pos, Vec3(0.5f, 0, 0));
	EXPECT_EQ(origin.idx, (std::vector<uint32_t>{2, 1, 0}));
	for (const Vertex &v : origin.vtx)
		qv_test::ExpectVec3Near(v.normal, qv::Normalize(Vec3(-1, -1, -1)), 1e-6f);

	// At the far corner the forward differences reach one sample past the grid, the field's end: clamped, the
	// extra sample has weight 0. Each vertex's difference along its own edge stays inside the low corner's
	// cells (0); the other two cross into the border's 1s (-0.5 each).
	field[MeshAt(w, d, 0, 0, 0)] = 1.f;
	field[MeshAt(w, d, w, h, d)] = 0.f;
	ModelBuilder far;
	ASSERT_TRUE(qv::IsoSurfaceToModel(far, field, w, h, d));
	const ModelBuilder::List &corner = far.lists[0];
	ASSERT_EQ(corner.vtx.size(), 3u);
	EXPECT_EQ(corner.idx, (std::vector<uint32_t>{2, 1, 0}));
	const Vec3 low{float(w), float(h), float(d)};
	const float side = -1.f / std::sqrt(2.f);
	for (const Vertex &v : corner.vtx) {
		const Vec3 off = low - v.pos;
		EXPECT_NEAR(off.x + off.y + off.z, 0.5f, 1e-6f);
		qv_test::ExpectVec3Near(v.normal, Vec3(off.x ? 0.f : side, off.y ? 0.f : side, off.z ? 0.f : side), 1e-6f);
	}
}

// Mesher order exchanges y and z against stamp order; with height equal to depth the same field serves both.
TEST(IsoSurface, MesherReadsTheStampedFieldWithYAndZExchanged) {
	ModelBuilder builder;
	ASSERT_TRUE(qv::IsoSurfaceToModel(builder, Blob(10, 10, 10, {3, 6, 5}, 2), 10, 10, 10));
	qv_test::ExpectVec3Near(Centroid(builder.lists[0].vtx), Vec3(3, 5, 6), 0.05f);

	// Unequal dimensions: a low sample at mesher (1, 2, 3) is wrapped by the triangles of its eight cells.
	const int w = 4, h = 5, d = 6;
	IsoSurface field(qv::NewIsoSurface(w, h, d).size(), 1.f);
	field[MeshAt(w, d, 1, 2, 3)] = 0.f;
	ModelBuilder around;
	ASSERT_TRUE(qv::IsoSurfaceToModel(around, field, w, h, d));
	EXPECT_EQ(around.lists[0].idx.size(), 8u * 3);
	for (const Vertex &v : around.lists[0].vtx)
		EXPECT_NEAR(qv::Dist(v.pos, Vec3(1, 2, 3)), 0.5f, 1e-6f);
}

TEST(IsoSurface, ScaleStretchesPositionsAndKeepsNormals) {
	const IsoSurface field = Blob(10, 10, 10, {5, 5, 5}, 3);
	ModelBuilder unit, wide;
	ASSERT_TRUE(qv::IsoSurfaceToModel(unit, field, 10, 10, 10));
	ASSERT_TRUE(qv::IsoSurfaceToModel(wide, field, 10, 10, 10, 3, 0.5f, 2, 1, 1));
	const ModelBuilder::List &a = unit.lists[0], &b = wide.lists[0];
	EXPECT_EQ(b.mat, 3);
	ASSERT_EQ(a.vtx.size(), b.vtx.size());
	EXPECT_EQ(a.idx, b.idx);
	for (size_t i = 0; i < a.vtx.size(); ++i) {
		EXPECT_EQ(b.vtx[i].pos.x, 2 * a.vtx[i].pos.x);
		EXPECT_EQ(b.vtx[i].pos.y, a.vtx[i].pos.y);
		EXPECT_EQ(b.vtx[i].pos.z, a.vtx[i].pos.z);
		EXPECT_EQ(std::memcmp(&a.vtx[i].normal, &b.vtx[i].normal, sizeof(Vec3)), 0);
	}
}

// The tables over every configuration: a random two-valued field with a low border meshes into a closed
// surface, each edge used once in each direction. Crossings at t = 0.5 are exact, so shared points weld.
TEST(IsoSurface, TablesGiveClosedConsistentSurfaces) {
	for (int c = 0; c < 256; ++c) {
		int used = 0;
		for (int k = 0; qv::tri_table[c][k] != -1; ++k)
			used |= 1 << qv::tri_table[c][k];
		ASSERT_EQ(used, qv::edge_table[c]) << "cube index " << c;
	}

	const int n = 8;
	uint32_t state = 12345;
	for (int trial = 0; trial < 20; ++trial) {
		IsoSurface field(size_t((n + 2) * (n + 2) * (n + 2)), 0.f);
		for (int y = 1; y < n; ++y)
			for (int z = 1; z < n; ++z)
				for (int x = 1; x < n; ++x) {
					state = state * 1664525u + 1013904223u;
					field[MeshAt(n, n, x, y, z)] = (state >> 16) & 1 ? 1.f : 0.f;
				}
		ModelBuilder builder;
		qv::IsoSurfaceToModel(builder, field, n, n, n);
		const std::vector<uint32_t> &idx = builder.lists[0].idx;
		std::map<std::pair<uint32_t, uint32_t>, int> directed;
		for (size_t t = 0; t < idx.size(); t += 3)
			for (int k = 0; k < 3; ++k)
				++directed[{idx[t + k], idx[t + (k + 1) % 3]}];
		for (const auto &[edge, count] : directed) {
			ASSERT_EQ(count, 1) << "trial " << trial;
			ASSERT_EQ(directed.count({edge.second, edge.first}), 1u) << "trial " << trial;
		}
	}
}

} // namespace
