// A font file loaded on the kit's Noop back end (every glyph of the small fonts, and some they lack), then
// drawn.
#include <bgfx/bgfx.h>

#include <cstdint>

#include "engine/render/font.h"
#include "support/memory_file.h"
#include "support/noop_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (!qv_fuzz::StartQuietNoopKit())
		return 0;
	qv_test::ServeBytes(data, size);
	const qv::Font font =
	    qv::LoadFont(qv_test::kServedBytes, qv::g_data_reader, "fuzz", 16, 128, 1, "AVW xy\xC3\xA9\xE2\x82\xAC");
	qv::DrawText(0, font, "AV W\nxy \xC3\xA9\xE2\x82\xAC", BGFX_INVALID_HANDLE, "s_page", 0, nullptr, 0);
	for (bgfx::TextureHandle page : font.pages)
		bgfx::destroy(page); // the kit would keep every page of every input
	bgfx::frame();
	return 0;
}
