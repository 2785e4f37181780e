/*
 * Loads picture files from disk and checks the pixels, the format and who owns the memory. The
 * loaders are interchangeable, since the file's content picks the decoder, and a successful load
 * gives an owning RGBA32 picture. A failed load must leave the target picture untouched, so the
 * failure tests start from a picture with known memory and compare it afterwards. The last test
 * feeds in damaged copies of every sample through one scratch file and accepts either outcome, as
 * long as it is complete.
 */
#include "engine/render/picture_file.h"
#include "support/picture_fixtures.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using namespace qv;
using qv_test::Bytes;
namespace fs = std::filesystem;

// The string is built from the byte range, so zero bytes inside the data do not cut the file
// short.
void write_file(const fs::path &path, const Bytes &bytes) {
	qv_test::write_text(path, std::string(bytes.begin(), bytes.end()));
}

TEST(LoadPicture, GreyPngLoadsAsOpaqueRgba) {
	qv_test::TempDir dir;
	const Bytes grey = {0, 77, 128, 255, 3, 200};
	write_file(dir.path / "grey.png", qv_test::write_png({PNG_COLOR_TYPE_GRAY, 8, false, {}, {}}, 3, 2, grey));
	Picture picture;
	ASSERT_TRUE(LoadPNG(picture, (dir.path / "grey.png").c_str()));
	EXPECT_EQ(picture.GetFormat(), PF_RGBA32);
	EXPECT_TRUE(picture.HasOwnership());
	ASSERT_EQ(picture.GetWidth(), 3);
	ASSERT_EQ(picture.GetHeight(), 2);
	// One grey byte becomes four: 77 loads as 77, 77, 77, 255.
	for (int i = 0; i < 6; ++i) {
		const uint8_t *p = picture.GetData() + i * 4;
		EXPECT_EQ(p[0], grey[i]);
		EXPECT_EQ(p[1], grey[i]);
		EXPECT_EQ(p[2], grey[i]);
		EXPECT_EQ(p[3], 255);
	}
}

// The content picks the decoder: every loader reads every format, whatever the file is called.
TEST(LoadPicture, EveryLoaderReadsEveryFormat) {
	qv_test::TempDir dir;
	bool (*const loaders[])(Picture &, const char *) = {LoadPicture, LoadJPG, LoadPNG, LoadGIF,
	                                                    LoadPSD,     LoadTGA, LoadBMP};
	for (const auto &[name, bytes] : qv_test::picture_samples()) {
		const fs::path path = dir.path / "picture"; // no extension to go by
		write_file(path, bytes);
		// The result of LoadPicture is the yardstick: the loaders below must match it in size and
		// in every byte.
		Picture first;
		ASSERT_TRUE(LoadPicture(first, path.c_str())) << name;
		EXPECT_EQ(first.GetFormat(), PF_RGBA32) << name;
		for (auto *load : loaders) {
			Picture picture;
			ASSERT_TRUE(load(picture, path.c_str())) << name;
			ASSERT_EQ(picture.GetWidth(), first.GetWidth()) << name;
			ASSERT_EQ(picture.GetHeight(), first.GetHeight()) << name;
			EXPECT_EQ(std::memcmp(picture.GetData(), first.GetData(), GetDataSize(first)), 0) << name;
		}
	}
	// The samples' known pixels: the first of the RGB ramp and the HDR light (0.5, 2, 8) through gamma 2.2.
	write_file(dir.path / "p", qv_test::picture_samples()[0].second);
	Picture png;
	ASSERT_TRUE(LoadTGA(png, (dir.path / "p").c_str())) << "a PNG given to LoadTGA";
	// Four bytes make a pixel, so byte 4 is the red of the second pixel and byte 7 its alpha.
	EXPECT_EQ(png.GetData()[4], 63);
	EXPECT_EQ(png.GetData()[7], 255);
	for (const auto &[name, bytes] : qv_test::picture_samples())
		if (name == "light.hdr") {
			write_file(dir.path / "light", bytes);
			Picture hdr;
			ASSERT_TRUE(LoadBMP(hdr, (dir.path / "light").c_str()));
			// 0.5 to the power 1 / 2.2 is about 0.73, or 186 of 255. The tolerance covers the
			// rounding of the HDR file and of the conversion to bytes.
			EXPECT_NEAR(hdr.GetData()[0], std::pow(0.5f, 1 / 2.2f) * 255, 1.5);
			EXPECT_EQ(hdr.GetData()[1], 255) << "beyond 1 saturates";
			EXPECT_EQ(hdr.GetData()[3], 255) << "alpha 1";
			EXPECT_EQ(hdr.GetData()[4], 255);
		}
}

TEST(LoadPicture, FailuresLeaveThePictureAsItWas) {
	qv_test::TempDir dir;
	write_file(dir.path / "text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
	write_file(dir.path / "empty.png", Bytes{});
	// Declares 20000 x 1: beyond what the decoder accepts, refused before any pixel is read.
	write_file(dir.path / "huge.tga", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x4e, 1, 0, 24, 0});
	uint8_t memory[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
	const std::string folder = dir.path.string();
	// The folder is in the list because it exists as a path but holds no file data to decode.
	for (const std::string &path : {(dir.path / "missing.png").string(), (dir.path / "text.png").string(),
	                                (dir.path / "empty.png").string(), (dir.path / "huge.tga").string(), folder}) {
		Picture view(memory, 2, 2, PF_RGB24);
		EXPECT_FALSE(LoadPicture(view, path.c_str())) << path;
		EXPECT_EQ(view.GetData(), memory);
		EXPECT_EQ(view.GetWidth(), 2);
		EXPECT_EQ(view.GetFormat(), PF_RGB24);
		EXPECT_FALSE(view.HasOwnership());
		// The same pointer with the same bytes shows that an owned buffer is neither replaced nor
		// written to when a load fails.
		Picture owning = MakePicture(memory, 2, 2, PF_RGB24);
		uint8_t *pixels = owning.GetData();
		EXPECT_FALSE(LoadJPG(owning, path.c_str())) << path;
		EXPECT_EQ(owning.GetData(), pixels);
		EXPECT_EQ(std::memcmp(pixels, memory, sizeof memory), 0);
	}
	Picture picture;
	EXPECT_FALSE(LoadPicture(picture, nullptr));
}

// Damaged files of every format: each truncation and each flipped byte either loads into a whole picture or
// fails with the picture unchanged (ASan and UBSan watch the rest).
// A file of its own in memory-backed storage when there is some: the table below writes thousands of files.
struct ScratchFile {
	// mkstemp fills in the X's of the name in place and creates the file, so parallel runs do not
	// share a path. The descriptor is closed at once because the test reopens the file by name.
	fs::path path;
	ScratchFile() {
		std::string name =
		    (fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) + "/qv_pictureXXXXXX";
		int fd = mkstemp(name.data());
		if (fd >= 0)
			close(fd);
		path = name;
	}
	~ScratchFile() {
		// The error code overload does not throw when removal fails, which matters inside a
		// destructor.
		std::error_code ec;
		fs::remove(path, ec);
	}
};

TEST(LoadPicture, DamagedFilesAreRefusedOrLoadWhole) {
	ScratchFile scratch;
	const fs::path &path = scratch.path;
	size_t loads = 0, refusals = 0;
	auto check = [&](const Bytes &bytes) {
		write_file(path, bytes);
		uint8_t memory[4] = {9, 8, 7, 6};
		// A 1 x 1 view on local memory: if the load fails, the picture must still point at it.
		Picture picture(memory, 1, 1, PF_RGBA32);
		if (LoadPicture(picture, path.c_str())) {
			++loads;
			EXPECT_TRUE(picture.HasOwnership());
			EXPECT_EQ(picture.GetFormat(), PF_RGBA32);
			ASSERT_GT(GetDataSize(picture), 0u);
			// Reading the last byte lets the sanitizer catch a buffer shorter than the size
			// claims; volatile keeps the unused read from being dropped.
			volatile uint8_t last = picture.GetData()[GetDataSize(picture) - 1]; // the whole buffer is there
			(void)last;
		} else {
			++refusals;
			ASSERT_EQ(picture.GetData(), memory);
			ASSERT_EQ(picture.GetWidth(), 1);
		}
	};
	for (const auto &[name, bytes] : qv_test::picture_samples()) {
		SCOPED_TRACE(name);
		// Every proper prefix is tried, from the empty file to one byte short of whole.
		for (size_t size = 0; size < bytes.size(); ++size)
			check(Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(size)));
		// The flips invert all bits, the lowest or the highest. With the prefixes, a sample of n
		// bytes is therefore loaded 4n times.
		for (size_t at = 0; at < bytes.size(); ++at)
			for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
				Bytes damaged = bytes;
				damaged[at] ^= flip;
				check(damaged);
			}
	}
	// Both outcomes have to occur, or the loop would have tested only one branch of the check.
	EXPECT_GT(loads, 0u);
	EXPECT_GT(refusals, 0u);
}

} // namespace
