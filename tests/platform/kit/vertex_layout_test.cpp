/*
 * Checks how a bgfx::VertexLayout is built, stored and queried, how vertexPack and vertexUnpack
 * use one, and which layouts createVertexBuffer accepts. Layouts are built as a chain from begin()
 * through add() and skip() to end(), then compared with literal offsets and bits, so a change to
 * the stored form shows up here. The packing tests write through a layout into byte vectors
 * pre-filled with a marker, which reveals stray writes. The last test needs the started kit from
 * its fixture, because it creates buffers and compares live counts.
 */
#include "kit_fixture.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

using bgfx::Attrib;
using bgfx::AttribType;

// Copies the bytes out with memcpy, so the result depends on the stored position and not on the
// member names, and the offset needs no alignment. The offset plus sizeof(T) must stay within the
// layout.
template <typename T> T read_at(const bgfx::VertexLayout &layout, size_t offset) {
	T value;
	std::memcpy(&value, reinterpret_cast<const uint8_t *>(&layout) + offset, sizeof value);
	return value;
}

TEST(VertexLayout, RawFormIsEightyBytesInTheStoredOrder) {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(Attrib::Position, 3, AttribType::Float)
	    .add(Attrib::Normal, 3, AttribType::Uint8, true, true)
	    .skip(2)
	    .add(Attrib::TexCoord0, 2, AttribType::Float)
	    .end();
	// The hash fills bytes 0..4 and the stride 4..6. Two tables of 18 16-bit entries follow,
	// offsets from 6 and attributes from 42, ending at 78; two bytes of padding make 80.
	ASSERT_EQ(sizeof layout, 80u);
	EXPECT_EQ(read_at<uint32_t>(layout, 0), layout.m_hash);
	EXPECT_EQ(read_at<uint16_t>(layout, 4), 26);                      // 12 + 4 + 2 + 8
	EXPECT_EQ(read_at<uint16_t>(layout, 6 + 2 * Attrib::Normal), 12); // offset
	// Three Uint8 components take four bytes, so the normal ends at 16 and the skip of 2 moves the
	// next attribute to 18.
	EXPECT_EQ(read_at<uint16_t>(layout, 6 + 2 * Attrib::TexCoord0), 18);
	// The low two bits hold the count less one and the type starts at bit 3: 4 << 3 | 2 is 0x22.
	// Normalized adds 0x80 and as-integer 0x100, which gives 0x182 for the normal.
	EXPECT_EQ(read_at<uint16_t>(layout, 42 + 2 * Attrib::Position), 0x22); // 3 comps, Float
	EXPECT_EQ(read_at<uint16_t>(layout, 42 + 2 * Attrib::Normal), 0x182);  // 3 comps, Uint8, normalized, as int
	EXPECT_EQ(read_at<uint16_t>(layout, 42 + 2 * Attrib::TexCoord0), 0x21);
	EXPECT_EQ(read_at<uint16_t>(layout, 42 + 2 * Attrib::Color0), 0xffff); // absent
	EXPECT_FALSE(layout.has(Attrib::Color0));

	bgfx::VertexLayout as_int_float;
	as_int_float.begin().add(Attrib::Position, 1, AttribType::Float, false, true).end();
	EXPECT_EQ(as_int_float.m_attributes[Attrib::Position], 0x20) << "as integer only for Uint8, Uint10, Int16";
}

TEST(VertexLayout, SizesOffsetsAndHash) {
	bgfx::VertexLayout a;
	a.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::TexCoord0, 2, AttribType::Float).end();
	EXPECT_EQ(a.getStride(), 20);
	EXPECT_EQ(a.getOffset(Attrib::TexCoord0), 12);
	EXPECT_FALSE(a.has(Attrib::Normal));
	EXPECT_EQ(a.getSize(4), 80u);
	// 0x10000000 vertices of 20 bytes make 0x140000000, of which the low 32 bits remain.
	EXPECT_EQ(a.getSize(0x10000000u), 0x40000000u) << "wraps as a 32-bit product";

	bgfx::VertexLayout same = a, other;
	// Building again over a copy must start afresh, or the stride would grow from 20 to 40. The
	// other layout has the same sizes and offsets, so its hash can differ only through which
	// attribute is present.
	same.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::TexCoord0, 2, AttribType::Float).end();
	other.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::TexCoord1, 2, AttribType::Float).end();
	EXPECT_EQ(same.m_hash, a.m_hash);
	EXPECT_NE(other.m_hash, a.m_hash);

	bgfx::VertexLayout ui; // the UI vertex: 20 bytes
	ui.begin()
	    .add(Attrib::Position, 2, AttribType::Float)
	    .add(Attrib::TexCoord0, 2, AttribType::Float)
	    .add(Attrib::Color0, 4, AttribType::Uint8, true)
	    .end();
	EXPECT_EQ(ui.getStride(), 20);
}

// A stride past 65535 would wrap, leaving attributes beyond the vertex that getSize() sizes.
TEST(VertexLayout, AdditionsThatWouldWrapTheStrideAreRefused) {
	bgfx::VertexLayout layout;
	layout.begin();
	// 257 * 255 is 65535, the largest 16-bit stride, so even one more byte must be refused.
	for (int i = 0; i < 257; ++i)
		layout.skip(255);
	ASSERT_EQ(layout.getStride(), 65535);
	layout.skip(1).add(Attrib::Position, 3, AttribType::Float).end();
	EXPECT_EQ(layout.getStride(), 65535);
	EXPECT_FALSE(layout.has(Attrib::Position));

	layout.begin();
	// 256 * 255 + 240 is 65520, which leaves 15 bytes. The refused normal must not use them up or
	// block later additions: the colour still lands at 65520.
	for (int i = 0; i < 256; ++i)
		layout.skip(255);
	layout.skip(240); // 65520
	layout.add(Attrib::Normal, 4, AttribType::Float).add(Attrib::Color0, 4, AttribType::Uint8).end();
	EXPECT_FALSE(layout.has(Attrib::Normal)) << "16 bytes do not fit";
	EXPECT_TRUE(layout.has(Attrib::Color0));
	EXPECT_EQ(layout.getOffset(Attrib::Color0), 65520);
	EXPECT_EQ(layout.getStride(), 65524);
}

// Scripts hand over any attribute number: past the table the layout must not read its padding or what lies
// behind it, here bytes 0x11 that would read as present.
TEST(VertexLayout, AttributeNumbersPastTheTableAreAbsent) {
	// The 64 spare bytes keep an unchecked read inside this array: entry 40 of the attribute table
	// would lie at 42 + 80 = 122, below the 144 bytes held here.
	alignas(bgfx::VertexLayout) unsigned char storage[sizeof(bgfx::VertexLayout) + 64] = {};
	auto *layout = new (storage) bgfx::VertexLayout;
	layout->begin().add(Attrib::Position, 3, AttribType::Float).end();
	// Filled after the layout is built, so that nothing overwrites the pattern. Byte 78 is where
	// attribute entry 18 would be.
	std::memset(storage + 78, 0x11, sizeof storage - 78); // padding and beyond: not 0xffff
	for (uint32_t attrib : {18u, 19u, 40u, 0xffffffffu}) {
		EXPECT_FALSE(layout->has(Attrib::Enum(attrib))) << attrib;
		// Without a range check, offset entry 18 would fall on byte 42, the stored attribute of
		// Position, and return 0x22.
		EXPECT_EQ(layout->getOffset(Attrib::Enum(attrib)), 0) << attrib;
	}
	EXPECT_TRUE(layout->has(Attrib::Position));
}

struct PackCase {
	const char *what;
	AttribType::Enum type;
	uint8_t num;
	bool normalized, as_int, input_normalized;
	float in[4];
	float out[4]; // what unpacking gives back
	float tolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PackCase; otherwise failures print the raw bytes of the case.
void PrintTo(const PackCase &c, std::ostream *os) { *os << c.what; }

class Pack : public ::testing::TestWithParam<PackCase> {};

TEST_P(Pack, RoundTrips) {
	const PackCase &c = GetParam();
	bgfx::VertexLayout layout;
	// Position comes first so that the tested attribute sits at offset 12, and an ignored offset
	// would not go unnoticed.
	layout.begin()
	    .add(Attrib::Position, 3, AttribType::Float)
	    .add(Attrib::Color1, c.num, c.type, c.normalized, c.as_int)
	    .end();
	std::vector<uint8_t> vertices(layout.getSize(3), 0xee);
	bgfx::vertexPack(c.in, c.input_normalized, Attrib::Color1, layout, vertices.data(), 2);
	float out[4];
	bgfx::vertexUnpack(out, Attrib::Color1, layout, vertices.data(), 2);
	// Components past num are not compared, so their values in the case tables do not matter.
	for (int i = 0; i < c.num; ++i)
		EXPECT_NEAR(out[i], c.out[i], c.tolerance) << c.what << " component " << i;
	for (size_t i = 0; i < 2 * layout.getStride(); ++i)
		ASSERT_EQ(vertices[i], 0xee) << "vertex 2 only";
}

// Tolerances follow the step of each format. A colour of 0.5 becomes 128 / 255, off by half a
// step, and 0.51 leaves room for float error. In Half, 1e-5 is subnormal with steps of about 6e-8,
// hence 1e-7. Zero tolerance is for values that come back exactly, including clamped ones such as
// 40000 to 32767.
INSTANTIATE_TEST_SUITE_P(
    EveryType, Pack,
    ::testing::Values(
        PackCase{"normal as Uint8 normalized as-int",
                 AttribType::Uint8,
                 3,
                 true,
                 true,
                 true,
                 {-1, 0, 1, 0},
                 {-1, 0, 1, 0},
                 1.0f / 127},
        PackCase{"colour as Uint8 normalized",
                 AttribType::Uint8,
                 4,
                 true,
                 false,
                 true,
                 {0, 0.5f, 1, 0.25f},
                 {0, 0.5f, 1, 0.25f},
                 0.51f / 255},
        PackCase{"colour clamps", AttribType::Uint8, 2, true, false, true, {-3, 7, 0, 0}, {0, 1, 0, 0}, 0},
        PackCase{"bone indices as Uint8", AttribType::Uint8, 4, false, true, false, {3, 7, 250, 0}, {3, 7, 250, 0}, 0},
        PackCase{"Uint10 normalized",
                 AttribType::Uint10,
                 4,
                 true,
                 false,
                 false,
                 {0.25f, 0.5f, 1, 1},
                 {0.25f, 0.5f, 1, 1},
                 0.5f / 1023},
        PackCase{"Uint10 signed as-int",
                 AttribType::Uint10,
                 3,
                 true,
                 true,
                 true,
                 {-1, 0.5f, 1, 0},
                 {-1, 0.5f, 1, 0},
                 1.0f / 511},
        PackCase{"Int16 normalized",
                 AttribType::Int16,
                 2,
                 true,
                 false,
                 true,
                 {-1, 0.3f, 0, 0},
                 {-1, 0.3f, 0, 0},
                 1.0f / 32767},
        PackCase{"Int16 raw", AttribType::Int16, 3, false, false, false, {-300, 12, 40000, 0}, {-300, 12, 32767, 0}, 0},
        PackCase{"Half",
                 AttribType::Half,
                 4,
                 false,
                 false,
                 false,
                 {1.5f, -2, 65504, 1e-5f},
                 {1.5f, -2, 65504, 1e-5f},
                 1e-7f},
        PackCase{"Float", AttribType::Float, 4, false, false, false, {1.25f, -7, 1e20f, 3}, {1.25f, -7, 1e20f, 3}, 0}));

TEST(VertexPack, LayoutWithoutTheAttributeIsLeftAlone) {
	bgfx::VertexLayout layout;
	layout.begin().add(Attrib::Position, 3, AttribType::Float).end();
	std::vector<uint8_t> vertex(12, 0x5a);
	const float normal[4] = {0, 1, 0, 0};
	bgfx::vertexPack(normal, true, Attrib::Normal, layout, vertex.data());
	EXPECT_EQ(vertex, std::vector<uint8_t>(12, 0x5a));
}

TEST(VertexPack, NormalAndColourBytes) {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(Attrib::Normal, 3, AttribType::Uint8, true, true)
	    .add(Attrib::Color0, 4, AttribType::Uint8, true)
	    .end();
	std::vector<uint8_t> v(layout.getStride());
	const float normal[4] = {-1, 0, 1, 0}, colour[4] = {1, 0, 0.5f, 1};
	bgfx::vertexPack(normal, true, Attrib::Normal, layout, v.data());
	bgfx::vertexPack(colour, true, Attrib::Color0, layout, v.data());
	// As an integer, the signed range -1..1 is stored around 128. The normal's fourth byte is
	// padding, so the colour starts at byte 4, where 0.5 * 255 = 127.5 rounds up to 128.
	EXPECT_EQ(v[0], 0);
	EXPECT_EQ(v[1], 128);
	EXPECT_EQ(v[2], 255);
	EXPECT_EQ(v[4], 255);
	EXPECT_EQ(v[5], 0);
	EXPECT_EQ(v[6], 128);
	EXPECT_EQ(v[7], 255);
}

} // namespace

// Layouts read from files reach createVertexBuffer as stored: one the back end could not read inside each
// vertex is refused, with a warning, and takes no buffer slot.
class VertexBufferLayouts : public KitTest {};

TEST_F(VertexBufferLayouts, MalformedLayoutsAreRefused) {
	start();
	const bgfx::VertexLayout good = pos_uv_layout(); // position 0..12, uv 12..20
	struct Case {
		const char *what;
		void (*damage)(bgfx::VertexLayout &);
		bool accepted;
	};
	// Each case alters the fields directly and leaves m_hash as it was. An attribute may end
	// exactly at the stride, 8 + 12 = 20, even if it overlaps another. Beyond it fails: uv at 13
	// ends at 21, and uv grown to four floats ends at 28. Types stop at 4, and an absent attribute
	// must be exactly 0xffff, so 7 << 3 is refused too.
	const Case cases[] = {
	    {"as made", [](bgfx::VertexLayout &) {}, true},
	    {"an attribute ending at the stride", [](bgfx::VertexLayout &l) { l.m_offset[Attrib::Position] = 8; }, true},
	    {"stride 0", [](bgfx::VertexLayout &l) { l.m_stride = 0; }, false},
	    {"type 5", [](bgfx::VertexLayout &l) { l.m_attributes[Attrib::Position] = 5 << 3 | 2; }, false},
	    {"type 7 on an absent attribute", [](bgfx::VertexLayout &l) { l.m_attributes[Attrib::Normal] = 7 << 3; },
	     false},
	    {"an unknown bit", [](bgfx::VertexLayout &l) { l.m_attributes[Attrib::Position] |= 1 << 2; }, false},
	    {"a high bit", [](bgfx::VertexLayout &l) { l.m_attributes[Attrib::TexCoord0] |= 1 << 12; }, false},
	    {"offset past the stride", [](bgfx::VertexLayout &l) { l.m_offset[Attrib::TexCoord0] = 13; }, false},
	    {"offset far past", [](bgfx::VertexLayout &l) { l.m_offset[Attrib::Position] = 0xfff0; }, false},
	    {"count grown past the stride", [](bgfx::VertexLayout &l) { l.m_attributes[Attrib::TexCoord0] |= 3; }, false},
	    {"stride shrunk", [](bgfx::VertexLayout &l) { l.m_stride = 19; }, false},
	};
	const float vertices[10] = {};
	for (const Case &c : cases) {
		bgfx::VertexLayout layout = good;
		c.damage(layout);
		// Read anew for each case, so the comparison does not depend on when destroy() gives back
		// an earlier slot.
		const uint32_t before = qv::kit::GetLiveCounts().vertex_buffers;
		// Capture surrounds just the creation, and must be ended before the next round starts
		// another.
		testing::internal::CaptureStderr();
		const bgfx::VertexBufferHandle vb = bgfx::createVertexBuffer(bgfx::copy(vertices, sizeof vertices), layout);
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(bgfx::isValid(vb), c.accepted) << c.what;
		EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, before + (c.accepted ? 1 : 0)) << c.what;
		EXPECT_EQ(err.find("createVertexBuffer: refused") != std::string::npos, !c.accepted) << c.what << ": " << err;
		bgfx::destroy(vb);
	}
	// Memory blocks are counted only after a frame has run, with both accepted and refused cases
	// behind it.
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 0u) << "refused memory is released as any handed memory";
}
