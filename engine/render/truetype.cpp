/*
 * Keeps stb_truetype's own structs out of the header by holding them behind pointers and copying
 * results into mirror structs byte for byte. A face answers metric questions about a font; a
 * packer draws one glyph at a time into the caller's page between Begin and End. The PackedChar
 * that Pack fills then goes to GetPackedQuad, with the same page size, to give the quad to draw.
 */
#include "engine/render/truetype.h"

#include <cstring>

// A library assert must not stop the process over a font file's content.
#define STBTT_assert(x) ((void)0)
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace qv::truetype {

// The memcpy calls below need identical layouts. Only the sizes are compared here, so the fields
// must also keep stb's order and types.
static_assert(sizeof(PackedChar) == sizeof(stbtt_packedchar));
static_assert(sizeof(Quad) == sizeof(stbtt_aligned_quad));

struct Face::Info {
	stbtt_fontinfo font = {};
};

Face::Face() : info_(std::make_unique<Info>()) {}
Face::~Face() = default;

// The first font of the file: the one a collection lists first, as the packer finds it.
bool Face::Init(const uint8_t *data) {
	return stbtt_InitFont(&info_->font, data, stbtt_GetFontOffsetForIndex(data, 0)) != 0;
}

float Face::ScaleForPixelHeight(float height) const { return stbtt_ScaleForPixelHeight(&info_->font, height); }

// In unscaled font units: an ascent of 1500 at a scale of 0.01 is 15 pixels.
int Face::Ascent() const {
	int ascent = 0;
	stbtt_GetFontVMetrics(&info_->font, &ascent, nullptr, nullptr);
	return ascent;
}

int Face::KernAdvance(uint32_t first, uint32_t second) const {
	return stbtt_GetCodepointKernAdvance(&info_->font, int(first), int(second));
}

struct Packer::Context {
	stbtt_pack_context pack = {};
};

Packer::Packer() : context_(std::make_unique<Context>()) {}

Packer::~Packer() { End(); }

bool Packer::Begin(uint8_t *pixels, int width, int height, int padding) {
	// Beginning again over an open page would lose the packer's allocations.
	End();
	open_ = stbtt_PackBegin(&context_->pack, pixels, width, height, 0, padding, nullptr) != 0;
	return open_;
}

// The face measures the glyph and data is what gets drawn, so both must be the same font. On
// failure out is left untouched.
bool Packer::Pack(const Face &face, const uint8_t *data, float pixel_height, uint32_t codepoint, PackedChar &out) {
	if (!open_)
		return false;
	// The rectangle stbtt_PackFontRange asks for, oversampling 1 x 1.
	const stbtt_fontinfo &font = face.info_->font;
	const float scale = stbtt_ScaleForPixelHeight(&font, pixel_height);
	int x0, y0, x1, y1;
	stbtt_GetGlyphBitmapBoxSubpixel(&font, stbtt_FindGlyphIndex(&font, int(codepoint)), scale, scale, 0, 0, &x0, &y0,
	                                &x1, &y1);
	const stbtt_pack_context &pack = context_->pack;
	// With width 256 and padding 1, a box 254 wide passes (255 against 255) and one of 255 is
	// refused.
	if (x1 - x0 + pack.padding > pack.width - pack.padding)
		return false;
	stbtt_packedchar packed;
	if (!stbtt_PackFontRange(&context_->pack, data, 0, pixel_height, int(codepoint), 1, &packed))
		return false;
	std::memcpy(&out, &packed, sizeof out);
	return true;
}

void Packer::End() {
	if (open_)
		stbtt_PackEnd(&context_->pack);
	open_ = false;
}

Quad GetPackedQuad(const PackedChar &c, int width, int height, float &x, float &y) {
	stbtt_packedchar packed;
	std::memcpy(&packed, &c, sizeof packed);
	stbtt_aligned_quad q;
	stbtt_GetPackedQuad(&packed, width, height, 0, &x, &y, &q, 1);
	Quad out;
	std::memcpy(&out, &q, sizeof out);
	return out;
}

} // namespace qv::truetype
