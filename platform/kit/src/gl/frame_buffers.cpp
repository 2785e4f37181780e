// Frame buffers over kit textures, and the back buffer: the back end's own colour and depth-stencil
// target at the reset size, shown in the window when a frame ends. Multisampled ones resolve into
// single-sampled twins: frame buffers into their textures, the back buffer into a renderbuffer.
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

namespace {

void attach_texture(GLuint fbo, GLenum attachment, const Texture &t) {
	if (t.target == GL_TEXTURE_2D)
		glNamedFramebufferTexture(fbo, attachment, t.name, 0);
	else
		glNamedFramebufferTextureLayer(fbo, attachment, t.name, 0, 0);
}

GLbitfield blit_bits(GLenum attachment) {
	return attachment == GL_DEPTH_STENCIL_ATTACHMENT ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
	       : attachment == GL_STENCIL_ATTACHMENT     ? GL_STENCIL_BUFFER_BIT
	                                                 : GL_DEPTH_BUFFER_BIT;
}

} // namespace

// Attachments are looked up by full handle: a texture the frame buffer does not own may have died, and
// its slot gone to another texture, before a reset remakes the frame buffer. Such an attachment is
// left out. Depth and stencil go by format; colour attachments keep the order of the rest. GL takes
// only attachments of one sample count.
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
		if (!t || (!t->name && !t->msaa)) {
			warn("frame buffer %u: attachment %u (texture %u) is no longer alive; left out", handle.idx, i,
			     desc.attachments[i].idx);
			continue;
		}
		GLenum attachment = attachment_of(t->desc.format);
		bool colour = attachment == GL_COLOR_ATTACHMENT0;
		if (colour) {
			attachment += fb.num_colour;
			draw_buffers[fb.num_colour] = attachment;
			fb.colour_formats[fb.num_colour++] = t->desc.format;
		}
		if (t->msaa) {
			glNamedFramebufferRenderbuffer(fb.name, attachment, GL_RENDERBUFFER, t->msaa);
			if (t->name) {
				if (!fb.resolve)
					glCreateFramebuffers(1, &fb.resolve);
				attach_texture(fb.resolve, attachment, *t);
				if (colour)
					fb.resolved_colour |= uint8_t(1u << (attachment - GL_COLOR_ATTACHMENT0));
				else
					fb.resolved_rest |= blit_bits(attachment);
			}
		} else {
			attach_texture(fb.name, attachment, *t);
		}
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
		glDeleteFramebuffers(1, &fb.resolve);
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
		glDeleteFramebuffers(1, &fb->resolve);
		*fb = FrameBuffer{};
	}
}

// One colour attachment at a time: a blit writes every draw buffer from the one read buffer. Blits obey
// the scissor test.
void resolve(FrameBuffer &fb) {
	if (!fb.resolve || !fb.dirty)
		return;
	fb.dirty = false;
	glDisable(GL_SCISSOR_TEST);
	gl().cache.scissor = false;
	for (uint8_t i = 0; i < fb.num_colour; ++i) {
		if (!(fb.resolved_colour & (1u << i)))
			continue;
		glNamedFramebufferReadBuffer(fb.name, GL_COLOR_ATTACHMENT0 + i);
		glNamedFramebufferDrawBuffer(fb.resolve, GL_COLOR_ATTACHMENT0 + i);
		glBlitNamedFramebuffer(fb.name, fb.resolve, 0, 0, fb.width, fb.height, 0, 0, fb.width, fb.height,
		                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
	}
	if (fb.resolved_rest)
		glBlitNamedFramebuffer(fb.name, fb.resolve, 0, 0, fb.width, fb.height, 0, 0, fb.width, fb.height,
		                       fb.resolved_rest, GL_NEAREST);
	glNamedFramebufferReadBuffer(fb.name, fb.num_colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
}

// The MSAA value of the reset flags asks for 2 to 16 samples; it gets as many as both of the back
// buffer's formats have.
void make_back_buffer(const BackBuffer &back_buffer) {
	Gl &g = gl();
	destroy_back_buffer();
	g.back_buffer = back_buffer;
	uint16_t w = std::max<uint16_t>(back_buffer.width, 1), h = std::max<uint16_t>(back_buffer.height, 1);
	bgfx::TextureFormat::Enum format = back_buffer.format;
	bool renderable = unsigned(format) < bgfx::TextureFormat::Count && !format_info(format).depth &&
	                  (g.caps.formats[format] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER);
	if (!renderable)
		format = bgfx::TextureFormat::RGBA8;
	GLenum colour = gl_format(format).internal;
	if ((back_buffer.reset_flags & BGFX_RESET_SRGB_BACKBUFFER) && (colour == GL_RGBA8))
		colour = GL_SRGB8_ALPHA8;
	uint32_t field = (back_buffer.reset_flags & BGFX_RESET_MSAA_MASK) >> BGFX_RESET_MSAA_SHIFT;
	uint32_t asked = field ? 1u << field : 1u;
	g.back_samples = std::min(samples_for(format, asked), samples_for(bgfx::TextureFormat::D24S8, asked));
	if (g.back_samples < 2)
		g.back_samples = 1;
	glCreateRenderbuffers(1, &g.back_colour);
	glNamedRenderbufferStorageMultisample(g.back_colour, g.back_samples > 1 ? g.back_samples : 0, colour, w, h);
	glCreateRenderbuffers(1, &g.back_depth);
	glNamedRenderbufferStorageMultisample(g.back_depth, g.back_samples > 1 ? g.back_samples : 0, GL_DEPTH24_STENCIL8, w,
	                                      h);
	glCreateFramebuffers(1, &g.back_fbo);
	glNamedFramebufferRenderbuffer(g.back_fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.back_colour);
	glNamedFramebufferRenderbuffer(g.back_fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g.back_depth);
	glNamedFramebufferReadBuffer(g.back_fbo, GL_COLOR_ATTACHMENT0);
	if (g.back_samples > 1) {
		// A resolving blit needs the same format on both sides.
		glCreateRenderbuffers(1, &g.back_resolve_colour);
		glNamedRenderbufferStorage(g.back_resolve_colour, colour, w, h);
		glCreateFramebuffers(1, &g.back_resolve);
		glNamedFramebufferRenderbuffer(g.back_resolve, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.back_resolve_colour);
		glNamedFramebufferReadBuffer(g.back_resolve, GL_COLOR_ATTACHMENT0);
	}
}

void destroy_back_buffer() {
	Gl &g = gl();
	glDeleteFramebuffers(1, &g.back_fbo);
	glDeleteRenderbuffers(1, &g.back_colour);
	glDeleteRenderbuffers(1, &g.back_depth);
	glDeleteFramebuffers(1, &g.back_resolve);
	glDeleteRenderbuffers(1, &g.back_resolve_colour);
	g.back_fbo = g.back_colour = g.back_depth = g.back_resolve = g.back_resolve_colour = 0;
	g.back_samples = 1;
}

GLuint shown_back_buffer() { return gl().back_resolve ? gl().back_resolve : gl().back_fbo; }

// The first colour target as seen: GL's rows run bottom up, the image's top down.
void read_frame_buffer(bgfx::FrameBufferHandle handle, uint16_t width, uint16_t height, uint8_t *bgra) {
	make_current();
	Gl &g = gl();
	GLuint fbo = shown_back_buffer();
	if (isValid(handle)) {
		FrameBuffer *fb = find(g.frame_buffers, handle.idx);
		if (!fb || !fb->num_colour)
			return;
		fbo = fb->name;
		if (fb->resolve) {
			if (!(fb->resolved_colour & 1)) {
				warn("requestScreenShot: frame buffer %u renders into a write-only multisampled target", handle.idx);
				return;
			}
			fbo = fb->resolve;
			glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
		}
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
