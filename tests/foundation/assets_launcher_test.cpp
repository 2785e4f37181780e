// The archive folder resolver and the synchronisation entries.
#include <gtest/gtest.h>

#include "support/legacy_archive_writer.h"
#include "foundation/assets.h"
#include "foundation/assets_launcher.h"
#include "foundation/log.h"
#include "support/process.h"

namespace {

TEST(ArchiveFolderResolver, InputRelativeToRoot) {
	struct Case {
		const char *input, *root;
		bool ok;
		const char *out;
	} cases[] = {
	    {"/r/data/x", "/r", true, "data/x"},
	    {"/r/data/x", "/r/", true, "data/x"},
	    {"/r", "/r", true, ""},
	    {"data/../data", "/r", true, "data"},
	    {"/rdata/levels", "/r", false, ""}, // the root is matched by whole segments
	    {"/elsewhere/data", "/r", false, ""},
	    {"/x/data", "/", true, "x/data"},
	    {"", "/r", false, ""},
	    {"/", "/r", false, ""},
	    {"../data", "/r", false, ""},
	};
	for (const Case &c : cases) {
		// A sentinel, so the table checks both sides: a refused input must leave the output alone,
		// while "/r" under "/r" succeeds and must overwrite it with an empty string.
		std::string out = "untouched";
		EXPECT_EQ(qv::NormalizeResolverInputPath(c.input, c.root, out), c.ok) << c.input << " under " << c.root;
		EXPECT_EQ(out, c.ok ? c.out : "untouched") << c.input << " under " << c.root;
	}
}

// The resolver makes the path relative to the root, requires the logical path as its leading whole
// segments and puts the archive root in its place. "/r/data/x" becomes "data/x", then "x", then
// "game/x", while "database" is declined because it only shares letters with "data". Nothing here
// creates the package, so this is path mapping alone.
TEST(ArchiveFolderResolver, MapsTheLogicalDataPathIntoThePackage) {
	auto resolver = qv::MakeArchiveFolderResolver("/r", "/r/data.zip", "data", "game");
	struct Case {
		const char *path;
		bool ok;
		qv::AssetsFolderResolution out;
	} cases[] = {
	    {"data", true, {"data", "/r/data.zip", "game"}},
	    {"/r/data/x", true, {"data/x", "/r/data.zip", "game/x"}},
	    {"data/../data", true, {"data", "/r/data.zip", "game"}},
	    {"./data/levels/", true, {"data/levels", "/r/data.zip", "game/levels"}},
	    {"/rdata/levels", false, {}},
	    {"/elsewhere/data", false, {}},
	    {"database", false, {}},
	    {"other", false, {}},
	    {"", false, {}},
	};
	for (const Case &c : cases) {
		qv::AssetsFolderResolution r;
		EXPECT_EQ(resolver(c.path, r), c.ok) << c.path;
		// What a declined call leaves in the resolution is not checked, so callers should not read
		// it.
		if (c.ok) {
			EXPECT_EQ(r.path, c.out.path) << c.path;
			EXPECT_EQ(r.package, c.out.package) << c.path;
			EXPECT_EQ(r.prefix, c.out.prefix) << c.path;
		}
	}
	qv::AssetsFolderResolution root_package;
	ASSERT_TRUE(qv::MakeArchiveFolderResolver("/r", "p", "data", "")("data/levels", root_package));
	EXPECT_EQ(root_package.prefix, "levels"); // an empty archive root maps data onto the package root
}

// The launcher's data: a package holding data/ and a bootstrap file, in a root folder.
struct LauncherSync : testing::Test {
	qv_test::TempDir root;
	std::string package;
	std::string data_dir;

	// "top.txt" lies outside data/, so it can be found only through the package mounted as a
	// whole. "bootstrap.json" without its prefix needs a folder mapped onto data/. The tests use
	// this to tell the two mounts apart.
	void SetUp() override {
		qv_test::LegacyArchiveWriter w;
		w.Stored("data/bootstrap.json", "{}");
		w.Stored("data/levels/one.scene", "one");
		w.Stored("top.txt", "top");
		package = (root.path / "data.gsa").string();
		qv_test::write_text(package, w.bytes);
		data_dir = (root.path / "folder").string();
		qv_test::write_text(root.path / "folder/in-folder.txt", "folder");
	}
	// The mounts and the resolver outlive a test, so everything a sync or a script mount may have
	// left is removed here, even after a failed ASSERT.
	void TearDown() override {
		qv_lua_unsync_launcher_assets(data_dir.c_str(), package.c_str());
		qv::RemoveAssetsFolder("data");
		qv::RemoveAssetsFolder("data/levels");
	}
	// The data folder is null, so only the package and the resolver are in play.
	bool Sync(const char *logical = "data", const char *archive_root = "data") {
		return qv_lua_sync_launcher_assets(nullptr, package.c_str(), root.path.c_str(), logical, archive_root);
	}
	// With the resolver, "data" mounts the package's folder; without it, a plain folder that finds nothing.
	bool ResolverInstalled() {
		// The mount succeeds with or without a resolver, so its result alone says nothing; finding
		// the file decides.
		bool mounted = qv::AddAssetsFolder("data");
		bool found = qv::IsAssetFile("bootstrap.json");
		// The probe must take its folder away again: a leftover "data" would make the next
		// AddAssetsFolder fail on a taken key and report no resolver.
		qv::RemoveAssetsFolder("data");
		return mounted && found;
	}
};

TEST_F(LauncherSync, NullArgumentsChangeNothing) {
	EXPECT_TRUE(qv_lua_sync_launcher_assets(nullptr, nullptr, nullptr, nullptr, nullptr));
	EXPECT_FALSE(qv::IsAssetFile("top.txt"));
	EXPECT_FALSE(ResolverInstalled());
	// There is nothing to compare afterwards; the call only has to return.
	qv_lua_unsync_launcher_assets(nullptr, nullptr);
}

TEST_F(LauncherSync, RepeatableAndUndoneByUnsync) {
	ASSERT_TRUE(qv::AddAssetsPackage(package.c_str())); // the launcher's own mount
	ASSERT_TRUE(Sync());
	// A path that is already mounted is refused by AddAssetsPackage, so a repeated sync can
	// succeed only by removing the package first.
	ASSERT_TRUE(Sync());
	EXPECT_TRUE(qv::IsAssetFile("top.txt"));
	EXPECT_TRUE(ResolverInstalled());

	// A script mounts through the resolver.
	ASSERT_TRUE(qv::AddAssetsFolder((root.path / "data/levels").c_str()));
	// No data/levels exists on disk below the root, so this text can come only from the package.
	EXPECT_EQ(qv::AssetToString("one.scene"), "one");

	// One package source: a single removal takes it away.
	qv::RemoveAssetsPackage(package.c_str());
	EXPECT_FALSE(qv::IsAssetFile("top.txt"));
	ASSERT_TRUE(Sync());

	qv_lua_unsync_launcher_assets(nullptr, package.c_str());
	EXPECT_FALSE(qv::IsAssetFile("top.txt"));
	EXPECT_FALSE(ResolverInstalled());
	EXPECT_TRUE(qv::IsAssetFile("one.scene")); // what the script mounted stays
	// Mounted by its absolute path but removed by its logical one, the key the resolver gave it.
	// The resolver itself is already gone here.
	qv::RemoveAssetsFolder("data/levels");
	EXPECT_FALSE(qv::IsAssetFile("one.scene"));
}

TEST_F(LauncherSync, DataFolder) {
	ASSERT_TRUE(qv::AddAssetsFolder(data_dir.c_str()));
	// The folder is already mounted and the package is an empty string: the sync still succeeds,
	// and the logical path alone installs no resolver.
	ASSERT_TRUE(qv_lua_sync_launcher_assets(data_dir.c_str(), "", root.path.c_str(), "data", ""));
	EXPECT_EQ(qv::AssetToString("in-folder.txt"), "folder");
	qv::RemoveAssetsFolder(data_dir.c_str());
	EXPECT_FALSE(qv::IsAssetFile("in-folder.txt")); // exactly one folder source
	EXPECT_FALSE(ResolverInstalled());
}

TEST_F(LauncherSync, FailuresDoNotRollBack) {
	ASSERT_TRUE(Sync());
	// Each refused argument gets its own call: "." as the logical path, an archive root that
	// climbs out, and an absolute logical path.
	EXPECT_FALSE(Sync("."));
	EXPECT_FALSE(qv::IsAssetFile("top.txt")); // removed before the check failed
	EXPECT_FALSE(ResolverInstalled());
	EXPECT_FALSE(Sync("data", "../up"));
	EXPECT_FALSE(Sync("/abs"));

	// A refused package: the folder is already added.
	std::string bad = (root.path / "bad.gsa").string();
	qv_test::write_text(bad, "junk");
	// The empty hook swallows whatever is logged about the junk package, and is taken out right
	// after the call.
	qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
	EXPECT_FALSE(qv_lua_sync_launcher_assets(data_dir.c_str(), bad.c_str(), root.path.c_str(), "data", ""));
	qv::set_log_hook(nullptr, nullptr);
	EXPECT_TRUE(qv::IsAssetFile("in-folder.txt"));
	// A failed sync still needs its unsync, since the folder it added stays mounted until then.
	qv_lua_unsync_launcher_assets(data_dir.c_str(), bad.c_str());
	EXPECT_FALSE(qv::IsAssetFile("in-folder.txt"));
}

TEST_F(LauncherSync, PackageWithoutLogicalDataPathInstallsNoResolver) {
	ASSERT_TRUE(Sync("", ""));
	EXPECT_TRUE(qv::IsAssetFile("top.txt"));
	EXPECT_FALSE(ResolverInstalled());
}

TEST_F(LauncherSync, UnsyncWithEmptyStringsOnlyClearsTheResolver) {
	ASSERT_TRUE(Sync());
	// Empty strings name no source, so the package stays and TearDown removes it.
	qv_lua_unsync_launcher_assets("", "");
	EXPECT_TRUE(qv::IsAssetFile("top.txt"));
	EXPECT_FALSE(ResolverInstalled());
}

// The sync removes the package and adds it back: its container is held across, not opened and indexed anew.
TEST_F(LauncherSync, KeepsThePackageContainerAcrossTheSync) {
	ASSERT_TRUE(qv::AddAssetsPackage(package.c_str()));
	// Held weakly on purpose: the returned shared pointer dies with this statement, so a strong
	// copy kept by the test cannot be what keeps the container alive.
	std::weak_ptr<const void> before = qv::HoldAssetsPackage(package.c_str());
	ASSERT_FALSE(before.expired());
	ASSERT_TRUE(Sync());
	EXPECT_FALSE(before.expired());
	// The expiry check above comes first because an address alone proves little: a new container
	// could be placed where a freed one was.
	EXPECT_EQ(before.lock(), qv::HoldAssetsPackage(package.c_str()));
	EXPECT_EQ(qv::HoldAssetsPackage("/not/mounted.zip"), nullptr);
}

} // namespace
