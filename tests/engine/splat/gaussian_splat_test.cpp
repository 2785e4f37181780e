// What every importer shares: canonical validation, import preparation, midpoint subsampling,
// normalisation, empty failures and the bounded file loader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "splat_expect.h"
#include "splat_fixtures.h"
#include "support/process.h"

namespace {

using namespace qv_splat_test;
using qv::splat_internal::ValidateCanonical;

// Written into single lanes below: a NaN fails every ordered comparison, so a range test phrased
// the wrong way round would let it pass.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Two splats of SH degree 1, every rule satisfied.
qv::GaussianSplatData CanonicalSet() {
	// Each splat takes 16 floats: position in lanes 0 to 2, opacity in 3, scale in 4 to 6,
	// quaternion in 8 to 11 with w first, DC colour in 12 to 14. Lanes 7 and 15 are reserved and
	// must stay zero.
	qv::GaussianSplatData d;
	d.count = d.source_count = 2;
	d.sh_degree = 1;
	// Two splats of 16 lanes. Filling with zero also settles the reserved lanes and the x, y and z
	// of the quaternion, so the loop sets only the rest.
	d.base.assign(32, 0.f);
	for (uint32_t i = 0; i < 2; ++i) {
		float *r = &d.base[i * 16];
		// Splat 0 sits at the origin and splat 1 at (1, 2, -1), which is where the bounds further
		// down come from. Change one and the other must follow.
		r[0] = float(i), r[1] = 2.f * float(i), r[2] = -float(i);
		r[3] = 0.5f;
		r[4] = r[5] = r[6] = 1.f;
		r[8] = 1.f;
		r[12] = r[13] = r[14] = 0.1f;
	}
	// Degree 1 has 3 coefficients per splat, each stored as a vec4 of red, green, blue and a
	// reserved lane: 2 * 3 * 4 = 24 floats.
	d.sh.assign(2 * 3 * 4, 0.f);
	// Runs over the 6 vec4s and leaves the fourth lane of each at zero, as validation demands.
	for (size_t g = 0; g < 6; ++g)
		d.sh[g * 4] = d.sh[g * 4 + 1] = d.sh[g * 4 + 2] = 0.2f;
	// The exact box of the two positions. Validation compares it with the payload, with only a
	// small tolerance.
	d.bounds_min = qv::Vec3(0.f, 0.f, -1.f);
	d.bounds_max = qv::Vec3(1.f, 2.f, 0.f);
	return d;
}

// Every case starts from the valid set and breaks it. Cases with two faults pin the order of the
// checks: a NaN is reported before a bad opacity, and a bad opacity before a bad scale in the same
// splat.
TEST(GaussianSplatValidation, EachRuleHasItsMessageAndTheFirstFailingRuleDecides) {
	using Mutation = std::function<void(qv::GaussianSplatData &)>;
	// An index of 16 + lane addresses splat 1, a bare lane splat 0. The case above the limit
	// raises both counts, or the source count would be too small as well. Degree 2 needs 2 * 8 * 4
	// = 64 SH floats where the set has 24. SH index 4 * 4 + 1 is the green lane of vec4 4, which
	// is coefficient 1 of splat 1.
	const struct {
		const char *what;
		Mutation mutate;
		// Compared as a whole string, so the splat or vec4 index inside it is checked too.
		const char *message; // nullptr: still valid
	} cases[] = {
	    {"count 0", [](auto &d) { d.count = 0; }, "Gaussian count must be in 1..2097152"},
	    {"count above the limit", [](auto &d) { d.count = d.source_count = 2097153; },
	     "Gaussian count must be in 1..2097152"},
	    {"source count below count", [](auto &d) { d.source_count = 1; },
	     "Gaussian source count is smaller than retained count"},
	    {"SH degree 4", [](auto &d) { d.sh_degree = 4; }, "Gaussian SH degree exceeds 3"},
	    {"base one float short", [](auto &d) { d.base.pop_back(); },
	     "Gaussian CPU payload sizes disagree with count/SH degree"},
	    {"sh for another degree", [](auto &d) { d.sh_degree = 2; },
	     "Gaussian CPU payload sizes disagree with count/SH degree"},
	    {"bound not finite", [](auto &d) { d.bounds_max.y = NaN; }, "Gaussian bounds are invalid"},
	    {"minimum above maximum", [](auto &d) { d.bounds_min.z = 0.5f; }, "Gaussian bounds are invalid"},
	    {"NaN DC lane", [](auto &d) { d.base[16 + 13] = NaN; }, "Non-finite native base payload at splat 1"},
	    {"NaN before a bad opacity", [](auto &d) { d.base[16 + 14] = NaN, d.base[16 + 3] = 2.f; },
	     "Non-finite native base payload at splat 1"},
	    {"opacity above 1", [](auto &d) { d.base[16 + 3] = 1.5f; }, "Native opacity outside [0,1] at splat 1"},
	    {"opacity below 0", [](auto &d) { d.base[3] = -0.1f; }, "Native opacity outside [0,1] at splat 0"},
	    {"opacity before scale", [](auto &d) { d.base[3] = 2.f, d.base[5] = 0.f; },
	     "Native opacity outside [0,1] at splat 0"},
	    {"scale 0", [](auto &d) { d.base[5] = 0.f; }, "Native scale is not positive at splat 0"},
	    {"lane 7", [](auto &d) { d.base[7] = 1.f; }, "Native base reserved lanes must be zero"},
	    {"lane 15", [](auto &d) { d.base[16 + 15] = 1.f; }, "Native base reserved lanes must be zero"},
	    {"quaternion norm 1.0005", [](auto &d) { d.base[8] = 1.0005f; }, nullptr},
	    {"quaternion norm 1.002", [](auto &d) { d.base[8] = 1.002f; }, "Native quaternion is not normalized at splat 0"},
	    {"infinite SH lane", [](auto &d) { d.sh[4 * 4 + 1] = INFINITY; }, "Non-finite native SH payload at vec4 4"},
	    {"SH reserved lane", [](auto &d) { d.sh[2 * 4 + 3] = 1.f; }, "Native SH reserved lane must be zero"},
	    {"bound within tolerance", [](auto &d) { d.bounds_max.y = 2.00001f; }, nullptr},
	    {"bound beyond tolerance", [](auto &d) { d.bounds_max.y = 2.0001f; },
	     "Native bounds do not match the position payload"},
	    {"bound inside the box", [](auto &d) { d.bounds_min.x = 0.5f; },
	     "Native bounds do not match the position payload"},
	};
	for (const auto &c : cases) {
		// A new set for each case, so no mutation leaks into the next.
		qv::GaussianSplatData d = CanonicalSet();
		c.mutate(d);
		std::string message;
		const bool valid = ValidateCanonical(d, message);
		EXPECT_EQ(valid, c.message == nullptr) << c.what;
		// A valid set must leave the message empty, not merely return true.
		EXPECT_EQ(message, c.message ? c.message : "") << c.what;
	}
}

TEST(GaussianSplatImport, OptionsOutOfRangeAreRefused) {
	const std::string bytes = SplatBytes(TrainerSplatRecords(2));
	// The fields are the maximum count, the SH degree and the normalise flag. Each entry puts one
	// of them a single step beyond its range and keeps the other legal, so neither refusal can
	// hide the other.
	for (const qv::GaussianSplatImportOptions options : {qv::GaussianSplatImportOptions{2097153, 0, false},
	                                                     qv::GaussianSplatImportOptions{0, 4, false}}) {
		const auto r = qv::ImportGaussianSplatBinary(Wrap(bytes), options);
		ExpectEmptyFailure(r);
		EXPECT_EQ(r.message, "Import max-count must be 0 (all source splats) or in 1..2097152 and SH degree in 0..3");
	}
}

// At degree 3 a splat takes 16 base floats and 15 vec4s, 64 + 240 = 304 bytes, and 2097152 * 304 =
// 637534208. The budget of 512 MiB is 536870912.
TEST(GaussianSplatImport, ExpandedPayloadOver512MiBStatesItsSize) {
	qv::GaussianSplatData d;
	std::string message;
	// The source count is passed as a plain number, so the limit can be tested without building a
	// payload of that size.
	EXPECT_FALSE(qv::splat_internal::PrepareImport(d, 2097152, 3, {0, 3, false}, message));
	EXPECT_EQ(message, "Retained Gaussian expanded CPU payload requires 637534208 bytes, exceeding the 512 MiB "
	                   "budget; reduce max_count/sh_degree (CLI: --max-count/--sh-degree)");
	// Fewer splats fit at the same degree.
	EXPECT_TRUE(qv::splat_internal::PrepareImport(d, 2097152, 3, {1677721, 3, false}, message)) << message;
	// 1677721 * 304 = 510027184 bytes, which is under the budget. The retained count lands in the
	// data while the source count keeps the full number.
	EXPECT_EQ(d.count, 1677721u);
	EXPECT_EQ(d.source_count, 2097152u);
}

// Positions of the .splat fixture encode the record index in x.
std::vector<uint32_t> KeptRecords(uint32_t source, uint32_t max_count) {
	// Builds a file of numbered records, imports it and reads back which numbers survived.
	const std::string bytes = SplatBytes(TrainerSplatRecords(source));
	// Normalisation must stay off here: it would move and scale x, and the record index could no
	// longer be read from it.
	const auto r = qv::ImportGaussianSplatBinary(Wrap(bytes), {max_count, 0, false});
	EXPECT_TRUE(r.ok) << r.message;
	EXPECT_EQ(r.data.source_count, source);
	std::vector<uint32_t> kept;
	// Walks the retained splats in output order, so the comparisons in the test below also check
	// that the source order is kept.
	for (uint32_t i = 0; i < r.data.count; ++i)
		kept.push_back(uint32_t(Record(r.data, i)[0]));
	return kept;
}

// Output i takes source record floor((2i + 1) * source / (2 * kept)). For 10 and 4 the midpoints
// are 1.25, 3.75, 6.25 and 8.75, giving 1, 3, 6 and 8; for 7 and 1 it is 3.5, giving 3.
TEST(GaussianSplatImport, MidpointSubsamplingKeepsTheMiddleOfEachShare) {
	EXPECT_EQ(KeptRecords(10, 4), (std::vector<uint32_t>{1, 3, 6, 8}));
	EXPECT_EQ(KeptRecords(10, 1), (std::vector<uint32_t>{5}));
	EXPECT_EQ(KeptRecords(7, 1), (std::vector<uint32_t>{3}));
	// A maximum above the source count keeps everything and duplicates nothing; 0 in the next line
	// means no reduction.
	EXPECT_EQ(KeptRecords(5, 9), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
	EXPECT_EQ(KeptRecords(5, 0), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(GaussianSplatImport, SourcesAboveTheLimitNeedAnExplicitMaxCount) {
	// Exactly at the limit, where a maximum of 0 is still accepted.
	const std::string at_limit = SplatBytes(TrainerSplatRecords(2097152));
	auto r = qv::ImportGaussianSplatBinary(Wrap(at_limit), {0, 0, false});
	EXPECT_TRUE(r.ok) << r.message;
	EXPECT_EQ(r.data.count, 2097152u);
	// Lets go of the two-million-splat result before the next, equally large input is built.
	r = {};

	// Indices start at 0, so the record numbered 2097152 is the 2097153rd and the first one too
	// many.
	const std::string over = at_limit + SplatBytes({TrainerSplatRecord(2097152)});
	r = qv::ImportGaussianSplatBinary(Wrap(over), {0, 0, false});
	ExpectEmptyFailure(r);
	EXPECT_EQ(r.message, "Source Gaussian count 2097153 exceeds the supported 2097152-splat limit; explicitly set "
	                     "max_count (CLI: --max-count) to reduce the input");
	// The same bytes pass once the caller names a maximum. One record is dropped, and the source
	// count still reports the full 2097153.
	r = qv::ImportGaussianSplatBinary(Wrap(over), {2097152, 0, false});
	EXPECT_TRUE(r.ok) << r.message;
	EXPECT_EQ(r.data.count, 2097152u);
	EXPECT_EQ(r.data.source_count, 2097153u);
}

TEST(GaussianSplatImport, NormalisationFitsTheSourceBoxIntoLargestSideTwo) {
	// x from 0 to 9, y from -18 to 0, z from 1 to 5.5: the largest side is y's 18.
	const std::string bytes = SplatBytes(TrainerSplatRecords(10));
	// The box centre is (4.5, -9, 3.25) and half the largest side is 9, so each position becomes
	// (p - centre) / 9. One factor serves all axes and keeps the proportions: x ends at 4.5 / 9 =
	// 0.5 and z at 2.25 / 9 = 0.25.
	const auto all = qv::ImportGaussianSplatBinary(Wrap(bytes), {0, 0, true});
	ASSERT_TRUE(all.ok) << all.message;
	EXPECT_TRUE(all.data.normalized);
	EXPECT_FLOAT_EQ(all.data.bounds_min.y, -1.f);
	EXPECT_FLOAT_EQ(all.data.bounds_max.y, 1.f);
	EXPECT_FLOAT_EQ(all.data.bounds_min.x, -0.5f);
	EXPECT_FLOAT_EQ(all.data.bounds_max.x, 0.5f);
	EXPECT_FLOAT_EQ(all.data.bounds_min.z, -0.25f);
	EXPECT_FLOAT_EQ(all.data.bounds_max.z, 0.25f);
	// The same bytes without normalisation give the reference values for the comparison per splat.
	const auto plain = qv::ImportGaussianSplatBinary(Wrap(bytes), {0, 0, false});
	ASSERT_TRUE(plain.ok) << plain.message;
	EXPECT_FALSE(plain.data.normalized);
	// The comparisons are exact on purpose: the expected values are computed in double and rounded
	// to float once, so an import that worked in float throughout could differ in the last bit.
	for (uint32_t i = 0; i < 10; ++i) {
		const float *was = Record(plain.data, i), *is = Record(all.data, i);
		EXPECT_EQ(is[0], float((double(was[0]) - 4.5) / 9)) << i; // scales follow the positions
		EXPECT_EQ(is[4], float(double(was[4]) / 9)) << i;
		// Nine lanes from lane 7 on: both reserved lanes, the quaternion and the colour. Opacity
		// lies outside that run in lane 3 and is compared by itself.
		EXPECT_EQ(Lanes(is, 7, 9), Lanes(was, 7, 9)) << i; // rotation, colour and opacity do not
		EXPECT_EQ(is[3], was[3]) << i;
	}

	// Records 1, 3, 6 and 8 remain: the box is the source's, the bounds only what was kept.
	const auto some = qv::ImportGaussianSplatBinary(Wrap(bytes), {4, 0, true});
	ASSERT_TRUE(some.ok) << some.message;
	// The kept x run from 1 to 8, and y is -2x, so it runs from -16 to -2. Had the box been fitted
	// to the kept records, y would reach -1 and 1; here it stops at -7 / 9 and 7 / 9.
	EXPECT_FLOAT_EQ(some.data.bounds_min.x, (1.f - 4.5f) / 9.f);
	EXPECT_FLOAT_EQ(some.data.bounds_max.x, (8.f - 4.5f) / 9.f);
	EXPECT_FLOAT_EQ(some.data.bounds_min.y, (-16.f + 9.f) / 9.f);
	EXPECT_FLOAT_EQ(some.data.bounds_max.y, (-2.f + 9.f) / 9.f);
}

TEST(GaussianSplatImport, OneSharedPositionCannotBeNormalised) {
	// With all three records at (4, 4, 4) the largest side is 0, and the scale factor would be a
	// division by zero.
	std::vector<SplatRecord> records = TrainerSplatRecords(3);
	for (SplatRecord &r : records)
		r.position[0] = r.position[1] = r.position[2] = 4.f;
	const std::string bytes = SplatBytes(records);
	const auto failed = qv::ImportGaussianSplatBinary(Wrap(bytes), {0, 0, true});
	ExpectEmptyFailure(failed);
	EXPECT_EQ(failed.message, "Cannot normalize a zero-extent Gaussian asset");

	// Only normalising needs an extent. The same bytes import without it, with equal minimum and
	// maximum bounds.
	const auto kept = qv::ImportGaussianSplatBinary(Wrap(bytes), {0, 0, false});
	ASSERT_TRUE(kept.ok) << kept.message;
	EXPECT_EQ(kept.data.bounds_min.x, 4.f);
	EXPECT_EQ(kept.data.bounds_max.z, 4.f);
}

// The loader with a small budget; the importers use the same one with 1 GiB.
struct Loader : ::testing::Test {
	// GoogleTest constructs a new fixture object for every test, so each test has its own
	// directory object and files written by one are not expected by another.
	qv_test::TempDir dir;
	std::string Path(const char *name) { return (dir.path / name).string(); }
	// The budget is in bytes. Both out and message belong to the caller, so a test can pass the
	// same pair again and see what a later call does to them.
	bool Load(const std::string &path, uint64_t budget, qv::Data &out, std::string &message) {
		return qv::splat_internal::LoadBoundedFile(path.c_str(), budget, out, message);
	}
};

TEST_F(Loader, RefusesEmptyAndMissingPaths) {
	qv::Data out;
	std::string message;
	// Calls the loader directly because the helper takes a std::string, which cannot be built from
	// a null pointer.
	EXPECT_FALSE(qv::splat_internal::LoadBoundedFile(nullptr, 100, out, message));
	EXPECT_EQ(message, "Empty input path");
	EXPECT_FALSE(qv::splat_internal::LoadBoundedFile("", 100, out, message));
	EXPECT_EQ(message, "Empty input path");
	const std::string missing = Path("missing.ply");
	EXPECT_FALSE(Load(missing, 100, out, message));
	EXPECT_EQ(message, "Cannot open '" + missing + "'");

	// The file forms pass the loader's message through as an empty failure.
	const auto r = qv::ImportGaussianSplatPLYFromFile(missing.c_str(), {});
	ExpectEmptyFailure(r);
	EXPECT_EQ(r.message, "Cannot open '" + missing + "'");
}

TEST_F(Loader, AFileAtTheBudgetLoadsAndOneByteMoreDoesNot) {
	const std::string bytes = SplatBytes(TrainerSplatRecords(3));
	// The two files differ by one trailing byte and share one budget, the size of the smaller, so
	// the limit is shown to be inclusive.
	qv_test::write_text(Path("at.splat"), bytes);
	qv_test::write_text(Path("over.splat"), bytes + "x");
	qv::Data out;
	std::string message;
	ASSERT_TRUE(Load(Path("at.splat"), bytes.size(), out, message)) << message;
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.GetData()), out.GetSize()), bytes);
	// Reuses the buffer that the previous call filled. The refusal has to empty it, or a caller
	// could go on with the bytes of the earlier file.
	EXPECT_FALSE(Load(Path("over.splat"), bytes.size(), out, message));
	EXPECT_EQ(message, "Input exceeds the byte budget");
	EXPECT_EQ(out.GetSize(), 0u);

	const auto r = qv::ImportGaussianSplatBinaryFromFile(Path("at.splat").c_str(), {});
	ASSERT_TRUE(r.ok) << r.message;
	EXPECT_EQ(r.data.count, 3u);
}

TEST_F(Loader, TheBudgetIsCheckedBeforeTheBufferIsSized) {
	// 64 GiB of holes: sizing a buffer first would fail to allocate rather than report the budget.
	const std::string path = Path("huge.splat");
	// The file must exist first, since resize_file changes the size of an existing file and does
	// not create one.
	qv_test::write_text(path, "");
	std::filesystem::resize_file(path, uint64_t(64) << 30);
	qv::Data out;
	std::string message;
	EXPECT_FALSE(Load(path, 1024, out, message));
	EXPECT_EQ(message, "Input exceeds the byte budget");
	// The import from a file applies its own, larger budget, and 64 GiB exceeds that as well.
	const auto r = qv::ImportGaussianSplatBinaryFromFile(path.c_str(), {});
	EXPECT_EQ(r.message, "Input exceeds the byte budget");
}

} // namespace
