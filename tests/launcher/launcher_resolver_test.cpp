// The launcher's path rules and its installation of the archive folder resolver.
#include <gtest/gtest.h>

#include "foundation/assets.h"
#include "launcher/launcher_app.h"
#include "support/legacy_archive_writer.h"
#include "support/process.h"

using namespace qv::launcher_app;

// Backslashes count as separators, "." and empty parts drop out, and ".." removes the part before
// it: "a\b\..\c" collects a and b, drops b, adds c and gives "a/c". A path is refused if it is
// absolute, climbs above its start or has a drive letter in a later part too, as in "x/C:/y"; "1:"
// and ":" pass, having no letter before the colon.
TEST(LauncherAssetPaths, Normalizer) {
	struct Case {
		const char *path;
		bool ok;
		const char *out;
	} cases[] = {
	    {"a\\b\\..\\c", true, "a/c"},
	    {"./x/./y/", true, "x/y"},
	    {"", true, ""},
	    {".", true, ""},
	    {"x/1:/y", true, "x/1:/y"},
	    {"x/:/y", true, "x/:/y"},
	    {"/x", false, ""},
	    {"C:/x", false, ""},
	    {"C:", false, ""},
	    {"x/C:/y", false, ""},
	    {"..", false, ""},
	    {"a/../..", false, ""},
	};
	for (const Case &c : cases) {
		// The sentinel shows that a refused path leaves the output as it was. An empty string
		// could not show that, because it is also the valid result for "" and ".".
		std::string out = "untouched";
		EXPECT_EQ(NormalizeRelativeAssetPath(c.path, out), c.ok) << c.path;
		EXPECT_EQ(out, c.ok ? c.out : "untouched") << c.path;
	}
	// Input and output are the same string here, so the result must not depend on the output being
	// a separate object.
	std::string in_place = "a//b/./c";
	EXPECT_TRUE(NormalizeRelativeAssetPath(in_place, in_place));
	EXPECT_EQ(in_place, "a/b/c");
}

// The relative part has to stay valid by itself, before the root is put in front: ".." under
// "game/sub" is refused although "game" would still be a sound path. An empty root adds no leading
// slash.
TEST(LauncherAssetPaths, JoinBelowArchiveRoot) {
	struct Case {
		const char *root, *relative;
		bool ok;
		const char *out;
	} cases[] = {
	    {"game", "a/../b", true, "game/b"},
	    {"game", "../x", false, ""},
	    {"game", "", true, "game"},
	    {"game/sub", "..", false, ""},
	    {"", "", true, ""},
	    {"", "a\\b", true, "a/b"},
	    {"", "..", false, ""},
	    {"game", "/x", false, ""},
	    {"game", "x/C:", false, ""},
	};
	for (const Case &c : cases) {
		std::string out = "untouched";
		EXPECT_EQ(JoinArchivePath(c.root, c.relative, out), c.ok) << c.root << " + " << c.relative;
		EXPECT_EQ(out, c.ok ? c.out : "untouched") << c.root << " + " << c.relative;
	}
}

TEST(LauncherAssetPaths, InstallationFollowsTheSource) {
	qv_test::TempDir root;
	qv_test::LegacyArchiveWriter w;
	w.Stored("data/bootstrap.json", "{}");
	const std::string package = (root.path / "data.gsa").string();
	qv_test::write_text(package, w.bytes);
	// With the resolver, "data" mounts the package's folder; without it, a plain folder that finds nothing.
	auto resolver_installed = [] {
		bool mounted = qv::AddAssetsFolder("data");
		bool found = qv::IsAssetFile("bootstrap.json");
		qv::RemoveAssetsFolder("data");
		return mounted && found;
	};
	ASSERT_TRUE(qv::AddAssetsPackage(package.c_str()));
	LauncherConfig config;
	config.assets.archive_root = "data";
	EXPECT_TRUE(InstallArchiveFolderResolver({LAS_Legacy, root.path, "", package}, config));
	EXPECT_TRUE(resolver_installed());
	EXPECT_TRUE(InstallArchiveFolderResolver({LAS_Folder, root.path, root.path.string(), package}, config));
	EXPECT_FALSE(resolver_installed()); // a folder source clears it
	// Installed again first, so that the next check sees the resolver being cleared rather than
	// still missing.
	EXPECT_TRUE(InstallArchiveFolderResolver({LAS_Legacy, root.path, "", package}, config));
	EXPECT_TRUE(InstallArchiveFolderResolver({LAS_None, root.path, "", ""}, config));
	EXPECT_FALSE(resolver_installed()); // no package
	// The resolver and the mounted package outlive the test body, so both are taken down for the
	// tests that follow.
	qv::ClearAssetsFolderResolver();
	qv::RemoveAssetsPackage(package.c_str());
}
