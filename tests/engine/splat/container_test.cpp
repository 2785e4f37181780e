// The splat container: layout, round trips of both storages with their statistics, the reader's checks in
// order, the file and asset forms and damaged containers (run under --asan as well).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

#include "foundation/assets.h"
#include "splat_expect.h"
#include "splat_fixtures.h"
#include "support/process.h"

namespace {

using namespace qv_splat_test;
using qv::splat_internal::ReadLE;

// Writes canonical splat sets to the QVS2 container in memory, changes chosen bytes and checks
// what the reader makes of them. Write and Read wrap the two library calls; Get and Set reach
// fields by byte offset. A change to a header or table field makes the CRCs stale, so tests aimed
// at checks behind the CRCs call Reseal after the change, while tests of the earlier checks leave
// it out. WithOnlyBlock goes further and swaps the compressed payload of a single-block container.
// Messages are compared as exact text in most places, which also fixes the order of the reader's
// checks.
std::string Write(const qv::GaussianSplatData &data, qv::GaussianSplatStorage storage = qv::GSS_Float32,
                  qv::GaussianSplatWriteStats *stats = nullptr) {
	qv::Data out;
	std::string error;
	EXPECT_TRUE(qv::WriteGaussianSplatData(data, out, &error, {storage}, stats)) << error;
	return std::string(reinterpret_cast<const char *>(out.GetData()), out.GetSize());
}

qv::GaussianSplatDataResult Read(const std::string &bytes) { return qv::ReadGaussianSplatData(Wrap(bytes)); }

// The offset counts bytes from the start of the file and the caller names the field's width
// through T; the field must lie wholly inside bytes.
template <typename T> T Get(const std::string &bytes, size_t at) {
	return ReadLE<T>(reinterpret_cast<const uint8_t *>(bytes.data()) + at);
}
// Overwrites in place and never grows the string, so the field must already exist. T decides how
// many bytes change: callers spell out uint32_t or uint64_t where a plain literal would deduce
// int.
template <typename T> void Set(std::string &bytes, size_t at, T value) { std::memcpy(&bytes[at], &value, sizeof(T)); }

// The table CRC, then the header CRC over the header with its CRC field as zero.
void Reseal(std::string &bytes) {
	// The table CRC at 108 lies inside the header, so it must be final before the header CRC at
	// 104 is taken. The table starts at 128 with 32 bytes per block, and the block count is read
	// from the container itself: a test that changes it also changes the range covered.
	const uint32_t blocks = Get<uint32_t>(bytes, 48);
	Set(bytes, 108, Crc32(bytes.substr(128, size_t(blocks) * 32)));
	Set<uint32_t>(bytes, 104, 0);
	Set(bytes, 104, Crc32(bytes.substr(0, 128)));
}

std::string Compress(const std::string &raw) {
	// compressBound gives the worst case; compress2 then stores the real length in size. Without
	// the resize below, the unused tail would count as bytes after the end of the stream.
	uLongf size = compressBound(uLong(raw.size()));
	std::string compressed(size, '\0');
	compress2(reinterpret_cast<Bytef *>(compressed.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
	          uLong(raw.size()), 6);
	compressed.resize(size);
	return compressed;
}

// Replaces the only block of a container with a stream said to hold raw, and seals everything again.
std::string WithOnlyBlock(std::string bytes, const std::string &raw, const std::string &compressed) {
	// 160 is the 128-byte header plus one 32-byte table entry, so this fits only containers of up
	// to 256 splats. The raw bytes and the stream come in separately so that a test can make them
	// disagree. The header's total raw size at 96 and the entry's splat count stay as they were.
	bytes = bytes.substr(0, 160) + compressed;
	Set<uint64_t>(bytes, 16, bytes.size());
	// Within an entry, the compressed size is at 8, the raw size at 12 and the CRC of the
	// uncompressed bytes at 20. These and the file length must follow the new stream, or an
	// earlier check would refuse the container before the block is inflated.
	Set(bytes, 128 + 8, uint32_t(compressed.size()));
	Set(bytes, 128 + 12, uint32_t(raw.size()));
	Set(bytes, 128 + 20, Crc32(raw));
	Reseal(bytes);
	return bytes;
}

std::string Inflate(const std::string &compressed, size_t raw_size) {
	// A zlib stream does not state its uncompressed size, so the caller has to supply it, from the
	// table entry or from the splat count and degree.
	std::string raw(raw_size, '\0');
	uLongf size = uLongf(raw_size);
	uncompress(reinterpret_cast<Bytef *>(raw.data()), &size, reinterpret_cast<const Bytef *>(compressed.data()),
	           uLong(compressed.size()));
	return raw;
}

// 257 is the smallest count that needs a second block, and that block then holds a single splat.
// At degree 1 a splat takes 64 bytes of base lanes and 3 SH groups of 16 bytes, 112 in all.
TEST(SplatContainer, LayoutOf257Splats) {
	qv::GaussianSplatData d = MakeCanonical(257, 1);
	d.antialiased = true;
	qv::GaussianSplatWriteStats stats;
	const std::string bytes = Write(d, qv::GSS_Float32, &stats);
	EXPECT_EQ(bytes.substr(0, 4), "QVS2");
	EXPECT_EQ(Get<uint16_t>(bytes, 4), 2u);
	EXPECT_EQ(Get<uint16_t>(bytes, 6), 0u);
	EXPECT_EQ(Get<uint32_t>(bytes, 8), 0x01020304u);
	EXPECT_EQ(Get<uint32_t>(bytes, 12), 128u);
	EXPECT_EQ(Get<uint64_t>(bytes, 16), bytes.size());
	// Bit 0 comes from antialiased, set above; bit 2 says that the set has SH above degree 0 and
	// must agree with the degree in the next field.
	EXPECT_EQ(Get<uint32_t>(bytes, 24), 1u | 4u);
	EXPECT_EQ(Get<uint32_t>(bytes, 28), 1u);
	EXPECT_EQ(Get<uint32_t>(bytes, 32), 257u);
	EXPECT_EQ(Get<uint32_t>(bytes, 44), 256u);
	EXPECT_EQ(Get<uint32_t>(bytes, 48), 2u);
	EXPECT_EQ(Get<uint32_t>(bytes, 52), 32u);
	EXPECT_EQ(Get<uint64_t>(bytes, 56), 128u);
	// The payload starts right after the table: 128 + 2 * 32 = 192.
	EXPECT_EQ(Get<uint64_t>(bytes, 64), 192u);
	// Six floats from 72 to 95 hold the bounds, the minimum's x, y, z and then the maximum's; the
	// first and the last of them are compared here.
	EXPECT_EQ(Get<float>(bytes, 72), d.bounds_min.x);
	EXPECT_EQ(Get<float>(bytes, 92), d.bounds_max.z);
	EXPECT_EQ(Get<uint64_t>(bytes, 96), 257u * (64 + 48));
	EXPECT_EQ(Get<uint32_t>(bytes, 108), Crc32(bytes.substr(128, 64)));
	EXPECT_EQ(bytes.substr(112, 16), std::string(16, '\0'));
	// The header CRC covers its own field as zero, so the copy is cleared there before the sum is
	// taken.
	std::string zeroed = bytes.substr(0, 128);
	Set<uint32_t>(zeroed, 104, 0);
	EXPECT_EQ(Get<uint32_t>(bytes, 104), Crc32(zeroed));
	// The table: block 0 of 256 splats at 192, block 1 of one splat right after it, to the end of the file.
	const uint64_t first = Get<uint64_t>(bytes, 128), second = Get<uint64_t>(bytes, 160);
	// Entry 1 starts at 160, so each of its fields lies 32 bytes after the same field of entry 0:
	// the compressed size at 168, the raw size at 172, the splat count at 176, the raw CRC at 180
	// and the reserved word at 184.
	const uint32_t first_size = Get<uint32_t>(bytes, 136), second_size = Get<uint32_t>(bytes, 168);
	EXPECT_EQ(first, 192u);
	EXPECT_EQ(second, first + first_size);
	EXPECT_EQ(second + second_size, bytes.size());
	EXPECT_EQ(Get<uint32_t>(bytes, 140), 256u * 112);
	EXPECT_EQ(Get<uint32_t>(bytes, 144), 256u);
	EXPECT_EQ(Get<uint32_t>(bytes, 172), 112u);
	EXPECT_EQ(Get<uint32_t>(bytes, 176), 1u);
	EXPECT_EQ(Get<uint64_t>(bytes, 152) | Get<uint64_t>(bytes, 184), 0u);
	// A float32 block holds the records, then the SH groups.
	const std::string raw = Inflate(bytes.substr(second, second_size), 112);
	EXPECT_EQ(Get<uint32_t>(bytes, 180), Crc32(raw));
	// Splat 256 is the only one in block 1. Its base record starts at float 256 * 16 and its SH at
	// float 256 * 12, as three groups of four lanes belong to each splat.
	EXPECT_EQ(std::memcmp(raw.data(), &d.base[256 * 16], 64), 0);
	EXPECT_EQ(std::memcmp(raw.data() + 64, &d.sh[256 * 12], 48), 0);
	EXPECT_EQ(stats.raw_bytes, 257u * 112);
	EXPECT_EQ(stats.file_bytes, bytes.size());
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 are equal as floats but differ
// here.
std::string Bits(const std::vector<float> &values) {
	return std::string(reinterpret_cast<const char *>(values.data()), values.size() * 4);
}

TEST(SplatContainer, Float32ReadsBackBitForBit) {
	for (uint32_t degree : {0u, 1u, 3u}) {
		// 600 splats make blocks of 256, 256 and 88, so joining full and partial blocks is covered
		// too. Degree 0 is the case with no SH data at all.
		qv::GaussianSplatData d = MakeCanonical(600, degree);
		// A source count above the count is legal, as after a reduction; the reader refuses one
		// below it.
		d.source_count = 1000;
		d.normalized = true;
		qv::GaussianSplatWriteStats stats;
		const auto r = Read(Write(d, qv::GSS_Float32, &stats));
		ASSERT_TRUE(r.ok) << r.message;
		EXPECT_EQ(r.message, "OK");
		EXPECT_EQ(Bits(r.data.base), Bits(d.base));
		EXPECT_EQ(Bits(r.data.sh), Bits(d.sh));
		EXPECT_EQ(r.data.count, 600u);
		EXPECT_EQ(r.data.source_count, 1000u);
		EXPECT_EQ(r.data.sh_degree, degree);
		EXPECT_EQ(Xyz(r.data.bounds_min), Xyz(d.bounds_min));
		EXPECT_EQ(Xyz(r.data.bounds_max), Xyz(d.bounds_max));
		EXPECT_FALSE(r.data.antialiased);
		EXPECT_TRUE(r.data.normalized);
		// The errors are maxima of magnitudes and cannot cancel, so a sum of zero means that each
		// one is zero.
		EXPECT_EQ(stats.max_position_error + stats.max_scale_error + stats.max_opacity_error + stats.max_dc_error +
		              stats.max_sh_error + stats.max_rotation_error,
		          0.0);
	}
}

TEST(SplatContainer, QuantizedReadsBackCanonicalWithinTheReportedErrors) {
	qv::GaussianSplatData d = MakeCanonical(700, 2);
	qv::GaussianSplatWriteStats stats;
	const std::string bytes = Write(d, qv::GSS_Quantized, &stats);
	EXPECT_EQ(Get<uint32_t>(bytes, 40), 1u);
	uint64_t raw = 0;
	// Each block has a fixed part of 72 bytes plus 12 for each of the 8 SH groups of degree 2,
	// then 17 + 3 * 8 = 41 bytes per splat. A full block is 168 + 256 * 41 = 10664 bytes, the last
	// 168 + 188 * 41 = 7876, in total 29204, where float32 storage would take 700 * 192 = 134400.
	for (uint32_t b : {256u, 256u, 188u})
		raw += 72 + 12 * 8 + b * (17 + 3 * 8);
	EXPECT_EQ(stats.raw_bytes, raw);
	EXPECT_EQ(stats.file_bytes, bytes.size());
	const auto r = Read(bytes);
	ASSERT_TRUE(r.ok) << r.message;
	double position = 0, scale = 0, opacity = 0, dc = 0, sh = 0, rotation = 0;
	for (uint32_t i = 0; i < d.count; ++i) {
		const float *a = Record(d, i), *b = Record(r.data, i);
		// The statistics use different measures: position is the distance between the points,
		// scale is relative to the original value, and colour, opacity and SH are plain
		// differences.
		double p = 0, plus = 0, minus = 0;
		for (int l = 0; l < 3; ++l) {
			p += (double(a[l]) - b[l]) * (double(a[l]) - b[l]);
			scale = std::max(scale, std::fabs(double(a[4 + l]) - b[4 + l]) / a[4 + l]);
			dc = std::max(dc, std::fabs(double(a[12 + l]) - b[12 + l]));
		}
		// A quaternion and its negative are the same rotation, so the smaller of the two distances
		// counts. For (1, 0, 0, 0) read back as (-1, 0, 0, 0), plus is 0 and minus is 4, which
		// gives an error of 0.
		for (int l = 8; l < 12; ++l)
			plus += (double(a[l]) + b[l]) * (double(a[l]) + b[l]), minus += (double(a[l]) - b[l]) * (double(a[l]) - b[l]);
		position = std::max(position, std::sqrt(p));
		rotation = std::max(rotation, std::sqrt(std::min(plus, minus)));
		opacity = std::max(opacity, std::fabs(double(a[3]) - b[3]));
	}
	// This also runs over the reserved fourth lane of each group, which is zero on both sides and
	// so cannot raise the maximum.
	for (size_t g = 0; g < d.sh.size(); ++g)
		sh = std::max(sh, std::fabs(double(d.sh[g]) - r.data.sh[g]));
	// Exact equality is intended: the writer must measure against the very values that the reader
	// decodes and in the same arithmetic, not report an estimate.
	EXPECT_EQ(position, stats.max_position_error);
	EXPECT_EQ(scale, stats.max_scale_error);
	EXPECT_EQ(opacity, stats.max_opacity_error);
	EXPECT_EQ(dc, stats.max_dc_error);
	EXPECT_EQ(sh, stats.max_sh_error);
	EXPECT_EQ(rotation, stats.max_rotation_error);
	// The loss is what the code widths allow.
	EXPECT_GT(position, 0.0);
	EXPECT_LT(position, 0.001);
	// Rounding to a code loses at most half a step: 0.5 / 255 = 0.00196 for opacity and, below,
	// 0.5 / 127 = 0.0039 for SH. The 1e-7 leaves room for float rounding.
	EXPECT_LT(opacity, 0.5 / 255 + 1e-7);
	EXPECT_LT(rotation, 0.005);
	EXPECT_LT(sh, 0.5 / 127 + 1e-7);
}

TEST(SplatContainer, WriterFailuresLeaveNothing) {
	qv::GaussianSplatData invalid = MakeCanonical(3, 1);
	// Lane 3 of splat 0 is its opacity.
	invalid.base[3] = 2.f;
	qv::Data out;
	// The output and the statistics start out filled, so the checks below prove that a failure
	// clears them and does not merely leave them untouched.
	out.Write("left over", 9);
	qv::GaussianSplatWriteStats stats;
	stats.raw_bytes = 7;
	std::string error;
	EXPECT_FALSE(qv::WriteGaussianSplatData(invalid, out, &error, {qv::GSS_Quantized}, &stats));
	EXPECT_EQ(error, "Native opacity outside [0,1] at splat 0");
	// Both terms are unsigned, so the sum is zero only if size and cursor were both reset.
	EXPECT_EQ(out.GetSize() + out.GetCursor(), 0u);
	EXPECT_EQ(stats.raw_bytes, 0u);
	// Validation comes before the storage.
	EXPECT_FALSE(qv::WriteGaussianSplatData(invalid, out, &error, {qv::GaussianSplatStorage(2)}, nullptr));
	EXPECT_EQ(error, "Native opacity outside [0,1] at splat 0");
	EXPECT_FALSE(qv::WriteGaussianSplatData(MakeCanonical(3, 1), out, &error, {qv::GaussianSplatStorage(2)}, nullptr));
	EXPECT_EQ(error, "Unsupported QVS2 storage encoding");
	// The error text and the statistics are optional; a failure with null for both must still
	// return false and leave the output empty.
	EXPECT_FALSE(qv::WriteGaussianSplatData(invalid, out, nullptr, {}, nullptr));
	EXPECT_EQ(out.GetSize(), 0u);
}

TEST(SplatContainer, TheFileAndAssetForms) {
	qv_test::TempDir dir;
	const qv::GaussianSplatData d = MakeCanonical(10, 1);
	const std::string path = (dir.path / "scene.qvs").string();
	std::string error;
	ASSERT_TRUE(qv::WriteGaussianSplatDataToFile(d, path.c_str(), &error, {}, nullptr)) << error;
	EXPECT_TRUE(qv::ReadGaussianSplatDataFromFile(path.c_str()).ok);
	EXPECT_FALSE(qv::WriteGaussianSplatDataToFile(d, "", &error, {}, nullptr));
	EXPECT_EQ(error, "Empty output path");
	// The folder "no" does not exist, so the same path fails for writing and, further down, for
	// reading.
	const std::string unwritable = (dir.path / "no" / "such.qvs").string();
	EXPECT_FALSE(qv::WriteGaussianSplatDataToFile(d, unwritable.c_str(), &error, {}, nullptr));
	EXPECT_EQ(error, "Cannot write '" + unwritable + "'");
	EXPECT_EQ(qv::ReadGaussianSplatDataFromFile(unwritable.c_str()).message, "Cannot open '" + unwritable + "'");

	// This has to come first: copy_file does not create the target's folder, so it relies on
	// write_text having made "assets".
	qv_test::write_text(dir.path / "assets" / "empty.qvs", "");
	std::filesystem::copy_file(path, dir.path / "assets" / "scene.qvs");
	const std::string huge = (dir.path / "assets" / "huge.qvs").string();
	qv_test::write_text(huge, "");
	// 600 MiB lies above the limit of 512 MiB. Growing the file by resize avoids building that
	// content in memory.
	std::filesystem::resize_file(huge, uint64_t(600) << 20);
	const std::string folder = (dir.path / "assets").string();
	ASSERT_TRUE(qv::AddAssetsFolder(folder.c_str()));
	const auto read = qv::ReadGaussianSplatDataFromAssets("scene.qvs");
	EXPECT_TRUE(read.ok) << read.message;
	EXPECT_EQ(read.data.count, 10u);
	EXPECT_EQ(qv::ReadGaussianSplatDataFromAssets("huge.qvs").message, "Gaussian asset is empty or exceeds 512 MiB");
	EXPECT_EQ(qv::ReadGaussianSplatDataFromAssets("empty.qvs").message, "Gaussian asset is empty or exceeds 512 MiB");
	EXPECT_EQ(qv::ReadGaussianSplatDataFromAssets("missing.qvs").message, "Cannot open Gaussian asset 'missing.qvs'");
	EXPECT_EQ(qv::ReadGaussianSplatDataFromAssets("").message, "Empty Gaussian asset name");
	EXPECT_EQ(qv::ReadGaussianSplatDataFromAssets(nullptr).message, "Empty Gaussian asset name");
	// The registered folder is not tied to the test's objects, so it is taken out before TempDir
	// goes away and later lookups do not search it.
	qv::RemoveAssetsFolder(folder.c_str());
}

// The reader's checks before the table entries, one row each, in their order.
TEST(SplatContainer, HeaderChecks) {
	// 300 splats give two blocks, 256 and 44, which the block and table rows below depend on.
	const std::string valid = Write(MakeCanonical(300, 1));
	using Mutation = std::function<void(std::string &)>;
	// No row seals the container again. That a field's own message still appears shows that its
	// check runs before the header CRC; the total raw size is checked only later, so its row ends
	// in the CRC mismatch. The table row leaves the header intact and so gets as far as the table
	// CRC.
	const struct {
		const char *what;
		Mutation mutate;
		const char *message;
	} cases[] = {
	    {"three bytes", [](std::string &b) { b = "QVS"; }, "Missing QVS2 header"},
	    {"50 bytes of QVS1", [](std::string &b) { b = "QVS1" + b.substr(4, 46); },
	     "QVS0/QVS1 assets are no longer supported; recompile the asset to QVS2"},
	    {"QVS0", [](std::string &b) { b = "QVS0" + b.substr(4); },
	     "QVS0/QVS1 assets are no longer supported; recompile the asset to QVS2"},
	    {"50 bytes of QVS2", [](std::string &b) { b.resize(50); }, "Missing QVS2 header"},
	    {"another magic", [](std::string &b) { b[3] = '3'; },
	     "Unsupported Gaussian magic (expected QVS2; recompile QVS0/QVS1 assets)"},
	    {"major version 3", [](std::string &b) { b[4] = 3; }, "Unsupported QVS2 major/minor version"},
	    {"minor version 1", [](std::string &b) { b[6] = 1; }, "Unsupported QVS2 major/minor version"},
	    {"endian marker", [](std::string &b) { Set<uint32_t>(b, 8, 0x04030201); }, "Invalid QVS2 endian marker or header size"},
	    {"header size", [](std::string &b) { Set<uint32_t>(b, 12, 64); }, "Invalid QVS2 endian marker or header size"},
	    {"one byte appended", [](std::string &b) { b += 'x'; }, "QVS2 total length is invalid or exceeds 512 MiB"},
	    {"flag bit 3", [](std::string &b) { b[24] |= 8; }, "QVS2 contains unsupported required flags"},
	    {"SH degree 4", [](std::string &b) { Set<uint32_t>(b, 28, 4); }, "QVS2 count/source count/SH degree is invalid"},
	    {"count 0", [](std::string &b) { Set<uint32_t>(b, 32, 0); }, "QVS2 count/source count/SH degree is invalid"},
	    {"count above the limit", [](std::string &b) { Set<uint32_t>(b, 32, 2097153), Set<uint32_t>(b, 36, 2097153); },
	     "QVS2 count/source count/SH degree is invalid"},
	    {"source count below count", [](std::string &b) { Set<uint32_t>(b, 36, 299); },
	     "QVS2 count/source count/SH degree is invalid"},
	    {"degree 1 without bit 2", [](std::string &b) { b[24] &= ~4; }, "QVS2 higher-SH flag disagrees with SH degree"},
	    {"degree 0 with bit 2", [](std::string &b) { Set<uint32_t>(b, 28, 0); }, "QVS2 higher-SH flag disagrees with SH degree"},
	    {"degree 2 without bit 2", [](std::string &b) { Set<uint32_t>(b, 28, 2), b[24] &= ~4; },
	     "QVS2 higher-SH flag disagrees with SH degree"},
	    {"storage 2", [](std::string &b) { Set<uint32_t>(b, 40, 2); }, "Unsupported QVS2 storage encoding"},
	    {"128 splats per block", [](std::string &b) { Set<uint32_t>(b, 44, 128); }, "QVS2 block/table layout is not canonical"},
	    {"three blocks", [](std::string &b) { Set<uint32_t>(b, 48, 3); }, "QVS2 block/table layout is not canonical"},
	    {"entry size 16", [](std::string &b) { Set<uint32_t>(b, 52, 16); }, "QVS2 block/table layout is not canonical"},
	    {"table at 136", [](std::string &b) { Set<uint64_t>(b, 56, 136); }, "QVS2 block/table layout is not canonical"},
	    {"payload at 200", [](std::string &b) { Set<uint64_t>(b, 64, 200); }, "QVS2 block/table layout is not canonical"},
	    {"a file ending inside the table", [](std::string &b) { b.resize(150), Set<uint64_t>(b, 16, 150); },
	     "QVS2 payload offset exceeds the file length"},
	    {"2097152 splats of degree 3",
	     [](std::string &b) {
		     // Everything up to the budget check must be consistent. 2097152 splats is the highest
		     // count allowed and needs 2097152 / 256 = 8192 blocks, so the table takes 262144
		     // bytes and the payload starts at 262272, where the file ends. At degree 3 a splat
		     // expands to 64 + 15 * 16 = 304 bytes, in total 608 MiB, although the file itself is
		     // small.
		     Set<uint32_t>(b, 28, 3), Set<uint32_t>(b, 32, 2097152), Set<uint32_t>(b, 36, 2097152);
		     Set<uint32_t>(b, 48, 8192), Set<uint64_t>(b, 64, 128 + 32 * 8192);
		     b.resize(128 + 32 * 8192), Set<uint64_t>(b, 16, b.size());
	     },
	     "QVS2 expanded canonical payload exceeds 512 MiB"},
	    {"a NaN bound", [](std::string &b) { Set(b, 76, std::numeric_limits<float>::quiet_NaN()); }, "QVS2 bounds are invalid"},
	    {"minimum above maximum", [](std::string &b) { Set(b, 80, 1e30f); }, "QVS2 bounds are invalid"},
	    {"a reserved byte", [](std::string &b) { b[127] = 1; }, "QVS2 reserved header bytes must be zero"},
	    {"total raw size", [](std::string &b) { Set<uint64_t>(b, 96, 1); }, "QVS2 header CRC32 mismatch"},
	    {"the header CRC", [](std::string &b) { b[105] ^= 1; }, "QVS2 header CRC32 mismatch"},
	    {"a table byte", [](std::string &b) { b[130] ^= 1; }, "QVS2 table CRC32 mismatch"},
	};
	for (const auto &c : cases) {
		std::string bytes = valid;
		c.mutate(bytes);
		const auto r = Read(bytes);
		ExpectEmptyFailure(r, c.what);
		EXPECT_EQ(r.message, c.message) << c.what;
	}
	// The budget is decided by the length alone; nothing beyond the magic is read.
	const qv::Data claimed(valid.data(), size_t(536870913));
	EXPECT_EQ(qv::ReadGaussianSplatData(claimed).message, "Native Gaussian asset exceeds the configured byte budget");
}

// After the CRCs: the table entries and the blocks, with table and header sealed again after each change.
TEST(SplatContainer, TableAndBlockChecks) {
	// 1000 splats give four blocks, 256 three times and then 232, so there is a last entry as well
	// as ones with a successor.
	const std::string valid = Write(MakeCanonical(1000, 1));
	const uint32_t entry1 = 128 + 32;
	using Mutation = std::function<void(std::string &)>;
	const char *entry = "QVS2 table entry is invalid or non-canonical";
	const struct {
		const char *what;
		Mutation mutate;
		const char *message;
	} cases[] = {
	    {"an offset", [&](std::string &b) { Set(b, entry1, Get<uint64_t>(b, entry1) + 1); }, entry},
	    {"compressed size 0", [&](std::string &b) { Set<uint32_t>(b, entry1 + 8, 0); }, entry},
	    {"a raw size", [&](std::string &b) { Set<uint32_t>(b, entry1 + 12, 256 * 112 + 1); }, entry},
	    {"a splat count", [&](std::string &b) { Set<uint32_t>(b, entry1 + 16, 255); }, entry},
	    {"a reserved word", [&](std::string &b) { Set<uint64_t>(b, entry1 + 24, 1); }, entry},
	    {"a block beyond the end", [&](std::string &b) { Set<uint32_t>(b, 128 + 3 * 32 + 8, 1 << 30); },
	     "QVS2 compressed block exceeds the file length"},
	    {"a gap before the end",
	     [&](std::string &b) {
		     // The last block is used on purpose: shortening an earlier one would make the next
		     // entry's offset wrong and end in the entry message instead.
		     Set<uint32_t>(b, 128 + 3 * 32 + 8, Get<uint32_t>(b, 128 + 3 * 32 + 8) - 1);
	     },
	     "QVS2 payload blocks are not consecutive or the file has trailing bytes"},
	    {"one byte appended, size fixed", [&](std::string &b) { b += 'x', Set<uint64_t>(b, 16, b.size()); },
	     "QVS2 payload blocks are not consecutive or the file has trailing bytes"},
	    {"total raw size", [&](std::string &b) { Set<uint64_t>(b, 96, Get<uint64_t>(b, 96) + 1); },
	     "QVS2 total uncompressed length mismatch"},
	    {"a raw CRC", [&](std::string &b) { Set<uint32_t>(b, 128 + 2 * 32 + 20, 0); }, "QVS2 block 2: QVS2 raw block CRC32 mismatch"},
	};
	for (const auto &c : cases) {
		std::string bytes = valid;
		c.mutate(bytes);
		// Without this, every row would stop at a CRC mismatch and never reach the check it is
		// meant for.
		Reseal(bytes);
		const auto r = Read(bytes);
		ExpectEmptyFailure(r, c.what);
		EXPECT_EQ(r.message, c.message) << c.what;
	}
	// Blocks are not covered by the table CRC: a changed compressed byte is found by inflating block 3.
	std::string damaged = valid;
	// The entry's first field is the block's offset in the file, so this hits the eleventh byte of
	// its stream.
	damaged[Get<uint64_t>(valid, 128 + 3 * 32) + 10] ^= 0x55;
	const auto r = Read(damaged);
	ExpectEmptyFailure(r);
	// Only the start of the message is fixed, because the kind of failure depends on what the
	// changed byte does to the stream. rfind with position 0 tests for a prefix.
	EXPECT_EQ(r.message.rfind("QVS2 block 3: ", 0), 0u) << r.message;
}

// A block whose checks all pass can still hold a set that is not canonical.
TEST(SplatContainer, DecodedBlocksAreValidated) {
	// Five splats fit in one block, as WithOnlyBlock requires. The raw block is 5 * 64 + 5 * 48 =
	// 560 bytes.
	qv::GaussianSplatData d = MakeCanonical(5, 1);
	const std::string bytes = Write(d);
	std::string raw(reinterpret_cast<const char *>(d.base.data()), d.base.size() * 4);
	raw += std::string(reinterpret_cast<const char *>(d.sh.data()), d.sh.size() * 4);
	// The unchanged block must pass first, so that the failures below are due to the changed value
	// and not to the rebuilt container.
	ASSERT_TRUE(Read(WithOnlyBlock(bytes, raw, Compress(raw))).ok);
	std::string bad = raw;
	Set(bad, 2 * 64 + 3 * 4, 1.5f); // opacity of splat 2
	EXPECT_EQ(Read(WithOnlyBlock(bytes, bad, Compress(bad))).message, "Native opacity outside [0,1] at splat 2");
	bad = raw;
	// SH follows the base records, three groups per splat, so group 4 is the second one of splat
	// 1: 320 + 64 + 12 = byte 396.
	Set(bad, 5 * 64 + 4 * 16 + 3 * 4, 1.f); // reserved lane of splat 1's second SH group
	EXPECT_EQ(Read(WithOnlyBlock(bytes, bad, Compress(bad))).message, "Native SH reserved lane must be zero");

	// The stream itself: it must hold exactly the raw size and nothing after its end.
	EXPECT_EQ(Read(WithOnlyBlock(bytes, raw, Compress(raw) + "x")).message,
	          "QVS2 block 0: QVS2 compressed block has trailing bytes");
	// The stream is valid but holds 559 bytes where the entry says 560, so it ends early; the next
	// case holds 561 and overruns.
	EXPECT_EQ(Read(WithOnlyBlock(bytes, raw, Compress(raw.substr(1)))).message,
	          "QVS2 block 0: QVS2 decompressed block length mismatch");
	EXPECT_EQ(Read(WithOnlyBlock(bytes, raw, Compress(raw + "x"))).message,
	          "QVS2 block 0: Corrupt/truncated QVS2 zlib stream or decompressed size overrun");
	// Bare deflate data has no zlib header, so it is refused even though it encodes the right
	// bytes.
	EXPECT_EQ(Read(WithOnlyBlock(bytes, raw, RawDeflate(raw))).message,
	          "QVS2 block 0: Corrupt/truncated QVS2 zlib stream or decompressed size overrun");

	const std::string quantized = Write(d, qv::GSS_Quantized);
	// The entry's raw size, at 128 + 12. Here it is 72 + 3 * 12 + 5 * (17 + 3 * 3) = 238.
	const uint32_t raw_size = Get<uint32_t>(quantized, 140);
	std::string codes = Inflate(quantized.substr(160), raw_size);
	// A quantized block ends with SH codes. 0x80 is -128 as a signed byte, outside the symmetric
	// range of -127 to 127.
	codes[raw_size - 1] = char(0x80);
	EXPECT_EQ(Read(WithOnlyBlock(quantized, codes, Compress(codes))).message,
	          "QVS2 block 0: Invalid QVS2 quantized SH code");
	// One byte less makes the raw size differ from what the count and degree demand, so the entry
	// is refused before anything is inflated.
	codes.pop_back();
	EXPECT_EQ(Read(WithOnlyBlock(quantized, codes, Compress(codes))).message,
	          "QVS2 table entry is invalid or non-canonical");
}

TEST(SplatContainer, EveryChangedHeaderByteFailsAtItsFieldOrTheHeaderCrc) {
	const std::string valid = Write(MakeCanonical(300, 1));
	for (size_t at = 0; at < 128; ++at) {
		// These four bytes are the header CRC itself, which has its own row in HeaderChecks.
		if (at >= 104 && at < 108)
			continue;
		std::string bytes = valid;
		// Flipping all eight bits guarantees a changed value, often a large one: at byte 35 the
		// count becomes 0xFF00012C and fails the count check. At byte 108, in the table CRC, no
		// field check applies and the header CRC finds it.
		bytes[at] ^= char(0xFF);
		const std::string message = Read(bytes).message;
		if (at < 4)
			EXPECT_EQ(message, "Unsupported Gaussian magic (expected QVS2; recompile QVS0/QVS1 assets)") << at;
		else if (at >= 96 && at < 104) // the total raw size is checked after the CRCs
			EXPECT_EQ(message, "QVS2 header CRC32 mismatch") << at;
		else if (message != "QVS2 header CRC32 mismatch") {
			// Else an earlier check of the field refuses the value.
			static const std::set<std::string> earlier = {
			    "Unsupported QVS2 major/minor version", "Invalid QVS2 endian marker or header size",
			    "QVS2 total length is invalid or exceeds 512 MiB", "QVS2 contains unsupported required flags",
			    "QVS2 count/source count/SH degree is invalid", "QVS2 higher-SH flag disagrees with SH degree",
			    "Unsupported QVS2 storage encoding", "QVS2 block/table layout is not canonical",
			    "QVS2 payload offset exceeds the file length", "QVS2 bounds are invalid",
			    "QVS2 reserved header bytes must be zero"};
			EXPECT_TRUE(earlier.count(message)) << at << ": " << message;
		}
	}
}

TEST(SplatContainer, DamagedContainersFail) {
	for (qv::GaussianSplatStorage storage : {qv::GSS_Float32, qv::GSS_Quantized}) {
		const std::string bytes = Write(MakeCanonical(300, 1), storage);
		// The undamaged container has to read, or the failures below would prove nothing.
		ASSERT_TRUE(Read(bytes).ok);
		ForEachCorruption(bytes, [&](const std::string &damaged, const std::string &what) {
			// The headerless import may accept damaged input; here it must always fail, as the
			// CRCs, the lengths and the reserved fields leave no byte unchecked.
			ExpectEmptyFailure(Read(damaged), what);
		});
	}
}

} // namespace
