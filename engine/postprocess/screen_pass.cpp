/*
 * Draws a screen-sized quad into one bgfx view, either step by step or in a single call. The order
 * is a quad made this frame, the view set up with that quad's projection, textures and uniform
 * values bound, then the submit. SubmitScreenPass increments the caller's view id, so the view has
 * to be configured under the old value first.
 */
#include "engine/postprocess/screen_pass.h"

#include "engine/render/fullscreen_quad.h"
#include "engine/render/kit_matrix.h"
#include "foundation/math/projection.h"

namespace qv {

ScreenQuad MakeScreenQuad(float znear, float zfar) {
	ScreenQuad quad;
	quad.ok = CreateFullscreenQuad(quad.index_buffer, quad.vertex_buffer);
	quad.projection = to_bgfx(Compute2DProjectionMatrix(znear, zfar, 1.f, 1.f, false));
	return quad;
}

void SetScreenPassView(uint16_t view_id, const char *name, const Rect<int> &rect, bgfx::FrameBufferHandle frame_buffer,
                       const ScreenQuad &quad) {
	// Converted once on the first call and shared by later ones.
	static const std::array<float, 16> identity = to_bgfx(Mat44::Identity);
	bgfx::setViewName(view_id, name);
	// bgfx takes 16-bit rect values, so each one has to lie between 0 and 65535 or the cast wraps
	// it.
	bgfx::setViewRect(view_id, uint16_t(rect.sx), uint16_t(rect.sy), uint16_t(GetWidth(rect)),
	                  uint16_t(GetHeight(rect)));
	bgfx::setViewFrameBuffer(view_id, frame_buffer);
	bgfx::setViewTransform(view_id, identity.data(), quad.projection.data());
	bgfx::setViewClear(view_id, BGFX_CLEAR_NONE, 0, 1.f, 0);
}

void SetScreenPassTexture(uint8_t stage, bgfx::UniformHandle sampler, const Texture &texture) {
	bgfx::setTexture(stage, sampler, texture.handle, uint32_t(texture.flags));
}

void SetScreenPassVec4(bgfx::UniformHandle uniform, float x, float y, float z, float w) {
	const float value[4] = {x, y, z, w};
	bgfx::setUniform(uniform, value);
}

void SubmitScreenPass(uint16_t &view_id, const ScreenQuad &quad, bgfx::ProgramHandle program, uint64_t state) {
	if (quad.ok) {
		bgfx::setState(state);
		bgfx::setIndexBuffer(&quad.index_buffer);
		bgfx::setVertexBuffer(0, &quad.vertex_buffer);
		bgfx::submit(view_id, program, 0, BGFX_DISCARD_ALL);
	} else {
		// Textures bound for this pass would otherwise stay pending and leak into the next submit.
		bgfx::discard(BGFX_DISCARD_ALL);
	}
	++view_id;
}

void RecordScreenPass(uint16_t &view_id, const char *name, const Rect<int> &rect, bgfx::FrameBufferHandle frame_buffer,
                      bgfx::ProgramHandle program, std::initializer_list<ScreenPassInput> inputs) {
	const ScreenQuad quad = MakeScreenQuad();
	SetScreenPassView(view_id, name, rect, frame_buffer, quad);
	uint8_t stage = 0;
	// The position in the list is the texture stage: the first entry goes to stage 0, the second
	// to stage 1.
	for (const ScreenPassInput &input : inputs)
		SetScreenPassTexture(stage++, input.sampler, input.texture);
	SubmitScreenPass(view_id, quad, program);
}

} // namespace qv
