/*
 * Makes half-size copies of colour, attr0 and depth in a single draw, by writing to three
 * attachments of one frame buffer. Creation builds the textures, joins them into the frame buffer
 * and hands their ownership to it. From then on the Texture members are borrowed handles for later
 * passes to read, and they die with the frame buffer.
 */
#include "engine/postprocess/downsample.h"

#include "engine/postprocess/hiz.h"
#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

namespace {

// The same flags go to the factory and into the Texture, so whoever binds it later samples it the
// way it was created.
Texture HalfTarget(const RenderBufferResourceFactory &factory, bgfx::TextureFormat::Enum format) {
	return {kPassTargetFlags, factory.texture2d(bgfx::BackbufferRatio::Half, false, 1, format, kPassTargetFlags)};
}

} // namespace

Downsample _CreateDownsample(const Reader &ir, const ReadProvider &ip, const char *path,
                             const RenderBufferResourceFactory &factory) {
	Downsample pass;
	pass.program = LoadPassProgram(ir, ip, path, "aaa_downsample");
	pass.u_color = CreateSampler("u_color");
	pass.u_attr0 = CreateSampler("u_attr0");
	pass.u_depth = CreateSampler("u_depth");
	pass.color = HalfTarget(factory, bgfx::TextureFormat::RGBA32F);
	pass.attr0 = HalfTarget(factory, bgfx::TextureFormat::RGBA16F);
	pass.depth = HalfTarget(factory, bgfx::TextureFormat::R32F);
	// The frame buffer is made only from three valid textures; otherwise its handle stays invalid
	// and the check below fails. The attachment order is the order of the fragment stage's
	// outputs: colour 0, attr0 1, depth 2. The final true passes ownership of the textures to the
	// frame buffer.
	if (AreValid(pass.color.handle, pass.attr0.handle, pass.depth.handle)) {
		const bgfx::TextureHandle attachments[3] = {pass.color.handle, pass.attr0.handle, pass.depth.handle};
		pass.framebuffer = bgfx::createFrameBuffer(3, attachments, true);
	}
	if (!IsValid(pass)) {
		// With a frame buffer, its textures go with it and their handles are reset, so the release
		// below cannot destroy them a second time. Without one, nobody owns the textures yet and
		// that release has to free them one by one.
		if (bgfx::isValid(pass.framebuffer))
			DestroyDownsample(pass);
		ReleaseKitHandles(pass.program, pass.u_color, pass.u_attr0, pass.u_depth, pass.color.handle, pass.attr0.handle,
		                  pass.depth.handle);
		return pass;
	}
	bgfx::setName(pass.color.handle, "color.downsampled");
	bgfx::setName(pass.attr0.handle, "attr0.downsampled");
	bgfx::setName(pass.depth.handle, "depth.downsampled");
	bgfx::setName(pass.framebuffer, "Downsample FB");
	return pass;
}

Downsample CreateDownsampleFromFile(const char *path, const RenderBufferResourceFactory &factory) {
	return _CreateDownsample(g_file_reader, g_file_read_provider, path, factory);
}

Downsample CreateDownsampleFromAssets(const char *path, const RenderBufferResourceFactory &factory) {
	return _CreateDownsample(g_assets_reader, g_assets_read_provider, path, factory);
}

bool IsValid(const Downsample &pass) {
	return AreValid(pass.program, pass.u_color, pass.u_attr0, pass.u_depth, pass.framebuffer, pass.color.handle,
	                pass.attr0.handle, pass.depth.handle);
}

void DestroyDownsample(Downsample &pass) {
	ReleaseKitHandles(pass.program, pass.u_color, pass.u_attr0, pass.u_depth, pass.framebuffer);
	// The frame buffer took its textures with it.
	for (Texture *texture : {&pass.color, &pass.attr0, &pass.depth})
		texture->handle = BGFX_INVALID_HANDLE;
}

void ComputeDownsample(uint16_t &view_id, const Rect<int> &rect, const Texture &color, const Texture &attr0,
                       const Texture &depth, const Downsample &pass) {
	RecordScreenPass(view_id, "Downsample", rect, pass.framebuffer, pass.program,
	                 {{pass.u_color, color}, {pass.u_attr0, attr0}, {pass.u_depth, depth}});
}

} // namespace qv
