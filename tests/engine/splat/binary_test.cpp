// Headerless 32-byte splat import: decoding of the packed fields, record checks and damaged files (run under
// --asan as well).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "splat_expect.h"
#include "splat_fixtures.h"

namespace {

using namespace qv_splat_test;

// Feeds packed 32-byte splat records to the importer and looks at the decoded lanes, the exact
// refusal message or, for damaged bytes, whether the result is sound. The tests build records with
// TrainerSplatRecords, pack them with SplatBytes and hand the bytes to Import. The first option
// caps the splats kept; its default of 0 sets no cap, so both records of the decode test come
// back.
qv::GaussianSplatDataResult Import(const std::string &bytes, qv::GaussianSplatImportOptions options = {0, 3, false}) {
	return qv::ImportGaussianSplatBinary(Wrap(bytes), options);
}

TEST(BinarySplatImport, PackedFieldsDecode) {
	std::vector<SplatRecord> records = TrainerSplatRecords(2);
	records[0] = {{1.f, 2.f, 3.f}, {0.5f, 0.25f, 2.f}, {128, 0, 255, 0}, {255, 128, 128, 128}};
	records[1].rgba[3] = 255;
	// Byte 128 stands for 0 and byte 0 for -1. The third byte stays as TrainerSplatRecords made
	// it, and the exact zero expected in lane 10 depends on it.
	records[1].rotation[0] = 128, records[1].rotation[1] = 0, records[1].rotation[3] = 128; // (0, -1, 0, 0)
	const auto r = Import(SplatBytes(records));
	ASSERT_TRUE(r.ok) << r.message;
	EXPECT_EQ(r.data.sh_degree, 0u);
	EXPECT_TRUE(r.data.sh.empty());
	EXPECT_FALSE(r.data.antialiased);
	const float *s = Record(r.data, 0);
	EXPECT_EQ(Lanes(s, 0, 3), (std::vector<float>{1.f, 2.f, 3.f}));
	EXPECT_EQ(s[3], 0.f);
	EXPECT_EQ(Lanes(s, 4, 3), (std::vector<float>{0.5f, 0.25f, 2.f}));
	EXPECT_EQ(Lanes(s, 8, 4), (std::vector<float>{1.f, 0.f, 0.f, 0.f}));
	EXPECT_NEAR(s[12], 0.00695, 0.00001);
	// A colour byte becomes an SH band 0 coefficient: 128 / 255 - 0.5 = 0.00196, divided by
	// 0.28209 gives 0.00695. Bytes 0 and 255 give the two ends, about -1.77 and 1.77.
	EXPECT_EQ(s[12], float((128 / 255.0 - 0.5) / 0.28209479177387814));
	EXPECT_EQ(s[13], float(-0.5 / 0.28209479177387814));
	EXPECT_EQ(s[14], float(0.5 / 0.28209479177387814));
	// Lanes 7 and 15 carry no field: position and opacity fill 0 to 3, scale 4 to 6, rotation 8 to
	// 11 and colour 12 to 14.
	EXPECT_EQ(s[7] + s[15], 0.f);
	const float *t = Record(r.data, 1);
	EXPECT_EQ(t[3], 1.f);
	EXPECT_EQ(Lanes(t, 8, 4), (std::vector<float>{0.f, -1.f, 0.f, 0.f}));
}

TEST(BinarySplatImport, LengthAndRecordChecks) {
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	const std::string valid = SplatBytes(TrainerSplatRecords(3));
	using Mutation = std::function<void(std::vector<SplatRecord> &)>;
	// The second row breaks two fields of one record and expects the scale message, which pins the
	// order: x's scale is judged before y's position.
	const struct {
		const char *what;
		Mutation mutate;
		const char *message;
	} cases[] = {
	    {"position y NaN", [](auto &r) { r[1].position[1] = NaN; }, "Non-finite .splat position at source record 1"},
	    {"scale x 0 before y NaN", [](auto &r) { r[2].scale[0] = 0.f, r[2].position[1] = NaN; },
	     "Invalid positive linear scale at source record 2"},
	    {"scale z infinite", [](auto &r) { r[0].scale[2] = INFINITY; }, "Invalid positive linear scale at source record 0"},
	    {"scale y negative", [](auto &r) { r[0].scale[1] = -1.f; }, "Invalid positive linear scale at source record 0"},
	    {"scale z NaN", [](auto &r) { r[0].scale[2] = NaN; }, "Invalid positive linear scale at source record 0"},
	    {"rotation all 128", [](auto &r) { r[2].rotation[0] = r[2].rotation[1] = r[2].rotation[2] = r[2].rotation[3] = 128; },
	     "Zero/invalid packed WXYZ quaternion at source record 2"},
	};
	for (const auto &c : cases) {
		std::vector<SplatRecord> records = TrainerSplatRecords(3);
		c.mutate(records);
		// The first record is dropped when one is kept: it is checked all the same.
		for (uint32_t max_count : {0u, 1u}) {
			// The message must name the index in the source, so it is the same whether or not the
			// cap drops records.
			const auto r = Import(SplatBytes(records), {max_count, 0, false});
			ExpectEmptyFailure(r, c.what);
			EXPECT_EQ(r.message, c.message) << c.what;
		}
	}
	// 31 bytes are no multiple of 32 either, but less than one record is reported first; 33 bytes
	// hold a record and so reach the multiple check.
	EXPECT_EQ(Import(valid.substr(0, 31)).message, "Empty or truncated headerless 32-byte Gaussian .splat input");
	EXPECT_EQ(Import("").message, "Empty or truncated headerless 32-byte Gaussian .splat input");
	EXPECT_EQ(Import(valid.substr(0, 33)).message, "Gaussian .splat input length must be an exact multiple of 32 bytes");
	EXPECT_EQ(qv::ImportGaussianSplatBinary(qv::Data(), {}).message,
	          "Empty or truncated headerless 32-byte Gaussian .splat input");
}

TEST(BinarySplatImport, DamagedFilesGiveCanonicalDataOrAnEmptyFailure) {
	const std::string bytes = SplatBytes(TrainerSplatRecords(3));
	// The fields fill all 32 bytes of a record and leave no room for a checksum, so damage may
	// decode to another valid set. Either outcome is therefore accepted.
	ForEachCorruption(bytes, [&](const std::string &damaged, const std::string &what) {
		ExpectSoundResult(Import(damaged, {2, 3, true}), what);
	});
}

} // namespace
