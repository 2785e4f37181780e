/*
 * Tests the builder that collects vertices and indices into lists, welds repeated vertices and
 * packs each list for a vertex layout. Most cases fill a ModelBuilder by hand or through TwoLists,
 * run Make through MakeAll, which copies what the callback receives, and compare the copies with
 * values worked out here or by calling meshoptimizer directly. Vertex equality and hashing come
 * first, because welding rests on both. Log output is read through a hook that lives as long as
 * the fixture. The last cases start bgfx with its Noop renderer, since MakeModel creates real
 * buffer handles there.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>
#include <meshoptimizer.h>

#include "engine/geometry/model_builder.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "noop_draw.h"
#include "platform/kit/kit.h"
#include "platform/kit/noop.h"

namespace {

using qv::ModelBuilder;
using qv::Vertex;

// Holds its own copy of the text, so a test can compare it long after the logging call has
// returned.
struct LogLine {
	int level;
	std::string msg;
};

// The log captured for the test's lifetime.
struct ModelBuilderTest : ::testing::Test {
	std::vector<LogLine> lines;

	void SetUp() override {
		// The hook gets the fixture itself as its user pointer, which is why TearDown has to
		// unregister it: a message logged later would be pushed into a destroyed vector. A null
		// message is stored as an empty string, because a std::string cannot be built from a null
		// pointer.
		qv::set_log_hook(
		    [](const char *msg, int level, const char *, void *user) {
			    static_cast<ModelBuilderTest *>(user)->lines.push_back({level, msg ? msg : ""});
		    },
		    this);
	}
	void TearDown() override { qv::set_log_hook(nullptr, nullptr); }

	// Keeps the order of logging and drops the other levels, so a test can compare the whole
	// sequence of one level without being disturbed by the rest.
	std::vector<std::string> Logged(int level) const {
		std::vector<std::string> out;
		for (const LogLine &line : lines)
			if (line.level == level)
				out.push_back(line.msg);
		return out;
	}
};

// Sets the position only; the other fields keep the values the Vertex constructor gives them, so
// two calls with the same numbers give vertices that weld.
Vertex At(float x, float y, float z) {
	Vertex v;
	v.pos = qv::Vec3(x, y, z);
	return v;
}

// Comparing these bytes is stricter than operator==: it tells 0 from -0 and sees no tolerance, yet
// it finds a NaN equal to itself when the bits match.
std::vector<uint8_t> BytesOf(const Vertex &v) {
	const auto *p = reinterpret_cast<const uint8_t *>(&v);
	return {p, p + sizeof v};
}

// The hash as defined, one byte at a time.
uint64_t PlainFnv1a(const Vertex &v) {
	// The byte is mixed in before the multiplication, which is what makes this the 1a variant. The
	// product wraps modulo 2^64, as unsigned arithmetic defines, so the result does not depend on
	// the platform.
	uint64_t h = 0xcbf29ce484222325ull;
	for (const uint8_t byte : BytesOf(v))
		h = (h ^ byte) * 0x100000001b3ull;
	return h;
}

// A builder holding two ended lists: a triangle of 3 vertices (material 5) and a quad of 4 (material 9), each
// vertex carrying a normal, uv0, colour0 and bone data.
ModelBuilder TwoLists() {
	// EndList opens a fresh list after each ended one, so the builder returned here holds three
	// lists, the last of them empty. Tests that count handed lists or add more vertices depend on
	// that.
	ModelBuilder builder;
	auto vertex = [](float x, float y, float z, uint8_t bone) {
		Vertex v = qv::MakeVertex(qv::Vec3(x, y, z), qv::Vec3(0, 0, 1), qv::tVec2<float>(x * 0.25f, y * 0.5f),
		                          qv::Color(0.25f, 0.5f, 0.75f, 0.5f));
		v.index[0] = bone;
		v.weight[0] = 1.f;
		return v;
	};
	// Declarators are evaluated from left to right, so a, b and c become 0, 1 and 2. Indices count
	// from the start of the open list, which is why d to g below begin at 0 again.
	const uint32_t a = builder.AddVertex(vertex(0, 0, 0, 1)), b = builder.AddVertex(vertex(1, 0, 0, 2)),
	               c = builder.AddVertex(vertex(0, 1, -2, 3));
	builder.AddTriangle(a, b, c);
	builder.AddBoneIdx(7);
	builder.AddBoneIdx(4);
	// An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
	// function that returns a builder.
	EXPECT_TRUE(builder.EndList(5));
	const uint32_t d = builder.AddVertex(vertex(-1, -1, 3, 0)), e = builder.AddVertex(vertex(2, -1, 3, 0)),
	               f = builder.AddVertex(vertex(2, 4, 3, 0)), g = builder.AddVertex(vertex(-1, 4, 3, 0));
	builder.AddQuad(d, e, f, g);
	EXPECT_TRUE(builder.EndList(9));
	return builder;
}

// Three floats and two floats without padding give a stride of 20 bytes, the number the size and
// offset checks below are built on.
bgfx::VertexLayout PosUvLayout() {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
	    .end();
	return layout;
}

// What Make handed over, list by list.
struct Handed {
	// Everything is held by value, as Make passes references that the tests want to look at after
	// it has returned.
	qv::MinMax bounds;
	std::vector<uint32_t> indices;
	std::vector<uint8_t> vertex_data;
	std::vector<uint16_t> bones_table;
	uint16_t material;
	uint16_t stride;
};

// The callback captures nothing and reaches the result vector through the user pointer. The order
// of the result is the order in which Make called back, and lists that Make skips leave no gap, so
// position here can differ from the position in builder.lists.
std::vector<Handed> MakeAll(const ModelBuilder &builder, const bgfx::VertexLayout &layout,
                            qv::ModelOptimisationLevel level, bool verbose = false) {
	std::vector<Handed> handed;
	builder.Make(
	    layout,
	    [](const bgfx::VertexLayout &layout, const qv::MinMax &bounds, const std::vector<uint32_t> &indices,
	       const std::vector<uint8_t> &vertex_data, const std::vector<uint16_t> &bones_table, uint16_t material,
	       void *user) {
		    static_cast<std::vector<Handed> *>(user)->push_back(
		        {bounds, indices, vertex_data, bones_table, material, layout.getStride()});
	    },
	    &handed, level, verbose);
	return handed;
}

// The record of one vertex in a one-triangle list, as Make hands it over at level 0.
std::vector<uint8_t> PackedRecord(const Vertex &v, const bgfx::VertexLayout &layout) {
	// Make passes over a list without indices, so the single vertex needs a triangle, even one
	// that names it three times. EndList is not called: the open list is handed over as well.
	ModelBuilder builder;
	builder.AddVertex(v);
	builder.AddTriangle(0, 0, 0);
	const std::vector<Handed> handed = MakeAll(builder, layout, qv::MOL_None);
	EXPECT_EQ(handed.size(), 1u);
	// On failure an empty record comes back instead of an access past the end, so callers assert
	// the size before they read from it.
	return handed.empty() ? std::vector<uint8_t>() : handed[0].vertex_data;
}

// Every field of two builders, the lookup maps included.
void ExpectSameBuilder(const ModelBuilder &a, const ModelBuilder &b) {
	// The vertices are compared as bytes, since operator== would let small differences through.
	// The size checks are ASSERTs because the loops index both sides; they leave this helper only,
	// and the calling test goes on.
	EXPECT_EQ(a.hash_collision, b.hash_collision);
	ASSERT_EQ(a.lists.size(), b.lists.size());
	for (size_t l = 0; l < a.lists.size(); ++l) {
		EXPECT_EQ(a.lists[l].idx, b.lists[l].idx);
		ASSERT_EQ(a.lists[l].vtx.size(), b.lists[l].vtx.size());
		for (size_t i = 0; i < a.lists[l].vtx.size(); ++i)
			EXPECT_EQ(BytesOf(a.lists[l].vtx[i]), BytesOf(b.lists[l].vtx[i]));
		EXPECT_EQ(a.lists[l].bones_table, b.lists[l].bones_table);
		EXPECT_EQ(a.lists[l].vtx_map, b.lists[l].vtx_map);
		EXPECT_EQ(a.lists[l].mat, b.lists[l].mat);
	}
}

} // namespace

// Each case changes one field of a default vertex and compares it with an untouched one. The pairs
// enclose the limits: positions and colours accept FLT_EPSILON and refuse about twice that, uv
// sets accept 0.000009 and refuse 0.00002. Weights have no tolerance but compare as numbers, so 0
// equals -0 while 1e-9 is a difference.
TEST(VertexEquality, ComparesEachFieldWithItsOwnTolerance) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		const char *what;
		void (*change)(Vertex &);
		bool equal;
	} cases[] = {
	    {"pos by FLT_EPSILON", [](Vertex &v) { v.pos.x += 1.1920929e-7f; }, true},
	    {"pos by 2.4e-7", [](Vertex &v) { v.pos.y += 2.4e-7f; }, false},
	    {"binormal by 2.4e-7", [](Vertex &v) { v.binormal.z += 2.4e-7f; }, false},
	    {"uv by 0.000009", [](Vertex &v) { v.uv0.x += 0.000009f; }, true},
	    {"uv by 0.00002", [](Vertex &v) { v.uv0.y += 0.00002f; }, false},
	    {"last uv set by 0.00002", [](Vertex &v) { v.uv7.y += 0.00002f; }, false},
	    {"colour by FLT_EPSILON", [](Vertex &v) { v.color2.b += FLT_EPSILON; }, true},
	    {"colour alpha by 2.4e-7", [](Vertex &v) { v.color3.a += 2.4e-7f; }, false},
	    {"a bone index byte", [](Vertex &v) { v.index[3] = 1; }, false},
	    {"weight 0 against -0", [](Vertex &v) { v.weight[1] = -0.f; }, true},
	    {"weight by 1e-9", [](Vertex &v) { v.weight[2] = 1e-9f; }, false},
	};
	for (const Case &c : cases) {
		Vertex a, b;
		c.change(b);
		// Both directions are checked, because a tolerance test written without an absolute value
		// would pass in one of them.
		EXPECT_EQ(a == b, c.equal) << c.what;
		EXPECT_EQ(b == a, c.equal) << c.what;
	}

	// Any comparison with a NaN is false, so a vertex holding one is not even equal to itself.
	// Welding therefore cannot rely on operator== alone, as the NaN test further down shows.
	Vertex with_nan;
	with_nan.weight[0] = nan;
	EXPECT_FALSE(with_nan == with_nan);
	with_nan = Vertex();
	with_nan.uv3.x = nan;
	EXPECT_FALSE(with_nan == with_nan);
}

TEST(VertexHash, IsFnv1aOverTheRecordBytesInMemoryOrder) {
	// A literal guards against a change that moves HashVertex and PlainFnv1a together. A Vertex
	// grown by a field is one: even a zero byte multiplies the hash once more.
	EXPECT_EQ(qv::HashVertex(Vertex()), 0xa589da5d8aa432f5ull);

	// Records of every density: zero runs of every length between set bytes, and no zero at all.
	std::vector<Vertex> records(4);
	records[0].pos.x = 1.f;
	records[1] = qv::MakeVertex(qv::Vec3(1, 2, 3), qv::Vec3(0, 1, 0), qv::tVec2<float>(0.5f, 0.25f),
	                            qv::Color(1, 0, 0, 1));
	records[1].index[2] = 7;
	records[1].weight[3] = 0.5f;
	uint8_t *dense = reinterpret_cast<uint8_t *>(&records[2]);
	uint8_t *sparse = reinterpret_cast<uint8_t *>(&records[3]);
	// The OR with 1 keeps each dense byte odd and so never zero: at k = 7 the sum 260 is cut to 4
	// and becomes 5. The sparse record sets bytes 3, 10, 17 and so on to their offset, with six
	// zeros between them.
	for (size_t k = 0; k < sizeof(Vertex); ++k) {
		dense[k] = uint8_t(k * 37 + 1) | 1;
		sparse[k] = k % 7 == 3 ? uint8_t(k) : 0;
	}
	for (const Vertex &v : records)
		EXPECT_EQ(qv::HashVertex(v), PlainFnv1a(v));
}

TEST(ModelBuilderWeld, WeldsIdenticalBytesAndKeepsVerticesWhoseHashesDiffer) {
	ModelBuilder builder;
	const Vertex a = At(1, 2, 3);
	EXPECT_EQ(builder.AddVertex(a), 0u);
	EXPECT_EQ(builder.AddVertex(At(4, 5, 6)), 1u);
	// The hash of a is found in the lookup and names vertex 0, which is equal, so that index is
	// returned and nothing is appended.
	EXPECT_EQ(builder.AddVertex(a), 0u);
	EXPECT_EQ(builder.lists.back().vtx.size(), 2u);
	EXPECT_EQ(builder.lists.back().vtx_map.at(qv::HashVertex(a)), 0u);

	// Equal within the tolerance, but the bytes and so the hashes differ: both are kept.
	Vertex b = a;
	b.uv0.x = 0.000001f;
	ASSERT_TRUE(a == b);
	// The lookup goes by hash, so without a hit the tolerance is not consulted. A miss is not a
	// collision either, and the count stays at 0.
	EXPECT_EQ(builder.AddVertex(b), 2u);
	EXPECT_EQ(builder.hash_collision, 0u);
	EXPECT_EQ(builder.lists.back().vtx_map.size(), 3u);
}

// Two vertices with the same 64-bit hash are hard to come by, so the test writes false entries
// into vtx_map to stage the collision.
TEST(ModelBuilderWeld, AHashHitOnAnUnequalVertexCountsACollisionAndSearchesTheList) {
	const Vertex a = At(1, 0, 0), b = At(2, 0, 0);
	Vertex near_b = b;
	near_b.uv0.y = 0.000001f; // equal to b, other bytes

	ModelBuilder builder;
	builder.AddVertex(a);
	builder.AddVertex(b);
	// AddVertex now finds vertex 0 under this hash, sees that a is unequal, counts a collision and
	// searches the list, where b at index 1 matches within the tolerance. Index 1 is returned and
	// the list stays at two vertices.
	builder.lists.back().vtx_map[qv::HashVertex(near_b)] = 0; // the hash of near_b names a
	EXPECT_EQ(builder.AddVertex(near_b), 1u);                  // b, found further on
	EXPECT_EQ(builder.hash_collision, 1u);
	EXPECT_EQ(builder.lists.back().vtx.size(), 2u);

	// No equal vertex anywhere: appended, and the entry keeps naming a.
	const Vertex c = At(3, 0, 0);
	builder.lists.back().vtx_map[qv::HashVertex(c)] = 0;
	EXPECT_EQ(builder.AddVertex(c), 2u);
	EXPECT_EQ(builder.hash_collision, 2u);
	// Since the entry is not redirected to the new vertex, adding c again would run into the same
	// collision and search the list once more.
	EXPECT_EQ(builder.lists.back().vtx_map.at(qv::HashVertex(c)), 0u);
	EXPECT_EQ(BytesOf(builder.lists.back().vtx[2]), BytesOf(c));

	// An entry naming a vertex the list does not hold is a collision, not a read past the end.
	const Vertex d = At(4, 0, 0);
	builder.lists.back().vtx_map[qv::HashVertex(d)] = 99;
	EXPECT_EQ(builder.AddVertex(d), 3u);
	EXPECT_EQ(builder.hash_collision, 3u);
}

TEST(ModelBuilderWeld, VerticesOfTheSameBytesWeldEvenHoldingANan) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	Vertex v;
	// operator== fails for this vertex, so the weld below can only succeed if a hash hit is also
	// compared by bytes.
	v.normal.y = nan;
	ModelBuilder builder;
	// Every one of them used to be compared with the whole list before it was appended.
	for (int i = 0; i < 50000; ++i)
		ASSERT_EQ(builder.AddVertex(v), 0u) << i;
	EXPECT_EQ(builder.hash_collision, 0u);

	// Other bytes, other vertices: another NaN position, and another NaN payload in the same place.
	Vertex w = v;
	w.pos.x = nan;
	Vertex payload = v;
	payload.normal.y = std::numeric_limits<float>::signaling_NaN();
	// Guards the premise: where both kinds of NaN ended up with the same bits, the two vertices
	// would weld rightly and the indices expected below would be wrong.
	ASSERT_NE(BytesOf(payload), BytesOf(v));
	EXPECT_EQ(builder.AddVertex(w), 1u);
	EXPECT_EQ(builder.AddVertex(payload), 2u);
	EXPECT_EQ(builder.AddVertex(w), 1u);
	EXPECT_EQ(builder.lists.back().vtx.size(), 3u);

	// After a collision the search of the list welds NaN vertices by their bytes too.
	Vertex x = v;
	x.uv1.x = nan;
	// The false entry names v. The first call collides, finds no match and appends x at 3; the
	// second collides again and finds it there by its bytes, which makes two collisions and one
	// new vertex.
	builder.lists.back().vtx_map[qv::HashVertex(x)] = 0;
	EXPECT_EQ(builder.AddVertex(x), 3u);
	EXPECT_EQ(builder.AddVertex(x), 3u);
	EXPECT_EQ(builder.hash_collision, 2u);
}

TEST(ModelBuilderWeld, NeverCrossesLists) {
	ModelBuilder builder;
	const Vertex a = At(1, 1, 1);
	builder.AddVertex(At(0, 0, 0));
	builder.AddVertex(a);
	// The indices make EndList close this list; without them it would be recycled and there would
	// be no second list to test.
	builder.AddTriangle(0, 1, 1);
	ASSERT_TRUE(builder.EndList(0));
	// The same vertex had index 1 in the first list. Index 0 here shows that the new list starts
	// with an empty lookup, so an index stays valid within its own list only.
	EXPECT_EQ(builder.AddVertex(a), 0u);
	EXPECT_EQ(builder.lists.size(), 2u);
}

// The fan turns around the first index, and n indices give n - 2 triangles: five give 0 1 2, 0 2 3
// and 0 3 4. Fewer than three add nothing. The indices are not checked against the vertices at
// this point; the builders here hold none.
TEST(ModelBuilderLists, AddPolygonAddsAFanAndAddQuadTwoTriangles) {
	const struct {
		std::vector<uint32_t> polygon;
		std::vector<uint32_t> indices;
	} cases[] = {
	    {{}, {}},
	    {{0}, {}},
	    {{0, 1}, {}},
	    {{4, 5, 6}, {4, 5, 6}},
	    {{0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
	};
	for (const auto &c : cases) {
		ModelBuilder builder;
		builder.AddPolygon(c.polygon);
		EXPECT_EQ(builder.lists.back().idx, c.indices) << c.polygon.size() << " indices";
		EXPECT_EQ(builder.GetCurrentListIndexCount(), c.indices.size());
	}

	ModelBuilder builder;
	builder.AddQuad(10, 11, 12, 13);
	// The two triangles share the diagonal from 10 to 12 and keep the order of the corners, so
	// both face the same way.
	EXPECT_EQ(builder.lists.back().idx, (std::vector<uint32_t>{10, 11, 12, 10, 12, 13}));
}

TEST(ModelBuilderLists, EndListWithoutIndicesRecyclesTheOpenList) {
	ModelBuilder builder;
	EXPECT_EQ(builder.lists.size(), 1u);
	EXPECT_GE(builder.lists.capacity(), 4u);
	builder.AddVertex(At(1, 2, 3));
	builder.AddVertex(At(3, 2, 1));
	builder.AddBoneIdx(3);

	// A list that has vertices but no indices draws nothing, so EndList returns false and empties
	// it in place. The material passed in is dropped too: mat stays 0, not 7.
	EXPECT_FALSE(builder.EndList(7));
	ASSERT_EQ(builder.lists.size(), 1u);
	const ModelBuilder::List &list = builder.lists.back();
	EXPECT_TRUE(list.vtx.empty());
	EXPECT_TRUE(list.bones_table.empty());
	EXPECT_TRUE(list.vtx_map.empty());
	EXPECT_EQ(list.mat, 0u);
	// This vertex was at index 1 before. An entry surviving in the lookup would name a vertex that
	// is gone; getting 0 shows that vertices and lookup were emptied together.
	EXPECT_EQ(builder.AddVertex(At(3, 2, 1)), 0u);
}

TEST(ModelBuilderLists, EndListWithIndicesOpensTheNextListAndClearStartsOver) {
	ModelBuilder builder;
	builder.AddVertex(At(1, 2, 3));
	builder.AddTriangle(0, 0, 0);
	EXPECT_TRUE(builder.EndList(12));
	ASSERT_EQ(builder.lists.size(), 2u);
	EXPECT_EQ(builder.lists[0].mat, 12u);
	EXPECT_EQ(builder.GetCurrentListIndexCount(), 0u);
	// The reserved room is part of what is tested: each new list, and the one Clear leaves, can
	// take 256 entries before it has to reallocate.
	EXPECT_GE(builder.lists[1].idx.capacity(), 256u);
	EXPECT_GE(builder.lists[1].vtx.capacity(), 256u);
	EXPECT_EQ(builder.AddVertex(At(1, 2, 3)), 0u);

	// Set by hand, because the few vertices above cause no collision and Clear would otherwise
	// have nothing to reset.
	builder.hash_collision = 5;
	builder.Clear();
	EXPECT_EQ(builder.hash_collision, 0u);
	ASSERT_EQ(builder.lists.size(), 1u);
	EXPECT_TRUE(builder.lists[0].vtx.empty());
	EXPECT_TRUE(builder.lists[0].idx.empty());
	EXPECT_GE(builder.lists[0].vtx.capacity(), 256u);
}

TEST(ModelBuilderLists, ACopyCarriesTheLookupAndTheCollisionCount) {
	ModelBuilder builder = TwoLists();
	builder.hash_collision = 3;
	ModelBuilder copy = builder;
	ExpectSameBuilder(copy, builder);
	// The copy's lookup is its own: a vertex it already holds welds there too.
	copy.AddVertex(At(9, 9, 9));
	// The open list of the copy was empty, so the vertex added just before became 0 and is found
	// again. The original's open list must stay empty, or the two would share storage.
	EXPECT_EQ(copy.AddVertex(At(9, 9, 9)), 0u);
	EXPECT_TRUE(builder.lists.back().vtx.empty());
}

TEST(ModelBuilderMake, HandsEveryListAtEachLevel) {
	const ModelBuilder builder = TwoLists();
	const bgfx::VertexLayout layout = PosUvLayout();
	const uint16_t stride = layout.getStride();
	ASSERT_EQ(stride, 20u);

	const std::vector<Handed> plain = MakeAll(builder, layout, qv::MOL_None);
	ASSERT_EQ(plain.size(), 2u); // the trailing empty list is skipped
	EXPECT_EQ(plain[0].indices, builder.lists[0].idx);
	EXPECT_EQ(plain[1].indices, builder.lists[1].idx);
	EXPECT_EQ(plain[0].material, 5u);
	EXPECT_EQ(plain[1].material, 9u);
	EXPECT_EQ(plain[0].bones_table, (std::vector<uint16_t>{7, 4}));
	EXPECT_TRUE(plain[1].bones_table.empty());
	// Bounds come from the positions of the list: the corners (0,0,0), (1,0,0) and (0,1,-2) give
	// the minimum (0,0,-2) and the maximum (1,1,0).
	EXPECT_EQ(plain[0].bounds, qv::MinMax(qv::Vec3(0, 0, -2), qv::Vec3(1, 1, 0)));
	EXPECT_EQ(plain[1].bounds, qv::MinMax(qv::Vec3(-1, -1, 3), qv::Vec3(2, 4, 3)));
	for (size_t l = 0; l < 2; ++l) {
		const std::vector<Vertex> &vtx = builder.lists[l].vtx;
		ASSERT_EQ(plain[l].vertex_data.size(), vtx.size() * stride);
		for (size_t i = 0; i < vtx.size(); ++i) {
			// Five floats fill the 20-byte record exactly, so memcmp covers every byte of it.
			// Vertex 1 of the first list packs as 1, 0, 0, 0.25, 0.
			const float expected[5] = {vtx[i].pos.x, vtx[i].pos.y, vtx[i].pos.z, vtx[i].uv0.x, vtx[i].uv0.y};
			EXPECT_EQ(std::memcmp(plain[l].vertex_data.data() + i * stride, expected, sizeof expected), 0) << l << i;
		}
	}

	const std::vector<Handed> cache = MakeAll(builder, layout, qv::MOL_VertexCache);
	const std::vector<Handed> full = MakeAll(builder, layout, qv::MOL_Full);
	ASSERT_EQ(cache.size(), 2u);
	ASSERT_EQ(full.size(), 2u);
	for (size_t l = 0; l < 2; ++l) {
		const std::vector<uint32_t> &idx = builder.lists[l].idx;
		const std::vector<uint8_t> &data = plain[l].vertex_data;
		const size_t vertex_count = builder.lists[l].vtx.size();
		std::vector<uint32_t> a(idx.size()), b(idx.size());
		// The expected data is made by the same optimiser calls in the same order. This pass
		// reorders the triangles only, so the vertex data must still match the unoptimised one.
		meshopt_optimizeVertexCache(a.data(), idx.data(), idx.size(), vertex_count);
		EXPECT_EQ(cache[l].indices, a);
		EXPECT_EQ(cache[l].vertex_data, data);

		// Works on the cache order in a, not on the original indices. It reads positions from the
		// start of each record, which holds because the layout puts Position first. The threshold
		// has to equal the one Make uses, or the orders may differ.
		meshopt_optimizeOverdraw(b.data(), a.data(), idx.size(), reinterpret_cast<const float *>(data.data()),
		                         vertex_count, stride, 1.05f);
		std::vector<uint8_t> c(vertex_count * stride);
		// Runs last because it renumbers vertices by first use in the final index order. It
		// rewrites b in place while filling c, so b may be compared only after this call.
		meshopt_optimizeVertexFetch(c.data(), b.data(), idx.size(), data.data(), vertex_count, stride);
		EXPECT_EQ(full[l].indices, b);
		EXPECT_EQ(full[l].vertex_data, c);
		EXPECT_EQ(full[l].bounds, plain[l].bounds);
		EXPECT_EQ(full[l].material, plain[l].material);
	}

	// A level outside the known three hands over nothing at all, rather than falling back to the
	// plain order.
	EXPECT_TRUE(MakeAll(builder, layout, qv::ModelOptimisationLevel(3)).empty());
}

TEST(ModelBuilderMake, FullOrderKeepsTheRecordsOfUnusedVerticesAsZeroBytes) {
	ModelBuilder builder;
	for (int i = 0; i < 5; ++i)
		builder.AddVertex(At(float(i) + 1, 1, 1));
	builder.AddTriangle(4, 2, 0); // vertices 1 and 3 unused
	builder.EndList(0);
	const std::vector<Handed> full = MakeAll(builder, PosUvLayout(), qv::MOL_Full);
	ASSERT_EQ(full.size(), 1u);
	ASSERT_EQ(full[0].vertex_data.size(), 5u * 20u);
	// The three used records move to the front and take 60 bytes. The two unused ones leave 40
	// bytes of zeros behind, as the buffer keeps its full length of five records.
	EXPECT_EQ(std::vector<uint8_t>(full[0].vertex_data.begin() + 60, full[0].vertex_data.end()),
	          std::vector<uint8_t>(40, 0));
	EXPECT_EQ(full[0].bounds, qv::MinMax(qv::Vec3(1, 1, 1), qv::Vec3(5, 1, 1))); // all vertices, used or not
}

TEST(ModelBuilderMake, SkipsListsWithoutIndicesOrWithoutVertices) {
	ModelBuilder builder;
	// An ended list can still lack vertices, because EndList looks at the indices only. Make has
	// to check for both.
	builder.AddTriangle(0, 0, 0); // no vertex
	builder.EndList(1);
	builder.AddVertex(At(1, 1, 1));
	builder.AddTriangle(0, 0, 0);
	builder.EndList(2);
	builder.AddVertex(At(2, 2, 2)); // open list with a vertex but no index
	const std::vector<Handed> handed = MakeAll(builder, PosUvLayout(), qv::MOL_None);
	ASSERT_EQ(handed.size(), 1u);
	EXPECT_EQ(handed[0].material, 2u);
}

// Every attribute of a full float layout comes from its own field of the vertex.
TEST(ModelBuilderMake, PacksEachAttributeFromItsField) {
	using bgfx::Attrib;
	bgfx::VertexLayout layout;
	layout.begin().add(Attrib::Position, 3, bgfx::AttribType::Float);
	layout.add(Attrib::Normal, 3, bgfx::AttribType::Float)
	    .add(Attrib::Tangent, 3, bgfx::AttribType::Float)
	    .add(Attrib::Bitangent, 3, bgfx::AttribType::Float);
	// Relies on the enum values of the colour sets, and of the uv sets below, following one
	// another.
	for (int c = 0; c < 4; ++c)
		layout.add(Attrib::Enum(Attrib::Color0 + c), 4, bgfx::AttribType::Float);
	for (int t = 0; t < 8; ++t)
		layout.add(Attrib::Enum(Attrib::TexCoord0 + t), 2, bgfx::AttribType::Float);
	layout.add(Attrib::Indices, 4, bgfx::AttribType::Float).add(Attrib::Weight, 4, bgfx::AttribType::Float).end();

	Vertex v;
	// Writes through the vertex as one run of floats, which needs the first 44 to lie next to each
	// other without padding. Each gets a different multiple of 1/64, exact in a float, so an
	// attribute packed from the wrong field cannot match by chance.
	float *fields = reinterpret_cast<float *>(&v);
	for (size_t k = 0; k < 44; ++k)
		fields[k] = float(k + 1) / 64.f; // pos to color3: 12 + 16 + 16 floats
	for (int k = 0; k < 4; ++k) {
		v.index[k] = uint8_t(10 + k);
		v.weight[k] = float(k) / 4.f;
	}
	const std::vector<uint8_t> record = PackedRecord(v, layout);
	ASSERT_EQ(record.size(), layout.getStride());
	const void *data = record.data();

	// The comparison covers four floats for every attribute, so the expected values of shorter
	// ones are padded with zeros.
	auto expect = [&](Attrib::Enum attrib, std::vector<float> expected) {
		float out[4];
		bgfx::vertexUnpack(out, attrib, layout, data);
		expected.resize(4, 0.f);
		EXPECT_EQ(std::vector<float>(out, out + 4), expected) << "attribute " << int(attrib);
	};
	expect(Attrib::Position, {v.pos.x, v.pos.y, v.pos.z});
	expect(Attrib::Normal, {v.normal.x, v.normal.y, v.normal.z});
	expect(Attrib::Tangent, {v.tangent.x, v.tangent.y, v.tangent.z});
	expect(Attrib::Bitangent, {v.binormal.x, v.binormal.y, v.binormal.z});
	const qv::Color colors[4] = {v.color0, v.color1, v.color2, v.color3};
	for (int c = 0; c < 4; ++c)
		expect(Attrib::Enum(Attrib::Color0 + c), {colors[c].r, colors[c].g, colors[c].b, colors[c].a});
	const qv::tVec2<float> uvs[8] = {v.uv0, v.uv1, v.uv2, v.uv3, v.uv4, v.uv5, v.uv6, v.uv7};
	for (int t = 0; t < 8; ++t)
		expect(Attrib::Enum(Attrib::TexCoord0 + t), {uvs[t].x, uvs[t].y});
	expect(Attrib::Indices, {10, 11, 12, 13});
	expect(Attrib::Weight, {0, 0.25f, 0.5f, 0.75f});
}

// A bone index is stored as itself whatever the attribute's form: a normalised integer attribute would otherwise
// read every index above 0 as 1.
TEST(ModelBuilderMake, StoresBoneIndicesAsTheirOwnNumberAndWeightsNormalised) {
	using bgfx::Attrib;
	using bgfx::AttribType;
	// The expected bytes also set how many are compared: four for Uint8, eight for Int16, where
	// each index takes two bytes with the low one first, so 31 is stored as 31, 0.
	const struct {
		AttribType::Enum type;
		bool normalized, as_int;
		std::vector<uint8_t> bytes;
	} cases[] = {
	    {AttribType::Uint8, true, false, {3, 1, 0, 31}}, // the geometry layout's form
	    {AttribType::Uint8, false, false, {3, 1, 0, 31}},
	    {AttribType::Uint8, true, true, {3, 1, 0, 31}},
	    {AttribType::Int16, true, false, {3, 0, 1, 0, 0, 0, 31, 0}},
	    {AttribType::Int16, false, false, {3, 0, 1, 0, 0, 0, 31, 0}},
	};
	for (const auto &c : cases) {
		bgfx::VertexLayout layout;
		layout.begin()
		    .add(Attrib::Position, 3, AttribType::Float)
		    .add(Attrib::Indices, 4, c.type, c.normalized, c.as_int)
		    .add(Attrib::Weight, 4, AttribType::Uint8, true)
		    .end();
		Vertex v;
		const uint8_t bones[4] = {3, 1, 0, 31};
		std::memcpy(v.index, bones, 4);
		const float weights[4] = {1.f, 0.5f, 0.f, 0.f};
		std::memcpy(v.weight, weights, sizeof weights);
		const std::vector<uint8_t> packed = PackedRecord(v, layout);
		ASSERT_EQ(packed.size(), layout.getStride());
		const uint8_t *record = packed.data();
		const uint8_t *index = record + layout.getOffset(Attrib::Indices);
		EXPECT_EQ(std::vector<uint8_t>(index, index + c.bytes.size()), c.bytes)
		    << "type " << int(c.type) << " normalized " << c.normalized << " as int " << c.as_int;
		const uint8_t *weight = record + layout.getOffset(Attrib::Weight);
		// Weights, unlike indices, are scaled to the byte range: 1 becomes 255, and 0.5 becomes
		// 127.5, which rounds to 128.
		EXPECT_EQ(std::vector<uint8_t>(weight, weight + 4), (std::vector<uint8_t>{255, 128, 0, 0}));
	}
}

TEST_F(ModelBuilderTest, VerboseLogsEachListAndTheCollisionShare) {
	ModelBuilder builder = TwoLists(); // 3 + 4 vertices
	// The share is taken of all vertices in the builder: 1 of 7 is 14.3 percent, logged as 14.
	builder.hash_collision = 1;
	MakeAll(builder, PosUvLayout(), qv::MOL_None, true);
	EXPECT_EQ(Logged(qv::LL_Debug), (std::vector<std::string>{"End list 3 indexes, 3 vertices, material index 5",
	                                                          "End list 6 indexes, 4 vertices, material index 9",
	                                                          "Vertex hash collision: 1 (14%)"}));
	lines.clear();
	MakeAll(builder, PosUvLayout(), qv::MOL_Full, false);
	EXPECT_TRUE(lines.empty());

	// A new builder holds one open, empty list. The single message replaces the collision line,
	// whose share would have no vertices to be taken of.
	MakeAll(ModelBuilder(), PosUvLayout(), qv::MOL_None, true);
	EXPECT_EQ(Logged(qv::LL_Debug), std::vector<std::string>{"No vertex in geometry!"});
}

TEST_F(ModelBuilderTest, MakeAndMakeModelRunInsideTheirProfilerSections) {
	// Ends the frame that was running, so sections recorded by earlier tests do not enter the
	// counts below.
	qv::EndProfilerFrame();
	const ModelBuilder builder = TwoLists();
	MakeAll(builder, PosUvLayout(), qv::MOL_None);
	// The unknown level hands over no list, so no buffer is created; this fixture has not started
	// bgfx. The profiler sections are entered all the same.
	qv::Model model = builder.MakeModel(PosUvLayout(), qv::ModelOptimisationLevel(3), false);
	const qv::ProfilerFrame frame = qv::EndProfilerFrame();
	std::vector<std::pair<std::string, size_t>> tasks;
	for (const auto &task : frame.tasks)
		tasks.emplace_back(task.name, task.section_indices.size());
	// Make is counted twice, once for the direct call and once for the call inside MakeModel.
	EXPECT_EQ(tasks, (std::vector<std::pair<std::string, size_t>>{{"ModelBuilder::Make", 2},
	                                                               {"ModelBuilder::MakeModel", 1}}));
}

// A list naming a vertex it does not hold is refused before packing at every level (the optimiser would
// otherwise end the process); the other lists are still handed over.
TEST_F(ModelBuilderTest, AListIndexingPastItsVerticesIsSkippedWithOneWarning) {
	ModelBuilder builder = TwoLists();
	// The list holds three vertices, so 3 is the first index out of range. The 9 further on is not
	// reported: one warning is given per list, naming the first offender.
	builder.lists[0].idx = {0, 1, 3, 2, 9, 1};
	for (const int level : {0, 1, 2}) {
		lines.clear();
		const std::vector<Handed> handed = MakeAll(builder, PosUvLayout(), qv::ModelOptimisationLevel(level), true);
		ASSERT_EQ(handed.size(), 1u) << level;
		EXPECT_EQ(handed[0].material, 9u);
		EXPECT_EQ(Logged(qv::LL_Warning),
		          std::vector<std::string>{"ModelBuilder: list 0 indexes vertex 3 of 3, list skipped"});
		// The skipped list gets no line of its own, while the summary still follows.
		EXPECT_EQ(Logged(qv::LL_Debug), (std::vector<std::string>{"End list 6 indexes, 4 vertices, material index 9",
		                                                          "Vertex hash collision: 0 (0%)"}));
	}
}

// What the optimiser cannot take ends the process inside it: such lists are refused or kept in cache order.
TEST_F(ModelBuilderTest, ListsTheOptimiserCannotTakeAreNotGivenToIt) {
	ModelBuilder builder = TwoLists();
	// The plain level hands over the five indices as they are and logs nothing. Whole triangles
	// are demanded only at the levels that call the optimiser.
	builder.lists[1].idx.pop_back(); // 5 indexes
	EXPECT_EQ(MakeAll(builder, PosUvLayout(), qv::MOL_None).size(), 2u);
	EXPECT_TRUE(lines.empty());
	for (const auto level : {qv::MOL_VertexCache, qv::MOL_Full}) {
		lines.clear();
		EXPECT_EQ(MakeAll(builder, PosUvLayout(), level).size(), 1u);
		EXPECT_EQ(Logged(qv::LL_Warning),
		          std::vector<std::string>{"ModelBuilder: list 1 holds 5 indexes, not whole triangles, list skipped"});
	}

	// Records longer than the overdraw and fetch passes take: the vertex cache order is handed over.
	bgfx::VertexLayout wide;
	wide.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float);
	for (int t = 0; t < 8; ++t)
		wide.add(bgfx::Attrib::Enum(bgfx::Attrib::TexCoord0 + t), 4, bgfx::AttribType::Float);
	// The stride comes to 12 + 128 + 16 = 156 bytes of attributes; skipping another 128 makes 284
	// and passes the limit of 256.
	wide.add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Float).skip(128).end();
	ASSERT_GT(wide.getStride(), 256u);
	const ModelBuilder two = TwoLists();
	lines.clear();
	const std::vector<Handed> full = MakeAll(two, wide, qv::MOL_Full);
	// Adds no warning of its own, as the vertex cache pass does not depend on the stride. The two
	// warnings expected below therefore come from the full level.
	const std::vector<Handed> cache = MakeAll(two, wide, qv::MOL_VertexCache);
	ASSERT_EQ(full.size(), 2u);
	for (size_t l = 0; l < 2; ++l) {
		EXPECT_EQ(full[l].indices, cache[l].indices);
		EXPECT_EQ(full[l].vertex_data, cache[l].vertex_data);
	}
	const std::string why = "has a vertex stride of " + std::to_string(wide.getStride()) +
	                        " bytes, which the overdraw and fetch passes cannot take; vertex cache order only";
	EXPECT_EQ(Logged(qv::LL_Warning),
	          (std::vector<std::string>{"ModelBuilder: list 0 " + why, "ModelBuilder: list 1 " + why}));
}

// MakeModel on the Noop kit.
struct ModelBuilderKitTest : ModelBuilderTest {
	void SetUp() override {
		// The hook goes in first and comes out last, so messages logged while bgfx starts and
		// shuts down still land in a living fixture.
		ModelBuilderTest::SetUp();
		bgfx::Init init;
		init.type = bgfx::RendererType::Noop;
		ASSERT_TRUE(bgfx::init(init));
	}
	void TearDown() override {
		bgfx::shutdown();
		ModelBuilderTest::TearDown();
	}
};

TEST_F(ModelBuilderKitTest, MakeModelMakesOneIndexAndOneVertexBufferPerList) {
	const ModelBuilder builder = TwoLists();
	// A snapshot to show that MakeModel leaves the builder untouched, lookup and collision count
	// included, so it can be called again as this test does further down.
	const ModelBuilder before = builder;
	qv::Model model = builder.MakeModel(PosUvLayout(), qv::MOL_None, false);
	ExpectSameBuilder(builder, before);

	ASSERT_EQ(model.lists.size(), 2u);
	EXPECT_GE(model.lists.capacity(), 16u);
	EXPECT_EQ(model.mats, (std::vector<uint16_t>{5, 9}));
	ASSERT_EQ(model.bounds.size(), 2u);
	EXPECT_EQ(model.bounds[0], qv::MinMax(qv::Vec3(0, 0, -2), qv::Vec3(1, 1, 0)));
	EXPECT_EQ(model.bounds[1], qv::MinMax(qv::Vec3(-1, -1, 3), qv::Vec3(2, 4, 3)));
	EXPECT_EQ(model.lists[0].bones_table, (std::vector<uint16_t>{7, 4}));
	EXPECT_TRUE(model.lists[1].bones_table.empty());
	EXPECT_TRUE(model.bind_pose.empty());
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 2u);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 2u);

	// Each list draws all its indices, as 32-bit ones, from its own buffers.
	const bgfx::ProgramHandle program = qv_test::NoopDrawProgram();
	for (const qv::DisplayList &list : model.lists) {
		// One submit per list in list order makes draw i of the recorded frame belong to list i.
		bgfx::setIndexBuffer(list.index_buffer);
		bgfx::setVertexBuffer(0, list.vertex_buffer);
		bgfx::submit(0, program);
	}
	// Finishes the frame; the recorder is asked for the last finished one, so reading it before
	// this call would not show these draws.
	bgfx::frame();
	bgfx::destroy(program);
	const qv::kit::RecordedFrame *frame = qv::kit::LastRecordedFrame();
	ASSERT_NE(frame, nullptr);
	ASSERT_EQ(frame->draws.size(), 2u);
	EXPECT_EQ(frame->draws[0].indices.num, 3u);
	EXPECT_EQ(frame->draws[1].indices.num, 6u);
	for (const auto &draw : frame->draws)
		EXPECT_TRUE(draw.indices.index32);

	// A second call makes buffers of its own.
	qv::Model again = builder.MakeModel(PosUvLayout(), qv::MOL_Full, false);
	ASSERT_EQ(again.lists.size(), 2u);
	// The first model is still alive here, so its handle slots cannot have been reused and
	// different numbers do mean separate buffers.
	EXPECT_NE(again.lists[0].index_buffer.idx, model.lists[0].index_buffer.idx);
	EXPECT_NE(again.lists[1].vertex_buffer.idx, model.lists[1].vertex_buffer.idx);
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 4u);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 4u);
	qv::Destroy(model);
	qv::Destroy(again);
}

TEST_F(ModelBuilderKitTest, MakeModelOfNothingHasNoDisplayList) {
	qv::Model fresh = ModelBuilder().MakeModel(PosUvLayout(), qv::MOL_None, true);
	EXPECT_TRUE(fresh.lists.empty());
	EXPECT_TRUE(fresh.bounds.empty());
	EXPECT_EQ(Logged(qv::LL_Debug), std::vector<std::string>{"No vertex in geometry!"});

	// The builder has lists, but the unknown level hands over none, so the model must stay empty
	// and no buffer may be left alive in the kit.
	qv::Model none = TwoLists().MakeModel(PosUvLayout(), qv::ModelOptimisationLevel(3), false);
	EXPECT_TRUE(none.lists.empty());
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 0u);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 0u);
}

// A layout the kit refuses leaves the list with the kit's invalid vertex buffer, as the kit returned it.
TEST_F(ModelBuilderKitTest, AVertexBufferTheKitRefusesIsStoredAsInvalid) {
	bgfx::VertexLayout empty;
	empty.begin().end(); // stride 0
	qv::Model model = TwoLists().MakeModel(empty, qv::MOL_None, false);
	ASSERT_EQ(model.lists.size(), 2u);
	for (const qv::DisplayList &list : model.lists) {
		// The indices do not depend on the layout, so their buffer is made even when the vertex
		// buffer is refused. A list in a model can thus be half filled, and its handles need a
		// validity check before use.
		EXPECT_TRUE(bgfx::isValid(list.index_buffer));
		EXPECT_FALSE(bgfx::isValid(list.vertex_buffer));
	}
	qv::Destroy(model);
}
