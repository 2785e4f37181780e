// Mesh building as scripts drive it, checked on the engine objects behind the boxes: the builders' lists, the
// geometries, the iso-surface fields, files read back by the engine, and the models MakeModel makes on the render
// fixture's Noop kit.
#include "engine/geometry/geometry_file.h"
#include "engine/geometry/iso_surface.h"
#include "engine/geometry/model_builder.h"
#include "support/process.h"
#include "render_scripts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

struct MeshScripts : RenderScripts {
	qv::ModelBuilder *builder(const char *name) {
		return global<qv::ModelBuilder>(name, gen_check_ModelBuilder, gen_to_c_ModelBuilder);
	}
	qv::Model *model(const char *name) { return global<qv::Model>(name, gen_check_Model, gen_to_c_Model); }
	qv::Vertex *vertex(const char *name) { return global<qv::Vertex>(name, gen_check_Vertex, gen_to_c_Vertex); }

	// Globals tri (three vertices and one triangle, list still open) and layout.
	void triangle_builder() {
		expect({{"layout = qv.VertexLayoutPosFloatNormFloat() tri = qv.ModelBuilder() "
		         "for i = 0, 2 do tri:AddVertex(qv.MakeVertex(qv.Vec3(i, i * 2, -i))) end tri:AddTriangle(0, 1, 2)",
		         ""}});
	}
};

uint32_t LiveIndexBuffers() { return qv::kit::GetLiveCounts().index_buffers; }
uint32_t LiveVertexBuffers() { return qv::kit::GetLiveCounts().vertex_buffers; }

// The indices reach the open list as given: fans from the first, quads as two triangles, integers modulo 2^32.
TEST_F(MeshScripts, IndicesReachTheOpenListUnchanged) {
	expect({{"b = qv.ModelBuilder() b:AddPolygon(qv.uint32_tList({4, 5, 6, 7, 8})) b:AddQuad(0, 1, 2, 3) "
	         "b:AddTriangle(-1, 4294967296 + 2, 0)",
	         ""}});
	const qv::ModelBuilder *b = builder("b");
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->lists.back().idx,
	          (std::vector<uint32_t>{4, 5, 6, 4, 6, 7, 4, 7, 8, 0, 1, 2, 0, 2, 3, 4294967295u, 2, 0}));
	// Materials are taken modulo 2^16; EndList of a list without indices keeps it open, empty and of material 0.
	expect({{"b:EndList(65536 + 7) b:AddVertex(qv.Vertex()) b:EndList(3) return b:GetCurrentListIndexCount()", "0"}});
	ASSERT_EQ(b->lists.size(), 2u);
	EXPECT_EQ(b->lists[0].mat, 7u);
	EXPECT_TRUE(b->lists[1].vtx.empty());
	EXPECT_EQ(b->lists[1].mat, 0u);
	expect({{"b:Clear()", ""}});
	EXPECT_EQ(b->lists.size(), 1u);
	EXPECT_TRUE(b->lists[0].idx.empty());
}

// The bone data has no script name: it is zero in what a script makes, and a copy keeps it.
TEST_F(MeshScripts, CopiesKeepTheBoneData) {
	qv::Vertex boned = qv::MakeVertex(qv::Vec3(1, 2, 3), qv::Vec3(0, 0, 1), {0.5f, 0.5f}, qv::Color(1, 0, 0, 1));
	boned.index[2] = 9;
	boned.weight[2] = 0.75f;
	gen_from_c_Vertex(lua.L, &boned, qv::bind::Copy);
	lua_setglobal(lua.L, "boned");
	boned.index[2] = 0;
	const qv::Vertex *copy = vertex("boned");
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, &boned);
	EXPECT_EQ(copy->index[2], 9u);
	EXPECT_EQ(copy->weight[2], 0.75f);

	// A builder stores the whole record, bones included, so the boned vertex is not the plain one.
	expect({{"b = qv.ModelBuilder() plain = qv.MakeVertex(qv.Vec3(1, 2, 3), qv.Vec3(0, 0, 1), qv.Vec2(0.5, 0.5), qv.Color(1, 0, 0, 1)) "
	         "return b:AddVertex(plain), b:AddVertex(boned), b:AddVertex(boned)",
	         "0, 1, 1"}});
	const qv::Vertex *plain = vertex("plain");
	ASSERT_NE(plain, nullptr);
	for (int i = 0; i < 4; ++i) {
		EXPECT_EQ(plain->index[i], 0u);
		EXPECT_EQ(plain->weight[i], 0.f);
	}
	EXPECT_EQ(builder("b")->lists[0].vtx[1].index[2], 9u);
}

TEST_F(MeshScripts, MakeModelOnANewBuilderMakesNoDisplayList) {
	StartNoop();
	expect({{"m = qv.ModelBuilder():MakeModel(qv.VertexLayoutPosFloatNormFloat())", ""}});
	const qv::Model *m = model("m");
	ASSERT_NE(m, nullptr);
	EXPECT_TRUE(m->lists.empty());
	EXPECT_TRUE(m->mats.empty());
	EXPECT_EQ(LiveIndexBuffers(), 0u);
	EXPECT_EQ(LiveVertexBuffers(), 0u);
}

// Ended lists keep their material, a never-ended list with indices is made with material 0, and the builder is
// left as it was: a second model is made from the same lists, with buffers of its own.
TEST_F(MeshScripts, MakeModelMakesEveryListWithIndices) {
	StartNoop();
	triangle_builder();
	expect({{"tri:EndList(4) tri:AddVertex(qv.MakeVertex(qv.Vec3(5, 5, 5))) tri:EndList(6) "
	         "for i = 0, 3 do tri:AddVertex(qv.MakeVertex(qv.Vec3(-i, 1, 1))) end tri:AddQuad(0, 1, 2, 3) "
	         "a = tri:MakeModel(layout) b = tri:MakeModel(layout) return tri:GetCurrentListIndexCount()",
	         "6"}});
	const qv::Model *a = model("a");
	const qv::Model *b = model("b");
	ASSERT_TRUE(a && b);
	ASSERT_NE(a, b);
	EXPECT_EQ(a->mats, (std::vector<uint16_t>{4, 0}));
	ASSERT_EQ(a->bounds.size(), 2u);
	EXPECT_EQ(a->bounds[0], qv::MinMax(qv::Vec3(0, 0, -2), qv::Vec3(2, 4, 0)));
	EXPECT_EQ(a->bounds[1], qv::MinMax(qv::Vec3(-3, 1, 1), qv::Vec3(0, 1, 1)));
	ASSERT_EQ(a->lists.size(), 2u);
	ASSERT_EQ(b->lists.size(), 2u);
	EXPECT_EQ(b->mats, a->mats);
	EXPECT_NE(a->lists[0].index_buffer.idx, b->lists[0].index_buffer.idx);
	EXPECT_NE(a->lists[1].vertex_buffer.idx, b->lists[1].vertex_buffer.idx);
	EXPECT_EQ(LiveIndexBuffers(), 4u);
	EXPECT_EQ(LiveVertexBuffers(), 4u);
	EXPECT_EQ(builder("tri")->lists.size(), 2u);

	// Collecting a model box frees the record only: the kit buffers stay until the model is destroyed.
	expect({{"a = nil collectgarbage() collectgarbage()", ""}});
	EXPECT_EQ(LiveIndexBuffers(), 4u);
	qv::Model *kept = model("b");
	qv::Destroy(*kept);
	EXPECT_EQ(LiveIndexBuffers(), 2u);
}

// MakeModel never optimises nor logs; a list naming a vertex it does not hold is left out with the
// builder's warning, so the kit never reads past a vertex buffer.
TEST_F(MeshScripts, MakeModelSkipsAListIndexingPastItsVertices) {
	StartNoop();
	triangle_builder();
	expect({{"tri:AddTriangle(-1, 0, 1) m = tri:MakeModel(layout)", ""}});
	EXPECT_TRUE(model("m")->lists.empty());
	EXPECT_EQ(LiveVertexBuffers(), 0u);
	const std::vector<std::string> warnings = logged(qv::LL_Warning);
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_NE(warnings[0].find("4294967295"), std::string::npos) << warnings[0];
	for (const std::string &line : logged(qv::LL_Debug))
		EXPECT_EQ(line.find("End list"), std::string::npos) << line;
}

// The raw bytes of an array, for comparisons that no tolerance hides.
template <class T> std::string Raw(const std::vector<T> &v) {
	return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(T));
}

void ExpectSameArrays(const qv::Geometry &a, const qv::Geometry &b) {
	EXPECT_EQ(Raw(a.vtx), Raw(b.vtx));
	EXPECT_EQ(Raw(a.pol), Raw(b.pol));
	EXPECT_EQ(a.binding, b.binding);
	EXPECT_EQ(Raw(a.normal), Raw(b.normal));
	EXPECT_EQ(Raw(a.color), Raw(b.color));
	for (int k = 0; k < 8; ++k)
		EXPECT_EQ(Raw(a.uv[k]), Raw(b.uv[k])) << "uv" << k;
	EXPECT_EQ(Raw(a.tangent), Raw(b.tangent));
	EXPECT_EQ(Raw(a.skin), Raw(b.skin));
	EXPECT_EQ(Raw(a.bind_pose), Raw(b.bind_pose));
}

struct GeometryScripts : MeshScripts {
	qv_test::TempDir dir;

	void SetUp() override {
		MeshScripts::SetUp();
		lua.set("dir", dir.path.string());
	}
	qv::Geometry *geometry(const char *name) { return global<qv::Geometry>(name, gen_check_Geometry, gen_to_c_Geometry); }
	qv::IsoSurface *field(const char *name) { return global<qv::IsoSurface>(name, gen_check_IsoSurface, gen_to_c_IsoSurface); }
};

// Polygons are stored whole, with their own copy of the indices; vertices are stored as added, twice when added
// twice; the geometry keeps 8 bits of corner counts and materials.
TEST_F(GeometryScripts, MakeFillsTheGeometryFromTheVerticesAndPolygons) {
	expect({{"b = qv.GeometryBuilder() v = qv.MakeVertex(qv.Vec3(1, 2, 3), qv.Vec3(0, 0, 1), qv.Vec2(0.25, 0.5), qv.Color(1, 0, 0, 0.5)) "
	         "v.uv7 = qv.Vec2(7, 7) v.color1 = qv.Color(9, 9, 9, 9) v.tangent = qv.Vec3(1, 0, 0) b:AddVertex(v) b:AddVertex(v) "
	         "v.pos = qv.Vec3(4, 5, 6) b:AddVertex(v) idx = qv.uint32_tList({2, 1, 0}) "
	         "b:AddPolygon(idx, 65536 + 3) idx[1] = 9 b:AddPolygon({}, 1) b:AddQuad(0, 1, 2, 7, 258) hole = {5, 6, nil, 8} "
	         "b:AddPolygon(hole, 0) g = b:Make() return #hole",
	         "4"}});
	const qv::Geometry *g = geometry("g");
	ASSERT_NE(g, nullptr);
	ASSERT_EQ(g->vtx.size(), 3u);
	EXPECT_EQ(g->vtx[0], qv::Vec3(1, 2, 3));
	EXPECT_EQ(g->vtx[1], qv::Vec3(1, 2, 3));
	EXPECT_EQ(g->vtx[2], qv::Vec3(4, 5, 6));
	ASSERT_EQ(g->pol.size(), 4u);
	const std::vector<std::pair<int, int>> pol = {{g->pol[0].vtx_count, g->pol[0].material},
	                                              {g->pol[1].vtx_count, g->pol[1].material},
	                                              {g->pol[2].vtx_count, g->pol[2].material},
	                                              {g->pol[3].vtx_count, g->pol[3].material}};
	EXPECT_EQ(pol, (std::vector<std::pair<int, int>>{{3, 3}, {0, 1}, {4, 2}, {4, 0}}));
	EXPECT_EQ(g->binding, (std::vector<uint32_t>{2, 1, 0, 0, 1, 2, 7, 5, 6, 0, 8}));
	EXPECT_TRUE(g->tangent.empty());
	EXPECT_TRUE(g->skin.empty());
	EXPECT_TRUE(g->bind_pose.empty());

	// Make leaves the builder as it was; Clear leaves a made geometry alone.
	expect({{"again = b:Make() b:Clear() empty = b:Make()", ""}});
	ExpectSameArrays(*geometry("again"), *g);
	EXPECT_NE(geometry("again"), g);
	EXPECT_TRUE(geometry("empty")->vtx.empty() && geometry("empty")->pol.empty());
	EXPECT_EQ(g->binding.size(), 11u);
}

// What a script saves, the engine's loader reads back to the same arrays.
TEST_F(GeometryScripts, ASavedGeometryLoadsBackUnchanged) {
	expect({{"b = qv.GeometryBuilder() for i = 0, 4 do b:AddVertex(qv.MakeVertex(qv.Vec3(i, i / 3, -i), qv.Vec3(0, 1, i), "
	         "qv.Vec2(i / 7, 1 - i / 7), qv.Color(i / 5, 0.5, 1, 0.25))) end "
	         "b:AddQuad(0, 1, 2, 3, 1) b:AddTriangle(1, 4, 2, 0) b:AddPolygon({4, 3, 2, 1, 0}, 2) g = b:Make() "
	         "return qv.SaveGeometryToFile(dir .. '/g.geo', g)",
	         "true"}});
	const qv::Geometry loaded = qv::LoadGeometryFromFile((dir.path / "g.geo").string().c_str());
	ASSERT_EQ(loaded.vtx.size(), 5u);
	ExpectSameArrays(loaded, *geometry("g"));
}

// The sphere's optional value and exponent are 1; the blur gives a field of its own and leaves its argument.
TEST_F(GeometryScripts, IsoSurfaceFunctionsOnFieldsOfTheGivenSize) {
	expect({{"a = qv.NewIsoSurface(6, 6, 6) b = qv.NewIsoSurface(6, 6, 6) qv.IsoSurfaceSphere(a, 6, 6, 6, 3.5, 3, 2.5, 2.5) "
	         "qv.IsoSurfaceSphere(b, 6, 6, 6, 3.5, 3, 2.5, 2.5, 1, 1) one = qv.NewIsoSurface(4, 4, 4) "
	         "qv.IsoSurfaceSphere(one, 4, 4, 4, 2, 2, 2, 1) blurred = qv.GaussianBlurIsoSurface(one, 4, 4, 4)",
	         ""}});
	const qv::IsoSurface *a = field("a");
	ASSERT_EQ(a->size(), field("b")->size());
	EXPECT_EQ(*a, *field("b"));
	EXPECT_NEAR((*a)[3 + 8 * (3 + 8 * 2)], 2.5f - std::sqrt(0.5f), 1e-6f); // value 1, exponent 1: radius - distance
	// Exactly one cell of one is inside the radius-1 sphere at (2, 2, 2).
	const qv::IsoSurface *one = field("one");
	const size_t centre = 2 + 6 * (2 + 6 * 2);
	EXPECT_EQ((*one)[centre], 1.f);
	EXPECT_EQ(std::count(one->begin(), one->end(), 0.f), ptrdiff_t(one->size() - 1));
	const qv::IsoSurface *blurred = field("blurred");
	ASSERT_NE(blurred, one);
	ASSERT_EQ(blurred->size(), one->size());
	EXPECT_NEAR((*blurred)[centre], 1.f / 10.12f, 1e-6f);
	EXPECT_EQ((*blurred)[0], 0.f);
	EXPECT_EQ((*one)[centre], 1.f);
}

// A blob meshes into the builder's open list, which is ended with the material; its vertices have no colour.
// Seven arguments are the ten-argument form with scale 1; a scale changes the mesh.
TEST_F(GeometryScripts, IsoSurfaceToModelMeshesIntoTheBuilder) {
	expect({{"f = qv.NewIsoSurface(10, 10, 10) qv.IsoSurfaceSphere(f, 10, 10, 10, 5, 5, 5, 2) "
	         "a, b, c, d, e = qv.ModelBuilder(), qv.ModelBuilder(), qv.ModelBuilder(), qv.ModelBuilder(), qv.ModelBuilder() "
	         "return qv.IsoSurfaceToModel(a, f, 10, 10, 10), qv.IsoSurfaceToModel(b, f, 10, 10, 10, 0, 0.5, 1, 1, 1), "
	         "qv.IsoSurfaceToModel(c, f, 10, 10, 10, 65536 + 2, 0.25), qv.IsoSurfaceToModel(d, f, 10, 10, 10, 2, 0.25, 1, 1, 1), "
	         "qv.IsoSurfaceToModel(e, f, 10, 10, 10, 2, 0.25, 1, 2, 1)",
	         "true, true, true, true, true"}});
	const qv::ModelBuilder *a = builder("a");
	ASSERT_EQ(a->lists.size(), 2u);
	const qv::ModelBuilder::List &blob = a->lists[0];
	EXPECT_FALSE(blob.idx.empty());
	EXPECT_EQ(blob.mat, 0u);
	for (const qv::Vertex &v : blob.vtx) {
		EXPECT_EQ(v.color0, qv::Color(0, 0, 0, 0));
		EXPECT_EQ(v.uv0, qv::tVec2<float>(0, 0));
	}
	auto same = [](const qv::ModelBuilder &x, const qv::ModelBuilder &y) {
		return x.lists[0].idx == y.lists[0].idx && x.lists[0].mat == y.lists[0].mat &&
		       Raw(x.lists[0].vtx) == Raw(y.lists[0].vtx);
	};
	EXPECT_TRUE(same(*a, *builder("b")));
	EXPECT_EQ(builder("c")->lists[0].mat, 2u);
	EXPECT_TRUE(same(*builder("c"), *builder("d")));
	EXPECT_FALSE(same(*a, *builder("c"))); // another iso level
	EXPECT_FALSE(same(*builder("d"), *builder("e")));

	// The model of the blob.
	StartNoop();
	expect({{"m = a:MakeModel(qv.VertexLayoutPosFloatNormFloat())", ""}});
	ASSERT_EQ(model("m")->lists.size(), 1u);
}

// Saving into a folder that does not exist, and a save whose writes do not reach the disk, fail.
TEST_F(GeometryScripts, SaveGeometryToFileReportsFailures) {
	expect({{"g = qv.GeometryBuilder():Make() return qv.SaveGeometryToFile(dir .. '/none/g.geo', g), "
	         "qv.SaveGeometryToFile('/dev/full', g), qv.SaveGeometryToFile(dir .. '/empty.geo', g)",
	         "false, false, true"}});
	EXPECT_EQ(std::filesystem::file_size(dir.path / "empty.geo"), 73u);
}

} // namespace
