#include "gl_fixture.h"

namespace {

using bgfx::UniformType;
using GlUniforms = GlTest;

Vec4f pick(float which, const Target &t, uint16_t x = 0, uint16_t y = 0) {
	GlTest::quad(-1, -1, 1, 1);
	GlTest::set_vec4("u_pick", which, 0, 0, 0);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, GlTest::program("pos", "values"));
	return GlTest::at(GlTest::read_floats(t), t, x, y);
}

// Vec4s are 4 floats an element; Mat3s 9 in column order, not three vec4 registers; Mat4s 16. Arrays
// get the elements the draw set.
TEST_F(GlUniforms, ValuesReachTheShaderAsSet) {
	Target t = target(8, 8, bgfx::TextureFormat::RGBA32F);
	bgfx::UniformHandle vectors = bgfx::createUniform("u_vectors", UniformType::Vec4, 3);
	bgfx::UniformHandle rotation = bgfx::createUniform("u_rotation", UniformType::Mat3);
	bgfx::UniformHandle matrices = bgfx::createUniform("u_matrices", UniformType::Mat4, 2);

	const float three[12] = {1, 2, 3, 4, 5, 6, 7, 8, 0.5f, -0.25f, 9, 10};
	view(0, t);
	bgfx::setUniform(vectors, three, 3);
	Vec4f v = pick(0, t);
	EXPECT_EQ(v.x, 0.5f);
	EXPECT_EQ(v.y, -0.25f);
	EXPECT_EQ(v.w, 10.0f);

	const float quarter_turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}; // about z, columns
	view(0, t);
	bgfx::setUniform(rotation, quarter_turn);
	v = pick(1, t);
	EXPECT_EQ(v.x, -2.0f);
	EXPECT_EQ(v.y, 1.0f);
	EXPECT_EQ(v.z, 3.0f);

	const float two[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,  0,  0,  1, //
	                       2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
	view(0, t);
	bgfx::setUniform(matrices, two, 2);
	v = pick(2, t);
	EXPECT_EQ(v.x, 12.0f);
	EXPECT_EQ(v.y, 24.0f);
	EXPECT_EQ(v.z, 36.0f);
	EXPECT_EQ(v.w, 1.0f);

	view(0, t);
	bgfx::setViewRect(0, 1, 2, 3, 4);
	v = pick(3, t, 2, 3);
	EXPECT_EQ(v.x, 1.0f);
	EXPECT_EQ(v.y, 2.0f);
	EXPECT_EQ(v.z, 3.0f);
	EXPECT_EQ(v.w, 4.0f);
}

TEST_F(GlUniforms, AValueHoldsForTheNextSubmitOnly) {
	Target t = target(4, 4);
	bgfx::ProgramHandle p = program("pos", "colour");
	view(0, t, 0x808080ff);
	quad(-1, -1, 0, 1);
	set_colour(0xff0000ff);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, p);
	quad(0, -1, 1, 1);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, p);
	std::vector<Rgba> pixels = read_rgba(t);
	EXPECT_EQ(at(pixels, t, 0, 0), rgba(0xff0000ff));
	EXPECT_EQ(at(pixels, t, 3, 0), rgba(0x00000000)) << "not the earlier draw's red";
}

// Declared first, s_first is bound at 0 by the packer; setTexture puts it at stage 1.
// A uniform that dies and is made again under its name within one frame is one uniform to the shaders:
// here each value is set while no program holds the name, and each program's shader makes it again.
TEST_F(GlUniforms, ValuesFollowTheNameOfAUniformMadeAgainWithinAFrame) {
	Target first = target(1, 1), second = target(1, 1);
	const uint32_t colours[2] = {0xff0000ff, 0x00ff00ff};
	for (bgfx::ViewId v : {0, 1}) {
		view(v, v == 0 ? first : second);
		quad(-1, -1, 1, 1);
		set_colour(colours[v]); // makes u_colour and lets it go
		bgfx::ProgramHandle p = program("pos", "colour");
		bgfx::setState(kWriteColour);
		bgfx::submit(v, p);
	}
	EXPECT_EQ(read_rgba(first)[0], rgba(colours[0]));
	EXPECT_EQ(read_rgba(second)[0], rgba(colours[1]));
}

TEST_F(GlUniforms, SamplersTakeTheStageSetTextureGives) {
	const uint8_t dark = 64, light = 191;
	bgfx::TextureHandle a = bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::R8, 0, bgfx::copy(&dark, 1));
	bgfx::TextureHandle b = bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::R8, 0, bgfx::copy(&light, 1));
	bgfx::ProgramHandle p = program("pos", "two_samplers");
	bgfx::UniformHandle first = bgfx::createUniform("s_first", UniformType::Sampler);
	bgfx::UniformHandle second = bgfx::createUniform("s_second", UniformType::Sampler);
	Target t = target(2, 2);
	view(0, t);
	quad(-1, -1, 1, 1);
	bgfx::setTexture(1, first, a);
	bgfx::setTexture(0, second, b);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, p);
	Rgba c = read_rgba(t)[0];
	EXPECT_EQ(c.r, dark);
	EXPECT_EQ(c.g, light);
}

// u_model takes a palette of four matrices from one setTransform; a later draw reuses one of them by
// its cache index. The base quad is the lower left quarter; the matrices move it to each quarter.
TEST_F(GlUniforms, ModelPalettesAndReusedCacheIndices) {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::Indices, 4, bgfx::AttribType::Uint8)
	    .end();
	struct Vertex {
		float x, y, z;
		uint8_t index[4];
	};
	std::vector<Vertex> vertices;
	std::vector<uint16_t> indices;
	for (uint8_t k = 0; k < 4; ++k) {
		for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {0.0f, -1.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f}})
			vertices.push_back({x, y, 0, {k, 0, 0, 0}});
		for (uint16_t i : {0, 1, 2, 0, 2, 3})
			indices.push_back(uint16_t(4 * k + i));
	}
	bgfx::VertexBufferHandle vb =
	    bgfx::createVertexBuffer(bgfx::copy(vertices.data(), uint32_t(vertices.size() * sizeof(Vertex))), layout);
	bgfx::IndexBufferHandle ib = bgfx::createIndexBuffer(bgfx::copy(indices.data(), uint32_t(indices.size() * 2)));
	float palette[4][16];
	const float moves[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
	for (int m = 0; m < 4; ++m) {
		for (int i = 0; i < 16; ++i)
			palette[m][i] = i % 5 == 0 ? 1.0f : 0.0f;
		palette[m][12] = moves[m][0];
		palette[m][13] = moves[m][1];
	}
	bgfx::ProgramHandle p = program("palette", "colour");
	Target all = target(4, 4), reused = target(4, 4);

	view(0, all);
	uint32_t cache = bgfx::setTransform(palette, 4);
	bgfx::setVertexBuffer(0, vb);
	bgfx::setIndexBuffer(ib);
	set_colour(0xffffffff);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, p);
	view(1, reused);
	for (uint32_t m : {1u, 2u}) {
		bgfx::setTransform(cache + m, 1);
		bgfx::setVertexBuffer(0, vb);
		bgfx::setIndexBuffer(ib, 0, 6); // the quad of index 0
		set_colour(0xffffffff);
		bgfx::setState(kWriteColour);
		bgfx::submit(1, p);
	}
	std::vector<Rgba> everywhere = read_rgba(all), two = read_rgba(reused);
	// Quarters from the top left: upper left, upper right, lower left, lower right.
	const uint16_t quarters[4][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
	const bool in_two[4] = {true, false, false, true}; // moves 2 (up) and 1 (right)
	for (int q = 0; q < 4; ++q) {
		SCOPED_TRACE(q);
		EXPECT_EQ(at(everywhere, all, quarters[q][0], quarters[q][1]), rgba(0xffffffff));
		EXPECT_EQ(at(two, reused, quarters[q][0], quarters[q][1]), rgba(in_two[q] ? 0xffffffff : 0x000000ff));
	}
}

} // namespace
