/*
 * Records one screen pass that gives a tracing program the scene textures, the HiZ pyramid and the
 * numbers needed to walk it. The caller supplies the program, uniforms and target.
 */
#include "engine/postprocess/hiz_trace.h"

#include "engine/postprocess/screen_pass.h"

namespace qv {

// ComputeHiZ must have filled hiz.info first, since its width and height start at 0. A half-size
// pass over a full-size pyramid sends 1 - 0 = 1 as the ratio difference; 10 mips send 9, the last
// level's index.
void RecordHiZTracePass(uint16_t &view_id, const char *name, const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio,
                        const Texture &color, const Texture &attr0, const Texture &attr1, const Texture &probe,
                        const Texture &noise, const HiZ &hiz, bgfx::FrameBufferHandle frame_buffer,
                        bgfx::ProgramHandle program, const HiZTraceUniforms &uniforms) {
	const ScreenQuad quad = MakeScreenQuad();
	SetScreenPassView(view_id, name, rect, frame_buffer, quad);
	SetScreenPassTexture(0, uniforms.color, color);
	SetScreenPassTexture(1, uniforms.attr0, attr0);
	SetScreenPassTexture(2, uniforms.attr1, attr1);
	SetScreenPassTexture(3, uniforms.noise, noise);
	SetScreenPassTexture(4, uniforms.probe, probe);
	SetScreenPassTexture(5, uniforms.pyramid, hiz.pyramid);
	// The pass's size against the pyramid's as the difference of their ratios.
	SetScreenPassVec4(uniforms.infos, float(hiz.info.width), float(hiz.info.height), float(int(ratio) - int(hiz.ratio)),
	                  float(hiz.info.numMips - 1));
	SubmitScreenPass(view_id, quad, program);
}

} // namespace qv
