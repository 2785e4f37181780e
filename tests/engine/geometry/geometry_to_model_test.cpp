/*
 * Checks the conversion of a geometry into a model builder and what is built on it: the vertex
 * layout, the model file and the GPU model. Small makers supply the geometries, from a bare quad
 * to one with its arrays filled, and Convert runs the converter on a fresh builder. For the file
 * tests, Handed records what the builder's Make passes to its callback, ExpectedModelFile writes
 * those lists out independently, and the result is compared with the saved bytes. Tests that
 * create GPU buffers run in the GeometryModelKit fixture, which starts bgfx and expects the
 * buffers to be released again by the end of the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/geometry/geometry_to_model.h"
#include "engine/render/model_file.h"
#include "foundation/file.h"
#include "geometry_fixtures.h"
#include "noop_draw.h"
#include "platform/kit/kit.h"
#include "support/model_file.h"
#include "support/short_writer.h"
#include "warning_log.h"

namespace {

using bgfx::Attrib;
using bgfx::AttribType;
using qv::Geometry;
using qv::Vec3;
using qv_test::Bytes;
using qv_test::MakeGeometry;

Geometry Quad() { return MakeGeometry({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}); }

// Every array filled: a quad (material 0) and a triangle (material 2) over five vertices, skinned to 40 bones.
Geometry Full() {
	// 4 + 3 = 7 corners over 5 vertices, so an array sized per corner and one sized per vertex
	// cannot be mistaken for each other. Material 1 is left unused between 0 and 2.
	Geometry geo = MakeGeometry({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0.25f}},
	                            {{0, 1, 2, 3}, {1, 4, 2}}, {0, 2});
	float next = 0.f;
	// Steps of 1/16 are exact in a float, so values are distinct and can be compared without
	// tolerance. The order in which the arguments of one emplace_back call are evaluated is not
	// fixed by the language, so tests read expected values back from the geometry instead of
	// writing them down.
	auto value = [&] { return next += 0.0625f; };
	for (size_t c = 0; c < geo.binding.size(); ++c) {
		geo.normal.emplace_back(value(), -value(), value());
		geo.color.emplace_back(value(), value(), value(), value());
		geo.tangent.push_back({{value(), value(), -value()}, {value(), -value(), value()}});
		for (auto &set : geo.uv)
			set.emplace_back(value(), value());
	}
	// Forty poses make 39 the highest valid bone. One pose differs from the identity, so that
	// matrices lost or moved on the way to a file would show.
	geo.bind_pose.resize(40, qv::Mat4::Identity);
	geo.bind_pose[7].m[0][3] = 2.5f;
	// Some bones are named with weight 0, such as 39 in the first row. They still matter, because
	// the converter gives them a slot in the bone table too. The weights of a row add up to 255.
	const uint16_t bones[5][4] = {{7, 39, 0, 0}, {39, 7, 0, 0}, {3, 1, 0, 31}, {0, 0, 0, 0}, {20, 7, 1, 0}};
	const uint8_t weights[5][4] = {{255, 0, 0, 0}, {128, 127, 0, 0}, {64, 64, 64, 63}, {255, 0, 0, 0}, {1, 2, 3, 249}};
	for (int v = 0; v < 5; ++v) {
		Geometry::Skin skin;
		std::memcpy(skin.index, bones[v], sizeof skin.index);
		std::memcpy(skin.weight, weights[v], sizeof skin.weight);
		geo.skin.push_back(skin);
	}
	return geo;
}

// A grid of n x n vertices in quads, positions only.
Geometry Grid(uint32_t n) {
	Geometry geo;
	for (uint32_t y = 0; y < n; ++y)
		for (uint32_t x = 0; x < n; ++x)
			geo.vtx.emplace_back(float(x), float(y), 0.f);
	// Writing y + 1 < n instead of y < n - 1 keeps the unsigned bound from wrapping when n is 0.
	// There are (n - 1) * (n - 1) quads, and the one at x, y starts at vertex y * n + x.
	for (uint32_t y = 0; y + 1 < n; ++y)
		for (uint32_t x = 0; x + 1 < n; ++x) {
			geo.pol.push_back({4, 0});
			const uint32_t at = y * n + x;
			geo.binding.insert(geo.binding.end(), {at, at + 1, at + n + 1, at + n});
		}
	return geo;
}

// One triangle per bone: triangle i's vertices are skinned to bone i alone (the other three indices are
// bone 0 with weight 0), so each triangle brings one new bone.
Geometry FortyBones() {
	Geometry geo;
	for (uint16_t i = 0; i < 40; ++i) {
		// Read before the three vertices are added: triangle 2 gets vertices 6, 7 and 8. No vertex
		// is shared between triangles, so a triangle's bones are bone i and bone 0.
		const uint32_t first = uint32_t(geo.vtx.size());
		for (int k = 0; k < 3; ++k) {
			geo.vtx.emplace_back(float(i), float(k), 0.f);
			Geometry::Skin skin;
			skin.index[0] = i;
			skin.weight[0] = 255;
			geo.skin.push_back(skin);
		}
		geo.pol.push_back({3, 0});
		geo.binding.insert(geo.binding.end(), {first, first + 1, first + 2});
	}
	geo.bind_pose.resize(40, qv::Mat4::Identity);
	return geo;
}

// The converter reports a refusal through its warnings and an empty builder, so callers look at
// the lists to see whether anything was converted.
qv::ModelBuilder Convert(const Geometry &geo) {
	qv::ModelBuilder builder;
	qv::GeometryToModelBuilder(geo, builder);
	return builder;
}

std::vector<Vec3> Positions(const qv::ModelBuilder::List &list) {
	std::vector<Vec3> out;
	for (const qv::Vertex &v : list.vtx)
		out.push_back(v.pos);
	return out;
}

TEST(GeometryVertexDeclaration, HoldsAnAttributeForEachArrayPresentInTheirOrder) {
	const bgfx::VertexLayout position = qv::GetGeometryVertexDeclaration(Quad());
	EXPECT_EQ(position.getStride(), 12u);
	for (int a = 0; a < Attrib::Count; ++a)
		EXPECT_EQ(position.has(Attrib::Enum(a)), a == Attrib::Position) << a;

	const bgfx::VertexLayout full = qv::GetGeometryVertexDeclaration(Full());
	// Written out by hand in the order the function must add the attributes, since the order
	// decides the offsets and goes into the hash.
	bgfx::VertexLayout expected;
	expected.begin(bgfx::RendererType::Noop)
	    .add(Attrib::Position, 3, AttribType::Float)
	    .add(Attrib::Normal, 3, AttribType::Uint8, true, true)
	    .add(Attrib::Tangent, 3, AttribType::Uint8, true, true)
	    .add(Attrib::Bitangent, 3, AttribType::Uint8, true, true)
	    .add(Attrib::Color0, 3, AttribType::Uint8, true);
	for (int set = 0; set < 8; ++set)
		expected.add(Attrib::Enum(Attrib::TexCoord0 + set), 2, AttribType::Float);
	expected.add(Attrib::Indices, 4, AttribType::Uint8, true).add(Attrib::Weight, 4, AttribType::Uint8, true).end();
	// Attributes of three bytes take four here. Position ends at 12; normal, tangent and bitangent
	// bring Color0 to 24; the UV sets start at 28 and take 8 bytes each, so set 7 is at 28 + 56 =
	// 84. Bone indices follow at 92 and weights at 96, for a stride of 100.
	EXPECT_EQ(full.getStride(), 100u);
	EXPECT_EQ(full.m_hash, expected.m_hash);
	EXPECT_EQ(std::memcmp(full.m_offset, expected.m_offset, sizeof full.m_offset), 0);
	EXPECT_EQ(std::memcmp(full.m_attributes, expected.m_attributes, sizeof full.m_attributes), 0);
	EXPECT_EQ(full.getOffset(Attrib::Color0), 24u);
	EXPECT_EQ(full.getOffset(Attrib::TexCoord7), 84u);
	EXPECT_EQ(full.getOffset(Attrib::Weight), 96u);

	// Each attribute comes with its array alone.
	const struct {
		const char *array;
		// Resizes one array to 4, which suits both kinds: the quad has four corners for the
		// per-corner arrays and four vertices for the skin.
		void (*fill)(Geometry &);
		std::vector<Attrib::Enum> attributes;
	} cases[] = {
	    {"normal", [](Geometry &g) { g.normal.resize(4); }, {Attrib::Normal}},
	    {"tangent", [](Geometry &g) { g.tangent.resize(4); }, {Attrib::Tangent, Attrib::Bitangent}},
	    {"color", [](Geometry &g) { g.color.resize(4); }, {Attrib::Color0}},
	    {"uv 5", [](Geometry &g) { g.uv[5].resize(4); }, {Attrib::TexCoord5}},
	    {"skin", [](Geometry &g) { g.skin.resize(4); }, {Attrib::Indices, Attrib::Weight}},
	};
	for (const auto &c : cases) {
		Geometry geo = Quad();
		c.fill(geo);
		const bgfx::VertexLayout layout = qv::GetGeometryVertexDeclaration(geo);
		// Starts after Position, which is attribute 0 and present in all these layouts.
		for (int a = 1; a < Attrib::Count; ++a) {
			const bool wanted = std::count(c.attributes.begin(), c.attributes.end(), Attrib::Enum(a)) != 0;
			EXPECT_EQ(layout.has(Attrib::Enum(a)), wanted) << c.array << ", attribute " << a;
		}
	}
}

TEST(GeometryToModelBuilder, TrianglesReverseEachPolygonsWinding) {
	const qv::ModelBuilder builder = Convert(Quad());
	ASSERT_EQ(builder.lists.size(), 2u); // the quad's list and the open one
	// A polygon becomes a fan around its first corner with the other two corners swapped: (0, 2,
	// 1), then (0, 3, 2). Corner 2 is met second and becomes list vertex 1, and corners 0 and 2
	// are reused by the second triangle, so six indices need four vertices.
	EXPECT_EQ(builder.lists[0].idx, (std::vector<uint32_t>{0, 1, 2, 0, 3, 1}));
	EXPECT_EQ(Positions(builder.lists[0]), (std::vector<Vec3>{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}));
	EXPECT_EQ(builder.lists[0].mat, 0u);
	EXPECT_TRUE(builder.lists[1].idx.empty());

	// Fewer than three corners add no triangle.
	const qv::ModelBuilder lines = Convert(MakeGeometry({{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {1}}));
	// Without a triangle, just the open list remains.
	ASSERT_EQ(lines.lists.size(), 1u);
	EXPECT_TRUE(lines.lists[0].idx.empty());
}

TEST(GeometryToModelBuilder, EachMaterialHasItsOwnListsInMaterialOrder) {
	// For the polygon materials given, `lists` holds the materials of the finished lists,
	// ascending whatever the polygon order, and `triangles` the number of triangles in each of
	// them.
	const struct {
		std::vector<uint8_t> materials;
		std::vector<uint16_t> lists;
		std::vector<size_t> triangles;
	} cases[] = {
	    {{2, 0, 2}, {0, 2}, {1, 2}},          // material 1's list holds nothing and is discarded
	    {{255, 0, 7}, {0, 7, 255}, {1, 1, 1}}, // the count reaches 256
	};
	for (const auto &c : cases) {
		std::vector<std::vector<uint32_t>> polygons;
		std::vector<Vec3> vtx;
		for (size_t p = 0; p < c.materials.size(); ++p) {
			polygons.push_back({uint32_t(vtx.size()), uint32_t(vtx.size() + 1), uint32_t(vtx.size() + 2)});
			for (int k = 0; k < 3; ++k)
				vtx.emplace_back(float(p), float(k), 0.f);
		}
		const qv::ModelBuilder builder = Convert(MakeGeometry(vtx, polygons, c.materials));
		// One more than expected, for the open list the converter leaves at the end.
		ASSERT_EQ(builder.lists.size(), c.lists.size() + 1);
		for (size_t l = 0; l < c.lists.size(); ++l)
			EXPECT_EQ(builder.lists[l].mat, c.lists[l]);
		for (size_t l = 0; l < c.lists.size(); ++l)
			EXPECT_EQ(builder.lists[l].idx.size(), 3 * c.triangles[l]);
	}
	// Both polygons of material 2 share one list, in polygon order.
	const qv::ModelBuilder builder =
	    Convert(MakeGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}}, {{0, 1, 2}, {0, 1, 2}, {1, 3, 2}}, {2, 0, 2}));
	// Polygon 0 is added as vertices 0, 2, 1, which fills slots 0 to 2. Polygon 2, (1, 3, 2), is
	// added as 1, 2, 3: the first two are found again in slots 2 and 1, and vertex 3 takes slot 3.
	EXPECT_EQ(Positions(builder.lists[1]), (std::vector<Vec3>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}}));
	EXPECT_EQ(builder.lists[1].idx, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
}

TEST(GeometryToModelBuilder, SkinnedListsTakeAtMost32BonesAndVerticesTheirSlots) {
	const qv::ModelBuilder builder = Convert(FortyBones());
	// Triangle 0 brings bone 0 and each later one a single new bone, so 32 triangles fill the
	// first table. The other 8 go into a second list, and the third is the open one.
	ASSERT_EQ(builder.lists.size(), 3u);
	std::vector<uint16_t> first(32);
	for (uint16_t b = 0; b < 32; ++b)
		first[b] = b;
	EXPECT_EQ(builder.lists[0].bones_table, first);
	EXPECT_EQ(builder.lists[0].idx.size(), 32u * 3);
	// The second list starts over: triangle 32 brings bone 32, then bone 0 of its unused indices.
	EXPECT_EQ(builder.lists[1].bones_table, (std::vector<uint16_t>{32, 0, 33, 34, 35, 36, 37, 38, 39}));
	EXPECT_EQ(builder.lists[1].idx.size(), 8u * 3);
	const qv::Vertex &v = builder.lists[1].vtx[3]; // triangle 33's first corner
	// Indices are slots in the list's own table, not bones of the geometry: bone 33 is in slot 2,
	// and the unused bone 0 is in slot 1 of this list although it was in slot 0 of the first.
	EXPECT_EQ(std::vector<uint8_t>(v.index, v.index + 4), (std::vector<uint8_t>{2, 1, 1, 1}));
	EXPECT_EQ(v.weight[0], 1.f);
	EXPECT_EQ(v.weight[1], 0.f);
}

TEST(GeometryToModelBuilder, AVertexTakesItsCornersAttributesAndItsVertexsSkin) {
	const Geometry geo = Full();
	const qv::ModelBuilder builder = Convert(geo);
	ASSERT_EQ(builder.lists.size(), 3u);
	ASSERT_EQ(builder.lists[1].mat, 2u);
	// The triangle (1, 4, 2) is binding entries 4, 5, 6, added as 4, 6, 5: its vertex 2 (entry 6) comes second.
	const qv::Vertex &v = builder.lists[1].vtx[1];
	// The per-corner arrays are read at binding entry 6, while position and skin are read at
	// vertex 2. Mixing up the two numbers would pick values of another corner or vertex.
	const size_t c = 6;
	// Tolerance 0: the builder must hold the values unchanged, as packing into bytes belongs to
	// the vertex layout.
	qv_test::ExpectVec3Near(v.pos, geo.vtx[2], 0);
	qv_test::ExpectVec3Near(v.normal, geo.normal[c], 0);
	qv_test::ExpectVec3Near(v.tangent, geo.tangent[c].T, 0);
	qv_test::ExpectVec3Near(v.binormal, geo.tangent[c].B, 0);
	EXPECT_EQ(std::memcmp(&v.color0, &geo.color[c], sizeof v.color0), 0);
	const qv::tVec2<float> got[8] = {v.uv0, v.uv1, v.uv2, v.uv3, v.uv4, v.uv5, v.uv6, v.uv7};
	for (int set = 0; set < 8; ++set) {
		EXPECT_EQ(got[set].x, geo.uv[set][c].x) << set;
		EXPECT_EQ(got[set].y, geo.uv[set][c].y) << set;
	}
	// The triangle's bones: 39, 7, 0 (vertex 1), 20, 1 (vertex 4), 3, 31 (vertex 2); vertex 2 names 3, 1, 0, 31.
	EXPECT_EQ(builder.lists[1].bones_table, (std::vector<uint16_t>{39, 7, 0, 20, 1, 3, 31}));
	// Bones 3, 1, 0 and 31 stand in slots 5, 4, 2 and 6 of the table above.
	EXPECT_EQ(std::vector<uint8_t>(v.index, v.index + 4), (std::vector<uint8_t>{5, 4, 2, 6}));
	for (int k = 0; k < 4; ++k)
		EXPECT_EQ(v.weight[k], float(geo.skin[2].weight[k]) / 255.f);
	EXPECT_EQ(builder.lists[0].vtx[0].weight[0], 1.f);
}

TEST(GeometryToModelBuilder, APolygonNamingMoreThan32BonesIsSkipped) {
	Geometry geo = FortyBones();
	// A ninth-corner polygon over vertices of bones 0..35 (four distinct bones per vertex).
	const uint32_t first = uint32_t(geo.vtx.size());
	// Placed second, after a triangle of three corners, so its binding entries have to start at
	// entry 3. The two insertions must agree, or the later triangles would read the wrong corners.
	geo.pol.insert(geo.pol.begin() + 1, {9, 0});
	for (uint16_t k = 0; k < 9; ++k) {
		geo.vtx.emplace_back(float(k), 9.f, 0.f);
		Geometry::Skin skin;
		// Nine corners with bones 4k to 4k + 3 name 36 distinct bones. That is over the limit of
		// 32 yet below the 40 poses, so the geometry stays valid and just this polygon is refused.
		for (int i = 0; i < 4; ++i)
			skin.index[i] = uint16_t(4 * k + i);
		geo.skin.push_back(skin);
		geo.binding.insert(geo.binding.begin() + 3 + k, first + k);
	}
	qv_test::WarningLog log;
	const qv::ModelBuilder builder = Convert(geo);
	EXPECT_EQ(log.messages, std::vector<std::string>{"Polygon 1 uses more than 32 bones, skipped"});
	// The rest converts as without it.
	const qv::ModelBuilder without = Convert(FortyBones());
	// Equal indices and bone tables show that the skipped polygon left neither vertices nor bones
	// behind in the open list.
	ASSERT_EQ(builder.lists.size(), without.lists.size());
	for (size_t l = 0; l < builder.lists.size(); ++l) {
		EXPECT_EQ(builder.lists[l].idx, without.lists[l].idx);
		EXPECT_EQ(builder.lists[l].bones_table, without.lists[l].bones_table);
	}
}

// Loaded geometry is outside data: a geometry the validator refuses, or whose skin is not one record per vertex,
// converts to nothing, with the warnings that say why.
TEST(GeometryToModelBuilder, AGeometryThatFailsValidationConvertsToNothing) {
	const struct {
		const char *what;
		// Breaks one rule of a valid Full(): index 99 among 5 vertices, 6 binding entries or UVs
		// for 7 corners, bone 40 with 40 poses, or 4 skin records for 5 vertices.
		void (*damage)(Geometry &);
		const char *warning;
	} cases[] = {
	    {"vertex", [](Geometry &g) { g.binding[2] = 99; }, "Invalid reference to non-existing vertex"},
	    {"corners", [](Geometry &g) { g.binding.pop_back(); }, "Invalid polygon vertex index count"},
	    {"uv", [](Geometry &g) { g.uv[3].pop_back(); }, "Invalid UV count"},
	    {"bone", [](Geometry &g) { g.skin[1].index[2] = 40; }, "Invalid reference to non-existing bone"},
	    {"skin", [](Geometry &g) { g.skin.pop_back(); }, "Invalid skin count"},
	};
	const std::string path = ::testing::TempDir() + "geometry_to_model_refused.qvm";
	for (const auto &c : cases) {
		Geometry geo = Full();
		c.damage(geo);
		qv_test::WarningLog log;
		const qv::ModelBuilder builder = Convert(geo);
		ASSERT_EQ(builder.lists.size(), 1u) << c.what;
		EXPECT_TRUE(builder.lists[0].idx.empty() && builder.lists[0].vtx.empty()) << c.what;
		// Counted before the saves below, which are given the same damaged geometry while this log
		// is still in place.
		EXPECT_EQ(log.count(c.warning), 1u) << c.what;
		EXPECT_TRUE(log.lines.empty()) << c.what << ": no conversion was timed";

		qv::Data data;
		EXPECT_FALSE(qv::SaveGeometryModel(qv::g_data_writer, qv::DataWriteHandle(data), geo, qv::MOL_None)) << c.what;
		// Refusal has to come before the first write, so that no header is left behind; for the
		// file wrapper it has to come before the file is created.
		EXPECT_EQ(data.GetSize(), 0u) << c.what;
		EXPECT_FALSE(qv::SaveGeometryModelToFile(path.c_str(), geo, qv::MOL_None)) << c.what;
		EXPECT_FALSE(qv::Exists(path.c_str())) << c.what << ": nothing created";
		// bgfx is not started in this test, so the refusal must also come before any buffer is
		// made.
		EXPECT_TRUE(qv::GeometryToModel(geo, qv::MOL_None).lists.empty()) << c.what;
	}
}

TEST(GeometryToModelBuilder, LogsTheTimeItTookInWholeMilliseconds) {
	qv_test::WarningLog log;
	Convert(Quad());
	ASSERT_EQ(log.lines.size(), 1u);
	// regex_match has to match the whole line, so a fraction or a different unit would fail.
	EXPECT_TRUE(std::regex_match(log.lines[0], std::regex("Geometry to model builder took [0-9]+ ms"))) << log.lines[0];
}

// What Make hands over, list by list.
struct HandedList {
	// Hand fills these fields by position, so their order must stay that of its initialiser.
	qv::MinMax bounds;
	std::vector<uint32_t> indices;
	Bytes vertices;
	std::vector<uint16_t> bones;
	uint16_t material;
};

// Receives the vector to fill through the user pointer, which must therefore point to a
// std::vector<HandedList>. The lists are copied, so they can be used after Make returns. The
// layout is ignored because ExpectedModelFile computes it from the geometry.
void Hand(const bgfx::VertexLayout &, const qv::MinMax &bounds, const std::vector<uint32_t> &indices,
          const std::vector<uint8_t> &vertices, const std::vector<uint16_t> &bones, uint16_t material, void *user) {
	static_cast<std::vector<HandedList> *>(user)->push_back({bounds, indices, vertices, bones, material});
}

std::vector<HandedList> Handed(const Geometry &geo, qv::ModelOptimisationLevel level) {
	std::vector<HandedList> lists;
	Convert(geo).Make(qv::GetGeometryVertexDeclaration(geo), Hand, &lists, level, false);
	return lists;
}

// One index above 0xffff makes the whole list four bytes wide. Index 65,535 itself still fits in
// two, and an empty list counts as two.
uint8_t IndexSize(const std::vector<uint32_t> &indices) {
	return std::any_of(indices.begin(), indices.end(), [](uint32_t i) { return i > 0xffff; }) ? 4 : 2;
}

// The model file of the handed lists, written field by field by the tests' own writer.
Bytes ExpectedModelFile(const Geometry &geo, const std::vector<HandedList> &lists) {
	const bgfx::VertexLayout layout = qv::GetGeometryVertexDeclaration(geo);
	Bytes raw;
	qv_test::put_u32(raw, layout.m_hash);
	qv_test::put_u16(raw, layout.m_stride);
	for (uint16_t offset : layout.m_offset)
		qv_test::put_u16(raw, offset);
	for (uint16_t attribute : layout.m_attributes)
		qv_test::put_u16(raw, attribute);
	// Padding: hash, stride and the two arrays of 18 entries take 4 + 2 + 36 + 36 = 78 bytes, and
	// these two bring the layout to 80, a multiple of its 4-byte alignment.
	qv_test::put_u16(raw, 0);
	qv_test::ModelFile file;
	std::copy(raw.begin(), raw.end(), file.layout.begin());
	for (const HandedList &list : lists) {
		const uint8_t size = IndexSize(list.indices);
		file.lists.push_back({size, size == 4 ? qv_test::indices32(list.indices) : qv_test::indices16(list.indices),
		                      list.vertices, list.bones,
		                      {list.bounds.mn.x, list.bounds.mn.y, list.bounds.mn.z, list.bounds.mx.x, list.bounds.mx.y,
		                       list.bounds.mx.z},
		                      list.material});
	}
	// The matrix is copied as it lies in memory, so its twelve floats reach the file in that
	// order.
	for (const qv::Mat4 &m : geo.bind_pose) {
		std::array<float, 12> floats;
		std::memcpy(floats.data(), m.m, sizeof m.m);
		file.bind_pose.push_back(floats);
	}
	return qv_test::model_file_bytes(file);
}

Bytes SaveModel(const Geometry &geo, qv::ModelOptimisationLevel level) {
	qv::Data data;
	// EXPECT rather than ASSERT, since the fatal form can be used only in functions that return
	// void.
	EXPECT_TRUE(qv::SaveGeometryModel(qv::g_data_writer, qv::DataWriteHandle(data), geo, level));
	return Bytes(data.GetData(), data.GetData() + data.GetSize());
}

TEST(GeometryModelFile, HoldsWhatMakeHandsOverFieldByField) {
	const std::pair<const char *, Geometry> geometries[] = {
	    {"quad", Quad()}, {"full", Full()}, {"forty bones", FortyBones()}, {"empty", Geometry()}};
	for (const auto &[what, geo] : geometries)
		for (const auto level : {qv::MOL_None, qv::MOL_VertexCache, qv::MOL_Full}) {
			// Made before the log exists, because it runs the converter too and would add a second
			// timing line.
			const std::vector<HandedList> lists = Handed(geo, level);
			qv_test::WarningLog log;
			const Bytes bytes = SaveModel(geo, level);
			EXPECT_EQ(bytes, ExpectedModelFile(geo, lists)) << what << ", level " << level;
			// One line per list, in list order. For the unoptimised quad, 6 indices of 2 bytes and
			// 4 vertices of 12 bytes give "Index size: 12, vertex size: 48".
			std::vector<std::string> sizes;
			for (const HandedList &list : lists)
				sizes.push_back("Index size: " + std::to_string(list.indices.size() * IndexSize(list.indices)) +
				                ", vertex size: " + std::to_string(list.vertices.size()));
			log.lines.erase(log.lines.begin()); // the converter's time
			EXPECT_EQ(log.lines, sizes) << what << ", level " << level;
			EXPECT_TRUE(log.messages.empty());
		}
	EXPECT_EQ(qv::GetModelBinaryFormatVersion(), 2);
}

TEST(GeometryModelFile, IndicesAreTwoBytesUntilAListNeedsMore) {
	const struct {
		uint32_t n;
		uint8_t index_size;
	} cases[] = {{256, 2}, {265, 4}}; // 65,536 and 70,225 vertices
	for (const auto &c : cases) {
		const Geometry grid = Grid(c.n);
		const std::vector<HandedList> lists = Handed(grid, qv::MOL_None);
		ASSERT_EQ(lists.size(), 1u);
		// Position-only vertices are 12 bytes. This makes sure that no vertices were merged or
		// dropped, so the highest index is 65,535 in the first case and 70,224 in the second.
		ASSERT_EQ(lists[0].vertices.size(), size_t(c.n) * c.n * 12);
		const Bytes bytes = SaveModel(grid, qv::MOL_None);
		// The first list's index size follows 6 bytes of file header and the 80 bytes of layout.
		EXPECT_EQ(bytes[6 + 80], c.index_size) << c.n;
		EXPECT_EQ(bytes, ExpectedModelFile(grid, lists)) << c.n;
	}
}

TEST(GeometryModelFile, AWriteThatComesUpShortIsReported) {
	const Geometry geo = Full();
	const Bytes whole = SaveModel(geo, qv::MOL_Full);
	// Cuts the output at each possible byte, so every write of the saver is at some point the one
	// that falls short. The bytes that did arrive must be the start of the whole file, with
	// nothing written after the gap.
	for (size_t room = 0; room < whole.size(); ++room) {
		qv_test::ShortWriter writer;
		writer.room = room;
		EXPECT_FALSE(qv::SaveGeometryModel(qv_test::kShortWriter, qv_test::ShortWriterHandle(writer), geo, qv::MOL_Full))
		    << room;
		EXPECT_EQ(writer.written, Bytes(whole.begin(), whole.begin() + ptrdiff_t(room))) << room;
	}
	qv_test::ShortWriter writer;
	// Exactly enough room must succeed, which fixes the boundary of the loop above.
	writer.room = whole.size();
	EXPECT_TRUE(qv::SaveGeometryModel(qv_test::kShortWriter, qv_test::ShortWriterHandle(writer), geo, qv::MOL_Full));
	EXPECT_FALSE(qv::SaveGeometryModel(qv_test::kShortWriter, qv::Handle(), geo, qv::MOL_Full)) << "invalid handle";
}

TEST(GeometryModelFile, TheFileWrapperWritesTheSameBytesOrReportsWhyNot) {
	const Geometry geo = Full();
	const std::string path = ::testing::TempDir() + "geometry_to_model_test.qvm";
	ASSERT_TRUE(qv::SaveGeometryModelToFile(path.c_str(), geo, qv::MOL_Full));
	const Bytes bytes = SaveModel(geo, qv::MOL_Full);
	// Built from iterators, so zero bytes in the file do not end the string early.
	EXPECT_EQ(qv::FileToString(path.c_str()), std::string(bytes.begin(), bytes.end()));
	qv::Unlink(path.c_str());

	// The directory does not exist, so the file cannot be opened.
	const std::string missing = ::testing::TempDir() + "geometry_to_model_missing/m.qvm";
	EXPECT_FALSE(qv::SaveGeometryModelToFile(missing.c_str(), geo, qv::MOL_Full));
	EXPECT_FALSE(qv::Exists(missing.c_str()));
	// On Linux this device opens normally but fails writes for lack of space, so the failure has
	// to be noticed while writing or closing.
	EXPECT_FALSE(qv::SaveGeometryModelToFile("/dev/full", geo, qv::MOL_Full));
}

// The Noop kit, for the GPU model and the model reader.
struct GeometryModelKit : ::testing::Test {
	// The Noop renderer needs neither a window nor a GPU. If the start fails, the fatal assertion
	// keeps the test body from running.
	void SetUp() override {
		bgfx::Init init;
		init.type = bgfx::RendererType::Noop;
		ASSERT_TRUE(bgfx::init(init));
	}
	// bgfx puts off destruction until a frame is submitted, so frame() comes before the counts are
	// read and shutdown() last. A test that forgets to release a model fails here.
	void TearDown() override {
		bgfx::frame();
		EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 0u);
		EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 0u);
		bgfx::shutdown();
	}
};

void ExpectSameModel(const qv::Model &a, const qv::Model &b, const std::string &what) {
	// Fatal because the loop indexes both models. It leaves just this function, so the caller
	// still goes on to release its buffers. Buffer handles differ between two models, so they are
	// checked for validity, not equality.
	ASSERT_EQ(a.lists.size(), b.lists.size()) << what;
	for (size_t l = 0; l < a.lists.size(); ++l) {
		EXPECT_EQ(a.lists[l].bones_table, b.lists[l].bones_table) << what << ", list " << l;
		EXPECT_TRUE(bgfx::isValid(a.lists[l].index_buffer) && bgfx::isValid(a.lists[l].vertex_buffer)) << what;
	}
	EXPECT_EQ(a.bounds, b.bounds) << what;
	EXPECT_EQ(a.mats, b.mats) << what;
	EXPECT_TRUE(qv_test::SameBytes(a.bind_pose, b.bind_pose)) << what;
}

TEST_F(GeometryModelKit, GeometryToModelIsTheBuildersModelWithTheGeometrysBindPoses) {
	const Geometry geo = Full();
	qv_test::WarningLog log;
	qv::Model model = qv::GeometryToModel(geo, qv::MOL_Full);
	EXPECT_TRUE(log.debug_lines.empty()) << "not verbose";
	// The expected model is put together step by step from the same geometry, with the bind poses
	// assigned after MakeModel.
	qv::Model made = Convert(geo).MakeModel(qv::GetGeometryVertexDeclaration(geo), qv::MOL_Full, false);
	made.bind_pose = geo.bind_pose;
	ExpectSameModel(model, made, "full");
	EXPECT_EQ(model.lists.size(), 2u);
	// The lists use just 7 distinct bones (0, 1, 3, 7, 20, 31 and 39), but the model keeps all the
	// poses of the geometry.
	EXPECT_EQ(model.bind_pose.size(), 40u);
	qv_test::ReleaseBuffers(model);
	qv_test::ReleaseBuffers(made);
}

TEST_F(GeometryModelKit, WrittenFilesLoadBackAsTheModelOfTheGeometry) {
	const std::pair<const char *, Geometry> geometries[] = {
	    {"quad", Quad()}, {"full", Full()}, {"forty bones", FortyBones()}, {"grid", Grid(265)}};
	for (const auto &[what, geo] : geometries) {
		const Bytes bytes = SaveModel(geo, qv::MOL_Full);
		const qv::Data data(bytes.data(), bytes.size());
		qv::ModelInfo info;
		qv::Model loaded = qv::LoadModel(qv::g_data_reader, qv::DataReadHandle(data), what, &info, true);
		qv::Model direct = qv::GeometryToModel(geo, qv::MOL_Full);
		ExpectSameModel(loaded, direct, what);
		// Counted from the unoptimised builder, so optimising for the file must not lose
		// triangles. The quad has 2, Full() 2 + 1 = 3, and the grid 2 * 264 * 264 = 139,392, whose
		// list also takes the reader through four-byte indices.
		uint32_t triangles = 0;
		for (const auto &list : Convert(geo).lists)
			triangles += uint32_t(list.idx.size() / 3);
		EXPECT_EQ(info.tri_count, triangles) << what;
		EXPECT_EQ(info.vs.m_hash, qv::GetGeometryVertexDeclaration(geo).m_hash) << what;
		qv_test::ReleaseBuffers(loaded);
		qv_test::ReleaseBuffers(direct);
	}
}

} // namespace
