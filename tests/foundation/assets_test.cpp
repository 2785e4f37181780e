// The asset file system: search order, folders, packages, archive-backed folders, handles, whole assets,
// the reader tables and concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/archive_fixtures.h"
#include "support/legacy_archive_writer.h"
#include "foundation/archive.h"
#include "foundation/assets.h"
#include "foundation/log.h"
#include "support/process.h"

namespace {

using qv_test::LegacyArchiveWriter;
using qv_test::write_text;

// Collects the warnings logged while it lives, from any thread.
struct Warnings {
	// Guards the lines, since the hook may run on a reader or mounter thread while the test thread
	// takes them.
	std::mutex mutex;
	std::vector<std::string> lines;
	// The hook keeps a plain pointer to this object, so the object must stay where it is until the
	// destructor takes the hook out.
	Warnings() { qv::set_log_hook(Hook, this); }
	~Warnings() { qv::set_log_hook(nullptr, nullptr); }
	static void Hook(const char *msg, int level, const char *, void *user) {
		auto *self = static_cast<Warnings *>(user);
		std::lock_guard lock(self->mutex);
		if (level == qv::LL_Warning)
			self->lines.push_back(msg);
	}
	// Empties the list as it returns it, so each check sees only the warnings since the last one.
	// Comparing with an exact list also proves that nothing else was logged.
	std::vector<std::string> Take() {
		std::lock_guard lock(mutex);
		return std::exchange(lines, {});
	}
};

// A temporary tree, and everything a test mounted, removed again afterwards.
struct AssetsTest : testing::Test {
	qv_test::TempDir tmp;
	std::vector<std::string> folders, packages;
	// Declared last and so destroyed first, but only after TearDown: warnings logged while
	// unmounting still reach a live object.
	Warnings warnings;

	std::string Path(const std::string &relative) const { return (tmp.path / relative).string(); }
	std::string File(const std::string &relative, const std::string &text) {
		write_text(tmp.path / relative, text);
		return Path(relative);
	}
	std::string Package(const std::string &relative, const LegacyArchiveWriter &writer) {
		return File(relative, writer.bytes);
	}
	bool MountFolder(const std::string &path) {
		// Recorded before the attempt, so refused and duplicate mounts are listed too, and
		// TearDown may remove a path that is not mounted.
		folders.push_back(path);
		return qv::AddAssetsFolder(path.c_str());
	}
	bool MountPackage(const std::string &path) {
		packages.push_back(path);
		return qv::AddAssetsPackage(path.c_str());
	}
	// Resolvers installed by tests capture by value: they may still run here.
	void TearDown() override {
		for (auto &f : folders)
			qv::RemoveAssetsFolder(f.c_str());
		for (auto &p : packages)
			qv::RemoveAssetsPackage(p.c_str());
		// Cleared last, because an archive-backed folder is keyed by its resolved path: removing
		// "mnt" needs the resolver to arrive at "logical/mnt".
		qv::ClearAssetsFolderResolver();
	}
};

// A missing or damaged asset gives an empty string just as an empty file does, so a test that
// expects "" needs the warnings or IsAssetFile to tell them apart.
std::string Text(const std::string &name) { return qv::AssetToString(name.c_str()); }

TEST_F(AssetsTest, FoldersNewestFirstThenPackagesNewestFirst) {
	File("old/a.txt", "old folder");
	File("old/b.txt", "old folder");
	File("new/a.txt", "new folder");
	LegacyArchiveWriter first, second;
	first.Stored("a.txt", "first package");
	first.Stored("c.txt", "first package");
	first.Stored("d.txt", "first package");
	second.Stored("c.txt", "second package");

	// Packages and folders are mounted alternately, with a package last, so a search by mount
	// order alone would give different answers from the ones below.
	ASSERT_TRUE(MountPackage(Package("first.cran", first)));
	ASSERT_TRUE(MountFolder(Path("old")));
	ASSERT_TRUE(MountFolder(Path("new")));
	ASSERT_TRUE(MountPackage(Package("second.cran", second)));

	EXPECT_EQ(Text("a.txt"), "new folder"); // a folder always beats a package
	EXPECT_EQ(Text("b.txt"), "old folder");
	EXPECT_EQ(Text("c.txt"), "second package");
	EXPECT_EQ(Text("d.txt"), "first package");
	EXPECT_TRUE(qv::IsAssetFile("d.txt"));
	EXPECT_FALSE(qv::IsAssetFile("e.txt"));
	EXPECT_EQ(qv::FindAssetPath("a.txt"), Path("new/a.txt"));
	EXPECT_EQ(qv::FindAssetPath("d.txt"), ""); // packages are not on disk
	EXPECT_TRUE(warnings.Take().empty());

	// Removing a source uncovers the next one in the order: "a.txt" falls back to the old folder,
	// not to the first package that also holds it.
	qv::RemoveAssetsFolder(Path("new").c_str());
	qv::RemoveAssetsPackage(Path("second.cran").c_str());
	EXPECT_EQ(Text("a.txt"), "old folder");
	EXPECT_EQ(Text("c.txt"), "first package");
}

TEST_F(AssetsTest, FolderMountRules) {
	File("data/x.txt", "x");
	ASSERT_TRUE(MountFolder(Path("data")));
	EXPECT_FALSE(MountFolder(Path("data")));   // the same key twice
	EXPECT_TRUE(MountFolder(Path("data/")));   // another spelling is another key
	EXPECT_TRUE(MountFolder(Path("missing"))); // no resolver: mounted, finds nothing
	EXPECT_FALSE(qv::IsAssetFile("y.txt"));
	EXPECT_TRUE(warnings.Take().empty());

	// A directory folder goes only by the exact spelling it was added with.
	qv::RemoveAssetsFolder(Path("data/.").c_str());
	EXPECT_TRUE(qv::IsAssetFile("x.txt"));
	qv::RemoveAssetsFolder(Path("data").c_str());
	EXPECT_TRUE(qv::IsAssetFile("x.txt")); // still there through "data/"
	qv::RemoveAssetsFolder(Path("data/").c_str());
	EXPECT_FALSE(qv::IsAssetFile("x.txt"));
}

TEST_F(AssetsTest, PackageMountFailuresNameTheKind) {
	LegacyArchiveWriter w;
	w.Stored("a", "a");
	std::string good = Package("good.cran", w);
	std::string bad_legacy = File("bad.cran", "CRANxy");
	// The space after \x04 matters: a hex escape takes every hex digit that follows, so a "b"
	// directly behind it would become part of the byte.
	std::string bad_zip = File("bad.zip", "PK\x03\x04 broken");
	std::string unknown = File("unknown.bin", "GIF89a");

	ASSERT_TRUE(MountPackage(good));
	// The duplicate is refused silently; the list of warnings below has no line for it.
	EXPECT_FALSE(MountPackage(good));
	EXPECT_FALSE(MountPackage(bad_legacy));
	EXPECT_FALSE(MountPackage(bad_zip));
	EXPECT_FALSE(MountPackage(unknown));
	EXPECT_FALSE(MountPackage(Path("none.zip")));
	// Where the format could not be told, the kind is simply "archive", which gives the doubled
	// word. The lines are also compared in the order of the mounts.
	EXPECT_EQ(warnings.Take(), (std::vector<std::string>{
	                               "Failed to mount Legacy archive '" + bad_legacy + "': truncated archive end marker",
	                               "Failed to mount ZIP archive '" + bad_zip + "': Not a zip archive",
	                               "Failed to mount archive archive '" + unknown + "': unsupported archive format",
	                               "Failed to mount archive archive '" + Path("none.zip") + "': failed to open '" +
	                                   Path("none.zip") + "': No such file or directory",
	                           }));
	qv::RemoveAssetsPackage(good.c_str());
	EXPECT_FALSE(qv::IsAssetFile("a")); // the failed mounts added nothing
}

TEST_F(AssetsTest, PackageNamesThatNeverMatch) {
	LegacyArchiveWriter w;
	w.Stored("x", "x");
	w.Stored("a/b", "a/b");
	ASSERT_TRUE(MountPackage(Package("p.cran", w)));
	// Names are judged after cleaning. In "a/../../x" the first ".." cancels "a" and the second
	// climbs above the root, so it fails although "x" exists; "a/../x" below stays inside and is
	// found.
	for (const char *name : {"", ".", "/x", "C:/x", "..", "../x", "a/../../x"}) {
		EXPECT_FALSE(qv::IsAssetFile(name)) << name;
		// The second argument keeps a failed open quiet, which is why no warnings are expected
		// after the loop.
		EXPECT_EQ(qv::OpenAsset(name, true), qv::invalid_asset) << name;
	}
	EXPECT_EQ(Text("./a//b"), "a/b");
	EXPECT_EQ(Text("a\\b"), "a/b");
	EXPECT_EQ(Text("a/../x"), "x");
	EXPECT_TRUE(warnings.Take().empty());
	// Without the quiet flag the failure is logged, and a null name is printed as an empty one.
	EXPECT_EQ(qv::OpenAsset(nullptr), qv::invalid_asset);
	EXPECT_EQ(warnings.Take(), std::vector<std::string>{"Failed to open asset '' (file not found)"});
}

TEST_F(AssetsTest, DamagedEntryStopsTheSearchWithOneWarning) {
	LegacyArchiveWriter damaged, intact;
	// The entry claims 100 bytes of zlib data, but its payload is plain text, so the name is found
	// and only unpacking fails.
	damaged.Entry("e.txt", 1, 100, "not a zlib stream");
	intact.Stored("e.txt", "intact");
	// The intact package is mounted first, so the damaged one is newer and is searched before it.
	ASSERT_TRUE(MountPackage(Package("intact.cran", intact)));
	std::string path = Package("damaged.cran", damaged);
	ASSERT_TRUE(MountPackage(path));

	// Finding a name does not unpack the entry, so a true result here does not promise that the
	// asset can be opened.
	EXPECT_TRUE(qv::IsAssetFile("e.txt"));
	EXPECT_EQ(qv::OpenAsset("e.txt", true), qv::invalid_asset);
	EXPECT_TRUE(warnings.Take().empty());
	// The result is empty rather than "intact": a damaged entry ends the search instead of falling
	// through to the older package.
	EXPECT_EQ(Text("e.txt"), "");
	EXPECT_EQ(warnings.Take(), std::vector<std::string>{"Failed to read asset 'e.txt' from '" + path +
	                                                    ":e.txt': zlib decompression failed"});
}

TEST_F(AssetsTest, ZipPackage) {
	ASSERT_TRUE(MountPackage(qv_test::archive_fixtures().Path("tree.zip")));
	EXPECT_EQ(Text("dir/sub/deep.txt"), "deep");
	EXPECT_EQ(Text("case.txt"), "lower");
	// "dir" is only a leading part of other names here, and names are matched with their case.
	EXPECT_FALSE(qv::IsAssetFile("dir"));
	EXPECT_FALSE(qv::IsAssetFile("CASE.txt"));
}

// Names are outside input: they never reach beyond the folder they are looked up in.
TEST_F(AssetsTest, NamesStayInsideTheirFolder) {
	// This file really exists one level above the mounted folder, so a miss below comes from the
	// name being refused, not from an absent file.
	File("secret.txt", "outside");
	File("data/inside.txt", "inside");
	File("data/sub/deep.txt", "deep");
	ASSERT_TRUE(MountFolder(Path("data")));
	for (const char *name : {"../secret.txt", "sub/../../secret.txt", "..\\secret.txt", "./../secret.txt"}) {
		EXPECT_FALSE(qv::IsAssetFile(name)) << name;
		EXPECT_EQ(qv::OpenAsset(name, true), qv::invalid_asset) << name;
		EXPECT_EQ(qv::FindAssetPath(name), "") << name;
	}
	// Dots and backslashes are not refused as such: a name that stays inside the folder once
	// cleaned still works.
	EXPECT_EQ(Text("sub/../inside.txt"), "inside");
	EXPECT_EQ(Text("sub\\deep.txt"), "deep");
	EXPECT_EQ(Text("/inside.txt"), "inside"); // joined below the folder
	EXPECT_TRUE(warnings.Take().empty());
}

// A directory is no asset: opening one would give a stream without a meaningful size.
TEST_F(AssetsTest, DirectoriesAreNotAssets) {
	File("data/sub/x.txt", "x");
	ASSERT_TRUE(MountFolder(Path("data")));
	EXPECT_FALSE(qv::IsAssetFile("sub"));
	EXPECT_EQ(qv::AssetToString("sub"), "");
	// An empty name joined to the folder would be the folder itself, so it has to fail like "sub"
	// does.
	EXPECT_EQ(qv::AssetToData("").GetSize(), 0u);
	EXPECT_EQ(warnings.Take(), (std::vector<std::string>{"Failed to open asset 'sub' (file not found)",
	                                                     "Failed to open asset '' (file not found)"}));
}

TEST_F(AssetsTest, ArchiveBackedFolders) {
	LegacyArchiveWriter w;
	w.Stored("game/b", "game/b");
	w.Stored("game/levels/one", "one");
	w.Stored("x", "root x");
	std::string package = Package("p.cran", w);
	std::string gone = Path("gone.cran");
	// The three answers are a prefix that climbs out of the package, a package that does not
	// exist, and a usable mapping. For "mnt" the last gives the key "logical/mnt" and the prefix
	// "game/", so the asset "b" is read from "game/b".
	qv::SetAssetsFolderResolver([package, gone](const std::string &path, qv::AssetsFolderResolution &r) {
		if (path == "bad-prefix")
			r = {"bad", package, "../x"};
		else if (path == "no-package")
			r = {"gone", gone, ""};
		else if (path.rfind("mnt", 0) == 0)
			r = {"logical/" + path, package, "game/" + path.substr(3)};
		else
			return false;
		return true;
	});

	ASSERT_TRUE(MountFolder("mnt"));
	EXPECT_EQ(Text("b"), "game/b");
	EXPECT_EQ(Text("a/../b"), "game/b");
	EXPECT_EQ(Text("levels/one"), "one");
	// The package does hold "x" at its root, so both misses show the prefix acting as a boundary.
	EXPECT_FALSE(qv::IsAssetFile("../x")); // never above the prefix
	EXPECT_FALSE(qv::IsAssetFile("x"));
	EXPECT_EQ(qv::FindAssetPath("b"), "");
	EXPECT_FALSE(MountFolder("mnt")); // its key, "logical/mnt", is taken

	EXPECT_FALSE(MountFolder("bad-prefix"));
	EXPECT_FALSE(MountFolder("no-package"));
	EXPECT_TRUE(MountFolder("other")); // declined: a plain directory folder that finds nothing
	EXPECT_EQ(warnings.Take(),
	          (std::vector<std::string>{
	              "Failed to mount archive-backed assets folder 'bad-prefix': invalid archive prefix '../x'",
	              "Failed to mount archive archive '" + Path("gone.cran") +
	                  "' for assets folder 'no-package': failed to open '" + Path("gone.cran") +
	                  "': No such file or directory",
	          }));

	// A package source and an archive-backed folder on one path hold one container.
	ASSERT_TRUE(MountPackage(package));
	std::shared_ptr<qv::AssetContainer> container;
	std::string error;
	ASSERT_TRUE(qv::GetOrCreateArchiveContainer(package, container, error));
	// The three owners are the folder source, the package source and the local pointer. Whatever
	// lets the two sources share the container adds no owner of its own, so it can go when the
	// last source does.
	EXPECT_EQ(container.use_count(), 3);
	EXPECT_EQ(Text("x"), "root x");

	// Removed by the resolver's key.
	qv::RemoveAssetsFolder("mnt");
	EXPECT_FALSE(qv::IsAssetFile("b"));
	EXPECT_EQ(container.use_count(), 2);
}

// The resolver runs with the registry mutex held: no other asset call gets in while it runs.
TEST_F(AssetsTest, ResolverRunsUnderTheRegistryMutex) {
	// Atomic because the resolver sets them on the mounting thread while this thread reads them.
	std::atomic<bool> entered{false}, inside{false};
	qv::SetAssetsFolderResolver([&](const std::string &, qv::AssetsFolderResolution &) {
		inside = entered = true;
		// Keeps the resolver running long enough that a lookup not held back by the mutex would
		// return while "inside" is still true.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		inside = false;
		return false;
	});
	// Mounted directly rather than through MountFolder, so the fixture's list is not touched from
	// a second thread. The test therefore removes the folder itself.
	std::thread mounter([&] { qv::AddAssetsFolder("declined"); });
	while (!entered)
		std::this_thread::yield();
	qv::IsAssetFile("x"); // waits for the mount to finish
	EXPECT_FALSE(inside);
	mounter.join();
	// This resolver captures by reference, and removing a folder may run it again, so it must not
	// survive until TearDown.
	qv::ClearAssetsFolderResolver(); // before the captured flags go
	qv::RemoveAssetsFolder("declined");
}

TEST_F(AssetsTest, ArchiveBackedFolderRemovedByCleanedPath) {
	LegacyArchiveWriter w;
	w.Stored("b", "b");
	std::string package = Package("p.cran", w);
	qv::SetAssetsFolderResolver([package](const std::string &path, qv::AssetsFolderResolution &r) {
		if (path != "data/levels")
			return false;
		r = {"data/levels", package, ""};
		return true;
	});
	ASSERT_TRUE(MountFolder("data/levels"));
	// With the resolver gone, the removal below has only the path to go by: "./data//levels/" is
	// cleaned to "data/levels", the stored key. A directory folder would need its exact spelling.
	qv::ClearAssetsFolderResolver();
	EXPECT_TRUE(qv::IsAssetFile("b"));
	qv::RemoveAssetsFolder("./data//levels/");
	EXPECT_FALSE(qv::IsAssetFile("b"));
}

TEST_F(AssetsTest, InMemoryHandle) {
	LegacyArchiveWriter w;
	w.Stored("ten", "0123456789");
	ASSERT_TRUE(MountPackage(Package("p.cran", w)));
	qv::Asset a = qv::OpenAsset("ten");
	ASSERT_NE(a, qv::invalid_asset);
	char buffer[16] = {};
	EXPECT_EQ(qv::GetSize(a), 10u);
	EXPECT_EQ(qv::Read(a, buffer, 4), 4u);
	EXPECT_EQ(std::string(buffer, 4), "0123");
	// Four bytes were read, so two more from the current position give 6.
	EXPECT_TRUE(qv::Seek(a, 2, qv::SM_Current));
	EXPECT_EQ(qv::Tell(a), 6u);
	EXPECT_FALSE(qv::Seek(a, 1, qv::SM_End));
	EXPECT_FALSE(qv::Seek(a, -1, qv::SM_Start));
	// The extremes of the offset type: from the end, 10 + INT64_MAX does not fit a signed 64-bit
	// sum, so the range check must not depend on one.
	EXPECT_FALSE(qv::Seek(a, INT64_MIN, qv::SM_Current));
	EXPECT_FALSE(qv::Seek(a, INT64_MAX, qv::SM_End));
	EXPECT_EQ(qv::Tell(a), 6u); // failed seeks leave the cursor
	// Three before the end is position 7, so a request for 16 bytes delivers the 3 that are left.
	EXPECT_TRUE(qv::Seek(a, -3, qv::SM_End));
	EXPECT_EQ(qv::Read(a, buffer, 16), 3u);
	EXPECT_EQ(std::string(buffer, 3), "789");
	EXPECT_TRUE(qv::IsEOF(a));
	EXPECT_EQ(qv::Read(a, buffer, 1), 0u);
	EXPECT_TRUE(qv::Seek(a, 4, qv::SeekMode(7))); // any other mode is from the start
	EXPECT_EQ(qv::Tell(a), 4u);
	EXPECT_TRUE(qv::Seek(a, 0, qv::SM_End));
	// The end is a matter of position alone: no read has to fail first, unlike with feof.
	EXPECT_TRUE(qv::IsEOF(a));

	qv::Close(a);
	// A closed handle answers every call without effect. It also reports no end of file, so a loop
	// that waits only for IsEOF would never finish on one.
	EXPECT_EQ(qv::GetSize(a), 0u);
	EXPECT_FALSE(qv::IsEOF(a));
	EXPECT_FALSE(qv::Seek(a, 0, qv::SM_Start));
	EXPECT_EQ(qv::Read(a, buffer, 1), 0u);
	qv::Close(a); // nothing
	// The reader's validity check only rules out the reserved all-ones value. A stale handle
	// passes it, and shows itself through a size of 0.
	qv::Handle h{a.ref.value(), 0};
	EXPECT_TRUE(qv::g_assets_reader.is_valid(h)); // no lookup
	EXPECT_EQ(qv::g_assets_reader.size(h), 0u);
	EXPECT_FALSE(qv::g_assets_reader.is_valid(qv::Handle{~uint64_t(0), 0}));

	qv::Asset b = qv::OpenAsset("ten");
	EXPECT_NE(b, a); // the slot's generation moved on
	qv::Close(b);
}

TEST_F(AssetsTest, FileBackedHandleThroughTheTables) {
	File("data/f.bin", "abcdef");
	ASSERT_TRUE(MountFolder(Path("data")));
	const qv::Reader &r = qv::g_assets_reader;
	const qv::ReadProvider &p = qv::g_assets_read_provider;
	EXPECT_TRUE(p.is_file("f.bin"));
	EXPECT_FALSE(p.is_file("g.bin"));
	EXPECT_TRUE(qv::Exists(r, p, "f.bin"));
	EXPECT_FALSE(qv::Exists(r, p, "g.bin"));
	EXPECT_TRUE(warnings.Take().empty()); // Exists opens silently

	qv::Handle h = p.open("f.bin", false);
	ASSERT_TRUE(r.is_valid(h));
	EXPECT_EQ(r.size(h), 6u);
	EXPECT_TRUE(r.seek(h, 2, qv::SM_Start));
	// The string is sized to the whole 6 bytes, but from position 2 only "cdef" is left, so two
	// zero bytes remain at the end. The explicit length keeps those zeros in the expected value.
	EXPECT_EQ(qv::LoadString(r, h), std::string("cdef\0\0", 6)); // from the position, sized to the whole
	EXPECT_TRUE(r.is_eof(h));
	EXPECT_EQ(r.tell(h), 6u);
	p.close(h);
	EXPECT_EQ(r.size(h), 0u);

	// The flag is the same as in OpenAsset: true stays silent, false logs the failure.
	EXPECT_FALSE(r.is_valid(p.open("g.bin", true)));
	EXPECT_TRUE(warnings.Take().empty());
	EXPECT_FALSE(r.is_valid(p.open("g.bin", false)));
	EXPECT_EQ(warnings.Take(), std::vector<std::string>{"Failed to open asset 'g.bin' (file not found)"});
}

TEST_F(AssetsTest, WholeAssets) {
	File("data/ten", "0123456789");
	File("data/empty", "");
	ASSERT_TRUE(MountFolder(Path("data")));
	EXPECT_EQ(qv::AssetToString("ten"), "0123456789");
	EXPECT_EQ(qv::AssetToString("empty"), "");
	qv::Data data = qv::AssetToData("ten");
	ASSERT_EQ(data.GetSize(), 10u);
	// Built with an explicit length, so the check does not rely on a terminating zero behind the
	// data.
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(data.GetData()), 10), "0123456789");
	EXPECT_EQ(qv::AssetToData("empty").GetSize(), 0u);
	// Both calls on the empty file logged nothing, which is what tells an empty asset from a
	// missing one.
	EXPECT_TRUE(warnings.Take().empty());
	EXPECT_EQ(qv::AssetToString("missing"), "");
	EXPECT_EQ(qv::AssetToData("missing").GetSize(), 0u);
	EXPECT_EQ(warnings.Take(), (std::vector<std::string>{"Failed to open asset 'missing' (file not found)",
	                                                     "Failed to open asset 'missing' (file not found)"}));
}

// sysfs attributes report 4096 bytes and deliver a few: a real short read.
TEST_F(AssetsTest, ShortWholeReadsAreZeroFilledAndReported) {
	const char *folder = "/sys/devices/system/cpu";
	// Skips where the attribute is absent or unreadable, since the test needs a file whose
	// reported size is wrong.
	if (!qv_test::read_text(std::string(folder) + "/online").size())
		GTEST_SKIP() << "no sysfs here";
	ASSERT_TRUE(MountFolder(folder));
	qv::Asset a = qv::OpenAsset("online");
	size_t size = qv::GetSize(a);
	qv::Close(a);
	std::string real = qv_test::read_text(std::string(folder) + "/online");
	// The premise of the test: if the reported size matched the content, the checks below would
	// say nothing about short reads.
	ASSERT_GT(size, real.size());

	std::string text = qv::AssetToString("online");
	qv::Data data = qv::AssetToData("online");
	ASSERT_EQ(text.size(), size);
	ASSERT_EQ(data.GetSize(), size);
	// The result keeps the reported size. With 4 real bytes out of 4096, the other 4092 must be
	// zeros rather than leftover memory.
	EXPECT_EQ(text, real + std::string(size - real.size(), '\0'));
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(data.GetData()), size), text);
	std::string warning =
	    "Short read of asset 'online': " + std::to_string(real.size()) + " of " + std::to_string(size) + " bytes";
	// The string and the data call each report their own short read, hence the same line twice.
	EXPECT_EQ(warnings.Take(), (std::vector<std::string>{warning, warning}));
}

// Readers and a mounter at once: run under --tsan and --asan as well.
TEST_F(AssetsTest, ConcurrentReadsWhileMounting) {
	File("data/file.txt", "from a file");
	LegacyArchiveWriter w;
	// The payload is LZMA and the size is that of the unpacked sample, so each read of this entry
	// also runs the decoder on several threads.
	w.Entry("packed.txt", 2, uint32_t(qv_test::archive_fixtures().Bytes("sample.bin").size()),
	        qv_test::archive_fixtures().Bytes("sample.lzma"));
	std::string package = Package("p.cran", w);
	// The second package has the same content, so a reader gets the same bytes whichever package
	// answers, and coming and going cannot count as a failure.
	std::string other = Package("other.cran", w);
	ASSERT_TRUE(MountFolder(Path("data")));
	ASSERT_TRUE(MountPackage(package));
	// Listed by hand, because the mounter thread bypasses MountPackage and its unguarded vector.
	packages.push_back(other);
	const std::string sample = qv_test::archive_fixtures().Bytes("sample.bin");

	std::atomic<bool> stop{false};
	std::atomic<int> failures{0};
	// Both reader threads run this one lambda and share what it captures: the sample is only read,
	// and failures are counted in an atomic and checked after the joins.
	auto reader = [&] {
		for (int i = 0; i < 300; ++i) {
			if (qv::AssetToString("file.txt") != "from a file" || qv::AssetToString("packed.txt") != sample)
				++failures;
			// The handle stays open across the read while the mounter may remove the package it
			// came from, so an open asset must not depend on its source staying mounted.
			qv::Asset a = qv::OpenAsset("packed.txt");
			char c = 0;
			if (qv::Read(a, &c, 1) != 1 || c != sample[0])
				++failures;
			qv::Close(a);
		}
	};
	std::thread mounter([&] {
		while (!stop) {
			qv::AddAssetsPackage(other.c_str());
			// The folder "extra" is never created, so it changes the list of sources under the
			// readers without supplying any file.
			qv::AddAssetsFolder(Path("extra").c_str());
			qv::RemoveAssetsFolder(Path("extra").c_str());
			qv::RemoveAssetsPackage(other.c_str());
		}
	});
	std::thread a(reader), b(reader);
	// The readers are joined before the stop flag is set, so the mounter keeps changing the
	// sources for as long as anything reads.
	a.join();
	b.join();
	stop = true;
	mounter.join();
	EXPECT_EQ(failures, 0);
	EXPECT_TRUE(warnings.Take().empty());
}

} // namespace
