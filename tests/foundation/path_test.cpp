/*
 * Exercises the path helpers of qv, first as pure string functions and then against the real file
 * system. Tables fix how paths are split, cleaned, joined and stripped, including odd inputs such
 * as lone separators and dots in folder names. The one-pass CleanPath is also compared with a
 * slower cleaner built from repeated replacements on random paths, and timed on very long runs of
 * separators. The last tests change the process's working directory, so they rely on a guard that
 * puts it back before the next test starts.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>

#include "foundation/path.h"
#include "foundation/string.h"
#include "support/process.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using qv_test::TempDir;

TEST(Path, TakingPathsApart) {
	// The helpers do not agree on what separates parts. GetFilePath answers "./" when there is no
	// folder, where CutFileName gives an empty string. A colon ends the folder for CutFileName
	// only, so "c:file.txt" gives "c:" there and stays whole in CutFilePath. A dot at index 0, as
	// in ".config", starts no extension.
	struct Case {
		std::string path, file_path, cut_file_name, cut_file_path, cut_file_extension, file_extension, file_name;
	} cases[] = {
	    {"a/b/c.txt", "a/b/", "a/b/", "c.txt", "a/b/c", "txt", "c"},
	    {"c.txt", "./", "", "c.txt", "c", "txt", "c"},
	    {"/c.txt", "/", "", "/c.txt", "/c", "txt", "/c"}, // index 0 is not a separator for the cuts
	    {"/abc", "/", "", "/abc", "/abc", "", "/abc"},
	    {"a\\b", "a\\", "a\\", "b", "a\\b", "", "b"},
	    {"\\c", "/", "", "\\c", "\\c", "", "\\c"},
	    {"dir/archive.tar.gz", "dir/", "dir/", "archive.tar.gz", "dir/archive.tar", "gz", "archive.tar"},
	    {".config", "./", "", ".config", ".config", "", ".config"},
	    {"a.b/c", "a.b/", "a.b/", "c", "a.b/c", "b/c", "c"}, // a dot in a folder counts for the extension only
	    {"c:file.txt", "./", "c:", "c:file.txt", "c:file", "txt", "c:file"},
	    {"a:b", "./", "a:", "a:b", "a:b", "", "a:b"},
	    {"name.", "./", "", "name.", "name", "", "name"},
	    {"dir/", "dir/", "dir/", "", "dir/", "", ""},
	    {"", "./", "", "", "", "", ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(qv::GetFilePath(c.path), c.file_path);
		EXPECT_EQ(qv::CutFileName(c.path), c.cut_file_name);
		EXPECT_EQ(qv::CutFilePath(c.path), c.cut_file_path);
		EXPECT_EQ(qv::CutFileExtension(c.path), c.cut_file_extension);
		EXPECT_EQ(qv::GetFileExtension(c.path), c.file_extension);
		// An extension counts as present only when it has text: "name." has none, although
		// CutFileExtension still removes its dot.
		EXPECT_EQ(qv::HasFileExtension(c.path), !c.file_extension.empty());
		EXPECT_EQ(qv::GetFileName(c.path), c.file_name);
	}
}

TEST(Path, SwapFileExtension) {
	EXPECT_EQ(qv::SwapFileExtension("a/b.png", "dds"), "a/b.dds");
	// An empty new extension means no change, not removal. Where the only dot is in a folder name,
	// as in "a.b/c", the extension is appended and the folder stays intact.
	EXPECT_EQ(qv::SwapFileExtension("a/b.png", ""), "a/b.png");
	EXPECT_EQ(qv::SwapFileExtension("a/b", "txt"), "a/b.txt");
	EXPECT_EQ(qv::SwapFileExtension("a.b/c", "d"), "a.b/c.d");
	EXPECT_EQ(qv::SwapFileExtension("", "x"), ".x");
}

TEST(Path, CleanPath) {
	// A ".." removes the part before it, and one with nothing left to remove is kept:
	// "a/b/../../.." uses up b and a, and the last ".." remains. A lone "." stays, but "./"
	// becomes empty. Names such as "..." and "..a" are ordinary parts.
	struct Case {
		std::string path, expected;
	} cases[] = {
	    {"a\\b//c/./d/", "a/b/c/d"},
	    {"./a/.", "a"},
	    {"a/b/../../..", ".."},
	    {"/../a", "a"}, // the root is absorbed like any other part
	    {"/", ""},
	    {".", "."},
	    {"", ""},
	    {"/a/b/", "/a/b"},
	    {"a/./././b", "a/b"},
	    {"a////b", "a/b"},
	    {"a/b/../c", "a/c"},
	    {"/a/./../b", "/b"},
	    {"../a", "../a"},
	    {"../../a/b/../..", "../.."},
	    {"a/..", ""},
	    {"./", ""},
	    {"././a", "a"},
	    {"a/./.", "a"},
	    {"\\\\server\\share\\", "/server/share"},
	    {"a/.../b", "a/.../b"},
	    {"..a/b", "..a/b"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::CleanPath(c.path), c.expected) << c.path;
}

namespace {

// Cleaning by repeated replacements, as the cleaned form is defined: the reference for the one-pass form.
std::string clean_by_replacing(std::string path) {
	// Backslashes go first, because the later replacements look only for "/".
	qv::replace_all(path, "\\", "/");
	while (qv::replace_all(path, "//", "/")) {
	}
	// Neighbouring "/./" pieces share a slash, so replacing one in "/././" forms the next match;
	// hence the loop until nothing is replaced.
	while (qv::replace_all(path, "/./", "/")) {
	}
	// The ends need their own loops, since a leading "./" or a trailing "/." has no slash on its
	// outer side for the pattern above to match.
	while (path.size() >= 2 && path.starts_with("./"))
		path.erase(0, 2);
	while (path.size() >= 2 && path.ends_with("/."))
		path.erase(path.size() - 2);
	// Resolving ".." comes last because FactorizePath treats "." and empty parts as names: it
	// turns "a/./.." into "a", while the cleaned "a/.." gives an empty path.
	return qv::FactorizePath(path);
}

double seconds_of(const std::function<void()> &work) {
	// The steady clock does not jump when the system time is adjusted, so the difference can't
	// become negative.
	const auto start = std::chrono::steady_clock::now();
	work();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(Path, CleanPathMatchesCleaningByReplacementOnRandomPaths) {
	// The pieces are mostly separators and dots, so that random sequences run together into cases
	// such as "/./" and "//..".
	const char *pieces[] = {"/", "\\", ".", "..", "a", "bc", "//", "./", "/."};
	// The fixed seed gives the same paths on each run, so a failure can be repeated.
	std::mt19937 random(1234);
	for (int i = 0; i < 20000; ++i) {
		std::string path;
		// Between 0 and 11 pieces are joined, so the empty path is covered too.
		for (int n = int(random() % 12); n > 0; --n)
			path += pieces[random() % std::size(pieces)];
		ASSERT_EQ(qv::CleanPath(path), clean_by_replacing(path)) << path;
	}
}

// A run of separators once cost time quadratic in its length; both measured in the same run.
TEST(Path, CleaningARunOfSeparatorsCostsNoMoreThanCleaningNames) {
	// About a million slashes, against names of the same total length, so that both calls read the
	// same number of bytes.
	const std::string slashes(1 << 20, '/');
	std::string names;
	while (names.size() < slashes.size())
		names += "a/";
	std::string cleaned;
	const double slash_seconds = seconds_of([&] { cleaned = qv::CleanPath(slashes); });
	EXPECT_EQ(cleaned, "");
	const double name_seconds = seconds_of([&] { cleaned = qv::CleanPath(names); });
	// Only the trailing slash is removed, hence one byte less.
	EXPECT_EQ(cleaned.size(), names.size() - 1);
	// Comparing two timings cancels the speed of the machine; the factor 4 and the extra 10 ms
	// leave room for scheduling noise. Quadratic work on a million bytes would exceed this by far.
	EXPECT_LT(slash_seconds, 4 * name_seconds + 0.01);
	// Joining must cope with long runs too, here on both sides of a single name.
	const double join_seconds = seconds_of([&] { cleaned = qv::PathJoin("x", slashes + "y" + slashes); });
	EXPECT_EQ(cleaned, "x/y");
	EXPECT_LT(join_seconds, 4 * name_seconds + 0.01);
}

TEST(Path, FactorizePath) {
	// This step alone does not merge separators: in "a//.." the ".." consumes the empty part
	// between the slashes, so "a" survives. CleanPath has to tidy the path before calling on the
	// same rules.
	struct Case {
		std::string path, expected;
	} cases[] = {
	    {"abc/", "abc"},
	    {"/", ""},
	    {"", ""},
	    {"/../a", "a"},
	    {"x/../../y", "../y"},
	    {"a//..", "a"},
	    {"a/b/c/../../d", "a/d"},
	    {"../..", "../.."},
	    {"a/./..", "a"},
	    {"/a/b", "/a/b"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::FactorizePath(c.path), c.expected) << c.path;
}

TEST(Path, PathJoin) {
	// Empty parts add nothing, and the joined text is cleaned as a whole, so ".." in one part can
	// remove an earlier one. "data" with "../../etc" gives "../etc": joining does not keep the
	// result below the first part.
	struct Case {
		std::vector<std::string> parts;
		std::string expected;
	} cases[] = {
	    {{"/usr", "lib/"}, "/usr/lib"},
	    {{"a", "", "b"}, "a/b"},
	    {{"a", "/b"}, "a/b"},
	    {{"/"}, ""},
	    {{}, ""},
	    {{"a/", "/b/", "c"}, "a/b/c"},
	    {{"//x", "y"}, "/x/y"},
	    {{"a", "..", "b"}, "b"},
	    {{"a", "//", "b"}, "a/b"},
	    {{"", "/b"}, "b"}, // only a first part that begins with "/" keeps the root
	    {{"data", "../../etc"}, "../etc"},
	    {{"a\\", "b\\c"}, "a/b/c"},
	    {{"./a", "./b"}, "a/b"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::PathJoin(c.parts), c.expected) << ::testing::PrintToString(c.parts);
	// The form with separate arguments must follow the same rules as the form with a list.
	EXPECT_EQ(qv::PathJoin("/usr", "lib/"), "/usr/lib");
	EXPECT_EQ(qv::PathJoin("a", "", "b"), "a/b");
	EXPECT_EQ(qv::PathJoin("assets", "core/", "x.json"), "assets/core/x.json");
}

TEST(Path, PrefixesCompareBytesOfCleanedPaths) {
	// Both sides are cleaned before comparison, so "/data/" is matched as "/data"; the slash then
	// left in front of "x/y.txt" is removed as well. The prefix "/" cleans to an empty string and
	// therefore matches "a". Callers that need whole folders must check the boundary themselves.
	struct Case {
		std::string path, prefix;
		bool starts_with;
		std::string stripped;
	} cases[] = {
	    {"abc/d", "ab", true, "c/d"}, // bytes, not whole segments
	    {"/data/x/y.txt", "/data/", true, "x/y.txt"},
	    {"/a/b", "/c", false, "a/b"}, // the leading "/" goes even without a match
	    {"data/x", "./data", true, "x"},
	    {"a\\b", "a/b", true, ""},
	    {"a", "", true, "a"},
	    {"a", "/", true, "a"},
	    {"/a", "a", false, "a"},
	    {"a/b", "a/b/c", false, "a/b"},
	    {"x", "y", false, "x"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(qv::PathStartsWith(c.path, c.prefix), c.starts_with) << c.path << " " << c.prefix;
		EXPECT_EQ(qv::PathStripPrefix(c.path, c.prefix), c.stripped) << c.path << " " << c.prefix;
	}
}

TEST(Path, StripSuffix) {
	// Removing "b/c" leaves "a/", and the trailing slash goes too. Without a match the path still
	// comes back cleaned, as the next case shows.
	EXPECT_EQ(qv::PathStripSuffix("a/b/c", "b/c"), "a");
	EXPECT_EQ(qv::PathStripSuffix("a/b/", "x"), "a/b");
	EXPECT_EQ(qv::PathStripSuffix("/a/b", "/a/b"), "");
	EXPECT_EQ(qv::PathStripSuffix("a/b.txt", ".txt"), "a/b");
	EXPECT_EQ(qv::PathStripSuffix("a/./b//c", "b/c"), "a");
}

TEST(Path, SmallPredicatesAndReplacements) {
	// A root alone does not count as absolute: something has to follow the "/". A leading
	// backslash is not accepted, since this check does not convert separators.
	EXPECT_FALSE(qv::IsPathAbsolute("/"));
	EXPECT_TRUE(qv::IsPathAbsolute("/a"));
	EXPECT_FALSE(qv::IsPathAbsolute("a/"));
	EXPECT_FALSE(qv::IsPathAbsolute(""));
	EXPECT_FALSE(qv::IsPathAbsolute("\\a"));
	EXPECT_EQ(qv::PathToDisplay("my_level_1"), "my level 1");
	EXPECT_EQ(qv::NormalizePath("my level 1"), "my_level_1");
	// The s suffix keeps the text after the embedded zero byte; a plain literal would end there.
	// The zero byte is replaced by "_" like the other forbidden characters.
	EXPECT_EQ(qv::CleanFileName("a<b>c:d\"e/f\\g|h?i*j\0k"s), "a_b_c_d_e_f_g_h_i_j_k");
	// The two bytes of the accented letter in UTF-8 pass through, so the filter must not treat
	// bytes above 127 as forbidden.
	EXPECT_EQ(qv::CleanFileName("ok name (1).caf\xC3\xA9"), "ok name (1).caf\xC3\xA9");
}

namespace {

// Restores the working directory when a test changed it.
struct ScopedCwd {
	// The directory is read at construction, so the guard has to be declared before the first
	// change. Declared after the TempDir, it is destroyed first, and the process has left the
	// folder by the time tmp is destroyed.
	std::string saved = fs::current_path().string();
	~ScopedCwd() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

// A folder below root whose absolute path is longer than 1024 bytes.
fs::path make_deep_folder(const fs::path &root) {
	// Links in the root are resolved first, so that the returned path can be compared with what
	// the path functions report.
	fs::path deep = fs::canonical(root);
	// The length is built from names of 100 characters, because file systems limit a single name,
	// commonly to 255 bytes.
	while (deep.string().size() <= 1100)
		deep /= std::string(100, 'd');
	fs::create_directories(deep);
	return deep;
}

} // namespace

TEST(Path, WorkingDirectory) {
	TempDir tmp;
	ScopedCwd restore;
	EXPECT_EQ(qv::GetCurrentWorkingDirectory(), restore.saved);
	ASSERT_TRUE(qv::SetCurrentWorkingDirectory(tmp.path.string()));
	EXPECT_EQ(qv::GetCurrentWorkingDirectory(), fs::canonical(tmp.path).string());
	// A failed change reports false and leaves the current directory as it was, which the next
	// line confirms.
	EXPECT_FALSE(qv::SetCurrentWorkingDirectory((tmp.path / "missing").string()));
	EXPECT_EQ(qv::GetCurrentWorkingDirectory(), fs::canonical(tmp.path).string());

	// Past the 1024-byte buffer the directory cannot be read.
	ASSERT_TRUE(qv::SetCurrentWorkingDirectory(make_deep_folder(tmp.path).string()));
	EXPECT_EQ(qv::GetCurrentWorkingDirectory(), "");
}

TEST(Path, GetAbsolutePathResolvesLinksAndDots) {
	TempDir tmp;
	ScopedCwd restore;
	const fs::path root = fs::canonical(tmp.path);
	fs::create_directories(root / "a" / "b");
	qv_test::write_text(root / "a" / "b" / "f.txt", "x");
	fs::create_directory_symlink(root / "a", root / "link");
	const std::string file = (root / "a" / "b" / "f.txt").string();

	// The link leads to a, and the dots after it are resolved too, so the result is the plain path
	// of the file.
	EXPECT_EQ(qv::GetAbsolutePath((root / "link/b/../b/./f.txt").string()), file);
	ASSERT_TRUE(qv::SetCurrentWorkingDirectory(root.string()));
	EXPECT_EQ(qv::GetAbsolutePath("a/./b/f.txt"), file);
	EXPECT_EQ(qv::GetAbsolutePath("."), root.string());
	// Resolving needs an existing target; a missing one, like an empty path, gives an empty string
	// that callers must check for.
	EXPECT_EQ(qv::GetAbsolutePath("a/missing"), "");
	EXPECT_EQ(qv::GetAbsolutePath(""), "");

	// A resolved path longer than 1024 bytes comes back whole.
	const fs::path deep = make_deep_folder(root);
	EXPECT_EQ(qv::GetAbsolutePath(deep.string() + "/."), deep.string());
}

TEST(Path, UserFolderIsTheHomeOfTheRealUser) {
	// The expected folder comes from the user database for the real user id, not from the HOME
	// variable.
	const passwd *entry = getpwuid(getuid());
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(qv::GetUserFolder(), entry->pw_dir);
}
