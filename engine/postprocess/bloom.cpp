/*
 * Extracts the bright part of an image, shrinks it by repeated halving, enlarges it back through
 * the same sizes and combines it with the input. Bloom holds two frame buffers for this: a chain
 * step draws into out and swaps them, so the latest result is in bloom.in when the next step reads
 * it. ApplyBloom therefore modifies the Bloom it is given and needs one that passes IsValid.
 * Creation goes through uniforms, programs and frame buffers, and a failure at one stage releases
 * what was made and skips the rest.
 */
#include "engine/postprocess/bloom.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

Bloom CreateBloom(const Reader &ir, const ReadProvider &ip, const char *path, const RenderBufferResourceFactory &factory,
                  bgfx::BackbufferRatio::Enum ratio) {
	Bloom bloom;
	bloom.u_source = CreateSampler("u_source");
	bloom.u_input = CreateSampler("u_input");
	bloom.u_params = CreateVec4("u_params");
	bloom.u_source_rect = CreateVec4("u_source_rect");
	if (!AreValid(bloom.u_source, bloom.u_input, bloom.u_params, bloom.u_source_rect)) {
		warn("failed to create bloom uniforms.");
		DestroyBloom(bloom);
		return bloom;
	}
	bloom.prg_threshold = LoadPassProgramIn(ir, ip, path, "bloom_threshold");
	bloom.prg_downsample = LoadPassProgramIn(ir, ip, path, "bloom_downsample");
	bloom.prg_upsample = LoadPassProgramIn(ir, ip, path, "bloom_upsample");
	bloom.prg_combine = LoadPassProgramIn(ir, ip, path, "bloom_combine");
	if (!AreValid(bloom.prg_threshold, bloom.prg_downsample, bloom.prg_upsample, bloom.prg_combine)) {
		warn("failed to load bloom programs.");
		DestroyBloom(bloom);
		return bloom;
	}
	bloom.in = factory.framebuffer(ratio, bgfx::TextureFormat::RGBA16F, kBloomTargetFlags);
	bloom.out = factory.framebuffer(ratio, bgfx::TextureFormat::RGBA16F, kBloomTargetFlags);
	if (!AreValid(bloom.in, bloom.out)) {
		DestroyBloom(bloom);
		return bloom;
	}
	// The debug names belong to the buffers, not to the fields. ApplyBloom swaps 1 + 2n times, an
	// odd number, so after one call the buffer named IN is the one in bloom.out.
	bgfx::setName(bloom.in, "Bloom IN FB");
	bgfx::setName(bloom.out, "Bloom OUT FB");
	return bloom;
}

Bloom CreateBloomFromFile(const char *path, const RenderBufferResourceFactory &factory,
                          bgfx::BackbufferRatio::Enum ratio) {
	return CreateBloom(g_file_reader, g_file_read_provider, path, factory, ratio);
}

Bloom CreateBloomFromAssets(const char *path, const RenderBufferResourceFactory &factory,
                            bgfx::BackbufferRatio::Enum ratio) {
	return CreateBloom(g_assets_reader, g_assets_read_provider, path, factory, ratio);
}

bool IsValid(const Bloom &bloom) {
	return AreValid(bloom.in, bloom.out, bloom.prg_threshold, bloom.prg_downsample, bloom.prg_upsample,
	                bloom.prg_combine, bloom.u_source, bloom.u_input, bloom.u_params, bloom.u_source_rect);
}

void DestroyBloom(Bloom &bloom) {
	ReleaseKitHandles(bloom.in, bloom.out, bloom.prg_threshold, bloom.prg_downsample, bloom.prg_upsample,
	                  bloom.prg_combine, bloom.u_source, bloom.u_input, bloom.u_params, bloom.u_source_rect);
}

namespace {

// Colour, alpha, nothing else: no depth test.
constexpr uint64_t kBloomState = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;

// Counts the shifts until the value is used up: 5, 2, 1 gives 2, and 1080 gives 10. Zero and
// negative values give -1.
int FloorLog2(int v) {
	int l = -1;
	for (; v > 0; v >>= 1)
		++l;
	return l;
}

Texture SourceOf(bgfx::FrameBufferHandle frame_buffer) {
	return {kClampSamplerFlags, bgfx::getTexture(frame_buffer, 0)};
}

// The rectangle is sent as x, y, width and height, not as two corners.
void SetSourceRect(const Bloom &bloom, const Rect<int> &r) {
	SetScreenPassVec4(bloom.u_source_rect, float(r.sx), float(r.sy), float(GetWidth(r)), float(GetHeight(r)));
}

// Into the out frame buffer, then the two change places.
void ChainStep(uint16_t &view_id, Bloom &bloom, bgfx::ProgramHandle program, const ScreenQuad &quad) {
	SubmitScreenPass(view_id, quad, program, kBloomState);
	std::swap(bloom.in, bloom.out);
}

} // namespace

void ApplyBloom(uint16_t &view_id, const Rect<int> &rect, const Texture &input, const tVec2<int> &size,
                bgfx::FrameBufferHandle output, Bloom &bloom, float threshold, float smoothness, float intensity) {
	// The smaller side sets the depth, and half its logarithm is used: 1920x1080 gives 10 and so 5
	// halvings. A side below 4, zero included, gives none, and the threshold result goes straight
	// to the combine.
	const int levels = FloorLog2(std::min(size.x, size.y));
	const int n = levels >= 2 ? levels / 2 : 0;
	const float znear = -1.f, zfar = 1.f;

	{
		const ScreenQuad quad = MakeScreenQuad(znear, zfar);
		SetScreenPassView(view_id, "Bloom threshold", rect, bloom.out, quad);
		// The small constant keeps the second value above zero when threshold or smoothness is 0.
		// A threshold of 1 and a smoothness of 0.5 send 1 and 0.500001.
		SetScreenPassVec4(bloom.u_params, threshold, threshold * smoothness + 0.000001f, 0.f, 0.f);
		// Only the handle is taken from the input; its own sampler flags are replaced by the
		// clamping ones.
		SetScreenPassTexture(0, bloom.u_source, {kClampSamplerFlags, input.handle});
		ChainStep(view_id, bloom, bloom.prg_threshold, quad);
	}

	std::vector<Rect<int>> rects;
	Rect<int> cur = rect;
	for (int i = 0; i < n; ++i) {
		// The size before each halving is kept for the way back. A 1920x1080 rect with n = 5
		// stores 1920x1080, 960x540, 480x270, 240x135 and 120x67, and cur ends at 60x33. Doubling
		// 33 would give 66, not the 67 that was there.
		rects.push_back(cur);
		// Halfway between the corners fits in an int wherever the corners lie.
		const Rect<int> next(cur.sx, cur.sy, int(cur.sx + GetWidth(cur) / 2), int(cur.sy + GetHeight(cur) / 2));
		const ScreenQuad quad = MakeScreenQuad(znear, zfar);
		SetScreenPassView(view_id, format("Bloom downsample %1").arg(i).c_str(), next, bloom.out, quad);
		// The buffers keep their size while the image shrinks towards the corner (sx, sy), so the
		// shader has to be told which part holds it. This must be cur, the area last written, not
		// next.
		SetSourceRect(bloom, cur);
		SetScreenPassTexture(0, bloom.u_source, SourceOf(bloom.in));
		ChainStep(view_id, bloom, bloom.prg_downsample, quad);
		cur = next;
	}

	for (int j = 0; j < n; ++j) {
		// The stored sizes are read from last to first: j = 0 takes rects[n - 1], and the final
		// round takes rects[0], the full rect.
		const Rect<int> dst = rects[size_t(n - 1 - j)];
		const ScreenQuad quad = MakeScreenQuad(znear, zfar);
		SetScreenPassView(view_id, format("Bloom upsample %1").arg(j).c_str(), dst, bloom.out, quad);
		// The same uniform carried the threshold in its first two components; here the intensity
		// goes in the third.
		SetScreenPassVec4(bloom.u_params, 0.f, 0.f, intensity, 0.f);
		SetSourceRect(bloom, cur);
		SetScreenPassTexture(0, bloom.u_source, SourceOf(bloom.in));
		ChainStep(view_id, bloom, bloom.prg_upsample, quad);
		cur = dst;
	}

	// The chain's last result carries its own weight in alpha: the combine needs no value of its own.
	const ScreenQuad quad = MakeScreenQuad(znear, zfar);
	// This step draws into the caller's output and does not swap. The output must not be the frame
	// buffer that owns the input texture, because the pass samples the input while drawing.
	SetScreenPassView(view_id, "Bloom combine", rect, output, quad);
	SetScreenPassTexture(0, bloom.u_source, SourceOf(bloom.in));
	SetScreenPassTexture(1, bloom.u_input, {kClampSamplerFlags, input.handle});
	SubmitScreenPass(view_id, quad, bloom.prg_combine, kBloomState);
}

void ApplyBloom(uint16_t &view_id, const Rect<int> &rect, const Texture &input, bgfx::FrameBufferHandle output,
                Bloom &bloom, float threshold, float smoothness, float intensity) {
	// The back buffer's size only sets the number of halvings; the area drawn is still rect. At
	// 1280x720 the logarithm of 720 is 9, which gives 4.
	const bgfx::Stats *stats = bgfx::getStats();
	ApplyBloom(view_id, rect, input, {int(stats->width), int(stats->height)}, output, bloom, threshold, smoothness,
	           intensity);
}

} // namespace qv
