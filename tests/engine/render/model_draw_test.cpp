// Direct draws: one display list with the caller's everything, and a whole model with one transform upload.
#include "display_list_fixture.h"

#include "engine/render/model_draw.h"

namespace {

using ModelDrawTest = DisplayListTest;

TEST_F(ModelDrawTest, ADisplayListIsOneSubmitWithTheCallersBuffersProgramUniformsStateAndDepth) {
	Start();
	const qv::ModelRef ref = AddQuadModel("quad");
	const qv::DisplayList &list = resources->models.Get(ref).lists[0];
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	// Both halves of the flags have bits set, so the record shows which half reaches the kit:
	// 0x1234000000000010 goes in and 0x10 comes out.
	qv::Texture texture{0x1234'0000'0000'0010ull,
	                    bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0, nullptr)};
	std::vector<qv::UniformSetValue> values;
	values.push_back(qv::MakeUniformSetValue("u_tint", qv::Vec4(1, 2, 3, 4)));
	std::vector<qv::UniformSetTexture> textures;
	textures.push_back(qv::MakeUniformSetTexture("s_texture", texture, 3));

	// View 7, state 0x55, colour 0xAABBCCDD and depth 42 all differ, so a value that lands in the
	// wrong field shows up in the checks below.
	qv::DrawDisplayList(7, list.index_buffer, list.vertex_buffer, program, values, textures, {0x55, 0xAABBCCDD}, 42);
	// The same buffers and program go in again with empty lists and no depth. A tint, a texture or
	// a depth of 42 on this draw could only come from the first one.
	qv::DrawDisplayList(7, list.index_buffer, list.vertex_buffer, program, {}, {}, {0x66, 0}); // no state left over
	const std::vector<qv::kit::RecordedDraw> &draws = Frame();
	ASSERT_EQ(draws.size(), 2u);
	const qv::kit::RecordedDraw &d = draws[0];
	EXPECT_EQ(d.view, 7);
	EXPECT_EQ(d.program.idx, program.idx);
	EXPECT_EQ(d.state, 0x55u);
	EXPECT_EQ(d.rgba, 0xAABBCCDDu);
	EXPECT_EQ(d.depth, 42u);
	EXPECT_EQ(d.indices.handle.idx, list.index_buffer.idx);
	EXPECT_EQ(d.indices.num, 6u);
	ASSERT_EQ(d.streams.size(), 1u);
	EXPECT_EQ(d.streams[0].handle.idx, list.vertex_buffer.idx);
	const qv::kit::RecordedUniform *tint = FindUniform(d, "u_tint");
	ASSERT_NE(tint, nullptr);
	EXPECT_EQ(tint->values, (std::vector<float>{1, 2, 3, 4}));
	ASSERT_EQ(d.textures.size(), 1u);
	EXPECT_EQ(d.textures[0].stage, 3);
	EXPECT_EQ(d.textures[0].texture.idx, texture.handle.idx);
	EXPECT_EQ(d.textures[0].flags, 0x10u); // the low 32 bits of the flags

	EXPECT_EQ(draws[1].state, 0x66u);
	EXPECT_EQ(draws[1].depth, 0u);
	EXPECT_EQ(FindUniform(draws[1], "u_tint"), nullptr);
	EXPECT_TRUE(draws[1].textures.empty());

	// The entries built from the texture are dropped before the texture itself is destroyed.
	values.clear();
	textures.clear();
	bgfx::destroy(texture.handle);
	bgfx::destroy(program);
}

TEST_F(ModelDrawTest, AModelUploadsAllItsMatricesOnceAndDrawsEveryListWithTheFirst) {
	Start();
	const qv::Model &model = resources->models.Get(AddQuadModel("quad", 3));
	const bgfx::ProgramHandle program = MakeTestProgram("flat");
	const qv::Mat4 matrices[2] = {qv::TranslationMat4({1, 2, 3}), qv::ScaleMat4(5.f)};

	qv::DrawModel(2, model, program, {}, {}, matrices, 2, {0x77, 0}, 9);
	// The records are copied, so draws[0] stays readable while the second frame is built.
	const std::vector<qv::kit::RecordedDraw> draws = Frame();
	ASSERT_EQ(draws.size(), 3u);
	for (size_t i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		const qv::kit::RecordedDraw &d = draws[i];
		ASSERT_EQ(d.streams.size(), 1u);
		EXPECT_EQ(d.streams[0].handle.idx, model.lists[i].vertex_buffer.idx);
		// One shared index means one upload serves the three lists; an upload for each list would
		// give each draw an index of its own.
		EXPECT_EQ(d.transform_index, draws[0].transform_index);
		EXPECT_EQ(d.transforms, KitFloats(matrices[0]));
		EXPECT_EQ(d.state, 0x77u);
		EXPECT_EQ(d.depth, 9u);
	}

	// Both matrices went up: in the same frame again, a draw pointed at the next cache entry reads the second.
	qv::DrawModel(2, model, program, {}, {}, matrices, 2, {0x77, 0}, 9);
	// The index was recorded in the frame before. It fits here because the same DrawModel call
	// opens this frame too and lands on the same cache entries, so index + 1 is the second matrix.
	bgfx::setTransform(draws[0].transform_index + 1, 1);
	bgfx::submit(2, program);
	const std::vector<qv::kit::RecordedDraw> &again = Frame();
	// Three draws come from the model's lists and one from the submit by hand, which is therefore
	// draw 3.
	ASSERT_EQ(again.size(), 4u);
	EXPECT_EQ(again[3].transforms, KitFloats(matrices[1]));
	bgfx::destroy(program);
}

TEST_F(ModelDrawTest, NoMatricesDrawNothing) {
	Start();
	const qv::Model &model = resources->models.Get(AddQuadModel("quad", 2));
	const bgfx::ProgramHandle program = MakeTestProgram("flat");
	// With a count of 0 the null matrix pointer is allowed, and neither of the two lists is
	// submitted.
	qv::DrawModel(0, model, program, {}, {}, nullptr, 0, {0x77, 0}, 0);
	EXPECT_TRUE(Frame().empty());
	bgfx::destroy(program);
}

} // namespace
