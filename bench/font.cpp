// Text on the kit's Noop back end: DrawText of a 2,000-character paragraph a frame beside the same transient
// buffers filled and submitted directly from quads laid out beforehand (the ratio is the price of laying out
// each glyph: its glyph and kerning lookups and its quad); and loading DejaVu Sans with the default glyph
// list (83 characters, 6,889 kerning queries) beside the same stb_truetype work without the data check, the
// maps and the page texture. Both draw and load allocate: every pass is reported.
#include "bench/paired.h"

#include <bgfx/bgfx.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/truetype.h"
#include "engine/render/vertices.h"
#include "foundation/file.h"
#include "foundation/io.h"

namespace {

const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 25 lines of 79 characters and a newline.
std::string Paragraph() {
	const std::string words = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. ";
	std::string text;
	for (int line = 0; line < 25; ++line)
		text += words.substr(0, 79) + "\n";
	return text;
}

struct Vert {
	float x, y, z, u, v;
};

// The vertices DrawText makes for each line, laid out once.
std::vector<std::vector<Vert>> LayOut(const qv::Font &font, const std::string &text) {
	std::vector<std::vector<Vert>> lines(1);
	float y = 0;
	float x = 0;
	for (size_t i = 0; i < text.size(); ++i) {
		const uint32_t cp = uint8_t(text[i]);
		if (cp == '\n') {
			lines.emplace_back();
			x = 0, y += font.line_height;
			continue;
		}
		const qv::Font::Glyph &g = font.glyphs.at(cp);
		const qv::truetype::Quad q =
		    qv::truetype::GetPackedQuad({uint16_t(g.x0), uint16_t(g.y0), uint16_t(g.x1), uint16_t(g.y1), g.xoff, g.yoff,
		                                 g.xadvance, g.xoff2, g.yoff2},
		                                font.resolution, font.resolution, x, y);
		if (i + 1 < text.size())
			x += qv::GetKerning(font, cp, uint8_t(text[i + 1]));
		lines.back().push_back({q.x0, q.y0, 0, q.s0, q.t0});
		lines.back().push_back({q.x0, q.y1, 0, q.s0, q.t1});
		lines.back().push_back({q.x1, q.y1, 0, q.s1, q.t1});
		lines.back().push_back({q.x1, q.y0, 0, q.s1, q.t0});
	}
	return lines;
}

void SubmitDirectly(const qv::Font &font, const std::vector<std::vector<Vert>> &lines, bgfx::UniformHandle sampler) {
	const bgfx::VertexLayout &layout = qv::PosTexCoord0Layout();
	for (const std::vector<Vert> &line : lines) {
		if (line.empty())
			continue;
		const uint32_t n = uint32_t(line.size()), indices = n / 4 * 6;
		bgfx::TransientVertexBuffer tvb;
		bgfx::TransientIndexBuffer tib;
		bgfx::allocTransientVertexBuffer(&tvb, n, layout);
		bgfx::allocTransientIndexBuffer(&tib, indices);
		std::memcpy(tvb.data, line.data(), n * sizeof(Vert));
		uint16_t *out = reinterpret_cast<uint16_t *>(tib.data);
		for (uint32_t q = 0; q < n / 4; ++q) {
			const uint16_t b = uint16_t(4 * q);
			const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 3), b};
			std::memcpy(out + 6 * q, six, sizeof six);
		}
		bgfx::setTexture(0, sampler, font.pages[0], UINT32_MAX);
		bgfx::setVertexBuffer(0, &tvb);
		bgfx::setIndexBuffer(&tib);
		bgfx::setState(BGFX_STATE_DEFAULT);
		bgfx::submit(0, BGFX_INVALID_HANDLE);
	}
}

} // namespace

int main(int argc, char **argv) {
	bgfx::Init init;
	init.type = bgfx::RendererType::Noop;
	if (!bgfx::init(init))
		return 1;
	const qv::Font font = qv::LoadFontFromFile(kFont);
	if (font.pages.size() != 1)
		return 1;
	const std::string text = Paragraph();
	const std::vector<std::vector<Vert>> lines = LayOut(font, text);
	const bgfx::UniformHandle sampler = bgfx::createUniform("s_texture", bgfx::UniformType::Sampler);

	qv_bench::AddAllocatingPair(
	    "DrawText 2,000 characters / direct", 6.0, 50,
	    [&] {
		    qv::DrawText(0, font, text.c_str(), BGFX_INVALID_HANDLE, "s_texture", 0, nullptr, 0);
		    bgfx::frame();
	    },
	    [&] {
		    SubmitDirectly(font, lines, sampler);
		    bgfx::frame();
	    });

	const std::string bytes = qv::FileToString(kFont, true);
	const std::vector<uint32_t> codepoints(qv::kDefaultFontGlyphs, qv::kDefaultFontGlyphs + 83);
	qv_bench::AddAllocatingPair(
	    "LoadFont default list / stb", 1.5, 10,
	    [&] {
		    const qv::Font loaded = qv::LoadFontFromFile(kFont);
		    benchmark::DoNotOptimize(loaded.kerning.size());
		    bgfx::frame(); // the page's pixels go back to the allocator
	    },
	    [&] {
		    const uint8_t *data = reinterpret_cast<const uint8_t *>(bytes.data());
		    qv::truetype::Face face;
		    face.Init(data);
		    std::vector<uint8_t> pixels(1024 * 1024);
		    qv::truetype::Packer packer;
		    packer.Begin(pixels.data(), 1024, 1024, 1);
		    qv::truetype::PackedChar c;
		    for (uint32_t cp : codepoints)
			    benchmark::DoNotOptimize(packer.Pack(face, data, 16, cp, c));
		    packer.End();
		    int sum = 0;
		    for (uint32_t a : codepoints)
			    for (uint32_t b : codepoints)
				    sum += face.KernAdvance(a, b);
		    benchmark::DoNotOptimize(sum);
	    });

	const int result = qv_bench::RunPairs(argc, argv);
	bgfx::destroy(sampler);
	bgfx::shutdown();
	return result;
}
