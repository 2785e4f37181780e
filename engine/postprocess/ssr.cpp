/*
 * Loads, checks, releases and records the reflection pass. The two public loaders share _CreateSSR
 * and choose between plain files and assets. ComputeSSR adds the view name, program and uniforms
 * of this pass and hands the rest of its arguments on to RecordHiZTracePass.
 */
#include "engine/postprocess/ssr.h"

#include "engine/postprocess/hiz_trace.h"
#include "engine/postprocess/pass_handles.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

SSR _CreateSSR(const Reader &ir, const ReadProvider &ip, const char *path) {
	SSR pass;
	pass.program = LoadPassProgram(ir, ip, path, "ssr");
	pass.u_color = CreateSampler("u_color");
	pass.u_attr0 = CreateSampler("u_attr0");
	pass.u_attr1 = CreateSampler("u_attr1");
	pass.u_noise = CreateSampler("u_noise");
	pass.u_probe = CreateSampler("u_probe");
	pass.u_hiz = CreateSampler("u_hiz");
	pass.u_depthTexInfos = CreateVec4("u_depthTexInfos");
	// One missing handle makes the whole pass unusable, so whatever was created is released here
	// and the caller finds out through IsValid.
	if (!IsValid(pass))
		DestroySSR(pass);
	return pass;
}

SSR CreateSSRFromFile(const char *path) { return _CreateSSR(g_file_reader, g_file_read_provider, path); }
SSR CreateSSRFromAssets(const char *path) { return _CreateSSR(g_assets_reader, g_assets_read_provider, path); }

// Checks the same eight handles that DestroySSR releases; keep both lists in step with _CreateSSR
// when a handle is added.
bool IsValid(const SSR &pass) {
	return AreValid(pass.program, pass.u_color, pass.u_attr0, pass.u_attr1, pass.u_noise, pass.u_probe, pass.u_hiz,
	                pass.u_depthTexInfos);
}

void DestroySSR(SSR &pass) {
	ReleaseKitHandles(pass.program, pass.u_color, pass.u_attr0, pass.u_attr1, pass.u_noise, pass.u_probe, pass.u_hiz,
	                  pass.u_depthTexInfos);
}

void ComputeSSR(uint16_t &view_id, const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio, const Texture &color,
               const Texture &attr0, const Texture &attr1, const Texture &probe, const Texture &noise, const HiZ &hiz,
               bgfx::FrameBufferHandle frame_buffer, const SSR &pass) {
	// These uniforms are taken by position. The pyramid's sampler, u_hiz, comes sixth and the vec4
	// u_depthTexInfos last.
	RecordHiZTracePass(view_id, "SSR", rect, ratio, color, attr0, attr1, probe, noise, hiz, frame_buffer, pass.program,
	                   {pass.u_color, pass.u_attr0, pass.u_attr1, pass.u_noise, pass.u_probe, pass.u_hiz,
	                    pass.u_depthTexInfos});
}

} // namespace qv
