/*
 * Saves generated pictures and checks what arrives on disk, by loading the file again or by
 * decoding its compressed blocks. The PNG, BMP, TGA and HDR savers report a failed write, while
 * the block savers report only whether the picture could be encoded. Input that is refused must
 * leave no file behind. Two further tests look at the sections these operations open in the
 * profiler and at the alignment an allocator wrapper passes on.
 */
#include "engine/render/aligned_allocator.h"
#include "engine/render/picture_file.h"
#include "foundation/profiler.h"
#include "support/block_decode.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qv;
namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path &path) {
	std::string text = qv_test::read_text(path);
	return {text.begin(), text.end()};
}

// Every pixel a different colour: r from x, g from y, b from both, alpha falling across.
Picture gradient(uint16_t width, uint16_t height, PictureFormat format) {
	// Both sides must be at least 2, because width - 1 and height - 1 are divisors. Alpha falls
	// from 1 in the first column to 0.5 in the last: at width 13, 1 - 12 / 24.
	Picture picture(width, height, format);
	for (uint16_t y = 0; y < height; ++y)
		for (uint16_t x = 0; x < width; ++x)
			SetPixelRGBA(picture, x, y,
			             Color(x / float(width - 1), y / float(height - 1), (x + y) / float(width + height - 2),
			                   1.f - x / (2.f * (width - 1))));
	return picture;
}

TEST(SavePicture, RefusesWithoutMakingAFile) {
	qv_test::TempDir dir;
	uint8_t memory[16 * 10] = {};
	// Has memory but no columns; the next picture has a size but no memory. Each is a view, so
	// nothing is allocated for it.
	Picture no_width(memory, 0, 10, PF_RGBA32);
	Picture no_pixels(nullptr, 4, 4, PF_RGBA32);
	Picture floats = gradient(4, 4, PF_RGBA32F);
	Picture bytes = gradient(4, 4, PF_RGBA32);
	Picture no_format(memory, 2, 2, PictureFormat(0));
	struct {
		const char *name;
		bool (*save)(const Picture &, const char *);
		const Picture *picture;
	} cases[] = {
	    {"PNG of 0 x 10", SavePNG, &no_width},       {"BMP of 0 x 10", SaveBMP, &no_width},
	    {"TGA of 0 x 10", SaveTGA, &no_width},       {"HDR of 0 x 10", SaveHDR, &no_width},
	    {"PNG of a null view", SavePNG, &no_pixels}, {"PNG of floats", SavePNG, &floats},
	    {"BMP of floats", SaveBMP, &floats},         {"TGA of floats", SaveTGA, &floats},
	    {"PNG of no format", SavePNG, &no_format},   {"HDR of bytes", SaveHDR, &bytes},
	};
	for (const auto &c : cases) {
		// The cases share one path, so a file left by any of them would fail the cases after it as
		// well.
		fs::path path = dir.path / "picture";
		EXPECT_FALSE(c.save(*c.picture, path.c_str())) << c.name;
		EXPECT_FALSE(fs::exists(path)) << c.name;
	}
}

TEST(SavePicture, ReportsFilesThatCannotBeWritten) {
	qv_test::TempDir dir;
	// Noise, so that even the PNG is larger than the stream's buffer: the writes themselves fall short.
	Picture bytes(256, 256, PF_RGB24);
	uint32_t seed = 1;
	// The unsigned product wraps at 32 bits, so a fixed seed gives the same 196608 bytes on every
	// run. The top byte is taken because the low bits of such a sequence repeat quickly.
	for (size_t i = 0; i < 256 * 256 * 3; ++i)
		bytes.GetData()[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
	Picture floats = gradient(64, 64, PF_RGBA32F);
	const std::string missing = (dir.path / "no such folder" / "x").string();
	// The first path fails when the file is opened. /dev/full opens normally and then refuses the
	// data with a full-disk error, so only a saver that checks its writes reports it.
	for (const char *path : {missing.c_str(), "/dev/full"}) {
		EXPECT_FALSE(SavePNG(bytes, path)) << path;
		EXPECT_FALSE(SaveBMP(bytes, path)) << path;
		EXPECT_FALSE(SaveTGA(bytes, path)) << path;
		EXPECT_FALSE(SaveHDR(floats, path)) << path;
	}
}

TEST(SavePicture, FilesLoadBack) {
	qv_test::TempDir dir;
	struct {
		const char *name;
		bool (*save)(const Picture &, const char *);
		PictureFormat format;
		int tolerance; // of 255
	} cases[] = {
	    {"PNG of RGBA32", SavePNG, PF_RGBA32, 0},   {"PNG of RGB24", SavePNG, PF_RGB24, 0},
	    {"BMP of RGBA32", SaveBMP, PF_RGBA32, 0},   {"BMP of RGB24", SaveBMP, PF_RGB24, 0},
	    {"TGA of RGBA32", SaveTGA, PF_RGBA32, 0},   {"TGA of RGB24", SaveTGA, PF_RGB24, 0},
	    {"HDR of RGBA32F", SaveHDR, PF_RGBA32F, 3}, // shared exponents, then gamma 2.2 back to bytes
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// 13 pixels of RGB24 are 39 bytes a row, which is no multiple of 4, so the row padding of
		// BMP files is covered too.
		const Picture picture = gradient(13, 7, c.format);
		const fs::path path = dir.path / "picture";
		ASSERT_TRUE(c.save(picture, path.c_str()));
		Picture loaded;
		ASSERT_TRUE(LoadPicture(loaded, path.c_str()));
		ASSERT_EQ(loaded.GetWidth(), 13);
		ASSERT_EQ(loaded.GetHeight(), 7);
		EXPECT_EQ(loaded.GetFormat(), PF_RGBA32);
		for (uint16_t y = 0; y < 7; ++y)
			for (uint16_t x = 0; x < 13; ++x) {
				// The loaded picture is always RGBA32, so what is expected must first lose what
				// the file cannot hold: the alpha of RGB24 and of HDR, and the linear scale of
				// HDR.
				Color want = GetPixelRGBA(picture, x, y), got = GetPixelRGBA(loaded, x, y);
				if (c.format == PF_RGBA32F) // the file holds RGB; the decoder maps linear values to bytes
					want =
					    Color(std::pow(want.r, 1 / 2.2f), std::pow(want.g, 1 / 2.2f), std::pow(want.b, 1 / 2.2f), 1.f);
				if (c.format == PF_RGB24)
					want.a = 1.f;
				// The expected value is cut down to a whole byte before the comparison, and the
				// extra 0.001 only absorbs float rounding.
				const float w[4] = {want.r, want.g, want.b, want.a}, g[4] = {got.r, got.g, got.b, got.a};
				for (int ch = 0; ch < 4; ++ch)
					ASSERT_NEAR(g[ch] * 255.f, std::floor(w[ch] * 255.f), c.tolerance + 1e-3f) << x << ", " << y;
			}
	}
}

TEST(SaveBimg, WritesDdsFilesOfBlocksThatDecodeBackToThePicture) {
	// The DXGI number also picks the decoder below: 98 is BC7 and 96 is signed BC6H.
	qv_test::TempDir dir;
	struct {
		const char *name;
		bool (*save)(const Picture &, const char *, bool);
		PictureFormat format;
		bool fast;
		uint32_t dxgi;
		float tolerance; // BC7: bytes; BC6H: of 1
	} cases[] = {
	    {"BC7 of RGBA32", SaveBC7, PF_RGBA32, true, 98, 12},
	    {"BC7 of RGB24", SaveBC7, PF_RGB24, false, 98, 12},
	    {"BC7 of RGBA32F", SaveBC7, PF_RGBA32F, false, 98, 12},
	    {"BC6H of RGBA32F", SaveBC6H, PF_RGBA32F, true, 96, 0.06f},
	    {"BC6H of RGBA32", SaveBC6H, PF_RGBA32, false, 96, 0.06f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const Picture picture = gradient(64, 64, c.format);
		fs::path path = dir.path / "picture.dds";
		ASSERT_TRUE(c.save(picture, path.c_str(), c.fast));
		auto dds = qv_test::read_dds(read_bytes(path));
		ASSERT_TRUE(dds);
		EXPECT_EQ(dds->width, 64u);
		EXPECT_EQ(dds->height, 64u);
		EXPECT_STREQ(dds->four_cc, "DX10");
		EXPECT_EQ(dds->dxgi_format, c.dxgi);
		ASSERT_EQ(dds->data.size(), 16u * 16 * 16) << "(64 / 4)^2 blocks of 16 bytes";

		float worst = 0.f;
		// 64 x 64 pixels make 16 x 16 blocks, stored row by row.
		for (uint32_t block = 0; block < 256; ++block) {
			const uint8_t *bytes = &dds->data[block * 16];
			// Exactly one of the two decoders runs. Each handles a single block mode, so the
			// assertion below also holds the encoder to mode 6 for BC7 and mode 11 for BC6H.
			auto rgba = c.dxgi == 98 ? qv_test::decode_bc7_mode6(bytes) : std::nullopt;
			auto rgb = c.dxgi == 98 ? std::nullopt : qv_test::decode_bc6h_signed_mode11(bytes);
			ASSERT_TRUE(rgba || rgb) << "block " << block;
			for (uint32_t p = 0; p < 16; ++p) {
				// Block 17 is the second block of the second row; its pixel 6 lies 2 right and 1
				// down, at x = 4 + 2 = 6 and y = 4 + 1 = 5.
				uint16_t x = uint16_t(block % 16 * 4 + p % 4), y = uint16_t(block / 16 * 4 + p / 4);
				Color want = GetPixelRGBA(picture, x, y);
				if (c.format == PF_RGB24)
					want.a = 1.f; // RGB pictures are opaque in the kit
				const float wanted[4] = {want.r, want.g, want.b, want.a};
				// BC6H stores no alpha, so only three channels are compared. BC7 differences are
				// in bytes and BC6H differences in linear units, as the two tolerances are.
				for (int ch = 0; ch < (rgba ? 4 : 3); ++ch)
					worst = std::fmax(worst, rgba ? std::fabs((*rgba)[p * 4 + ch] - wanted[ch] * 255.f)
					                              : std::fabs((*rgb)[p * 3 + ch] - wanted[ch]));
			}
		}
		EXPECT_LE(worst, c.tolerance);
	}
}

TEST(SaveBimg, ResultsOfTheSaverItself) {
	qv_test::TempDir dir;
	const Picture picture = gradient(8, 8, PF_RGBA32);
	const std::string missing = (dir.path / "no such folder" / "x.dds").string();
	EXPECT_TRUE(SaveBC7(picture, missing.c_str(), true)) << "a file that cannot be written is not reported";
	// A full device gives true as well: the result covers the encoding, so a caller who needs the
	// file has to check for it separately.
	EXPECT_TRUE(SaveBC6H(picture, "/dev/full", false));

	uint8_t memory[64] = {};
	const fs::path path = dir.path / "x.dds";
	EXPECT_FALSE(SaveBC7(Picture(memory, 4, 4, PictureFormat(0)), path.c_str(), false)) << "no format";
	EXPECT_FALSE(SaveBC7(Picture(memory, 4, 0, PF_RGBA32), path.c_str(), false)) << "no pixels";
	// The refusals above and this one happen before the file is opened, which is why the path must
	// still be missing at the end.
	EXPECT_FALSE(SaveBimg(picture, path.c_str(), false, bimg::TextureFormat::BC1)) << "no BC1 encoder";
	EXPECT_FALSE(fs::exists(path));
}

// The sections a call leaves in the profiler's frame, in the order they were opened, as "name [details]".
template <class F> std::vector<std::string> sections_of(F &&call) {
	// Closes the frame that is open and drops it, so sections from earlier work do not mix with
	// those of the call.
	EndProfilerFrame();
	call();
	const ProfilerFrame frame = EndProfilerFrame();
	// The frame groups its sections by task name, which loses their order. The section index
	// restores it: sorting the pairs by index gives the order of opening.
	std::vector<std::pair<size_t, std::string>> opened;
	for (const ProfilerFrame::Task &task : frame.tasks)
		for (size_t i : task.section_indices)
			opened.push_back({i, task.name + " [" + frame.sections[i].details + "]"});
	std::sort(opened.begin(), opened.end());
	std::vector<std::string> names;
	for (const auto &[i, name] : opened)
		names.push_back(name);
	return names;
}

TEST(PictureProfiling, EachOperationOpensItsOwnSections) {
	qv_test::TempDir dir;
	const std::string path = (dir.path / "picture").string(), png = (dir.path / "loaded").string();
	const std::string missing = (dir.path / "missing").string();
	const Picture bytes = gradient(4, 4, PF_RGBA32), floats = gradient(4, 4, PF_RGBA32F);
	uint8_t memory[4 * 4 * 4] = {};
	// The savers that record their path put it in the section details; SaveHDR and the Picture
	// methods leave the details empty.
	const std::string at = " [" + path + "]";
	struct {
		const char *name;
		std::function<void()> call;
		std::vector<std::string> sections;
	} cases[] = {
	    {"CopyData", [&] { Picture().CopyData(memory, 4, 4, PF_RGBA32); }, {"Picture::CopyData []"}},
	    {"TakeDataOwnership",
	     [&] { MakePictureView(memory, 4, 4, PF_RGBA32).TakeDataOwnership(); },
	     {"Picture::TakeDataOwnership []"}},
	    {"copy of an owning picture", [&] { Picture copy(bytes); }, {}},
	    {"assignment of an owning picture",
	     [&] {
		     // The assignment goes through CopyData and shows its section, while the copy
		     // constructor in the case above opens none.
		     Picture target;
		     target = bytes;
	     },
	     {"Picture::CopyData []"}},
	    {"SavePNG", [&] { SavePNG(bytes, path.c_str()); }, {"SavePNG" + at}},
	    {"SaveBMP", [&] { SaveBMP(bytes, path.c_str()); }, {"SaveBMP" + at}},
	    {"SaveTGA", [&] { SaveTGA(bytes, path.c_str()); }, {"SaveTGA" + at}},
	    {"SaveHDR", [&] { SaveHDR(floats, path.c_str()); }, {"SaveHDR []"}},
	    {"SaveBC7", [&] { SaveBC7(bytes, path.c_str(), true); }, {"SaveBimg" + at}},
	    {"LoadPicture",
	     [&] {
		     // Two sections in this order: the decoder's own, then the copy of the decoded pixels
		     // into the picture.
		     Picture p;
		     LoadPicture(p, png.c_str());
	     },
	     {"load_STB_picture [" + png + "]", "Picture::CopyData []"}},
	    {"LoadPicture of a missing file",
	     [&] {
		     // Nothing is decoded, so the load ends before the copy and CopyData is missing from
		     // the list.
		     Picture p;
		     LoadPicture(p, missing.c_str());
	     },
	     {"load_STB_picture [" + missing + "]"}},
	};
	// This file must exist before the loop, since the lambdas run only there and the LoadPicture
	// case reads it.
	ASSERT_TRUE(SavePNG(bytes, png.c_str()));
	for (const auto &c : cases)
		EXPECT_EQ(sections_of(c.call), c.sections) << c.name;
}

// Records the alignments it is asked for.
struct RecordingAllocator : bx::AllocatorI {
	bx::DefaultAllocator heap;
	std::vector<size_t> aligns;
	// bx sends allocation, reallocation and release through this one call, with a null pointer to
	// allocate and size 0 to release, so each of them adds an entry.
	void *realloc(void *ptr, size_t size, size_t align, const char *file, uint32_t line) override {
		aligns.push_back(align);
		return heap.realloc(ptr, size, align, file, line);
	}
};

TEST(AlignedAllocator, RaisesTheAlignmentToItsMinimum) {
	RecordingAllocator recording;
	AlignedAllocator allocator(&recording, 16);
	void *small = bx::alloc(&allocator, 10, 4);
	void *large = bx::alloc(&allocator, 10, 64);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 64, 0u);
	// Alignment 0 is below the minimum as well, so this call and the release of the same block
	// reach the heap with 16.
	small = bx::realloc(&allocator, small, 1000, 0);
	ASSERT_NE(small, nullptr);
	bx::free(&allocator, small, 0);
	// Released with the 64 it was allocated with, because bx's heap chooses between its plain and
	// aligned release by this value.
	bx::free(&allocator, large, 64);
	// In call order: 4 raised to 16, 64 kept, 0 raised to 16 twice, and 64 kept again for the
	// release.
	EXPECT_EQ(recording.aligns, (std::vector<size_t>{16, 64, 16, 16, 64}));
}

} // namespace
