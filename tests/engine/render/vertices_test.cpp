// The vertex builder: growth, attribute packing through the kit's rules, and the checks of End.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "engine/render/vertices.h"
#include "platform/glfw/glfw_fixture.h"

namespace {

// Attributes lie in the buffer in the order listed, so that order decides the byte offsets the
// tests read.
bgfx::VertexLayout
Layout(std::initializer_list<std::tuple<bgfx::Attrib::Enum, uint8_t, bgfx::AttribType::Enum, bool, bool>> attributes) {
	bgfx::VertexLayout layout;
	layout.begin();
	for (auto [attrib, num, type, normalized, as_int] : attributes)
		layout.add(attrib, num, type, normalized, as_int);
	layout.end();
	return layout;
}

// Three floats make a stride of 12 bytes, so vertex i starts at float 3 * i.
const bgfx::VertexLayout kPos = Layout({{bgfx::Attrib::Position, 3, bgfx::AttribType::Float, false, false}});

// Copies the bytes with memcpy instead of casting the pointer, which keeps clear of alignment and
// aliasing rules. It suits only layouts made wholly of floats.
std::vector<float> FloatsOf(const qv::Vertices &v) {
	std::vector<float> out(v.data.size() / 4);
	std::memcpy(out.data(), v.data.data(), out.size() * 4);
	return out;
}

// rfind with position 0 tests for a prefix, so the index at the end of the message doesn't matter.
// Each match adds 1.
int GrowthLines(const LogCapture &log) {
	int n = 0;
	for (const LogLine &line : log.lines)
		n += line.level == qv::LL_Debug && line.msg.rfind("Vertices Begin() called with index ", 0) == 0;
	return n;
}

TEST(Vertices, BeginGrowsTheBufferInStepsOf1024AndSaysSo) {
	LogCapture log;
	qv::Vertices v(kPos, 0);
	// -1 means that no vertex is current.
	EXPECT_EQ(v.idx, -1);
	// The count grows only to the index asked for plus one, while the room grows by a whole step
	// of 1024.
	v.Begin(0);
	EXPECT_EQ(v.GetCount(), 1u);
	EXPECT_EQ(v.GetCapacity(), 1024u);
	EXPECT_EQ(FloatsOf(v), std::vector<float>(3, 0.f));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, qv::LL_Debug);
	EXPECT_EQ(log.lines[0].msg, "Vertices Begin() called with index 0, resizing buffer to accommodate request");

	v.SetPos({1, 2, 3}).End(false);
	v.Begin(5).SetPos({4, 5, 6});
	EXPECT_EQ(v.GetCount(), 6u);
	EXPECT_EQ(log.lines.size(), 1u) << "within the room";
	// Six vertices of three floats. Vertex 5 starts at float 15, and the skipped vertices 1 to 4
	// must be zero.
	std::vector<float> expected(18, 0.f);
	expected[0] = 1, expected[1] = 2, expected[2] = 3, expected[15] = 4, expected[16] = 5, expected[17] = 6;
	EXPECT_EQ(FloatsOf(v), expected);

	// Beginning a vertex again keeps its data until a setter writes it.
	v.Begin(0);
	// Going back to an earlier vertex must not shorten the buffer: the count stays at 6.
	EXPECT_EQ(v.GetCount(), 6u);
	EXPECT_EQ(FloatsOf(v), expected);

	log.lines.clear();
	qv::Vertices filled(kPos, 0);
	for (size_t i = 0; i < 10000; ++i)
		filled.Begin(i).SetPos({float(i), 0, 0}).End(false);
	// Growth happens at index 0, 1024, 2048 and so on up to 9216. Ten steps give room for 10240
	// vertices, enough for 10000.
	EXPECT_EQ(GrowthLines(log), 10);
	EXPECT_EQ(filled.GetCount(), 10000u);
	EXPECT_EQ(FloatsOf(filled)[3 * 9999], 9999.f);
}

TEST(Vertices, ClearReserveAndResizeKeepTheCurrentVertexAndFlags) {
	qv::Vertices v(kPos, 4);
	EXPECT_EQ(v.GetCount(), 4u);
	EXPECT_EQ(FloatsOf(v), std::vector<float>(12, 0.f));
	// Vertex 2 becomes current with the position flag, bit 0, set. The calls below must leave both
	// as they are.
	v.Begin(2).SetPos({1, 1, 1});
	v.Reserve(100);
	EXPECT_GE(v.GetCapacity(), 100u);
	// Three is the smallest count that still contains vertex 2.
	v.Resize(3);
	EXPECT_EQ(v.GetCount(), 3u);
	EXPECT_EQ(v.idx, 2);
	EXPECT_EQ(v.flags, 1u);
	v.Resize(5);
	// Float 12 is the x of vertex 4, one of the two added by the resize.
	EXPECT_EQ(FloatsOf(v)[3 * 4], 0.f) << "new vertices are zero";
	v.Clear();
	EXPECT_EQ(v.GetCount(), 0u);
	// Clear drops the vertices but keeps the room, so refilling needs no new allocation.
	EXPECT_GE(v.GetCapacity(), 100u);
	EXPECT_EQ(v.idx, 2);
	EXPECT_EQ(v.flags, 1u);

	// The current vertex went with the data: setters write nothing (not past the buffer's end).
	v.SetPos({5, 5, 5});
	EXPECT_TRUE(v.data.empty());
	EXPECT_EQ(v.flags, 1u);
}

TEST(Vertices, SettersPackThroughTheLayoutAndFlagTheirAttribute) {
	const bgfx::VertexLayout normals = Layout({{bgfx::Attrib::Position, 3, bgfx::AttribType::Float, false, false},
	                                           {bgfx::Attrib::Normal, 3, bgfx::AttribType::Uint8, true, true}});
	qv::Vertices n(normals, 1);
	n.Begin(0).SetNormal({0, 0, -1});
	const uint8_t *normal = n.data.data() + normals.getOffset(bgfx::Attrib::Normal);
	// A zero component lands in the middle of the byte range at 128, and -1 lands at 0.
	EXPECT_EQ(std::vector<int>(normal, normal + 3), (std::vector<int>{128, 128, 0})) << "input in -1..1";
	EXPECT_EQ(n.flags, 1u << bgfx::Attrib::Normal);

	const bgfx::VertexLayout colors = Layout({{bgfx::Attrib::Position, 3, bgfx::AttribType::Float, false, false},
	                                          {bgfx::Attrib::Color0, 4, bgfx::AttribType::Uint8, true, false}});
	qv::Vertices c(colors, 1);
	c.Begin(0).SetColor0({1, 0.5f, 0, 1});
	const uint8_t *color = c.data.data() + colors.getOffset(bgfx::Attrib::Color0);
	// Half of 255 is 127.5, which is stored as 128.
	EXPECT_EQ(std::vector<int>(color, color + 4), (std::vector<int>{255, 128, 0, 255}));

	// An attribute the layout lacks: only its flag. Every setter has its own bit.
	const std::vector<uint8_t> before = c.data;
	c.SetNormal({1, 0, 0}).SetTangent({1, 0, 0}).SetBinormal({1, 0, 0}).SetColor1({}).SetColor2({}).SetColor3({});
	c.SetTexCoord0({}).SetTexCoord1({}).SetTexCoord2({}).SetTexCoord3({}).SetTexCoord4({}).SetTexCoord5({});
	c.SetTexCoord6({}).SetTexCoord7({}).SetPos({1, 2, 3});
	// Eighteen attributes would give 0x3FFFF. Clearing bits 8 and 9, Indices and Weight, leaves
	// 0x3FCFF. The Color0 bit comes from the SetColor0 call further up.
	EXPECT_EQ(c.flags, 0x3FCFFu) << "every attribute but Indices and Weight";
	// The colour sits at byte 12, after the position. Only those four bytes are compared because
	// SetPos has just rewritten the first twelve.
	EXPECT_EQ(std::memcmp(c.data.data() + 12, before.data() + 12, 4), 0) << "the colour stays";

	// Without a current vertex nothing is written, flags included.
	c.End(false);
	const std::vector<uint8_t> ended = c.data;
	c.SetPos({7, 7, 7}).SetColor0({0, 0, 0, 0});
	EXPECT_EQ(c.data, ended);
	EXPECT_EQ(c.flags, 0x3FCFFu) << "the flags stay after End until the next Begin";
	c.Begin(0);
	EXPECT_EQ(c.flags, 0u);
}

TEST(Vertices, EndWithValidationNamesEachMissingAttribute) {
	LogCapture log;
	const bgfx::VertexLayout layout = Layout({{bgfx::Attrib::Position, 3, bgfx::AttribType::Float, false, false},
	                                          {bgfx::Attrib::Normal, 3, bgfx::AttribType::Float, false, false},
	                                          {bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float, false, false}});
	qv::Vertices v(layout, 1);
	// Only the position is set, so End(true) warns once for each of the other two attributes, in
	// layout order, and still ends the vertex.
	v.Begin(0).SetPos({1, 2, 3}).End(true);
	ASSERT_EQ(log.lines.size(), 2u);
	EXPECT_EQ(log.lines[0].msg, "Incomplete vertex #0 declaration: missing Normal attribute");
	EXPECT_EQ(log.lines[1].msg, "Incomplete vertex #0 declaration: missing TexCoord0 attribute");
	EXPECT_EQ(log.lines[0].level, qv::LL_Warning);
	EXPECT_EQ(v.idx, -1);

	log.lines.clear();
	v.Begin(3).SetPos({}).SetNormal({}).SetTexCoord0({}).End(true);
	v.Begin(2).End(false);
	// The log isn't simply expected to be empty, because Begin(3) may write a debug line about
	// growth.
	for (const LogLine &line : log.lines)
		EXPECT_NE(line.level, qv::LL_Warning) << line.msg;
}

TEST(Vertices, ALayoutOfStrideZeroHoldsNothing) {
	LogCapture log;
	bgfx::VertexLayout empty;
	// No attributes means a stride of 0, by which bytes can't be divided to get a count.
	empty.begin().end();
	ASSERT_EQ(empty.getStride(), 0);
	qv::Vertices v(empty, 10);
	EXPECT_EQ(v.GetCount(), 0u);
	EXPECT_EQ(v.GetCapacity(), 0u);
	// The whole chain must run without writing. Even validation stays silent, as the layout has no
	// attribute that could be missing.
	v.Begin(3).SetPos({1, 2, 3}).End(true);
	EXPECT_TRUE(v.data.empty());
	EXPECT_TRUE(log.lines.empty());
}

// A count whose bytes pass the address space would wrap into a small buffer.
TEST(Vertices, CountsPastTheAddressSpaceAreRefused) {
	// 2^62 times 12 is 3 * 2^64, which wraps to exactly 0 in 64 bits. Without a check the request
	// would look like an empty buffer.
	const size_t huge = size_t(1) << 62; // times the 12-byte stride: past 2^64
	EXPECT_THROW(qv::Vertices(kPos, huge), std::length_error);
	qv::Vertices v(kPos, 1);
	EXPECT_THROW(v.Resize(huge), std::length_error);
	EXPECT_THROW(v.Reserve(huge), std::length_error);
	// Index plus one still fits in size_t here; it is the size in bytes that doesn't.
	EXPECT_THROW(v.Begin(SIZE_MAX - 10), std::length_error);
	// A refused request leaves the vertices already there untouched.
	EXPECT_EQ(v.GetCount(), 1u);
}

} // namespace
