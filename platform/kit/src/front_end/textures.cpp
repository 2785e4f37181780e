// Textures: fixed-size and back-buffer-ratio ones, updates, read-backs and names.
#include "platform/kit/src/front_end/state.h"

#include <algorithm>

namespace qv::kit {

// All the public creators end here. Refusals give the invalid handle; too little memory, a full
// pool and a bad size differ in that the last one, like an unsupported format, gives no warning.
static bgfx::TextureHandle create_texture(TextureDesc desc, bool has_mips, bgfx::BackbufferRatio::Enum ratio,
                                          const bgfx::Memory *mem) {
	State &s = state();
	bgfx::TextureHandle handle = BGFX_INVALID_HANDLE;
	consume(mem);
	if (!s.up)
		return handle;
	// Layers and depth are raised to 1 before the mip count, the checks and the byte size, which
	// all read them. Width and height are not raised: a zero there is refused below.
	desc.layers = std::max<uint16_t>(desc.layers, 1);
	desc.depth = std::max<uint16_t>(desc.depth, 1);
	desc.mips = has_mips ? mip_count(desc.width, desc.height, desc.depth) : 1;
	uint32_t max_size = s.caps.limits.maxTextureSize;
	if (desc.width < 1 || desc.height < 1 || desc.width > max_size || desc.height > max_size || desc.depth > max_size)
		return handle;
	if (!bgfx::isTextureValid(desc.depth, desc.cube, desc.layers, desc.format, desc.flags))
		return handle;
	// Initial data must cover every mip, face and layer. More bytes than needed are accepted, and
	// null memory skips the test.
	if (mem && mem->size < texture_bytes(desc)) {
		warn("createTexture: %u bytes given for a %ux%u texture that needs %u", mem->size, desc.width, desc.height,
		     texture_bytes(desc));
		return handle;
	}
	handle.idx = s.textures.create();
	if (!isValid(handle)) {
		warn("createTexture: no room for another texture");
		return handle;
	}
	TextureRecord *t = s.textures.get(handle.idx);
	t->desc = desc;
	// Count marks a fixed size; with another value resize_ratio_objects keeps the texture in step
	// with the back buffer.
	t->ratio = ratio;
	if (!s.backend->create_texture(handle, desc, mem)) {
		s.textures.drop(handle.idx);
		return bgfx::TextureHandle BGFX_INVALID_HANDLE;
	}
	return handle;
}

// Back-buffer-ratio textures follow the back buffer, and the frame buffers made of them too.
void resize_ratio_objects() {
	State &s = state();
	std::vector<uint16_t> resized;
	// Textures go first because the frame buffers are remade from them in the second pass.
	s.textures.each([&](uint16_t idx, TextureRecord &t) {
		if (t.ratio == bgfx::BackbufferRatio::Count)
			return;
		uint16_t w = s.back_buffer.width, h = s.back_buffer.height;
		bgfx::getTextureSizeFromRatio(t.ratio, w, h);
		// A changed back buffer need not change the texture: at Half, widths of 1280 and 1281 both
		// give 640.
		if (w == t.desc.width && h == t.desc.height)
			return;
		t.desc.width = w;
		t.desc.height = h;
		// A full chain changes length with the size: going from 1920x1080 to 3840x2160 at Equal
		// takes it from 11 levels to 12.
		if (t.desc.mips > 1)
			t.desc.mips = mip_count(w, h, 1);
		s.backend->resize_texture({idx}, t.desc);
		resized.push_back(idx);
	});
	if (resized.empty())
		return;
	s.frame_buffers.each([&](uint16_t idx, FrameBufferRecord &fb) {
		// One resized attachment is enough to have the whole frame buffer remade, with its size
		// taken from the first attachment.
		bool affected = false;
		for (uint8_t i = 0; i < fb.desc.num; ++i)
			affected |= std::find(resized.begin(), resized.end(), fb.desc.attachments[i].idx) != resized.end();
		if (!affected)
			return;
		if (TextureRecord *first = s.textures.get(fb.desc.attachments[0].idx)) {
			fb.desc.width = first->desc.width;
			fb.desc.height = first->desc.height;
		}
		// Destroyed and created under the same index, so handles that callers hold keep their
		// meaning.
		s.backend->destroy_frame_buffer({idx});
		if (!s.backend->create_frame_buffer({idx}, fb.desc))
			warn("reset: frame buffer %u could not be remade at the new size", idx);
	});
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers,
                              TextureFormat::Enum format, uint64_t flags, const Memory *mem) {
	TextureDesc desc{.width = width, .height = height, .layers = numLayers, .format = format, .flags = flags};
	return create_texture(desc, hasMips, BackbufferRatio::Count, mem);
}

TextureHandle createTexture2D(BackbufferRatio::Enum ratio, bool hasMips, uint16_t numLayers, TextureFormat::Enum format,
                              uint64_t flags) {
	State &s = state();
	// Count must not reach the record, where it would mark the texture as fixed-size and leave it
	// out of later resizes.
	if (unsigned(ratio) >= BackbufferRatio::Count)
		ratio = BackbufferRatio::Equal;
	TextureDesc desc{.width = s.back_buffer.width,
	                 .height = s.back_buffer.height,
	                 .layers = numLayers,
	                 .format = format,
	                 .flags = flags};
	getTextureSizeFromRatio(ratio, desc.width, desc.height);
	return create_texture(desc, hasMips, ratio, nullptr);
}

TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips, TextureFormat::Enum format,
                              uint64_t flags, const Memory *mem) {
	TextureDesc desc{.width = width, .height = height, .depth = depth, .format = format, .flags = flags};
	return create_texture(desc, hasMips, BackbufferRatio::Count, mem);
}

TextureHandle createTextureCube(uint16_t size, bool hasMips, uint16_t numLayers, TextureFormat::Enum format,
                                uint64_t flags, const Memory *mem) {
	// One size serves for both sides, so faces are square. Given memory has to hold six faces for
	// each layer.
	TextureDesc desc{
	    .width = size, .height = size, .layers = numLayers, .cube = true, .format = format, .flags = flags};
	return create_texture(desc, hasMips, BackbufferRatio::Count, mem);
}

void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory *mem, uint16_t pitch) {
	State &s = state();
	consume(mem);
	TextureRecord *t = s.textures.get(handle.idx);
	if (!t || !mem || t->desc.cube || t->desc.depth > 1 || layer >= t->desc.layers || mip >= t->desc.mips)
		return;
	const FormatInfo &fi = format_info(t->desc.format);
	uint32_t mip_w = std::max(1, t->desc.width >> mip), mip_h = std::max(1, t->desc.height >> mip);
	// The sums are taken in 32 bits, so a large x plus width cannot wrap round and appear to fit.
	if (!width || !height || uint32_t(x) + width > mip_w || uint32_t(y) + height > mip_h)
		return;
	// Rows are counted in blocks. A 10x10 region of BC1 is 3 blocks across and 3 down, so
	// row_bytes is 24 and rows is 3.
	uint32_t row_bytes = (width + fi.block_width - 1) / fi.block_width * fi.block_bytes;
	uint32_t rows = (height + fi.block_height - 1) / fi.block_height;
	// UINT16_MAX stands for tightly packed rows; other values are the bytes from one block row to
	// the next.
	uint32_t stride = pitch == UINT16_MAX ? row_bytes : pitch;
	// The last row needs no padding after it: with a stride of 32, the region above needs 2 * 32 +
	// 24 = 88 bytes, not 96. Height is at least 1 here, so rows - 1 cannot wrap.
	if (stride < row_bytes || uint64_t(stride) * (rows - 1) + row_bytes > mem->size) {
		warn("updateTexture2D: %u bytes do not hold a %ux%u region", mem->size, width, height);
		return;
	}
	s.backend->update_texture(handle, {layer, mip, x, y, width, height, stride}, mem);
}

uint32_t readTexture(TextureHandle handle, void *data, uint8_t mip) {
	State &s = state();
	TextureRecord *t = s.textures.get(handle.idx);
	if (!t || !data || mip >= t->desc.mips)
		return 0;
	if (!(t->desc.flags & BGFX_TEXTURE_READ_BACK)) {
		warn("readTexture: texture %u was not created for read-back", handle.idx);
		return 0;
	}
	// Nothing is read yet. The request keeps the caller's pointer, so data must stay valid until
	// the frame whose number is returned has been rendered. A return of 0 means no read was
	// queued.
	s.frame.reads.push_back({handle, data, mip});
	return s.frame_number + 1;
}

void setName(TextureHandle handle, const char *name, int32_t len) {
	if (TextureRecord *t = state().textures.get(handle.idx))
		t->name = name_of(name, len);
}

void destroy(TextureHandle handle) { state().textures.kill(handle.idx); }

} // namespace bgfx
