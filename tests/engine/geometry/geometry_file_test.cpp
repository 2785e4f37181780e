/*
 * Checks the geometry file format in both directions against a plain description of a file, which
 * the test support turns into bytes without the engine's writer. Described converts that
 * description into the geometry the reader should return, while Load and Save run the engine's
 * reader and writer over memory. Comparing against both keeps a mistake shared by reader and
 * writer from cancelling out. The rest covers refused input, writers that run out of room, and the
 * wrappers that open and close files by path.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/geometry/geometry_file.h"
#include "engine/geometry/geometry_to_model.h"
#include "foundation/file.h"
#include "geometry_fixtures.h"
#include "support/geometry_file.h"
#include "support/short_writer.h"
#include "warning_log.h"

namespace {

using qv_test::Bytes;
using qv_test::GeometryFile;

// The geometry a file describes, as the reader must give it.
qv::Geometry Described(const GeometryFile &file) {
	qv::Geometry geo;
	// Groups a flat list of floats into vectors of three; an incomplete group at the end is
	// dropped.
	auto vec3s = [](const std::vector<float> &f) {
		std::vector<qv::Vec3> out;
		for (size_t i = 0; i + 2 < f.size(); i += 3)
			out.emplace_back(f[i], f[i + 1], f[i + 2]);
		return out;
	};
	geo.vtx = vec3s(file.vtx);
	for (const auto &polygon : file.pol)
		geo.pol.push_back({polygon[0], polygon[1]});
	geo.binding = file.binding;
	geo.normal = vec3s(file.normal);
	for (size_t i = 0; i + 3 < file.color.size(); i += 4)
		geo.color.emplace_back(file.color[i], file.color[i + 1], file.color[i + 2], file.color[i + 3]);
	// A tangent record is two vectors, six floats in the file, so the list is read as vectors and
	// then taken in pairs.
	const std::vector<qv::Vec3> frames = vec3s(file.tangent);
	for (size_t i = 0; i + 1 < frames.size(); i += 2)
		geo.tangent.push_back({frames[i], frames[i + 1]});
	for (int set = 0; set < 8; ++set)
		for (size_t i = 0; i + 1 < file.uv[set].size(); i += 2)
			geo.uv[set].emplace_back(file.uv[set][i], file.uv[set][i + 1]);
	for (const qv_test::GeometryFileSkin &skin : file.skin) {
		qv::Geometry::Skin record;
		for (int k = 0; k < 4; ++k) {
			// Version 1 stores bone indices in 8 bits, so only the low byte can come back: 300
			// would load as 44.
			record.index[k] = file.version == 1 ? uint8_t(skin.index[k]) : skin.index[k];
			record.weight[k] = skin.weight[k];
		}
		geo.skin.push_back(record);
	}
	for (const auto &matrix : file.bind_pose) {
		qv::Mat4 m; // the file holds the matrix in memory order
		std::memcpy(m.m, matrix.data(), sizeof m.m);
		geo.bind_pose.push_back(m);
	}
	return geo;
}

qv::Geometry Load(const Bytes &bytes, const char *name = "g") {
	const qv::Data data(bytes.data(), bytes.size());
	return qv::LoadGeometry(qv::g_data_reader, qv::DataReadHandle(data), name);
}

// A failed save is recorded as a test failure, but whatever was written is still returned for the
// caller to compare.
Bytes Save(const qv::Geometry &geo) {
	qv::Data data;
	EXPECT_TRUE(qv::SaveGeometry(qv::g_data_writer, qv::DataWriteHandle(data), geo));
	return Bytes(data.GetData(), data.GetData() + data.GetSize());
}

bool IsEmpty(const qv::Geometry &geo) { return qv_test::SameGeometry(geo, qv::Geometry()); }

std::string TempPath(const char *name) { return ::testing::TempDir() + name; }

// Counts the entries of the process's descriptor folder. The total includes the dot entries and
// the descriptor opendir itself uses, so only the difference between two calls means anything.
// Where the folder cannot be opened it is 0 both times.
size_t OpenDescriptors() {
	size_t n = 0;
	if (DIR *dir = opendir("/proc/self/fd")) {
		while (readdir(dir))
			++n;
		closedir(dir);
	}
	return n;
}

TEST(GeometryFile, AnEmptyGeometryIsTheHeaderAndSixteenZeroCounts) {
	const Bytes bytes = Save(qv::Geometry());
	Bytes expected = {'Q', 'V', 'F', 'F', 0x20, 2, 0, 0, 0};
	// Four bytes of magic, one marker and a 32-bit version make 9; sixteen 32-bit counts add 64,
	// giving 73.
	expected.resize(73, 0);
	EXPECT_EQ(bytes, expected);
	qv_test::WarningLog log;
	EXPECT_TRUE(IsEmpty(Load(bytes)));
	EXPECT_TRUE(log.messages.empty());
}

// The engine writer gives exactly the bytes written field by field, and they load back whole.
TEST(GeometryFile, EverySixteenArraysSaveAndLoadBackByteForByte) {
	const GeometryFile file = qv_test::full_geometry_file(2);
	const qv::Geometry geo = Described(file);
	for (int set = 0; set < 8; ++set)
		ASSERT_EQ(geo.uv[set].size(), 7u);
	const Bytes bytes = Save(geo);
	EXPECT_EQ(bytes, qv_test::geometry_file_bytes(file));
	qv_test::WarningLog log;
	EXPECT_TRUE(qv_test::SameGeometry(Load(bytes), geo));
	EXPECT_TRUE(log.messages.empty());
}

TEST(GeometryFile, EachVersionLoadsItsOwnSkinForm) {
	GeometryFile v1 = qv_test::full_geometry_file(1);
	// All indices fit in 8 bits here, which makes the widening on load lossless.
	v1.skin[0] = {{3, 1, 0, 0}, {255, 0, 0, 0}};
	GeometryFile v2 = qv_test::full_geometry_file(2);
	v2.skin[0] = {{300, 1, 0, 65535}, {255, 0, 7, 0}}; // 16-bit indices
	for (const GeometryFile &file : {qv_test::full_geometry_file(0), v1, v2}) {
		qv_test::WarningLog log;
		const qv::Geometry loaded = Load(qv_test::geometry_file_bytes(file));
		EXPECT_TRUE(qv_test::SameGeometry(loaded, Described(file))) << "version " << file.version;
		EXPECT_TRUE(log.messages.empty());
		// Version 0 has neither skins nor bind poses, so these must stay empty while the older
		// arrays still load.
		if (file.version == 0) {
			EXPECT_TRUE(loaded.skin.empty());
			EXPECT_TRUE(loaded.bind_pose.empty());
			EXPECT_EQ(loaded.vtx.size(), 5u);
		}
	}
	const qv::Geometry loaded = Load(qv_test::geometry_file_bytes(v1));
	ASSERT_EQ(loaded.skin.size(), 5u);
	const uint16_t indices[4] = {3, 1, 0, 0};
	const uint8_t weights[4] = {255, 0, 0, 0};
	// Compares the raw 16-bit indices: had the 8-bit ones been copied without widening, 3 and 1
	// would have merged into a single index.
	EXPECT_EQ(std::memcmp(loaded.skin[0].index, indices, sizeof indices), 0);
	EXPECT_EQ(std::memcmp(loaded.skin[0].weight, weights, sizeof weights), 0);
}

TEST(GeometryFile, RefusalsGiveAnEmptyGeometryAndOneWarning) {
	const Bytes good = qv_test::geometry_file_bytes(qv_test::full_geometry_file(2));
	// Damages one byte of a valid file. Byte 3 is the last letter of the magic, byte 4 the marker,
	// and bytes 5 to 8 the version with its low byte first, so a 1 in byte 8 adds 2^24.
	auto with = [&](size_t at, uint8_t value) {
		Bytes bytes = good;
		bytes[at] = value;
		return bytes;
	};
	// A model file: its version byte and the first three bytes of its layout hash make the 32-bit version.
	qv::Data model;
	ASSERT_TRUE(qv::SaveGeometryModel(qv::g_data_writer, qv::DataWriteHandle(model), Described(qv_test::full_geometry_file()),
	                                  qv::MOL_None));
	const Bytes model_bytes(model.GetData(), model.GetData() + model.GetSize());
	ASSERT_NE(model_bytes[6] | model_bytes[7] | model_bytes[8], 0) << "a hash that would read as version 2";
	// "QVFF", marker, version 2, then a vertex count of 2^32 - 1 (48 GiB of positions) in a 13-byte file.
	const Bytes huge_count = {'Q', 'V', 'F', 'F', 0x20, 2, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
	// The cut at 20 falls after the 9-byte header and the 4-byte vertex count, 7 bytes into the
	// first position.
	const struct {
		const char *what;
		Bytes bytes;
		const char *warning;
	} cases[] = {
	    {"magic", with(3, 'X'), "Cannot load model 'g', invalid magic marker"},
	    {"marker", with(4, 0x21), "Cannot load model 'g', invalid model marker"},
	    {"version 3", with(5, 3), "Cannot load model 'g', unsupported version"},
	    {"version 2^24 + 2", with(8, 1), "Cannot load model 'g', unsupported version"},
	    {"model file", model_bytes, "Cannot load model 'g', unsupported version"},
	    {"empty", {}, "Cannot load model 'g', truncated file"},
	    {"inside the magic", Bytes(good.begin(), good.begin() + 3), "Cannot load model 'g', truncated file"},
	    {"inside the version", Bytes(good.begin(), good.begin() + 7), "Cannot load model 'g', truncated file"},
	    {"inside an array", Bytes(good.begin(), good.begin() + 20), "Cannot load model 'g', truncated file"},
	    {"last byte", Bytes(good.begin(), good.end() - 1), "Cannot load model 'g', truncated file"},
	    {"huge count", huge_count, "Cannot load model 'g', truncated file"},
	};
	for (const auto &c : cases) {
		qv_test::WarningLog log;
		EXPECT_TRUE(IsEmpty(Load(c.bytes))) << c.what;
		// Comparing the whole list also rules out a second warning from a reader that carries on
		// after the first failure.
		EXPECT_EQ(log.messages, std::vector<std::string>{c.warning}) << c.what;
	}

	qv_test::WarningLog log;
	qv::Handle invalid;
	invalid.value = 0; // no Data
	EXPECT_TRUE(IsEmpty(qv::LoadGeometry(qv::g_data_reader, invalid, "g")));
	EXPECT_EQ(log.messages, std::vector<std::string>{"Cannot load model 'g', invalid file handle"});
}

// Whatever follows the bind poses is not read.
TEST(GeometryFile, TrailingBytesAreLeftUnread) {
	Bytes bytes = qv_test::geometry_file_bytes(qv_test::full_geometry_file(2));
	// The extra byte must not cause a refusal, so a reader cannot use the end of the data to judge
	// whether the file is whole.
	bytes.push_back(0xee);
	EXPECT_TRUE(qv_test::SameGeometry(Load(bytes), Described(qv_test::full_geometry_file(2))));
}

TEST(GeometryFile, AWriteThatComesUpShortIsReported) {
	const qv::Geometry geo = Described(qv_test::full_geometry_file(2));
	const Bytes whole = Save(geo);
	// Tries each possible amount of room, so the write fails once at every byte of the file,
	// inside the header, the counts and the arrays.
	for (size_t room = 0; room < whole.size(); ++room) {
		qv_test::ShortWriter writer;
		writer.room = room;
		EXPECT_FALSE(qv::SaveGeometry(qv_test::kShortWriter, qv_test::ShortWriterHandle(writer), geo)) << room;
		// What was accepted must be an exact prefix of the whole file. A later, smaller write that
		// still fitted after a failed one would leave a hole and break this.
		EXPECT_EQ(writer.written, Bytes(whole.begin(), whole.begin() + ptrdiff_t(room))) << "no gap, " << room;
	}
	qv_test::ShortWriter writer;
	// With exactly enough room the save succeeds, so the failures above come from the missing
	// bytes alone.
	writer.room = whole.size();
	EXPECT_TRUE(qv::SaveGeometry(qv_test::kShortWriter, qv_test::ShortWriterHandle(writer), geo));
	EXPECT_EQ(writer.written, whole);
	EXPECT_FALSE(qv::SaveGeometry(qv_test::kShortWriter, qv::Handle(), geo)) << "invalid handle";
}

TEST(GeometryFile, FileWrappersRoundTripReportFailuresAndCloseWhatTheyOpen) {
	const qv::Geometry geo = Described(qv_test::full_geometry_file(2));
	const std::string path = TempPath("geometry_file_test.geo");
	const std::string missing_folder = TempPath("geometry_file_test_missing/g.geo");
	// Taken before any file is opened; the same count at the end shows that successful and failed
	// calls alike closed their descriptors.
	const size_t descriptors = OpenDescriptors();

	ASSERT_TRUE(qv::SaveGeometryToFile(path.c_str(), geo));
	const Bytes saved = Save(geo);
	// The file must hold the same bytes as a save into memory, with nothing added by the wrapper.
	EXPECT_EQ(qv::FileToString(path.c_str()), std::string(saved.begin(), saved.end()));
	{
		qv_test::WarningLog log;
		EXPECT_TRUE(qv_test::SameGeometry(qv::LoadGeometryFromFile(path.c_str()), geo));
		EXPECT_TRUE(log.messages.empty());
	}
	{
		qv_test::WarningLog log;
		EXPECT_TRUE(IsEmpty(qv::LoadGeometryFromFile(missing_folder.c_str())));
		// The wrapper passes the path as the model's name, so the warning tells which file could
		// not be opened.
		EXPECT_EQ(log.messages,
		          std::vector<std::string>{"Cannot load model '" + missing_folder + "', invalid file handle"});
	}
	EXPECT_FALSE(qv::SaveGeometryToFile(missing_folder.c_str(), geo));
	// A failed save must not leave a file behind or create the missing folder.
	EXPECT_FALSE(qv::Exists(missing_folder.c_str()));
	// A full disk shows when the stream flushes, at the close.
	EXPECT_FALSE(qv::SaveGeometryToFile("/dev/full", geo));
	// A damaged file read through the wrapper is closed too.
	ASSERT_TRUE(qv::StringToFile(path.c_str(), "QVFF\x20"));
	// The file holds the magic and the marker but no version, so the load fails after the file was
	// opened, the path on which a close is easily forgotten.
	EXPECT_TRUE(IsEmpty(qv::LoadGeometryFromFile(path.c_str())));
	EXPECT_EQ(OpenDescriptors(), descriptors);
	qv::Unlink(path.c_str());
}

} // namespace
