/*
 * Packs the glyphs of a TrueType font into square alpha textures, then lays out, measures and
 * draws UTF-8 text with them. LoadFont reads and checks the data, has PageBuilder fill one page
 * after another, and stores the kerning pairs that are not zero. DrawText cuts the text into
 * lines, aligns each one and gives it to DrawLine, which submits one draw per page used. Measuring
 * shares the same line cutting and decoding, so line counts agree between the two. The page
 * textures belong to the Font.
 */
#include "engine/render/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/render/font_file_check.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/kit_release.h"
#include "engine/render/truetype.h"
#include "engine/render/vertices.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/unicode.h"

namespace qv {

// Space is listed because a code point without a glyph takes up no width; newline is not, since
// text is cut there before glyphs are looked up.
const char kDefaultFontGlyphs[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789,;:!?./\\+-*()'\"&_={} ";

namespace {

// The vertex of text quads, in PosTexCoord0Layout.
struct Vert {
	// Copied byte for byte into the vertex buffer, so the field order has to match the layout.
	float x, y, z, u, v;
};

constexpr size_t kMaxQuadsPerDraw = 16384; // 16-bit indices: 4 vertices a quad

// Glyphs of more than 2^24 pixels could not be placed on any page; beyond that stb_truetype's integer
// glyph boxes would overflow.
bool IsUsableScale(float scale) { return scale > 0.f && scale * 32768.f < float(1 << 24); }

// Sorting and removing duplicates means each code point is packed once: "ABA" becomes A, B. A
// repeat would take up page space a second time.
std::vector<uint32_t> SortedCodepoints(const char *glyphs) {
	std::vector<uint32_t> codepoints;
	convert_utf8_to_utf32(glyphs ? glyphs : kDefaultFontGlyphs, codepoints);
	std::sort(codepoints.begin(), codepoints.end());
	codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());
	return codepoints;
}

// bgfx calls this once it has finished with the pixels; delete[] matches the new[] in Open.
void FreePage(void *pixels, void *) { delete[] static_cast<uint8_t *>(pixels); }

// The page being packed; once finished, its pixels belong to the kit.
struct PageBuilder {
	Font &font;
	const truetype::Face &face;
	const uint8_t *data;
	float size;
	int padding;
	truetype::Packer packer;
	// Null means that no page is open; Pack and LoadFont both rely on this.
	std::unique_ptr<uint8_t[]> pixels;

	// Widened before multiplying; the largest page, 65535 * 65535 = 4294836225 bytes, still fits
	// in 32 bits.
	uint32_t Bytes() const { return uint32_t(font.resolution) * font.resolution; }

	bool Open() {
		// The nothrow form turns a failed allocation into a false result, which makes LoadFont
		// give up.
		pixels.reset(new (std::nothrow) uint8_t[Bytes()]);
		return pixels && packer.Begin(pixels.get(), font.resolution, font.resolution, padding);
	}

	void Finish() {
		const bgfx::Memory *memory = bgfx::makeRef(pixels.get(), Bytes(), FreePage);
		font.pages.push_back(
		    bgfx::createTexture2D(font.resolution, font.resolution, false, 1, bgfx::TextureFormat::A8, 0, memory));
		// The texture now holds these bytes through FreePage, so ownership is dropped without
		// deleting; a reset here would free them twice. It also marks the page as closed.
		pixels.release();
		packer.End();
	}

	// Into the open page (opening one first when none is); a code point that does not fit closes the page
	// and has one more try on a new one, and is left out when it fits on neither. False when no page could
	// be opened (out of memory).
	bool Pack(uint32_t codepoint) {
		if (!pixels && !Open())
			return false;
		Font::Glyph &glyph = font.glyphs[codepoint];
		// The open page is not in font.pages yet, so the current size is the index it will get:
		// with two finished pages the glyph records page 2.
		glyph.page = uint16_t(font.pages.size());
		truetype::PackedChar c;
		bool packed = packer.Pack(face, data, size, codepoint, c);
		if (!packed) {
			Finish();
			if (!Open())
				return false;
			glyph.page = uint16_t(font.pages.size());
			packed = packer.Pack(face, data, size, codepoint, c);
		}
		if (!packed) {
			// Without its entry the code point is skipped when drawing and measuring. This counts
			// as success, so one oversized glyph does not fail the font.
			font.glyphs.erase(codepoint);
			return true;
		}
		glyph.x0 = c.x0, glyph.y0 = c.y0, glyph.x1 = c.x1, glyph.y1 = c.y1;
		glyph.xoff = c.xoff, glyph.yoff = c.yoff, glyph.xoff2 = c.xoff2, glyph.yoff2 = c.yoff2;
		glyph.xadvance = c.xadvance;
		return true;
	}
};

// The empty Font, the pages of a load that could not finish released.
Font Abandon(Font &font) {
	// Only finished pages have textures; the pixels of a page still open are freed along with the
	// PageBuilder.
	for (bgfx::TextureHandle &page : font.pages)
		ReleaseKitHandle(page);
	return {};
}

// Reverses the copy made in Pack. The values are positional, with xadvance sitting between the two
// pairs of offsets.
truetype::PackedChar ToPackedChar(const Font::Glyph &g) {
	return {uint16_t(g.x0), uint16_t(g.y0), uint16_t(g.x1), uint16_t(g.y1), g.xoff,
	        g.yoff,         g.xadvance,     g.xoff2,        g.yoff2};
}

// One line: a draw per page it uses, pen at (x, y).
void DrawLine(bgfx::ViewId view_id, const Font &font, const std::vector<uint32_t> &line, float x, float y, float z,
              bgfx::ProgramHandle prg, const char *page_uniform, uint8_t page_stage, const Mat4 *mtxs, size_t mtx_count,
              const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
              const RenderState &state, uint32_t depth) {
	// Vertices are gathered per page, because each draw can bind just one page texture.
	std::vector<std::vector<Vert>> pages(font.pages.size());
	for (std::vector<Vert> &vertices : pages)
		vertices.reserve(256);
	for (size_t i = 0; i < line.size(); ++i) {
		const auto glyph = font.glyphs.find(line[i]);
		// A missing glyph is passed over without moving the pen.
		if (glyph == font.glyphs.end() || glyph->second.page >= pages.size())
			continue;
		const truetype::Quad q =
		    truetype::GetPackedQuad(ToPackedChar(glyph->second), font.resolution, font.resolution, x, y);
		// Added after the quad is placed, so it shifts the next glyph and not this one.
		if (i + 1 < line.size())
			x += GetKerning(font, line[i], line[i + 1]);
		std::vector<Vert> &vertices = pages[glyph->second.page];
		// The corners go round the quad from (x0, y0) by way of (x0, y1); the index pattern below
		// depends on this order.
		vertices.push_back({q.x0, q.y0, z, q.s0, q.t0});
		vertices.push_back({q.x0, q.y1, z, q.s0, q.t1});
		vertices.push_back({q.x1, q.y1, z, q.s1, q.t1});
		vertices.push_back({q.x1, q.y0, z, q.s1, q.t0});
	}

	// bgfx shares uniforms by name and counts references, so creating one per line is matched by
	// the release at the end.
	bgfx::UniformHandle sampler = bgfx::createUniform(page_uniform, bgfx::UniformType::Sampler, 1);
	uint32_t transform = 0;
	if (mtxs && mtx_count > 0) {
		std::vector<float> matrices(16 * mtx_count);
		for (size_t i = 0; i < mtx_count; ++i) {
			const std::array<float, 16> m = to_bgfx(mtxs[i]);
			std::copy(m.begin(), m.end(), matrices.begin() + 16 * i);
		}
		// The matrices enter bgfx's transform cache once per line, and each page's draw refers
		// back to them by index. The count is capped because bgfx takes it as 16 bits.
		transform = bgfx::setTransform(matrices.data(), uint16_t(std::min<size_t>(mtx_count, UINT16_MAX)));
	}

	const bgfx::VertexLayout &layout = PosTexCoord0Layout();
	for (size_t p = 0; p < pages.size(); ++p) {
		const std::vector<Vert> &vertices = pages[p];
		if (vertices.empty())
			continue;
		// Four vertices and six indices per quad: three glyphs on a page make 12 vertices and 18
		// indices.
		const uint32_t num_vertices = uint32_t(vertices.size()), num_indices = num_vertices / 4 * 6;
		// 16384 quads have 65536 vertices, the last of them number 65535, the highest a 16-bit
		// index can reach. The space is checked first because a transient allocation may return
		// less than was asked for.
		if (vertices.size() / 4 > kMaxQuadsPerDraw ||
		    bgfx::getAvailTransientVertexBuffer(num_vertices, layout) != num_vertices ||
		    bgfx::getAvailTransientIndexBuffer(num_indices) != num_indices) {
			debug("Out of transient buffer space while rendering font, reduce the amount of text displayed in one "
			      "call");
			// Drops this page and those after it, but still reaches the release of the sampler.
			break;
		}
		bgfx::TransientVertexBuffer tvb;
		bgfx::TransientIndexBuffer tib;
		bgfx::allocTransientVertexBuffer(&tvb, num_vertices, layout);
		bgfx::allocTransientIndexBuffer(&tib, num_indices);
		std::memcpy(tvb.data, vertices.data(), vertices.size() * sizeof(Vert));
		uint16_t *indices = reinterpret_cast<uint16_t *>(tib.data);
		for (uint32_t quad = 0; quad < num_vertices / 4; ++quad) {
			const uint16_t b = uint16_t(quad * 4);
			// Two triangles sharing a diagonal: quad 1 starts at vertex 4 and gives 4, 5, 6 and 6,
			// 7, 4.
			const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 3), b};
			std::copy(six, six + 6, indices + quad * 6);
		}
		if (mtxs && mtx_count > 0)
			bgfx::setTransform(transform, 1);
		// UINT32_MAX tells bgfx to use the sampler flags the texture was created with. Bindings
		// are repeated for each page because BGFX_DISCARD_ALL drops them at submit.
		bgfx::setTexture(page_stage, sampler, font.pages[p], UINT32_MAX);
		SetUniforms(values, textures);
		bgfx::setVertexBuffer(0, &tvb);
		bgfx::setIndexBuffer(&tib);
		bgfx::setState(state.state, state.rgba);
		bgfx::submit(view_id, prg, depth, BGFX_DISCARD_ALL);
	}
	ReleaseKitHandle(sampler);
}

// Calls line(begin, end) for each line of the text, cut at newline bytes; the last ends at the terminator.
template <typename F> void ForEachLine(const char *text, F &&line) {
	// "a\n\nb" yields "a", an empty line and "b"; a trailing newline yields one more empty line.
	const char *begin = text;
	for (;;) {
		const char *end = begin + std::strcspn(begin, "\n");
		line(begin, end);
		// Tested before stepping on, since the byte after the terminator is not part of the text.
		if (*end == 0)
			break;
		begin = end + 1;
	}
}

// The code points of a line, decoded on its own so that a sequence cut short at the newline ends there.
void DecodeLine(const char *begin, const char *end, std::string &bytes, std::vector<uint32_t> &codepoints) {
	// Both buffers come from the caller, so their capacity is reused from line to line.
	bytes.assign(begin, end);
	codepoints.clear();
	convert_utf8_to_utf32(bytes.c_str(), codepoints);
}

// Adds up plain advances, leaving out kerning; code points without a glyph add nothing.
float LineWidth(const Font &font, const std::vector<uint32_t> &line) {
	float width = 0;
	for (uint32_t cp : line)
		if (const auto glyph = font.glyphs.find(cp); glyph != font.glyphs.end())
			width += glyph->second.xadvance;
	return width;
}

} // namespace

// Returns an empty Font on failure, whether the file, its data, the sizes or a page allocation is
// at fault. A glyph that fits on no page is left out and does not count as a failure.
Font LoadFont(const ReadProvider &provider, const Reader &reader, const char *path, float size, uint16_t resolution,
              int padding, const char *glyphs) {
	const Handle handle = provider.open(path, false);
	if (!reader.is_valid(handle)) {
		warn(format("Failed to open '%1'").arg(path).c_str());
		provider.close(handle);
		return {};
	}
	// The whole file is held in memory until the function returns, since packing keeps reading
	// from it after the handle is closed.
	const Data data = LoadData(reader, handle);
	provider.close(handle);
	const std::vector<uint32_t> codepoints = SortedCodepoints(glyphs);
	truetype::Face face;
	// The data is checked before Init, as stb_truetype does not test file offsets against the
	// data's length.
	if (data.GetSize() == 0 || !IsFontDataReadable(data.GetData(), data.GetSize(), codepoints) ||
	    !face.Init(data.GetData())) {
		warn(format("Failed to read data from '%1'").arg(path).c_str());
		return {};
	}

	Font font;
	font.resolution = resolution;
	font.scale = face.ScaleForPixelHeight(size);
	font.line_height = font.scale * float(face.Ascent());
	// IsUsableScale limits the scale to values above 0 and below 512. No texture exists yet, so a
	// plain return leaks nothing.
	if (resolution == 0 || padding < 0 || padding >= resolution || !std::isfinite(size) || !IsUsableScale(font.scale))
		return {};

	PageBuilder pages{font, face, data.GetData(), size, padding, {}, {}};
	for (uint32_t cp : codepoints)
		if (!pages.Pack(cp))
			return Abandon(font);
	// The last page is uploaded here, full or not. Only an empty list of code points leaves no
	// page open.
	if (pages.pixels)
		pages.Finish();

	// Tries every ordered pair, so 100 code points cost 10000 lookups. Zero results are not
	// stored, and GetKerning reads a missing pair as 0.
	for (uint32_t a : codepoints)
		for (uint32_t b : codepoints)
			if (const float k = font.scale * float(face.KernAdvance(a, b)); k != 0)
				font.kerning[a][b] = k;
	return font;
}

Font LoadFontFromFile(const char *path, float size, uint16_t resolution, int padding, const char *glyphs) {
	return LoadFont(g_file_read_provider, g_file_reader, path, size, resolution, padding, glyphs);
}

Font LoadFontFromAssets(const char *name, float size, uint16_t resolution, int padding, const char *glyphs) {
	return LoadFont(g_assets_read_provider, g_assets_reader, name, size, resolution, padding, glyphs);
}

float GetKerning(const Font &font, uint32_t first, uint32_t second) {
	const auto row = font.kerning.find(first);
	if (row == font.kerning.end())
		return 0;
	const auto k = row->second.find(second);
	return k == row->second.end() ? 0 : k->second;
}

void DrawText(bgfx::ViewId view_id, const Font &font, const char *text, bgfx::ProgramHandle prg,
              const char *page_uniform, uint8_t page_stage, const Mat4 *mtxs, size_t mtx_count, const Vec3 &pos,
              DrawTextHAlign halign, DrawTextVAlign valign, const std::vector<UniformSetValue> &values,
              const std::vector<UniformSetTexture> &textures, const RenderState &state, uint32_t depth) {
	if (!text || !*text)
		return;
	// The height ComputeTextRect measures: one line height per line.
	const float height = ComputeTextHeight(font, text);
	// With two lines of height 20 the first line starts at pos.y, at pos.y + 20 for DTVA_Center,
	// or at pos.y + 40 for DTVA_Bottom.
	float y = pos.y;
	if (valign == DTVA_Center)
		y += height / 2;
	else if (valign == DTVA_Bottom)
		y += height;

	std::string bytes;
	std::vector<uint32_t> line;
	line.reserve(256);
	ForEachLine(text, [&](const char *begin, const char *end) {
		DecodeLine(begin, end, bytes, line);
		// Each line is aligned on its own width. Any alignment other than left or center shifts by
		// the full width.
		float x = pos.x;
		if (halign == DTHA_Center)
			x -= LineWidth(font, line) / 2;
		else if (halign != DTHA_Left)
			x -= LineWidth(font, line);
		if (!line.empty())
			DrawLine(view_id, font, line, x, y, pos.z, prg, page_uniform, page_stage, mtxs, mtx_count, values, textures,
			         state, depth);
		// Outside the test above, so that a blank line still takes up its height.
		y += font.line_height;
	});
}

void DrawText(bgfx::ViewId view_id, const Font &font, const char *text, bgfx::ProgramHandle prg,
              const char *page_uniform, uint8_t page_stage, const Mat4 &mtx, const Vec3 &pos, DrawTextHAlign halign,
              DrawTextVAlign valign, const std::vector<UniformSetValue> &values,
              const std::vector<UniformSetTexture> &textures, const RenderState &state, uint32_t depth) {
	// Passes the matrix as an array of one.
	DrawText(view_id, font, text, prg, page_uniform, page_stage, &mtx, 1, pos, halign, valign, values, textures, state,
	         depth);
}

Rect<float> ComputeTextRect(const Font &font, const char *text, float xpos, float ypos) {
	// Null or empty text measures as one line high and zero wide.
	Rect<float> rect(xpos, ypos, xpos, ypos + font.line_height);
	if (!text)
		return rect;
	bool advanced = false;
	std::string bytes;
	std::vector<uint32_t> line;
	bool first = true;
	ForEachLine(text, [&](const char *begin, const char *end) {
		if (!first)
			rect.ey += font.line_height;
		first = false;
		DecodeLine(begin, end, bytes, line);
		float x = xpos;
		for (uint32_t cp : line)
			if (const auto glyph = font.glyphs.find(cp); glyph != font.glyphs.end()) {
				x += glyph->second.xadvance;
				// The first glyph replaces the starting edge and later ones can only widen it.
				// With advances A = 10 and B = 12, "AB\nA" from x = 0 is 22 wide.
				rect.ex = advanced ? std::max(rect.ex, x) : x;
				advanced = true;
			}
	});
	return rect;
}

float ComputeTextHeight(const Font &font, const char *text) {
	// Counts as ForEachLine does: "a\nb\n" has two newlines and so three lines, the last one
	// empty.
	const size_t newlines = text ? std::count(text, text + std::strlen(text), '\n') : 0;
	return font.line_height * float(1 + newlines);
}

} // namespace qv
