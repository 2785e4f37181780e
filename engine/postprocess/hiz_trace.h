// The screen pass shared by SSGI and SSR: rays traced through the HiZ pyramid.
#pragma once

#include "engine/postprocess/hiz.h"

namespace qv {

struct HiZTraceUniforms {
	bgfx::UniformHandle color, attr0, attr1, noise, probe, pyramid, infos;
};

void RecordHiZTracePass(uint16_t &view_id, const char *name, const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio,
                        const Texture &color, const Texture &attr0, const Texture &attr1, const Texture &probe,
                        const Texture &noise, const HiZ &hiz, bgfx::FrameBufferHandle frame_buffer,
                        bgfx::ProgramHandle program, const HiZTraceUniforms &uniforms);

} // namespace qv
