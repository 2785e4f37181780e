// A small TrueType font written table by table, for font tests and fuzz seeds: glyph 0 a square, the space
// empty, 'A' and 'V' triangles, 'W' a composite of two 'V's; units per em 1000, ascent 800, descent -200.
// Kerning of 'A' then 'V' (-80 units) in a kern table, a GPOS table of pairs or of classes, or both.
// With CFF outlines the same shapes are Type 2 charstrings: 'A' draws its lines in a global subroutine, 'W'
// draws each 'V' through a local one; the local subroutines sit in the Private DICT of the Top DICT, or of the
// one font dict of a CID-keyed font.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace qv_test {

struct SmallFontOptions {
	bool kern = true;
	bool gpos = false;         // a pair adjustment of glyph pairs
	bool gpos_classes = false; // a pair adjustment of glyph classes instead
	bool cmap12 = false;       // the character map in format 12 (groups) rather than 4 (segments)
	bool cff = false;          // CFF outlines instead of glyf
	bool cid = false;          // with CFF: CID-keyed, the Private DICT in a font dict chosen by FDSelect
};

namespace small_font {

struct Bytes {
	std::vector<uint8_t> b;
	void u8(uint32_t v) { b.push_back(uint8_t(v)); }
	void u16(uint32_t v) { u8(v >> 8), u8(v); }
	void s16(int v) { u16(uint32_t(uint16_t(int16_t(v)))); }
	void u32(uint32_t v) { u16(v >> 16), u16(v); }
	void pad4() {
		while (b.size() % 4)
			u8(0);
	}
};

struct Point {
	int x, y;
};

// One contour of on-curve points, coordinates as 16-bit deltas.
inline std::vector<uint8_t> SimpleGlyph(const std::vector<Point> &points) {
	Bytes g;
	int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
	for (const Point &p : points)
		x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
	g.s16(1), g.s16(x0), g.s16(y0), g.s16(x1), g.s16(y1);
	g.u16(uint32_t(points.size() - 1)); // the one contour's last point
	g.u16(0);                           // no instructions
	for (size_t i = 0; i < points.size(); ++i)
		g.u8(1); // on curve, both coordinates as shorts
	int at = 0;
	for (const Point &p : points)
		g.s16(p.x - at), at = p.x;
	at = 0;
	for (const Point &p : points)
		g.s16(p.y - at), at = p.y;
	if (g.b.size() % 2)
		g.u8(0);
	return g.b;
}

// Type 2 charstring operands, all as 28 and a 16-bit value, so that a fixture's layout does not depend on them.
inline void CharstringNumbers(Bytes &c, std::initializer_list<int> values) {
	for (int v : values)
		c.u8(28), c.s16(v);
}

// An INDEX with offsets of 4 bytes.
inline std::vector<uint8_t> CffIndex(const std::vector<std::vector<uint8_t>> &items) {
	Bytes index;
	index.u16(uint32_t(items.size()));
	if (items.empty())
		return index.b;
	index.u8(4);
	uint32_t offset = 1;
	index.u32(offset);
	for (const std::vector<uint8_t> &item : items)
		index.u32(offset += uint32_t(item.size()));
	for (const std::vector<uint8_t> &item : items)
		index.b.insert(index.b.end(), item.begin(), item.end());
	return index.b;
}

// A DICT entry of 32-bit operands (29 and the value).
inline void DictEntry(Bytes &d, std::initializer_list<uint32_t> operands, std::initializer_list<uint8_t> op) {
	for (uint32_t v : operands)
		d.u8(29), d.u32(v);
	for (uint8_t o : op)
		d.u8(o);
}

inline std::vector<uint8_t> CffTable(bool cid) {
	enum : uint8_t { rlineto = 5, callsubr = 10, ret = 11, endchar = 14, rmoveto = 21, callgsubr = 29 };
	auto charstring = [](std::initializer_list<int> numbers, std::initializer_list<uint8_t> ops) {
		Bytes c;
		CharstringNumbers(c, numbers);
		for (uint8_t o : ops)
			c.u8(o);
		return c.b;
	};
	const int first = -107; // subroutine 0 with the bias of small INDEXes
	std::vector<std::vector<uint8_t>> glyphs = {
	    [&] { // .notdef: the square
		    Bytes c;
		    CharstringNumbers(c, {50, 0}), c.u8(rmoveto);
		    CharstringNumbers(c, {0, 700, 400, 0, 0, -700}), c.u8(rlineto), c.u8(endchar);
		    return c.b;
	    }(),
	    charstring({}, {endchar}), // space
	    [&] { // A
		    Bytes c;
		    CharstringNumbers(c, {0, 0}), c.u8(rmoveto), CharstringNumbers(c, {first}), c.u8(callgsubr);
		    c.u8(endchar);
		    return c.b;
	    }(),
	    [&] { // V
		    Bytes c;
		    CharstringNumbers(c, {0, 700}), c.u8(rmoveto);
		    CharstringNumbers(c, {600, 0, -300, -700}), c.u8(rlineto), c.u8(endchar);
		    return c.b;
	    }(),
	    [&] { // W: V at 0 and at 500
		    Bytes c;
		    CharstringNumbers(c, {0, 700}), c.u8(rmoveto), CharstringNumbers(c, {first}), c.u8(callsubr);
		    CharstringNumbers(c, {200, 700}), c.u8(rmoveto), CharstringNumbers(c, {first}), c.u8(callsubr);
		    c.u8(endchar);
		    return c.b;
	    }(),
	};
	const std::vector<uint8_t> global_subrs = CffIndex({charstring({300, 700, 300, -700}, {rlineto, ret})});
	const std::vector<uint8_t> local_subrs = CffIndex({charstring({600, 0, -300, -700}, {rlineto, ret})});
	const std::vector<uint8_t> charstrings = CffIndex(glyphs);
	const std::vector<uint8_t> names = CffIndex({{'S', 'm', 'a', 'l', 'l'}});
	const std::vector<uint8_t> strings = CffIndex({});

	// Layout: header, names, Top DICT, strings, global subroutines, charstrings, [FDSelect, FDArray], Private
	// DICT, local subroutines. Every DICT operand has 5 bytes, so the DICT sizes are known before the offsets.
	const uint32_t private_size = 6;
	const uint32_t top_size = cid ? 6 + 7 + 7 : 6 + 11;
	const uint32_t top_index_size = 2 + 1 + 8 + top_size;
	const uint32_t charstrings_at = uint32_t(4 + names.size() + top_index_size + strings.size() + global_subrs.size());
	const uint32_t fd_select_at = charstrings_at + uint32_t(charstrings.size());
	const uint32_t fd_select_size = 8, font_dict_index_size = 2 + 1 + 8 + 11;
	const uint32_t private_at = fd_select_at + (cid ? fd_select_size + font_dict_index_size : 0);

	Bytes top;
	DictEntry(top, {charstrings_at}, {17});
	if (cid) {
		DictEntry(top, {fd_select_at + fd_select_size}, {12, 36});
		DictEntry(top, {fd_select_at}, {12, 37});
	} else {
		DictEntry(top, {private_size, private_at}, {18});
	}
	Bytes private_dict;
	DictEntry(private_dict, {private_size}, {19}); // the local subroutines follow it

	Bytes cff;
	cff.u8(1), cff.u8(0), cff.u8(4), cff.u8(4);
	const std::vector<uint8_t> top_dicts = CffIndex({top.b});
	for (const std::vector<uint8_t> *part : {&names, &top_dicts, &strings, &global_subrs, &charstrings})
		cff.b.insert(cff.b.end(), part->begin(), part->end());
	if (cid) {
		cff.u8(3), cff.u16(1), cff.u16(0), cff.u8(0), cff.u16(uint32_t(glyphs.size())); // all glyphs in dict 0
		Bytes font_dict;
		DictEntry(font_dict, {private_size, private_at}, {18});
		const std::vector<uint8_t> font_dicts = CffIndex({font_dict.b});
		cff.b.insert(cff.b.end(), font_dicts.begin(), font_dicts.end());
	}
	cff.b.insert(cff.b.end(), private_dict.b.begin(), private_dict.b.end());
	cff.b.insert(cff.b.end(), local_subrs.begin(), local_subrs.end());
	return cff.b;
}

} // namespace small_font

inline std::vector<uint8_t> SmallTrueTypeFont(const SmallFontOptions &options = {}) {
	using namespace small_font;
	const std::vector<std::vector<uint8_t>> glyphs = {
	    SimpleGlyph({{50, 0}, {50, 700}, {450, 700}, {450, 0}}), // .notdef
	    {},                                                      // space
	    SimpleGlyph({{0, 0}, {300, 700}, {600, 0}}),             // A
	    SimpleGlyph({{0, 700}, {600, 700}, {300, 0}}),           // V
	    [] {                                                     // W: V at 0 and at 500
		    Bytes g;
		    g.s16(-1), g.s16(0), g.s16(0), g.s16(1100), g.s16(700);
		    g.u16(0x0001 | 0x0002 | 0x0020), g.u16(3), g.s16(0), g.s16(0);
		    g.u16(0x0001 | 0x0002), g.u16(3), g.s16(500), g.s16(0);
		    return g.b;
	    }(),
	};
	const int advances[] = {500, 250, 600, 600, 1100};
	const uint32_t num_glyphs = uint32_t(glyphs.size());

	std::map<std::string, std::vector<uint8_t>> tables;
	Bytes glyf, loca;
	for (const std::vector<uint8_t> &g : glyphs) {
		loca.u16(uint32_t(glyf.b.size() / 2));
		glyf.b.insert(glyf.b.end(), g.begin(), g.end());
	}
	loca.u16(uint32_t(glyf.b.size() / 2));
	if (options.cff) {
		tables["CFF "] = CffTable(options.cid);
	} else {
		tables["glyf"] = glyf.b;
		tables["loca"] = loca.b;
	}

	Bytes head;
	head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
	head.u16(0), head.u16(1000);                        // flags, units per em
	head.u32(0), head.u32(0), head.u32(0), head.u32(0); // created, modified
	head.s16(0), head.s16(-200), head.s16(1100), head.s16(800);
	head.u16(0), head.u16(8), head.s16(2), head.s16(0), head.s16(0); // style, ppem, direction, short loca, format
	tables["head"] = head.b;

	Bytes hhea;
	hhea.u32(0x00010000), hhea.s16(800), hhea.s16(-200), hhea.s16(0), hhea.u16(1100);
	for (int i = 0; i < 11; ++i)
		hhea.s16(0);
	hhea.u16(num_glyphs);
	tables["hhea"] = hhea.b;

	Bytes maxp;
	maxp.u32(0x00005000), maxp.u16(num_glyphs);
	tables["maxp"] = maxp.b;

	Bytes hmtx;
	for (int a : advances)
		hmtx.u16(uint32_t(a)), hmtx.s16(0);
	tables["hmtx"] = hmtx.b;

	// Format 4: ' ' -> 1, 'A' -> 2, 'V' and 'W' -> 3 and 4, and the closing segment.
	const struct {
		uint32_t start, end;
		int delta;
	} segments[] = {{32, 32, 1 - 32}, {65, 65, 2 - 65}, {86, 87, 3 - 86}, {0xFFFF, 0xFFFF, 1}};
	Bytes sub;
	sub.u16(4), sub.u16(16 + 8 * 4), sub.u16(0);
	sub.u16(8), sub.u16(8), sub.u16(2), sub.u16(0); // segCountX2, searchRange, entrySelector, rangeShift
	for (const auto &s : segments)
		sub.u16(s.end);
	sub.u16(0);
	for (const auto &s : segments)
		sub.u16(s.start);
	for (const auto &s : segments)
		sub.s16(s.delta);
	for (size_t i = 0; i < 4; ++i)
		sub.u16(0);
	if (options.cmap12) {
		sub.b.clear();
		sub.u16(12), sub.u16(0), sub.u32(16 + 12 * 3), sub.u32(0), sub.u32(3);
		for (const auto &s : segments)
			if (s.start != 0xFFFF)
				sub.u32(s.start), sub.u32(s.end), sub.u32(uint32_t(int(s.start) + s.delta));
	}
	Bytes cmap;
	cmap.u16(0), cmap.u16(1), cmap.u16(3), cmap.u16(options.cmap12 ? 10 : 1), cmap.u32(12);
	cmap.b.insert(cmap.b.end(), sub.b.begin(), sub.b.end());
	tables["cmap"] = cmap.b;

	if (options.kern) {
		Bytes kern;
		kern.u16(0), kern.u16(1);                           // version, one table
		kern.u16(0), kern.u16(20), kern.u16(1);             // version, length, horizontal format 0
		kern.u16(1), kern.u16(6), kern.u16(0), kern.u16(0); // one pair
		kern.u16(2), kern.u16(3), kern.s16(-80);            // A V
		tables["kern"] = kern.b;
	}
	if (options.gpos_classes) {
		Bytes gpos;
		gpos.u16(1), gpos.u16(0), gpos.u16(0), gpos.u16(0), gpos.u16(10);
		gpos.u16(1), gpos.u16(4);
		gpos.u16(2), gpos.u16(0), gpos.u16(1), gpos.u16(8);
		// Pair format 2: coverage at 24, class definitions at 30 and 38, 2 x 2 classes.
		gpos.u16(2), gpos.u16(24), gpos.u16(4), gpos.u16(0), gpos.u16(30), gpos.u16(38), gpos.u16(2), gpos.u16(2);
		gpos.s16(0), gpos.s16(0), gpos.s16(0), gpos.s16(-80);            // class 1 (A) before class 1 (V)
		gpos.u16(1), gpos.u16(1), gpos.u16(2);                           // coverage: A
		gpos.u16(1), gpos.u16(2), gpos.u16(1), gpos.u16(1);              // first classes: glyph 2 in class 1
		gpos.u16(2), gpos.u16(1), gpos.u16(3), gpos.u16(3), gpos.u16(1); // second classes: glyph 3 in class 1
		tables["GPOS"] = gpos.b;
	} else if (options.gpos) {
		Bytes gpos;
		gpos.u16(1), gpos.u16(0), gpos.u16(0), gpos.u16(0), gpos.u16(10); // version 1.0, lookup list at 10
		gpos.u16(1), gpos.u16(4);                                         // one lookup, at 4
		gpos.u16(2), gpos.u16(0), gpos.u16(1), gpos.u16(8);               // pair adjustment, one subtable at 8
		// Pair format 1: coverage at 12, value formats x advance / none, one pair set at 18.
		gpos.u16(1), gpos.u16(12), gpos.u16(4), gpos.u16(0), gpos.u16(1), gpos.u16(18);
		gpos.u16(1), gpos.u16(1), gpos.u16(2);   // coverage: format 1, glyph A
		gpos.u16(1), gpos.u16(3), gpos.s16(-80); // pair set: V
		tables["GPOS"] = gpos.b;
	}

	Bytes font;
	const uint32_t count = uint32_t(tables.size());
	font.u32(options.cff ? 0x4F54544F : 0x00010000), font.u16(count), font.u16(0), font.u16(0), font.u16(0);
	uint32_t offset = 12 + 16 * count;
	std::vector<std::pair<uint32_t, uint32_t>> places;
	for (const auto &[tag, bytes] : tables) {
		places.push_back({offset, uint32_t(bytes.size())});
		offset += uint32_t((bytes.size() + 3) / 4 * 4);
	}
	size_t i = 0;
	for (const auto &[tag, bytes] : tables) {
		for (char c : tag)
			font.u8(uint8_t(c));
		font.u32(0), font.u32(places[i].first), font.u32(places[i].second);
		++i;
	}
	for (const auto &[tag, bytes] : tables) {
		font.b.insert(font.b.end(), bytes.begin(), bytes.end());
		font.pad4();
	}
	return font.b;
}

// Where the last table of such a font ends (the padding after it is not part of any table).
inline size_t SmallFontTablesEnd(const std::vector<uint8_t> &font) {
	auto u32 = [&](size_t at) {
		return uint32_t(font[at]) << 24 | font[at + 1] << 16 | font[at + 2] << 8 | font[at + 3];
	};
	const size_t count = size_t(font[4]) << 8 | font[5];
	size_t end = 0;
	for (size_t i = 0; i < count; ++i)
		end = std::max<size_t>(end, size_t(u32(12 + 16 * i + 8)) + u32(12 + 16 * i + 12));
	return end;
}

// A collection of the fonts: the ttcf header, then each font with its table offsets moved to where it lands.
inline std::vector<uint8_t> FontCollection(const std::vector<std::vector<uint8_t>> &fonts) {
	small_font::Bytes file;
	file.u32(0x74746366), file.u32(0x00010000), file.u32(uint32_t(fonts.size()));
	uint32_t at = 12 + 4 * uint32_t(fonts.size());
	for (const std::vector<uint8_t> &font : fonts)
		file.u32(at), at += uint32_t(font.size());
	for (std::vector<uint8_t> font : fonts) {
		const uint32_t base = uint32_t(file.b.size());
		const size_t count = size_t(font[4]) << 8 | font[5];
		for (size_t i = 0; i < count; ++i) {
			uint8_t *offset = &font[12 + 16 * i + 8];
			uint32_t v = (uint32_t(offset[0]) << 24 | offset[1] << 16 | offset[2] << 8 | offset[3]) + base;
			for (int k = 3; k >= 0; --k, v >>= 8)
				offset[k] = uint8_t(v);
		}
		file.b.insert(file.b.end(), font.begin(), font.end());
	}
	return file.b;
}

} // namespace qv_test
