// The check a font file passes before stb_truetype reads it. stb_truetype follows the offsets and counts of
// a font unchecked; this walks the same structures the font loader and text drawing make it read, with
// every read bounded, and refuses what would send it outside the data or into endless work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Whether the first font of the data (at offset 0, or where a collection puts its font 0) is a font that
// stb_truetype can initialise, pack, rasterise and kern for these code points while reading only inside the
// data:
// - an sfnt version tag, a table directory and the tables cmap, head, hhea, hmtx and the outlines (glyf and
//   loca, else CFF), with maxp, kern and GPOS when present, inside the data;
// - the cmap subtable stb_truetype picks, looked up for each code point;
// - for each glyph reached: its metrics and its outline. A glyf outline has its loca entries inside glyf and
//   its points inside its own extent; composite glyphs are without cycles, at most 16 deep. A CFF outline is
//   its charstring run as stb_truetype runs it, every INDEX, DICT and subroutine it reaches inside the CFF
//   table, calls at most 10 deep. Points stay in 16-bit range;
// - a positive ascent minus descent (the pixel scale divides by it);
// - the kerning tables stb_truetype reads (GPOS pair adjustments, else the kern table).
bool IsFontDataReadable(const uint8_t *data, size_t size, const std::vector<uint32_t> &codepoints);

} // namespace qv
