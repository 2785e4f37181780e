// Fonts and text as scripts reach them: DejaVu Sans loaded by a script, DrawText's forms against the engine's own
// call on the Noop recorder, and the measures.
#include "engine/render/font.h"
#include "foundation/log.h"
#include "render_scripts.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The render state the first three script draws must carry, as they pass none; the draw that
// passes its own state must differ from it.
constexpr uint64_t DefaultState = 0x010000500000001F;
const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// SetUp leaves the globals font, prg and m for the tests' scripts. The order matters: the base
// fixture and the Noop renderer come up first, and path and shaders are set before the script that
// reads them.
struct TextScripts : RenderScripts {
	void SetUp() override {
		RenderScripts::SetUp();
		StartNoop();
		lua.set("shaders", QV_RENDER_TEST_SHADERS);
		lua.set("path", kDejaVu);
		expect({{"font = qv.LoadFontFromFile(path) prg = qv.LoadProgramFromFile(shaders .. '/textured') "
		         "m = qv.TransformationMat4(qv.Vec3(10, 20, 0), qv.Vec3(0, 0, 0))",
		         ""}});
	}
	qv::Font *font(const char *name) { return global<qv::Font>(name, gen_check_Font, gen_to_c_Font); }
	// Copies the handle out through the pointer the conversion stores in p. The pop drops only the
	// stack's reference; the global prg still holds the value.
	bgfx::ProgramHandle program() {
		lua_getglobal(lua.L, "prg");
		void *p = nullptr;
		gen_to_c_ProgramHandle(lua.L, -1, &p);
		lua_pop(lua.L, 1);
		return *static_cast<bgfx::ProgramHandle *>(p);
	}
};

TEST_F(TextScripts, FontsLoadWithTheEnginesDefaults) {
	const qv::Font *f = font("font");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->glyphs.size(), std::strlen(qv::kDefaultFontGlyphs));
	EXPECT_EQ(f->resolution, 1024);
	EXPECT_EQ(f->pages.size(), 1u);
	// The script gave only a path, so the engine call spells out size 16, resolution 1024 and
	// padding 1; matching metrics show the binding fills in the same values.
	const qv::Font engine = qv::LoadFontFromFile(kDejaVu, 16, 1024, 1);
	EXPECT_EQ(f->line_height, engine.line_height) << "size 16";
	ASSERT_EQ(f->glyphs.count('A'), 1u);
	EXPECT_EQ(f->glyphs.at('A').x0, engine.glyphs.at('A').x0) << "padding 1";

	// Drops what was logged earlier, so the checks below count only the messages of the next two
	// loads.
	log.lines.clear();
	expect({{"none = qv.LoadFontFromFile(path, 16, 256, 1, '') "
	         "missing = qv.LoadFontFromFile('missing') return getmetatable(missing).__name",
	         "Font"}});
	EXPECT_TRUE(font("none")->glyphs.empty()) << "an empty set is no default set";
	EXPECT_EQ(logged(qv::LL_Error).size() + logged(qv::LL_Warning).size(), 1u);
	// Gathers messages of every level, so the comparison also fails on an extra line that is
	// neither error nor warning.
	const std::vector<std::string> lines = [&] {
		std::vector<std::string> all;
		for (const LogLine &line : log.lines)
			all.push_back(line.msg);
		return all;
	}();
	EXPECT_EQ(lines, std::vector<std::string>{"Failed to open 'missing'"});

	expect({{"qv.DrawText(0, none, 'AV', prg, 's_texture', 0, m) qv.Frame()", ""}});
	EXPECT_TRUE(last().draws.empty());
}

TEST_F(TextScripts, DrawTextFormsPassTheEnginesDefaults) {
	// No qv.Frame() here: the four script draws must share a frame with the three engine draws
	// below, giving indices 0 to 3 and 4 to 6.
	expect({{"qv.DrawText(0, font, 'AV', prg, 's_texture', 0, m) "
	         "qv.DrawText(0, font, 'AV', prg, 's_texture', 0, m, qv.Vec3(3, 4, 0)) "
	         "qv.DrawText(0, font, 'AV', prg, 's_texture', 0, m, qv.Vec3(3, 4, 0), qv.DTHA_Right, qv.DTVA_Bottom) "
	         "qv.DrawText(0, font, 'AV', prg, 's_texture', 0, m, qv.Vec3(3, 4, 0), qv.DTHA_Right, qv.DTVA_Bottom, "
	         "{}, {}, qv.ComputeRenderState(qv.BM_Alpha), 5)",
	         ""}});
	const qv::Font &f = *font("font");
	const qv::Mat4 m = qv::TransformationMat4({10, 20, 0}, {0, 0, 0});
	const bgfx::ProgramHandle prg = program();
	qv::DrawText(0, f, "AV", prg, "s_texture", 0, m);
	qv::DrawText(0, f, "AV", prg, "s_texture", 0, m, {3, 4, 0});
	qv::DrawText(0, f, "AV", prg, "s_texture", 0, m, {3, 4, 0}, qv::DTHA_Right, qv::DTVA_Bottom);
	expect({{"qv.Frame()", ""}});
	const std::vector<qv::kit::RecordedDraw> &draws = last().draws;
	ASSERT_EQ(draws.size(), 7u);
	// Pairs each script form with the engine call of the same arguments, so i = 2 compares draw 2
	// with draw 6.
	for (int i = 0; i < 3; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(draws[i].stream_bytes, draws[4 + i].stream_bytes);
		EXPECT_EQ(draws[i].transforms, draws[4 + i].transforms);
		EXPECT_EQ(draws[i].state, DefaultState);
		EXPECT_EQ(draws[i].depth, 0u);
	}
	// Without this, the pairs above would still match if both sides ignored pos.
	EXPECT_NE(draws[0].stream_bytes, draws[1].stream_bytes) << "pos moves the text";
	// Draw 3 repeats draw 2's position and alignment and adds only a state and depth 5, so the
	// vertices stay equal.
	EXPECT_EQ(draws[3].stream_bytes, draws[2].stream_bytes);
	EXPECT_EQ(draws[3].depth, 5u);
	EXPECT_NE(draws[3].state, DefaultState);
}

TEST_F(TextScripts, DrawTextArgumentErrors) {
	const std::string head = "qv.DrawText(0, font, 'A', prg, 's', 0, m, qv.Vec3(0, 0, 0)";
	// Nine and eleven arguments are refused because the two alignments go together, as do the two
	// uniform lists. A plain table as argument 12 passes beside another plain table, but not
	// beside a UniformSetValueList.
	expect({{"qv.DrawText(0, font, 'A', prg, 's', 0, m, qv.Vec3(0, 0, 0), 0)",
	         "error: incorrect number of arguments to function DrawText"},
	        {"qv.DrawText(0, font, 'A', prg, 's', 0, m, qv.Vec3(0, 0, 0), 0, 0, {})",
	         "error: incorrect number of arguments to function DrawText"},
	        {"qv.DrawText('x', font, 'A', prg, 's', 0, m, qv.Vec3(0, 0, 0), 0, 0, {}, {})",
	         "error: incorrect type for argument 1 to function DrawText, expected uint16_t view_id or uint16_t view_id"},
	        {"qv.DrawText(0, font, 'A', prg, 's', 0, m, qv.Vec3(0, 0, 0), 0, 0, qv.UniformSetValueList(), {})",
	         "error: incorrect type for argument 12 to function DrawText, expected UniformSetTextureList textures"},
	        {"qv.DrawText(0, font, 'A', prg, 's', 0, m, qv.Vec3(0, 0, 0), 0, 0, {}, {}, 0)",
	         "error: incorrect type for argument 13 to function DrawText, expected RenderState state"},
	        {"qv.Frame()", ""}});
	// The frame is closed after the failed calls, so an empty list shows that none of them
	// submitted a draw before raising its error.
	EXPECT_TRUE(last().draws.empty());
}

TEST_F(TextScripts, MeasuresDefaultToTheOrigin) {
	// An x of 5 shifts the left edge by exactly 5. A trailing newline counts as a full line,
	// doubling the height, and the check above zero rules out 0 == 2 * 0.
	expect({{"a, b = qv.ComputeTextRect(font, 'A'), qv.ComputeTextRect(font, 'A', 0, 0) "
	         "c = qv.ComputeTextRect(font, 'A', 5, 0) "
	         "return a.sx == b.sx and a.ex == b.ex and a.sy == b.sy and a.ey == b.ey, c.sx - a.sx",
	         "true, 5.0"},
	        {"return qv.ComputeTextHeight(font, 'A\\n') == 2 * qv.ComputeTextHeight(font, 'A'), "
	         "qv.ComputeTextHeight(font, 'A') > 0",
	         "true, true"}});
}

} // namespace
