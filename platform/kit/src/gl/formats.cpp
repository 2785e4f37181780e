// Kit texture formats in GL, and the caps of each: every bit is asked of GL, by making the texture.
#include "platform/kit/src/gl/gl.h"

#include <algorithm>

namespace qv::kit::gl {

namespace {

using F = bgfx::TextureFormat;

// internal, sRGB internal, upload format, upload type, alpha only. BGRA8 is fed B, G, R, A bytes; A8 is
// R8 shown as alpha; ETC1 is read as the ETC2 it is a subset of; BC6H is the signed form, as the kit's
// encoder writes it. R1, PTC, ATC and D16F have no GL form.
const GlFormat kFormats[F::Count + 1] = {
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, false},                  // BC1
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, false},                  // BC2
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, false},                  // BC3
    {GL_COMPRESSED_RED_RGTC1, 0, 0, 0, false},                                                                // BC4
    {GL_COMPRESSED_RG_RGTC2, 0, 0, 0, false},                                                                 // BC5
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 0, 0, false},                                                    // BC6H
    {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, false},                        // BC7
    {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, 0, 0, false},                                         // ETC1
    {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, 0, 0, false},                                         // ETC2
    {GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, false},                         // ETC2A
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, false}, // ETC2A1
    {0, 0, 0, 0, false},                                                                                      // PTC12
    {0, 0, 0, 0, false},                                                                                      // PTC14
    {0, 0, 0, 0, false},                                                                                      // PTC12A
    {0, 0, 0, 0, false},                                                                                      // PTC14A
    {0, 0, 0, 0, false},                                                                                      // PTC22
    {0, 0, 0, 0, false},                                                                                      // PTC24
    {0, 0, 0, 0, false},                                                                                      // ATC
    {0, 0, 0, 0, false},                                                                                      // ATCE
    {0, 0, 0, 0, false},                                                                                      // ATCI
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, false},                  // ASTC4x4
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, false},                  // ASTC5x5
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, false},                  // ASTC6x6
    {GL_COMPRESSED_RGBA_ASTC_8x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x5_KHR, 0, 0, false},                  // ASTC8x5
    {GL_COMPRESSED_RGBA_ASTC_8x6_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR, 0, 0, false},                  // ASTC8x6
    {GL_COMPRESSED_RGBA_ASTC_10x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x5_KHR, 0, 0, false}, // ASTC10x5
    {0, 0, 0, 0, false},                                                                       // Unknown
    {0, 0, 0, 0, false},                                                                       // R1
    {GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, true},                                                // A8
    {GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE, false},                                               // R8
    {GL_R8I, 0, GL_RED_INTEGER, GL_BYTE, false},                                               // R8I
    {GL_R8UI, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, false},                                     // R8U
    {GL_R8_SNORM, 0, GL_RED, GL_BYTE, false},                                                  // R8S
    {GL_R16, 0, GL_RED, GL_UNSIGNED_SHORT, false},                                             // R16
    {GL_R16I, 0, GL_RED_INTEGER, GL_SHORT, false},                                             // R16I
    {GL_R16UI, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, false},                                   // R16U
    {GL_R16F, 0, GL_RED, GL_HALF_FLOAT, false},                                                // R16F
    {GL_R16_SNORM, 0, GL_RED, GL_SHORT, false},                                                // R16S
    {GL_R32I, 0, GL_RED_INTEGER, GL_INT, false},                                               // R32I
    {GL_R32UI, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, false},                                     // R32U
    {GL_R32F, 0, GL_RED, GL_FLOAT, false},                                                     // R32F
    {GL_RG8, 0, GL_RG, GL_UNSIGNED_BYTE, false},                                               // RG8
    {GL_RG8I, 0, GL_RG_INTEGER, GL_BYTE, false},                                               // RG8I
    {GL_RG8UI, 0, GL_RG_INTEGER, GL_UNSIGNED_BYTE, false},                                     // RG8U
    {GL_RG8_SNORM, 0, GL_RG, GL_BYTE, false},                                                  // RG8S
    {GL_RG16, 0, GL_RG, GL_UNSIGNED_SHORT, false},                                             // RG16
    {GL_RG16I, 0, GL_RG_INTEGER, GL_SHORT, false},                                             // RG16I
    {GL_RG16UI, 0, GL_RG_INTEGER, GL_UNSIGNED_SHORT, false},                                   // RG16U
    {GL_RG16F, 0, GL_RG, GL_HALF_FLOAT, false},                                                // RG16F
    {GL_RG16_SNORM, 0, GL_RG, GL_SHORT, false},                                                // RG16S
    {GL_RG32I, 0, GL_RG_INTEGER, GL_INT, false},                                               // RG32I
    {GL_RG32UI, 0, GL_RG_INTEGER, GL_UNSIGNED_INT, false},                                     // RG32U
    {GL_RG32F, 0, GL_RG, GL_FLOAT, false},                                                     // RG32F
    {GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, false},                                      // RGB8
    {GL_RGB8I, 0, GL_RGB_INTEGER, GL_BYTE, false},                                             // RGB8I
    {GL_RGB8UI, 0, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, false},                                   // RGB8U
    {GL_RGB8_SNORM, 0, GL_RGB, GL_BYTE, false},                                                // RGB8S
    {GL_RGB9_E5, 0, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, false},                               // RGB9E5F
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, false},                             // BGRA8
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false},                             // RGBA8
    {GL_RGBA8I, 0, GL_RGBA_INTEGER, GL_BYTE, false},                                           // RGBA8I
    {GL_RGBA8UI, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, false},                                 // RGBA8U
    {GL_RGBA8_SNORM, 0, GL_RGBA, GL_BYTE, false},                                              // RGBA8S
    {GL_RGBA16, 0, GL_RGBA, GL_UNSIGNED_SHORT, false},                                         // RGBA16
    {GL_RGBA16I, 0, GL_RGBA_INTEGER, GL_SHORT, false},                                         // RGBA16I
    {GL_RGBA16UI, 0, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, false},                               // RGBA16U
    {GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT, false},                                            // RGBA16F
    {GL_RGBA16_SNORM, 0, GL_RGBA, GL_SHORT, false},                                            // RGBA16S
    {GL_RGBA32I, 0, GL_RGBA_INTEGER, GL_INT, false},                                           // RGBA32I
    {GL_RGBA32UI, 0, GL_RGBA_INTEGER, GL_UNSIGNED_INT, false},                                 // RGBA32U
    {GL_RGBA32F, 0, GL_RGBA, GL_FLOAT, false},                                                 // RGBA32F
    {GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false},                                    // R5G6B5
    {GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},                                  // RGBA4
    {GL_RGB5_A1, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false},                                // RGB5A1
    {GL_RGB10_A2, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, false},                          // RGB10A2
    {GL_R11F_G11F_B10F, 0, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, false},                    // RG11B10F
    {0, 0, 0, 0, false},                                                                       // UnknownDepth
    {GL_DEPTH_COMPONENT16, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false},                   // D16
    {GL_DEPTH_COMPONENT24, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false},                     // D24
    {GL_DEPTH24_STENCIL8, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false},                   // D24S8
    {GL_DEPTH_COMPONENT32, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false},                     // D32
    {0, 0, 0, 0, false},                                                                       // D16F
    {GL_DEPTH_COMPONENT32F, 0, GL_DEPTH_COMPONENT, GL_FLOAT, false},                           // D24F
    {GL_DEPTH_COMPONENT32F, 0, GL_DEPTH_COMPONENT, GL_FLOAT, false},                           // D32F
    {GL_STENCIL_INDEX8, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, false},                         // D0S8
    {0, 0, 0, 0, false},                                                                       // Count
};

// GL can hold more than one error flag, and each glGetError call returns and clears just one, so
// the loop runs until none is left. The probes below judge GL by its error state and rely on
// starting from a clean one.
void clear_errors() {
	while (glGetError() != GL_NO_ERROR) {
	}
}

// True when GL makes a texture of that target and internal format at the format's block size.
bool makes(GLenum target, GLenum internal, const FormatInfo &fi) {
	// An error left by an earlier call would otherwise be read below as a refusal of this format.
	clear_errors();
	GLuint texture = 0;
	// The Create call gives the name its target at once, so the storage calls work by name and no
	// texture binding changes while probing.
	glCreateTextures(target, 1, &texture);
	// One block is the smallest whole image of a compressed format. Cube faces must be square or
	// GL refuses them, so a block of 8 by 5 is tried as a cube of 8 by 8.
	GLsizei w = fi.block_width, h = fi.block_height;
	if (target == GL_TEXTURE_CUBE_MAP)
		w = h = std::max(w, h);
	// A 3D texture needs the call that takes a depth, here one slice. The 2D call also serves cube
	// maps, where it allocates all six faces.
	if (target == GL_TEXTURE_3D)
		glTextureStorage3D(texture, 1, internal, w, h, 1);
	else
		glTextureStorage2D(texture, 1, internal, w, h);
	// Read before the delete, so the answer covers only creation and storage.
	bool ok = glGetError() == GL_NO_ERROR;
	// Runs whether or not the storage was accepted, so a refused format leaves no texture name
	// behind.
	glDeleteTextures(1, &texture);
	return ok;
}

// A frame buffer of that format alone must be complete: GL's format queries call some formats
// renderable that no frame buffer accepts.
bool renders_to(bgfx::TextureFormat::Enum format, GLenum internal) {
	// Same clean start as in makes, since an old error would make the format look unrenderable.
	clear_errors();
	GLuint texture = 0, fbo = 0;
	glCreateTextures(GL_TEXTURE_2D, 1, &texture);
	// The 4 by 4 size needs no care for blocks, as probe_formats sends only uncompressed formats
	// here.
	glTextureStorage2D(texture, 1, internal, 4, 4);
	glCreateFramebuffers(1, &fbo);
	// Depth and stencil formats must go to their own attachment points. D24S8, for example, is
	// tested at GL_DEPTH_STENCIL_ATTACHMENT, and a colour format at colour attachment 0.
	GLenum attachment = attachment_of(format);
	glNamedFramebufferTexture(fbo, attachment, texture, 0);
	// A new frame buffer draws to colour attachment 0 by default. With only depth or stencil
	// attached nothing is there, so the draw buffer is set to none.
	glNamedFramebufferDrawBuffer(fbo, attachment == GL_COLOR_ATTACHMENT0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
	// Both tests are needed: an error means GL refused one of the calls, while a frame buffer
	// built without errors can still be incomplete. After an error the status is not asked for.
	bool ok = glGetError() == GL_NO_ERROR &&
	          glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	glDeleteFramebuffers(1, &fbo);
	glDeleteTextures(1, &texture);
	return ok;
}

// Bit n set: GL makes renderbuffers of 2^n samples (n >= 1) of that format. Each count is made, not
// taken from GL's lists: 8 samples are refused where GL_MAX_SAMPLES is 4 (measured).
uint32_t probe_sample_counts(GLenum internal) {
	// Starts at 1, so if GL gives no answer the loop below does not run and the result is 0.
	GLint most = 1;
	glGetIntegerv(GL_MAX_SAMPLES, &most);
	uint32_t counts = 0;
	// With a limit of 8, n runs over 1, 2 and 3 and tries 2, 4 and 8 samples. The bound n < 8
	// stops at 128 samples and matches the highest bit samples_for looks at.
	for (uint32_t n = 1; (1 << n) <= most && n < 8; ++n) {
		// Cleared for each count, so that a refused one does not also fail the next.
		clear_errors();
		GLuint renderbuffer = 0;
		glCreateRenderbuffers(1, &renderbuffer);
		glNamedRenderbufferStorageMultisample(renderbuffer, GLsizei(1) << n, internal, 4, 4);
		// GL may allocate more samples than asked for, so the real number is read back. Anything
		// below 2 is not multisampled and does not count.
		GLint samples = 0;
		glGetNamedRenderbufferParameteriv(renderbuffer, GL_RENDERBUFFER_SAMPLES, &samples);
		// The bit stands for the count asked for, not the one GL reported, because later callers
		// ask by the same numbers.
		if (glGetError() == GL_NO_ERROR && samples >= 2)
			counts |= 1u << n;
		glDeleteRenderbuffers(1, &renderbuffer);
	}
	// If 2, 4 and 8 samples work, the result is 2 + 4 + 8 = 14. Bit 0 is never set, and 0 means no
	// multisampling.
	return counts;
}

// Asks GL about one use of the format on 2D textures. Full support and support with caveats both
// count as yes; only GL_NONE is a no.
bool supports(GLenum internal, GLenum query) {
	// Stays GL_NONE if the query fails, so a failure reads as unsupported.
	GLint answer = GL_NONE;
	glGetInternalformativ(GL_TEXTURE_2D, internal, query, 1, &answer);
	return answer != GL_NONE;
}

} // namespace

// The reference points into the constant table, so it stays valid for the whole run.
const GlFormat &gl_format(bgfx::TextureFormat::Enum format) {
	// The cast turns a negative value into a large one, so a single comparison catches both ends.
	// Out-of-range formats get the last row, whose internal is 0, the same answer as for a format
	// GL has no form of.
	return kFormats[unsigned(format) < F::Count ? format : F::Count];
}

// Needs the GL context to be current already, as it does not call make_current. It must run before
// samples_for and make_back_buffer, which read the sample counts and caps it stores.
void probe_formats(bgfx::Caps &caps) {
	for (int f = 0; f < F::Count; ++f) {
		// Reset first, because formats that fail a test below skip the sample probe. Their 0 makes
		// samples_for answer 1.
		gl().sample_counts[f] = 0;
		auto format = F::Enum(f);
		const GlFormat &g = kFormats[f];
		const FormatInfo &fi = format_info(format);
		uint16_t bits = 0;
		// An internal format of 0 stops here without a GL call, and the format ends up with no
		// caps at all. The 2D texture is the gate: when it fails, none of the other uses is tried.
		if (g.internal && makes(GL_TEXTURE_2D, g.internal, fi)) {
			bits |= BGFX_CAPS_FORMAT_TEXTURE_2D;
			// Made separately, since GL can accept a compressed format in 2D and still refuse it
			// in 3D.
			if (makes(GL_TEXTURE_3D, g.internal, fi))
				bits |= BGFX_CAPS_FORMAT_TEXTURE_3D;
			if (makes(GL_TEXTURE_CUBE_MAP, g.internal, fi))
				bits |= BGFX_CAPS_FORMAT_TEXTURE_CUBE;
			// This and the two image tests rely on GL's format queries rather than on making an
			// object.
			if (supports(g.internal, GL_VERTEX_TEXTURE))
				bits |= BGFX_CAPS_FORMAT_TEXTURE_VERTEX;
			if (supports(g.internal, GL_SHADER_IMAGE_LOAD))
				bits |= BGFX_CAPS_FORMAT_TEXTURE_IMAGE_READ;
			if (supports(g.internal, GL_SHADER_IMAGE_STORE))
				bits |= BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE;
			// A8 renders red: a target of it would not hold what its samples show.
			if (!fi.compressed && !g.alpha_only && renders_to(format, g.internal)) {
				// Depth and stencil formats can earn this bit too. For a colour format,
				// make_back_buffer looks at it and falls back to RGBA8 when it is missing.
				bits |= BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
				// Probed with the linear internal format; make_back_buffer uses the same counts
				// when it switches RGBA8 to its sRGB form.
				gl().sample_counts[f] = probe_sample_counts(g.internal);
				// A single working count is enough for the bit: a mask of 4, meaning only 4
				// samples work, sets it.
				if (gl().sample_counts[f])
					bits |= BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA;
			}
			// The sRGB form is a different internal format, so it gets its own test, on a 2D
			// texture only. A 0 in the table skips it.
			if (g.internal_srgb && makes(GL_TEXTURE_2D, g.internal_srgb, fi))
				bits |= BGFX_CAPS_FORMAT_TEXTURE_SRGB;
		}
		// Stored even when it is 0, which overwrites whatever the caps held for this format
		// before.
		caps.formats[f] = bits;
	}
	// Probes provoke errors on purpose and the last may leave some behind. Code that checks
	// glGetError later, such as read_frame_buffer, would take them for its own.
	clear_errors();
}

// With 2, 4 and 8 samples available (a mask of 14), a wish for 6 gets 4, a wish for 16 gets 8 and
// a wish for 1 gets 1.
GLsizei samples_for(bgfx::TextureFormat::Enum format, uint32_t wanted) {
	// An out-of-range format counts as having no multisampling instead of reading past the array.
	uint32_t counts = unsigned(format) < F::Count ? gl().sample_counts[format] : 0;
	// Goes from the highest bit down, so the first match is the largest count that fits. Stopping
	// at 1 also keeps the unsigned n from wrapping below zero.
	for (uint32_t n = 7; n >= 1; --n)
		if ((counts & (1u << n)) && (1u << n) <= wanted)
			return GLsizei(1) << n;
	// Reached when wanted is below 2 or no stored count fits. The result is never 0, so
	// make_back_buffer can take the smaller of its colour and depth answers: 8 and 4 give 4, 8 and
	// 1 give 1.
	return 1;
}

} // namespace qv::kit::gl
