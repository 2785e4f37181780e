// Frame buffers over kit textures, and the back buffer: the back end's own colour and depth-stencil
// target at the reset size, shown in the window when a frame ends.
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

#include <algorithm>
#include <cstring>

namespace qv::kit::gl {

GLenum attachment_of(bgfx::TextureFormat::Enum format) {
	switch (format) {
	case bgfx::TextureFormat::D24S8:
		return GL_DEPTH_STENCIL_ATTACHMENT;
	case bgfx::TextureFormat::D0S8:
		return GL_STENCIL_ATTACHMENT;
	default:
		return format_info(format).depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
	}
}

// Attachments are looked up by full handle: a texture the frame buffer does not own may have died, and
// its slot gone to another texture, before a reset remakes the frame buffer. Such an attachment is
// left out. Depth and stencil go by format; colour attachments keep the order of the rest.
bool create_frame_buffer(bgfx::FrameBufferHandle handle, const FrameBufferDesc &desc) {
	make_current();
	Gl &g = gl();
	FrameBuffer &fb = place(g.frame_buffers, handle.idx);
	glCreateFramebuffers(1, &fb.name);
	GLenum draw_buffers[8];
	uint16_t width = UINT16_MAX, height = UINT16_MAX;
	bool any = false;
	for (uint8_t i = 0; i < desc.num; ++i) {
		Texture *t = find(g.textures, desc.attachments[i].idx);
		if (!t || !t->name) {
			warn("frame buffer %u: attachment %u (texture %u) is no longer alive; left out", handle.idx, i,
			     desc.attachments[i].idx);
			continue;
		}
		GLenum attachment = attachment_of(t->desc.format);
		if (attachment == GL_COLOR_ATTACHMENT0) {
			attachment += fb.num_colour;
			draw_buffers[fb.num_colour] = attachment;
			fb.colour_formats[fb.num_colour++] = t->desc.format;
		}
		if (t->target == GL_TEXTURE_2D)
			glNamedFramebufferTexture(fb.name, attachment, t->name, 0);
		else
			glNamedFramebufferTextureLayer(fb.name, attachment, t->name, 0, 0);
		width = std::min(width, t->desc.width);
		height = std::min(height, t->desc.height);
		any = true;
	}
	if (fb.num_colour)
		glNamedFramebufferDrawBuffers(fb.name, fb.num_colour, draw_buffers);
	else
		glNamedFramebufferDrawBuffer(fb.name, GL_NONE);
	glNamedFramebufferReadBuffer(fb.name, fb.num_colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
	GLenum status = glCheckNamedFramebufferStatus(fb.name, GL_DRAW_FRAMEBUFFER);
	if (!any || status != GL_FRAMEBUFFER_COMPLETE) {
		warn("frame buffer %u: GL calls it incomplete (0x%x)", handle.idx, status);
		glDeleteFramebuffers(1, &fb.name);
		fb = FrameBuffer{};
		return false;
	}
	fb.width = width;
	fb.height = height;
	return true;
}

void destroy_frame_buffer(bgfx::FrameBufferHandle handle) {
	make_current();
	if (FrameBuffer *fb = find(gl().frame_buffers, handle.idx)) {
		glDeleteFramebuffers(1, &fb->name);
		*fb = FrameBuffer{};
	}
}

void make_back_buffer(const BackBuffer &back_buffer) {
	Gl &g = gl();
	destroy_back_buffer();
	g.back_buffer = back_buffer;
	uint16_t w = std::max<uint16_t>(back_buffer.width, 1), h = std::max<uint16_t>(back_buffer.height, 1);
	const GlFormat &f = gl_format(back_buffer.format);
	bool renderable = back_buffer.format < bgfx::TextureFormat::Count &&
	                  (g.caps.formats[back_buffer.format] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER);
	GLenum colour = renderable && !format_info(back_buffer.format).depth ? f.internal : GL_RGBA8;
	if ((back_buffer.reset_flags & BGFX_RESET_SRGB_BACKBUFFER) && (colour == GL_RGBA8))
		colour = GL_SRGB8_ALPHA8;
	glCreateRenderbuffers(1, &g.back_colour);
	glNamedRenderbufferStorage(g.back_colour, colour, w, h);
	glCreateRenderbuffers(1, &g.back_depth);
	glNamedRenderbufferStorage(g.back_depth, GL_DEPTH24_STENCIL8, w, h);
	glCreateFramebuffers(1, &g.back_fbo);
	glNamedFramebufferRenderbuffer(g.back_fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.back_colour);
	glNamedFramebufferRenderbuffer(g.back_fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g.back_depth);
	glNamedFramebufferReadBuffer(g.back_fbo, GL_COLOR_ATTACHMENT0);
}

void destroy_back_buffer() {
	Gl &g = gl();
	glDeleteFramebuffers(1, &g.back_fbo);
	glDeleteRenderbuffers(1, &g.back_colour);
	glDeleteRenderbuffers(1, &g.back_depth);
	g.back_fbo = g.back_colour = g.back_depth = 0;
}

// The first colour target as seen: GL's rows run bottom up, the image's top down.
void read_frame_buffer(bgfx::FrameBufferHandle handle, uint16_t width, uint16_t height, uint8_t *bgra) {
	make_current();
	Gl &g = gl();
	GLuint fbo = g.back_fbo;
	if (isValid(handle)) {
		FrameBuffer *fb = find(g.frame_buffers, handle.idx);
		if (!fb || !fb->num_colour)
			return;
		fbo = fb->name;
	}
	size_t row = size_t(width) * 4;
	std::vector<uint8_t> pixels(row * height);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
	glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
	if (glGetError() != GL_NO_ERROR) {
		warn("requestScreenShot: frame buffer %u cannot be read as colour", handle.idx);
		return;
	}
	for (uint16_t y = 0; y < height; ++y)
		std::memcpy(bgra + row * y, pixels.data() + row * (height - 1 - y), row);
}

} // namespace qv::kit::gl
