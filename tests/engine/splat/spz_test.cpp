// SPZ splat import: the gzip member field by field, the NGSP header, the decoding of the packed attributes
// and damaged files (run under --asan as well).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "splat_expect.h"
#include "splat_fixtures.h"
#include "support/process.h"
#include "support/sanitizers.h"

namespace {

using namespace qv_splat_test;

// With the default options a count of 0 keeps all source splats and degree 3 is the highest
// accepted, so a test that passes none sees the whole file.
qv::GaussianSplatDataResult Import(const std::string &bytes, qv::GaussianSplatImportOptions options = {0, 3, false}) {
	return qv::ImportGaussianSplatSPZ(Wrap(bytes), options);
}

// Takes the string by value, so the caller's bytes stay intact and one good file can serve many
// cases. The value is copied in host byte order, which matches gzip's little-endian fields on a
// little-endian machine; at + 4 must not pass the end.
std::string WithU32At(std::string bytes, size_t at, uint32_t value) {
	std::memcpy(&bytes[at], &value, 4);
	return bytes;
}

TEST(SpzImport, GzipMemberFields) {
	const std::string payload = MakeSpz(3).Payload();
	const std::string good = Gzip(payload);
	// A gzip member ends in eight bytes: the CRC32 at trailer and ISIZE, the decompressed size, at
	// trailer + 4.
	const size_t trailer = good.size() - 8;
	// The ten fixed bytes: two of ID, CM 8 for DEFLATE, FLG, four of MTIME, XFL and OS.
	const std::string header_only = {'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, 3};
	// FLG is byte 3. With the ten header bytes and eight for a trailer, a rest of 8 bytes leaves
	// no body and a rest of 9 leaves one byte, too few for the two of XLEN or of the header CRC.
	auto flagged = [&](uint8_t flags, const std::string &rest) {
		std::string bytes = header_only + rest;
		bytes[3] = char(flags);
		return bytes;
	};
	std::string wrong_header_crc = Gzip(payload, {FHCRC | FNAME, "", "scene.spz", ""});
	// Ten header bytes, nine of "scene.spz" and its terminator put the header CRC at offsets 20
	// and 21. A change to the name field must move this index.
	wrong_header_crc[20] ^= 1;
	const char *extra_message = "SPZ gzip has extra DEFLATE bytes, concatenated members, or trailing data";
	// Each case damages one thing, and the exact message shows which check caught it. 17 bytes is
	// one below the 18 of header and trailer. In "XLEN beyond the trailer" the bytes 02 01 read as
	// 258 with nothing left before the trailer. ISIZE + 1 decompresses fully and then mismatches,
	// while ISIZE - 1 runs out of room during decompression, hence the two messages.
	const struct {
		const char *what;
		std::string bytes;
		std::string message;
	} cases[] = {
	    {"no optional field", good, "OK"},
	    {"FTEXT", Gzip(payload, {FTEXT}), "OK"},
	    {"FEXTRA with XLEN 0", Gzip(payload, {FEXTRA}), "OK"},
	    {"every field", Gzip(payload, {FTEXT | FHCRC | FEXTRA | FNAME | FCOMMENT, "xtra", "scene.spz", "made by hand"}),
	     "OK"},
	    {"a correct FHCRC", Gzip(payload, {FHCRC}), "OK"},
	    {"a wrong FHCRC", wrong_header_crc, "SPZ gzip header CRC mismatch"},
	    {"FLG 0x20", Gzip(payload, {0x20}), "SPZ gzip header has reserved flags"},
	    {"wrong ID", "\x1f\x8c" + good.substr(2), "SPZ input does not have a gzip header"},
	    {"CM 7", good.substr(0, 2) + '\x07' + good.substr(3), "SPZ gzip compression method is not DEFLATE"},
	    {"17 bytes", good.substr(0, 17), "Empty or truncated SPZ gzip stream"},
	    {"nothing", "", "Empty or truncated SPZ gzip stream"},
	    {"an unterminated FNAME", flagged(FNAME, "a-name-without-its-end" + std::string(8, '\x01')),
	     "Unterminated SPZ gzip FNAME/FCOMMENT field"},
	    {"an unterminated FCOMMENT", flagged(FNAME | FCOMMENT, "name" + std::string(1, '\0') + "comment" + std::string(8, '\x01')),
	     "Unterminated SPZ gzip FNAME/FCOMMENT field"},
	    {"FEXTRA in 19 bytes", flagged(FEXTRA, std::string(9, '\x01')), "Truncated SPZ gzip FEXTRA length"},
	    {"XLEN beyond the trailer", flagged(FEXTRA, "\x02" + std::string(9, '\x01')), "Truncated SPZ gzip FEXTRA payload"},
	    {"FHCRC without room", flagged(FHCRC, std::string(9, '\x01')), "Truncated SPZ gzip header CRC"},
	    {"no DEFLATE byte", flagged(0, std::string(8, '\x01')), "Missing SPZ raw DEFLATE payload"},
	    {"ISIZE above 512 MiB", WithU32At(good, trailer + 4, 536870913), "SPZ decompressed payload exceeds the 512 MiB budget"},
	    {"ISIZE + 1", WithU32At(good, trailer + 4, uint32_t(payload.size() + 1)),
	     "SPZ gzip ISIZE does not match the decompressed payload size"},
	    {"ISIZE - 1", WithU32At(good, trailer + 4, uint32_t(payload.size() - 1)),
	     "Corrupt/truncated SPZ DEFLATE stream or decompressed size overrun"},
	    {"ISIZE 0", WithU32At(good, trailer + 4, 0), "Corrupt/truncated SPZ DEFLATE stream or decompressed size overrun"},
	    {"a DEFLATE body cut short", good.substr(0, trailer - 3) + good.substr(trailer),
	     "Corrupt/truncated SPZ DEFLATE stream or decompressed size overrun"},
	    {"two members of the same payload", good + good, extra_message},
	    {"garbage after the DEFLATE end", good.substr(0, trailer) + "xyz" + good.substr(trailer), extra_message},
	    {"a wrong CRC32", WithU32At(good, trailer, Crc32(payload) ^ 1), "SPZ gzip payload CRC32 mismatch"},
	    {"plaintext NGSP", payload, "Unsupported plaintext SPZ container (including v4/ZSTD); only gzip SPZ versions 2 "
	                                "and 3 are supported"},
	    {"seven bytes of NGSP", payload.substr(0, 7), "Empty or truncated SPZ gzip stream"},
	};
	for (const auto &c : cases) {
		const auto r = Import(c.bytes);
		EXPECT_EQ(r.message, c.message) << c.what;
		if (!r.ok)
			ExpectEmptyFailure(r, c.what);
	}
	// The options come before the plaintext test, the budget before everything.
	EXPECT_EQ(Import(payload, {0, 4, false}).message,
	          "Import max-count must be 0 (all source splats) or in 1..2097152 and SH degree in 0..3");
	// One byte over 1 GiB, a length far beyond what good holds, so a read up to it would leave the
	// buffer. The degree 4 passed along is itself invalid, and the budget message proves that
	// check runs first.
	const qv::Data claimed(good.data(), size_t(1073741825)); // never read: the length alone refuses it
	EXPECT_EQ(qv::ImportGaussianSplatSPZ(claimed, {0, 4, false}).message,
	          "Compressed SPZ input exceeds the 1 GiB input budget");
}

TEST(SpzImport, PayloadHeaderRulesInOrder) {
	using Mutation = std::function<void(SpzFile &)>;
	// Cases with two faults pin the order: version, degree, flags, reserved byte, fractional bits,
	// count. For example version 4 with degree 4 must report the version. Flags 3 holds the
	// extension bit 2 and gets its own message, while flags 5 holds the unknown bit 4.
	const struct {
		const char *what;
		Mutation mutate;
		const char *message;
	} cases[] = {
	    {"version 1", [](SpzFile &f) { f.version = 1; }, "Unsupported SPZ version 1; only gzip versions 2 and 3 are supported"},
	    {"version before degree", [](SpzFile &f) { f.version = 4, f.sh_degree = 4; },
	     "Unsupported SPZ version 4; only gzip versions 2 and 3 are supported"},
	    {"degree 4", [](SpzFile &f) { f.sh_degree = 4; }, "Unsupported SPZ SH degree 4; only degrees 0..3 are supported"},
	    {"degree before flags", [](SpzFile &f) { f.sh_degree = 5, f.flags = 2; },
	     "Unsupported SPZ SH degree 5; only degrees 0..3 are supported"},
	    {"extensions", [](SpzFile &f) { f.flags = 3; }, "SPZ extensions are not supported"},
	    {"flag 4", [](SpzFile &f) { f.flags = 5; }, "Unsupported SPZ flags 5; only the antialiasing flag is supported"},
	    {"flags before reserved", [](SpzFile &f) { f.flags = 4, f.reserved = 1; },
	     "Unsupported SPZ flags 4; only the antialiasing flag is supported"},
	    {"reserved byte", [](SpzFile &f) { f.reserved = 1; }, "SPZ reserved header byte 15 must be zero"},
	    {"reserved before fractional bits", [](SpzFile &f) { f.reserved = 2, f.fractional_bits = 25; },
	     "SPZ reserved header byte 15 must be zero"},
	    {"fractional bits 25", [](SpzFile &f) { f.fractional_bits = 25; }, "SPZ fractionalBits must be in 0..24"},
	    {"fractional bits before count", [](SpzFile &f) { f.fractional_bits = 30, f.points.clear(); },
	     "SPZ fractionalBits must be in 0..24"},
	    {"no point", [](SpzFile &f) { f.points.clear(); }, "SPZ point count must be non-zero"},
	};
	for (const auto &c : cases) {
		// A fresh file for each case keeps mutations from piling up, and packing it after the
		// change keeps the gzip layer valid, so only the payload header can be at fault.
		SpzFile file = MakeSpz(3);
		c.mutate(file);
		EXPECT_EQ(Import(file.Bytes()).message, c.message) << c.what;
	}
	const std::string payload = MakeSpz(3, 2, 1).Payload();
	const char *length_message = "SPZ packed payload length does not exactly match its header or exceeds 512 MiB";
	// The length must match exactly: one byte too many is refused just like one too few.
	EXPECT_EQ(Import(Gzip(payload + "x")).message, length_message);
	EXPECT_EQ(Import(Gzip(payload.substr(0, payload.size() - 1))).message, length_message);
	// The header is 16 bytes, with the reserved byte 15 as its last, so 15 bytes is the longest
	// truncated header.
	EXPECT_EQ(Import(Gzip(payload.substr(0, 15))).message, "Truncated SPZ NGSP header");
	EXPECT_EQ(Import(Gzip("NGSQ" + payload.substr(4))).message, "Invalid SPZ magic (expected NGSP)");
	EXPECT_TRUE(Import(Gzip(payload)).ok);
}

TEST(SpzImport, PackedValuesDecode) {
	SpzFile file = MakeSpz(3, 3, 3);
	file.flags = 1;
	SpzPoint &p = file.points[0];
	// The positions have 12 fractional bits: 4096 / 4096 = 1, 0xFFFFFF is -1 and gives -1/4096,
	// and 0x400000 is 4194304 / 4096 = 1024, still positive.
	p.position[0] = 4096, p.position[1] = 0xFFFFFF, p.position[2] = 0x400000; // bit 23 alone is the sign
	p.alpha = 51;
	p.color[0] = 0, p.color[1] = 255, p.color[2] = 200;
	// The log scale is byte / 16 - 10: 160 gives 0 and so a scale of 1, 0 gives exp(-10), 255
	// gives exp(5.9375).
	p.scale[0] = 160, p.scale[1] = 0, p.scale[2] = 255;
	// y largest; then w = -0.5 (sign bit), z = 0, x = 0.5, each m × 0.70710677 / 511 with m = 361.
	PutRotationWord(p, 1u << 30 | (512u | 361) | 0u << 10 | 361u << 20);
	// The file holds degree 3 but the options ask for 1, so the import must drop the higher bands
	// and report degree 1.
	const auto r = Import(file.Bytes(), {0, 1, false});
	ASSERT_TRUE(r.ok) << r.message;
	EXPECT_TRUE(r.data.antialiased);
	EXPECT_EQ(r.data.sh_degree, 1u);
	// As the checks below read it, a record has the position in lanes 0 to 2, opacity in 3, scale
	// in 4 to 6, the rotation as w, x, y, z in 8 to 11 and colour in 12 to 14.
	const float *s = Record(r.data, 0);
	EXPECT_EQ(Lanes(s, 0, 3), (std::vector<float>{1.f, -1.f / 4096, 1024.f}));
	EXPECT_EQ(Record(r.data, 2)[1], -1.f); // -4096 in 24 bits
	EXPECT_FLOAT_EQ(s[3], 0.2f);
	EXPECT_EQ(s[4], 1.f);
	EXPECT_EQ(s[5], float(std::exp(-10.0)));
	EXPECT_EQ(s[6], float(std::exp(double(255 * 0.0625f - 10.f))));
	EXPECT_EQ(Lanes(s, 12, 3), (std::vector<float>{float(-0.5 / 0.15), float(0.5 / 0.15),
	                                                float((200 / 255.0 - 0.5) / 0.15)}));
	// The largest component is not stored but rebuilt from unit length: m is about 0.49954, so y
	// is sqrt(1 - 2m²), about 0.70776.
	const double m = 361 * 0.70710677f / 511.f, largest = std::sqrt(1 - 2 * m * m);
	EXPECT_NEAR(s[8], -m, 1e-6);
	EXPECT_NEAR(s[9], m, 1e-6);
	EXPECT_NEAR(s[10], largest, 1e-6);
	EXPECT_EQ(s[11], 0.f);
	// Degree 3 in the file: point 1's first nine of 45 bytes, coefficient by coefficient.
	const SpzPoint &q = file.points[1];
	// Each degree 1 coefficient fills four floats, so point 1 starts at 3 * 4 = 12. In the file
	// the three channels of a coefficient lie side by side, and a byte b decodes to (b - 128) /
	// 128: 192 would give 0.5.
	const float *coefficients = &r.data.sh[3 * 4];
	for (int k = 0; k < 3; ++k)
		for (int c = 0; c < 3; ++c)
			EXPECT_EQ(coefficients[k * 4 + c], (float(q.sh[3 * k + c]) - 128.f) / 128.f) << k << " " << c;
	EXPECT_EQ(r.data.sh.size(), 3u * 3 * 4);

	// Version 2 stores x, y and z as one byte each and leaves w to be derived. Byte 128 is not
	// quite zero: 128 / 127.5 - 1 = 1/255.
	SpzFile two = MakeSpz(1, 2);
	two.points[0].rotation[0] = two.points[0].rotation[1] = two.points[0].rotation[2] = 128;
	const auto v2 = Import(two.Bytes());
	ASSERT_TRUE(v2.ok) << v2.message;
	const double x = 128 / 127.5f - 1.f, w = std::sqrt(1 - 3 * x * x), norm = std::sqrt(w * w + 3 * x * x);
	EXPECT_NEAR(x, 1 / 255.0, 1e-7);
	EXPECT_NEAR(Record(v2.data, 0)[8], w / norm, 1e-7);
	EXPECT_EQ(Lanes(Record(v2.data, 0), 9, 3), std::vector<float>(3, Record(v2.data, 0)[9]));
	EXPECT_NEAR(Record(v2.data, 0)[9], x / norm, 1e-7);
	EXPECT_FALSE(v2.data.antialiased);
}

// Every point is checked, retained or not, all but its SH.
TEST(SpzImport, PointChecks) {
	// Magnitude 511 stands for 0.70710677, so three such fields have squares summing to about 1.5.
	// That leaves a negative number under the root for the fourth component, whatever the signs.
	auto three_511 = [](bool negative) {
		const uint32_t field = 511 | (negative ? 512u : 0u);
		return 3u << 30 | field | field << 10 | field << 20;
	};
	for (bool negative : {false, true})
		for (uint32_t max_count : {0u, 1u}) {
			SpzFile file = MakeSpz(3);
			PutRotationWord(file.points[2], three_511(negative));
			const auto r = Import(file.Bytes(), {max_count, 3, false});
			ExpectEmptyFailure(r);
			EXPECT_EQ(r.message, "Zero/invalid SPZ quaternion at source record 2");
		}
}

TEST(SpzImport, DamagedFilesFailExceptInTheIgnoredHeaderFields) {
	SpzFile file = MakeSpz(3, 3, 1);
	file.flags = 1;
	const std::string bytes = file.Bytes(); // no optional field: FNAME's text is skipped, FHCRC covers MTIME
	const auto whole = Import(bytes, {2, 1, true});
	ASSERT_TRUE(whole.ok) << whole.message;
	ForEachCorruption(bytes, [&](const std::string &damaged, const std::string &what) {
		const auto r = Import(damaged, {2, 1, true});
		// True when the damage lies in bytes 4 to 9 alone. The size test must come first: compare
		// throws when its start, 10, is beyond the end of a truncated string.
		const bool ignored = damaged.size() == bytes.size() && damaged.compare(0, 4, bytes, 0, 4) == 0 &&
		                     damaged.compare(10, std::string::npos, bytes, 10, std::string::npos) == 0;
		if (!ignored) {
			ExpectEmptyFailure(r, what);
			return;
		}
		ASSERT_TRUE(r.ok) << what << ": " << r.message; // MTIME, XFL and OS
		EXPECT_EQ(r.data.base, whole.data.base) << what;
	});
}

TEST(SpzImport, AFileImportsThroughTheLoader) {
	qv_test::TempDir dir;
	const std::string path = (dir.path / "scene.spz").string();
	qv_test::write_text(path, MakeSpz(4, 2, 2).Bytes());
	const auto r = qv::ImportGaussianSplatSPZFromFile(path.c_str(), {0, 3, false});
	ASSERT_TRUE(r.ok) << r.message;
	EXPECT_EQ(r.data.count, 4u);
	EXPECT_EQ(r.data.sh_degree, 2u);
}

#ifndef QV_TEST_SANITIZED
// Runs check in a child whose address space may grow by at most extra bytes.
bool PassesWithAddressSpaceLimit(const std::function<bool()> &check, size_t extra) {
	// The limit is set in a child because it applies to the whole process and would starve the
	// tests that follow.
	const pid_t child = fork();
	if (child == 0) {
		size_t pages = 0;
		// The first number in statm is the total mapped size in pages, so extra counts from what
		// the process already uses.
		std::ifstream("/proc/self/statm") >> pages;
		const rlimit limit{pages * size_t(sysconf(_SC_PAGESIZE)) + extra, RLIM_INFINITY};
		setrlimit(RLIMIT_AS, &limit);
		// _exit skips the exit handlers and stream flushing inherited from the test process, which
		// must run just once, in the parent.
		_exit(check() ? 0 : 1);
	}
	int status = 0;
	waitpid(child, &status, 0);
	// A child killed by a signal, as after an uncaught bad_alloc, counts as a failure too.
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SpzImport, AShortFileClaimingALargeIsizeAllocatesNoMoreThanItsBodyCanExpandTo) {
	std::string claimed = Gzip(MakeSpz(1).Payload());
	// Exactly 512 MiB, the largest ISIZE within the budget, so the budget check does not answer
	// first.
	claimed = WithU32At(claimed, claimed.size() - 4, 536870912);
	ASSERT_LT(claimed.size(), 100u);
	// DEFLATE expands at most about 1032 times, so under 100 bytes can yield only about 100 KB.
	// With 64 MiB to spare the honest path fits, while reserving the claimed 512 MiB would fail in
	// the child and never reach the expected message.
	EXPECT_TRUE(PassesWithAddressSpaceLimit(
	    [&] { return Import(claimed).message == "SPZ gzip ISIZE does not match the decompressed payload size"; },
	    size_t(64) << 20));
}
#endif

} // namespace
