/*
 * Loads the a_trous program with its uniforms and runs it as a series of screen passes that
 * alternate between two frame buffers. Creation keeps all handles or releases them, so check
 * IsValid before ComputeAAABlur. The image to blur must already be in frame_buffer_a; the earlier
 * content of both buffers is lost.
 */
#include "engine/postprocess/aaa_blur.h"

#include <cmath>

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

AAABlur _CreateAAABlur(const Reader &ir, const ReadProvider &ip, const char *path) {
	AAABlur pass;
	pass.program = LoadPassProgram(ir, ip, path, "a_trous");
	pass.u_dir = CreateVec4("u_dir");
	pass.u_sigma = CreateVec4("u_sigma");
	pass.u_input = CreateSampler("u_input");
	pass.u_attr0 = CreateSampler("u_attr0");
	// One missing handle makes the whole pass unusable, so those that were created are released
	// here rather than left to the caller.
	if (!IsValid(pass))
		DestroyAAABlur(pass);
	return pass;
}

AAABlur CreateAAABlurFromFile(const char *path) { return _CreateAAABlur(g_file_reader, g_file_read_provider, path); }
AAABlur CreateAAABlurFromAssets(const char *path) {
	return _CreateAAABlur(g_assets_reader, g_assets_read_provider, path);
}

bool IsValid(const AAABlur &pass) { return AreValid(pass.program, pass.u_dir, pass.u_sigma, pass.u_input, pass.u_attr0); }

void DestroyAAABlur(AAABlur &pass) {
	ReleaseKitHandles(pass.program, pass.u_dir, pass.u_sigma, pass.u_input, pass.u_attr0);
}

void ComputeAAABlur(uint16_t &view_id, const Rect<int> &rect, const Texture &attr0,
                    bgfx::FrameBufferHandle frame_buffer_a, bgfx::FrameBufferHandle frame_buffer_b,
                    const AAABlur &pass) {
	// The float one step above the one nearest 4.1. Values last one submit in the kit, so every view sets it.
	const float sigma_distance = std::nextafter(4.1f, 5.f);
	const ScreenQuad quad = MakeScreenQuad();
	// The two buffers must differ, since a pass cannot sample the texture it is drawing into.
	auto blur = [&](bgfx::FrameBufferHandle from, bgfx::FrameBufferHandle to, float dx, float dy) {
		SetScreenPassView(view_id, "AAA blur", rect, to, quad);
		SetScreenPassTexture(0, pass.u_input, {kClampSamplerFlags, bgfx::getTexture(from, 0)});
		SetScreenPassTexture(1, pass.u_attr0, attr0);
		SetScreenPassVec4(pass.u_dir, dx, dy, 0.f, 0.f);
		SetScreenPassVec4(pass.u_sigma, sigma_distance, 32.f, 1.1f, 0.1f);
		SubmitScreenPass(view_id, quad, pass.program);
	};
	// Each round goes a to b horizontally, then b to a vertically, so it ends where it began and
	// the next can start from a. The offsets run (1, 0), (0, 1), (2, 0), (0, 2), (4, 0), (0, 4):
	// the reach widens without more passes per round.
	for (float step : {1.f, 2.f, 4.f}) {
		blur(frame_buffer_a, frame_buffer_b, step, 0.f);
		blur(frame_buffer_b, frame_buffer_a, 0.f, step);
	}
}

} // namespace qv
