// Textures with immutable storage, their uploads and reads, blits between them, and the sampler objects
// that sampler flags stand for. Rows go up and come back as given: data row 0 is v = 0. Multisampled
// render targets also have a renderbuffer of as many samples as GL has, up to those asked; everything
// but rendering uses their texture, which views resolve into.
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

#include <algorithm>

namespace qv::kit::gl {

namespace {

GLenum target_of(const TextureDesc &d) {
	if (d.cube)
		return d.layers > 1 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
	if (d.depth > 1)
		return GL_TEXTURE_3D;
	return d.layers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

GLenum internal_of(const TextureDesc &d) {
	const GlFormat &g = gl_format(d.format);
	return (d.flags & BGFX_TEXTURE_SRGB) && g.internal_srgb ? g.internal_srgb : g.internal;
}

// Samples a render target asks for: 2 to 16 from the MSAA values of its flags, else 1.
uint32_t samples_asked(uint64_t flags) {
	uint64_t field = (flags & BGFX_TEXTURE_RT_MSAA_MASK) >> BGFX_TEXTURE_RT_MSAA_SHIFT;
	return field >= 2 ? 1u << (field - 1) : 1u;
}

void delete_storage(Texture &t) {
	glDeleteTextures(1, &t.name);
	glDeleteRenderbuffers(1, &t.msaa);
	t.name = t.msaa = 0;
	t.samples = 1;
}

// Storage for every level at once: a mutable texture with one level is incomplete under GL's default
// filter and samples black. A write-only multisampled target is never resolved and has no texture.
bool make_storage(Texture &t) {
	const TextureDesc &d = t.desc;
	GLenum internal = internal_of(d);
	if (!internal)
		return false;
	while (glGetError() != GL_NO_ERROR) {
	}
	t.target = target_of(d);
	t.samples = t.target == GL_TEXTURE_2D ? samples_for(d.format, samples_asked(d.flags)) : 1;
	if (t.samples > 1) {
		glCreateRenderbuffers(1, &t.msaa);
		glNamedRenderbufferStorageMultisample(t.msaa, t.samples, internal, d.width, d.height);
		if (d.flags & BGFX_TEXTURE_RT_WRITE_ONLY) {
			if (GLenum error = glGetError(); error != GL_NO_ERROR) {
				warn("OpenGL: no %ux%u target of format %d with %d samples (GL error 0x%x)", d.width, d.height,
				     d.format, t.samples, error);
				delete_storage(t);
				return false;
			}
			return true;
		}
	}
	glCreateTextures(t.target, 1, &t.name);
	switch (t.target) {
	case GL_TEXTURE_2D:
	case GL_TEXTURE_CUBE_MAP:
		glTextureStorage2D(t.name, d.mips, internal, d.width, d.height);
		break;
	case GL_TEXTURE_2D_ARRAY:
		glTextureStorage3D(t.name, d.mips, internal, d.width, d.height, d.layers);
		break;
	case GL_TEXTURE_CUBE_MAP_ARRAY:
		glTextureStorage3D(t.name, d.mips, internal, d.width, d.height, d.layers * 6);
		break;
	default:
		glTextureStorage3D(t.name, d.mips, internal, d.width, d.height, d.depth);
		break;
	}
	if (GLenum error = glGetError(); error != GL_NO_ERROR) {
		warn("OpenGL: no %ux%ux%u texture of format %d (GL error 0x%x)", d.width, d.height, d.depth, d.format, error);
		delete_storage(t);
		return false;
	}
	if (gl_format(d.format).alpha_only) {
		const GLint alpha[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
		glTextureParameteriv(t.name, GL_TEXTURE_SWIZZLE_RGBA, alpha);
	}
	return true;
}

// One region of one level; z is the layer (times six plus the face for cube maps) or the first slice.
void upload(const Texture &t, uint8_t mip, uint16_t x, uint16_t y, uint16_t z, uint16_t width, uint16_t height,
            uint16_t depth, const uint8_t *data, uint32_t size) {
	const GlFormat &g = gl_format(t.desc.format);
	bool compressed = format_info(t.desc.format).compressed;
	if (t.target == GL_TEXTURE_2D) {
		if (compressed)
			glCompressedTextureSubImage2D(t.name, mip, x, y, width, height, internal_of(t.desc), GLsizei(size), data);
		else
			glTextureSubImage2D(t.name, mip, x, y, width, height, g.format, g.type, data);
	} else if (compressed) {
		glCompressedTextureSubImage3D(t.name, mip, x, y, z, width, height, depth, internal_of(t.desc), GLsizei(size),
		                              data);
	} else {
		glTextureSubImage3D(t.name, mip, x, y, z, width, height, depth, g.format, g.type, data);
	}
}

// Initial data holds, for each layer, each face, each mip level in turn.
void upload_all(const Texture &t, const uint8_t *data) {
	const TextureDesc &d = t.desc;
	uint16_t faces = d.cube ? 6 : 1;
	for (uint16_t layer = 0; layer < d.layers; ++layer)
		for (uint16_t face = 0; face < faces; ++face)
			for (uint8_t mip = 0; mip < d.mips; ++mip) {
				uint16_t w = std::max(1, d.width >> mip), h = std::max(1, d.height >> mip);
				uint16_t depth = std::max(1, d.depth >> mip);
				uint32_t size = uint32_t(level_bytes(d.format, w, h, depth));
				upload(t, mip, 0, 0, uint16_t(layer * faces + face), w, h, depth, data, size);
				data += size;
			}
}

GLint wrap_mode(uint32_t field) {
	static const GLint modes[4] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER};
	return modes[field & 3];
}

} // namespace

bool create_texture(bgfx::TextureHandle handle, const TextureDesc &desc, const bgfx::Memory *mem) {
	make_current();
	Texture &t = place(gl().textures, handle.idx);
	t.desc = desc;
	if (!make_storage(t)) {
		t = Texture{};
		return false;
	}
	if (mem && t.name)
		upload_all(t, mem->data);
	return true;
}

// Immutable storage cannot change size: the texture gets new storage, without contents.
void resize_texture(bgfx::TextureHandle handle, const TextureDesc &desc) {
	make_current();
	Texture *t = find(gl().textures, handle.idx);
	if (!t)
		return;
	delete_storage(*t);
	t->desc = desc;
	make_storage(*t);
}

void update_texture(bgfx::TextureHandle handle, const TextureUpdate &u, const bgfx::Memory *mem) {
	make_current();
	Texture *t = find(gl().textures, handle.idx);
	if (!t || !t->name)
		return;
	const FormatInfo &fi = format_info(t->desc.format);
	uint32_t row_bytes = (u.width + fi.block_width - 1) / fi.block_width * fi.block_bytes;
	uint32_t rows = (u.height + fi.block_height - 1) / fi.block_height;
	const uint8_t *data = mem->data;
	std::vector<uint8_t> packed;
	if (u.pitch != row_bytes) {
		packed.resize(size_t(row_bytes) * rows);
		for (uint32_t r = 0; r < rows; ++r)
			std::copy_n(mem->data + size_t(r) * u.pitch, row_bytes, packed.data() + size_t(r) * row_bytes);
		data = packed.data();
	}
	upload(*t, uint8_t(u.mip), u.x, u.y, u.layer, u.width, u.height, 1, data, row_bytes * rows);
}

void destroy_texture(bgfx::TextureHandle handle) {
	make_current();
	if (Texture *t = find(gl().textures, handle.idx)) {
		delete_storage(*t);
		*t = Texture{};
	}
}

// Every face and layer of the level, rows as stored, exactly its bytes.
void read_texture(const ReadBack &read) {
	Texture *t = find(gl().textures, read.texture.idx);
	if (!t || !t->name)
		return;
	const TextureDesc &d = t->desc;
	uint32_t w = std::max(1, d.width >> read.mip), h = std::max(1, d.height >> read.mip);
	uint32_t depth = std::max(1, d.depth >> read.mip);
	GLsizei size = GLsizei(level_bytes(d.format, w, h, depth) * d.layers * (d.cube ? 6 : 1));
	const GlFormat &g = gl_format(d.format);
	if (format_info(d.format).compressed)
		glGetCompressedTextureImage(t->name, read.mip, size, read.data);
	else
		glGetTextureImage(t->name, read.mip, g.format, g.type, size, read.data);
}

void blit(const Blit &b) {
	Texture *dst = find(gl().textures, b.dst.idx), *src = find(gl().textures, b.src.idx);
	if (!dst || !src || !dst->name || !src->name)
		return;
	const FormatInfo &from = format_info(src->desc.format), &to = format_info(dst->desc.format);
	if (from.block_bytes != to.block_bytes || from.compressed != to.compressed || from.depth != to.depth) {
		warn("blit: texture %u cannot take the texels of texture %u", b.dst.idx, b.src.idx);
		return;
	}
	glCopyImageSubData(src->name, src->target, 0, b.src_x, b.src_y, 0, dst->name, dst->target, 0, b.dst_x, b.dst_y, 0,
	                   b.width, b.height, 1);
}

// Anisotropic filters take the most GL has when the back buffer was reset with max anisotropy.
GLuint sampler_for(uint32_t flags) {
	Gl &g = gl();
	for (const auto &[f, sampler] : g.samplers)
		if (f == flags)
			return sampler;
	GLuint s = 0;
	glCreateSamplers(1, &s);
	glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap_mode(flags & BGFX_SAMPLER_U_MASK));
	glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap_mode((flags & BGFX_SAMPLER_V_MASK) >> 2));
	glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap_mode((flags & BGFX_SAMPLER_W_MASK) >> 4));
	bool min_point = (flags & BGFX_SAMPLER_MIN_MASK) == BGFX_SAMPLER_MIN_POINT;
	bool mag_point = (flags & BGFX_SAMPLER_MAG_MASK) == BGFX_SAMPLER_MAG_POINT;
	bool mip_point = flags & BGFX_SAMPLER_MIP_POINT;
	GLint min_filter = min_point ? (mip_point ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR)
	                             : (mip_point ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
	glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min_filter);
	glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag_point ? GL_NEAREST : GL_LINEAR);
	bool anisotropic = (flags & BGFX_SAMPLER_MIN_MASK) == BGFX_SAMPLER_MIN_ANISOTROPIC ||
	                   (flags & BGFX_SAMPLER_MAG_MASK) == BGFX_SAMPLER_MAG_ANISOTROPIC;
	if (anisotropic && (g.back_buffer.reset_flags & BGFX_RESET_MAXANISOTROPY))
		glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, float(g.max_anisotropy));
	// The compare field counts like the depth test: less 1, less-or-equal 2 ... always 8.
	static const GLint compare[8] = {GL_LESS,    GL_LEQUAL,   GL_EQUAL, GL_GEQUAL,
	                                 GL_GREATER, GL_NOTEQUAL, GL_NEVER, GL_ALWAYS};
	uint32_t cmp = (flags & BGFX_SAMPLER_COMPARE_MASK) >> 16;
	if (cmp >= 1 && cmp <= 8) {
		glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
		glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, compare[cmp - 1]);
	}
	g.samplers.push_back({flags, s});
	return s;
}

void destroy_samplers() {
	Gl &g = gl();
	for (const auto &entry : g.samplers)
		glDeleteSamplers(1, &entry.second);
	g.samplers.clear();
	for (GLuint &s : g.cache.samplers)
		s = GLuint(-1);
}

} // namespace qv::kit::gl
