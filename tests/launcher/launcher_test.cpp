// The launcher run for real: Brimwave hands over to it inside a temporary bundle.
#include <gtest/gtest.h>

#include <map>

#include "support/legacy_archive_writer.h"
#include "support/process.h"

namespace fs = std::filesystem;
using qv_test::ProcessResult;
using qv_test::run_process;
using qv_test::TempDir;
using qv_test::write_text;

namespace {

using Files = std::map<std::string, std::string>;

// Prints what the launcher handed over, one key=value per line.
const char *k_report_script = R"lua(
print("source=" .. LAUNCHER_ASSETS_SOURCE)
print("dir=" .. LAUNCHER_DATA_DIR)
print("package=" .. LAUNCHER_DATA_PACKAGE)
print("config=" .. LAUNCHER_CONFIG_PATH)
print("arg0=" .. arg[0])
print("argn=" .. #arg)
local varargs = { ... }
for i, v in ipairs(varargs) do print("vararg" .. i .. "=" .. v .. (v == arg[i] and "" or " (differs from arg)")) end
)lua";

// A throwaway Game.app holding the real executables and whatever data a test adds. The members
// after tmp are paths below it, so the bundle lasts as long as the TempDir does.
struct Bundle {
	TempDir tmp;
	fs::path macos, resources;

	Bundle() {
		macos = tmp.path / "Game.app" / "Contents" / "MacOS";
		resources = tmp.path / "Game.app" / "Contents" / "Resources";
		fs::create_directories(macos);
		fs::create_directories(resources);
		// Brimwave is copied, so its real path lies inside this bundle; the launcher and
		// quorvel.so are links, whose real paths lead back to the build.
		fs::copy_file(fs::path(QV_BUNDLE_MACOS) / "Brimwave", macos / "Brimwave");
		fs::create_symlink(fs::path(QV_BUNDLE_MACOS) / "launcher", macos / "launcher");
		fs::create_symlink(fs::path(QV_BUNDLE_MACOS) / "quorvel.so", macos / "quorvel.so");
	}

	void Folder(const Files &files) {
		for (auto &[name, content] : files)
			write_text(resources / "data" / name, content);
	}

	// Builds the archive with Python's zipfile. Under "python3 -c" the script sees the package
	// path as sys.argv[1] and, from index 2 on, pairs of entry name and staged file, which the
	// loop walks in steps of two.
	void Zip(const std::string &package, const Files &files) {
		std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
		std::vector<std::string> args{"python3", "-c", "", (resources / package).string()};
		for (auto &[name, content] : files) {
			// Staged beside the app and not in Resources, so the launcher finds the archive there
			// and no loose copies of its files.
			fs::path staged = tmp.path / "staged" / name;
			write_text(staged, content);
			args.push_back(name);
			args.push_back(staged.string());
		}
		script += "for i in range(2, len(sys.argv), 2): z.write(sys.argv[i + 1], sys.argv[i])\nz.close()\n";
		// Fills the empty slot left after "-c"; the arguments behind it keep their positions.
		args[2] = script;
		auto r = run_process("/usr/bin/python3", args);
		// A failed ASSERT here leaves only this helper. The test goes on and then fails on the
		// missing package.
		ASSERT_EQ(r.status, 0) << r.err;
	}

	void Legacy(const std::string &package, const Files &files) {
		qv_test::LegacyArchiveWriter writer;
		for (auto &[name, content] : files)
			writer.Stored(name, content);
		writer.EndMarker();
		write_text(resources / package, writer.bytes);
	}

	// The default map overrides both Lua 5.4 path variables. A test that passes its own map
	// replaces the whole default, so it has to name every variable it needs. The extra argument
	// "ignored" must not reach the script: FolderData counts exactly the seven arguments from its
	// configuration.
	ProcessResult Run(std::map<std::string, std::string> env = {{"LUA_CPATH_5_4", ""}, {"LUA_PATH_5_4", ""}}) {
		return run_process(macos / "Brimwave", {"Brimwave", "ignored"}, env);
	}

	// The temporary directory may itself lie behind a symbolic link, while the launcher reports
	// resolved paths. The path must exist, since canonical throws otherwise.
	std::string Real(const fs::path &p) const { return fs::canonical(p).string(); }
};

// Every failure is one "launcher: " message (a traceback may run over several lines) and status 1.
void ExpectFailure(const ProcessResult &r, const std::string &message_start) {
	// Searching backwards from position 0 can match only at the start, so this is a prefix test.
	// The search from position 1 below then finds a second "launcher: " anywhere after the first.
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err.rfind("launcher: " + message_start, 0), 0u) << r.err;
	EXPECT_EQ(r.err.find("launcher: ", 1), std::string::npos) << "more than one message: " << r.err;
}

// Records a name with its size, or "dir", for each entry below root. Directory iteration has no
// fixed order, so the list is sorted to make two listings comparable. Contents are not compared,
// only names and sizes.
std::vector<std::string> ListTree(const fs::path &root) {
	std::vector<std::string> names;
	for (auto &e : fs::recursive_directory_iterator(root))
		names.push_back(fs::relative(e.path(), root).string() + ":" +
						(e.is_regular_file() ? std::to_string(fs::file_size(e.path())) : "dir"));
	std::sort(names.begin(), names.end());
	return names;
}

} // namespace

TEST(Launcher, FolderData) {
	Bundle b;
	// One argument of each JSON kind. They reach the script as strings: numbers as written, null
	// as "null" and the object as compact JSON. The script also compares its varargs with the arg
	// table, and a difference would add text that breaks the exact match below.
	b.Folder({{"bootstrap.json", R"({"entry": "main.lua", "args": [true, "x", 42, -7, 1.5, null, {"a": 1}]})"},
		{"main.lua", k_report_script}});
	auto r = b.Run();
	ASSERT_EQ(r.status, 0) << r.err;
	std::string data = b.Real(b.resources) + "/data";
	EXPECT_EQ(r.out, "source=folder\ndir=" + data + "\npackage=\nconfig=" + data + "/bootstrap.json\narg0=" + data +
						 "/main.lua\nargn=7\nvararg1=true\nvararg2=x\nvararg3=42\nvararg4=-7\nvararg5=1.5\n"
						 "vararg6=null\nvararg7={\"a\":1}\n");
	EXPECT_EQ(r.err, "");
}

TEST(Launcher, PackagesOfEveryKind) {
	struct Case {
		const char *package;
		bool zip;
		const char *source;
	} cases[] = {{"data.zip", true, "zip"}, {"data.gsa", false, "legacy"}, {"data.nac", true, "zip"}};
	// The suffix alone does not name the source: data.nac is built as a zip and has to be reported
	// as "zip".
	for (auto &c : cases) {
		Bundle b;
		// "script" stands in for "entry" here. With no "args" given, pass_mode_argument adds
		// exactly one argument, which carries the source, hence argn=1.
		Files files{{"data/bootstrap.json", R"({"script": "main.lua", "assets": {"pass_mode_argument": true}})"},
			{"data/main.lua", k_report_script}};
		if (c.zip)
			b.Zip(c.package, files);
		else
			b.Legacy(c.package, files);
		auto r = b.Run();
		ASSERT_EQ(r.status, 0) << c.package << ": " << r.err;
		// The archive root is inferred from where the bootstrap file lies: data.
		std::string package = b.Real(b.resources / c.package);
		// A packaged game has no data directory, so dir is empty. Files inside are reported as the
		// package path, a colon and the entry name.
		EXPECT_EQ(r.out, std::string("source=") + c.source + "\ndir=\npackage=" + package + "\nconfig=" + package +
							 ":data/bootstrap.json\narg0=" + package + ":data/main.lua\nargn=1\nvararg1=--assets-source=" +
							 c.source + "\n")
			<< c.package;
	}
}

TEST(Launcher, FolderWinsOverPackage) {
	// Both sources hold a complete game that prints its own name, so the output tells which one
	// was chosen.
	Bundle b;
	b.Zip("data.zip", {{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "print('zip')"}});
	b.Folder({{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "print('folder')"}});
	auto r = b.Run();
	EXPECT_EQ(r.out, "folder\n") << r.err;
}

TEST(Launcher, RequireServedFromAssets) {
	Bundle b;
	// The bootstrap lies at the top, but archive_root moves the entry script and the modules below
	// game/. The main.lua at the top is a decoy that must not run. "a.b" has to become a/b.lua,
	// and "pkg", having no pkg.lua, must fall through to pkg/init.lua.
	b.Zip("data.zip",
		{{"bootstrap.json", R"({"entry": "main.lua", "assets": {"archive_root": "game"}})"},
			{"game/main.lua", R"(
local m, where = require "a.b"
print(m.value, where)
print(require "pkg".value)
print((select(2, pcall(require, "missing.module")):find("no asset module 'missing.module'", 1, true)) ~= nil)
)"},
			{"main.lua", "print('not this one')"}, {"game/a/b.lua", "return { value = 'from a/b' }"},
			{"game/pkg/init.lua", "return { value = 'from pkg/init' }"}});
	auto r = b.Run();
	ASSERT_EQ(r.status, 0) << r.err;
	// In Lua 5.4 require also returns the loader data, here the asset's path with the archive root
	// in front. The last "true" means that the error for a missing module names it in the text the
	// script looks for.
	EXPECT_EQ(r.out, "from a/b\tgame/a/b.lua\nfrom pkg/init\ntrue\n");
}

// Lua 5.4 prefers LUA_CPATH_5_4 (luarocks sets it): the stub sets it too, so the engine is still found.
TEST(Launcher, EngineFoundWhateverLuaCpath54Says) {
	Bundle b;
	b.Folder({{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "print(type(require('quorvel')))"}});
	auto r = b.Run({{"LUA_CPATH_5_4", "/elsewhere/?.so"}});
	ASSERT_EQ(r.status, 0) << r.err;
	// Compares the last line only, so earlier output does not matter. Starting at size - 2 skips
	// the final newline: in "x\ntable\n" the search begins at index 6 and finds the newline at 1,
	// leaving "table\n". With a single line the search gives npos, and npos + 1 wraps to 0, the
	// whole output.
	EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "table\n") << r.out;
}

// A module found in the package that does not load is reported as that load error, file and line first, not
// as a module that was not found.
TEST(Launcher, ModuleThatDoesNotLoadNamesItsAsset) {
	Bundle b;
	// The bad text is on the second line of the module, which is where the ":2:" expected below
	// comes from.
	b.Zip("data.zip", {{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "require 'broken'"},
		{"broken.lua", "local x = 1\nthis is not lua\n"}});
	auto r = b.Run();
	EXPECT_EQ(r.status, 1);
	const std::string first_line = r.err.substr(0, r.err.find('\n'));
	EXPECT_EQ(first_line.rfind("launcher: error loading module 'broken' from asset 'broken.lua': broken.lua:2:", 0), 0u)
		<< r.err;
	// A Lua searcher that raises an error ends the search, whereas one that returns a message lets
	// the next one try. The load error must therefore not be mixed with messages about modules not
	// found.
	EXPECT_EQ(r.err.find("no asset module"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("stack traceback:"), std::string::npos) << r.err;
}

TEST(Launcher, Failures) {
	// An empty message_start checks only the shape of the message and the status. In the deeply
	// nested case 1 + 65000 brackets are opened and 65001 closed, so the text is balanced and the
	// refusal comes from its depth.
	struct Case {
		const char *name;
		Files files;
		const char *message_start;
	} cases[] = {
		{"error with a table value", {{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "error({})"}},
			"(error object is a table value)\nstack traceback:"},
		{"run-time error", {{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "local x = nil; x()"}},
			""},
		{"syntax error", {{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "this is not lua"}}, ""},
		{"missing entry", {{"bootstrap.json", R"({"entry": "nowhere.lua"})"}},
			"entry script not found in mounted assets: nowhere.lua"},
		{"missing absolute entry", {{"bootstrap.json", R"({"entry": "/nonexistent/main.lua"})"}}, "cannot open"},
		{"malformed bootstrap", {{"bootstrap.json", R"({"entry": )"}}, "invalid JSON in "},
		{"empty bootstrap", {{"bootstrap.json", ""}}, "configuration file is empty: "},
		{"no bootstrap", {{"main.lua", ""}}, "asset not found: bootstrap.json or launcher.json"},
		{"entry of the wrong type", {{"bootstrap.json", R"({"entry": 5})"}},
			"configuration must define a string field named 'entry' or 'script'"},
		{"args not an array", {{"bootstrap.json", R"({"entry": "m.lua", "args": 1})"}}, "'args' must be an array"},
		{"args nested 65,000 deep",
			{{"bootstrap.json", R"({"entry": "m.lua", "args": [)" + std::string(65000, '[') + std::string(65001, ']') + "}"}},
			"invalid JSON in "},
		{"data path climbing out",
			{{"bootstrap.json", R"({"entry": "m.lua", "assets": {"logical_data_path": "../x"}})"}},
			"'assets.logical_data_path' must be a relative path inside the asset root"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Bundle b;
		b.Folder(c.files);
		// Taken after the data is written and before the launcher runs, so a difference can come
		// only from the run.
		auto before = ListTree(b.resources);
		auto r = b.Run();
		ExpectFailure(r, c.message_start);
		EXPECT_EQ(ListTree(b.resources), before) << "the data changed";
	}
}

TEST(Launcher, RuntimeErrorCarriesTraceback) {
	Bundle b;
	// Lua's error puts chunk name and line before a string message, hence ":1: boom".
	b.Folder({{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "local function f() error('boom') end f()"}});
	auto r = b.Run();
	ExpectFailure(r, "");
	// Lua shortens long chunk names from the front.
	EXPECT_NE(r.err.find("/data/main.lua:1: boom\nstack traceback:\n"), std::string::npos) << r.err;
}

TEST(Launcher, NoData) {
	// Resources exists but stays empty. The expected text ends in a newline, so it covers the
	// whole first line of the message.
	Bundle b;
	ExpectFailure(b.Run(), "missing data source in current working directory: expected data/, data.zip, data.gsa, or "
						   "data.nac\n");
}

TEST(Launcher, ModuleSearchPaths) {
	Bundle b;
	b.Folder({{"bootstrap.json", R"({"entry": "main.lua"})"}, {"main.lua", "print(package.path)\nprint(package.cpath)"}});
	auto r = b.Run();
	ASSERT_EQ(r.status, 0) << r.err;
	std::string root = b.Real(b.resources), macos = b.Real(b.macos);
	// The order decides which module wins: the resource root comes first, then quorvel/, then
	// data/, and within each the plain file before init.lua.
	std::string path = root + "/?.lua;" + root + "/?/init.lua;" + root + "/quorvel/?.lua;" + root +
					   "/quorvel/?/init.lua;" + root + "/data/?.lua;" + root + "/data/?/init.lua;";
	// The stub's entry comes after the launcher's own, then Lua's defaults.
	std::string cpath = root + "/?.dll;" + root + "/loadall.dll;" + macos + "/?.so;";
	// Only the front of the path is compared, because what Lua adds behind it depends on its
	// build. The cpath is printed second, so it is looked for right after a newline.
	EXPECT_EQ(r.out.rfind(path, 0), 0u) << r.out;
	EXPECT_NE(r.out.find("\n" + cpath), std::string::npos) << r.out;
}
