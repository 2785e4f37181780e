// The colour functions, pictures made from raw addresses and picture files, as scripts call them.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "binding/bind_Lua.h"
#include "engine/render/picture_file.h"
#include "foundation/math/color.h"
#include "lua_harness.h"
#include "support/process.h"

using namespace qv_test;

namespace {

// Each test gets a fresh Lua state with the module as qv and three text helpers. Results are
// compared mostly as text, which lets one case check several values at once; ColorOf and
// ExpectSame are there for results that must equal the engine's float for float.
struct ScriptPictures : ::testing::Test {
	LuaState lua;
	void SetUp() override {
		// The helpers look up qv when they are called, not when they are defined. Nine significant
		// digits tell any two floats apart, so 0.2 shows as 0.200000003. Packed pixels have red in
		// the lowest byte, so the hex text reads alpha, blue, green, red: opaque red is ff0000ff
		// and opaque green ff00ff00.
		lua.open("qv", luaopen_quorvel);
		// Colours as text, and a picture as "<width>x<height>/<format>" and its pixels packed, row by row.
		lua.run(R"(
			function show(c) return ('(%.9g, %.9g, %.9g, %.9g)'):format(c.r, c.g, c.b, c.a) end
			function hex(v) return ('%08x'):format(v) end
			function pixels(q)
				local out = {q:GetWidth() .. 'x' .. q:GetHeight() .. '/' .. q:GetFormat()}
				for y = 0, q:GetHeight() - 1 do for x = 0, q:GetWidth() - 1 do out[#out + 1] = hex(qv.ColorToRGBA32(q:GetPixelRGBA(x, y))) end end
				return table.concat(out, ' ')
			end
		)");
	}
	// Chunks and what they give; texts built per function name.
	void Expect(const std::vector<std::pair<std::string, std::string>> &cases) {
		// The chunks run in order on one state, so a global set by one case can be used by a later
		// one. Results are joined with a comma and a space, and a chunk that fails gives "error: "
		// and its message.
		for (const auto &[chunk, expected] : cases)
			EXPECT_EQ(lua.run(chunk), expected) << chunk;
	}
	// The Color a chunk returns, read from its box.
	qv::Color ColorOf(const std::string &chunk) {
		// This value is what comes back when the chunk fails or returns something else. None of
		// the expected colours equals it, so the comparison that follows fails as well.
		qv::Color c(-7.f, -7.f, -7.f, -7.f);
		// On failure luaL_dostring leaves the error message on top of the stack, where the next
		// line reads it.
		if (luaL_dostring(lua.L, chunk.c_str()) != LUA_OK) {
			ADD_FAILURE() << chunk << ": " << lua_tostring(lua.L, -1);
		} else if (!gen_check_Color(lua.L, -1)) {
			ADD_FAILURE() << chunk << ": no Color";
		} else {
			// The conversion gives a pointer into the userdata, not a colour. It has to be copied
			// while the box is still on the stack, since once the stack is cleared the collector
			// may free it.
			qv::Color *boxed = nullptr;
			gen_to_c_Color(lua.L, -1, &boxed);
			c = *boxed;
		}
		// A chunk may return any number of values, so the whole stack is dropped, not just one
		// entry.
		lua_settop(lua.L, 0);
		return c;
	}
};

// The comparison is exact on purpose: script and engine are given the same floats and should run
// the same function, so a tolerance would hide a wrong conversion of an argument.
void ExpectSame(const qv::Color &got, const qv::Color &engine, const std::string &chunk) {
	EXPECT_TRUE(got.r == engine.r && got.g == engine.g && got.b == engine.b && got.a == engine.a)
	    << chunk << ": (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << ") against (" << engine.r
	    << ", " << engine.g << ", " << engine.b << ", " << engine.a << ")";
}

} // namespace

// This goes from literal texts to comparisons with direct engine calls, then to the refusals. The
// texts fix the packing and the limits, which a comparison with the engine alone would let change
// unnoticed on both sides.
TEST_F(ScriptPictures, ColourFunctionsPackClampAndConvertAsTheEngineDoes) {
	// ColorI divides by 255 without clamping, so 510 gives 2 and -255 gives -1. The packers from
	// bytes keep the low eight bits: 256 becomes 00 and -1 becomes ff. Packing a Color clamps
	// instead, so 2 becomes ff and -1 becomes 00, while 0.5 is 127.5, cut to 7f. An integer wider
	// than 32 bits keeps its low half: 0x1000000ff reads as 0x000000ff, red with alpha 0.
	Expect({
	    {"return show(qv.ColorI(255, 0, 0)), show(qv.ColorI(510, 0, 0, 0)), show(qv.ColorI(-255, 51, 0, 255))",
	     "(1, 0, 0, 1), (2, 0, 0, 0), (-1, 0.200000003, 0, 1)"},
	    {"return qv.ColorI(255, 0, 0).a == 1.0", "true"},
	    {"return hex(qv.RGBA32(1, 2, 3)), hex(qv.RGBA32(256, 0, 0, 0)), hex(qv.RGBA32(-1, 0, 0, 1))",
	     "ff030201, 00000000, 010000ff"},
	    {"return hex(qv.ARGB32(1, 2, 3)), hex(qv.ARGB32(1, 2, 3, 4))", "010203ff, 01020304"},
	    {"return hex(qv.ColorToRGBA32(qv.Color(2, -1, 0.5, 1))), hex(qv.ColorToABGR32(qv.Color(2, -1, 0.5, 1)))",
	     "ff7f00ff, ff007fff"},
	    {"return show(qv.ColorFromRGBA32(-1)), show(qv.ColorFromRGBA32(0x1000000ff)), show(qv.ColorFromABGR32(0xff000033))",
	     "(1, 1, 1, 1), (1, 0, 0, 0), (1, 0, 0, 0.200000003)"},
	    {"return hex(qv.ARGB32ToRGBA32(0x11223344)), hex(qv.ARGB32ToRGBA32(qv.ARGB32(1, 2, 3, 4)))", "44332211, 04030201"},
	    {"return show(qv.ToHLS(qv.Color.Red)), show(qv.FromHLS(qv.ToHLS(qv.Color.Red)))", "(0, 0.5, 1, 1), (1, 0, 0, 1)"},
	    {"return qv.ColorToGrayscale(qv.Color.White), qv.ColorToGrayscale(qv.Color())", "1.0, 0.0"},
	    {"return math.type(qv.RGBA32(255, 255, 255)), qv.RGBA32(255, 255, 255)", "integer, 4294967295"},
	    // A result is a box of its own: changing it leaves the argument alone.
	    {"local c = qv.Color(0.5, 0.5, 0.5) local d = qv.ChromaScale(c, 1) d.r = 0 return c.r, rawequal(c, d)", "0.5, false"},
	});

	// The two colours named c must hold the same floats. The script's doubles are narrowed when
	// the box is made and give what the f literals give.
	const qv::Color c(0.8f, 0.3f, 0.1f, 0.6f);
	lua.run("c = qv.Color(0.8, 0.3, 0.1, 0.6)");
	// The engine's side of each pair is computed as the table is built. The text '2' for a
	// saturation checks that a float parameter also takes a numeric string.
	const struct {
		const char *chunk;
		qv::Color engine;
	} against[] = {
	    {"return qv.ChromaScale(c, 1.5)", qv::ChromaScale(c, 1.5f)},
	    {"return qv.AlphaScale(c, 0.5)", qv::AlphaScale(c, 0.5f)},
	    {"return qv.SetSaturation(c, 0.25)", qv::SetSaturation(c, 0.25f)},
	    {"return qv.SetSaturation(c, '2')", qv::SetSaturation(c, 2.f)},
	    {"return qv.ToHLS(c)", qv::ToHLS(c)},
	    {"return qv.FromHLS(qv.Color(200, 0.4, 0.7, 0.5))", qv::FromHLS(qv::Color(200.f, 0.4f, 0.7f, 0.5f))},
	    {"return qv.ColorFromVector3(qv.Vec3(0.1, 2, -3))", qv::ColorFromVector3(qv::Vec3(0.1f, 2.f, -3.f))},
	    {"return qv.ColorFromVector4(qv.Vec4(0.1, 2, -3, 0.7))", qv::ColorFromVector4(qv::Vec4(0.1f, 2.f, -3.f, 0.7f))},
	    {"return qv.ColorFromABGR32(0x12345678)", qv::ColorFromABGR32(0x12345678u)},
	    {"return qv.ColorFromRGBA32(0x12345678)", qv::ColorFromRGBA32(0x12345678u)},
	    {"return qv.ColorI(12, 34, 56, 78)", qv::ColorI(12, 34, 56, 78)},
	};
	for (const auto &a : against)
		ExpectSame(ColorOf(a.chunk), a.engine, a.chunk);
	// The engine's grey value goes in as a Lua number, so the equality is tested on the full value
	// rather than on printed digits.
	lua_pushnumber(lua.L, qv::ColorToGrayscale(c));
	lua_setglobal(lua.L, "grey");
	// Packed colours come back as integers and print in decimal, which is what std::to_string
	// gives for the unsigned values.
	EXPECT_EQ(lua.run("return qv.ColorToABGR32(c), qv.ColorToRGBA32(c), qv.ARGB32ToRGBA32(0x12345678), qv.ColorToGrayscale(c) == grey"),
	          std::to_string(qv::ColorToABGR32(c)) + ", " + std::to_string(qv::ColorToRGBA32(c)) + ", " +
	              std::to_string(qv::ARGB32ToRGBA32(0x12345678u)) + ", true");

	// Integer parameters are stricter than float ones: 4.0 is refused although it is whole, and so
	// is the text '1'. An explicit nil counts as an argument, so ColorI(1, 2, 3, nil) is a type
	// error and does not get the default alpha. Vec3, Vec4 and Color do not stand in for one
	// another.
	Expect({
	    {"return qv.ColorFromRGBA32(1.5)", "error: incorrect type for argument 1 to function ColorFromRGBA32, expected uint32_t rgba32"},
	    {"return qv.ColorFromABGR32('1')", "error: incorrect type for argument 1 to function ColorFromABGR32, expected uint32_t rgba32"},
	    {"return qv.RGBA32(1, 2)", "error: incorrect number of arguments to function RGBA32"},
	    {"return qv.ARGB32(1, 2, 3, 4.0)", "error: incorrect type for argument 4 to function ARGB32, expected uint8_t a"},
	    {"return qv.ColorI(1, 2, 3, nil)", "error: incorrect type for argument 4 to function ColorI, expected int a"},
	    {"return qv.ColorI(1, 2)", "error: incorrect number of arguments to function ColorI"},
	    {"return qv.ChromaScale(qv.Vec4(), 1)", "error: incorrect type for argument 1 to function ChromaScale, expected Color color"},
	    {"return qv.SetSaturation(qv.Color(), 'x')", "error: incorrect type for argument 2 to function SetSaturation, expected float saturation"},
	    {"return qv.ColorFromVector3(qv.Vec4())", "error: incorrect type for argument 1 to function ColorFromVector3, expected Vec3 v"},
	    {"return qv.ColorFromVector4(qv.Vec3())", "error: incorrect type for argument 1 to function ColorFromVector4, expected Vec4 v"},
	    {"return qv.ARGB32ToRGBA32()", "error: incorrect number of arguments to function ARGB32ToRGBA32"},
	});
}

// The cases build on each other: a, b and c are copies of p made before its first pixel turns
// yellow, and c later restores p. Reading p as RGB24 takes its bytes three at a time: yellow ff ff
// 00 ff and green 00 ff 00 ff begin with ff ff 00, then ff 00 ff, shown as 0000ffff and 00ff00ff
// with alpha 0. The last case copies p's first row onto p itself, so source and target overlap.
TEST_F(ScriptPictures, PixelsAtAScriptsAddressAreCopiedAtTheCall) {
	// ipairs counts from 1, so i - 1 is the pixel's index: the fifth colour, black, goes to column
	// 1 of row 1. The text is kept in original because p itself changes later.
	lua.run(R"(
		p = qv.Picture(3, 2, qv.PF_RGBA32)
		local colours = {qv.Color.Red, qv.Color.Green, qv.Color.Blue, qv.Color.White, qv.Color.Black, qv.Color(0.2, 0.4, 0.6, 0.8)}
		for i, c in ipairs(colours) do p:SetPixelRGBA((i - 1) % 3, (i - 1) // 3, c) end
		original = pixels(p)
	)");
	// Later cases compare with original, so it is checked first. The last colour shows the
	// packing: 0.2, 0.4, 0.6 and 0.8 are 51, 102, 153 and 204, or 33, 66, 99 and cc, read from the
	// right.
	ASSERT_EQ(lua.run("return original"), "3x2/2 ff0000ff ff00ff00 ffff0000 ffffffff ff000000 cc996633");

	// Each gives pixels of its own, which later writes to p do not reach.
	Expect({
	    {"a = qv.Picture() a:CopyData(p:GetData(), 3, 2, qv.PF_RGBA32)"
	     " b = qv.Picture(1, 1, qv.PF_RGB24) b:SetData(p:GetData(), 3, 2, qv.PF_RGBA32)"
	     " c = qv.Picture(p:GetData(), 3, 2, qv.PF_RGBA32)"
	     " p:SetPixelRGBA(0, 0, qv.Color.Yellow)"
	     " return pixels(a) == original, pixels(b) == original, pixels(c) == original, pixels(p) ~= original",
	     "true, true, true, true"},
	    {"return a:GetData() ~= p:GetData(), b:GetData() ~= p:GetData(), c:GetData() ~= p:GetData()", "true, true, true"},
	    // A copy of such a picture is deep.
	    {"local d = qv.Picture(b) b:SetPixelRGBA(1, 0, qv.Color.Yellow) return d:GetData() ~= b:GetData(), pixels(d) == original",
	     "true, true"},
	    // A part of p, read as another format: the bytes as they are.
	    {"local e = qv.Picture(p:GetData(), 2, 1, qv.PF_RGB24) return pixels(e)", "2x1/1 0000ffff 00ff00ff"},
	    // And from within the picture's own buffer.
	    {"p:CopyData(c:GetData(), 3, 2, qv.PF_RGBA32) return pixels(p) == original", "true"},
	    {"p:CopyData(p:GetData(), 3, 1, qv.PF_RGBA32) return pixels(p)", "3x1/2 ff0000ff ff00ff00 ffff0000"},
	});

	// Unreadable memory: a freed page, a range that runs into a sealed page, small and negative integers, 0.
	const long page = sysconf(_SC_PAGESIZE);
	// One mapping of three pages makes them neighbours. The first stays readable, the second is
	// sealed and the third is given back, so an address near a boundary has a known neighbour on
	// the other side.
	auto *pages = static_cast<char *>(mmap(nullptr, size_t(3 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(pages, MAP_FAILED);
	// With the second page sealed, a read that runs past the first page faults, so the binding has
	// to find out that the range is unreadable before or while it copies.
	ASSERT_EQ(mprotect(pages + page, size_t(page), PROT_NONE), 0);
	ASSERT_EQ(munmap(pages + 2 * page, size_t(page)), 0);
	lua.set_address("edge", pages + page - 8); // two RGBA32 pixels readable, the third not
	lua.set_address("freed", pages + 2 * page);
	// Each entry is Lua source, not a number: load('return ' .. address)() turns "-8" into an
	// integer and "edge" into the value of that global.
	for (const char *address : {"0", "16", "-8", "edge", "freed"}) {
		SCOPED_TRACE(address);
		lua.set("address", address);
		// Three RGBA32 pixels are 12 bytes, four more than edge has readable; 1 x 3 in RGB24 is 9
		// bytes, one more. A constructor that cannot read gives an empty picture that still has
		// the requested format. SetData and CopyData leave the target alone, down to its buffer
		// address. These cases need the global a from the copies above.
		Expect({
		    {"local q = qv.Picture(load('return ' .. address)(), 3, 1, qv.PF_RGBA32)"
		     " return q:GetWidth(), q:GetHeight(), q:GetFormat(), q:GetData()",
		     "0, 0, 2, 0"},
		    {"local before, data = pixels(a), a:GetData()"
		     " a:SetData(load('return ' .. address)(), 3, 1, qv.PF_RGBA32) local set = pixels(a) == before and a:GetData() == data"
		     " a:CopyData(load('return ' .. address)(), 1, 3, qv.PF_RGB24) local copied = pixels(a) == before and a:GetData() == data"
		     " return set, copied",
		     "true, true"},
		    // Zero bytes read nothing: the size is taken whatever the address.
		    {"local q = qv.Picture(1, 1, 2) q:CopyData(load('return ' .. address)(), 0, 5, qv.PF_RGB24)"
		     " local r = qv.Picture(load('return ' .. address)(), 4, 0, qv.PF_RGBA32F)"
		     " return pixels(q), pixels(r)",
		     "0x5/1, 4x0/3"},
		});
	}
	// The same address works when two pixels, 8 bytes, end exactly at the page boundary. So it was
	// the length that failed before, not the address.
	Expect({{"local q = qv.Picture(edge, 2, 1, qv.PF_RGBA32) return q:GetWidth(), q:GetData() ~= edge", "2, true"}});
	// The third page was unmapped during the setup, so only the first two are left to release.
	munmap(pages, size_t(2 * page));
}

// The test writes its fixtures, reads them through each loader, then writes through each saver and
// reads the result back. The temporary folder is local to the test, so fixtures and output share
// it.
TEST_F(ScriptPictures, PictureFilesAreReadWhateverTheirNameAndWrittenWhenThereIsSomethingToWrite) {
	TempDir dir;
	const std::string folder = dir.path.string();
	lua.set("dir", folder);
	// Fixtures written by the engine's own savers: a 2 x 2 PNG and TGA, and a text file.
	qv::Picture picture(2, 2, qv::PF_RGBA32);
	// The last colour is partly transparent, so a file format or loader that dropped alpha would
	// show.
	const qv::Color colours[4] = {qv::Color::Red, qv::Color::Green, qv::Color::Blue, qv::Color(1.f, 1.f, 1.f, 0.2f)};
	for (int i = 0; i < 4; ++i)
		qv::SetPixelRGBA(picture, uint16_t(i % 2), uint16_t(i / 2), colours[i]);
	// The loader cases depend on these files, so a failed save ends the test here.
	ASSERT_TRUE(qv::SavePNG(picture, (dir.path / "four.png").c_str()));
	ASSERT_TRUE(qv::SaveTGA(picture, (dir.path / "four.tga").c_str()));
	write_text(dir.path / "notes.txt", "not a picture\n");
	// An alpha of 0.2 is stored as 51, hex 33, at the front of the fourth pixel.
	const std::string four = "2x2/2 ff0000ff ff00ff00 ffff0000 33ffffff";

	// Each loader gets the PNG and the TGA alike, so the content of the file decides and not the
	// name of the function.
	for (const char *loader : {"LoadJPG", "LoadPNG", "LoadGIF", "LoadPSD", "LoadTGA", "LoadBMP", "LoadPicture"}) {
		SCOPED_TRACE(loader);
		lua.set("loader", loader);
		// A successful load replaces the size and format too: a 1 x 1 RGB24 picture becomes 2 x 2
		// RGBA32. Text, a missing file and a folder each give false and leave the pixels and the
		// buffer address as they were. The red pixel reads 000000ff because RGB24 has no alpha.
		Expect({
		    {"local p = qv.Picture() return qv[loader](p, dir .. '/four.png'), pixels(p)", "true, " + four},
		    {"local p = qv.Picture(1, 1, qv.PF_RGB24) return qv[loader](p, dir .. '/four.tga'), pixels(p)", "true, " + four},
		    {"local p = qv.Picture(1, 1, qv.PF_RGB24) p:SetPixelRGBA(0, 0, qv.Color.Red) local data = p:GetData()"
		     " return qv[loader](p, dir .. '/notes.txt'), qv[loader](p, dir .. '/missing.png'), qv[loader](p, dir), pixels(p),"
		     " p:GetData() == data",
		     "false, false, false, 1x1/1 000000ff, true"},
		    {"return qv[loader](qv.Picture(), {})",
		     std::string("error: incorrect type for argument 2 to function ") + loader + ", expected const_char_ptr path"},
		    {"return qv[loader](dir .. '/four.png', dir .. '/four.png')",
		     std::string("error: incorrect type for argument 1 to function ") + loader + ", expected Picture pict"},
		    {"return qv[loader](qv.Picture())", std::string("error: incorrect number of arguments to function ") + loader},
		});
	}

	// Saving: nothing is written for an empty picture or a folder that is not there; a path may be a number.
	for (const char *saver : {"SavePNG", "SaveTGA", "SaveBMP"}) {
		SCOPED_TRACE(saver);
		lua.set("saver", saver);
		// The output file is named after the saver and has no extension, so LoadPicture has to
		// recognise it by its content. The six pixels all differ, for example (200, 55, 7) for the
		// last, so swapped rows or channels would show. The compared text starts with size and
		// format, which therefore have to survive as well.
		Expect({
		    {"return qv[saver](qv.Picture(), dir .. '/empty'), qv[saver](qv.Picture(0, 4, 2), dir .. '/flat'),"
		     " qv[saver](qv.Picture(3, 2, 2), dir .. '/missing/out')",
		     "false, false, false"},
		    {"local p = qv.Picture(3, 2, qv.PF_RGBA32) for i = 0, 5 do p:SetPixelRGBA(i % 3, i // 3, qv.ColorI(i * 40, 255 - i * 40, 7)) end"
		     " local q = qv.Picture() return qv[saver](p, dir .. '/' .. saver), qv.LoadPicture(q, dir .. '/' .. saver), pixels(q) == pixels(p)",
		     "true, true, true"},
		    {"return qv[saver](qv.Picture(1, 1, 2), {})",
		     "error: incorrect type for argument 2 to function " + std::string(saver) + ", expected const_char_ptr path"},
		    {"return qv[saver](1, 'x')",
		     "error: incorrect type for argument 1 to function " + std::string(saver) + ", expected Picture pict"},
		});
		// A result of false does not prove that nothing was written, so the folder is checked too.
		EXPECT_FALSE(std::filesystem::exists(dir.path / "empty"));
		EXPECT_FALSE(std::filesystem::exists(dir.path / "flat"));
	}
	// A number is its text.
	const std::filesystem::path previous = std::filesystem::current_path();
	// The path 17 is relative, so the process moves into the temporary folder for this one call.
	// The check in between is not a fatal one, so the line that moves back is reached even when it
	// fails.
	std::filesystem::current_path(dir.path);
	EXPECT_EQ(lua.run("return qv.SavePNG(qv.Picture(1, 1, 2), 17), qv.LoadPNG(qv.Picture(), 17)"), "true, true");
	std::filesystem::current_path(previous);
	EXPECT_TRUE(std::filesystem::exists(dir.path / "17"));
}
