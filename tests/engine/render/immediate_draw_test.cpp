// Immediate lines, triangles and sprites: what reaches the kit's transient buffers and the submit, and, on
// OpenGL, where it lands on screen.
#include "render_fixture.h"

#include <cstring>

#include "engine/render/frame_buffer.h"
#include "engine/render/immediate_draw.h"
#include "engine/render/views.h"

namespace {

using ImmediateDrawTest = RenderTest;

// Mirrors the vertex format these tests draw with: three floats of position, then two of texture
// coordinates, 20 bytes without padding. As<PosUV> copies raw stream bytes into it, so the order
// and types of its fields must stay those of PosTexCoord0Layout.
struct PosUV {
	float x, y, z, u, v;
};

// The Vertices start with a count of 0 and the three Begin calls fill vertices 0, 1 and 2. The
// draws made from them without indices therefore expect the indices 0, 1, 2.
qv::Vertices Triangle() {
	qv::Vertices v(qv::PosTexCoord0Layout(), 0);
	v.Begin(0).SetPos({0, 0, 0}).SetTexCoord0({0, 0});
	v.Begin(1).SetPos({1, 0, 0}).SetTexCoord0({1, 0});
	v.Begin(2).SetPos({0, 1, 0}).SetTexCoord0({0, 1});
	v.End(false);
	return v;
}

// Copies the bytes instead of casting the pointer, because a byte buffer need not be aligned for
// T, so T must be trivially copyable. The division drops a tail shorter than one T: 7 bytes read
// as uint16_t give 3 values.
template <typename T> std::vector<T> As(const std::vector<uint8_t> &bytes) {
	std::vector<T> out(bytes.size() / sizeof(T));
	std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
	return out;
}

// The draws of the frame just run.
const std::vector<qv::kit::RecordedDraw> &Draws() {
	// The frame has to run before its record is asked for. Each call of Draws therefore ends a
	// frame, and a test that calls it twice sees only the later draws the second time. The empty
	// list is static so that the returned reference stays valid when there is no record.
	bgfx::frame();
	static const std::vector<qv::kit::RecordedDraw> none;
	const qv::kit::RecordedFrame *f = qv::kit::LastRecordedFrame();
	return f ? f->draws : none;
}

TEST_F(ImmediateDrawTest, DrawsCopyTheVerticesAndIndicesAndSetThePrimitiveType) {
	StartNoop();
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	const qv::Vertices triangle = Triangle();
	// A triangle strip asked for, with other bits that must stay.
	const qv::RenderState strip = {0x0001000000000000 | BGFX_STATE_DEFAULT | 0x6565000, 0x11223344};
	std::vector<qv::UniformSetValue> values;
	values.push_back(qv::MakeUniformSetValue("u_tint", qv::Vec4(1, 2, 3, 4)));

	// The four calls cover triangles and lines, with and without indices, with and without
	// uniforms. View and depth differ in each, so a draw that mixes up its arguments or lands out
	// of order shows.
	qv::DrawTriangles(3, triangle, program, values, {}, strip, 77);
	qv::DrawLines(4, triangle, program, strip, 78);
	qv::DrawTriangles(5, {2, 1, 0}, triangle, program, strip, 79);
	qv::DrawLines(6, {0, 1, 1, 2}, triangle, program, values, {}, strip, 80);
	const std::vector<qv::kit::RecordedDraw> &draws = Draws();
	ASSERT_EQ(draws.size(), 4u);

	// The primitive type is a field within the state word and a triangle list is its zero value,
	// so triangle draws expect the other bits alone and line draws add PT_LINES to them.
	const uint64_t other_bits = strip.state & ~BGFX_STATE_PT_MASK;
	struct Expected {
		bgfx::ViewId view;
		uint64_t state;
		uint32_t depth;
		std::vector<uint16_t> indices;
		bool uniforms;
	};
	const Expected expected[] = {
	    {3, other_bits, 77, {0, 1, 2}, true},
	    {4, other_bits | BGFX_STATE_PT_LINES, 78, {0, 1, 2}, false},
	    {5, other_bits, 79, {2, 1, 0}, false},
	    {6, other_bits | BGFX_STATE_PT_LINES, 80, {0, 1, 1, 2}, true},
	};
	for (size_t i = 0; i < 4; ++i) {
		SCOPED_TRACE(i);
		const qv::kit::RecordedDraw &d = draws[i];
		EXPECT_EQ(d.view, expected[i].view);
		EXPECT_EQ(d.program.idx, program.idx);
		EXPECT_EQ(d.state, expected[i].state);
		EXPECT_EQ(d.rgba, 0x11223344u);
		EXPECT_EQ(d.depth, expected[i].depth);
		ASSERT_EQ(d.stream_bytes.size(), 1u);
		// The indices 2, 1, 0 reverse the order in the index buffer alone; the vertex bytes still
		// have to arrive unchanged.
		EXPECT_EQ(d.stream_bytes[0], triangle.data);
		EXPECT_EQ(As<uint16_t>(d.index_bytes), expected[i].indices);
		EXPECT_EQ(d.uniforms.size(), expected[i].uniforms ? 1u : 0u);
	}
	bgfx::destroy(program);
}

TEST_F(ImmediateDrawTest, SpritesAreQuadsSpannedByTheRotationsAxes) {
	StartNoop();
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	qv::Mat3 rotation = qv::Mat3::Zero; // x axis (0, 1, 0), y axis (0, 0, 1)
	// The element is m[row][column] and the columns are the sprite's axes: column 0 becomes (0, 1,
	// 0), column 1 becomes (0, 0, 1). The third column stays zero, as a flat quad does not need
	// it.
	rotation.m[1][0] = 1;
	rotation.m[2][1] = 1;
	const std::vector<qv::Vec3> positions = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
	qv::DrawSprites(0, rotation, qv::PosTexCoord0Layout(), positions, {2, 3}, program,
	                {BGFX_STATE_DEFAULT | BGFX_STATE_PT_LINES}, 5);
	const std::vector<qv::kit::RecordedDraw> &draws = Draws();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].state, BGFX_STATE_DEFAULT) << "triangle list";
	EXPECT_EQ(As<uint16_t>(draws[0].index_bytes),
	          (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
	const std::vector<PosUV> v = As<PosUV>(draws[0].stream_bytes.at(0));
	ASSERT_EQ(v.size(), 12u);
	// The size {2, 3} scales the axes as half extents, so each quad is 4 by 6 units around its
	// position.
	const qv::Vec3 x(0, 2, 0), y(0, 0, 3);
	const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (size_t i = 0; i < 3; ++i) {
		const qv::Vec3 p = positions[i];
		// For sprite 1, corner 0 is (10, 0, 0) - (0, 2, 0) + (0, 0, 3) = (10, -2, 3). The corners
		// go round the quad, so 0, 1, 2 and 0, 2, 3 are its two halves.
		const qv::Vec3 corners[4] = {p - x + y, p + x + y, p + x - y, p - x - y};
		for (size_t k = 0; k < 4; ++k) {
			SCOPED_TRACE(testing::Message() << "sprite " << i << " corner " << k);
			const PosUV &got = v[4 * i + k];
			EXPECT_EQ(got.x, corners[k].x);
			EXPECT_EQ(got.y, corners[k].y);
			EXPECT_EQ(got.z, corners[k].z);
			EXPECT_EQ(got.u, uv[k][0]);
			EXPECT_EQ(got.v, uv[k][1]);
		}
	}
	bgfx::destroy(program);
}

TEST_F(ImmediateDrawTest, DrawsThatCannotBeMadeWholeAreSkipped) {
	StartNoop();
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	const qv::Vertices triangle = Triangle();
	const qv::RenderState state = {BGFX_STATE_DEFAULT, 0};

	qv::DrawTriangles(0, {0, 1, 3}, triangle, program, state, 0); // names a vertex past the end
	qv::DrawTriangles(0, {}, triangle, program, state, 0);
	qv::DrawTriangles(0, qv::Vertices(qv::PosTexCoord0Layout(), 65537), program, state, 0); // 16-bit indices would wrap
	// 16385 sprites of 4 corners need 65540 vertices, more than the 65536 that 16-bit indices can
	// name.
	qv::DrawSprites(0, qv::Mat3::Identity, qv::PosTexCoord0Layout(), std::vector<qv::Vec3>(16385), {1, 1}, program,
	                state, 0);
	// A layout without attributes has a stride of 0, so its three vertices hold no bytes to draw
	// from.
	bgfx::VertexLayout empty;
	empty.begin().end();
	qv::DrawTriangles(0, qv::Vertices(empty, 3), program, state, 0);
	EXPECT_TRUE(Draws().empty());

	// The largest that fit.
	qv::DrawTriangles(0, qv::Vertices(qv::PosTexCoord0Layout(), 65536), program, state, 0);
	// 16384 sprites give exactly 65536 vertices, the last of them with index 65535.
	qv::DrawSprites(0, qv::Mat3::Identity, qv::PosTexCoord0Layout(), std::vector<qv::Vec3>(16384), {1, 1}, program,
	                state, 0);
	EXPECT_EQ(Draws().size(), 2u);

	// The pools used up to two vertices or two indices.
	for (bool fill_vertices : {true, false}) {
		SCOPED_TRACE(fill_vertices ? "vertex pool used up" : "index pool used up");
		if (fill_vertices) {
			bgfx::TransientVertexBuffer rest;
			bgfx::allocTransientVertexBuffer(
			    &rest, bgfx::getAvailTransientVertexBuffer(UINT32_MAX, qv::PosTexCoord0Layout()) - 2,
			    qv::PosTexCoord0Layout());
		} else {
			bgfx::TransientIndexBuffer rest;
			bgfx::allocTransientIndexBuffer(&rest, bgfx::getAvailTransientIndexBuffer(UINT32_MAX) - 2);
		}
		// The skipped triangle must take nothing from either pool, or the line after it would not
		// find the two it needs. The frame run by Draws then resets the pools for the second
		// round.
		qv::DrawTriangles(0, triangle, program, state, 0); // 3 vertices, 3 indices: skipped
		qv::DrawLines(0, qv::Vertices(qv::PosTexCoord0Layout(), 2), program, state, 0); // 2 and 2: drawn
		const std::vector<qv::kit::RecordedDraw> &draws = Draws();
		ASSERT_EQ(draws.size(), 1u);
		EXPECT_EQ(draws[0].state, state.state | BGFX_STATE_PT_LINES);
	}
	bgfx::destroy(program);
}

// In a 64 x 64 pixel view with y down, cleared black: a red triangle, a green line across and a blue sprite.
TEST_F(ImmediateDrawTest, OnOpenGLEachLandsWhereItWasPut) {
	QV_START_OPENGL_OR_SKIP();
	const qv::FrameBuffer target =
	    qv::CreateFrameBuffer(64, 64, bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D24S8, 0, "immediate");
	ASSERT_TRUE(bgfx::isValid(target.handle));
	qv::SetView2D(0, 0, 0, 64, 64, -1.f, 1.f, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, qv::Color::Black, 1.f, 0, false);
	bgfx::setViewFrameBuffer(0, target.handle);
	const bgfx::ProgramHandle program = MakeTestProgram("flat");
	// Without depth test or culling bits, neither the winding of the triangle nor the order in
	// depth decides what is seen.
	const qv::RenderState state = {BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A, 0};
	auto color = [](const qv::Color &c) {
		std::vector<qv::UniformSetValue> values;
		values.push_back(qv::MakeUniformSetValue("u_color", qv::Vec4(c.r, c.g, c.b, c.a)));
		return values;
	};

	qv::Vertices triangle(qv::PosTexCoord0Layout(), 3);
	triangle.Begin(0).SetPos({4, 4, 0});
	triangle.Begin(1).SetPos({28, 4, 0});
	triangle.Begin(2).SetPos({4, 28, 0});
	qv::DrawTriangles(0, triangle, program, color(qv::Color::Red), {}, state, 0);
	qv::Vertices line(qv::PosTexCoord0Layout(), 2);
	// 40.5 is the centre of pixel row 40, so the line does not fall on the border between two
	// rows.
	line.Begin(0).SetPos({0, 40.5f, 0});
	line.Begin(1).SetPos({64, 40.5f, 0});
	qv::DrawLines(0, line, program, color(qv::Color::Green), {}, state, 0);
	qv::DrawSprites(0, qv::Mat3::Identity, qv::PosTexCoord0Layout(), {{48, 16, 0}}, {4, 4}, program,
	                color(qv::Color::Blue), {}, state, 0);
	bgfx::requestScreenShot(target.handle, "immediate");
	bgfx::frame();

	ASSERT_EQ(screen_shots.shots.size(), 1u);
	const ScreenShot &shot = screen_shots.shots[0];
	const std::array<uint8_t, 4> red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
	                             black = {0, 0, 0, 255};
	// The long side runs along x + y = 32. The centre of pixel (8, 8) sums to 17, inside; that of
	// (24, 24) sums to 49, outside. The sprite covers 44 to 52 across and 12 to 20 down, which
	// holds (45, 13) but not (48, 22).
	EXPECT_EQ(shot.rgba(8, 8), red) << "inside the triangle";
	EXPECT_EQ(shot.rgba(24, 24), black) << "beyond its long side";
	EXPECT_EQ(shot.rgba(32, 40), green) << "on the line";
	EXPECT_EQ(shot.rgba(32, 44), black) << "below it";
	EXPECT_EQ(shot.rgba(48, 16), blue) << "the sprite's middle";
	EXPECT_EQ(shot.rgba(45, 13), blue) << "near its corner";
	EXPECT_EQ(shot.rgba(48, 22), black) << "past its edge";
	bgfx::destroy(program);
	qv::FrameBuffer owned = target;
	qv::DestroyFrameBuffer(owned);
}

} // namespace
