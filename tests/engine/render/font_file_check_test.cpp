// The font data check: each structure stb_truetype would follow outside the data, into a loop or into
// numbers it cannot hold, one damaged small font at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/render/font_file_check.h"
#include "support/font_fixtures.h"

namespace {

const std::vector<uint32_t> kCodepoints = {' ', 'A', 'V', 'W', 'x'};

uint32_t Get(const std::vector<uint8_t> &f, size_t at, int bytes) {
	uint32_t v = 0;
	for (int i = 0; i < bytes; ++i)
		v = v << 8 | f.at(at + i);
	return v;
}
void Put(std::vector<uint8_t> &f, size_t at, int bytes, uint32_t v) {
	for (int i = bytes - 1; i >= 0; --i, v >>= 8)
		f.at(at + i) = uint8_t(v);
}

// Offset of a table's directory record and of the table.
size_t Record(const std::vector<uint8_t> &f, const char *tag) {
	for (size_t i = 0; i < Get(f, 4, 2); ++i)
		if (std::memcmp(&f[12 + 16 * i], tag, 4) == 0)
			return 12 + 16 * i;
	ADD_FAILURE() << "no table " << tag;
	return 0;
}
size_t Table(const std::vector<uint8_t> &f, const char *tag) { return Get(f, Record(f, tag) + 8, 4); }
// A glyph's bytes in glyf (short loca).
size_t Glyph(const std::vector<uint8_t> &f, int glyph) {
	return Table(f, "glyf") + 2 * Get(f, Table(f, "loca") + 2 * glyph, 2);
}

constexpr int kA = 2, kW = 4;

TEST(FontFileCheck, EachDamageThatWouldMisleadTheRasteriserIsRefused) {
	struct Case {
		const char *what;
		qv_test::SmallFontOptions options;
		std::function<void(std::vector<uint8_t> &)> damage;
	};
	const qv_test::SmallFontOptions kern, pairs{false, true, false, false}, classes{false, false, true, true};
	const Case cases[] = {
	    {"a sfnt tag that is none", kern, [](auto &f) { Put(f, 0, 4, 0x12345678); }},
	    {"a collection whose first font is elsewhere", kern,
	     [](auto &f) { Put(f, 0, 4, 0x74746366), Put(f, 4, 4, 0x00010000), Put(f, 8, 4, 1); }},
	    {"a table directory past the end", kern, [](auto &f) { Put(f, 4, 2, 200); }},
	    {"a table past the end", kern, [](auto &f) { Put(f, Record(f, "loca") + 12, 4, 0x100000); }},
	    {"glyf outlines read as CFF", kern, [](auto &f) { std::memcpy(&f[Record(f, "glyf")], "CFF ", 4); }},
	    {"no outlines", kern, [](auto &f) { std::memcpy(&f[Record(f, "glyf")], "none", 4); }},
	    {"no ascent above the descent", kern,
	     [](auto &f) { Put(f, Table(f, "hhea") + 6, 2, Get(f, Table(f, "hhea") + 4, 2)); }},
	    {"a character of a glyph past loca", kern,
	     [](auto &f) {
		     Put(f, Table(f, "maxp") + 4, 2, 200);
		     Put(f, Table(f, "cmap") + 12 + 34, 2, 150 - 'A'); // the delta of the 'A' segment
	     }},
	    {"a glyph past the end of glyf", kern, [](auto &f) { Put(f, Table(f, "loca") + 2 * (kA + 1), 2, 0x7000); }},
	    {"a glyph running backwards", kern,
	     [](auto &f) { Put(f, Table(f, "loca") + 2 * (kA + 1), 2, Get(f, Table(f, "loca") + 2 * kA, 2) - 1); }},
	    {"points past the glyph's bytes", kern, [](auto &f) { Put(f, Glyph(f, kA) + 10, 2, 200); }},
	    {"a box running backwards", kern, [](auto &f) { Put(f, Glyph(f, kA) + 2, 2, 700); }},
	    {"a contour of one off-curve point at the end", kern,
	     [](auto &f) {
		     Put(f, Glyph(f, kA) + 10, 2, 0); // one point
		     Put(f, Glyph(f, kA) + 14, 1, 0); // off the curve
	     }},
	    {"a composite that contains itself", kern, [](auto &f) { Put(f, Glyph(f, kW) + 12, 2, kW); }},
	    {"a component moved past 16 bits", kern, [](auto &f) { Put(f, Glyph(f, kW) + 24, 2, 32500); }},
	    {"no long horizontal metrics", kern, [](auto &f) { Put(f, Table(f, "hhea") + 34, 2, 0); }},
	    {"a segment map reading far away", kern,
	     [](auto &f) {
		     const size_t segments = Table(f, "cmap") + 12 + 14;      // end codes of 4 segments, pad, starts, deltas
		     Put(f, segments + 4 * 2 + 2 + 4 * 4 + 1 * 2, 2, 0x7FFE); // range offset of the 'A' segment
	     }},
	    {"kern pairs past the table", kern, [](auto &f) { Put(f, Table(f, "kern") + 10, 2, 1000); }},
	    // The pair subtable starts at 22: coverage at 34, the pair set at 40; class counts at 34 and 36.
	    {"a GPOS coverage past the table", pairs, [](auto &f) { Put(f, Table(f, "GPOS") + 36, 2, 5000); }},
	    {"a GPOS pair set past the table", pairs, [](auto &f) { Put(f, Table(f, "GPOS") + 40, 2, 5000); }},
	    {"GPOS classes past the table", classes, [](auto &f) { Put(f, Table(f, "GPOS") + 34, 2, 300); }},
	    {"character groups past the table", classes, [](auto &f) { Put(f, Table(f, "cmap") + 12 + 12, 4, 1 << 20); }},
	};
	for (const qv_test::SmallFontOptions &options : {kern, pairs, classes}) {
		const std::vector<uint8_t> intact = qv_test::SmallTrueTypeFont(options);
		EXPECT_TRUE(qv::IsFontDataReadable(intact.data(), intact.size(), kCodepoints));
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> font = qv_test::SmallTrueTypeFont(c.options);
		c.damage(font);
		EXPECT_FALSE(qv::IsFontDataReadable(font.data(), font.size(), kCodepoints));
	}
}

// The small font's CFF table, found as stb_truetype finds its parts (INDEX offsets of 4 bytes).
struct CffLayout {
	const std::vector<uint8_t> &f;
	size_t cff = Table(f, "CFF ");
	size_t names = cff + 4;
	size_t top_dicts = IndexEnd(names);
	size_t top = Item(top_dicts, 0);
	size_t strings = IndexEnd(top_dicts);
	size_t global_subrs = IndexEnd(strings);
	size_t charstrings = IndexEnd(global_subrs);

	explicit CffLayout(const std::vector<uint8_t> &font) : f(font) {}
	size_t Offset(size_t index, size_t i) const { return index + 3 + 4 * i; }
	size_t Item(size_t index, size_t i) const {
		return index + 3 + 4 * (Get(f, index, 2) + 1) + Get(f, Offset(index, i), 4) - 1;
	}
	size_t IndexEnd(size_t index) const { return Get(f, index, 2) ? Item(index, Get(f, index, 2)) : index + 2; }
	size_t Private() const { return cff + Get(f, top + 12, 4); } // name-keyed: the Private DICT's offset
	size_t LocalSubrs() const { return Private() + Get(f, Private() + 1, 4); }
};

TEST(FontFileCheck, EachDamageToCffOutlinesIsRefused) {
	const qv_test::SmallFontOptions cff{true, false, false, false, true}, cid{true, false, false, false, true, true};
	struct Case {
		const char *what;
		qv_test::SmallFontOptions options;
		std::function<void(std::vector<uint8_t> &, const CffLayout &)> damage;
	};
	const Case cases[] = {
	    {"a header size past the table", cff, [](auto &f, auto &c) { Put(f, c.cff + 2, 1, 0xF0); }},
	    {"a name INDEX count past the table", cff, [](auto &f, auto &c) { Put(f, c.names, 2, 0x4000); }},
	    {"a Top DICT INDEX offset past the table", cff,
	     [](auto &f, auto &c) { Put(f, c.Offset(c.top_dicts, 1), 4, 0x10000); }},
	    {"an INDEX offset size of 5", cff, [](auto &f, auto &c) { Put(f, c.top_dicts + 2, 1, 5); }},
	    {"no Top DICT", cff, [](auto &f, auto &c) { Put(f, c.top_dicts, 2, 0); }},
	    {"a global subroutine INDEX past the table", cff,
	     [](auto &f, auto &c) { Put(f, c.Offset(c.global_subrs, 1), 4, 0x7FFFFF00); }},
	    {"CharStrings past the table", cff, [](auto &f, auto &c) { Put(f, c.top + 1, 4, 0x100000); }},
	    {"no CharStrings", cff, [](auto &f, auto &c) { Put(f, c.top + 1, 4, 0); }},
	    {"a charstring past its INDEX", cff,
	     [](auto &f, auto &c) { Put(f, c.Offset(c.charstrings, kA + 1), 4, Get(f, c.Offset(c.charstrings, 5), 4) + 1); }},
	    {"a charstring running backwards", cff,
	     [](auto &f, auto &c) { Put(f, c.Offset(c.charstrings, kA + 1), 4, Get(f, c.Offset(c.charstrings, kA), 4) - 1); }},
	    {"a missing Private DICT", cff, [](auto &f, auto &c) { Put(f, c.top + 16, 1, 15); }},
	    {"a Private DICT past the table", cff, [](auto &f, auto &c) { Put(f, c.top + 12, 4, 0x100000); }},
	    {"local subroutines past the table", cff, [](auto &f, auto &c) { Put(f, c.Private() + 1, 4, 0x100000); }},
	    {"a global subroutine out of range", cff,
	     [](auto &f, auto &c) { Put(f, c.Item(c.charstrings, kA) + 8, 2, uint16_t(-106)); }},
	    {"a local subroutine out of range", cff,
	     [](auto &f, auto &c) { Put(f, c.Item(c.charstrings, kW) + 8, 2, uint16_t(-108)); }},
	    {"subroutines nested past the limit", cff, [](auto &f, auto &c) {
		     Put(f, c.Item(c.global_subrs, 0), 4, 0x1CFF951D); // -107 callgsubr: itself
	     }},
	    {"a point past 16 bits", cff, [](auto &f, auto &c) { Put(f, c.Item(c.charstrings, 0) + 1, 2, 32767); }},
	    {"a charstring without endchar", cff,
	     [](auto &f, auto &c) { Put(f, c.Item(c.charstrings, 1), 1, 1); }}, // the space: hstem
	    {"a reserved operator", cff, [](auto &f, auto &c) { Put(f, c.Item(c.charstrings, 1), 1, 2); }},
	    {"a return outside a subroutine", cff, [](auto &f, auto &c) { Put(f, c.Item(c.charstrings, 1), 1, 11); }},
	    {"too few operands", cff, [](auto &f, auto &c) { Put(f, c.Item(c.charstrings, 0) + 3, 1, 21); }},
	    {"a CID font without FDSelect", cid, [](auto &f, auto &c) { Put(f, c.top + 19, 1, 15); }},
	    {"FDSelect past the table", cid, [](auto &f, auto &c) { Put(f, c.top + 14, 4, 0x100000); }},
	    {"FDArray past the table", cid, [](auto &f, auto &c) { Put(f, c.top + 7, 4, 0x100000); }},
	    {"FDSelect naming a font dict that is not there", cid, [](auto &f, auto &c) {
		     Put(f, c.cff + Get(f, c.top + 14, 4) + 5, 1, 1);
	     }},
	    {"FDSelect covering no glyph", cid, [](auto &f, auto &c) { Put(f, c.cff + Get(f, c.top + 14, 4), 1, 2); }},
	};
	for (const qv_test::SmallFontOptions &options : {cff, cid}) {
		const std::vector<uint8_t> intact = qv_test::SmallTrueTypeFont(options);
		EXPECT_TRUE(qv::IsFontDataReadable(intact.data(), intact.size(), kCodepoints));
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<uint8_t> font = qv_test::SmallTrueTypeFont(c.options);
		const std::vector<uint8_t> copy = font;
		c.damage(font, CffLayout(copy));
		EXPECT_NE(font, copy);
		EXPECT_FALSE(qv::IsFontDataReadable(font.data(), font.size(), kCodepoints));
	}
}

// A collection's first font is the one its header lists first, wherever it starts.
TEST(FontFileCheck, ACollectionIsCheckedAtItsFirstFont) {
	const std::vector<uint8_t> tt = qv_test::SmallTrueTypeFont(), cff = qv_test::SmallTrueTypeFont({true, false, false, false, true});
	std::vector<uint8_t> broken = tt;
	Put(broken, Glyph(broken, kW) + 12, 2, kW); // 'W' contains itself
	for (const auto &fonts : {std::vector{tt, cff}, std::vector{cff, broken}}) {
		const std::vector<uint8_t> file = qv_test::FontCollection(fonts);
		EXPECT_TRUE(qv::IsFontDataReadable(file.data(), file.size(), kCodepoints));
	}
	std::vector<uint8_t> file = qv_test::FontCollection({broken, tt});
	EXPECT_FALSE(qv::IsFontDataReadable(file.data(), file.size(), kCodepoints));
	file = qv_test::FontCollection({tt, tt});
	Put(file, 12, 4, uint32_t(file.size()) - 8); // the first font's directory past the end
	EXPECT_FALSE(qv::IsFontDataReadable(file.data(), file.size(), kCodepoints));
	file = qv_test::FontCollection({tt});
	Put(file, 8, 4, 0); // no fonts
	EXPECT_FALSE(qv::IsFontDataReadable(file.data(), file.size(), kCodepoints));
}

TEST(FontFileCheck, OnlyWhatTheCodePointsReachIsLookedAt) {
	std::vector<uint8_t> font = qv_test::SmallTrueTypeFont();
	Put(font, Glyph(font, kW) + 12, 2, kW); // 'W' contains itself
	EXPECT_FALSE(qv::IsFontDataReadable(font.data(), font.size(), {'W'}));
	EXPECT_TRUE(qv::IsFontDataReadable(font.data(), font.size(), {'A', 'V', ' '}));
	EXPECT_TRUE(qv::IsFontDataReadable(font.data(), font.size(), {}));
	EXPECT_FALSE(qv::IsFontDataReadable(nullptr, 0, {}));
	EXPECT_FALSE(qv::IsFontDataReadable(font.data(), 11, {}));
}

} // namespace
