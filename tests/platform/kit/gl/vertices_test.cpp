/*
 * Draws geometry that covers a small RGBA32F target and reads a pixel back, so that what the
 * vertex fetch handed to the shader can be compared as plain floats. The tests share the
 * "attribute" program and differ in where the vertices come from: transient data written by
 * vertexPack, two static streams, or one static buffer cut by index and vertex offsets. Inside a
 * draw the colour is the same at every corner, so interpolation cannot change the value under
 * test.
 */
#include "gl_fixture.h"

namespace {

using bgfx::Attrib;
using bgfx::AttribType;
using GlVertices = GlTest;

// The colour attribute as the shader sees it, packed by vertexPack into transient vertices. Normalised
// types arrive as floats in 0..1 (-1..1 signed); as-int only biases what vertexPack stores, which shaders
// decode themselves; missing components are (0, 0, 0, 1), except Uint10's, which GL always reads as four.
TEST_F(GlVertices, AttributeTypesReachTheShaderAsFloats) {
	// The plain normalised rows expect scaling and rounding: 0.502 × 255 = 128.01 reads back as
	// 128 / 255. The as-int rows fit x × 127 + 128 for Uint8, so 0 becomes 128 and -0.5 gives
	// 64.5, cut to 64; for Uint10 the same holds with 511 and 512.
	struct Case {
		const char *name;
		AttribType::Enum type;
		// Components stored in the vertex; input has four values whatever this is, and want shows
		// what fills the rest.
		uint8_t num;
		bool normalized, as_int, input_normalized;
		float input[4];
		Vec4f want;
	} cases[] = {
	    {"Uint8 normalised",
	     AttribType::Uint8,
	     4,
	     true,
	     false,
	     false,
	     {0.502f, 0, 1, 0.25f},
	     {128 / 255.0f, 0, 1, 64 / 255.0f}},
	    {"a normal in Uint8, normalised, as-int",
	     AttribType::Uint8,
	     3,
	     true,
	     true,
	     true,
	     {1, 0, -0.5f, 0},
	     {1, 128 / 255.0f, 64 / 255.0f, 1}},
	    {"a normal in Uint10, normalised, as-int",
	     AttribType::Uint10,
	     3,
	     true,
	     true,
	     true,
	     {1, 0, -0.5f, 0},
	     {1, 512 / 1023.0f, 256 / 1023.0f, 0}},
	    {"Uint10 normalised",
	     AttribType::Uint10,
	     4,
	     true,
	     false,
	     false,
	     {0.25f, 0.5f, 0.75f, 1},
	     {256 / 1023.0f, 512 / 1023.0f, 767 / 1023.0f, 1}},
	    {"Int16 normalised",
	     AttribType::Int16,
	     4,
	     true,
	     false,
	     false,
	     {-0.5f, 0.25f, 1, -1},
	     {-16384 / 32767.0f, 8192 / 32767.0f, 1, -1}},
	    {"Int16 as numbers", AttribType::Int16, 2, false, false, false, {-300, 12, 0, 0}, {-300, 12, 0, 1}},
	    {"Uint8 as numbers (bone indices)", AttribType::Uint8, 4, false, false, false, {3, 7, 0, 255}, {3, 7, 0, 255}},
	    {"Half", AttribType::Half, 4, false, false, false, {1.5f, -2, 0.25f, 65504}, {1.5f, -2, 0.25f, 65504}},
	    {"Float", AttribType::Float, 3, false, false, false, {0.125f, 3, -7.5f, 0}, {0.125f, 3, -7.5f, 1}},
	};
	// A float target keeps values such as -300 and 65504, which an 8-bit one would clamp.
	Target t = target(2, 2, bgfx::TextureFormat::RGBA32F);
	bgfx::ProgramHandle p = program("attribute", "attribute");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		bgfx::VertexLayout layout;
		layout.begin()
		    .add(Attrib::Position, 3, AttribType::Float)
		    .add(Attrib::Color0, c.num, c.type, c.normalized, c.as_int)
		    .end();
		// Transient memory lasts for one frame only, so each case allocates and fills its own.
		bgfx::TransientVertexBuffer tvb;
		bgfx::allocTransientVertexBuffer(&tvb, 3, layout);
		// The long edge runs along x + y = 2 and just touches the corner (1, 1), so no pixel is
		// left out. Four floats per corner because vertexPack reads its input as float[4].
		const float corners[3][4] = {{-1, -1, 0, 0}, {3, -1, 0, 0}, {-1, 3, 0, 0}}; // one triangle over the target
		for (uint32_t i = 0; i < 3; ++i) {
			bgfx::vertexPack(corners[i], false, Attrib::Position, layout, tvb.data, i);
			bgfx::vertexPack(c.input, c.input_normalized, Attrib::Color0, layout, tvb.data, i);
		}
		view(0, t);
		bgfx::setVertexBuffer(0, &tvb);
		bgfx::setState(kWriteColour);
		bgfx::submit(0, p);
		// One step of Uint10 is about 0.001, so the tolerance still catches an 8- or 10-bit value
		// that is off by one.
		expect_near(read_floats(t)[0], c.want, 1e-4f);
	}
}

// Position and colour live in separate buffers with separate layouts, each with its own stride,
// and meet only in the draw.
TEST_F(GlVertices, TwoStreamsFromStaticBuffers) {
	Target t = target(2, 2, bgfx::TextureFormat::RGBA32F);
	const float positions[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
	const float colours[12] = {0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1};
	bgfx::VertexLayout colour_layout;
	colour_layout.begin().add(Attrib::Color0, 4, AttribType::Float).end();
	bgfx::VertexBufferHandle first =
	    bgfx::createVertexBuffer(bgfx::copy(positions, sizeof positions), position_layout());
	bgfx::VertexBufferHandle second = bgfx::createVertexBuffer(bgfx::copy(colours, sizeof colours), colour_layout);
	view(0, t);
	// The stream number, not the layout, keeps the two apart: binding the second buffer to 0 as
	// well would replace the positions.
	bgfx::setVertexBuffer(0, first);
	bgfx::setVertexBuffer(1, second);
	bgfx::setState(kWriteColour);
	bgfx::submit(0, program("attribute", "attribute"));
	expect_near(read_floats(t)[3], {0.25f, 0.5f, 0.75f, 1}, 1e-4f);
}

// Three full-target quads of three colours; index ranges and start vertices pick one.
TEST_F(GlVertices, IndexRangesWithAStartVertex) {
	bgfx::VertexLayout layout;
	layout.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::Color0, 4, AttribType::Float).end();
	std::vector<float> vertices;
	const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
	// The red channel holds the quad's number k, and quad k owns vertices 4k to 4k + 3. Each
	// vertex is seven floats, three of position and four of colour, to match the layout.
	for (int k = 0; k < 3; ++k)
		for (const auto &corner : corners)
			vertices.insert(vertices.end(), {corner[0], corner[1], 0, float(k), 0, 0, 1});
	std::vector<uint16_t> indices16;
	std::vector<uint32_t> indices32;
	for (uint16_t k = 0; k < 3; ++k)
		for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
			// Quad 2 gets 8, 9, 10, 8, 10, 11. Six indices a quad means that first_index 6 starts
			// quad 1 and 12 starts quad 2.
			indices16.push_back(uint16_t(4 * k + i));
			indices32.push_back(4u * k + i);
		}
	bgfx::VertexBufferHandle vb =
	    bgfx::createVertexBuffer(bgfx::copy(vertices.data(), uint32_t(vertices.size() * 4)), layout);
	bgfx::IndexBufferHandle ib16 =
	    bgfx::createIndexBuffer(bgfx::copy(indices16.data(), uint32_t(indices16.size() * 2)));
	// Without the flag the buffer would be read as 16-bit indices.
	bgfx::IndexBufferHandle ib32 =
	    bgfx::createIndexBuffer(bgfx::copy(indices32.data(), uint32_t(indices32.size() * 4)), BGFX_BUFFER_INDEX32);
	// The quad drawn is first_index / 6 + start_vertex / 4, as the start vertex is added to every
	// index: from index 6 with vertices from 4, indices 4 to 7 fetch vertices 8 to 11, which is
	// quad 2.
	struct Case {
		const char *name;
		bool index32;
		uint32_t first_index, start_vertex;
		float want;
	} cases[] = {
	    {"16-bit, from index 6", false, 6, 0, 1},
	    {"16-bit, from index 6, vertices from 4", false, 6, 4, 2},
	    {"32-bit, from index 12", true, 12, 0, 2},
	    {"32-bit, from index 0, vertices from 8", true, 0, 8, 2},
	    {"32-bit, from index 0, vertices from 4", true, 0, 4, 1},
	};
	Target t = target(2, 2, bgfx::TextureFormat::RGBA32F);
	bgfx::ProgramHandle p = program("attribute", "attribute");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		view(0, t);
		// The count is what remains of the 12 vertices after the start, so the range never runs
		// past the buffer.
		bgfx::setVertexBuffer(0, vb, c.start_vertex, 12 - c.start_vertex);
		bgfx::setIndexBuffer(c.index32 ? ib32 : ib16, c.first_index, 6);
		bgfx::setState(kWriteColour);
		bgfx::submit(0, p);
		EXPECT_EQ(read_floats(t)[0].x, c.want);
	}
}

} // namespace
