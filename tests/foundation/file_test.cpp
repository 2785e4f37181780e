/*
 * Runs the file layer against real files in a temporary directory: open files and their positions,
 * string formats, the reader and writer tables, whole-file helpers, temporary files, path queries,
 * listings, and copying or removing trees. Most tests build a small tree with the support helpers
 * or std::filesystem, call the function under test and then look at the disk independently. Many
 * cases concern what must stay untouched after a refusal, such as an existing destination or the
 * target of a link. Several rely on the platform, using named pipes, links and the devices
 * /dev/full and /dev/null.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file.h"
#include "foundation/log.h"
#include "support/process.h"

using namespace qv;
namespace fs = std::filesystem;
using qv_test::read_text;
using qv_test::write_text;

namespace {

// The framework builds a new fixture object for every test, so each has its own directory and may
// reuse names such as "a" or "folder".
struct Files : ::testing::Test {
	qv_test::TempDir dir;
	// Returns a temporary string, so at(...).c_str() is good only until the end of the full
	// expression it appears in. Code that needs the path longer keeps the string itself.
	std::string at(const std::string &name) const { return (dir.path / name).string(); }
};

// Turns entries into "type:name" text and sorts it, because the order in which a directory yields
// its entries is not fixed. In the results 1 is a file, 2 a directory and 4 a link, so "2:sub" is
// the directory sub.
std::vector<std::string> names_of(std::vector<DirEntry> entries) {
	std::vector<std::string> names;
	for (const DirEntry &e : entries)
		names.push_back(std::to_string(e.type) + ":" + e.name);
	std::sort(names.begin(), names.end());
	return names;
}

// Global because the hook is a plain function. A test has to clear it before it counts warnings.
std::vector<std::string> warnings;
void warning_hook(const char *msg, int level, const char *, void *) {
	// The level is tested as a bit, and the message is stored as a string of its own.
	if (level & LL_Warning)
		warnings.push_back(msg);
}

} // namespace

TEST_F(Files, InvalidAndStaleFilesGiveNeutralValues) {
	const File missing = Open(at("missing").c_str());
	EXPECT_EQ(missing, File{});
	File closed = OpenWrite(at("closed").c_str());
	ASSERT_TRUE(IsValid(closed));
	EXPECT_TRUE(Close(closed));

	// A File that was never opened and one that has been closed must answer alike in every call
	// below.
	for (const File f : {missing, closed}) {
		char byte = 'x';
		EXPECT_FALSE(IsValid(f));
		EXPECT_TRUE(IsEOF(f));
		EXPECT_EQ(GetSize(f), 0u);
		EXPECT_EQ(Tell(f), 0u);
		EXPECT_EQ(Read(f, &byte, 1), 0u);
		EXPECT_EQ(Write(f, &byte, 1), 0u);
		EXPECT_FALSE(Seek(f, 0, SM_Start));
		Rewind(f);
		EXPECT_EQ(ReadString(f), "");
		EXPECT_FALSE(WriteString(f, "x"));
		// Writing no text succeeds even without an open file, while a single byte is reported as a
		// failure.
		EXPECT_TRUE(WriteStringAsText(f, ""));
		EXPECT_FALSE(WriteStringAsText(f, "x"));
		EXPECT_FALSE(Close(f));
	}

	// A new open that reuses the slot is a different File; the table's is_valid does no lookup.
	const File reused = Open(at("closed").c_str());
	EXPECT_TRUE(IsValid(reused));
	EXPECT_NE(reused, closed);
	// A closed File still passes the table's check, so only the following read, which delivers 0
	// bytes, shows that it is gone.
	EXPECT_TRUE(g_file_reader.is_valid(FileHandle(closed)));
	char byte;
	EXPECT_EQ(g_file_reader.read(FileHandle(closed), &byte, 1), 0u);
	EXPECT_FALSE(g_file_reader.is_valid(FileHandle(File{})));
	EXPECT_FALSE(g_file_writer.is_valid(FileHandle(File{})));
	Close(reused);
}

TEST_F(Files, ReadWriteSeekAndModes) {
	File f = OpenWrite(at("a.bin").c_str());
	EXPECT_EQ(Write(f, "0123456789", 10), 10u);
	EXPECT_TRUE(Close(f));

	f = Open(at("a.bin").c_str());
	EXPECT_TRUE(Seek(f, 3, SM_Start));
	EXPECT_EQ(GetSize(f), 10u);
	EXPECT_EQ(Tell(f), 3u); // GetSize keeps the position
	EXPECT_TRUE(Seek(f, 2, SM_Current));
	EXPECT_EQ(Tell(f), 5u);
	// Two before the end of 10 bytes is 8.
	EXPECT_TRUE(Seek(f, -2, SeekMode(7))); // any other mode is the end
	EXPECT_EQ(Tell(f), 8u);
	EXPECT_TRUE(Seek(f, -1, SM_End));
	EXPECT_EQ(Tell(f), 9u);
	// The target would be negative. The refused seek leaves the position at 9, which is why one
	// byte can still be read below.
	EXPECT_FALSE(Seek(f, -20, SM_Start));
	char buffer[16] = {};
	EXPECT_FALSE(IsEOF(f));
	EXPECT_EQ(Read(f, buffer, 16), 1u);
	// The read asked for 16 bytes and ran into the end. Rewind has to clear that state as well as
	// move the position.
	EXPECT_TRUE(IsEOF(f));
	Rewind(f);
	EXPECT_FALSE(IsEOF(f));
	EXPECT_EQ(Read(f, buffer, 4), 4u);
	EXPECT_EQ(std::string(buffer, 4), "0123");
	EXPECT_EQ(Write(f, "x", 1), 0u); // opened for reading
	Close(f);

	f = OpenWriteText(at("t.txt").c_str());
	EXPECT_TRUE(WriteStringAsText(f, "one\n"));
	Close(f);
	// Appending must keep "one\n", whereas opening for writing starts with an empty file.
	f = OpenAppendText(at("t.txt").c_str());
	EXPECT_TRUE(WriteStringAsText(f, "two\n"));
	Close(f);
	EXPECT_EQ(read_text(at("t.txt")), "one\ntwo\n");
	f = OpenText(at("t.txt").c_str());
	EXPECT_EQ(GetSize(f), 8u);
	Close(f);
}

TEST_F(Files, LengthPrefixedStrings) {
	// The explicit length keeps the NULs inside and behind the text. Built from the literal alone,
	// the string would end after "a".
	const std::string with_nuls("a\0b\0\0c", 6);
	File f = OpenWrite(at("s.bin").c_str());
	EXPECT_TRUE(WriteString(f, with_nuls));
	EXPECT_TRUE(WriteString(f, ""));
	// A damaged length far beyond the file.
	const uint32_t huge = 0xFFFFFFF0u;
	// A raw four-byte length, the prefix these strings use, in place of the two bytes of the Data
	// form. It claims almost 4 GiB with three bytes behind it, so the reader must not believe it.
	Write(f, &huge, 4);
	Write(f, "xyz", 3);
	Close(f);

	f = Open(at("s.bin").c_str());
	EXPECT_EQ(ReadString(f), with_nuls);
	EXPECT_EQ(ReadString(f), "");
	EXPECT_EQ(ReadString(f), "xyz"); // capped by what remains
	EXPECT_EQ(ReadString(f), "");    // no length left
	Close(f);

	// A cut length reads nothing.
	write_text(at("cut.bin"), std::string("\x03\x00", 2));
	// Two bytes are present where the length needs four.
	f = Open(at("cut.bin").c_str());
	EXPECT_EQ(ReadString(f), "");
	Close(f);
}

TEST_F(Files, TablesAndProviders) {
	const Handle w = g_file_write_provider.open(at("t.bin").c_str());
	ASSERT_TRUE(g_file_writer.is_valid(w));
	EXPECT_TRUE(Write(g_file_writer, w, "short form"));
	EXPECT_EQ(g_file_writer.write(w, "!", 1), 1u);
	// The table's string form has a two-byte length: 2 + 10 characters + 1 for the "!" gives 13.
	EXPECT_EQ(Tell(g_file_writer, w), 13u);
	g_file_write_provider.close(w);

	EXPECT_TRUE(g_file_read_provider.is_file(at("t.bin").c_str()));
	EXPECT_FALSE(g_file_read_provider.is_file(dir.path.c_str()));
	EXPECT_TRUE(Exists(g_file_reader, g_file_read_provider, at("t.bin").c_str()));
	EXPECT_FALSE(Exists(g_file_reader, g_file_read_provider, at("none").c_str()));
	EXPECT_FALSE(g_file_reader.is_valid(g_file_read_provider.open(at("none").c_str(), false)));

	const Handle r = g_file_read_provider.open(at("t.bin").c_str(), true);
	EXPECT_EQ(g_file_reader.size(r), 13u);
	std::string value;
	EXPECT_TRUE(Read(g_file_reader, r, value));
	EXPECT_EQ(value, "short form");
	EXPECT_TRUE(Seek(g_file_reader, r, 0, SM_Start));
	EXPECT_TRUE(SkipString(g_file_reader, r));
	// Skipping passes the length and the text, 2 + 10, and stops before the "!".
	EXPECT_EQ(g_file_reader.tell(r), 12u);
	// Loading starts at the current position, so without this seek only the final byte would be
	// read.
	EXPECT_TRUE(g_file_reader.seek(r, 0, SM_Start));
	const Data loaded = LoadData(g_file_reader, r);
	EXPECT_EQ(loaded.GetSize(), 13u);
	EXPECT_EQ(loaded.GetData()[12], '!');
	// Reading exactly up to the end need not raise the end-of-file state, so standing at position
	// 13 is accepted too.
	EXPECT_TRUE(g_file_reader.is_eof(r) || g_file_reader.tell(r) == 13u);
	g_file_read_provider.close(r);
	g_file_read_provider.close(r); // closing twice is harmless
}

TEST_F(Files, WholeFileHelpers) {
	write_text(at("f.bin"), "hello");
	Data d;
	d.Write("0123456789ABCDEF", 16);
	d.SetCursor(10);
	// Loads at the cursor and overwrites in place: five bytes replace positions 10 to 14, the "F"
	// at 15 survives, and the cursor ends at 15.
	EXPECT_TRUE(LoadDataFromFile(at("f.bin").c_str(), d));
	EXPECT_EQ(d.GetCursor(), 15u);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(d.GetData()), d.GetSize()), "0123456789helloF");

	// Replaces the whole content instead. The size drops to 5, and the cursor of 15 is pulled back
	// to it.
	EXPECT_TRUE(FileToData(at("f.bin").c_str(), d));
	EXPECT_EQ(d.GetSize(), 5u);
	EXPECT_EQ(d.GetCursor(), 5u); // only clamped
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(d.GetData()), 5), "hello");
	EXPECT_FALSE(FileToData(at("none").c_str(), d));
	EXPECT_FALSE(LoadDataFromFile(at("none").c_str(), d));

	// Saves [0, size) whatever the cursor.
	d.SetCursor(2);
	EXPECT_TRUE(SaveDataToFile(at("saved.bin").c_str(), d));
	EXPECT_EQ(read_text(at("saved.bin")), "hello");
	EXPECT_FALSE(SaveDataToFile(at("no/such/dir").c_str(), d));
	EXPECT_FALSE(SaveDataToFile("/dev/full", d)); // the write only fails when the stream is flushed
	// An empty Data has no buffer at all.
	EXPECT_TRUE(SaveDataToFile(at("empty.bin").c_str(), Data()));
	EXPECT_EQ(fs::file_size(at("empty.bin")), 0u);
	Data empty;
	EXPECT_TRUE(LoadDataFromFile(at("empty.bin").c_str(), empty));
	EXPECT_EQ(empty.GetSize(), 0u);

	EXPECT_EQ(FileToString(at("f.bin").c_str()), "hello");
	// A missing file and an empty one both give "", so the result alone cannot tell them apart.
	EXPECT_EQ(FileToString(at("none").c_str()), "");
	EXPECT_TRUE(StringToFile(at("f.bin").c_str(), ""));
	EXPECT_TRUE(fs::exists(at("f.bin")));
	EXPECT_EQ(fs::file_size(at("f.bin")), 0u);
	// A null text is accepted and reports success.
	EXPECT_TRUE(StringToFile(at("g.txt").c_str(), nullptr));
	EXPECT_TRUE(StringToFile(at("g.txt").c_str(), "text"));
	EXPECT_EQ(read_text(at("g.txt")), "text");
	EXPECT_FALSE(StringToFile(at("no/such/dir").c_str(), "text"));
}

TEST_F(Files, CopyFileTellsTheTruth) {
	std::string big(200000, '\0');
	// Since 7 is odd, every 256 consecutive bytes hold all byte values, NUL included, so a copy
	// that treated the content as text would be noticed.
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = char(i * 7);
	write_text(at("big.bin"), big);
	write_text(at("empty.bin"), "");
	fs::create_directory(at("folder"));

	const struct {
		std::string src, dst;
		bool ok;
	} cases[] = {
	    {at("big.bin"), at("copy.bin"), true},
	    {at("empty.bin"), at("empty_copy.bin"), true},
	    {at("none"), at("x.bin"), false},
	    {at("empty.bin"), at("no/such/dir"), false}, // the destination could not be created
	    {at("big.bin"), at("no/such/dir"), false},
	    {at("folder"), at("y.bin"), false}, // no file
	    {at("big.bin"), "/dev/full", false},
	};
	// /dev/full opens normally and then fails every write for lack of space, so its row tests that
	// a late write error reaches the result.
	for (const auto &c : cases)
		EXPECT_EQ(CopyFile(c.src.c_str(), c.dst.c_str()), c.ok) << c.src << " -> " << c.dst;
	EXPECT_EQ(read_text(at("copy.bin")), big);
	EXPECT_TRUE(fs::exists(at("empty_copy.bin")));
	EXPECT_FALSE(fs::exists(at("y.bin"))); // refused before the destination is opened

	// A source that is no file leaves an existing destination as it was.
	write_text(at("existing.bin"), "precious");
	EXPECT_FALSE(CopyFile(at("folder").c_str(), at("existing.bin").c_str()));
	EXPECT_EQ(read_text(at("existing.bin")), "precious");

	// A file copied onto itself, under any of its names, would be truncated before it is read.
	fs::create_symlink(at("copy.bin"), at("link.bin"));
	// Neither link can be recognised by comparing path strings. The hard link is simply a second
	// name of the same file, so resolving symbolic links would not reveal it either.
	fs::create_hard_link(at("copy.bin"), at("hard.bin"));
	for (const std::string &same : {at("copy.bin"), at("folder/../copy.bin"), at("link.bin"), at("hard.bin")})
		EXPECT_FALSE(CopyFile(at("copy.bin").c_str(), same.c_str())) << same;
	EXPECT_TRUE(read_text(at("copy.bin")) == big);
	EXPECT_TRUE(CopyDir(at("folder").c_str(), at("folder").c_str())); // no files: nothing to do
	write_text(at("folder/kept.txt"), "kept");
	// With a file inside, the copy would put it onto itself, so the call fails and the file keeps
	// its text.
	EXPECT_FALSE(CopyDir(at("folder").c_str(), at("folder").c_str()));
	EXPECT_EQ(read_text(at("folder/kept.txt")), "kept");
}

// A folder once opened as a file of 2^63 - 1 bytes, and a named pipe blocked every reader until a writer came.
TEST_F(Files, ReadingFormsRefuseWhatIsNoFile) {
	fs::create_directory(at("folder"));
	// Nobody opens the writing end, so a plain blocking open for reading would hang this test
	// rather than fail it.
	ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
	for (const std::string &path : {at("folder"), at("pipe")}) {
		EXPECT_FALSE(IsValid(Open(path.c_str()))) << path;
		EXPECT_FALSE(IsValid(OpenText(path.c_str()))) << path;
		EXPECT_EQ(FileToString(path.c_str()), "") << path;
		Data data;
		EXPECT_FALSE(FileToData(path.c_str(), data, false)) << path;
		EXPECT_FALSE(LoadDataFromFile(path.c_str(), data)) << path;
		EXPECT_EQ(data.GetSize(), 0u);
	}
	write_text(at("file.txt"), "text");
	EXPECT_EQ(FileToString(at("file.txt").c_str()), "text");
}

TEST_F(Files, TemporaryFiles) {
	// Five X are one too few for a template. The directory scan below also proves that this
	// refused call created nothing.
	EXPECT_EQ(OpenTemp(at("abXXXXX").c_str()), File{});
	EXPECT_EQ(OpenTemp("XXXXX"), File{});
	EXPECT_EQ(OpenTemp(nullptr), File{});

	std::set<std::string> names;
	for (int i = 0; i < 20; ++i) {
		const File f = OpenTemp(at("qXXXXXX").c_str());
		ASSERT_TRUE(IsValid(f));
		EXPECT_EQ(Write(f, "t", 1), 1u);
		Close(f);
	}
	for (const auto &entry : fs::directory_iterator(dir.path)) {
		const std::string name = entry.path().filename().string();
		// One "q" and six replaced characters. Any other file in the directory would break this or
		// the next check.
		ASSERT_EQ(name.size(), 7u);
		EXPECT_EQ(name[0], 'q');
		for (char c : name.substr(1))
			EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << name;
		struct stat st;
		ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
		// Only the owner may read and write the file.
		EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
		EXPECT_EQ(read_text(entry.path()), "t");
		names.insert(name);
	}
	// The set drops duplicates, so 20 entries mean that 20 different files were created.
	EXPECT_EQ(names.size(), 20u);

	// A missing folder fails at once instead of drawing every possible name.
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(OpenTemp(at("no/such/dir/qXXXXXX").c_str()), File{});
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Files, PathTests) {
	write_text(at("file"), "12345");
	fs::create_directory(at("dir"));
	const struct {
		std::string path;
		bool exists, is_file, is_dir;
	} cases[] = {
	    {at("file"), true, true, false},
	    {at("dir"), true, false, true},
	    {at("none"), false, false, false},
	    {"/dev/null", true, false, false},
	};
	// /dev/null is the row that separates the questions: it exists but is neither a regular file
	// nor a directory.
	for (const auto &c : cases) {
		EXPECT_EQ(Exists(c.path.c_str()), c.exists) << c.path;
		EXPECT_EQ(IsFile(c.path.c_str()), c.is_file) << c.path;
		EXPECT_EQ(IsDir(c.path.c_str()), c.is_dir) << c.path;
		EXPECT_EQ(IsDirectory(c.path.c_str()), c.is_dir) << c.path;
	}

	const FileInfo info = GetFileInfo(at("file").c_str());
	struct stat st;
	stat(at("file").c_str(), &st);
	EXPECT_TRUE(info.is_file);
	EXPECT_EQ(info.size, 5u);
	EXPECT_EQ(info.modify_time, st.st_mtime);
	EXPECT_EQ(info.change_time, st.st_ctime);
	const FileInfo none = GetFileInfo(at("none").c_str());
	EXPECT_FALSE(none.is_file);
	EXPECT_EQ(none.size, 0u);
	EXPECT_EQ(none.modify_time, 0);
	EXPECT_FALSE(GetFileInfo(at("dir").c_str()).is_file);

	EXPECT_TRUE(Unlink(at("file").c_str()));
	// The first call removed the file, so there is nothing left to unlink.
	EXPECT_FALSE(Unlink(at("file").c_str()));
}

TEST_F(Files, Listings) {
	// The parent folders are not created here, so these calls rely on write_text making them.
	write_text(at("top/a.txt"), "aa");
	write_text(at("top/sub/b.txt"), "bbb");
	write_text(at("top/sub/deeper/c.txt"), "c");
	write_text(at("outside/hidden.txt"), "never listed through the link");
	fs::create_directory_symlink(at("outside"), at("top/link_to_dir"));
	ASSERT_EQ(mkfifo(at("top/pipe").c_str(), 0600), 0);
	const std::string top = at("top");

	// The pipe is missing from the result even with DE_All, which covers files, directories and
	// links.
	EXPECT_EQ(names_of(ListDir(top.c_str(), DE_All)), (std::vector<std::string>{"1:a.txt", "2:sub", "4:link_to_dir"}));
	EXPECT_EQ(names_of(ListDir(top.c_str(), DE_Dir)), (std::vector<std::string>{"2:sub"}));
	EXPECT_EQ(names_of(ListDir(top.c_str(), DE_Link | DE_File)),
	          (std::vector<std::string>{"1:a.txt", "4:link_to_dir"}));
	EXPECT_TRUE(ListDir(at("none").c_str(), DE_All).empty());

	// Descends into subdirectories whatever the mask, never through links.
	EXPECT_EQ(names_of(ListDirRecursive(top.c_str(), DE_File)),
	          (std::vector<std::string>{"1:a.txt", "1:sub/b.txt", "1:sub/deeper/c.txt"}));
	EXPECT_EQ(names_of(ListDirRecursive(top.c_str(), DE_Dir)), (std::vector<std::string>{"2:sub", "2:sub/deeper"}));
	// Subdirectory entries come after the entries of their parent.
	const auto all = ListDirRecursive(top.c_str(), DE_All);
	// Three entries in top (a.txt, sub and link_to_dir), two in sub and one in deeper.
	ASSERT_EQ(all.size(), 6u);
	EXPECT_EQ(all.back().name, "sub/deeper/c.txt");

	// Adds up the files of the whole tree, 2 + 3 + 1. The text behind the link does not count.
	EXPECT_EQ(GetDirSize(top.c_str()), 6u);
	EXPECT_EQ(GetDirSize(at("none").c_str()), 0u);
}

// Each level once re-joined every entry below it: a chain of folders cost time cubic in its depth.
TEST_F(Files, ListingADeepChainCostsWhatMakingItCosts) {
	// Becomes "d/d/d..." with 1000 levels and 1999 characters, short enough to be passed as a
	// single path.
	std::string chain;
	for (int i = 0; i < 1000; ++i)
		chain += i ? "/d" : "d";
	const std::string top = at("chain");
	fs::create_directory(top);
	const auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(MkTree((top + "/" + chain).c_str(), 0755));
	const auto made = std::chrono::steady_clock::now();
	const std::vector<DirEntry> entries = ListDirRecursive(top.c_str(), DE_All);
	const auto listed = std::chrono::steady_clock::now();
	ASSERT_EQ(entries.size(), 1000u);
	// Every level adds two characters, so entry i is the first 2 * i + 1 of them: entry 0 is "d"
	// and entry 2 is "d/d/d". The parent therefore has to come before its child.
	for (size_t i = 0; i < entries.size(); ++i)
		ASSERT_EQ(entries[i].name, chain.substr(0, 2 * i + 1)) << i;
	// The limit is measured against creating the same chain, so it adapts to the speed of the
	// machine. The fixed 50 ms absorb noise when both times are short.
	EXPECT_LT(listed - made, 10 * (made - start) + std::chrono::milliseconds(50));
	EXPECT_TRUE(RmTree(top.c_str()));
}

TEST_F(Files, MakingAndRemovingTrees) {
	const std::string tree = at("a/b/c");
	// MkDir makes a single level, and a/b does not exist yet.
	EXPECT_FALSE(MkDir(tree.c_str(), 0755));
	EXPECT_TRUE(MkTree(tree.c_str(), 0755));
	EXPECT_TRUE(fs::is_directory(tree));
	EXPECT_TRUE(MkTree(tree.c_str(), 0755)); // again: nothing to create
	// A "." part, a doubled slash and a trailing slash are all accepted.
	EXPECT_TRUE(MkTree((tree + "/./d//e/").c_str(), 0755));
	EXPECT_TRUE(fs::is_directory(at("a/b/c/d/e")));
	write_text(at("a/file"), "x");
	EXPECT_FALSE(MkTree(at("a/file/below").c_str(), 0755));
	EXPECT_TRUE(MkDir(at("a/one").c_str(), 0700));
	// An existing directory is a failure for MkDir, unlike for MkTree above.
	EXPECT_FALSE(MkDir(at("a/one").c_str(), 0700));

	// RmDir removes an empty directory or a file, and warns only when asked to.
	warnings.clear();
	set_log_hook(warning_hook, nullptr);
	EXPECT_TRUE(RmDir(at("a/one").c_str()));
	EXPECT_TRUE(RmDir(at("a/file").c_str()));
	// The directory still holds b, so it cannot be removed. Without the second argument this stays
	// silent.
	EXPECT_FALSE(RmDir(at("a").c_str()));
	EXPECT_TRUE(warnings.empty());
	EXPECT_FALSE(RmDir(at("a").c_str(), true));
	// Takes the hook out again, so later messages no longer reach the list.
	set_log_hook(nullptr, nullptr);
	EXPECT_EQ(warnings,
	          (std::vector<std::string>{"RmDir(" + at("a") + ") failed with error: " + std::to_string(ENOTEMPTY)}));

	// Links inside the tree go, their targets stay; a link given as the tree removes only the link.
	write_text(at("a/b/file.txt"), "x");
	write_text(at("keep/precious.txt"), "keep me");
	fs::create_directory_symlink(at("keep"), at("a/b/c/link_to_dir"));
	fs::create_symlink(at("keep/precious.txt"), at("a/link_to_file"));
	fs::create_directory_symlink(at("keep"), at("top_link"));
	EXPECT_TRUE(RmTree(at("top_link").c_str()));
	// Uses symlink_status because a plain exists follows the link and would also report false for
	// a link that is merely dangling.
	EXPECT_FALSE(fs::exists(fs::symlink_status(at("top_link"))));
	EXPECT_TRUE(RmTree(at("a").c_str()));
	EXPECT_FALSE(fs::exists(fs::symlink_status(at("a"))));
	EXPECT_EQ(read_text(at("keep/precious.txt")), "keep me");
	// The tree is already gone, and removing nothing counts as a failure.
	EXPECT_FALSE(RmTree(at("a").c_str()));
}

TEST_F(Files, CopyingDirectories) {
	write_text(at("src/one.txt"), "1");
	write_text(at("src/two.txt"), "22");
	write_text(at("src/sub/three.txt"), "333");
	write_text(at("src/sub/deeper/four.txt"), "4444");
	fs::create_symlink(at("src/one.txt"), at("src/link.txt"));
	fs::create_directory(at("flat"));

	// Only the regular files directly in src are copied. The link and the subdirectory are left
	// out without making the call fail.
	EXPECT_TRUE(CopyDir(at("src").c_str(), at("flat").c_str()));
	EXPECT_EQ(names_of(ListDirRecursive(at("flat").c_str(), DE_All)),
	          (std::vector<std::string>{"1:one.txt", "1:two.txt"}));
	EXPECT_FALSE(CopyDir(at("src/one.txt").c_str(), at("flat").c_str()));
	EXPECT_FALSE(CopyDir(at("src").c_str(), at("missing").c_str())); // every copy fails
	fs::create_directory(at("empty"));
	// With no file to copy, the missing destination goes unnoticed.
	EXPECT_TRUE(CopyDir(at("empty").c_str(), at("missing").c_str()));

	fs::create_directory(at("deep"));
	// Subdirectories are created in the destination as the copy descends. The link is left out
	// here too.
	EXPECT_TRUE(CopyDirRecursive(at("src").c_str(), at("deep").c_str()));
	EXPECT_EQ(names_of(ListDirRecursive(at("deep").c_str(), DE_All)),
	          (std::vector<std::string>{"1:one.txt", "1:sub/deeper/four.txt", "1:sub/three.txt", "1:two.txt", "2:sub",
	                                    "2:sub/deeper"}));
	EXPECT_EQ(read_text(at("deep/sub/deeper/four.txt")), "4444");
	// A destination that already holds the subdirectory fails.
	EXPECT_FALSE(CopyDirRecursive(at("src").c_str(), at("deep").c_str()));
	EXPECT_FALSE(CopyDirRecursive(at("src").c_str(), at("missing").c_str()));
	EXPECT_FALSE(CopyDirRecursive(at("missing").c_str(), at("deep").c_str()));
}

// A copy into the tree itself once copied its own copies until the paths grew too long.
TEST_F(Files, CopyDirRecursiveRefusesADestinationInsideTheSource) {
	write_text(at("t/file.txt"), "x");
	fs::create_directory(at("t/sub"));
	fs::create_directory_symlink(at("t/sub"), at("link_to_sub"));
	const std::string t = at("t");
	const auto before = names_of(ListDirRecursive(t.c_str(), DE_All));
	// Four spellings of a place inside the tree or the tree itself. "/./sub/.." leads back to t,
	// and link_to_sub lies outside t but points into it, so comparing the given paths as text
	// would miss both.
	for (const std::string &dst : {t + "/sub", t, t + "/./sub/..", at("link_to_sub")}) {
		EXPECT_FALSE(CopyDirRecursive(t.c_str(), dst.c_str())) << dst;
		EXPECT_EQ(names_of(ListDirRecursive(t.c_str(), DE_All)), before) << dst;
	}
	fs::create_directory(at("t2"));
	EXPECT_TRUE(CopyDirRecursive(t.c_str(), at("t2").c_str())); // a sibling whose name the source begins
	EXPECT_EQ(read_text(at("t2/file.txt")), "x");
}

TEST_F(Files, ThreadsShareTheOpenFileList) {
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([this, t] {
			for (int round = 0; round < 20; ++round) {
				// Every thread keeps to its own path, so the threads share the list of open files
				// but not file contents. A File mixed up between threads would show as a wrong
				// string when reading back.
				const std::string path = at("t" + std::to_string(t));
				const File f = OpenWrite(path.c_str());
				for (int i = 0; i < 50; ++i)
					WriteString(f, std::to_string(i));
				Close(f);
				const File r = Open(path.c_str());
				for (int i = 0; i < 50; ++i)
					ASSERT_EQ(ReadString(r), std::to_string(i));
				Close(r);
			}
		});
	// The threads use the fixture through this, so they must finish before the test body returns
	// and the directory is destroyed.
	for (auto &th : threads)
		th.join();
}
