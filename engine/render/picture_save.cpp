// Saving pictures: stb_image_write for PNG, BMP, TGA and HDR, the kit's block encoders for DDS files.
#include "engine/render/aligned_allocator.h"
#include "engine/render/picture_file.h"

#include <bimg/encode.h>
#include <bx/file.h>
#include <stb/stb_image_write.h>

#include "foundation/file.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

namespace qv {

namespace {

// The writers are told nothing of short writes: a full disk must still fail the save.
struct FileSink {
	File file;
	bool complete = true;
};

// stb hands a file over in many pieces through this callback, with context as the FileSink. One
// short write clears complete and nothing sets it back, so later pieces that succeed cannot hide
// it.
void write_to_file(void *context, void *data, int size) {
	auto *sink = static_cast<FileSink *>(context);
	// The size test comes before the cast: a negative int turned into size_t would be a huge
	// length.
	if (size > 0 && Write(sink->file, data, size_t(size)) != size_t(size))
		sink->complete = false;
}

// stb's writers take 8-bit channels only.
bool is_8_bit(const Picture &picture) { return picture.GetFormat() == PF_RGB24 || picture.GetFormat() == PF_RGBA32; }

bool is_empty(const Picture &picture) { return !picture.GetWidth() || !picture.GetHeight() || !picture.GetData(); }

// Opens the file itself, so a caller must turn down an unsuitable picture before calling, or a
// file is made for it.
template <class WriteFn> bool save_with(const char *path, WriteFn &&write) {
	FileSink sink{OpenWrite(path)};
	bool written = false;
	// write has to stand left of the &&: complete says nothing until stb has sent its last piece.
	if (IsValid(sink.file))
		written = write(&sink) != 0 && sink.complete;
	// Reached on both paths, as Close takes an invalid file too.
	Close(sink.file);
	return written;
}

// The PNG, BMP and TGA savers: write(sink, bytes per pixel) runs one stb writer over the open file.
template <class WriteFn>
bool save_8_bit(const char *section, const Picture &picture, const char *path, WriteFn &&write) {
	ProfilerPerfSection profile(section, or_empty(path));
	if (is_empty(picture) || !is_8_bit(picture))
		return false;
	// Bytes per pixel serve as stb's channel count, 3 or 4, which holds only because the formats
	// let through have one byte per channel.
	return save_with(path, [&](FileSink *sink) { return write(sink, int(size_of(picture.GetFormat()))); });
}

} // namespace

bool SavePNG(const Picture &picture, const char *path) {
	return save_8_bit("SavePNG", picture, path, [&](FileSink *sink, int bpp) {
		// PNG alone takes a row stride: rows are tightly packed, so 100 pixels of PF_RGB24 give
		// 300 bytes.
		return stbi_write_png_to_func(write_to_file, sink, picture.GetWidth(), picture.GetHeight(), bpp,
		                              picture.GetData(), bpp * picture.GetWidth());
	});
}

bool SaveBMP(const Picture &picture, const char *path) {
	return save_8_bit("SaveBMP", picture, path, [&](FileSink *sink, int bpp) {
		return stbi_write_bmp_to_func(write_to_file, sink, picture.GetWidth(), picture.GetHeight(), bpp,
		                              picture.GetData());
	});
}

bool SaveTGA(const Picture &picture, const char *path) {
	return save_8_bit("SaveTGA", picture, path, [&](FileSink *sink, int bpp) {
		return stbi_write_tga_to_func(write_to_file, sink, picture.GetWidth(), picture.GetHeight(), bpp,
		                              picture.GetData());
	});
}

bool SaveHDR(const Picture &picture, const char *path) {
	ProfilerPerfSection profile("SaveHDR");
	if (is_empty(picture) || picture.GetFormat() != PF_RGBA32F)
		return false;
	return save_with(path, [&](FileSink *sink) {
		// The 4 counts floats per pixel, not bytes; the cast relies on the format test above.
		return stbi_write_hdr_to_func(write_to_file, sink, picture.GetWidth(), picture.GetHeight(), 4,
		                              reinterpret_cast<const float *>(picture.GetData()));
	});
}

bool SaveBimg(const Picture &picture, const char *path, bool fast, bimg::TextureFormat::Enum target) {
	ProfilerPerfSection profile("SaveBimg", or_empty(path));
	if (is_empty(picture))
		return false;
	// The aligned allocator draws on heap, so heap is declared first and destroyed last; both
	// images are freed before either goes.
	bx::DefaultAllocator heap;
	AlignedAllocator allocator(&heap, 16);
	bimg::TextureFormat::Enum source;
	// Each pair has the same pixel layout (3, 4 and 16 bytes), so the buffer can be taken over
	// unconverted. Another format leaves before anything is allocated.
	switch (picture.GetFormat()) {
	case PF_RGB24:
		source = bimg::TextureFormat::RGB8;
		break;
	case PF_RGBA32:
		source = bimg::TextureFormat::RGBA8;
		break;
	case PF_RGBA32F:
		source = bimg::TextureFormat::RGBA32F;
		break;
	default:
		return false;
	}
	// Depth 1, one layer, no cube map, no mips; the container gets its own copy of the pixels.
	bimg::ImageContainer *image = bimg::imageAlloc(&allocator, source, picture.GetWidth(), picture.GetHeight(), 1, 1,
	                                               false, false, picture.GetData());
	if (!image)
		return false;
	bimg::ImageContainer *encoded =
	    bimg::imageEncode(&allocator, target, fast ? bimg::Quality::Fastest : bimg::Quality::Highest, *image);
	// Freed before the result is tested, so a refused encoding does not leak the source.
	bimg::imageFree(image);
	if (!encoded)
		return false; // a target the encoder does not make: nothing to write
	{
		// The false passed to open means no appending: an existing file is replaced.
		bx::FileWriter writer;
		if (writer.open(path, false))
			bimg::imageWriteDds(&writer, *encoded, encoded->m_data, encoded->m_size);
	}
	bimg::imageFree(encoded);
	return true; // a file that cannot be opened or written is not reported
}

bool SaveBC6H(const Picture &picture, const char *path, bool fast) {
	return SaveBimg(picture, path, fast, bimg::TextureFormat::BC6H);
}

bool SaveBC7(const Picture &picture, const char *path, bool fast) {
	return SaveBimg(picture, path, fast, bimg::TextureFormat::BC7);
}

} // namespace qv
