// PLY splat import: the header grammar, the mapping of properties to the canonical record, per-record checks
// and damaged files (run under --asan as well).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "splat_expect.h"
#include "splat_fixtures.h"

namespace {

using namespace qv_splat_test;

// By default every splat is kept, up to SH degree 3 and without normalisation, so a test sees the
// values as mapped. Tests of reduction pass their own options.
qv::GaussianSplatDataResult Import(const std::string &bytes, qv::GaussianSplatImportOptions options = {0, 3, false}) {
	return qv::ImportGaussianSplatPLY(Wrap(bytes), options);
}

// Replaces the first occurrence only. A pattern that is not found is reported as a test failure;
// otherwise a header case would quietly run on the unmodified file. EXPECT is used because ASSERT
// cannot appear in a function that returns a value.
std::string Replace(std::string text, const std::string &from, const std::string &to) {
	const size_t at = text.find(from);
	EXPECT_NE(at, std::string::npos) << from;
	if (at != std::string::npos)
		text.replace(at, from.size(), to);
	return text;
}

TEST(PlyImport, PropertiesMapOntoTheCanonicalRecordInAnyOrder) {
	// The declared order is shuffled and an unused normal component is mixed in, so an importer
	// that relied on fixed offsets would put values in the wrong lanes.
	PlyFile file = MakePly({"rot_3", "nx", "f_dc_2", "z", "scale_1", "opacity", "x", "rot_1", "f_dc_0", "scale_0",
	                        "y", "rot_0", "f_dc_1", "scale_2", "rot_2"},
	                       2);
	// Written with spaces around the equals sign here and without them further down; both forms
	// must be read.
	file.comments = "comment postshot.anti_aliasing = 1\n";
	// Scales are stored as logarithms and come back through exp, so this one must decode to 3.
	file.At(0, "scale_1") = std::log(3.f);
	// Opacity is stored as a logit: 1 / (1 + exp(-log 4)) = 1 / 1.25 = 0.8.
	file.At(0, "opacity") = std::log(4.f);
	// The length is 2, so the import has to normalise it to (0, 0, 1, 0). rot_0 is w and goes to
	// lane 8.
	file.At(0, "rot_0") = 0.f, file.At(0, "rot_1") = 0.f, file.At(0, "rot_2") = 2.f, file.At(0, "rot_3") = 0.f;
	// Colour coefficients are copied unchanged, which values below 0 and above 1 make visible.
	file.At(0, "f_dc_0") = -0.7f, file.At(0, "f_dc_1") = 0.3f, file.At(0, "f_dc_2") = 1.9f;
	// The two positions are chosen so that each splat supplies some of the minima and some of the
	// maxima of the bounds.
	file.At(1, "x") = -5.f, file.At(1, "y") = 6.f, file.At(1, "z") = 0.25f;
	file.At(0, "x") = 3.f, file.At(0, "y") = -1.f, file.At(0, "z") = 7.f;

	const auto r = Import(file.Bytes());
	ASSERT_TRUE(r.ok) << r.message;
	EXPECT_EQ(r.message, "OK");
	EXPECT_TRUE(r.data.antialiased);
	EXPECT_FALSE(r.data.normalized);
	// The file has no f_rest properties, so the degree is 0 although the options allow 3, and the
	// SH array stays empty.
	EXPECT_EQ(r.data.sh_degree, 0u);
	EXPECT_TRUE(r.data.sh.empty());
	const float *s = Record(r.data, 0);
	EXPECT_EQ(Lanes(s, 0, 3), (std::vector<float>{3.f, -1.f, 7.f}));
	EXPECT_FLOAT_EQ(s[3], 0.8f);
	EXPECT_FLOAT_EQ(s[5], 3.f);
	// The test did not set this one, so the expectation is derived from the value the fixture
	// wrote.
	EXPECT_FLOAT_EQ(s[4], std::exp(file.At(0, "scale_0")));
	EXPECT_EQ(s[7], 0.f);
	EXPECT_EQ(Lanes(s, 8, 4), (std::vector<float>{0.f, 0.f, 1.f, 0.f}));
	EXPECT_EQ(Lanes(s, 12, 3), (std::vector<float>{-0.7f, 0.3f, 1.9f}));
	EXPECT_EQ(s[15], 0.f);
	EXPECT_EQ(Xyz(r.data.bounds_min), (std::vector<float>{-5.f, -1.f, 0.25f}));
	EXPECT_EQ(Xyz(r.data.bounds_max), (std::vector<float>{3.f, 6.f, 7.f}));

	// A value of 0 clears the flag, and an ordinary comment beside it is ignored. With no metadata
	// at all the flag is also false.
	file.comments = "comment postshot.anti_aliasing=0\ncomment written by a trainer\n";
	EXPECT_FALSE(Import(file.Bytes()).data.antialiased);
	file.comments.clear();
	EXPECT_FALSE(Import(file.Bytes()).data.antialiased);
}

TEST(PlyImport, CoefficientsAreChannelMajorAndALowerDegreeKeepsTheFirstOfEachChannel) {
	// 45 properties are 15 coefficients for each of 3 channels, all red first, then green, then
	// blue. Each value is 100 times the splat plus the property number, so a misplaced one can be
	// traced to its source.
	PlyFile file = MakePly(TrainerProperties(45), 3);
	for (uint32_t i = 0; i < 3; ++i)
		for (int k = 0; k < 45; ++k)
			file.At(i, "f_rest_" + std::to_string(k)) = float(100 * i + k);
	// Degree 1 keeps 3 coefficients per channel, but the channels still start 15 apart, the
	// spacing of the file. For splat 1 and coefficient 2 the three lanes must be 102, 117 and 132;
	// stepping by the reduced count would give 102, 105 and 108.
	const auto one = Import(file.Bytes(), {0, 1, false});
	ASSERT_TRUE(one.ok) << one.message;
	EXPECT_EQ(one.data.sh_degree, 1u);
	ASSERT_EQ(one.data.sh.size(), 3u * 3 * 4);
	for (uint32_t i = 0; i < 3; ++i)
		for (int k = 0; k < 3; ++k) {
			// The canonical layout is interleaved: one vec4 per coefficient, all coefficients of a
			// splat together.
			const float *g = &one.data.sh[(i * 3 + k) * 4];
			const float base = float(100 * i + k);
			EXPECT_EQ(g[0], base) << i << " " << k;
			EXPECT_EQ(g[1], base + 15) << i << " " << k;
			EXPECT_EQ(g[2], base + 30) << i << " " << k;
			EXPECT_EQ(g[3], 0.f);
		}
	const auto all = Import(file.Bytes(), {0, 3, false});
	ASSERT_TRUE(all.ok) << all.message;
	EXPECT_EQ(all.data.sh_degree, 3u);
	EXPECT_EQ(all.data.sh[(2 * 15 + 14) * 4 + 2], 244.f); // splat 2, coefficient 14, blue: f_rest_44
	EXPECT_EQ(Import(file.Bytes(), {0, 0, false}).data.sh.size(), 0u);
}

// Each header rule with its message; "OK" rows are accepted variants.
TEST(PlyImport, HeaderRules) {
	const PlyFile file = MakePly(TrainerProperties(0), 3);
	const std::string header = file.Header(), payload = file.Payload(), valid = file.Bytes();
	// Edits the header alone and then appends the untouched payload, so a failure comes from the
	// header rule and not from altered records.
	auto in_header = [&](const std::string &from, const std::string &to) { return Replace(header, from, to) + payload; };
	std::string crlf;
	// Only the header is converted. The payload is binary and a byte equal to a line feed in it is
	// data.
	for (char c : header)
		crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
	// Each line is 99 bytes with its line feed, far below the limit for a line, so only the total
	// size of the header can be what fails.
	std::string many_comments;
	while (many_comments.size() < 65536)
		many_comments += "comment " + std::string(90, 'c') + "\n";
	// The case with exactly 256 properties expects the payload message: the header was accepted,
	// and the stride of 256 * 4 = 1024 bytes no longer fits the payload. One more property fails
	// in the header itself.
	std::string many_properties;
	for (int p = 0; p < 242; ++p) // 256 with the required ones
		many_properties += "property float extra_" + std::to_string(p) + "\n";

	const char *scalar_message = "Only scalar float vertex properties are supported at line 4";
	const char *element_message = "Only one non-empty vertex element is supported; other PLY elements are rejected";
	const char *metadata_message = "Duplicate/invalid postshot.anti_aliasing metadata";
	// Cutting 11 bytes removes the end line with its line feed, cutting 1 only the line feed. The
	// limit for a line counts its text without the line feed: 8 bytes of "comment " and 4088 more
	// make 4096, which passes, and one more fails.
	const struct {
		const char *what;
		// A std::string because the bytes may hold zeros. The NUL case passes its length of 16
		// explicitly, as a plain literal would end at the zero.
		std::string bytes;
		std::string message;
	} cases[] = {
	    {"CR LF line ends", crlf + payload, "OK"},
	    {"count with a plus sign", in_header("vertex 3", "vertex +3"), "OK"},
	    {"tabs and form feeds between tokens", in_header("property float x", "property\t\v float\fx"), "OK"},
	    {"a comment anywhere", in_header("end_header", "comment late\nend_header"), "OK"},
	    {"256 properties", in_header("end_header", many_properties + "end_header"),
	     "PLY payload length does not exactly match vertex count and property stride"},
	    {"too short", valid.substr(0, 15), "Empty or truncated Gaussian PLY"},
	    {"ply and a space", in_header("ply\n", "ply \n"), "Not a PLY file"},
	    {"PLY", in_header("ply\n", "PLY\n"), "Not a PLY file"},
	    {"ascii", in_header("binary_little_endian", "ascii"), "Only binary_little_endian PLY 1.0 is supported"},
	    {"big endian", in_header("binary_little_endian", "binary_big_endian"),
	     "Only binary_little_endian PLY 1.0 is supported"},
	    {"version 1.1", in_header("endian 1.0", "endian 1.1"), "Only binary_little_endian PLY 1.0 is supported"},
	    {"a fourth format token", in_header("1.0", "1.0 extra"), "Duplicate/malformed PLY format"},
	    {"a second format line", in_header("1.0\n", "1.0\nformat binary_little_endian 1.0\n"),
	     "Duplicate/malformed PLY format"},
	    {"count 0", in_header("vertex 3", "vertex 0"), element_message},
	    {"count -1", in_header("vertex 3", "vertex -1"), element_message},
	    {"count 2^32", in_header("vertex 3", "vertex 4294967296"), element_message},
	    {"count in hex", in_header("vertex 3", "vertex 0x3"), element_message},
	    {"a face element", in_header("end_header", "element face 1\nproperty list uchar int vertex_indices\nend_header"),
	     element_message},
	    {"element before format", Replace(in_header("format binary_little_endian 1.0\n", ""), "end_header",
	                                      "format binary_little_endian 1.0\nend_header"),
	     element_message},
	    {"another element name", in_header("element vertex", "element point"), element_message},
	    {"a double property", in_header("property float x", "property double x"), scalar_message},
	    {"a list property", in_header("property float x", "property list uchar float x"), scalar_message},
	    {"a property before the element", in_header("element vertex 3\nproperty float x\n", "property float x\nelement vertex 3\n"),
	     "Only scalar float vertex properties are supported at line 3"},
	    {"a repeated property", in_header("end_header", "property float y\nend_header"),
	     "Duplicate/excess PLY property 'y'"},
	    {"a 257th property", in_header("end_header", many_properties + "property float one_more\nend_header"),
	     "Duplicate/excess PLY property 'one_more'"},
	    {"metadata true", in_header("1.0\n", "1.0\ncomment postshot.anti_aliasing = true\n"), metadata_message},
	    {"metadata twice", in_header("1.0\n", "1.0\ncomment postshot.anti_aliasing=1\ncomment postshot.anti_aliasing=1\n"),
	     metadata_message},
	    {"no end line", header.substr(0, header.size() - 11), "Missing PLY end_header"},
	    {"no line feed", header.substr(0, header.size() - 1), "Unterminated PLY header line"},
	    {"obj_info", in_header("1.0\n", "1.0\nobj_info made by hand\n"), "Unsupported PLY header directive 'obj_info'"},
	    {"a blank line", in_header("1.0\n", "1.0\n \t\n"), "Blank PLY header line at line 3"},
	    {"end line with a token", in_header("end_header", "end_header now"), "Incomplete PLY header"},
	    {"end line without properties", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nend_header\n",
	     "Incomplete PLY header"},
	    {"a bare carriage return", in_header("1.0\n", "1.0\ncomment a\rb\n"), "Invalid control character in PLY header"},
	    {"two carriage returns", in_header("1.0\n", "1.0\ncomment ab\r\r\n"), "Invalid control character in PLY header"},
	    {"a NUL", in_header("1.0\n", std::string("1.0\ncomment a\0b\n", 16)), "Invalid control character in PLY header"},
	    {"a 4096-byte line", in_header("1.0\n", "1.0\ncomment " + std::string(4088, 'c') + "\n"), "OK"},
	    {"a 4097-byte line", in_header("1.0\n", "1.0\ncomment " + std::string(4089, 'c') + "\n"),
	     "PLY header/line exceeds its bound"},
	    {"a header beyond 64 KiB", in_header("1.0\n", "1.0\n" + many_comments), "PLY header/line exceeds its bound"},
	    {"a spare byte", valid + "x", "PLY payload length does not exactly match vertex count and property stride"},
	    {"a missing byte", valid.substr(0, valid.size() - 1),
	     "PLY payload length does not exactly match vertex count and property stride"},
	};
	for (const auto &c : cases) {
		const auto r = Import(c.bytes);
		// A success also carries a message, "OK", so one comparison covers accepted and refused
		// rows.
		EXPECT_EQ(r.message, c.message) << c.what;
		if (!r.ok)
			ExpectEmptyFailure(r, c.what);
	}
}

// The property set decides the SH degree; names are checked before any record.
TEST(PlyImport, PropertySetRules) {
	// Builds a file of two records from a base list of names, with some taken out and others added
	// at the end. The list is taken by value, so the cases do not affect each other.
	auto with = [](std::vector<std::string> names, const std::vector<std::string> &add,
	               const std::vector<std::string> &remove = {}) {
		// Each name to remove has to be in the list: find would otherwise return the end, which
		// must not be erased.
		for (const std::string &r : remove)
			names.erase(std::find(names.begin(), names.end(), r));
		names.insert(names.end(), add.begin(), add.end());
		return MakePly(names, 2).Bytes();
	};
	std::vector<std::string> rest_0_to_8, rest_0_to_11;
	// Sends 0 to 8 to the first list and 9 to 11 to the second, which is completed below by
	// inserting the first list in front of it.
	for (int k = 0; k < 12; ++k)
		(k < 9 ? rest_0_to_8 : rest_0_to_11).push_back("f_rest_" + std::to_string(k));
	rest_0_to_11.insert(rest_0_to_11.begin(), rest_0_to_8.begin(), rest_0_to_8.end());
	std::vector<std::string> rest_with_10 = rest_0_to_8;
	// Leaves a gap at 9, so the names are valid one by one but do not form a run from 0.
	rest_with_10.push_back("f_rest_10");
	const std::vector<std::string> base = TrainerProperties(0);
	const char *suffix = "Invalid/duplicate f_rest suffix '";
	// Complete bands have 0, 9, 24 or 45 properties, 3 channels of 0, 3, 8 or 15; twelve is
	// contiguous yet fits none of them. With two names missing, y is reported although rot_3 is
	// removed first, and suffix 01 is reported although x is declared before it: the order of the
	// file does not decide.
	const struct {
		const char *what;
		std::string bytes;
		std::string message;
	} cases[] = {
	    {"rot_3 missing", with(base, {}, {"rot_3"}), "Missing Gaussian PLY property 'rot_3'"},
	    {"y and rot_3 missing", with(base, {}, {"rot_3", "y"}), "Missing Gaussian PLY property 'y'"},
	    {"suffix 01", with(base, {"f_rest_01"}), suffix + std::string("01'")},
	    {"an empty suffix", with(base, {"f_rest_"}), suffix + std::string("'")},
	    {"a signed suffix", with(base, {"f_rest_+1"}), suffix + std::string("+1'")},
	    {"a suffix of 2^32", with(base, {"f_rest_4294967296"}), suffix + std::string("4294967296'")},
	    {"the first bad suffix in name order", with(base, {"f_rest_x", "f_rest_01"}), suffix + std::string("01'")},
	    {"0 to 8 and 10", with(base, rest_with_10), "Non-contiguous Gaussian f_rest coefficient bands"},
	    {"0 to 11", with(base, rest_0_to_11), "Gaussian f_rest properties do not form complete degree 0..3 RGB bands"},
	    {"0 to 8", with(base, rest_0_to_8), "OK"},
	    {"names that only resemble coefficients", with(base, {"f_rest", "rest_0", "f_dc_3"}), "OK"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(Import(c.bytes).message, c.message) << c.what;
}

// Every record is checked, retained or not; the first failing check decides.
TEST(PlyImport, RecordChecks) {
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	using Mutation = std::function<void(PlyFile &)>;
	// exp(100) is about 2.7e43, above the float maximum of about 3.4e38, while exp(-200) is about
	// 1.4e-87 and becomes 0 as a float. The logit -200 gives an equally small opacity and is
	// refused too. Between two bad values in a record the one declared first is named, so nz comes
	// before opacity.
	const struct {
		const char *what;
		Mutation mutate;
		// Matters for the last case: keeping 1 of 3 records takes record floor(1.5) = 1, so record
		// 0 is dropped, and its NaN must still fail the import.
		qv::GaussianSplatImportOptions options;
		const char *message;
	} cases[] = {
	    {"NaN in a normal", [](PlyFile &f) { f.At(2, "nx") = NaN; }, {}, "Non-finite PLY property 'nx' at source record 2"},
	    {"the first declared non-finite", [](PlyFile &f) { f.At(1, "opacity") = INFINITY, f.At(1, "nz") = NaN; }, {},
	     "Non-finite PLY property 'nz' at source record 1"},
	    {"a scale too large for a float", [](PlyFile &f) { f.At(1, "scale_2") = 100.f; }, {},
	     "Invalid exponential scale at source record 1"},
	    {"a scale that rounds to 0", [](PlyFile &f) { f.At(0, "scale_0") = -200.f; }, {},
	     "Invalid exponential scale at source record 0"},
	    {"scale before opacity", [](PlyFile &f) { f.At(0, "scale_1") = 200.f, f.At(0, "opacity") = -200.f; }, {},
	     "Invalid exponential scale at source record 0"},
	    {"logit -200", [](PlyFile &f) { f.At(0, "opacity") = -200.f; }, {}, "Invalid sigmoid opacity at source record 0"},
	    {"opacity before rotation",
	     [](PlyFile &f) {
		     // Two faults in one record: the zero quaternion would fail as well, but opacity is
		     // checked first.
		     f.At(1, "opacity") = -200.f;
		     for (const char *r : {"rot_0", "rot_1", "rot_2", "rot_3"})
			     f.At(1, r) = 0.f;
	     },
	     {}, "Invalid sigmoid opacity at source record 1"},
	    {"four zero rotations",
	     [](PlyFile &f) {
		     // A quaternion of length 0 has no direction and cannot be normalised.
		     for (const char *r : {"rot_0", "rot_1", "rot_2", "rot_3"})
			     f.At(2, r) = 0.f;
	     },
	     {}, "Zero/invalid WXYZ quaternion at source record 2"},
	    {"a dropped record", [](PlyFile &f) { f.At(0, "ny") = NaN; }, {1, 0, false},
	     "Non-finite PLY property 'ny' at source record 0"},
	};
	for (const auto &c : cases) {
		// Normals are included because some cases damage nx, ny or nz, which the canonical record
		// does not store but the import still checks.
		PlyFile file = MakePly(TrainerProperties(0, true), 3);
		c.mutate(file);
		const auto r = Import(file.Bytes(), c.options);
		ExpectEmptyFailure(r, c.what);
		EXPECT_EQ(r.message, c.message) << c.what;
	}

	// The other end of the logit range is legal: exp(-200) vanishes beside 1, so the opacity is
	// exactly 1 and is accepted, unlike the logit -200 above.
	PlyFile file = MakePly(TrainerProperties(0), 2);
	file.At(1, "opacity") = 200.f;
	const auto r = Import(file.Bytes());
	ASSERT_TRUE(r.ok) << r.message;
	EXPECT_EQ(Record(r.data, 1)[3], 1.f);
}

TEST(PlyImport, DamagedFilesGiveCanonicalDataOrAnEmptyFailure) {
	// Nine f_rest properties, normals and metadata, so that the damage can reach each of these
	// parts.
	PlyFile file = MakePly(TrainerProperties(9, true), 3);
	file.comments = "comment postshot.anti_aliasing=1\n";
	const std::string bytes = file.Bytes();
	// The intact file has to import first; if it did not, failures of the damaged copies would say
	// nothing.
	ASSERT_TRUE(Import(bytes).ok);
	size_t accepted = 0;
	ForEachCorruption(bytes, [&](const std::string &damaged, const std::string &what) {
		// Keeps 2 of 3 splats and normalises, so subsampling and scaling also run on damaged
		// values that pass the record checks.
		const auto r = Import(damaged, {2, 1, true});
		// Either outcome is accepted here, as long as the result is consistent; which damage is
		// refused is left open.
		ExpectSoundResult(r, what);
		// The flag counts as 0 or 1. Without this tally the test would also pass if every damaged
		// copy were refused and no canonical data were ever looked at.
		accepted += r.ok;
	});
	EXPECT_GT(accepted, 0u); // payload flips mostly still import
}

} // namespace
