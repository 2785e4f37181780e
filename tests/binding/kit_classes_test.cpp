// The kit's own types as scripts see them: vertex layouts built by chained calls and the engine's presets,
// texture descriptions, and the frame-buffer and program handles that scripts only hand back.
#include "binding/bind_Lua.h"
#include "engine/render/frame_buffer.h"
#include "engine/render/model.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// The bytes of a layout that hold its content: the kit's record without the padding at its end.
bool SameLayout(const bgfx::VertexLayout &a, const bgfx::VertexLayout &b) {
	// The count runs from the start of the object to the end of m_attributes, so stride and
	// offsets are compared as well. Padding bytes have no defined value, and comparing the whole
	// object could tell two equal layouts apart.
	constexpr size_t content = offsetof(bgfx::VertexLayout, m_attributes) + sizeof a.m_attributes;
	return std::memcmp(&a, &b, content) == 0;
}

// Each test has its own Lua state with the module loaded as qv. The tests check a box from both
// sides: through script results, and through the C++ object inside it.
struct KitClassScripts : ::testing::Test {
	qv_test::LuaState lua;
	void SetUp() override { lua.open("qv", luaopen_quorvel); }
	// The cases share the state and run in order, so later ones use globals such as l and n that
	// earlier ones created.
	void expect(std::initializer_list<qv_test::Case> cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
	// The layout held by the box in the global name.
	const bgfx::VertexLayout *layout(const char *name) {
		// The returned pointer leads into an object that Lua owns. It stays good while something
		// in the state, here the global, still holds the box, so it must not be used after the
		// name is reassigned and garbage is collected.
		lua_getglobal(lua.L, name);
		void *object = nullptr;
		// The type is checked before the conversion; a global of another type, or one that is not
		// set, leaves the pointer null, which callers assert on before using it.
		if (gen_check_VertexLayout(lua.L, -1))
			gen_to_c_VertexLayout(lua.L, -1, &object);
		lua_pop(lua.L, 1);
		return static_cast<const bgfx::VertexLayout *>(object);
	}
};

TEST_F(KitClassScripts, VertexLayoutBuiltByChainedCalls) {
	// Three floats take 12 bytes, which is the offset of the texture coordinate; two more make the
	// stride 20, and four vertices take 80. GetSize works in 32 bits: 2 * 2^31 is 2^32 and wraps
	// to 0. In the argument checks, 1 << 31 is an integer and passes, whereas 2^31 is a float in
	// Lua and is refused, and an explicit nil for a boolean counts as a wrong type, not as an
	// argument left out.
	expect({
	    {"l = qv.VertexLayout() b = l:Begin() a = b:Add(qv.A_Position, 3, qv.AT_Float) "
	     "a:Add(qv.A_TexCoord0, 2, qv.AT_Float):End() "
	     "return l:GetStride(), l:GetOffset(qv.A_TexCoord0), l:Has(qv.A_Position), l:Has(qv.A_Normal), l:GetSize(4)",
	     "20, 12, true, false, 80"},
	    // Every step returns a view of the one layout: equal by identity to each other and to nothing else.
	    {"return b == a, b == l, rawequal(b, a), getmetatable(b).__name, b == qv.VertexLayout()",
	     "true, true, false, VertexLayout, false"},
	    {"return l:Has(18), l:Has(-1), l:GetOffset(99), l:GetOffset(-1)", "false, false, 0, 0"},
	    {"s = qv.VertexLayout() s:Begin():Skip(2):End() return s:GetStride(), s:GetSize(1 << 31), s:GetSize(3)",
	     "2, 0, 6"},
	    {"n = qv.VertexLayout() n:Begin():Add(qv.A_Normal, 4, qv.AT_Uint8, true, true):Skip(1):End() "
	     "return n:GetStride(), n:Has(qv.A_Normal), n:GetOffset(qv.A_Normal)",
	     "5, true, 0"},
	    {"return l:Add(qv.A_Position, 3, qv.AT_Float, nil)",
	     "error: incorrect type for argument 4 to method Add of VertexLayout, expected bool normalized"},
	    {"return l:Add(qv.A_Position, 3, qv.AT_Float, true, 1)",
	     "error: incorrect type for argument 5 to method Add of VertexLayout, expected bool as_int"},
	    {"return l:Add(1.0, 3, qv.AT_Float)",
	     "error: incorrect type for argument 1 to method Add of VertexLayout, expected Attrib attrib"},
	    {"return l:Add(qv.A_Position, '3', qv.AT_Float)",
	     "error: incorrect type for argument 2 to method Add of VertexLayout, expected uint8_t count"},
	    {"return l:Add(qv.A_Position, 3)", "error: incorrect number of arguments to method Add of VertexLayout"},
	    {"return l:Add(qv.A_Position, 3, qv.AT_Float, true, true, 1)",
	     "error: incorrect number of arguments to method Add of VertexLayout"},
	    {"return l.Begin()", "error: incorrect number of arguments to method Begin of VertexLayout"},
	    {"return l:GetSize(2^31)",
	     "error: incorrect type for argument 1 to method GetSize of VertexLayout, expected uint32_t count"},
	    {"return l:Skip(-0.5)", "error: incorrect type for argument 1 to method Skip of VertexLayout, expected uint8_t size"},
	    {"return qv.VertexLayout(1)", "error: incorrect number of arguments to VertexLayout constructor"},
	    {"return l.Begin(qv.Color())", "error: incorrect type for argument 0 to method Begin of VertexLayout, expected VertexLayout"},
	});
	// The chained steps changed the layout in the box, as the kit's own calls build it.
	bgfx::VertexLayout expected;
	// The same steps as the script's, made directly in C++, including end(), so that the two
	// records can be compared byte by byte.
	expected.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
	    .end();
	// The script added the attributes through b and a, not through l, so finding them here shows
	// that the views write to the layout in the box.
	const bgfx::VertexLayout *built = layout("l");
	ASSERT_NE(built, nullptr);
	EXPECT_TRUE(SameLayout(*built, expected));
	// Both booleans reach the kit in their places.
	uint8_t count = 0;
	// The starting values differ from what decode should deliver, so a call that wrote nothing
	// could not pass.
	bgfx::AttribType::Enum type = bgfx::AttribType::Float;
	bool normalized = false, as_int = false;
	ASSERT_NE(layout("n"), nullptr);
	layout("n")->decode(bgfx::Attrib::Normal, count, type, normalized, as_int);
	EXPECT_EQ(count, 4);
	EXPECT_EQ(type, bgfx::AttribType::Uint8);
	EXPECT_TRUE(normalized);
	EXPECT_TRUE(as_int);
	// With both flags true a swap of the two would go unnoticed. One false and one true tells them
	// apart.
	lua.run("n = qv.VertexLayout() n:Begin():Add(qv.A_Normal, 4, qv.AT_Uint8, false, true):End()");
	layout("n")->decode(bgfx::Attrib::Normal, count, type, normalized, as_int);
	EXPECT_FALSE(normalized);
	EXPECT_TRUE(as_int);
	// A view keeps its layout alive: the layout outlives the name that held it.
	EXPECT_EQ(lua.run("l = nil collectgarbage() collectgarbage() return a:GetStride()"), "20");
}

TEST_F(KitClassScripts, PresetLayoutsAreOwnedCopiesOfTheEngines) {
	// Pairs the name a script uses with the engine function of the same name, so each preset is
	// compared with its own source.
	const struct {
		const char *name;
		bgfx::VertexLayout (*preset)();
	} presets[] = {
	    {"VertexLayoutPosFloatNormFloat", qv::VertexLayoutPosFloatNormFloat},
	    {"VertexLayoutPosFloatNormUInt8", qv::VertexLayoutPosFloatNormUInt8},
	    {"VertexLayoutPosFloatColorFloat", qv::VertexLayoutPosFloatColorFloat},
	    {"VertexLayoutPosFloatColorUInt8", qv::VertexLayoutPosFloatColorUInt8},
	    {"VertexLayoutPosFloatTexCoord0UInt8", qv::VertexLayoutPosFloatTexCoord0UInt8},
	    {"VertexLayoutPosFloatNormUInt8TexCoord0UInt8", qv::VertexLayoutPosFloatNormUInt8TexCoord0UInt8},
	};
	for (const auto &p : presets) {
		const std::string call = std::string("qv.") + p.name + "()";
		// The first layout is rebuilt before the second is fetched. If both calls handed out one
		// shared object, the change would show in second. The __gc entry in the metatable shows
		// that the box owns its copy and frees it.
		EXPECT_EQ(lua.run("first = " + call + " first:Begin():Skip(8):End() second = " + call +
		                  " return getmetatable(first).__gc ~= nil, first == second"),
		          "true, false")
		    << p.name;
		const bgfx::VertexLayout engine = p.preset();
		const bgfx::VertexLayout *second = layout("second");
		ASSERT_NE(second, nullptr) << p.name;
		EXPECT_TRUE(SameLayout(*second, engine)) << p.name;
		// Confirms that first really was changed to a bare 8-byte layout; otherwise the comparison
		// of second would prove nothing.
		EXPECT_EQ(layout("first")->getStride(), 8) << p.name;
	}
	EXPECT_EQ(lua.run("return qv.VertexLayoutPosFloatNormFloat(1)"),
	          "error: incorrect number of arguments to function VertexLayoutPosFloatNormFloat");
}

TEST_F(KitClassScripts, TextureInfoMembers) {
	// The values follow the member order: format, storageSize, width, height, depth, numLayers,
	// numMips, bitsPerPixel, cubeMap. Most of them differ, so that a mixed-up member shows.
	bgfx::TextureInfo info{bgfx::TextureFormat::RGBA8, 4096, 32, 16, 1, 2, 6, 32, true};
	// Copy gives the box its own object, independent of the local info; the next call takes the
	// box off the stack and names it.
	gen_from_c_TextureInfo(lua.L, &info, qv::bind::Copy);
	lua_setglobal(lua.L, "info");
	// Whole numbers too large for a member wrap instead of failing: 70000 - 65536 = 4464 in 16
	// bits, 257 - 256 = 1 in 8 bits, and -1 becomes 4294967295 in 32 bits. Values of the wrong
	// type raise an error and leave the member as it was, which the debugger listing confirms with
	// height 16 and bitsPerPixel 32. That listing depends on the writes made by the cases before
	// it.
	expect({
	    {"return info.format == qv.TF_RGBA8, info.storageSize, info.width, info.height, info.depth, info.numLayers, "
	     "info.numMips, info.bitsPerPixel, info.cubeMap",
	     "true, 4096, 32, 16, 1, 2, 6, 32, true"},
	    {"info.width = 70000 info.numMips = 257 info.storageSize = -1 info.cubeMap = false info.format = qv.TF_R8 "
	     "return info.width, info.numMips, info.storageSize, info.cubeMap, info.format == qv.TF_R8",
	     "4464, 1, 4294967295, false, true"},
	    {"info.cubeMap = 1",
	     "error: incorrect type for argument 1 to set member cubeMap of TextureInfo, expected bool cubeMap"},
	    {"info.height = 2.5",
	     "error: incorrect type for argument 1 to set member height of TextureInfo, expected uint16_t height"},
	    {"info.format = 'x'",
	     "error: incorrect type for argument 1 to set member format of TextureInfo, expected TextureFormat format"},
	    {"info.bitsPerPixel = nil",
	     "error: incorrect type for argument 1 to set member bitsPerPixel of TextureInfo, expected uint8_t "
	     "bitsPerPixel"},
	    {"local d = getmetatable(info).__debugger_extand(info) "
	     "return #d, table.concat(d, ' '), d.format, d.storageSize, d.width, d.height, d.depth, d.numLayers, "
	     "d.numMips, d.bitsPerPixel, d.cubeMap",
	     "9, format storageSize width height depth numLayers numMips bitsPerPixel cubeMap, 29, 4294967295, 4464, 16, "
	     "1, 2, 1, 32, false"},
	    {"return getmetatable(info).__gc ~= nil", "true"},
	});
	EXPECT_EQ(info.width, 32) << "the box holds a copy";
}

TEST_F(KitClassScripts, HandlesAreOpaqueValues) {
	// The index is an arbitrary number with no real program behind it. That does no harm here,
	// because the box has no __gc and so nothing tries to destroy the program.
	bgfx::ProgramHandle program = {7};
	gen_from_c_ProgramHandle(lua.L, &program, qv::bind::Copy);
	lua_setglobal(lua.L, "program");
	// Scripts can pass handles on but not look inside: reading idx gives nil, and writing it
	// raises no error and changes nothing they can see. None of the three types can be constructed
	// from a script; their names are plain tables, so calling one fails.
	expect({
	    // One object behind every read of the variable: the boxes are equal by identity, and own nothing.
	    {"local a, b = qv.InvalidFrameBufferHandle, qv.InvalidFrameBufferHandle "
	     "return a == b, rawequal(a, b), getmetatable(a).__name, getmetatable(a).__gc",
	     "true, false, FrameBufferHandle, nil"},
	    {"return getmetatable(program).__name, getmetatable(program).__gc, program.idx", "ProgramHandle, nil, nil"},
	    {"qv.InvalidFrameBufferHandle.idx = 1 return qv.InvalidFrameBufferHandle.idx", "nil"},
	    {"return qv.FrameBufferHandle()", "error: attempt to call a table value (field 'FrameBufferHandle')"},
	    {"return qv.ProgramHandle()", "error: attempt to call a table value (field 'ProgramHandle')"},
	    {"return qv.TextureInfo()", "error: attempt to call a table value (field 'TextureInfo')"},
	});
	lua_getglobal(lua.L, "qv");
	lua_getfield(lua.L, -1, "InvalidFrameBufferHandle");
	void *object = nullptr;
	gen_to_c_FrameBufferHandle(lua.L, -1, &object);
	// Compares addresses, not contents: the box refers to the engine's own variable instead of a
	// copy, which is also why two separate reads compare equal above.
	EXPECT_EQ(object, &qv::InvalidFrameBufferHandle);
	// Two values are on the stack, the module table and the handle's box.
	lua_pop(lua.L, 2);
}

} // namespace
