// The check a font file passes before stb_truetype reads it. stb_truetype follows the offsets and counts of
// a font unchecked; this walks the same structures the font loader and text drawing make it read, with
// every read bounded, and refuses what would send it outside the data or into endless work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Whether the first font of the data (at offset 0) is a TrueType-outline font that stb_truetype can
// initialise, pack, rasterise and kern for these code points while reading only inside the data:
// - an sfnt version tag (a collection only when its first font starts at offset 0), a table directory and
//   the tables cmap, head, hhea, hmtx, loca, glyf (and maxp, kern, GPOS when present) inside the data;
// - the cmap subtable stb_truetype picks, looked up for each code point;
// - for each glyph reached: its metrics, its loca entries inside glyf and its outline inside its own
//   extent; composite glyphs without cycles, at most 16 deep, their transformed points in 16-bit range;
// - a positive ascent minus descent (the pixel scale divides by it);
// - the kerning tables stb_truetype reads (GPOS pair adjustments, else the kern table).
// Outlines without a glyf table (CFF) are refused.
bool IsFontDataReadable(const uint8_t *data, size_t size, const std::vector<uint32_t> &codepoints);

} // namespace qv
