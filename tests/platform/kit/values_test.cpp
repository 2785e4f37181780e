// The kit's numbers reach scripts unchanged as module constants, so each one is checked here.
#include <bgfx/bgfx.h>
#include <bimg/encode.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

// One checked constant. Both numbers are 64 bits wide so that enumerators and the flags above bit
// 31 fit the same table.
struct Value {
	const char *name;
	uint64_t actual, expected;
};

// Uses EXPECT_EQ so that one wrong constant does not hide those after it. The checks share one
// source line, so the name is what tells a failing entry apart.
void expect_values(std::initializer_list<Value> values) {
	for (const Value &v : values)
		EXPECT_EQ(v.actual, v.expected) << v.name;
}

// The # operator takes the argument as it is written, before macro expansion, so a failure shows
// BGFX_STATE_MSAA and not its number. The explicit casts are needed because braces refuse
// narrowing conversions, such as a signed enumerator that is not a constant fitting the field.
#define QV_VALUE(name, expected)                                                                                       \
	Value { #name, uint64_t(name), uint64_t(expected) }

TEST(KitValues, Enumerations) {
	using namespace bgfx;
	// The numbers are written out and not derived from one another, so inserting an enumerator in
	// the middle shows up as a failure. The Count entries fix the ends: Attrib::Count is 18, one
	// past TexCoord7. Access holds consecutive codes and not bits, so ReadWrite is 2 and not Read
	// | Write.
	expect_values({
	    QV_VALUE(RendererType::Noop, 0),
	    QV_VALUE(RendererType::Direct3D9, 2),
	    QV_VALUE(RendererType::Direct3D11, 3),
	    QV_VALUE(RendererType::Direct3D12, 4),
	    QV_VALUE(RendererType::Gnm, 5),
	    QV_VALUE(RendererType::Metal, 6),
	    QV_VALUE(RendererType::Nvn, 7),
	    QV_VALUE(RendererType::OpenGLES, 8),
	    QV_VALUE(RendererType::OpenGL, 9),
	    QV_VALUE(RendererType::Vulkan, 10),
	    QV_VALUE(RendererType::Count, 12),

	    QV_VALUE(Attrib::Position, 0),
	    QV_VALUE(Attrib::Normal, 1),
	    QV_VALUE(Attrib::Tangent, 2),
	    QV_VALUE(Attrib::Bitangent, 3),
	    QV_VALUE(Attrib::Color0, 4),
	    QV_VALUE(Attrib::Color1, 5),
	    QV_VALUE(Attrib::Color2, 6),
	    QV_VALUE(Attrib::Color3, 7),
	    QV_VALUE(Attrib::Indices, 8),
	    QV_VALUE(Attrib::Weight, 9),
	    QV_VALUE(Attrib::TexCoord0, 10),
	    QV_VALUE(Attrib::TexCoord1, 11),
	    QV_VALUE(Attrib::TexCoord2, 12),
	    QV_VALUE(Attrib::TexCoord3, 13),
	    QV_VALUE(Attrib::TexCoord4, 14),
	    QV_VALUE(Attrib::TexCoord5, 15),
	    QV_VALUE(Attrib::TexCoord6, 16),
	    QV_VALUE(Attrib::TexCoord7, 17),
	    QV_VALUE(Attrib::Count, 18),

	    QV_VALUE(AttribType::Uint8, 0),
	    QV_VALUE(AttribType::Uint10, 1),
	    QV_VALUE(AttribType::Int16, 2),
	    QV_VALUE(AttribType::Half, 3),
	    QV_VALUE(AttribType::Float, 4),

	    QV_VALUE(UniformType::Sampler, 0),
	    QV_VALUE(UniformType::End, 1),
	    QV_VALUE(UniformType::Vec4, 2),
	    QV_VALUE(UniformType::Mat3, 3),
	    QV_VALUE(UniformType::Mat4, 4),

	    QV_VALUE(Access::Read, 0),
	    QV_VALUE(Access::Write, 1),
	    QV_VALUE(Access::ReadWrite, 2),

	    QV_VALUE(ViewMode::Default, 0),
	    QV_VALUE(ViewMode::Sequential, 1),
	    QV_VALUE(ViewMode::DepthAscending, 2),
	    QV_VALUE(ViewMode::DepthDescending, 3),

	    QV_VALUE(BackbufferRatio::Equal, 0),
	    QV_VALUE(BackbufferRatio::Half, 1),
	    QV_VALUE(BackbufferRatio::Quarter, 2),
	    QV_VALUE(BackbufferRatio::Eighth, 3),
	    QV_VALUE(BackbufferRatio::Sixteenth, 4),
	    QV_VALUE(BackbufferRatio::Double, 5),

	    QV_VALUE(bimg::Quality::Highest, 1),
	    QV_VALUE(bimg::Quality::Fastest, 2),
	});
}

// Scripts pass enumerations as integers; every value of a fixed type is one of the enumeration's (outside
// the range of one without, it is undefined), and a 32-bit one keeps records such as TextureInfo as they are.
template <typename E> constexpr bool fixed_32_bit = requires { E{std::underlying_type_t<E>{}}; } && sizeof(E) == 4;

// The requires expression brace-initializes E from a value of its underlying type. The language
// allows that only for an enumeration declared with a fixed type, so one without it yields false
// instead of a compile error. The size test then rejects fixed types of another width, such as
// uint8_t.
TEST(KitValues, EnumerationsHaveAFixed32BitType) {
	EXPECT_TRUE(fixed_32_bit<bgfx::RendererType::Enum>);
	EXPECT_TRUE(fixed_32_bit<bgfx::TextureFormat::Enum>);
	EXPECT_TRUE(fixed_32_bit<bgfx::Attrib::Enum>);
	EXPECT_TRUE(fixed_32_bit<bgfx::AttribType::Enum>);
	EXPECT_TRUE(fixed_32_bit<bgfx::UniformType::Enum>);
	EXPECT_TRUE(fixed_32_bit<bgfx::BackbufferRatio::Enum>);
	EXPECT_TRUE(fixed_32_bit<bgfx::ViewMode::Enum>);
	EXPECT_TRUE(fixed_32_bit<bgfx::Access::Enum>);
	EXPECT_TRUE(fixed_32_bit<bimg::TextureFormat::Enum>);
	EXPECT_TRUE(fixed_32_bit<bimg::Orientation::Enum>);
	EXPECT_TRUE(fixed_32_bit<bimg::Quality::Enum>);
}

// Checks the order of the format list by name first, then pins selected enumerators to numbers. A
// name's position in the table is its expected value: RGBA8 stands at index 59.
TEST(KitValues, TextureFormatsInKitOrder) {
	const char *const names[] = {
	    "BC1",    "BC2",     "BC3",     "BC4",      "BC5",          "BC6H",    "BC7",     "ETC1",     "ETC2",
	    "ETC2A",  "ETC2A1",  "PTC12",   "PTC14",    "PTC12A",       "PTC14A",  "PTC22",   "PTC24",    "ATC",
	    "ATCE",   "ATCI",    "ASTC4x4", "ASTC5x5",  "ASTC6x6",      "ASTC8x5", "ASTC8x6", "ASTC10x5", "Unknown",
	    "R1",     "A8",      "R8",      "R8I",      "R8U",          "R8S",     "R16",     "R16I",     "R16U",
	    "R16F",   "R16S",    "R32I",    "R32U",     "R32F",         "RG8",     "RG8I",    "RG8U",     "RG8S",
	    "RG16",   "RG16I",   "RG16U",   "RG16F",    "RG16S",        "RG32I",   "RG32U",   "RG32F",    "RGB8",
	    "RGB8I",  "RGB8U",   "RGB8S",   "RGB9E5F",  "BGRA8",        "RGBA8",   "RGBA8I",  "RGBA8U",   "RGBA8S",
	    "RGBA16", "RGBA16I", "RGBA16U", "RGBA16F",  "RGBA16S",      "RGBA32I", "RGBA32U", "RGBA32F",  "R5G6B5",
	    "RGBA4",  "RGB5A1",  "RGB10A2", "RG11B10F", "UnknownDepth", "D16",     "D24",     "D24S8",    "D32",
	    "D16F",   "D24F",    "D32F",    "D0S8",
	};
	ASSERT_EQ(sizeof names / sizeof *names, 85u);
	size_t i = 0;
// Expanded once for each format in the list, comparing the stringized name with the table entry
// and moving on. The bound on i keeps a list that has grown from reading past the table; extra
// names are compared with an empty string and fail. A list that has shrunk is caught by the final
// count.
#define QV_KIT_FORMAT_NAME(name)                                                                                       \
	EXPECT_STREQ(#name, i < 85 ? names[i] : "") << "format " << i;                                                     \
	++i;
	QV_KIT_TEXTURE_FORMATS(QV_KIT_FORMAT_NAME)
#undef QV_KIT_FORMAT_NAME
	EXPECT_EQ(i, 85u);

	using bgfx::TextureFormat;
	// The bimg enumeration is separate from the bgfx one, so its entries are checked too: a format
	// number has to mean the same in both.
	expect_values({
	    QV_VALUE(TextureFormat::BC6H, 5),         QV_VALUE(TextureFormat::BC7, 6),
	    QV_VALUE(TextureFormat::Unknown, 26),     QV_VALUE(TextureFormat::A8, 28),
	    QV_VALUE(TextureFormat::R8, 29),          QV_VALUE(TextureFormat::R32F, 40),
	    QV_VALUE(TextureFormat::RG8, 41),         QV_VALUE(TextureFormat::RG32F, 52),
	    QV_VALUE(TextureFormat::RGB8, 53),        QV_VALUE(TextureFormat::BGRA8, 58),
	    QV_VALUE(TextureFormat::RGBA8, 59),       QV_VALUE(TextureFormat::RGBA16F, 66),
	    QV_VALUE(TextureFormat::RGBA32F, 70),     QV_VALUE(TextureFormat::UnknownDepth, 76),
	    QV_VALUE(TextureFormat::D16, 77),         QV_VALUE(TextureFormat::D24, 78),
	    QV_VALUE(TextureFormat::D32, 80),         QV_VALUE(TextureFormat::D0S8, 84),
	    QV_VALUE(TextureFormat::Count, 85),       QV_VALUE(bimg::TextureFormat::BC6H, 5),
	    QV_VALUE(bimg::TextureFormat::BC7, 6),    QV_VALUE(bimg::TextureFormat::RGB8, 53),
	    QV_VALUE(bimg::TextureFormat::RGBA8, 59), QV_VALUE(bimg::TextureFormat::RGBA32F, 70),
	    QV_VALUE(bimg::TextureFormat::Count, 85),
	});
}

TEST(KitValues, RenderState) {
	// The depth test is a 4-bit code at bits 4-7 and not a set of flags: EQUAL is 0x30, the same
	// bits as LESS and LEQUAL together, so it must be compared under its mask. BGFX_STATE_DEFAULT
	// is the sum of the four colour writes 0xF, DEPTH_TEST_LESS 0x10, CULL_CW 0x1000000000,
	// WRITE_Z 0x4000000000 and MSAA.
	expect_values({
	    QV_VALUE(BGFX_STATE_WRITE_R, 0x1),
	    QV_VALUE(BGFX_STATE_WRITE_G, 0x2),
	    QV_VALUE(BGFX_STATE_WRITE_B, 0x4),
	    QV_VALUE(BGFX_STATE_WRITE_A, 0x8),
	    QV_VALUE(BGFX_STATE_WRITE_Z, 0x4000000000),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_LESS, 0x10),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_LEQUAL, 0x20),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_EQUAL, 0x30),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_GEQUAL, 0x40),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_GREATER, 0x50),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_NOTEQUAL, 0x60),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_NEVER, 0x70),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_ALWAYS, 0x80),
	    QV_VALUE(BGFX_STATE_DEPTH_TEST_MASK, 0xF0),
	    QV_VALUE(BGFX_STATE_BLEND_MASK | BGFX_STATE_BLEND_EQUATION_MASK, 0x3FFFFF000),
	    QV_VALUE(BGFX_STATE_CULL_CW, 0x1000000000),
	    QV_VALUE(BGFX_STATE_CULL_CCW, 0x2000000000),
	    QV_VALUE(BGFX_STATE_CULL_MASK, 0x3000000000),
	    QV_VALUE(BGFX_STATE_PT_LINES, 0x0002000000000000),
	    QV_VALUE(BGFX_STATE_PT_MASK, 0x0007000000000000),
	    QV_VALUE(BGFX_STATE_MSAA, 0x0100000000000000),
	    QV_VALUE(BGFX_STATE_DEFAULT, 0x010000500000001F),
	});
	// Factor codes 1..10 at bits 12-15; equation codes 0..4 at bits 28-30.
	const uint64_t factors[] = {BGFX_STATE_BLEND_ZERO,      BGFX_STATE_BLEND_ONE,
	                            BGFX_STATE_BLEND_SRC_COLOR, BGFX_STATE_BLEND_INV_SRC_COLOR,
	                            BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA,
	                            BGFX_STATE_BLEND_DST_ALPHA, BGFX_STATE_BLEND_INV_DST_ALPHA,
	                            BGFX_STATE_BLEND_DST_COLOR, BGFX_STATE_BLEND_INV_DST_COLOR};
	// Factor codes start at 1, hence the index code - 1. BGFX_STATE_BLEND_SRC_ALPHA is code 5, or
	// 0x5000.
	for (uint64_t code = 1; code <= 10; ++code)
		EXPECT_EQ(factors[code - 1], code << 12) << "factor code " << code;
	const uint64_t equations[] = {BGFX_STATE_BLEND_EQUATION_ADD, BGFX_STATE_BLEND_EQUATION_SUB,
	                              BGFX_STATE_BLEND_EQUATION_REVSUB, BGFX_STATE_BLEND_EQUATION_MIN,
	                              BGFX_STATE_BLEND_EQUATION_MAX};
	// Equation codes start at 0, so ADD sets no bits and a state that names no equation adds.
	for (uint64_t code = 0; code < 5; ++code)
		EXPECT_EQ(equations[code], code << 28) << "equation code " << code;

	// The blend patterns and fixed states the engine builds from these bits.
	const uint64_t one = BGFX_STATE_BLEND_ONE, zero = BGFX_STATE_BLEND_ZERO, src_a = BGFX_STATE_BLEND_SRC_ALPHA,
	               inv_src_a = BGFX_STATE_BLEND_INV_SRC_ALPHA, inv_src_c = BGFX_STATE_BLEND_INV_SRC_COLOR,
	               dst_c = BGFX_STATE_BLEND_DST_COLOR, inv_dst_c = BGFX_STATE_BLEND_INV_DST_COLOR;
	// The macro writes the code twice, for colour at bit 28 and for alpha at bit 31. MIN is code
	// 3: 0x30000000 | 0x180000000 = 0x1B0000000.
	const uint64_t min = BGFX_STATE_BLEND_EQUATION(BGFX_STATE_BLEND_EQUATION_MIN),
	               max = BGFX_STATE_BLEND_EQUATION(BGFX_STATE_BLEND_EQUATION_MAX),
	               sub = BGFX_STATE_BLEND_EQUATION(BGFX_STATE_BLEND_EQUATION_SUB);
	const uint64_t rgba = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;
	// A blend function packs four factor codes: colour source at bit 12, colour destination at 16,
	// alpha source at 20 and alpha destination at 24. With src_a as 5 and inv_src_a as 6, the
	// plain form repeats the pair and gives 0x6565000. The separate form keeps 65 for colour and
	// puts 22, one and one, in the alpha half, giving 0x2265000.
	expect_values({
	    QV_VALUE(BGFX_STATE_BLEND_FUNC(one, one), 0x2222000),
	    QV_VALUE(BGFX_STATE_BLEND_FUNC(src_a, inv_src_a), 0x6565000),
	    QV_VALUE(BGFX_STATE_BLEND_FUNC(one, one) | min, 0x1B2222000),
	    QV_VALUE(BGFX_STATE_BLEND_FUNC(one, one) | max, 0x242222000),
	    QV_VALUE(BGFX_STATE_BLEND_FUNC(dst_c, zero), 0x1919000),
	    QV_VALUE(BGFX_STATE_BLEND_FUNC(one, inv_src_c), 0x4242000),
	    QV_VALUE(BGFX_STATE_BLEND_FUNC(dst_c, inv_dst_c) | sub, 0x9A9A9000),
	    QV_VALUE(BGFX_STATE_BLEND_FUNC_SEPARATE(src_a, inv_src_a, one, one), 0x2265000),
	    QV_VALUE(rgba | BGFX_STATE_MSAA, 0x010000000000000F),
	    QV_VALUE(rgba | BGFX_STATE_MSAA | BGFX_STATE_BLEND_FUNC(src_a, inv_src_a), 0x010000000656500F),
	    QV_VALUE(rgba | BGFX_STATE_BLEND_FUNC(one, inv_src_a), 0x626200F),
	});
}

TEST(KitValues, ResetDebugClearBufferAndDiscardFlags) {
	// The reset MSAA values are codes in one field, so X8 is 0x30, the bits of X2 and X4 together.
	// The clear flags are single bits: colour discard n is 0x8 << n, from 0x8 to 0x400, which add
	// up to 0x7f8. Depth 0x800 and stencil 0x1000 complete the full mask 0x1ff8, clear of the
	// three clear bits below it.
	expect_values({
	    QV_VALUE(BGFX_RESET_NONE, 0),
	    QV_VALUE(BGFX_RESET_MSAA_X2, 0x10),
	    QV_VALUE(BGFX_RESET_MSAA_X4, 0x20),
	    QV_VALUE(BGFX_RESET_MSAA_X8, 0x30),
	    QV_VALUE(BGFX_RESET_MSAA_X16, 0x40),
	    QV_VALUE(BGFX_RESET_VSYNC, 0x80),
	    QV_VALUE(BGFX_RESET_MAXANISOTROPY, 0x100),
	    QV_VALUE(BGFX_RESET_CAPTURE, 0x200),
	    QV_VALUE(BGFX_RESET_FLUSH_AFTER_RENDER, 0x2000),
	    QV_VALUE(BGFX_RESET_FLIP_AFTER_RENDER, 0x4000),
	    QV_VALUE(BGFX_RESET_SRGB_BACKBUFFER, 0x8000),
	    QV_VALUE(BGFX_RESET_HDR10, 0x10000),
	    QV_VALUE(BGFX_RESET_HIDPI, 0x20000),
	    QV_VALUE(BGFX_RESET_DEPTH_CLAMP, 0x40000),
	    QV_VALUE(BGFX_RESET_SUSPEND, 0x80000),

	    QV_VALUE(BGFX_DEBUG_WIREFRAME, 1),
	    QV_VALUE(BGFX_DEBUG_IFH, 2),
	    QV_VALUE(BGFX_DEBUG_STATS, 4),
	    QV_VALUE(BGFX_DEBUG_TEXT, 8),
	    QV_VALUE(BGFX_DEBUG_PROFILER, 0x10),

	    QV_VALUE(BGFX_CLEAR_NONE, 0),
	    QV_VALUE(BGFX_CLEAR_COLOR, 1),
	    QV_VALUE(BGFX_CLEAR_DEPTH, 2),
	    QV_VALUE(BGFX_CLEAR_STENCIL, 4),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_0, 0x8),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_1, 0x10),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_2, 0x20),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_3, 0x40),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_4, 0x80),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_5, 0x100),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_6, 0x200),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_7, 0x400),
	    QV_VALUE(BGFX_CLEAR_DISCARD_DEPTH, 0x800),
	    QV_VALUE(BGFX_CLEAR_DISCARD_STENCIL, 0x1000),
	    QV_VALUE(BGFX_CLEAR_DISCARD_COLOR_MASK, 0x7f8),
	    QV_VALUE(BGFX_CLEAR_DISCARD_MASK, 0x1ff8),

	    QV_VALUE(BGFX_BUFFER_NONE, 0),
	    QV_VALUE(BGFX_BUFFER_INDEX32, 0x1000),
	    QV_VALUE(BGFX_DISCARD_ALL, 0xFF),
	});
}

TEST(KitValues, TextureAndSamplerFlags) {
	// Wrapping uses a 2-bit code for each axis, with U at bit 0, V at bit 2 and W at bit 4: mirror
	// is 1, clamp 2 and border 3, so V_BORDER is 3 << 2 = 0xC. The render-target values are codes
	// 1 to 5 at bits 36-38, and the mask also takes in the write-only bit 39. Sampler flags lie
	// far below the texture flags, which lets one 64-bit word carry both.
	expect_values({
	    QV_VALUE(BGFX_SAMPLER_U_MIRROR, 0x1),
	    QV_VALUE(BGFX_SAMPLER_U_CLAMP, 0x2),
	    QV_VALUE(BGFX_SAMPLER_U_BORDER, 0x3),
	    QV_VALUE(BGFX_SAMPLER_V_MIRROR, 0x4),
	    QV_VALUE(BGFX_SAMPLER_V_CLAMP, 0x8),
	    QV_VALUE(BGFX_SAMPLER_V_BORDER, 0xC),
	    QV_VALUE(BGFX_SAMPLER_W_MIRROR, 0x10),
	    QV_VALUE(BGFX_SAMPLER_W_CLAMP, 0x20),
	    QV_VALUE(BGFX_SAMPLER_W_BORDER, 0x30),
	    QV_VALUE(BGFX_SAMPLER_MIN_POINT, 0x40),
	    QV_VALUE(BGFX_SAMPLER_MIN_ANISOTROPIC, 0x80),
	    QV_VALUE(BGFX_SAMPLER_MAG_POINT, 0x100),
	    QV_VALUE(BGFX_SAMPLER_MAG_ANISOTROPIC, 0x200),
	    QV_VALUE(BGFX_SAMPLER_MIP_POINT, 0x400),
	    QV_VALUE(BGFX_SAMPLER_POINT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP, 0x54a),
	    QV_VALUE(BGFX_SAMPLER_COMPARE_LEQUAL, 0x20000),

	    QV_VALUE(BGFX_TEXTURE_RT, 0x1000000000),
	    QV_VALUE(BGFX_TEXTURE_RT_MSAA_X2, 0x2000000000),
	    QV_VALUE(BGFX_TEXTURE_RT_MSAA_X4, 0x3000000000),
	    QV_VALUE(BGFX_TEXTURE_RT_MSAA_X8, 0x4000000000),
	    QV_VALUE(BGFX_TEXTURE_RT_MSAA_X16, 0x5000000000),
	    QV_VALUE(BGFX_TEXTURE_RT_WRITE_ONLY, 0x8000000000),
	    QV_VALUE(BGFX_TEXTURE_RT_MASK, 0xF000000000),
	    QV_VALUE(BGFX_TEXTURE_COMPUTE_WRITE, 0x100000000000),
	    QV_VALUE(BGFX_TEXTURE_SRGB, 0x200000000000),
	    QV_VALUE(BGFX_TEXTURE_BLIT_DST, 0x400000000000),
	    QV_VALUE(BGFX_TEXTURE_READ_BACK, 0x800000000000),
	});
}

// Records scripts and files copy byte for byte.
TEST(KitValues, RecordLayouts) {
	// The size follows from Attrib::Count: two arrays of 18 16-bit entries start at 6 and 42, the
	// second ends at 78, and the 4-byte alignment of the hash pads the record to 80. A new
	// attribute would move m_attributes and change the size.
	EXPECT_EQ(sizeof(bgfx::VertexLayout), 80u);
	EXPECT_EQ(offsetof(bgfx::VertexLayout, m_hash), 0u);
	EXPECT_EQ(offsetof(bgfx::VertexLayout, m_stride), 4u);
	EXPECT_EQ(offsetof(bgfx::VertexLayout, m_offset), 6u);
	EXPECT_EQ(offsetof(bgfx::VertexLayout, m_attributes), 42u);

	// The format comes first and fills 4 bytes, which puts storageSize at 4. A narrower
	// enumeration type would break this layout.
	EXPECT_EQ(sizeof(bgfx::TextureInfo::format), 4u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, storageSize), 4u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, width), 8u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, height), 10u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, depth), 12u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, numLayers), 14u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, numMips), 16u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, bitsPerPixel), 17u);
	EXPECT_EQ(offsetof(bgfx::TextureInfo, cubeMap), 18u);

	// The invalid handle has the 16 bits of its index set, so 0 is an ordinary index and a zeroed
	// handle does not mean none.
	bgfx::ProgramHandle invalid = BGFX_INVALID_HANDLE;
	EXPECT_EQ(invalid.idx, 0xFFFF);
	EXPECT_FALSE(bgfx::isValid(invalid));
	EXPECT_EQ(sizeof(bgfx::TextureHandle), 2u);
}

} // namespace
