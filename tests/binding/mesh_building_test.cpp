// Mesh building as scripts drive it, checked on the engine objects behind the boxes: the builder's lists, and the
// models MakeModel makes on the render fixture's Noop kit.
#include "engine/geometry/model_builder.h"
#include "render_scripts.h"

#include <string>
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

} // namespace
