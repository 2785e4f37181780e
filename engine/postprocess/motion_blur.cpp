/*
 * Draws motion blur as one screen pass over colour, attr0, attr1 and noise, into the caller's
 * frame buffer. The MotionBlur object holds just the program and the four samplers, and keeps
 * nothing from one frame to the next. Textures and target stay the caller's property.
 */
#include "engine/postprocess/motion_blur.h"

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

// Everything is created before a single check at the end, so one invalid handle releases the whole
// set. The result then fails IsValid, which is how the caller learns of it, as nothing is logged
// here.
MotionBlur _CreateMotionBlur(const Reader &ir, const ReadProvider &ip, const char *path) {
	MotionBlur motion_blur;
	motion_blur.program = LoadPassProgram(ir, ip, path, "motion_blur");
	motion_blur.u_color = CreateSampler("u_color");
	motion_blur.u_attr0 = CreateSampler("u_attr0");
	motion_blur.u_attr1 = CreateSampler("u_attr1");
	motion_blur.u_noise = CreateSampler("u_noise");
	if (!IsValid(motion_blur))
		DestroyMotionBlur(motion_blur);
	return motion_blur;
}

MotionBlur CreateMotionBlurFromFile(const char *path) {
	return _CreateMotionBlur(g_file_reader, g_file_read_provider, path);
}

MotionBlur CreateMotionBlurFromAssets(const char *path) {
	return _CreateMotionBlur(g_assets_reader, g_assets_read_provider, path);
}

bool IsValid(const MotionBlur &motion_blur) {
	return AreValid(motion_blur.program, motion_blur.u_color, motion_blur.u_attr0, motion_blur.u_attr1,
	                motion_blur.u_noise);
}

void DestroyMotionBlur(MotionBlur &motion_blur) {
	ReleaseKitHandles(motion_blur.program, motion_blur.u_color, motion_blur.u_attr0, motion_blur.u_attr1,
	                  motion_blur.u_noise);
}

void ApplyMotionBlur(uint16_t &view_id, const Rect<int> &rect, const Texture &color, const Texture &attr0,
                     const Texture &attr1, const Texture &noise, bgfx::FrameBufferHandle output,
                     const MotionBlur &motion_blur) {
	// Each sampler is paired with its texture here. The pass has no vector uniform of its own to
	// set, so one call can record it whole.
	RecordScreenPass(view_id, "Motion Blur", rect, output, motion_blur.program,
	                 {{motion_blur.u_color, color},
	                  {motion_blur.u_attr0, attr0},
	                  {motion_blur.u_attr1, attr1},
	                  {motion_blur.u_noise, noise}});
}

} // namespace qv
