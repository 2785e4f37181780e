// The one way a pass draws a whole target: a quad over the view in pixel space, nothing cleared, one submit.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/math/rect.h"

namespace qv {

// Colour and alpha written, depth test always, no depth write, no blending.
constexpr uint64_t kScreenPassState = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | BGFX_STATE_DEPTH_TEST_ALWAYS;
// Clamped in U and V, the samplers of the bloom chain and the blur's own input.
constexpr uint32_t kClampSamplerFlags = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;

// A quad of this frame's transient buffers and the projection of a 1x1 area from the top, in kit layout.
// ok is false when the frame had no room for the quad.
struct ScreenQuad {
	bool ok = false;
	bgfx::TransientIndexBuffer index_buffer;
	bgfx::TransientVertexBuffer vertex_buffer;
	std::array<float, 16> projection;
};

ScreenQuad MakeScreenQuad(float znear = 0.f, float zfar = 100.f);

// Names the view and sets its rect, target, identity view with the quad's projection, and a clear of nothing.
void SetScreenPassView(uint16_t view_id, const char *name, const Rect<int> &rect, bgfx::FrameBufferHandle frame_buffer,
                       const ScreenQuad &quad);

// The texture at that stage with its own sampler flags (the low 32 bits of its flags).
void SetScreenPassTexture(uint8_t stage, bgfx::UniformHandle sampler, const Texture &texture);
void SetScreenPassVec4(bgfx::UniformHandle uniform, float x, float y, float z, float w);

// Submits the quad with the program and state and advances the view id; without a quad whatever is pending is
// discarded instead, and the view still counts.
void SubmitScreenPass(uint16_t &view_id, const ScreenQuad &quad, bgfx::ProgramHandle program,
                      uint64_t state = kScreenPassState);

// The five steps at once for a pass whose samplers and values were set after the view: the common case.
// Every sampler is a stage-ordered list entry.
struct ScreenPassInput {
	bgfx::UniformHandle sampler;
	const Texture &texture;
};

void RecordScreenPass(uint16_t &view_id, const char *name, const Rect<int> &rect, bgfx::FrameBufferHandle frame_buffer,
                      bgfx::ProgramHandle program, std::initializer_list<ScreenPassInput> inputs);

} // namespace qv
