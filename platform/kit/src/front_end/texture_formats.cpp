// Texture-format facts: sizes, mip chains and what the back end can create.
#include "platform/kit/src/front_end/state.h"

#include <algorithm>

namespace qv::kit {

using F = bgfx::TextureFormat;

// bits per pixel, block width and height, block bytes, minimum blocks across and down, compressed, depth
static const FormatInfo kFormats[F::Count + 1] = {
    {4, 4, 4, 8, 1, 1, true, false},     // BC1
    {8, 4, 4, 16, 1, 1, true, false},    // BC2
    {8, 4, 4, 16, 1, 1, true, false},    // BC3
    {4, 4, 4, 8, 1, 1, true, false},     // BC4
    {8, 4, 4, 16, 1, 1, true, false},    // BC5
    {8, 4, 4, 16, 1, 1, true, false},    // BC6H
    {8, 4, 4, 16, 1, 1, true, false},    // BC7
    {4, 4, 4, 8, 1, 1, true, false},     // ETC1
    {4, 4, 4, 8, 1, 1, true, false},     // ETC2
    {8, 4, 4, 16, 1, 1, true, false},    // ETC2A
    {4, 4, 4, 8, 1, 1, true, false},     // ETC2A1
    {2, 8, 4, 8, 2, 2, true, false},     // PTC12
    {4, 4, 4, 8, 2, 2, true, false},     // PTC14
    {2, 8, 4, 8, 2, 2, true, false},     // PTC12A
    {4, 4, 4, 8, 2, 2, true, false},     // PTC14A
    {2, 8, 4, 8, 2, 2, true, false},     // PTC22
    {4, 4, 4, 8, 2, 2, true, false},     // PTC24
    {4, 4, 4, 8, 1, 1, true, false},     // ATC
    {8, 4, 4, 16, 1, 1, true, false},    // ATCE
    {8, 4, 4, 16, 1, 1, true, false},    // ATCI
    {8, 4, 4, 16, 1, 1, true, false},    // ASTC4x4
    {6, 5, 5, 16, 1, 1, true, false},    // ASTC5x5
    {4, 6, 6, 16, 1, 1, true, false},    // ASTC6x6
    {4, 8, 5, 16, 1, 1, true, false},    // ASTC8x5
    {3, 8, 6, 16, 1, 1, true, false},    // ASTC8x6
    {3, 10, 5, 16, 1, 1, true, false},   // ASTC10x5
    {0, 1, 1, 0, 1, 1, false, false},    // Unknown
    {1, 8, 1, 1, 1, 1, false, false},    // R1
    {8, 1, 1, 1, 1, 1, false, false},    // A8
    {8, 1, 1, 1, 1, 1, false, false},    // R8
    {8, 1, 1, 1, 1, 1, false, false},    // R8I
    {8, 1, 1, 1, 1, 1, false, false},    // R8U
    {8, 1, 1, 1, 1, 1, false, false},    // R8S
    {16, 1, 1, 2, 1, 1, false, false},   // R16
    {16, 1, 1, 2, 1, 1, false, false},   // R16I
    {16, 1, 1, 2, 1, 1, false, false},   // R16U
    {16, 1, 1, 2, 1, 1, false, false},   // R16F
    {16, 1, 1, 2, 1, 1, false, false},   // R16S
    {32, 1, 1, 4, 1, 1, false, false},   // R32I
    {32, 1, 1, 4, 1, 1, false, false},   // R32U
    {32, 1, 1, 4, 1, 1, false, false},   // R32F
    {16, 1, 1, 2, 1, 1, false, false},   // RG8
    {16, 1, 1, 2, 1, 1, false, false},   // RG8I
    {16, 1, 1, 2, 1, 1, false, false},   // RG8U
    {16, 1, 1, 2, 1, 1, false, false},   // RG8S
    {32, 1, 1, 4, 1, 1, false, false},   // RG16
    {32, 1, 1, 4, 1, 1, false, false},   // RG16I
    {32, 1, 1, 4, 1, 1, false, false},   // RG16U
    {32, 1, 1, 4, 1, 1, false, false},   // RG16F
    {32, 1, 1, 4, 1, 1, false, false},   // RG16S
    {64, 1, 1, 8, 1, 1, false, false},   // RG32I
    {64, 1, 1, 8, 1, 1, false, false},   // RG32U
    {64, 1, 1, 8, 1, 1, false, false},   // RG32F
    {24, 1, 1, 3, 1, 1, false, false},   // RGB8
    {24, 1, 1, 3, 1, 1, false, false},   // RGB8I
    {24, 1, 1, 3, 1, 1, false, false},   // RGB8U
    {24, 1, 1, 3, 1, 1, false, false},   // RGB8S
    {32, 1, 1, 4, 1, 1, false, false},   // RGB9E5F
    {32, 1, 1, 4, 1, 1, false, false},   // BGRA8
    {32, 1, 1, 4, 1, 1, false, false},   // RGBA8
    {32, 1, 1, 4, 1, 1, false, false},   // RGBA8I
    {32, 1, 1, 4, 1, 1, false, false},   // RGBA8U
    {32, 1, 1, 4, 1, 1, false, false},   // RGBA8S
    {64, 1, 1, 8, 1, 1, false, false},   // RGBA16
    {64, 1, 1, 8, 1, 1, false, false},   // RGBA16I
    {64, 1, 1, 8, 1, 1, false, false},   // RGBA16U
    {64, 1, 1, 8, 1, 1, false, false},   // RGBA16F
    {64, 1, 1, 8, 1, 1, false, false},   // RGBA16S
    {128, 1, 1, 16, 1, 1, false, false}, // RGBA32I
    {128, 1, 1, 16, 1, 1, false, false}, // RGBA32U
    {128, 1, 1, 16, 1, 1, false, false}, // RGBA32F
    {16, 1, 1, 2, 1, 1, false, false},   // R5G6B5
    {16, 1, 1, 2, 1, 1, false, false},   // RGBA4
    {16, 1, 1, 2, 1, 1, false, false},   // RGB5A1
    {32, 1, 1, 4, 1, 1, false, false},   // RGB10A2
    {32, 1, 1, 4, 1, 1, false, false},   // RG11B10F
    {0, 1, 1, 0, 1, 1, false, true},     // UnknownDepth
    {16, 1, 1, 2, 1, 1, false, true},    // D16
    {32, 1, 1, 4, 1, 1, false, true},    // D24
    {32, 1, 1, 4, 1, 1, false, true},    // D24S8
    {32, 1, 1, 4, 1, 1, false, true},    // D32
    {16, 1, 1, 2, 1, 1, false, true},    // D16F
    {32, 1, 1, 4, 1, 1, false, true},    // D24F
    {32, 1, 1, 4, 1, 1, false, true},    // D32F
    {8, 1, 1, 1, 1, 1, false, true},     // D0S8
    {0, 1, 1, 0, 1, 1, false, false},    // Count: no format
};

// The unsigned cast turns a negative value into a large one, so a single comparison catches both
// ends of the range. Values outside it get the last row, whose blocks are 1x1 and 0 bytes:
// divisions by the block size still work and sizes come out as 0.
const FormatInfo &format_info(bgfx::TextureFormat::Enum format) {
	return kFormats[unsigned(format) < F::Count ? format : F::Count];
}

// Counts the halvings of the largest side down to 1, plus the full-size level. For 256x64 the side
// 256 halves 8 times, giving 9 mips; 300 also gives 9, since odd sides round down. The 1u keeps
// all-zero sizes at one mip.
uint8_t mip_count(uint32_t width, uint32_t height, uint32_t depth) {
	uint32_t largest = std::max({width, height, depth, 1u});
	uint8_t mips = 1;
	while (largest >>= 1)
		++mips;
	return mips;
}

// Sizes come from whole blocks, not from bits_per_pixel, which is rounded for some formats. A 5x5
// BC1 image takes 2x2 blocks of 8 bytes, 32 in all. The minimum block counts matter for small PTC
// images: 8x4 in PTC12 is one block by division but is raised to 2x2, also 32 bytes. Depth
// multiplies the result, as blocks span a single slice.
static uint64_t image_bytes(const FormatInfo &fi, uint64_t w, uint64_t h, uint64_t d) {
	uint64_t bx = std::max<uint64_t>((w + fi.block_width - 1) / fi.block_width, fi.min_blocks_x);
	uint64_t by = std::max<uint64_t>((h + fi.block_height - 1) / fi.block_height, fi.min_blocks_y);
	return bx * by * fi.block_bytes * d;
}

// Gives the bytes of one mip level of one face and layer. The caller passes the sizes of that
// level, already shifted down; zeros count as 1.
uint64_t level_bytes(bgfx::TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth) {
	return image_bytes(format_info(format), std::max(1u, width), std::max(1u, height), std::max(1u, depth));
}

// Saturates at UINT64_MAX: one image is below 2^57 bytes, but faces times layers can take it past 2^64.
static uint64_t storage_size(const FormatInfo &fi, uint32_t width, uint32_t height, uint32_t depth, uint32_t sides,
                             uint32_t layers, uint8_t mips) {
	// Each side halves per level and stops at 1, depth included, while faces and layers keep their
	// number at every level. RGBA8 at 4x2 with 3 mips adds 32, 8 and 4 bytes to 44 per image.
	uint64_t total = 0;
	for (uint8_t lod = 0; lod < mips; ++lod)
		total += image_bytes(fi, std::max(1u, width >> lod), std::max(1u, height >> lod), std::max(1u, depth >> lod));
	// The division below finds out whether the product would overflow without computing it, and
	// the test of images before it guards against dividing by zero.
	uint64_t images = uint64_t(sides) * layers;
	return images && total > UINT64_MAX / images ? UINT64_MAX : total * images;
}

// Covers all levels, faces and layers, and is what create_texture compares with the size of the
// given memory. Totals that do not fit are cut to UINT32_MAX: a single-level RGBA32F texture of
// 16384x16384 with 16 layers needs 2^32 bytes and reports 4294967295.
uint32_t texture_bytes(const TextureDesc &desc) {
	uint64_t size = storage_size(format_info(desc.format), desc.width, desc.height, desc.depth, desc.cube ? 6 : 1,
	                             desc.layers, desc.mips);
	return uint32_t(std::min<uint64_t>(size, UINT32_MAX));
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

// Computes the layout from the arguments alone, without asking whether the back end could create
// such a texture. A 256x256 RGBA8 texture with mips gets 9 levels and a storageSize of 349524.
void calcTextureSize(TextureInfo &info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                     uint16_t numLayers, TextureFormat::Enum format) {
	const FormatInfo &fi = format_info(format);
	// Zero depth or layers mean one. Width and height are reported as given, although a zero there
	// is counted as 1 in the storage size.
	uint16_t d = std::max<uint16_t>(depth, 1), layers = std::max<uint16_t>(numLayers, 1);
	uint8_t mips = hasMips ? mip_count(width, height, d) : 1;
	info.format = format;
	info.width = width;
	info.height = height;
	info.depth = d;
	info.numLayers = layers;
	info.numMips = mips;
	info.bitsPerPixel = fi.bits_per_pixel;
	info.cubeMap = cubeMap;
	info.storageSize =
	    uint32_t(std::min<uint64_t>(storage_size(fi, width, height, d, cubeMap ? 6 : 1, layers, mips), UINT32_MAX));
}

// Width and height are both input and output: they come in as the back buffer's size and leave
// scaled. Equal, Count and unknown ratios fall to the default case and apply no factor.
void getTextureSizeFromRatio(BackbufferRatio::Enum ratio, uint16_t &width, uint16_t &height) {
	auto scale = [ratio](uint16_t side) -> uint16_t {
		// Worked out in 32 bits so that Double cannot wrap before the clamp: 40000 becomes 80000
		// and is then cut to 65535.
		uint32_t v = side;
		switch (ratio) {
		case BackbufferRatio::Half:
			v /= 2;
			break;
		case BackbufferRatio::Quarter:
			v /= 4;
			break;
		case BackbufferRatio::Eighth:
			v /= 8;
			break;
		case BackbufferRatio::Sixteenth:
			v /= 16;
			break;
		case BackbufferRatio::Double:
			v *= 2;
			break;
		default:
			break;
		}
		// The lower bound keeps small sides alive: 10 at Sixteenth divides to 0 and is raised to
		// 1.
		return uint16_t(std::clamp<uint32_t>(v, 1, UINT16_MAX));
	};
	width = scale(width);
	height = scale(height);
}

// Refuses what the back end's caps say it cannot create.
bool isTextureValid(uint16_t depth, bool cubeMap, uint16_t numLayers, TextureFormat::Enum format, uint64_t flags) {
	const State &s = state();
	// Must come before the caps lookup, which uses format as an array index.
	if (unsigned(format) >= TextureFormat::Count || format == TextureFormat::Unknown ||
	    format == TextureFormat::UnknownDepth)
		return false;
	uint16_t caps = s.caps.formats[format];
	// Collects the per-format bits this texture needs, starting with exactly one for its shape.
	// Depth above 1 wins over cubeMap.
	uint16_t need = depth > 1 ? BGFX_CAPS_FORMAT_TEXTURE_3D
	                : cubeMap ? BGFX_CAPS_FORMAT_TEXTURE_CUBE
	                          : BGFX_CAPS_FORMAT_TEXTURE_2D;
	if (flags & BGFX_TEXTURE_RT_MASK)
		need |= BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
	// Multisampled targets are 2D images of one layer.
	if ((flags & BGFX_TEXTURE_RT_MSAA_MASK) > BGFX_TEXTURE_RT) {
		// Plain BGFX_TEXTURE_RT is the single-sample value of the masked field, so this branch is
		// for higher sample counts.
		if (depth > 1 || cubeMap || numLayers > 1)
			return false;
		need |= BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER_MSAA;
	}
	if (flags & BGFX_TEXTURE_COMPUTE_WRITE)
		need |= BGFX_CAPS_FORMAT_TEXTURE_IMAGE_WRITE;
	if (flags & BGFX_TEXTURE_SRGB)
		need |= BGFX_CAPS_FORMAT_TEXTURE_SRGB;
	// Every needed bit must be present, not just one of them. A render target needs the 2D and the
	// framebuffer bit, so a format that can merely be sampled in 2D fails. As need is never zero,
	// a format with no caps at all is refused.
	if ((caps & need) != need)
		return false;
	// From here on the limits belong to the device, not to the format, so they are looked up in
	// supported and not in need. Layer counts of 0 and 1 both mean a plain texture and skip the
	// array checks.
	if (numLayers > 1) {
		uint64_t layered = cubeMap ? BGFX_CAPS_TEXTURE_CUBE_ARRAY : BGFX_CAPS_TEXTURE_2D_ARRAY;
		if (!(s.caps.supported & layered) || numLayers > s.caps.limits.maxTextureLayers)
			return false;
	}
	// A 3D texture thus has to pass twice: its format must allow 3D, and so must the device.
	if (depth > 1 && !(s.caps.supported & BGFX_CAPS_TEXTURE_3D))
		return false;
	if ((flags & BGFX_TEXTURE_BLIT_DST) && !(s.caps.supported & BGFX_CAPS_TEXTURE_BLIT))
		return false;
	if ((flags & BGFX_TEXTURE_READ_BACK) && !(s.caps.supported & BGFX_CAPS_TEXTURE_READ_BACK))
		return false;
	return true;
}

} // namespace bgfx
