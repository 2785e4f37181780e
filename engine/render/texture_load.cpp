// Loading textures and images from files through the reader tables, with the kit's image decoder.
#include <bimg/decode.h>

#include "engine/render/pipeline_resources.h"
#include "engine/render/texture.h"
#include "engine/render/texture_read_back.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

namespace qv {

namespace {

// Every image decoded here comes from this allocator and goes back to it; rendering thread only.
bx::DefaultAllocator g_image_allocator;

Data read_all(const Reader &reader, const ReadProvider &provider, const char *name, bool silent) {
	const Handle handle = provider.open(name, silent);
	Data data = LoadData(reader, handle);
	provider.close(handle);
	return data;
}

bimg::ImageContainer *decode(const Data &data) {
	return bimg::imageParse(&g_image_allocator, data.GetData(), uint32_t(data.GetSize()), bimg::TextureFormat::Count,
	                        nullptr);
}

void free_image(void *, void *image) { bimg::imageFree(static_cast<bimg::ImageContainer *>(image)); }

// The image's pixels for a create or update call, freed by the kit once it has read them.
const bgfx::Memory *handed_over(bimg::ImageContainer *image) {
	return bgfx::makeRef(image->m_data, image->m_size, free_image, image);
}

// The texture of a decoded image, or an invalid handle. The image is the kit's once a create call was made;
// one the kit refuses beforehand is freed here.
bgfx::TextureHandle create_from_image(bimg::ImageContainer *image, uint64_t flags) {
	const auto format = bgfx::TextureFormat::Enum(image->m_format);
	const bool with_mips = image->m_numMips > 1;
	if (image->m_cubeMap)
		return bgfx::createTextureCube(uint16_t(image->m_width), with_mips, image->m_numLayers, format, flags,
		                               handed_over(image));
	if (image->m_depth > 1)
		return bgfx::createTexture3D(uint16_t(image->m_width), uint16_t(image->m_height), uint16_t(image->m_depth),
		                             with_mips, format, flags, handed_over(image));
	// Asked before wrapping: a reference never handed to a create call would stay with the kit until shutdown.
	if (!bgfx::isTextureValid(0, false, image->m_numLayers, format, flags)) {
		bimg::imageFree(image);
		return BGFX_INVALID_HANDLE;
	}
	return bgfx::createTexture2D(uint16_t(image->m_width), uint16_t(image->m_height), with_mips, image->m_numLayers,
	                             format, flags, handed_over(image));
}

// 1 x 1 opaque yellow, flags 0: a new one for every file that cannot be decoded.
bgfx::TextureHandle create_fallback(const char *name) {
	static const uint8_t kYellow[4] = {255, 255, 0, 255};
	const bgfx::TextureHandle handle =
	    bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0, bgfx::copy(kYellow, sizeof(kYellow)));
	if (bgfx::isValid(handle)) {
		bgfx::setName(handle, name);
		NoteTextureMade(handle, 0, 1, 1, 1, false, 1, bgfx::TextureFormat::RGBA8);
	}
	return handle;
}

} // namespace

Texture LoadTexture(const Reader &reader, const ReadProvider &provider, const char *name, uint64_t flags,
                    bgfx::TextureInfo *info, bimg::Orientation::Enum *, bool silent) {
	ProfilerPerfSection section("LoadTexture", or_empty(name));
	if (!silent)
		log(format("Loading texture '%1'").arg(name).c_str());

	const Data data = read_all(reader, provider, name, silent);
	if (data.GetSize() == 0) {
		if (!silent)
			warn(format("Failed to load texture '%1', could not load data").arg(name).c_str());
		return {flags, BGFX_INVALID_HANDLE};
	}

	if (bimg::ImageContainer *image = decode(data)) {
		// The shape is read before the image may be freed.
		const bimg::ImageContainer shape = *image;
		const bgfx::TextureHandle handle = create_from_image(image, flags);
		if (info)
			bgfx::calcTextureSize(*info, uint16_t(shape.m_width), uint16_t(shape.m_height), uint16_t(shape.m_depth),
			                      shape.m_cubeMap, shape.m_numMips > 1, shape.m_numLayers,
			                      bgfx::TextureFormat::Enum(shape.m_format));
		if (bgfx::isValid(handle)) {
			bgfx::setName(handle, name);
			NoteTextureMade(handle, flags, uint16_t(shape.m_width), uint16_t(shape.m_height), uint16_t(shape.m_depth),
			                shape.m_cubeMap, shape.m_numLayers, bgfx::TextureFormat::Enum(shape.m_format));
			return {flags, handle};
		}
	}

	if (!silent)
		warn(format("Failed to load texture '%1', unsupported format").arg(name).c_str());
	return {flags, create_fallback(name)};
}

Texture LoadTextureFromFile(const char *path, uint64_t flags, bgfx::TextureInfo *info,
                            bimg::Orientation::Enum *orientation, bool silent) {
	return LoadTexture(g_file_reader, g_file_read_provider, path, flags, info, orientation, silent);
}

Texture LoadTextureFromAssets(const char *name, uint64_t flags, bgfx::TextureInfo *info,
                              bimg::Orientation::Enum *orientation, bool silent) {
	return LoadTexture(g_assets_reader, g_assets_read_provider, name, flags, info, orientation, silent);
}

TextureRef LoadTexture(const Reader &reader, const ReadProvider &provider, const char *name, uint64_t flags,
                       PipelineResources &resources, bool silent) {
	if (const TextureRef known = resources.textures.Has(name); resources.textures.IsValid(known))
		return known;
	bgfx::TextureInfo info = {}; // what a load that decoded nothing records
	const TextureRef ref =
	    resources.textures.Add(name, LoadTexture(reader, provider, name, flags, &info, nullptr, silent));
	resources.texture_infos.insert_or_assign(ref.ref, info);
	return ref;
}

TextureRef LoadTextureFromFile(const char *path, uint64_t flags, PipelineResources &resources, bool silent) {
	return LoadTexture(g_file_reader, g_file_read_provider, path, flags, resources, silent);
}

TextureRef LoadTextureFromAssets(const char *name, uint64_t flags, PipelineResources &resources, bool silent) {
	return LoadTexture(g_assets_reader, g_assets_read_provider, name, flags, resources, silent);
}

bimg::ImageContainer *LoadImage(const Reader &reader, const ReadProvider &provider, const char *name) {
	ProfilerPerfSection section("LoadImage", or_empty(name));
	const Data data = read_all(reader, provider, name, false);
	return data.GetSize() ? decode(data) : nullptr;
}

bimg::ImageContainer *LoadImageFromFile(const char *name) {
	return LoadImage(g_file_reader, g_file_read_provider, name);
}

bimg::ImageContainer *LoadImageFromAssets(const char *name) {
	return LoadImage(g_assets_reader, g_assets_read_provider, name);
}

void UpdateTextureFromImage(Texture &texture, bimg::ImageContainer *image, bool release) {
	ProfilerPerfSection section("UpdateTextureFromImage", "");
	if (!image) // what a failed LoadImage gives
		return;
	const bgfx::Memory *mem = release ? handed_over(image) : bgfx::makeRef(image->m_data, image->m_size);
	bgfx::updateTexture2D(texture.handle, 0, 0, 0, 0, uint16_t(image->m_width), uint16_t(image->m_height), mem,
	                      UINT16_MAX);
}

} // namespace qv
