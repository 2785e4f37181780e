// Fonts: the glyphs of a character list rasterised at one pixel size into atlas pages (A8 kit textures),
// with their placement and a kerning table, all made once at load; UTF-8 text drawn with them as textured
// quads, and measured.
//
// Text space: the pen starts on the first line's baseline at the position given; glyphs reach up to smaller
// y (y grows downward); each further line lies one line height lower. The matrices given to DrawText place
// this space in the view.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/render_state.h"
#include "engine/render/uniform_set.h"
#include "foundation/io.h"
#include "foundation/math/mat4.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector.h"

namespace qv {

// A copyable value; copies share the page textures, which nothing destroys before the kit stops. Every
// failed load gives the empty Font (all members empty or 0).
struct Font {
	struct Glyph {
		uint16_t page = 0;
		int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;         // box in the page, texels; (x1, y1) just past it
		float xoff = 0, yoff = 0, xoff2 = 0, yoff2 = 0; // quad corners from the pen, pixels, y down
		float xadvance = 0;
	};

	std::vector<bgfx::TextureHandle> pages;
	std::map<uint32_t, Glyph> glyphs;
	std::map<uint32_t, std::map<uint32_t, float>> kerning; // pixels added between first and second; no zeros
	uint16_t resolution = 0;                               // page width and height
	float line_height = 0;                                 // scale x ascent
	float scale = 0;                                       // font units to pixels
};

enum DrawTextHAlign : int32_t { DTHA_Left, DTHA_Center, DTHA_Right };
enum DrawTextVAlign : int32_t { DTVA_Top, DTVA_Center, DTVA_Bottom };

// A to Z, a to z, 0 to 9, then , ; : ! ? . / \ + - * ( ) ' " & _ = { } and the space: 83 characters.
extern const char kDefaultFontGlyphs[];

// size: pixel height; resolution: page width and height; padding: texels kept free around each glyph;
// glyphs: the UTF-8 characters to include (null: the default list, "": none). Warns "Failed to open '%1'"
// or "Failed to read data from '%1'" (also for data that is no font stb_truetype can read safely). A
// resolution of 0, a padding outside 0 to resolution - 1 or a size that is not a positive pixel height
// gives the empty Font too.
Font LoadFont(const ReadProvider &provider, const Reader &reader, const char *path, float size = 16,
              uint16_t resolution = 1024, int padding = 1, const char *glyphs = nullptr);
Font LoadFontFromFile(const char *path, float size = 16, uint16_t resolution = 1024, int padding = 1,
                      const char *glyphs = nullptr);
Font LoadFontFromAssets(const char *name, float size = 16, uint16_t resolution = 1024, int padding = 1,
                        const char *glyphs = nullptr);

// 0 for a pair without kerning.
float GetKerning(const Font &font, uint32_t first, uint32_t second);

// Each line (cut at newline bytes) as one draw per page it uses, with the page on page_stage through the
// sampler named page_uniform, the caller's program, uniforms, state and sort depth, and the first of the
// matrices (none: the identity). A line the frame's transient space cannot hold is dropped with a debug
// line; later lines are still tried.
void DrawText(bgfx::ViewId view_id, const Font &font, const char *text, bgfx::ProgramHandle prg,
              const char *page_uniform, uint8_t page_stage, const Mat4 *mtxs, size_t mtx_count,
              const Vec3 &pos = Vec3::Zero, DrawTextHAlign halign = DTHA_Left, DrawTextVAlign valign = DTVA_Top,
              const std::vector<UniformSetValue> &values = {}, const std::vector<UniformSetTexture> &textures = {},
              const RenderState &state = {BGFX_STATE_DEFAULT, 0}, uint32_t depth = 0);
void DrawText(bgfx::ViewId view_id, const Font &font, const char *text, bgfx::ProgramHandle prg,
              const char *page_uniform, uint8_t page_stage, const Mat4 &mtx, const Vec3 &pos = Vec3::Zero,
              DrawTextHAlign halign = DTHA_Left, DrawTextVAlign valign = DTVA_Top,
              const std::vector<UniformSetValue> &values = {}, const std::vector<UniformSetTexture> &textures = {},
              const RenderState &state = {BGFX_STATE_DEFAULT, 0}, uint32_t depth = 0);

// The area the text covers from (xpos, ypos): its lines' advances (kerning not counted) and one line
// height per line, a final newline counting as a line.
Rect<float> ComputeTextRect(const Font &font, const char *text, float xpos = 0, float ypos = 0);
float ComputeTextHeight(const Font &font, const char *text);

} // namespace qv
