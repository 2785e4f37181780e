// The bootstrap file's rules and the launcher's asset-name lookups.
#include <gtest/gtest.h>

#include "foundation/assets.h"
#include "launcher/launcher_app.h"
#include "support/process.h"

using namespace qv::launcher_app;

namespace {

struct Parsed {
	bool ok;
	LauncherConfig config;
	std::string error;
};

// The text is passed in directly; the path is there to be quoted in error messages, and no such
// file has to exist.
Parsed Parse(const std::string &text) {
	Parsed p;
	p.ok = ParseConfig(text, "/r/bootstrap.json", p.config, p.error);
	return p;
}

} // namespace

TEST(LauncherConfig, Errors) {
	// Each error text is compared in full. An empty 'entry' is an error even with a usable
	// 'script' beside it, whereas an 'entry' that is not a string gives way to 'script', as the
	// Values test shows.
	struct Case {
		const char *text, *error;
	} cases[] = {
		{"", "configuration file is empty: /r/bootstrap.json"},
		{"[1]", "configuration root must be a JSON object"},
		{R"({"entry": "", "script": "s.lua"})", "configuration must define a string field named 'entry' or 'script'"},
		{R"({})", "configuration must define a string field named 'entry' or 'script'"},
		{R"({"entry": "m", "args": {}})", "'args' must be an array"},
		{R"({"entry": "m", "assets": []})", "'assets' must be a JSON object"},
		{R"({"entry": "m", "assets": {"logical_data_path": 1}})", "'assets.logical_data_path' must be a string"},
		{R"({"entry": "m", "assets": {"archive_root": false}})", "'assets.archive_root' must be a string"},
		{R"({"entry": "m", "assets": {"pass_mode_argument": 1}})", "'assets.pass_mode_argument' must be a boolean"},
		{R"({"entry": "m", "runtime": 1})", "'runtime' must be a JSON object"},
		{R"({"entry": "m", "runtime": {"hidpi": "no"}})", "'runtime.hidpi' must be a boolean"},
		// The first offending key in the order of the checks is reported.
		{R"({"runtime": 1, "args": 1, "entry": "m"})", "'args' must be an array"},
	};
	for (auto &c : cases) {
		auto p = Parse(c.text);
		EXPECT_FALSE(p.ok) << c.text;
		EXPECT_EQ(p.error, c.error) << c.text;
	}
	// Nesting beyond 512 levels is refused before the JSON library sees it (writing an argument back out
	// recurses); brackets inside strings do not count.
	auto nested = [](size_t levels) {
		// The root object is the first level, so only levels - 1 arrays are added: 512 means the
		// object and 511 arrays. levels must be at least 1, or the subtraction wraps.
		return R"({"entry": "m", "args": )" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
	};
	EXPECT_TRUE(Parse(nested(512)).ok);
	auto deep = Parse(nested(513));
	EXPECT_FALSE(deep.ok);
	EXPECT_EQ(deep.error, "invalid JSON in /r/bootstrap.json: arrays and objects nest deeper than 512 levels");
	EXPECT_TRUE(Parse(R"({"entry": "m", "args": [")" + std::string(600, '[') + R"("]})").ok);

	auto bad = Parse("{\"entry\": // comment\n \"m\"}");
	EXPECT_FALSE(bad.ok);
	// Only the start is compared, because the JSON library words the rest.
	EXPECT_EQ(bad.error.rfind("invalid JSON in /r/bootstrap.json: [json.exception.parse_error", 0), 0u) << bad.error;
}

TEST(LauncherConfig, Values) {
	auto p = Parse(R"({"entry": 3, "script": "s.lua", "args": [true, "x", 42, -7, 1.5, null, {"a": 1}, [1, "é"],
		18446744073709551615], "runtime": {"hidpi": false}, "unknown": 1})");
	ASSERT_TRUE(p.ok) << p.error;
	EXPECT_EQ(p.config.entry, "s.lua");
	// Strings arrive without quotes and other values as compact JSON text, with non-ASCII
	// characters left unescaped. The last number is 2^64 - 1, which comes out as its signed 64-bit
	// reading, -1.
	EXPECT_EQ(p.config.args, (std::vector<std::string>{"true", "x", "42", "-7", "1.5", "null", "{\"a\":1}",
								 "[1,\"é\"]", "-1"}));
	EXPECT_FALSE(p.config.runtime.hidpi);
	// The text has no 'assets' object, so these three are the defaults. The unknown key did not
	// make parsing fail.
	EXPECT_EQ(p.config.assets.logical_data_path, "data");
	EXPECT_EQ(p.config.assets.archive_root, "");
	EXPECT_FALSE(p.config.assets.pass_mode_argument);

	auto defaults = Parse(R"({"entry": "m"})");
	ASSERT_TRUE(defaults.ok);
	// HiDPI is on unless the configuration turns it off.
	EXPECT_TRUE(defaults.config.runtime.hidpi);
	EXPECT_TRUE(defaults.config.args.empty());
}

TEST(LauncherConfig, AssetPaths) {
	// Accepted paths lose "." parts, trailing slashes and repeated separators, and backslashes
	// become slashes. Absolute paths, drive letters and paths that climb out are refused. A
	// logical path that reduces to nothing, such as "a/..", is refused too, but an archive root
	// may be left empty.
	struct Case {
		const char *logical, *archive;
		bool ok;
		const char *logical_out, *archive_out;
	} cases[] = {
		{"./data/", "", true, "data", ""},
		{"a\\\\b", "game/", true, "a/b", "game"},
		{".", "", false, "", ""},
		{"a/..", "", false, "", ""},
		{"/abs", "", false, "", ""},
		{"C:/x", "", false, "", ""},
		{"../x", "", false, "", ""},
		{"data", "..", false, "", ""},
		{"data", "/", false, "", ""},
		{"data", "d:", false, "", ""},
	};
	for (auto &c : cases) {
		// The table's text goes into the JSON unescaped, so a backslash needs escaping for both
		// C++ and JSON: four in the source are two in the JSON and one in the parsed path.
		std::string text = std::string(R"({"entry": "m", "assets": {"logical_data_path": ")") + c.logical +
						   R"(", "archive_root": ")" + c.archive + "\"}}";
		auto p = Parse(text);
		EXPECT_EQ(p.ok, c.ok) << text << " " << p.error;
		// The output columns of refused rows are placeholders and are not compared.
		if (c.ok) {
			EXPECT_EQ(p.config.assets.logical_data_path, c.logical_out);
			EXPECT_EQ(p.config.assets.archive_root, c.archive_out);
		}
	}
}

TEST(LauncherConfig, InferredArchiveRoot) {
	// For a zip or legacy package, an empty archive root is filled with the folder of the
	// configuration asset: "data/bootstrap.json" gives "data", and a name without a folder leaves
	// it empty. A root already set wins, and a plain folder source infers nothing.
	struct Case {
		LauncherAssetsSource source;
		const char *config_asset, *preset, *archive_root;
	} cases[] = {
		{LAS_Zip, "bootstrap.json", "", ""},
		{LAS_Zip, "data/bootstrap.json", "", "data"},
		{LAS_Legacy, "data\\bootstrap.json", "", "data"},
		{LAS_Zip, "data/bootstrap.json", "game", "game"},
		{LAS_Folder, "sub/bootstrap.json", "", ""},
	};
	for (auto &c : cases) {
		MountedAssets mounted;
		mounted.source = c.source;
		LauncherConfig config;
		config.assets.archive_root = c.preset;
		std::string error;
		EXPECT_TRUE(FinalizeConfigForMountedAssets(mounted, c.config_asset, "shown", config, error));
		EXPECT_EQ(config.assets.archive_root, c.archive_root) << c.config_asset;
	}
}

TEST(LauncherAssets, NamesAndSources) {
	// The form with forward slashes comes first, then the name as given, then the one with
	// backslashes. Forms that turn out equal are listed once, so "plain" gives a single candidate.
	EXPECT_EQ(MakeAssetPathCandidates("a/b\\c"), (std::vector<std::string>{"a/b/c", "a/b\\c", "a\\b\\c"}));
	EXPECT_EQ(MakeAssetPathCandidates("plain"), (std::vector<std::string>{"plain"}));
	EXPECT_STREQ(GetAssetsSourceName(LAS_None), "none");
	EXPECT_STREQ(GetAssetsSourceName(LAS_Folder), "folder");
	EXPECT_STREQ(GetAssetsSourceName(LAS_Zip), "zip");
	EXPECT_STREQ(GetAssetsSourceName(LAS_Legacy), "legacy");
	// A value outside the enumeration falls back to "none".
	EXPECT_STREQ(GetAssetsSourceName(LauncherAssetsSource(7)), "none");
}

TEST(LauncherAssets, LookupOrderAndDisplayPaths) {
	qv_test::TempDir tmp;
	qv_test::write_text(tmp.path / "data" / "main.lua", "");
	qv_test::write_text(tmp.path / "data" / "game" / "main.lua", "");
	MountedAssets mounted;
	// The lookups below take no MountedAssets, so they depend on this call having registered the
	// folder for the whole process.
	ASSERT_TRUE(MountLauncherAssets(tmp.path.string(), mounted));
	EXPECT_EQ(mounted.source, LAS_Folder);

	std::string out;
	// Sorted as one set: game/main.lua comes before main.lua.
	ASSERT_TRUE(ResolveLauncherAssetName("main.lua", "game", out));
	EXPECT_EQ(out, "game/main.lua");
	ASSERT_TRUE(ResolveLauncherAssetName("main.lua", "", out));
	EXPECT_EQ(out, "main.lua");
	// The name is given with a backslash, but the result is the asset's name with a slash.
	ASSERT_TRUE(ResolveAssetName("game\\main.lua", out));
	EXPECT_EQ(out, "game/main.lua");
	// A failed lookup must leave the caller's string alone, which a preset value makes visible.
	out = "untouched";
	EXPECT_FALSE(ResolveAssetName("absent.lua", out));
	EXPECT_EQ(out, "untouched");

	EXPECT_EQ(ResolveAssetDisplayPath(mounted, "main.lua"), mounted.data_dir + "/main.lua");
	// A name that is not found is returned as given, without the data folder in front.
	EXPECT_EQ(ResolveAssetDisplayPath(mounted, "absent.lua"), "absent.lua");
	MountedAssets packaged;
	// Only the package path is filled in, and that is enough for the "package:asset" form.
	packaged.package = "/r/data.zip";
	EXPECT_EQ(ResolveAssetDisplayPath(packaged, "main.lua"), "/r/data.zip:main.lua");

	// Undoes the process-wide mount so that later tests do not find these files; the check after
	// it shows that the name is gone.
	UnmountLauncherAssets(mounted);
	EXPECT_FALSE(qv::IsAssetFile("main.lua"));
}
