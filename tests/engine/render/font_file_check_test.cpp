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
	    {"outlines without glyf", kern, [](auto &f) { std::memcpy(&f[Record(f, "glyf")], "CFF ", 4); }},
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
