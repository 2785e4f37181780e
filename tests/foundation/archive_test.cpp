// Packages: entry names, kind recognition, zip and Legacy containers, the container cache,
// and damaged packages (run under --asan as well).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/archive_fixtures.h"
#include "support/legacy_archive_writer.h"
#include "foundation/archive.h"
#include "foundation/archive_formats.h"
#include "support/process.h"
#include "support/sanitizers.h"

// Records the largest single allocation, so that tests can show a declared size is never allocated.
// Sanitizers bring their own allocator: the probe stays out of their way.
#ifndef QV_TEST_SANITIZED
#define QV_ALLOCATION_PROBE 1
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Covers what goes through operator new; direct malloc calls, such as those of C libraries, pass
// by it. The value only grows and is not reset between tests, so a bound checked in one test also
// covers what ran earlier in the same process.
static std::atomic<size_t> largest_allocation{0};
void *operator new(size_t size) {
	size_t seen = largest_allocation.load(std::memory_order_relaxed);
	// A failed exchange reloads seen, so the loop ends once the stored value is at least size.
	// With seen 100 and size 300, another thread storing 500 makes the exchange fail, seen becomes
	// 500, and 500 stays.
	while (size > seen && !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
	}
	// operator new must give a non-null pointer for size 0 too, which malloc(0) does not promise.
	if (void *p = malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
// Memory from the operator new above comes from malloc, so every form of delete, sized and array
// ones included, has to end in free.
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
#endif

namespace {

using qv_test::LegacyArchiveWriter;
using qv_test::read_text;
using qv_test::write_text;

const qv_test::ArchiveFixtures &fixtures() { return qv_test::archive_fixtures(); }

// Holding one keeps its container alive, and with it the cache entry for the path. The kind is
// filled in even when opening fails after the first four bytes were recognised.
struct Opened {
	bool ok = false;
	std::shared_ptr<qv::AssetContainer> container;
	std::string error;
	qv::ArchiveKind kind = qv::AK_None;
};

Opened OpenPackage(const std::string &path) {
	Opened o;
	o.ok = qv::GetOrCreateArchiveContainer(path, o.container, o.error, &o.kind);
	return o;
}

// Each package gets a file of its own: the cache is keyed by path.
struct Packages {
	qv_test::TempDir dir;
	int count = 0;
	// The running number gives package0, package1 and so on, so a container still held from one
	// case is not handed out for the next.
	std::string Write(const std::string &bytes) {
		std::string path = (dir.path / ("package" + std::to_string(count++))).string();
		write_text(path, bytes);
		return path;
	}
	Opened Open(const std::string &bytes) { return OpenPackage(Write(bytes)); }
};

// Gives the content whether or not the read succeeded. The error is set to "" on success, but it
// is also empty for an absent entry, because ReadFile writes no text for those.
std::string ReadEntry(const qv::AssetContainer &container, const std::string &name, std::string *error = nullptr) {
	std::string content;
	std::string text;
	bool ok = container.ReadFile(name, content, &text);
	if (error)
		*error = ok ? "" : text;
	return content;
}

// The four bytes lowest first, as the Legacy format stores its numbers: 512 becomes 00 02 00 00.
std::string U32(uint32_t v) {
	std::string s;
	for (int i = 0; i < 4; ++i)
		s += char(v >> (8 * i));
	return s;
}

// A component that begins with a letter and a colon is refused at any depth, so "x/C:/y" fails
// while "x/1:/y" and "x/C" pass. ".." may cancel an earlier component but not climb above the
// start: "a/./b/../c" gives "a/c", "a/../.." fails.
TEST(ArchiveNames, NormalisePrefix) {
	struct Case {
		const char *text;
		bool ok;
		const char *out;
	} cases[] = {
	    {"./a//b/", true, "a/b"}, {"a\\b", true, "a/b"},      {"a/./b/../c", true, "a/c"}, {"", true, ""},
	    {".", true, ""},          {"x/1:/y", true, "x/1:/y"}, {"x/:/y", true, "x/:/y"},    {"x/C", true, "x/C"},
	    {"../a", false, ""},      {"a/../..", false, ""},     {"/a", false, ""},           {"\\a", false, ""},
	    {"c:x", false, ""},       {"C:", false, ""},          {"x/C:/y", false, ""},       {"x/d:", false, ""},
	};
	for (const Case &c : cases) {
		// A refused prefix must leave the output as it was, which this text makes visible.
		std::string out = "untouched";
		EXPECT_EQ(qv::NormalizeArchivePrefix(c.text, out), c.ok) << c.text;
		EXPECT_EQ(out, c.ok ? c.out : "untouched") << c.text;
	}
}

// The name may not leave the prefix even where the result would still lie inside the package:
// "p/q" with "../y" fails rather than giving "p/y". An empty name stands for the prefix itself,
// and a result that is empty altogether, as from "a/.." without a prefix, is a failure.
TEST(ArchiveNames, ResolveBelowPrefix) {
	struct Case {
		const char *prefix, *name;
		bool ok;
		const char *out;
	} cases[] = {
	    {"p", "x/../../y", false, ""}, {"p/q", "../y", false, ""},
	    {"p", "", true, "p"},          {"game", "a/../b", true, "game/b"},
	    {"game", "../x", false, ""},   {"game", "a\\b", true, "game/a/b"},
	    {"", "a/b", true, "a/b"},      {"", "", false, ""},
	    {"", ".", false, ""},          {"", "..", false, ""},
	    {"", "/x", false, ""},         {"", "C:/x", false, ""},
	    {"", "a/..", false, ""},
	};
	for (const Case &c : cases) {
		std::string out;
		EXPECT_EQ(qv::ResolveArchiveAssetPath(c.prefix, c.name, out), c.ok) << c.prefix << " + " << c.name;
		if (c.ok) {
			EXPECT_EQ(out, c.out) << c.prefix << " + " << c.name;
		}
	}
}

// The first four bytes settle the kind, and what follows only decides whether the package opens.
// "CRAN" alone is an empty archive, and one to three bytes after it are too few for an end marker.
// "DRAN" with one number is 8 bytes of a 12-byte header.
TEST(ArchiveKinds, RecognisedByFirstFourBytes) {
	Packages packages;
	struct Case {
		std::string bytes;
		qv::ArchiveKind kind;
		const char *error; // empty: opens
	} cases[] = {
	    {"", qv::AK_None, "truncated archive header"},
	    {"CRA", qv::AK_None, "truncated archive header"},
	    {"hello, world", qv::AK_None, "unsupported archive format"},
	    {"PK\x03\x04 not really a zip", qv::AK_Zip, "Not a zip archive"},
	    {std::string("PK\x05\x06", 4) + std::string(18, '\0'), qv::AK_Zip, ""}, // an empty zip
	    {"CRAN", qv::AK_Legacy, ""},
	    {"CRAN" + U32(0xFFFFFFFF) + "anything", qv::AK_Legacy, ""},
	    {"CRANx", qv::AK_Legacy, "truncated archive end marker"},
	    {"CRANxyz", qv::AK_Legacy, "truncated archive end marker"},
	    {"DRAN" + U32(16), qv::AK_Legacy, "truncated enhanced archive header"},
	};
	for (const Case &c : cases) {
		Opened o = packages.Open(c.bytes);
		EXPECT_EQ(o.kind, c.kind) << c.bytes;
		EXPECT_EQ(o.ok, !*c.error) << c.bytes;
		EXPECT_EQ(o.ok ? "" : o.error, c.error) << c.bytes;
		if (o.ok) {
			EXPECT_EQ(o.container->kind, c.kind);
		}
	}

	// With no file there are no bytes to recognise, so the kind stays AK_None and the text comes
	// from the system's error.
	std::string missing = (packages.dir.path / "missing.zip").string();
	Opened o = OpenPackage(missing);
	EXPECT_FALSE(o.ok);
	EXPECT_EQ(o.kind, qv::AK_None);
	EXPECT_EQ(o.error, "failed to open '" + missing + "': No such file or directory");
}

TEST(LegacyArchive, ReadsStoredZlibAndLzmaEntries) {
	const std::string text = fixtures().Bytes("sample.bin");
	const std::string zlib = fixtures().Bytes("sample.zlib");
	const std::string lzma = fixtures().Bytes("sample.lzma");
	Packages packages;
	// "CRAN", then "DRAN" aligned to 0 and 1 (no padding), 16 and 7.
	for (int alignment : {-1, 0, 1, 16, 7}) {
		// The value -1 stands for the plain form, which has no alignment field; the other values
		// go into the "DRAN" header.
		LegacyArchiveWriter w = alignment < 0 ? LegacyArchiveWriter() : LegacyArchiveWriter(uint32_t(alignment));
		auto first = w.Stored("stored.txt", text);
		w.Entry("deep/zlib.txt", 1, uint32_t(text.size()), zlib);
		// Stored under an untidy name but indexed under the normalised one, so the reads below ask
		// for "deep/lzma.txt".
		w.Entry("./deep//lzma.txt", 2, uint32_t(text.size()), lzma);
		w.Stored("empty", "");
		// 511 characters is the longest alias accepted; BadRecords shows 512 refused.
		w.Stored(std::string(511, 'n'), "longest alias");
		if (alignment == 16) {
			EXPECT_EQ(first.alias_length, 16u); // right after the 12-byte header, aligned
		}
		if (alignment == 7)
			w.EndMarker(); // followed by bytes that are never read
		// The other four archives simply stop after their last payload, which is a valid end too.
		// Here the marker comes first, so these bytes must not be taken for another entry.
		w.bytes += alignment == 7 ? "trailing" : "";

		Opened o = packages.Open(w.bytes);
		ASSERT_TRUE(o.ok) << alignment << ": " << o.error;
		const qv::AssetContainer &c = *o.container;
		EXPECT_EQ(ReadEntry(c, "stored.txt"), text);
		EXPECT_EQ(ReadEntry(c, "deep/zlib.txt"), text);
		EXPECT_EQ(ReadEntry(c, "deep/lzma.txt"), text);
		EXPECT_EQ(ReadEntry(c, std::string(511, 'n')), "longest alias");
		EXPECT_TRUE(c.IsFile("empty"));
		std::string error = "untouched";
		// Reading an empty entry succeeds and must clear what the string held before, not leave it
		// alone.
		std::string content = "untouched";
		EXPECT_TRUE(c.ReadFile("empty", content, &error));
		EXPECT_EQ(content, "");
		EXPECT_FALSE(c.IsFile("deep"));
		EXPECT_FALSE(c.IsFile("./deep//lzma.txt")); // lookups take normalised names
		EXPECT_FALSE(c.ReadFile("missing", content, &error));
		// The text was also passed to the successful read of "empty", so this shows that success
		// leaves it alone too.
		EXPECT_EQ(error, "untouched"); // an absent entry gives no text
		EXPECT_EQ(c.DisplayPath("deep/zlib.txt"), c.path + ":deep/zlib.txt");
	}

	// Content beyond the first steps of the growing output buffers.
	const std::string wide = fixtures().Bytes("wide.bin");
	LegacyArchiveWriter w;
	w.Entry("zlib", 1, uint32_t(wide.size()), fixtures().Bytes("wide.zlib"));
	w.Entry("lzma", 2, uint32_t(wide.size()), fixtures().Bytes("wide.lzma"));
	Opened o = packages.Open(w.bytes);
	ASSERT_TRUE(o.ok) << o.error;
	EXPECT_EQ(ReadEntry(*o.container, "zlib"), wide);
	EXPECT_EQ(ReadEntry(*o.container, "lzma"), wide);
}

// The output grows from 64 KiB to 64 MiB while the stream is decoded once: every byte is written once.
TEST(LegacyArchive, ALargeLzmaEntryIsDecodedInOnePass) {
	qv_test::TempDir dir;
	// The script writes large.lzma into the test's folder; if it fails, its error output becomes
	// the message.
	auto made = qv_test::run_process(
	    "/usr/bin/python3",
	    {"python3", QV_SOURCE_DIR "/tests/support/make_archive_fixtures.py", "--large", dir.path.string()});
	ASSERT_EQ(made.status, 0) << made.err;
	const uint32_t size = 64 << 20;
	std::string content;
	uint64_t decoded = 0;
	ASSERT_TRUE(qv::DecodeLzma(read_text(dir.path / "large.lzma"), content, size, &decoded));
	// Counts the bytes the decoder wrote, not those kept. A decoder that started over each time
	// its buffer grew would end with the right content but a count above 67108864.
	EXPECT_EQ(decoded, size);
	ASSERT_EQ(content.size(), size);
	const std::string text = fixtures().Bytes("sample.bin");
	size_t differing = 0;
	// The content is the sample text repeated, so it is compared piece by piece, the last piece
	// cut to what remains. Counting the differences keeps a failure down to one number instead of
	// printing 64 MiB.
	for (size_t at = 0; at < size; at += text.size())
		differing += content.compare(at, text.size(), text, 0, std::min<size_t>(text.size(), size - at)) != 0;
	EXPECT_EQ(differing, 0u);
}

// Only indexing is tested: the declared size is exactly the cap while the payload holds four
// bytes. One byte more is refused when the package is opened, as BadRecords shows.
TEST(LegacyArchive, SizeLimitIsInclusive) {
	Packages packages;
	LegacyArchiveWriter w;
	w.Entry("at-limit", 1, qv::ArchiveMaxEntrySize, "tiny");
	Opened o = packages.Open(w.bytes);
	ASSERT_TRUE(o.ok) << o.error;
	EXPECT_TRUE(o.container->IsFile("at-limit"));
}

// Cuts a well-formed one-entry archive at every length and checks the text each cut gives.
struct Cut {
	size_t from, to; // cut lengths [from, to)
	// The text expected at every length in the range; empty means that the cut archive still
	// opens.
	std::string error;
};

// The ranges must follow each other without gaps from 0 up to the full size, which is included:
// the last range, one length long, is the uncut archive. A length missing from the table thus
// fails the test instead of going unnoticed.
void ExpectCuts(const std::string &bytes, const std::vector<Cut> &cuts) {
	Packages packages;
	size_t covered = 0;
	for (const Cut &cut : cuts) {
		EXPECT_EQ(cut.from, covered) << "gap in the table";
		covered = cut.to;
		for (size_t length = cut.from; length < cut.to; ++length) {
			Opened o = packages.Open(bytes.substr(0, length));
			EXPECT_EQ(o.ok, cut.error.empty()) << "cut at " << length;
			EXPECT_EQ(o.ok ? "" : o.error, cut.error) << "cut at " << length;
			EXPECT_EQ(o.kind, length < 4 ? qv::AK_None : qv::AK_Legacy);
		}
	}
	EXPECT_EQ(covered, bytes.size() + 1);
}

TEST(LegacyArchiveDamage, EveryTruncationOfPlainForm) {
	LegacyArchiveWriter w;
	// The writer returns the offsets of the entry's fields, so the table names its borders by
	// field. Only the first ones are fixed: four bytes of "CRAN", then four of alias length, so a
	// cut at 8 keeps the length but nothing of the alias.
	auto at = w.Entry("a.txt", 1, uint32_t(fixtures().Bytes("sample.bin").size()), fixtures().Bytes("sample.zlib"));
	ExpectCuts(w.bytes, {
	                        {0, 4, "truncated archive header"},
	                        {4, 5, ""},
	                        {5, 8, "truncated archive end marker"},
	                        {8, at.method, "truncated entry alias"},
	                        {at.method, at.size, "truncated entry method for 'a.txt'"},
	                        {at.size, at.stored_size, "truncated entry size for 'a.txt'"},
	                        {at.stored_size, at.payload, "truncated compressed size for 'a.txt'"},
	                        {at.payload, at.end, "entry 'a.txt' payload exceeds archive bounds"},
	                        {at.end, at.end + 1, ""},
	                    });
}

// Padding before a field gives its own ranges and texts. After the five characters of "a.txt", a
// cut in the padding says "truncated entry method"; once the padding is complete and the method
// byte is missing, the text also names the entry.
TEST(LegacyArchiveDamage, EveryTruncationOfAlignedForm) {
	LegacyArchiveWriter w(16);
	auto at = w.Entry("a.txt", 2, uint32_t(fixtures().Bytes("sample.bin").size()), fixtures().Bytes("sample.lzma"));
	// The 12-byte header is padded up to 16. A cut at 12 is an empty archive, cuts at 13 to 15
	// leave too few bytes for a marker, and from 16 on the alias length is what is missing.
	ASSERT_EQ(at.alias_length, 16u);
	ExpectCuts(w.bytes, {
	                        {0, 4, "truncated archive header"},
	                        {4, 12, "truncated enhanced archive header"},
	                        {12, 13, ""},
	                        {13, 16, "truncated archive end marker"},
	                        {16, 20, "truncated entry alias length"},
	                        {20, at.alias + 5, "truncated entry alias"},
	                        {at.alias + 5, at.method, "truncated entry method"},
	                        {at.method, at.method + 1, "truncated entry method for 'a.txt'"},
	                        {at.method + 1, at.size, "truncated entry size"},
	                        {at.size, at.size + 4, "truncated entry size for 'a.txt'"},
	                        {at.size + 4, at.stored_size, "truncated entry compressed size"},
	                        {at.stored_size, at.stored_size + 4, "truncated compressed size for 'a.txt'"},
	                        {at.stored_size + 4, at.payload, "truncated entry payload"},
	                        {at.payload, at.end, "entry 'a.txt' payload exceeds archive bounds"},
	                        {at.end, at.end + 1, ""},
	                    });
}

TEST(LegacyArchiveDamage, BadRecords) {
	// Builds a plain archive by hand, for alias lengths that do not match the alias that follows.
	auto record = [](std::string alias_length, std::string rest) { return "CRAN" + alias_length + rest; };
	auto with = [](auto build) {
		LegacyArchiveWriter w;
		build(w);
		return w.bytes;
	};
	// One complete aligned entry followed by zeros. One or three bytes are too few for an end
	// marker. Four or nine are enough to see that there is none, so another entry is expected, but
	// the file ends before its alias length.
	auto padded = [](size_t padding) {
		LegacyArchiveWriter w(16);
		w.Stored("a", "abc");
		w.bytes += std::string(padding, '\0');
		return w.bytes;
	};
	// The alias length is read as a signed number, so 0x80000000 is reported as -2147483648 and
	// has to be refused as negative, not only when it is above 511.
	struct Case {
		std::string bytes;
		std::string error;
	} cases[] = {
	    {record(U32(0), ""), "invalid alias length 0"},
	    {record(U32(512), std::string(512, 'a')), "invalid alias length 512"},
	    {record(U32(0x80000000), ""), "invalid alias length -2147483648"},
	    {record(U32(300), "short"), "truncated entry alias"},
	    {with([](auto &w) { w.Stored("../a", "x"); }), "invalid entry '../a'"},
	    {with([](auto &w) { w.Stored("/a", "x"); }), "invalid entry '/a'"},
	    {with([](auto &w) { w.Stored("c:x", "x"); }), "invalid entry 'c:x'"},
	    {with([](auto &w) { w.Stored(".", "x"); }), "invalid entry '.'"},
	    {with([](auto &w) {
		     // Two spellings that both normalise to "a/b": duplicates are found after normalising,
		     // not by the stored bytes.
		     w.Stored("./a//b/", "x");
		     w.Stored("a\\b", "y");
	     }),
	     "duplicate entry 'a/b'"},
	    {with([](auto &w) { w.Entry("m", 3, 1, "x"); }), "unsupported method 3 for entry 'm'"},
	    {with([](auto &w) { w.Entry("m", 255, 1, "x"); }), "unsupported method 255 for entry 'm'"},
	    {with([](auto &w) { w.Entry("big", 1, qv::ArchiveMaxEntrySize + 1, "tiny"); }),
	     "entry 'big' exceeds the maximum supported size"},
	    {with([](auto &w) { w.Entry("big", 0, 0xFFFFFFFF, ""); }), "entry 'big' exceeds the maximum supported size"},
	    // Stored sizes that point past the end of the file.
	    {with([](auto &w) { w.Entry("s", 0, 100, "only a few bytes"); }), "entry 's' payload exceeds archive bounds"},
	    {with([](auto &w) {
		     w.Entry("z", 1, 10, "");
		     // With an empty payload the stored size is the last field, so the final four bytes
		     // can be overwritten. The payload would start at 4+4+1+1+4+4 = 18, and 18 +
		     // 0xFFFFFFF0 wraps to 2 in 32 bits, so a check done on such a sum would let the entry
		     // through.
		     w.bytes.replace(w.bytes.size() - 4, 4, U32(0xFFFFFFF0));
	     }),
	     "entry 'z' payload exceeds archive bounds"},
	    // An aligned archive that ends with padding needs its end marker.
	    {padded(1), "truncated archive end marker"},
	    {padded(3), "truncated archive end marker"},
	    {padded(4), "truncated entry alias length"},
	    {padded(9), "truncated entry alias length"},
	};
	Packages packages;
	for (const Case &c : cases) {
		Opened o = packages.Open(c.bytes);
		EXPECT_FALSE(o.ok) << c.error;
		EXPECT_EQ(o.error, c.error);
		EXPECT_EQ(o.kind, qv::AK_Legacy);
	}
#ifdef QV_ALLOCATION_PROBE
	// The cases declare sizes of up to 0xFFFFFFFF bytes, which must be refused before a buffer of
	// that size is requested.
	EXPECT_LT(largest_allocation.load(), size_t(1) << 20);
#endif
}

TEST(LegacyArchiveDamage, PayloadsThatDoNotDecode) {
	const std::string text = fixtures().Bytes("sample.bin");
	const std::string zlib = fixtures().Bytes("sample.zlib");
	const std::string lzma = fixtures().Bytes("sample.lzma");
	const uint32_t size = uint32_t(text.size());
	// Changes a single byte, always to a different value, since the mask is not zero.
	auto flip = [](std::string s, size_t at) {
		s[at] ^= 0x55;
		return s;
	};
	// A declared size that is too small stops zlib itself, as the output does not fit, while one
	// that is too large lets it finish and fails the comparison afterwards, hence the two zlib
	// texts. LZMA gives one text for both.
	struct Case {
		uint8_t method;
		uint32_t size;
		std::string payload;
		const char *error;
	} cases[] = {
	    {1, size, flip(zlib, zlib.size() / 2), "zlib decompression failed"},
	    {1, size, flip(zlib, zlib.size() - 1), "zlib decompression failed"}, // the checksum
	    {1, size, zlib.substr(0, zlib.size() - 8), "zlib decompression failed"},
	    {1, size - 1, zlib, "zlib decompression failed"},
	    {1, size + 1, zlib, "decompression size mismatch"},
	    {1, size, "not zlib at all", "zlib decompression failed"},
	    {2, size, lzma.substr(0, 4), "LZMA decompression failed or size mismatch"},
	    {2, size, lzma.substr(0, 5), "LZMA decompression failed or size mismatch"},
	    {2, size, lzma.substr(0, lzma.size() - 6), "LZMA decompression failed or size mismatch"}, // no end marker
	    {2, size - 1, lzma, "LZMA decompression failed or size mismatch"},
	    {2, size + 1, lzma, "LZMA decompression failed or size mismatch"},
	    {2, size, lzma + "extra", "LZMA decompression failed or size mismatch"},
	    {2, size, flip(lzma, lzma.size() / 2), "LZMA decompression failed or size mismatch"},
	    {2, size, "\xff" + lzma.substr(1), "LZMA decompression failed or size mismatch"}, // bad properties
	    // The largest size allowed, declared by a small payload: only what it holds is ever allocated.
	    {1, qv::ArchiveMaxEntrySize, zlib, "decompression size mismatch"},
	    {2, qv::ArchiveMaxEntrySize, lzma, "LZMA decompression failed or size mismatch"},
	};
	Packages packages;
	for (const Case &c : cases) {
		LegacyArchiveWriter w;
		w.Entry("e", c.method, c.size, c.payload);
		Opened o = packages.Open(w.bytes);
		// Opening reads the records but decodes no payload, so damage inside one shows only in
		// ReadFile, and IsFile still finds the entry.
		ASSERT_TRUE(o.ok) << o.error;
		EXPECT_TRUE(o.container->IsFile("e"));
		std::string content = "untouched", error;
		EXPECT_FALSE(o.container->ReadFile("e", content, &error));
		EXPECT_EQ(error, c.error) << int(c.method) << " " << c.size;
		// The content may have been cleared or left alone, but partly decoded bytes must not reach
		// the caller.
		EXPECT_TRUE(content.empty() || content == "untouched");
		// Callers may pass no error string, and the failure path has to cope with that.
		EXPECT_FALSE(o.container->ReadFile("e", content, nullptr));
	}
#ifdef QV_ALLOCATION_PROBE
	EXPECT_LT(largest_allocation.load(), size_t(1) << 20);
#endif
}

// The container keeps the entries' offsets, not the file's content, and opens the file again for
// each read. What happens to the file after indexing therefore shows in later reads.
TEST(LegacyArchiveDamage, PackageChangedAfterIndexing) {
	Packages packages;
	LegacyArchiveWriter w;
	w.Stored("a", "first entry");
	w.Stored("b", "second entry");
	std::string path = packages.Write(w.bytes);
	Opened o = OpenPackage(path);
	ASSERT_TRUE(o.ok) << o.error;

	// Three bytes off the end touch only the payload of "b", the last thing in the file.
	write_text(path, w.bytes.substr(0, w.bytes.size() - 3));
	std::string error;
	ReadEntry(*o.container, "b", &error);
	EXPECT_EQ(error, "failed to read entry payload");
	EXPECT_EQ(ReadEntry(*o.container, "a"), "first entry"); // the stored offsets still hold

	std::filesystem::remove(path);
	ReadEntry(*o.container, "a", &error);
	EXPECT_EQ(error, "failed to open '" + path + "': No such file or directory");
}

TEST(ZipArchive, NamesMatchByteForByte) {
	Opened o = OpenPackage(fixtures().Path("tree.zip"));
	ASSERT_TRUE(o.ok) << o.error;
	EXPECT_EQ(o.kind, qv::AK_Zip);
	const qv::AssetContainer &c = *o.container;
	EXPECT_EQ(ReadEntry(c, "readme.txt"), fixtures().Bytes("sample.bin"));
	EXPECT_EQ(ReadEntry(c, "dir/sub/deep.txt"), "deep");
	EXPECT_EQ(ReadEntry(c, "long/" + std::string(300, 'n') + ".txt"), "long");
	EXPECT_EQ(ReadEntry(c, "Case.txt"), "upper");
	EXPECT_EQ(ReadEntry(c, "case.txt"), "lower");
	EXPECT_FALSE(c.IsFile("CASE.txt"));
	EXPECT_FALSE(c.IsFile("Dir/sub/deep.txt"));
	EXPECT_FALSE(c.IsFile("dir/sub"));
	// Ten characters with a zero byte in the middle: a lookup that stopped at the zero would find
	// "case.txt".
	EXPECT_FALSE(c.IsFile(std::string("case.txt\0x", 10)));

	EXPECT_FALSE(c.IsFile("dir/"));
	std::string content, error = "untouched";
	// "dir" is no entry at all and gives no text, but "dir/" is an entry of the zip and is refused
	// as a directory. IsFile is false for both.
	EXPECT_FALSE(c.ReadFile("dir", content, &error));
	EXPECT_EQ(error, "untouched");
	EXPECT_FALSE(c.ReadFile("dir/", content, &error));
	EXPECT_EQ(error, "entry is a directory");
	EXPECT_EQ(c.DisplayPath("case.txt"), fixtures().Path("tree.zip") + ":case.txt");
}

// Names stored in legacy bytes match by those bytes, not by libzip's UTF-8 conversion of them.
TEST(ZipArchive, LegacyNamesMatchTheirStoredBytes) {
	Opened o = OpenPackage(fixtures().Path("legacy_names.zip"));
	ASSERT_TRUE(o.ok) << o.error;
	const qv::AssetContainer &c = *o.container;
	const std::string cp437 = "filename_with_\x91o\x86.txt";
	const std::string utf8 = "caf\xC3\xA9/men\xC3\xBC.txt";
	EXPECT_TRUE(c.IsFile(cp437));
	EXPECT_EQ(ReadEntry(c, cp437), "cp437 entry");
	EXPECT_TRUE(c.IsFile(utf8));
	EXPECT_EQ(ReadEntry(c, utf8), "utf-8 entry");
	EXPECT_FALSE(c.IsFile("filename_with_\xC3\xA6o\xC3\xA5.txt")); // the CP437 bytes converted to UTF-8
	// The stored name followed by a zero byte and more must not match either, here for a name that
	// is not UTF-8.
	EXPECT_FALSE(c.IsFile(cp437 + std::string(1, '\0') + "x"));
	EXPECT_EQ(ReadEntry(c, "twice.txt"), "first");
}

TEST(ZipArchiveDamage, EntriesThatCannotBeRead) {
	Opened flipped = OpenPackage(fixtures().Path("flipped.zip"));
	ASSERT_TRUE(flipped.ok) << flipped.error;
	std::string error;
	EXPECT_EQ(ReadEntry(*flipped.container, "readme.txt", &error), "");
	// Either text will do: a changed byte can break the compressed stream, or decode to wrong
	// bytes that only the checksum catches.
	EXPECT_TRUE(error == "CRC error" || error.rfind("Zlib error", 0) == 0) << error;
	EXPECT_EQ(ReadEntry(*flipped.container, "case.txt"), "lower"); // the others are intact

	Opened huge = OpenPackage(fixtures().Path("huge.zip"));
	ASSERT_TRUE(huge.ok) << huge.error;
	// Unlike a Legacy package, a zip with an oversized entry opens and lists it; the cap is
	// applied when the entry is read.
	EXPECT_TRUE(huge.container->IsFile("big.bin"));
	ReadEntry(*huge.container, "big.bin", &error);
	EXPECT_EQ(error, "entry 'big.bin' exceeds the maximum supported size");
	ReadEntry(*huge.container, "over.bin", &error);
	EXPECT_EQ(error, "entry 'over.bin' exceeds the maximum supported size");
	for (const char *lying : {"lying.bin", "lying.txt"}) {
		error.clear();
		EXPECT_EQ(ReadEntry(*huge.container, lying, &error), "") << lying;
		// Only the refusal matters here, not its wording: there must be some text and no content.
		EXPECT_FALSE(error.empty()) << lying;
	}
#ifdef QV_ALLOCATION_PROBE
	EXPECT_LT(largest_allocation.load(), size_t(1) << 20);
#endif
}

TEST(ZipArchiveDamage, TruncatedPackages) {
	const std::string bytes = fixtures().Bytes("tree.zip");
	Packages packages;
	// A zip is found through the record at its end, so even one missing byte spoils the whole
	// package. The kind is still AK_Zip, because the first four bytes are intact.
	for (size_t length : {size_t(4), size_t(30), bytes.size() / 2, bytes.size() - 22, bytes.size() - 1}) {
		Opened o = packages.Open(bytes.substr(0, length));
		EXPECT_FALSE(o.ok) << length;
		EXPECT_EQ(o.kind, qv::AK_Zip);
		EXPECT_EQ(o.error, "Not a zip archive") << length;
	}
}

TEST(ArchiveCache, OneContainerPerPathWhileHeld) {
	Packages packages;
	LegacyArchiveWriter w;
	w.Stored("a", "one");
	std::string path = packages.Write(w.bytes);

	Opened first = OpenPackage(path);
	ASSERT_TRUE(first.ok);
	Opened second = OpenPackage(path);
	ASSERT_TRUE(second.ok);
	// The same pointer, not an equal copy: the second open shares the index built by the first,
	// and it still reports the kind.
	EXPECT_EQ(first.container, second.container);
	EXPECT_EQ(second.kind, qv::AK_Legacy);

	// A spelling that differs is another package path.
	Opened other = OpenPackage(packages.dir.path.string() + "/./" + std::filesystem::path(path).filename().string());
	ASSERT_TRUE(other.ok);
	// The cache compares paths as they are spelled, so "/./" leads to a second container for the
	// same file.
	EXPECT_NE(other.container, first.container);

	// Once released, the next open reads the file again.
	LegacyArchiveWriter changed;
	changed.Stored("b", "two");
	write_text(path, changed.bytes);
	// The file now holds "b", but first and second keep the old container alive, and its index
	// knows only "a".
	EXPECT_FALSE(OpenPackage(path).container->IsFile("b")); // still the held container
	// Both holders have to let go, as either one alone would keep the old container in use. The
	// one in other does not matter, being kept under its own spelling.
	first = {};
	second = {};
	Opened again = OpenPackage(path);
	ASSERT_TRUE(again.ok);
	EXPECT_TRUE(again.container->IsFile("b"));

	// A failed open leaves nothing behind for the path.
	again = {};
	// The container in again was released just before, otherwise the cache would answer and the
	// junk would not be read.
	write_text(path, "junk");
	EXPECT_EQ(OpenPackage(path).error, "unsupported archive format");
	write_text(path, changed.bytes);
	// Had the failure been remembered under the path, the repaired file would still be refused.
	EXPECT_TRUE(OpenPackage(path).ok);
}

// Every byte of small packages of both kinds flipped in turn: opening and reading never crash or read out of
// bounds (run under --asan), a failure always carries a text, and nothing above the entry cap is allocated.
TEST(ArchiveDamage, EveryByteFlipped) {
	const std::string text = fixtures().Bytes("short.bin");
	LegacyArchiveWriter plain, aligned(16);
	for (LegacyArchiveWriter *w : {&plain, &aligned}) {
		w->Stored("stored", text);
		w->Entry("zlib", 1, uint32_t(text.size()), fixtures().Bytes("short.zlib"));
		w->Entry("lzma", 2, uint32_t(text.size()), fixtures().Bytes("short.lzma"));
	}
	// The names of both kinds of package together. Those a package does not have simply fail to
	// read, which the check below allows for.
	const char *names[] = {"stored", "zlib", "lzma", "stored.txt", "deflated.txt", "dir/"};
	Packages packages;
	const std::string path = packages.Write("");
	for (const std::string &package : {plain.bytes, aligned.bytes, fixtures().Bytes("small.zip")}) {
		for (size_t at = 0; at < package.size(); ++at)
			for (uint8_t mask : {0x01, 0xFF}) {
				std::string damaged = package;
				// The masks change the lowest bit or all eight: the "C" of "CRAN", 0x43, becomes
				// 0x42 and then 0xBC.
				damaged[at] = char(damaged[at] ^ mask);
				write_text(path, damaged);
				Opened o = OpenPackage(path); // released at once: the next open reads the file again
				// Holds in both directions: a failed open must give a text, and a successful one
				// must leave none.
				ASSERT_EQ(o.ok, o.error.empty()) << package.substr(0, 4) << " byte " << at << " ^ " << int(mask);
				for (const char *name : names) {
					if (!o.ok)
						break;
					std::string content, error;
					// An entry may have vanished because its name was damaged, and then no text is
					// due. One that IsFile still finds has to explain why it cannot be read.
					if (!o.container->ReadFile(name, content, &error) && o.container->IsFile(name)) {
						EXPECT_FALSE(error.empty()) << name << ": byte " << at << " ^ " << int(mask);
					}
				}
			}
	}
#ifdef QV_ALLOCATION_PROBE
	// The bound is the cap here, not 1 MiB: a flipped byte in a size field can declare any size up
	// to the cap without being refused.
	EXPECT_LE(largest_allocation.load(), size_t(qv::ArchiveMaxEntrySize));
#endif
}

} // namespace
