/*
 * Loads, checks, releases and records the global illumination pass. Both loaders go through
 * _CreateSSGI and differ just in the reader and provider they pass. The recording itself is left
 * to RecordHiZTracePass, which gets this pass's program and uniforms along with the frame's
 * textures.
 */
#include "engine/postprocess/ssgi.h"

#include "engine/postprocess/hiz_trace.h"
#include "engine/postprocess/pass_handles.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

SSGI _CreateSSGI(const Reader &ir, const ReadProvider &ip, const char *path) {
	SSGI pass;
	pass.program = LoadPassProgram(ir, ip, path, "ssgi");
	pass.u_color = CreateSampler("u_color");
	pass.u_attr0 = CreateSampler("u_attr0");
	pass.u_attr1 = CreateSampler("u_attr1");
	pass.u_noise = CreateSampler("u_noise");
	pass.u_probe = CreateSampler("u_probe");
	pass.u_depthTex = CreateSampler("u_depthTex");
	pass.u_depthTexInfos = CreateVec4("u_depthTexInfos");
	// A load with a handle missing is released at once, so the caller has nothing to clean up and
	// can test the result with IsValid.
	if (!IsValid(pass))
		DestroySSGI(pass);
	return pass;
}

SSGI CreateSSGIFromFile(const char *path) { return _CreateSSGI(g_file_reader, g_file_read_provider, path); }
SSGI CreateSSGIFromAssets(const char *path) { return _CreateSSGI(g_assets_reader, g_assets_read_provider, path); }

// Covers the same eight handles as DestroySSGI; a handle added to the struct belongs in both, and
// in _CreateSSGI.
bool IsValid(const SSGI &pass) {
	return AreValid(pass.program, pass.u_color, pass.u_attr0, pass.u_attr1, pass.u_noise, pass.u_probe, pass.u_depthTex,
	                pass.u_depthTexInfos);
}

void DestroySSGI(SSGI &pass) {
	ReleaseKitHandles(pass.program, pass.u_color, pass.u_attr0, pass.u_attr1, pass.u_noise, pass.u_probe, pass.u_depthTex,
	                  pass.u_depthTexInfos);
}

void ComputeSSGI(uint16_t &view_id, const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio, const Texture &color,
               const Texture &attr0, const Texture &attr1, const Texture &probe, const Texture &noise, const HiZ &hiz,
               bgfx::FrameBufferHandle frame_buffer, const SSGI &pass) {
	// The uniforms are matched by position, not by name, so their order must stay as it is, with
	// u_depthTex sixth.
	RecordHiZTracePass(view_id, "SSGI", rect, ratio, color, attr0, attr1, probe, noise, hiz, frame_buffer, pass.program,
	                   {pass.u_color, pass.u_attr0, pass.u_attr1, pass.u_noise, pass.u_probe, pass.u_depthTex,
	                    pass.u_depthTexInfos});
}

} // namespace qv
