/*
 * Resolves a frame against the previous one in a single screen pass, and supplies the jitter
 * offsets that go with it. The pass is loaded from files or assets, checked as a whole and
 * recorded through RecordScreenPass. The jitter functions need no loaded pass: each one masks a
 * frame number into a constant table, so the same frame number gives the same offset again.
 */
#include "engine/postprocess/taa.h"

#include <array>

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

TAA _CreateTAA(const Reader &ir, const ReadProvider &ip, const char *path) {
	TAA taa;
	taa.program = LoadPassProgram(ir, ip, path, "taa");
	taa.u_color = CreateSampler("u_color");
	taa.u_prv_color = CreateSampler("u_prv_color");
	taa.u_attr0 = CreateSampler("u_attr0");
	taa.u_attr1 = CreateSampler("u_attr1");
	// Releases a partly created pass, so that a failed load keeps no handles alive.
	if (!IsValid(taa))
		DestroyTAA(taa);
	return taa;
}

TAA CreateTAAFromFile(const char *path) { return _CreateTAA(g_file_reader, g_file_read_provider, path); }
TAA CreateTAAFromAssets(const char *path) { return _CreateTAA(g_assets_reader, g_assets_read_provider, path); }

bool IsValid(const TAA &taa) { return AreValid(taa.program, taa.u_color, taa.u_prv_color, taa.u_attr0, taa.u_attr1); }

void DestroyTAA(TAA &taa) { ReleaseKitHandles(taa.program, taa.u_color, taa.u_prv_color, taa.u_attr0, taa.u_attr1); }

void ApplyTAA(uint16_t &view_id, const Rect<int> &rect, const Texture &color, const Texture &previous_color,
              const Texture &attr0, const Texture &attr1, bgfx::FrameBufferHandle frame_buffer, const TAA &taa) {
	// List order sets the stages: color 0, previous_color 1, attr0 2 and attr1 3.
	RecordScreenPass(view_id, "TAA", rect, frame_buffer, taa.program,
	                 {{taa.u_color, color}, {taa.u_prv_color, previous_color}, {taa.u_attr0, attr0}, {taa.u_attr1, attr1}});
}

namespace {

using Table8 = std::array<tVec2<float>, 8>;
using Table16 = std::array<tVec2<float>, 16>;

// On each axis the eight entries use every odd multiple of 1/8 from -0.875 to 0.875 once, so a
// full cycle averages to zero and the image does not drift. Changing one entry breaks that
// balance.
const Table8 &ProjectionTable8() {
	static const Table8 table = {{{-0.875f, 0.125f},
	                              {-0.625f, -0.625f},
	                              {-0.125f, -0.375f},
	                              {0.375f, -0.875f},
	                              {0.625f, -0.125f},
	                              {0.875f, 0.875f},
	                              {0.125f, 0.375f},
	                              {-0.375f, 0.625f}}};
	return table;
}

// Each axis uses sixteen different multiples of 1/8: x runs from -1 to 0.875 and y from -0.875 to
// 1. A full cycle therefore averages (-0.0625, 0.0625) rather than zero.
const Table16 &ProjectionTable16() {
	static const Table16 table = {{{-1.f, 0.f},
	                               {-0.75f, -0.5f},
	                               {-0.375f, -0.25f},
	                               {-0.25f, -0.75f},
	                               {0.125f, -0.125f},
	                               {0.25f, -0.625f},
	                               {0.75f, -0.875f},
	                               {0.625f, -0.375f},
	                               {0.5f, 0.125f},
	                               {0.875f, 0.5f},
	                               {0.375f, 0.625f},
	                               {0.f, 0.875f},
	                               {-0.125f, 0.375f},
	                               {-0.5f, 0.75f},
	                               {-0.875f, 1.f},
	                               {-0.625f, 0.25f}}};
	return table;
}

// (2 H2(i + 1) - 1, 2 H3(i + 1) - 1) at six decimals.
const Table16 &HaltonTable16() {
	// For i = 5 the index is 6: 110 in base 2 mirrors to 0.011 = 3/8, giving -0.25, and 20 in base
	// 3 mirrors to 0.02 = 2/9, giving -0.555556.
	static const Table16 table = {{{0.f, -0.333333f},
	                               {-0.5f, 0.333333f},
	                               {0.5f, -0.777778f},
	                               {-0.75f, -0.111111f},
	                               {0.25f, 0.555556f},
	                               {-0.25f, -0.555556f},
	                               {0.75f, 0.111111f},
	                               {-0.875f, 0.777778f},
	                               {0.125f, -0.925926f},
	                               {-0.375f, -0.259259f},
	                               {0.625f, 0.407407f},
	                               {-0.625f, -0.703704f},
	                               {0.375f, -0.037037f},
	                               {-0.125f, 0.62963f},
	                               {0.875f, -0.481481f},
	                               {-0.9375f, 0.185185f}}};
	return table;
}

} // namespace

// The mask wraps the frame number, so frame 9 reads entry 1. It also keeps negative numbers in
// range, where -1 reads entry 7 while a remainder would give -1.
tVec2<float> TAAProjectionJitter8(int frame) { return ProjectionTable8()[frame & 7]; }
tVec2<float> TAAProjectionJitter16(int frame) { return ProjectionTable16()[frame & 15]; }
// Reads the first half of the 16-entry table, which works because the start of a Halton sequence
// is itself the shorter sequence.
tVec2<float> TAAHaltonJitter8(int frame) { return HaltonTable16()[frame & 7]; }
tVec2<float> TAAHaltonJitter16(int frame) { return HaltonTable16()[frame & 15]; }

} // namespace qv
