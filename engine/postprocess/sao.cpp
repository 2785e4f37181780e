/*
 * Computes ambient occlusion in one screen pass from attr0, attr1 and noise into the object's own
 * fb0. Creation also makes a second target, a blur program and an input sampler, which ComputeSAO
 * does not touch. The projection matrix supplies the scale and the terms the shader receives.
 */
#include "engine/postprocess/sao.h"

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

SAO _CreateSAO(const Reader &ir, const ReadProvider &ip, const char *path, bgfx::BackbufferRatio::Enum ratio) {
	SAO sao;
	sao.ratio = ratio;
	// Made from a ratio, so bgfx resizes both targets with the back buffer.
	sao.fb0 = bgfx::createFrameBuffer(ratio, bgfx::TextureFormat::R8, kSAOTargetFlags);
	sao.fb1 = bgfx::createFrameBuffer(ratio, bgfx::TextureFormat::R8, kSAOTargetFlags);
	sao.u_attr0 = CreateSampler("u_attr0");
	sao.u_attr1 = CreateSampler("u_attr1");
	sao.u_noise = CreateSampler("u_noise");
	sao.u_input = CreateSampler("u_input");
	sao.u_params = CreateVec4("u_params", 2);
	sao.u_projection_infos = CreateVec4("u_projection_infos");
	sao.prg_compute = LoadPassProgram(ir, ip, path, "sao_compute");
	sao.prg_blur = LoadPassProgram(ir, ip, path, "sao_blur");
	// Returned unchecked, even when incomplete: the caller tests it with IsValid and still has to
	// pass it to DestroySAO to free what was made.
	return sao;
}

SAO CreateSAOFromFile(const char *path, bgfx::BackbufferRatio::Enum ratio) {
	return _CreateSAO(g_file_reader, g_file_read_provider, path, ratio);
}

SAO CreateSAOFromAssets(const char *path, bgfx::BackbufferRatio::Enum ratio) {
	return _CreateSAO(g_assets_reader, g_assets_read_provider, path, ratio);
}

bool IsValid(const SAO &sao) {
	return AreValid(sao.fb0, sao.prg_compute, sao.u_attr0, sao.u_attr1, sao.u_noise, sao.u_params,
	                sao.u_projection_infos);
}

void DestroySAO(SAO &sao) {
	ReleaseKitHandles(sao.fb0, sao.fb1, sao.prg_compute, sao.prg_blur, sao.u_attr0, sao.u_attr1, sao.u_noise,
	                  sao.u_input, sao.u_params, sao.u_projection_infos, sao.u_reserved);
}

void ComputeSAO(uint16_t &view_id, const Rect<int> &rect, const Texture &attr0, const Texture &attr1,
                const Texture &noise, bgfx::FrameBufferHandle, const SAO &sao, const Mat44 &projection, float bias,
                float radius, int sample_count, float) {
	const ScreenQuad quad = MakeScreenQuad();
	SetScreenPassView(view_id, "SAO compute", rect, sao.fb0, quad);
	SetScreenPassTexture(0, sao.u_attr0, attr0);
	SetScreenPassTexture(1, sao.u_attr1, attr1);
	SetScreenPassTexture(2, sao.u_noise, noise);
	// The order is radius, scale, bias, sample count, unlike the parameter list. The scale follows
	// the rect's height: 1080 pixels with m[1][1] = 1.5 give 1080 / 6 = 180. The uniform holds two
	// vectors, so all eight floats are read.
	const float params[8] = {radius, float(GetHeight(rect)) / (4.f * projection.m[1][1]), bias, float(sample_count),
	                         0.f, 0.f, 0.f, 0.f};
	bgfx::setUniform(sao.u_params, params, 2);
	// Both reciprocals need a projection whose m[0][0] and m[1][1] are not zero.
	SetScreenPassVec4(sao.u_projection_infos, 1.f / projection.m[0][0], 1.f / projection.m[1][1], projection.m[2][2],
	                  projection.m[2][3]);
	SubmitScreenPass(view_id, quad, sao.prg_compute);
}

} // namespace qv
