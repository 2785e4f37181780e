#include "engine/render/font_file_check.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace qv {

namespace {

// Bytes [begin, end) of the data.
struct Region {
	uint64_t begin = 0, end = 0;

	bool Contains(uint64_t at, uint64_t n) const { return at >= begin && at <= end && n <= end - at; }
	// Tables and glyphs never start at offset 0: stb_truetype takes a table offset of 0 for none.
	bool Absent() const { return begin == 0; }
};

constexpr int kMaxCompositeDepth = 16;
constexpr int64_t kMaxGlyphVertices = 1 << 20;
constexpr int64_t kMaxGlyphParts = 1 << 16; // outlines built for one glyph, components counted where they repeat
constexpr float kMaxCoordinate = 32766.f;   // what stb_truetype stores in 16 bits, with a margin for rounding
constexpr int64_t kCffTableWindow = 512 * 1024 * 1024; // the extent stb_truetype gives the CFF table
constexpr int kMaxSubroutineDepth = 10;                // stb_truetype's limit
constexpr int64_t kMaxCharstringSteps = 1 << 16;       // operators and operands run for one glyph

// A window of the CFF table as stb_truetype walks it: offsets relative to the table, reads past the window's
// end give 0.
struct CffBuffer {
	int64_t start = 0, size = 0, cursor = 0;
};

// Point and control coordinates of a glyph's outline as stb_truetype builds it (0 included: moves and lines
// carry control points of 0).
struct GlyphBounds {
	int64_t vertices = 0;
	int64_t parts = 1; // outlines stb_truetype builds for the glyph
	int height = 0;    // composite levels below it
	float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

	void Add(float x, float y) {
		x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
	}
};

class FontCheck {
public:
	FontCheck(const uint8_t *data, size_t size) : data_(data), all_{0, size} {}

	bool Run(const std::vector<uint32_t> &codepoints);

private:
	// Reads inside a region; a read outside marks the check failed and gives 0.
	uint32_t U8(const Region &r, uint64_t at) {
		if (!r.Contains(at, 1))
			return Fail();
		return data_[at];
	}
	uint32_t U16(const Region &r, uint64_t at) {
		if (!r.Contains(at, 2))
			return Fail();
		return uint32_t(data_[at]) << 8 | data_[at + 1];
	}
	int32_t S16(const Region &r, uint64_t at) { return int16_t(uint16_t(U16(r, at))); }
	uint32_t U32(const Region &r, uint64_t at) { return U16(r, at) << 16 | U16(r, at + 2); }
	uint32_t Fail() {
		ok_ = false;
		return 0;
	}

	bool CheckHeader();
	Region FindTable(const char *tag);
	bool FindTables();
	bool CheckCmap();
	int64_t GlyphIndex(uint32_t codepoint);
	int64_t GlyphIndexFormat4(uint32_t codepoint);
	bool CheckHorizontalMetrics(int64_t glyph);
	Region GlyphRegion(int64_t glyph);
	const GlyphBounds *CheckGlyph(int64_t glyph, int depth);
	bool CheckSimpleGlyph(const Region &g, int contours, GlyphBounds &bounds);
	bool CheckCompositeGlyph(const Region &g, int depth, GlyphBounds &bounds);
	bool CheckPackedGlyph(int64_t glyph);
	int64_t CheckCoverage(const Region &gpos, uint64_t at);
	void CheckClassDef(const Region &gpos, uint64_t at);
	bool CheckGpos();
	bool CheckKern();

	uint32_t CffGet8(CffBuffer &b);
	uint32_t CffPeek8(CffBuffer &b);
	void CffSeek(CffBuffer &b, int64_t to);
	void CffSkip(CffBuffer &b, int64_t by) { CffSeek(b, b.cursor + by); }
	uint32_t CffGet(CffBuffer &b, int bytes);
	CffBuffer CffRange(const CffBuffer &b, int64_t at, int64_t size);
	CffBuffer CffIndex(CffBuffer &b);
	int64_t CffIndexCount(CffBuffer b);
	CffBuffer CffIndexItem(CffBuffer index, int64_t item);
	uint32_t CffInteger(CffBuffer &b);
	void CffSkipOperand(CffBuffer &b);
	CffBuffer CffDictEntry(CffBuffer dict, int key);
	void CffDictIntegers(const CffBuffer &dict, int key, int count, uint32_t *out);
	CffBuffer CffSubroutines(CffBuffer cff, const CffBuffer &font_dict, bool required);
	bool CheckCff();
	bool CheckCharstring(int64_t glyph);
	void CffPoint(float x, float y);

	bool cff_outlines_ = false;
	Region cff_;
	CffBuffer cff_all_, global_subrs_, subrs_, charstrings_, font_dicts_, fd_select_;
	int64_t charstring_vertices_ = 0;

	const uint8_t *data_;
	Region all_;
	bool ok_ = true;
	Region cmap_, loca_, head_, glyf_, hhea_, hmtx_, kern_, gpos_, maxp_;
	uint64_t font_start_ = 0; // the first font's table directory
	uint64_t index_map_ = 0;
	uint32_t cmap_format_ = 0;
	uint32_t num_glyphs_ = 0, loca_format_ = 0, num_long_metrics_ = 0;
	std::map<int64_t, GlyphBounds> glyphs_; // checked, by glyph index
	std::set<int64_t> open_glyphs_;         // composites being checked, for cycles
};

bool IsFontTag(uint32_t tag) {
	switch (tag) {
	case 0x00010000: // TrueType 1.0 and OpenType
	case 0x31000000: // '1' 0 0 0
	case 0x74727565: // "true"
	case 0x74797031: // "typ1"
	case 0x4F54544F: // "OTTO"
		return true;
	default:
		return false;
	}
}

// The first font of the file, where stb_truetype initialises it and re-reads it when packing: offset 0 for a
// plain font, the offset a collection gives its font 0.
bool FontCheck::CheckHeader() {
	if (all_.end < 12 || all_.end > uint64_t(INT_MAX))
		return false;
	const uint32_t tag = U32(all_, 0);
	if (IsFontTag(tag))
		return true;
	if (tag != 0x74746366) // "ttcf"
		return false;
	const uint32_t version = U32(all_, 4);
	if ((version != 0x00010000 && version != 0x00020000) || int32_t(U32(all_, 8)) < 1)
		return false;
	font_start_ = U32(all_, 12);
	return ok_ && all_.Contains(font_start_, 12) && IsFontTag(U32(all_, font_start_));
}

// The first record of the tag, as stb_truetype finds it; an offset of 0 counts as absent. The directory is
// inside the data.
Region FontCheck::FindTable(const char *tag) {
	const uint32_t count = U16(all_, font_start_ + 4);
	for (uint32_t i = 0; i < count; ++i) {
		const uint64_t record = font_start_ + 12 + 16 * uint64_t(i);
		if (std::equal(tag, tag + 4, data_ + record)) {
			const uint64_t offset = U32(all_, record + 8), length = U32(all_, record + 12);
			return offset == 0 ? Region{} : Region{offset, offset + length};
		}
	}
	return {};
}

bool FontCheck::FindTables() {
	// The whole directory is scanned for every table; every table it lists lies inside the data.
	const uint32_t count = U16(all_, font_start_ + 4);
	const uint64_t directory = font_start_ + 12;
	if (!all_.Contains(directory, 16 * uint64_t(count)))
		return false;
	for (uint32_t i = 0; i < count; ++i)
		if (!all_.Contains(U32(all_, directory + 16 * uint64_t(i) + 8), U32(all_, directory + 16 * uint64_t(i) + 12)))
			return false;
	cmap_ = FindTable("cmap"), loca_ = FindTable("loca"), head_ = FindTable("head"), glyf_ = FindTable("glyf");
	hhea_ = FindTable("hhea"), hmtx_ = FindTable("hmtx"), kern_ = FindTable("kern"), gpos_ = FindTable("GPOS");
	maxp_ = FindTable("maxp"), cff_ = FindTable("CFF ");
	if (!ok_ || cmap_.Absent() || head_.Absent() || hhea_.Absent() || hmtx_.Absent())
		return false;
	// stb_truetype takes glyf outlines when there is a glyf table, CFF outlines otherwise.
	if (glyf_.Absent() ? cff_.Absent() : loca_.Absent())
		return false;
	cff_outlines_ = glyf_.Absent();
	num_glyphs_ = maxp_.Absent() ? 0xFFFF : U16(maxp_, maxp_.begin + 4);
	loca_format_ = U16(head_, head_.begin + 50);
	num_long_metrics_ = U16(hhea_, hhea_.begin + 34);
	const int32_t ascent = S16(hhea_, hhea_.begin + 4), descent = S16(hhea_, hhea_.begin + 6);
	return ok_ && ascent - descent > 0;
}

// The encoding stb_truetype keeps: the last Microsoft Unicode or Unicode-platform record.
bool FontCheck::CheckCmap() {
	const uint32_t records = U16(cmap_, cmap_.begin + 2);
	for (uint32_t i = 0; i < records && ok_; ++i) {
		const uint64_t record = cmap_.begin + 4 + 8 * uint64_t(i);
		const uint32_t platform = U16(cmap_, record), encoding = U16(cmap_, record + 2);
		if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
			index_map_ = cmap_.begin + U32(cmap_, record + 4);
	}
	if (!ok_ || index_map_ == 0)
		return false;
	cmap_format_ = U16(cmap_, index_map_);
	switch (cmap_format_) {
	case 0: {
		const uint32_t bytes = U16(cmap_, index_map_ + 2);
		return ok_ && (bytes <= 6 || cmap_.Contains(index_map_ + 6, bytes - 6));
	}
	case 6:
		return ok_ && cmap_.Contains(index_map_ + 10, 2 * uint64_t(U16(cmap_, index_map_ + 8)));
	case 4:
		return cmap_.Contains(index_map_, 14);
	case 12:
	case 13:
		return ok_ && cmap_.Contains(index_map_ + 16, 12 * uint64_t(U32(cmap_, index_map_ + 12)));
	default:
		return ok_; // stb_truetype maps every code point to glyph 0
	}
}

// stb_truetype's binary search over the segments, step by step, so that each read it makes is checked.
int64_t FontCheck::GlyphIndexFormat4(uint32_t codepoint) {
	const uint64_t im = index_map_;
	const uint16_t segcount = uint16_t(U16(cmap_, im + 6) >> 1);
	uint16_t search_range = uint16_t(U16(cmap_, im + 8) >> 1);
	uint16_t entry_selector = uint16_t(U16(cmap_, im + 10));
	const uint16_t range_shift = uint16_t(U16(cmap_, im + 12) >> 1);
	const uint32_t end_count = uint32_t(im + 14);
	uint32_t search = end_count;
	if (codepoint > 0xFFFF)
		return 0;
	if (codepoint >= U16(cmap_, search + range_shift * 2u))
		search += range_shift * 2u;
	search -= 2;
	while (entry_selector && ok_) {
		search_range >>= 1;
		if (codepoint > U16(cmap_, search + search_range * 2u))
			search += search_range * 2u;
		--entry_selector;
	}
	search += 2;
	const uint16_t item = uint16_t((search - end_count) >> 1);
	const uint32_t start = U16(cmap_, im + 14 + segcount * 2u + 2 + 2u * item);
	const uint32_t last = U16(cmap_, end_count + 2u * item);
	if (codepoint < start || codepoint > last)
		return 0;
	const uint32_t offset = U16(cmap_, im + 14 + segcount * 6u + 2 + 2u * item);
	if (offset == 0)
		return uint16_t(codepoint + S16(cmap_, im + 14 + segcount * 4u + 2 + 2u * item));
	return U16(cmap_, offset + (codepoint - start) * 2u + im + 14 + segcount * 6u + 2 + 2u * item);
}

// The glyph stb_truetype finds for the code point, or -1 for a read outside or an index it would take as
// negative.
int64_t FontCheck::GlyphIndex(uint32_t codepoint) {
	const uint64_t im = index_map_;
	int64_t glyph = 0;
	switch (cmap_format_) {
	case 0:
		if (int64_t(codepoint) < int64_t(U16(cmap_, im + 2)) - 6)
			glyph = U8(cmap_, im + 6 + codepoint);
		break;
	case 6: {
		const uint32_t first = U16(cmap_, im + 6), count = U16(cmap_, im + 8);
		if (codepoint >= first && codepoint < first + count)
			glyph = U16(cmap_, im + 10 + 2 * uint64_t(codepoint - first));
		break;
	}
	case 4:
		glyph = GlyphIndexFormat4(codepoint);
		break;
	case 12:
	case 13: {
		int64_t low = 0, high = U32(cmap_, im + 12);
		while (low < high && ok_) {
			const int64_t mid = low + ((high - low) >> 1);
			const uint32_t start = U32(cmap_, im + 16 + mid * 12), end = U32(cmap_, im + 16 + mid * 12 + 4);
			if (codepoint < start) {
				high = mid;
			} else if (codepoint > end) {
				low = mid + 1;
			} else {
				const uint32_t start_glyph = U32(cmap_, im + 16 + mid * 12 + 8);
				glyph = int32_t(cmap_format_ == 12 ? start_glyph + codepoint - start : start_glyph);
				break;
			}
		}
		break;
	}
	default:
		break;
	}
	return ok_ && glyph >= 0 ? glyph : -1;
}

bool FontCheck::CheckHorizontalMetrics(int64_t glyph) {
	const uint64_t n = num_long_metrics_;
	if (uint64_t(glyph) < n)
		return hmtx_.Contains(hmtx_.begin + 4 * uint64_t(glyph), 4);
	return n >= 1 && hmtx_.Contains(hmtx_.begin + 4 * (n - 1), 2) &&
	       hmtx_.Contains(hmtx_.begin + 4 * n + 2 * (uint64_t(glyph) - n), 2);
}

// The glyph's bytes in glyf; empty for a glyph stb_truetype reads nothing of. A glyph whose loca entries
// leave glyf, or run backwards, fails the check.
Region FontCheck::GlyphRegion(int64_t glyph) {
	if (glyph >= int64_t(num_glyphs_) || loca_format_ >= 2)
		return {};
	const uint64_t g = uint64_t(glyph);
	const uint64_t at =
	    loca_format_ == 0 ? uint64_t(U16(loca_, loca_.begin + 2 * g)) * 2 : U32(loca_, loca_.begin + 4 * g);
	const uint64_t end =
	    loca_format_ == 0 ? uint64_t(U16(loca_, loca_.begin + 2 * g + 2)) * 2 : U32(loca_, loca_.begin + 4 * g + 4);
	if (!ok_ || at == end)
		return {};
	if (at > end || !glyf_.Contains(glyf_.begin + at, end - at) || end - at < 10) {
		Fail();
		return {};
	}
	return {glyf_.begin + at, glyf_.begin + end};
}

// The flags, coordinates and contour walk of stb_truetype's outline builder, with its vertex count.
bool FontCheck::CheckSimpleGlyph(const Region &g, int contours, GlyphBounds &bounds) {
	const uint64_t end_points = g.begin + 10;
	const uint32_t instructions = U16(g, end_points + 2 * uint64_t(contours));
	uint64_t p = end_points + 2 * uint64_t(contours) + 2 + instructions;
	const int64_t n = 1 + int64_t(U16(g, end_points + 2 * uint64_t(contours) - 2));
	if (!ok_)
		return false;
	std::vector<uint8_t> flags(static_cast<size_t>(n));
	uint32_t flag = 0, repeat = 0;
	for (int64_t i = 0; i < n && ok_; ++i) {
		if (repeat == 0) {
			flag = U8(g, p++);
			if (flag & 8)
				repeat = U8(g, p++);
		} else {
			--repeat;
		}
		flags[size_t(i)] = uint8_t(flag);
	}
	for (int axis = 0; axis < 2 && ok_; ++axis) {
		const uint32_t byte_bit = axis == 0 ? 2 : 4, same_bit = axis == 0 ? 16 : 32;
		int32_t v = 0;
		for (int64_t i = 0; i < n && ok_; ++i) {
			const uint32_t f = flags[size_t(i)];
			if (f & byte_bit) {
				const int32_t d = int32_t(U8(g, p++));
				v += (f & same_bit) ? d : -d;
			} else if (!(f & same_bit)) {
				v += S16(g, p);
				p += 2;
			}
			const float stored = float(int16_t(v));
			axis == 0 ? bounds.Add(stored, 0.f) : bounds.Add(0.f, stored);
		}
	}
	if (!ok_)
		return false;

	// The walk that turns points into vertices: a contour starting off the curve looks at the next point.
	const int64_t room = n + 2 * int64_t(contours);
	int64_t vertices = 0, next_move = 0, j = 0;
	bool was_off = false, start_off = false;
	auto close = [&] { vertices += start_off ? (was_off ? 2 : 1) : 1; };
	for (int64_t i = 0; i < n; ++i) {
		const uint32_t f = flags[size_t(i)];
		if (next_move == i) {
			if (i != 0)
				close();
			start_off = !(f & 1);
			if (start_off) {
				if (i + 1 >= n)
					return false;
				if (flags[size_t(i + 1)] & 1)
					++i;
			}
			++vertices;
			was_off = false;
			next_move = 1 + int64_t(U16(g, end_points + 2 * uint64_t(j)));
			++j;
		} else if (!(f & 1)) {
			vertices += was_off;
			was_off = true;
		} else {
			++vertices;
			was_off = false;
		}
	}
	close();
	bounds.vertices = vertices;
	return ok_ && vertices <= room;
}

// Components in a chain of records; each one's points moved by its offsets and 2 x 2 matrix as stb_truetype
// moves them, in floats, then stored in 16 bits.
bool FontCheck::CheckCompositeGlyph(const Region &g, int depth, GlyphBounds &bounds) {
	uint64_t p = g.begin + 10;
	bool more = true;
	while (more && ok_) {
		const uint32_t flags = U16(g, p), component = U16(g, p + 2);
		p += 4;
		float m[6] = {1, 0, 0, 1, 0, 0};
		if (flags & 2) {
			if (flags & 1) {
				m[4] = float(S16(g, p)), m[5] = float(S16(g, p + 2));
				p += 4;
			} else {
				m[4] = float(int8_t(U8(g, p))), m[5] = float(int8_t(U8(g, p + 1)));
				p += 2;
			}
		}
		if (flags & (1 << 3)) {
			m[0] = m[3] = S16(g, p) / 16384.0f;
			m[1] = m[2] = 0;
			p += 2;
		} else if (flags & (1 << 6)) {
			m[0] = S16(g, p) / 16384.0f;
			m[1] = m[2] = 0;
			m[3] = S16(g, p + 2) / 16384.0f;
			p += 4;
		} else if (flags & (1 << 7)) {
			m[0] = S16(g, p) / 16384.0f, m[1] = S16(g, p + 2) / 16384.0f;
			m[2] = S16(g, p + 4) / 16384.0f, m[3] = S16(g, p + 6) / 16384.0f;
			p += 8;
		}
		if (!ok_)
			return false;
		const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]), sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
		const GlyphBounds *part = CheckGlyph(component, depth + 1);
		if (!part)
			return false;
		bounds.parts += part->parts;
		bounds.height = std::max(bounds.height, part->height + 1);
		if (bounds.parts > kMaxGlyphParts)
			return false;
		if (part->vertices > 0) {
			for (float x : {part->x0, part->x1})
				for (float y : {part->y0, part->y1}) {
					const float tx = sx * (m[0] * x + m[2] * y + m[4]), ty = sy * (m[1] * x + m[3] * y + m[5]);
					if (!(std::fabs(tx) <= kMaxCoordinate && std::fabs(ty) <= kMaxCoordinate))
						return false;
					bounds.Add(tx, ty);
				}
			bounds.vertices += part->vertices;
			if (bounds.vertices > kMaxGlyphVertices)
				return false;
		}
		more = flags & (1 << 5);
	}
	return ok_;
}

// Null when the glyph fails; glyphs are checked once.
const GlyphBounds *FontCheck::CheckGlyph(int64_t glyph, int depth) {
	if (const auto found = glyphs_.find(glyph); found != glyphs_.end())
		return depth + found->second.height <= kMaxCompositeDepth ? &found->second : nullptr;
	if (depth > kMaxCompositeDepth || open_glyphs_.count(glyph))
		return nullptr;
	const Region g = GlyphRegion(glyph);
	if (!ok_)
		return nullptr;
	GlyphBounds bounds;
	if (!g.Absent()) {
		const int contours = S16(g, g.begin);
		open_glyphs_.insert(glyph);
		const bool good = contours > 0   ? CheckSimpleGlyph(g, contours, bounds)
		                  : contours < 0 ? CheckCompositeGlyph(g, depth, bounds)
		                                 : true;
		open_glyphs_.erase(glyph);
		if (!good || !ok_)
			return nullptr;
	}
	return &glyphs_.emplace(glyph, bounds).first->second;
}

// A glyph the packer places: its metrics, and a box that does not run backwards (its width and height size
// the rectangle it takes).
bool FontCheck::CheckPackedGlyph(int64_t glyph) {
	if (cff_outlines_)
		return CheckHorizontalMetrics(glyph) && CheckCharstring(glyph);
	if (!CheckHorizontalMetrics(glyph) || !CheckGlyph(glyph, 0))
		return false;
	const Region g = GlyphRegion(glyph);
	if (g.Absent())
		return ok_;
	const int32_t x0 = S16(g, g.begin + 2), y0 = S16(g, g.begin + 4), x1 = S16(g, g.begin + 6),
	              y1 = S16(g, g.begin + 8);
	return ok_ && x0 <= x1 && y0 <= y1;
}

// The largest index the coverage table gives, -1 for none (an unknown format covers nothing).
int64_t FontCheck::CheckCoverage(const Region &gpos, uint64_t at) {
	const uint32_t format = U16(gpos, at), count = U16(gpos, at + 2);
	if (format == 1) {
		if (!gpos.Contains(at + 4, 2 * uint64_t(count)))
			Fail();
		return int64_t(count) - 1;
	}
	if (format != 2)
		return -1;
	if (!gpos.Contains(at + 4, 6 * uint64_t(count))) {
		Fail();
		return -1;
	}
	int64_t largest = -1;
	for (uint32_t i = 0; i < count; ++i) {
		const uint64_t range = at + 4 + 6 * uint64_t(i);
		const uint32_t start = U16(gpos, range), end = U16(gpos, range + 2);
		if (start <= end)
			largest = std::max<int64_t>(largest, int64_t(U16(gpos, range + 4)) + end - start);
	}
	return largest;
}

void FontCheck::CheckClassDef(const Region &gpos, uint64_t at) {
	const uint32_t format = U16(gpos, at);
	if (format == 1 && !gpos.Contains(at + 6, 2 * uint64_t(U16(gpos, at + 4))))
		Fail();
	else if (format == 2 && !gpos.Contains(at + 4, 6 * uint64_t(U16(gpos, at + 2))))
		Fail();
}

// Every pair adjustment subtable stb_truetype may read: the whole structure, whichever glyphs ask.
bool FontCheck::CheckGpos() {
	const Region &t = gpos_;
	if (U16(t, t.begin) != 1 || U16(t, t.begin + 2) != 0)
		return ok_; // a version stb_truetype does not read further
	const uint64_t lookups = t.begin + U16(t, t.begin + 8);
	const uint32_t lookup_count = U16(t, lookups);
	for (uint32_t i = 0; i < lookup_count && ok_; ++i) {
		const uint64_t lookup = lookups + U16(t, lookups + 2 + 2 * uint64_t(i));
		const uint32_t type = U16(t, lookup), subtables = U16(t, lookup + 4);
		if (type != 2)
			continue;
		for (uint32_t s = 0; s < subtables && ok_; ++s) {
			const uint64_t table = lookup + U16(t, lookup + 6 + 2 * uint64_t(s));
			const uint32_t format = U16(t, table);
			const int64_t largest = CheckCoverage(t, table + U16(t, table + 2));
			if (largest < 0)
				continue;
			const uint32_t value1 = U16(t, table + 4), value2 = U16(t, table + 6);
			if (value1 != 4 || value2 != 0)
				continue;
			if (format == 1) {
				// The pair set of a coverage index is looked at before the index is compared with the count.
				const uint32_t pair_sets = U16(t, table + 8);
				for (int64_t c = 0; c <= largest && ok_; ++c) {
					const uint64_t pairs = table + U16(t, table + 10 + 2 * uint64_t(c));
					const uint32_t count = U16(t, pairs);
					if (uint64_t(c) < pair_sets && !t.Contains(pairs + 2, 4 * uint64_t(count)))
						Fail();
				}
			} else if (format == 2) {
				CheckClassDef(t, table + U16(t, table + 8));
				CheckClassDef(t, table + U16(t, table + 10));
				const uint64_t classes1 = U16(t, table + 12), classes2 = U16(t, table + 14);
				if (!t.Contains(table + 16, 2 * classes1 * classes2))
					Fail();
			}
		}
	}
	return ok_;
}

bool FontCheck::CheckKern() {
	const Region &t = kern_;
	if (U16(t, t.begin + 2) < 1 || U16(t, t.begin + 8) != 1)
		return ok_;
	return ok_ && t.Contains(t.begin + 18, 6 * uint64_t(U16(t, t.begin + 10)));
}

// CFF outlines. The walk below is stb_truetype's own, step by step, with each byte it reads checked to lie in
// the CFF table; what it would take on trust (an INDEX, an item, a Private DICT inside the table, a glyph or
// subroutine that exists, a font dict that is there) is required. stb_truetype gives the table a window of
// 512 MiB, not its length, so offsets past the table are caught by the reads, not by the window.

uint32_t FontCheck::CffGet8(CffBuffer &b) {
	if (b.cursor >= b.size)
		return 0;
	return U8(cff_, cff_.begin + uint64_t(b.start + b.cursor++));
}

uint32_t FontCheck::CffPeek8(CffBuffer &b) {
	if (b.cursor >= b.size)
		return 0;
	return U8(cff_, cff_.begin + uint64_t(b.start + b.cursor));
}

// stb_truetype seeks in int: a position it cannot hold is refused.
void FontCheck::CffSeek(CffBuffer &b, int64_t to) {
	if (to < INT_MIN || to > INT_MAX)
		Fail();
	b.cursor = (to > b.size || to < 0) ? b.size : to;
}

uint32_t FontCheck::CffGet(CffBuffer &b, int bytes) {
	uint32_t v = 0;
	for (int i = 0; i < bytes; ++i)
		v = v << 8 | CffGet8(b);
	return v;
}

CffBuffer FontCheck::CffRange(const CffBuffer &b, int64_t at, int64_t size) {
	if (at < 0 || size < 0 || at > b.size || size > b.size - at)
		return {};
	return {b.start + at, size, 0};
}

CffBuffer FontCheck::CffIndex(CffBuffer &b) {
	const int64_t start = b.cursor;
	const uint32_t count = CffGet(b, 2);
	if (count) {
		const uint32_t offset_size = CffGet8(b);
		if (offset_size < 1 || offset_size > 4)
			Fail();
		CffSkip(b, int64_t(offset_size) * count);
		CffSkip(b, int32_t(CffGet(b, offset_size) - 1));
	}
	const CffBuffer index = CffRange(b, start, b.cursor - start);
	if (uint64_t(index.start + index.size) > cff_.end - cff_.begin)
		Fail();
	return index;
}

int64_t FontCheck::CffIndexCount(CffBuffer b) {
	CffSeek(b, 0);
	return CffGet(b, 2);
}

CffBuffer FontCheck::CffIndexItem(CffBuffer index, int64_t item) {
	CffSeek(index, 0);
	const int64_t count = CffGet(index, 2);
	const uint32_t offset_size = CffGet8(index);
	if (item < 0 || item >= count || offset_size < 1 || offset_size > 4) {
		Fail();
		return {};
	}
	CffSkip(index, item * offset_size);
	const int64_t start = CffGet(index, int(offset_size)), end = CffGet(index, int(offset_size));
	const int64_t at = 2 + (count + 1) * offset_size + start;
	const CffBuffer found = CffRange(index, at, end - start);
	if (start > INT_MAX || at > INT_MAX || end < start || found.size != end - start)
		Fail();
	return found;
}

uint32_t FontCheck::CffInteger(CffBuffer &b) {
	const int b0 = int(CffGet8(b));
	if (b0 >= 32 && b0 <= 246)
		return uint32_t(b0 - 139);
	if (b0 >= 247 && b0 <= 250)
		return uint32_t((b0 - 247) * 256 + int(CffGet8(b)) + 108);
	if (b0 >= 251 && b0 <= 254)
		return uint32_t(-(b0 - 251) * 256 - int(CffGet8(b)) - 108);
	if (b0 == 28)
		return CffGet(b, 2);
	if (b0 == 29)
		return CffGet(b, 4);
	return 0;
}

void FontCheck::CffSkipOperand(CffBuffer &b) {
	if (CffPeek8(b) == 30) {
		CffSkip(b, 1);
		while (b.cursor < b.size && ok_) {
			const uint32_t v = CffGet8(b);
			if ((v & 0xF) == 0xF || (v >> 4) == 0xF)
				break;
		}
	} else {
		CffInteger(b);
	}
}

// The operands of the DICT's first entry of the key (two-byte operators as 0x100 | the second byte).
CffBuffer FontCheck::CffDictEntry(CffBuffer dict, int key) {
	CffSeek(dict, 0);
	while (dict.cursor < dict.size && ok_) {
		const int64_t start = dict.cursor;
		while (CffPeek8(dict) >= 28 && ok_)
			CffSkipOperand(dict);
		const int64_t end = dict.cursor;
		uint32_t op = CffGet8(dict);
		if (op == 12)
			op = CffGet8(dict) | 0x100;
		if (int(op) == key)
			return CffRange(dict, start, end - start);
	}
	return CffRange(dict, 0, 0);
}

void FontCheck::CffDictIntegers(const CffBuffer &dict, int key, int count, uint32_t *out) {
	CffBuffer operands = CffDictEntry(dict, key);
	for (int i = 0; i < count && operands.cursor < operands.size && ok_; ++i)
		out[i] = CffInteger(operands);
}

// The local subroutines a font dict's Private DICT lists; the Private DICT lies inside the table.
CffBuffer FontCheck::CffSubroutines(CffBuffer cff, const CffBuffer &font_dict, bool required) {
	uint32_t private_dict[2] = {0, 0}; // size, offset
	CffDictIntegers(font_dict, 18, 2, private_dict);
	if (!private_dict[1] || !private_dict[0]) {
		if (required)
			Fail();
		return {};
	}
	const CffBuffer dict = CffRange(cff, int32_t(private_dict[1]), int32_t(private_dict[0]));
	if (dict.size == 0 || uint64_t(dict.start + dict.size) > cff_.end - cff_.begin) {
		Fail();
		return {};
	}
	uint32_t subrs = 0;
	CffDictIntegers(dict, 19, 1, &subrs);
	if (!subrs)
		return {};
	CffSeek(cff, int32_t(private_dict[1] + subrs));
	return CffIndex(cff);
}

// The structures stb_truetype reads when it initialises a CFF font.
bool FontCheck::CheckCff() {
	cff_all_ = {0, kCffTableWindow, 0};
	CffBuffer b = cff_all_;
	CffSkip(b, 2);
	CffSeek(b, CffGet8(b)); // the header's size
	CffIndex(b);            // names
	CffBuffer top_dicts = CffIndex(b);
	const CffBuffer top = CffIndexItem(top_dicts, 0);
	CffIndex(b); // strings
	global_subrs_ = CffIndex(b);
	if (!ok_)
		return false;
	uint32_t charstrings = 0, charstring_type = 2, fd_array = 0, fd_select = 0;
	CffDictIntegers(top, 17, 1, &charstrings);
	CffDictIntegers(top, 0x100 | 6, 1, &charstring_type);
	CffDictIntegers(top, 0x100 | 36, 1, &fd_array);
	CffDictIntegers(top, 0x100 | 37, 1, &fd_select);
	// A CID-keyed font keeps its Private DICTs in the font dicts, any other one in the Top DICT.
	subrs_ = CffSubroutines(b, top, fd_array == 0);
	if (!ok_ || charstring_type != 2 || charstrings == 0)
		return false;
	if (fd_array) {
		if (!fd_select || fd_select >= cff_.end - cff_.begin)
			return false;
		CffSeek(b, fd_array);
		font_dicts_ = CffIndex(b);
		fd_select_ = CffRange(b, fd_select, b.size - fd_select);
	}
	CffSeek(b, charstrings);
	charstrings_ = CffIndex(b);
	return ok_;
}

void FontCheck::CffPoint(float x, float y) {
	if (!(std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate))
		Fail();
	++charstring_vertices_;
}

// The Type 2 charstring of the glyph, run as stb_truetype runs it for its box and its shape: every operator it
// knows, with its stack, hint masks and subroutine calls. Anything it would stop on as an error is refused.
bool FontCheck::CheckCharstring(int64_t glyph) {
	if (glyph >= CffIndexCount(charstrings_))
		return Fail();
	bool in_header = true, has_subrs = false;
	int64_t mask_bits = 0, steps = 0;
	int sp = 0, depth = 0;
	float s[48];
	CffBuffer calls[kMaxSubroutineDepth], subrs = subrs_;
	CffBuffer b = CffIndexItem(charstrings_, glyph);
	float x = 0, y = 0, first_x = 0, first_y = 0;
	charstring_vertices_ = 0;
	auto close_shape = [&] {
		if (first_x != x || first_y != y)
			CffPoint(first_x, first_y);
	};
	auto move_to = [&](float dx, float dy) {
		close_shape();
		first_x = x = x + dx;
		first_y = y = y + dy;
		CffPoint(x, y);
	};
	auto line_to = [&](float dx, float dy) {
		x += dx, y += dy;
		CffPoint(x, y);
	};
	auto curve_to = [&](float dx1, float dy1, float dx2, float dy2, float dx3, float dy3) {
		const float cx1 = x + dx1, cy1 = y + dy1, cx2 = cx1 + dx2, cy2 = cy1 + dy2;
		x = cx2 + dx3, y = cy2 + dy3;
		CffPoint(x, y), CffPoint(cx1, cy1), CffPoint(cx2, cy2);
		charstring_vertices_ -= 2; // one vertex with its two control points
	};
	auto call = [&](const CffBuffer &index, int n) {
		const int64_t count = CffIndexCount(index);
		n += count >= 33900 ? 32768 : count >= 1240 ? 1131 : 107;
		const CffBuffer subr = n >= 0 && n < count ? CffIndexItem(index, n) : CffBuffer{};
		if (subr.size == 0)
			Fail();
		b = subr;
		return ok_;
	};
	auto cid_subrs = [&]() -> CffBuffer {
		CffBuffer select = fd_select_;
		CffSeek(select, 0);
		const uint32_t format = CffGet8(select);
		int64_t selector = -1;
		if (format == 0) {
			CffSkip(select, glyph);
			selector = CffGet8(select);
		} else if (format == 3) {
			const uint32_t ranges = CffGet(select, 2);
			int64_t start = CffGet(select, 2);
			for (uint32_t i = 0; i < ranges && ok_; ++i) {
				const uint32_t v = CffGet8(select);
				const int64_t end = CffGet(select, 2);
				if (glyph >= start && glyph < end) {
					selector = v;
					break;
				}
				start = end;
			}
		}
		if (selector < 0 || selector >= CffIndexCount(font_dicts_)) {
			Fail();
			return {};
		}
		return CffSubroutines(cff_all_, CffIndexItem(font_dicts_, selector), true);
	};

	while (b.cursor < b.size && ok_) {
		if (++steps > kMaxCharstringSteps || charstring_vertices_ > kMaxGlyphVertices)
			return Fail();
		int i = 0;
		bool clear_stack = true;
		const uint32_t b0 = CffGet8(b);
		switch (b0) {
		case 0x13: // hintmask
		case 0x14: // cntrmask
			if (in_header)
				mask_bits += sp / 2; // an implicit vstem
			in_header = false;
			CffSkip(b, (mask_bits + 7) / 8);
			break;
		case 0x01: // hstem
		case 0x03: // vstem
		case 0x12: // hstemhm
		case 0x17: // vstemhm
			mask_bits += sp / 2;
			break;
		case 0x15: // rmoveto
			in_header = false;
			if (sp < 2)
				return Fail();
			move_to(s[sp - 2], s[sp - 1]);
			break;
		case 0x04: // vmoveto
			in_header = false;
			if (sp < 1)
				return Fail();
			move_to(0, s[sp - 1]);
			break;
		case 0x16: // hmoveto
			in_header = false;
			if (sp < 1)
				return Fail();
			move_to(s[sp - 1], 0);
			break;
		case 0x05: // rlineto
			if (sp < 2)
				return Fail();
			for (; i + 1 < sp; i += 2)
				line_to(s[i], s[i + 1]);
			break;
		case 0x06: // hlineto
		case 0x07: // vlineto
			if (sp < 1)
				return Fail();
			for (bool horizontal = b0 == 0x06; i < sp; ++i, horizontal = !horizontal)
				horizontal ? line_to(s[i], 0) : line_to(0, s[i]);
			break;
		case 0x1E: // vhcurveto
		case 0x1F: // hvcurveto
			if (sp < 4)
				return Fail();
			for (bool horizontal = b0 == 0x1F; i + 3 < sp; i += 4, horizontal = !horizontal) {
				const float last = sp - i == 5 ? s[i + 4] : 0.0f;
				if (horizontal)
					curve_to(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
				else
					curve_to(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
			}
			break;
		case 0x08: // rrcurveto
			if (sp < 6)
				return Fail();
			for (; i + 5 < sp; i += 6)
				curve_to(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
			break;
		case 0x18: // rcurveline
			if (sp < 8)
				return Fail();
			for (; i + 5 < sp - 2; i += 6)
				curve_to(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
			if (i + 1 >= sp)
				return Fail();
			line_to(s[i], s[i + 1]);
			break;
		case 0x19: // rlinecurve
			if (sp < 8)
				return Fail();
			for (; i + 1 < sp - 6; i += 2)
				line_to(s[i], s[i + 1]);
			if (i + 5 >= sp)
				return Fail();
			curve_to(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
			break;
		case 0x1A: // vvcurveto
		case 0x1B: { // hhcurveto
			if (sp < 4)
				return Fail();
			float f = 0;
			if (sp & 1)
				f = s[i++];
			for (; i + 3 < sp; i += 4, f = 0) {
				if (b0 == 0x1B)
					curve_to(s[i], f, s[i + 1], s[i + 2], s[i + 3], 0);
				else
					curve_to(f, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
			}
			break;
		}
		case 0x0A: // callsubr
		case 0x1D: // callgsubr
			if (b0 == 0x0A && !has_subrs) {
				if (fd_select_.size)
					subrs = cid_subrs();
				has_subrs = true;
			}
			if (sp < 1 || depth >= kMaxSubroutineDepth)
				return Fail();
			calls[depth++] = b;
			if (!call(b0 == 0x0A ? subrs : global_subrs_, int(s[--sp])))
				return false;
			clear_stack = false;
			break;
		case 0x0B: // return
			if (depth <= 0)
				return Fail();
			b = calls[--depth];
			clear_stack = false;
			break;
		case 0x0E: // endchar
			close_shape();
			return ok_ && charstring_vertices_ <= kMaxGlyphVertices;
		case 0x0C: { // the flex forms; other escapes stop stb_truetype
			const uint32_t b1 = CffGet8(b);
			if (b1 == 0x22) { // hflex
				if (sp < 7)
					return Fail();
				curve_to(s[0], 0, s[1], s[2], s[3], 0);
				curve_to(s[4], 0, s[5], -s[2], s[6], 0);
			} else if (b1 == 0x23) { // flex
				if (sp < 13)
					return Fail();
				curve_to(s[0], s[1], s[2], s[3], s[4], s[5]);
				curve_to(s[6], s[7], s[8], s[9], s[10], s[11]);
			} else if (b1 == 0x24) { // hflex1
				if (sp < 9)
					return Fail();
				curve_to(s[0], s[1], s[2], s[3], s[4], 0);
				curve_to(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
			} else if (b1 == 0x25) { // flex1
				if (sp < 11)
					return Fail();
				const float dx = s[0] + s[2] + s[4] + s[6] + s[8], dy = s[1] + s[3] + s[5] + s[7] + s[9];
				float dx6 = s[10], dy6 = s[10];
				if (std::fabs(dx) > std::fabs(dy))
					dy6 = -dy;
				else
					dx6 = -dx;
				curve_to(s[0], s[1], s[2], s[3], s[4], s[5]);
				curve_to(s[6], s[7], s[8], s[9], dx6, dy6);
			} else {
				return Fail();
			}
			break;
		}
		default: {
			if (b0 != 255 && b0 != 28 && b0 < 32)
				return Fail(); // a reserved operator
			float f;
			if (b0 == 255) {
				f = float(int32_t(CffGet(b, 4))) / 0x10000;
			} else {
				CffSkip(b, -1);
				f = float(int16_t(uint16_t(CffInteger(b))));
			}
			if (sp >= 48)
				return Fail();
			s[sp++] = f;
			clear_stack = false;
			break;
		}
		}
		if (clear_stack)
			sp = 0;
	}
	return Fail(); // no endchar
}

bool FontCheck::Run(const std::vector<uint32_t> &codepoints) {
	if (!CheckHeader() || !FindTables() || !CheckCmap() || (cff_outlines_ && !CheckCff()))
		return false;
	std::set<int64_t> glyphs;
	for (uint32_t cp : codepoints) {
		const int64_t glyph = GlyphIndex(cp);
		if (glyph < 0)
			return false;
		glyphs.insert(glyph);
	}
	for (int64_t glyph : glyphs)
		if (!CheckPackedGlyph(glyph))
			return false;
	if (!gpos_.Absent())
		return CheckGpos();
	if (!kern_.Absent())
		return CheckKern();
	return ok_;
}

} // namespace

bool IsFontDataReadable(const uint8_t *data, size_t size, const std::vector<uint32_t> &codepoints) {
	return data && FontCheck(data, size).Run(codepoints);
}

} // namespace qv
