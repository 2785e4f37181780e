// What the font code uses of stb_truetype. It is compiled in truetype.cpp alone, its functions static and
// with its own row packer (the copy in the system's stb library is built with stb_rect_pack), so the font
// code sees only these wrappers. Check the data with IsFontDataReadable first: stb_truetype trusts it.
#pragma once

#include <cstdint>
#include <memory>

namespace qv::truetype {

// stbtt_packedchar: a glyph's box in its page, its quad's corners from the pen, its advance.
struct PackedChar {
	uint16_t x0, y0, x1, y1;
	float xoff, yoff, xadvance;
	float xoff2, yoff2;
};

// stbtt_aligned_quad: corners in pixels and texture coordinates.
struct Quad {
	float x0, y0, s0, t0;
	float x1, y1, s1, t1;
};

// The first font of a file (offset 0). The data stays the caller's and must outlive the face.
class Face {
public:
	Face();
	~Face();
	Face(const Face &) = delete;
	Face &operator=(const Face &) = delete;

	bool Init(const uint8_t *data);                         // stbtt_InitFont
	float ScaleForPixelHeight(float height) const;          // stbtt_ScaleForPixelHeight
	int Ascent() const;                                     // stbtt_GetFontVMetrics
	int KernAdvance(uint32_t first, uint32_t second) const; // stbtt_GetCodepointKernAdvance, font units

private:
	friend class Packer;
	struct Info;
	std::unique_ptr<Info> info_;
};

// One atlas page being filled by stb_truetype's packer.
class Packer {
public:
	Packer();
	~Packer();
	Packer(const Packer &) = delete;
	Packer &operator=(const Packer &) = delete;

	// stbtt_PackBegin: clears the pixels; row stride the width, no allocator context, oversampling 1 x 1.
	bool Begin(uint8_t *pixels, int width, int height, int padding);
	// stbtt_PackFontRange of one code point of the font in data (index 0) at a pixel height. A glyph wider
	// than the page fails here: stb_truetype's row packer would place it at the start of a row regardless.
	bool Pack(const Face &face, const uint8_t *data, float pixel_height, uint32_t codepoint, PackedChar &out);
	void End(); // stbtt_PackEnd

private:
	struct Context;
	std::unique_ptr<Context> context_;
	bool open_ = false;
};

// stbtt_GetPackedQuad with integer alignment: the quad at the pen, which moves by the advance.
Quad GetPackedQuad(const PackedChar &c, int width, int height, float &x, float &y);

} // namespace qv::truetype
