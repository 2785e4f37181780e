// Fonts: loading into atlas pages, kerning, measuring, what drawing hands to the kit, refused data under the
// sanitizers, and, on OpenGL, where the ink lands.
#include "render_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/render/font.h"
#include "engine/render/frame_buffer.h"
#include "engine/render/vertices.h"
#include "engine/render/views.h"
#include "foundation/assets.h"
#include "foundation/io.h"
#include "support/font_fixtures.h"
#include "support/memory_file.h"

namespace {

const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Vert {
	float x, y, z, u, v;
};

class FontTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		StartNoop();
		log.lines.clear();
	}

	// The small font from memory.
	qv::Font Small(float size = 16, uint16_t resolution = 128, int padding = 1, const char *glyphs = nullptr,
	               const qv_test::SmallFontOptions &options = {}) {
		small_bytes = qv_test::SmallTrueTypeFont(options);
		qv_test::ServeBytes(small_bytes);
		return qv::LoadFont(qv_test::kServedBytes, qv::g_data_reader, "small", size, resolution, padding, glyphs);
	}

	// The draws DrawText made, in submission order.
	std::vector<qv::kit::RecordedDraw> Drawn() {
		bgfx::frame();
		return last().draws;
	}

	std::vector<uint8_t> small_bytes;
};

bool IsEmpty(const qv::Font &f) {
	return f.pages.empty() && f.glyphs.empty() && f.kerning.empty() && f.resolution == 0 && f.line_height == 0 &&
	       f.scale == 0;
}

// stb_truetype's quad with integer alignment: the top-left corner snapped, the size kept.
struct Quad {
	float x0, y0, x1, y1, s0, t0, s1, t1;
};
Quad QuadAt(const qv::Font &font, uint32_t cp, float pen_x, float pen_y) {
	const qv::Font::Glyph &g = font.glyphs.at(cp);
	const float x = std::floor(pen_x + g.xoff + 0.5f), y = std::floor(pen_y + g.yoff + 0.5f);
	const float r = font.resolution;
	return {x, y, x + g.xoff2 - g.xoff, y + g.yoff2 - g.yoff, g.x0 / r, g.y0 / r, g.x1 / r, g.y1 / r};
}

std::vector<Vert> VerticesOf(const qv::kit::RecordedDraw &d) {
	std::vector<Vert> out(d.stream_bytes.at(0).size() / sizeof(Vert));
	std::memcpy(out.data(), d.stream_bytes[0].data(), out.size() * sizeof(Vert));
	return out;
}

void ExpectQuad(const Vert *v, const Quad &q, float z) {
	const Vert expected[4] = {{q.x0, q.y0, z, q.s0, q.t0},
	                          {q.x0, q.y1, z, q.s0, q.t1},
	                          {q.x1, q.y1, z, q.s1, q.t1},
	                          {q.x1, q.y0, z, q.s1, q.t0}};
	for (int i = 0; i < 4; ++i) {
		SCOPED_TRACE(i);
		EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
		EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
		EXPECT_FLOAT_EQ(v[i].z, expected[i].z);
		EXPECT_FLOAT_EQ(v[i].u, expected[i].u);
		EXPECT_FLOAT_EQ(v[i].v, expected[i].v);
	}
}

TEST_F(FontTest, TheDefaultListPacksOnA8PagesWithKerningFromTheFont) {
	EXPECT_EQ(std::strlen(qv::kDefaultFontGlyphs), 83u);
	const qv::Font font = qv::LoadFontFromFile(kDejaVu);
	EXPECT_TRUE(log.lines.empty());
	ASSERT_EQ(font.glyphs.size(), 83u);
	ASSERT_EQ(font.pages.size(), 1u);
	EXPECT_EQ(font.resolution, 1024);
	EXPECT_GT(font.scale, 0.f);
	EXPECT_EQ(font.line_height, font.scale * 1901.f) << "DejaVu Sans's ascent in font units";
	const std::optional<qv::kit::TextureFacts> page = qv::kit::GetTextureFacts(font.pages[0]);
	ASSERT_TRUE(page.has_value());
	EXPECT_EQ(page->format, bgfx::TextureFormat::A8);
	EXPECT_EQ(page->width, 1024);
	EXPECT_EQ(page->height, 1024);
	EXPECT_EQ(page->mips, 1);
	EXPECT_EQ(page->flags, 0u);
	for (const char c : std::string(qv::kDefaultFontGlyphs))
		EXPECT_EQ(font.glyphs.count(uint32_t(c)), 1u) << c;

	EXPECT_EQ(qv::GetKerning(font, 'A', 'V'), font.scale * -131.f);
	EXPECT_EQ(qv::GetKerning(font, 'A', '#'), 0.f) << "not in the list";
	for (const auto &[first, row] : font.kerning)
		for (const auto &[second, k] : row)
			EXPECT_NE(k, 0.f);

	// The page's pixels reach the kit without a copy and go back with the frame.
	const uint32_t blocks = qv::kit::GetLiveCounts().memory_blocks;
	EXPECT_GE(blocks, 1u);
	bgfx::frame();
	bgfx::frame();
	EXPECT_LT(qv::kit::GetLiveCounts().memory_blocks, blocks);
}

TEST_F(FontTest, GlyphListsPackEachCharacterOnceAndPagesCloseWhereACharacterDoesNotFit) {
	const qv::Font repeated = Small(16, 128, 1, "AVAAV");
	EXPECT_EQ(repeated.glyphs.size(), 2u);
	EXPECT_EQ(repeated.line_height, 0.016f * 800.f);
	EXPECT_EQ(qv::GetKerning(repeated, 'A', 'V'), 0.016f * -80.f);
	EXPECT_EQ(qv::GetKerning(repeated, 'V', 'A'), 0.f);
	// The same kerning from each table and character map form the check knows.
	for (const qv_test::SmallFontOptions &options :
	     {qv_test::SmallFontOptions{false, true, false, false}, qv_test::SmallFontOptions{false, false, true, true}}) {
		const qv::Font font = Small(16, 128, 1, "AVW", options);
		EXPECT_EQ(font.glyphs.size(), 3u);
		EXPECT_EQ(qv::GetKerning(font, 'A', 'V'), 0.016f * -80.f);
		EXPECT_EQ(font.kerning.size(), 1u);
	}

	const qv::Font none = Small(16, 128, 1, "");
	EXPECT_TRUE(none.pages.empty());
	EXPECT_TRUE(none.glyphs.empty());
	EXPECT_EQ(none.resolution, 128);
	qv::DrawText(0, none, "AV", MakeTestProgram("textured"), "s_texture", 0, nullptr, 0);
	EXPECT_TRUE(Drawn().empty());

	// Padding 0: the space (lowest of the list) has an empty rectangle, fails, and closes the first page.
	const qv::Font padless = qv::LoadFontFromFile(kDejaVu, 16, 1024, 0);
	EXPECT_EQ(padless.pages.size(), 2u);
	EXPECT_EQ(padless.glyphs.size(), 82u);
	EXPECT_EQ(padless.glyphs.count(' '), 0u);
	EXPECT_EQ(padless.glyphs.at('A').page, 1);

	// Pages of 16 texels hold one 13-texel-high glyph each; 'W' (18 wide) fits on none: it closes one page
	// and is left out, and the next character takes the page opened for it.
	const qv::Font tiny = Small(16, 16, 1, "AVWx");
	ASSERT_EQ(tiny.glyphs.count('W'), 0u);
	EXPECT_EQ(tiny.glyphs.at('A').page, 0);
	EXPECT_EQ(tiny.glyphs.at('V').page, 1);
	EXPECT_EQ(tiny.glyphs.at('x').page, 2) << "'W' closed page 1";
	EXPECT_EQ(tiny.pages.size(), 3u);
	for (const auto &[cp, g] : tiny.glyphs) {
		EXPECT_LE(g.x1, 16) << cp;
		EXPECT_LE(g.y1, 16) << cp;
	}
}

TEST_F(FontTest, FilesThatCannotBeReadGiveTheEmptyFont) {
	EXPECT_TRUE(IsEmpty(qv::LoadFontFromFile("/no/such/font.ttf")));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].msg, "Failed to open '/no/such/font.ttf'");
	EXPECT_EQ(log.lines[0].level, qv::LL_Warning);

	qv_test::TempDir dir;
	const std::string empty = (dir.path / "empty.ttf").string(), text = (dir.path / "text.ttf").string();
	qv_test::write_text(empty, "");
	qv_test::write_text(text, "This is a text file, not a font: it says so in plain words.\n");
	for (const std::string &path : {empty, text}) {
		log.lines.clear();
		EXPECT_TRUE(IsEmpty(qv::LoadFontFromFile(path.c_str())));
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].msg, "Failed to read data from '" + path + "'");
	}

	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	log.lines.clear();
	EXPECT_TRUE(IsEmpty(qv::LoadFontFromAssets("missing.ttf")));
	EXPECT_EQ(log.lines.back().msg, "Failed to open 'missing.ttf'");
	qv::RemoveAssetsFolder(dir.path.c_str());

	// Settings no page can be made with.
	for (auto [resolution, padding, size] : {std::tuple<uint16_t, int, float>{0, 1, 16.f},
	                                         {64, -1, 16.f},
	                                         {64, 64, 16.f},
	                                         {64, 1, 0.f},
	                                         {64, 1, -16.f},
	                                         {64, 1, NAN},
	                                         {64, 1, 1e30f}}) {
		SCOPED_TRACE(testing::Message() << resolution << " " << padding << " " << size);
		EXPECT_TRUE(IsEmpty(Small(size, resolution, padding)));
	}
}

// Truncations and byte flips of the small font, a cut DejaVu Sans: refused, or loaded whole, never read
// outside (the sanitizer run says).
TEST_F(FontTest, DamagedFontsAreRefusedOrLoadWhole) {
	const char *const kFew = "AVW x#"; // every glyph of the font, and one it lacks
	for (const qv_test::SmallFontOptions &options :
	     {qv_test::SmallFontOptions{true, true, false, false}, qv_test::SmallFontOptions{true, false, true, true},
	      qv_test::SmallFontOptions{true, false, false, false, true},
	      qv_test::SmallFontOptions{false, true, false, false, true, true}}) {
		const std::vector<uint8_t> good = qv_test::SmallTrueTypeFont(options);
		for (size_t n = 0; n < qv_test::SmallFontTablesEnd(good); ++n) {
			const std::vector<uint8_t> cut(good.begin(), good.begin() + n);
			qv_test::ServeBytes(cut);
			log.lines.clear();
			EXPECT_TRUE(IsEmpty(qv::LoadFont(qv_test::kServedBytes, qv::g_data_reader, "cut", 16, 64, 1, kFew)));
			ASSERT_EQ(log.lines.size(), 1u) << n;
			EXPECT_EQ(log.lines[0].msg, "Failed to read data from 'cut'");
		}
		for (size_t at = 0; at < good.size(); ++at)
			for (uint8_t flip : {0x01, 0x80, 0xFF}) {
				std::vector<uint8_t> bytes = good;
				bytes[at] ^= flip;
				qv_test::ServeBytes(bytes);
				const qv::Font font = qv::LoadFont(qv_test::kServedBytes, qv::g_data_reader, "flip", 16, 64, 1, kFew);
				qv::DrawText(0, font, "AVW x\nVA", BGFX_INVALID_HANDLE, "s_texture", 0, nullptr, 0);
			}
		bgfx::frame();
	}

	const std::string whole = qv_test::read_text(kDejaVu);
	for (size_t n : {size_t(100000), size_t(12), whole.size() / 2, whole.size() - 1}) {
		qv_test::ServeBytes(reinterpret_cast<const uint8_t *>(whole.data()), n);
		EXPECT_TRUE(IsEmpty(qv::LoadFont(qv_test::kServedBytes, qv::g_data_reader, "cut", 16, 64))) << n;
	}
}

// The same shapes as CFF charstrings (name-keyed, and CID-keyed through a font dict) pack and draw as their
// TrueType outlines do, with the advances of hmtx.
TEST_F(FontTest, CffOutlinesGiveTheGlyphsOfTheirShapes) {
	const qv::Font truetype = Small(16, 128, 1, "AVW x");
	ASSERT_EQ(truetype.glyphs.size(), 5u);
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	for (const qv_test::SmallFontOptions &options :
	     {qv_test::SmallFontOptions{true, false, false, false, true},
	      qv_test::SmallFontOptions{true, false, false, false, true, true}}) {
		SCOPED_TRACE(options.cid ? "CID-keyed" : "name-keyed");
		const qv::Font font = Small(16, 128, 1, "AVW x", options);
		ASSERT_EQ(font.glyphs.size(), 5u);
		EXPECT_EQ(font.line_height, 0.016f * 800.f);
		EXPECT_EQ(qv::GetKerning(font, 'A', 'V'), 0.016f * -80.f);
		for (const auto &[cp, expected] : truetype.glyphs) {
			SCOPED_TRACE(cp);
			const qv::Font::Glyph &g = font.glyphs.at(cp);
			EXPECT_EQ(g.x1 - g.x0, expected.x1 - expected.x0);
			EXPECT_EQ(g.y1 - g.y0, expected.y1 - expected.y0);
			EXPECT_EQ(g.xoff, expected.xoff);
			EXPECT_EQ(g.yoff, expected.yoff);
			EXPECT_EQ(g.xoff2, expected.xoff2);
			EXPECT_EQ(g.yoff2, expected.yoff2);
		}
		const struct {
			uint32_t cp;
			int advance;
		} advances[] = {{'A', 600}, {'V', 600}, {'W', 1100}, {' ', 250}, {'x', 500}}; // 'x': glyph 0
		for (const auto &a : advances)
			EXPECT_EQ(font.glyphs.at(a.cp).xadvance, 0.016f * float(a.advance)) << a.cp;
		EXPECT_GT(font.glyphs.at('W').x1 - font.glyphs.at('W').x0, font.glyphs.at('V').x1 - font.glyphs.at('V').x0);

		qv::DrawText(0, font, "AVW", program, "s_page", 0, qv::Mat4::Identity);
		const std::vector<qv::kit::RecordedDraw> draws = Drawn();
		ASSERT_EQ(draws.size(), 1u);
		const std::vector<Vert> v = VerticesOf(draws[0]);
		ASSERT_EQ(v.size(), 12u);
		const float after_a = font.glyphs.at('A').xadvance + qv::GetKerning(font, 'A', 'V');
		ExpectQuad(&v[0], QuadAt(font, 'A', 0, 0), 0);
		ExpectQuad(&v[4], QuadAt(font, 'V', after_a, 0), 0);
		ExpectQuad(&v[8], QuadAt(font, 'W', after_a + font.glyphs.at('V').xadvance, 0), 0);
	}
	bgfx::destroy(program);
}

// A collection loads the font its header lists first, not the one at its start: here told apart by kerning.
TEST_F(FontTest, ACollectionLoadsItsFirstFont) {
	const std::vector<uint8_t> kerned = qv_test::SmallTrueTypeFont({true, false, false, false, true}),
	                           unkerned = qv_test::SmallTrueTypeFont({false, false, false, false});
	for (bool kerned_first : {true, false}) {
		small_bytes = kerned_first ? qv_test::FontCollection({kerned, unkerned}) : qv_test::FontCollection({unkerned, kerned});
		qv_test::ServeBytes(small_bytes);
		const qv::Font font = qv::LoadFont(qv_test::kServedBytes, qv::g_data_reader, "collection", 16, 128, 1, "AVW");
		EXPECT_EQ(font.glyphs.size(), 3u);
		EXPECT_EQ(font.line_height, 0.016f * 800.f);
		EXPECT_EQ(font.glyphs.at('W').xadvance, 0.016f * 1100.f);
		EXPECT_EQ(qv::GetKerning(font, 'A', 'V'), kerned_first ? 0.016f * -80.f : 0.f);
	}
}

// Installed OpenType fonts with CFF outlines, where a font package put some on this machine.
TEST_F(FontTest, InstalledCffFontsLoad) {
	std::vector<std::filesystem::path> fonts;
	for (const char *dir : {"/usr/share/fonts/opentype", "/usr/share/fonts/truetype"}) {
		std::error_code error;
		for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
		     !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
			if (it->path().extension() == ".otf")
				fonts.push_back(it->path());
	}
	if (fonts.empty())
		GTEST_SKIP() << "no .otf fonts installed (fonts-urw-base35 or fonts-stix have some)";
	for (const std::filesystem::path &path : fonts) {
		const qv::Font font = qv::LoadFontFromFile(path.c_str(), 16, 512, 1, "AVWagx09");
		EXPECT_FALSE(font.pages.empty()) << path;
		EXPECT_EQ(font.glyphs.size(), 8u) << path;
		EXPECT_GT(font.line_height, 0.f) << path;
	}
}

TEST_F(FontTest, MeasuringCountsAdvancesAndLinesNotKerning) {
	const qv::Font font = qv::LoadFontFromFile(kDejaVu);
	const float lh = font.line_height, a = font.glyphs.at('A').xadvance, v = font.glyphs.at('V').xadvance;
	struct Case {
		const char *text;
		float width;
		int lines;
	};
	const Case cases[] = {
	    {"", 0, 1},           {"A", a, 1},      {"AV", a + v, 1}, // kerning not counted
	    {"A\n", a, 2},        {"A\n\nV", a, 3}, {"V\nAV", a + v, 2},
	    {"A#\xC3\xA9", a, 1}, // characters outside the list add nothing
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		const qv::Rect<float> r = qv::ComputeTextRect(font, c.text, 10, 20);
		EXPECT_EQ(r.sx, 10.f);
		EXPECT_EQ(r.sy, 20.f);
		EXPECT_FLOAT_EQ(r.ex, 10 + c.width);
		EXPECT_FLOAT_EQ(r.ey, 20 + lh * c.lines);
		EXPECT_FLOAT_EQ(qv::ComputeTextHeight(font, c.text), lh * c.lines);
	}
	EXPECT_LT(qv::GetKerning(font, 'A', 'V'), 0.f);
	// A sequence cut short by a newline ends there: the newline still breaks the line.
	EXPECT_FLOAT_EQ(qv::ComputeTextRect(font, "A\xC3\nV").ey, 2 * lh);
}

TEST_F(FontTest, DrawingMakesOneDrawPerPageWithTheCallersSettings) {
	const qv::Font font = Small(16, 16, 1, "AV"); // one glyph a page
	ASSERT_EQ(font.pages.size(), 2u);
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	std::vector<qv::UniformSetValue> values;
	values.push_back(qv::MakeUniformSetValue("u_tint", qv::Vec4(1, 0, 0, 1)));
	const uint32_t uniforms = qv::kit::GetLiveCounts().uniforms;
	const qv::Mat4 first = qv::TranslationMat4({5, 6, 7}), second = qv::TranslationMat4({1, 1, 1});
	const qv::Mat4 matrices[2] = {first, second};
	const qv::RenderState state = {BGFX_STATE_WRITE_RGB | 0x6565000, 0x01020304};
	const qv::Vec3 pos = {10, 30, 0.5f};
	qv::DrawText(4, font, "AV", program, "s_page", 3, matrices, 2, pos, qv::DTHA_Left, qv::DTVA_Top, values, {}, state,
	             77);
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms) << "the sampler does not outlive the call";
	const std::vector<qv::kit::RecordedDraw> draws = Drawn();
	ASSERT_EQ(draws.size(), 2u);

	const float kern = qv::GetKerning(font, 'A', 'V');
	ASSERT_NE(kern, 0.f);
	const Quad quads[2] = {QuadAt(font, 'A', pos.x, pos.y),
	                       QuadAt(font, 'V', pos.x + font.glyphs.at('A').xadvance + kern, pos.y)};
	for (size_t p = 0; p < 2; ++p) {
		SCOPED_TRACE(p);
		const qv::kit::RecordedDraw &d = draws[p];
		EXPECT_EQ(d.view, 4);
		EXPECT_EQ(d.program.idx, program.idx);
		EXPECT_EQ(d.state, state.state);
		EXPECT_EQ(d.rgba, state.rgba);
		EXPECT_EQ(d.depth, 77u);
		ASSERT_EQ(d.textures.size(), 1u);
		EXPECT_EQ(d.textures[0].stage, 3);
		EXPECT_EQ(d.textures[0].sampler_name, "s_page");
		EXPECT_EQ(d.textures[0].texture.idx, font.pages[p].idx);
		EXPECT_EQ(d.textures[0].flags, 0u) << "the page's own sampler flags";
		ASSERT_EQ(d.uniforms.size(), 1u);
		EXPECT_EQ(d.uniforms[0].name, "u_tint");
		const std::array<float, 16> first_kit = qv::to_bgfx(first);
		EXPECT_EQ(d.transforms, std::vector<float>(first_kit.begin(), first_kit.end())) << "the first matrix only";
		const std::vector<Vert> v = VerticesOf(d);
		ASSERT_EQ(v.size(), 4u);
		ExpectQuad(v.data(), quads[p], pos.z);
	}

	// Without matrices: none uploaded, the identity.
	qv::DrawText(0, font, "A", program, "s_page", 0, nullptr, 0);
	const std::vector<qv::kit::RecordedDraw> plain = Drawn();
	ASSERT_EQ(plain.size(), 1u);
	EXPECT_TRUE(plain[0].transforms.empty());
	EXPECT_EQ(plain[0].state, BGFX_STATE_DEFAULT);
	bgfx::destroy(program);
}

TEST_F(FontTest, QuadsOfALineShareItsDrawWithIndicesPerQuad) {
	const qv::Font font = Small(16, 128, 1);
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	qv::DrawText(0, font, "AVW", program, "s_page", 0, qv::Mat4::Identity);
	const std::vector<qv::kit::RecordedDraw> draws = Drawn();
	ASSERT_EQ(draws.size(), 1u);
	std::vector<uint16_t> indices(draws[0].index_bytes.size() / 2);
	std::memcpy(indices.data(), draws[0].index_bytes.data(), indices.size() * 2);
	EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8}));
	const std::vector<Vert> v = VerticesOf(draws[0]);
	ASSERT_EQ(v.size(), 12u);
	const float after_a = font.glyphs.at('A').xadvance + qv::GetKerning(font, 'A', 'V');
	ExpectQuad(&v[8], QuadAt(font, 'W', after_a + font.glyphs.at('V').xadvance, 0), 0);
	bgfx::destroy(program);
}

// The y of the first vertex of each draw, and its x.
std::vector<std::pair<float, float>> LineStarts(const std::vector<qv::kit::RecordedDraw> &draws) {
	std::vector<std::pair<float, float>> out;
	for (const qv::kit::RecordedDraw &d : draws)
		out.push_back({VerticesOf(d).at(0).x, VerticesOf(d).at(0).y});
	return out;
}

TEST_F(FontTest, AlignmentMovesLinesByTheMeasuredTextAndEachLineByItsOwnWidth) {
	const qv::Font font = qv::LoadFontFromFile(kDejaVu);
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	const float lh = font.line_height;
	const qv::Vec3 pos = {100, 50, 0};
	auto draw = [&](const char *text, qv::DrawTextHAlign h, qv::DrawTextVAlign v) {
		qv::DrawText(0, font, text, program, "s_page", 0, nullptr, 0, pos, h, v);
		return LineStarts(Drawn());
	};
	const float top = draw("A", qv::DTHA_Left, qv::DTVA_Top).at(0).second;
	EXPECT_EQ(top, QuadAt(font, 'A', pos.x, pos.y).y0);

	// One character and a newline: one line drawn, two measured.
	ASSERT_EQ(draw("A\n", qv::DTHA_Left, qv::DTVA_Top).size(), 1u);
	EXPECT_EQ(draw("A\n", qv::DTHA_Left, qv::DTVA_Bottom).at(0).second, QuadAt(font, 'A', pos.x, pos.y + 2 * lh).y0);
	EXPECT_EQ(draw("A\n", qv::DTHA_Left, qv::DTVA_Center).at(0).second, QuadAt(font, 'A', pos.x, pos.y + lh).y0);

	// Two lines two line heights apart; kerning never across the newline.
	const std::vector<std::pair<float, float>> two = draw("A\n\nV", qv::DTHA_Left, qv::DTVA_Top);
	ASSERT_EQ(two.size(), 2u);
	EXPECT_EQ(two[1].second, QuadAt(font, 'V', pos.x, pos.y + 2 * lh).y0);
	EXPECT_EQ(two[1].first, QuadAt(font, 'V', pos.x, 0).x0);

	// Right and centre alignment by each line's advances; characters outside the list do not count.
	const float a = font.glyphs.at('A').xadvance, v = font.glyphs.at('V').xadvance;
	const std::vector<std::pair<float, float>> right = draw("A#\nVA", qv::DTHA_Right, qv::DTVA_Top);
	ASSERT_EQ(right.size(), 2u);
	EXPECT_EQ(right[0].first, QuadAt(font, 'A', pos.x - a, 0).x0);
	EXPECT_EQ(right[1].first, QuadAt(font, 'V', pos.x - v - a, 0).x0);
	const std::vector<std::pair<float, float>> centre = draw("VA", qv::DTHA_Center, qv::DTVA_Top);
	EXPECT_EQ(centre.at(0).first, QuadAt(font, 'V', pos.x - (v + a) / 2, 0).x0);

	EXPECT_TRUE(draw("", qv::DTHA_Left, qv::DTVA_Top).empty());
	EXPECT_TRUE(draw("\n\n#", qv::DTHA_Left, qv::DTVA_Top).empty());
	bgfx::destroy(program);
}

TEST_F(FontTest, ALineTheTransientSpaceCannotHoldIsDroppedAndLaterLinesStillDrawn) {
	const qv::Font font = Small(16, 128, 1);
	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	const bgfx::VertexLayout &layout = qv::PosTexCoord0Layout();
	bgfx::TransientVertexBuffer rest;
	bgfx::allocTransientVertexBuffer(&rest, bgfx::getAvailTransientVertexBuffer(UINT32_MAX, layout) - 40, layout);
	ASSERT_EQ(bgfx::getAvailTransientVertexBuffer(UINT32_MAX, layout), 40u);

	const std::string text = std::string(20, 'A') + "\nAV";
	qv::DrawText(0, font, text.c_str(), program, "s_page", 0, nullptr, 0);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, qv::LL_Debug);
	EXPECT_EQ(log.lines[0].msg,
	          "Out of transient buffer space while rendering font, reduce the amount of text displayed in one call");
	const std::vector<qv::kit::RecordedDraw> draws = Drawn();
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(VerticesOf(draws[0]).size(), 8u) << "the short second line";

	// More quads on one line than 16-bit indices can address: the same.
	log.lines.clear();
	const std::string long_line(16385, 'V');
	qv::DrawText(0, font, long_line.c_str(), program, "s_page", 0, nullptr, 0);
	EXPECT_EQ(log.lines.size(), 1u);
	EXPECT_TRUE(Drawn().empty());
	bgfx::destroy(program);
}

// In a 2D view with y down, "A" at pos lies above the baseline within its advance, a second line one line
// height lower.
TEST_F(FontTest, OnOpenGLTheInkLiesAboveTheBaselineOfEachLine) {
	qv::RenderShutdown();
	QV_START_OPENGL_OR_SKIP();
	const qv::Font font = qv::LoadFontFromFile(kDejaVu, 24);
	ASSERT_EQ(font.pages.size(), 1u);
	const qv::FrameBuffer target =
	    qv::CreateFrameBuffer(128, 128, bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D24S8, 0, "text");
	qv::SetView2D(0, 0, 0, 128, 128, -1.f, 1.f, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, qv::Color::Black, 1.f, 0, false);
	bgfx::setViewFrameBuffer(0, target.handle);
	const bgfx::ProgramHandle program = MakeTestProgram("coverage");
	const qv::Vec3 pos = {20, 40, 0};
	qv::DrawText(0, font, "A\nA", program, "s_texture", 0, nullptr, 0, pos, qv::DTHA_Left, qv::DTVA_Top, {}, {},
	             {BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A, 0});
	bgfx::requestScreenShot(target.handle, "text");
	bgfx::frame();

	ASSERT_EQ(screen_shots.shots.size(), 1u);
	const ScreenShot &shot = screen_shots.shots[0];
	const float lh = font.line_height, advance = font.glyphs.at('A').xadvance;
	// The ink above the first baseline (and just below it) belongs to the first line, the rest to the second.
	struct Ink {
		int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
	} ink[2];
	for (uint32_t y = 0; y < 128; ++y)
		for (uint32_t x = 0; x < 128; ++x)
			if (shot.rgba(x, y)[0] > 128) {
				Ink &i = ink[float(y) > pos.y + 1 ? 1 : 0];
				i.x0 = std::min(i.x0, int(x)), i.x1 = std::max(i.x1, int(x));
				i.y0 = std::min(i.y0, int(y)), i.y1 = std::max(i.y1, int(y));
			}
	for (int line = 0; line < 2; ++line) {
		SCOPED_TRACE(line);
		const float baseline = pos.y + line * lh;
		ASSERT_GE(ink[line].x1, 0) << "no ink";
		EXPECT_GE(ink[line].y0, baseline - lh - 1);
		EXPECT_LE(ink[line].y1, baseline + 1);
		EXPECT_GE(ink[line].x0, pos.x - 1);
		EXPECT_LE(ink[line].x1, pos.x + advance + 1);
	}
	EXPECT_NEAR(ink[1].y0 - ink[0].y0, lh, 1.f) << "one line height lower";
	bgfx::destroy(program);
	qv::FrameBuffer owned = target;
	qv::DestroyFrameBuffer(owned);
}

} // namespace
