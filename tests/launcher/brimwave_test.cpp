// The app-bundle stub, run for real inside temporary bundles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/process.h"

namespace fs = std::filesystem;
using qv_test::run_process;
using qv_test::TempDir;

namespace {

// Reports what the stub handed over, one fact per line. The loop prints $0 first, which for a
// script is the path it was executed by, and quoting keeps empty arguments and spaces visible.
const char *k_fake_launcher = R"sh(#!/bin/sh
echo "cwd=$(pwd -P)"
echo "cpath=$LUA_CPATH"
echo "cpath54=$LUA_CPATH_5_4"
for a in "$0" "$@"; do echo "arg=$a"; done
)sh";

// Lays out <root>/<macos>/{Brimwave,launcher} and, if asked, the sibling Resources folder.
fs::path make_bundle(const fs::path &macos, bool with_resources = true, bool with_launcher = true) {
	// The folder must exist before the stub is copied into it, and also before the ".." below can
	// be resolved through it.
	fs::create_directories(macos);
	fs::copy_file(fs::path(QV_BUNDLE_MACOS) / "Brimwave", macos / "Brimwave");
	if (with_launcher) {
		qv_test::write_text(macos / "launcher", k_fake_launcher);
		// Without the execute bit the stub could not start the script.
		chmod((macos / "launcher").c_str(), 0755);
	}
	if (with_resources)
		fs::create_directories(macos / ".." / "Resources");
	return macos / "Brimwave";
}

// The path must exist. Expected paths are resolved because the temporary folder may itself lie
// behind a link, while the stub reports real paths.
std::string real(const fs::path &p) { return fs::canonical(p).string(); }

} // namespace

TEST(Brimwave, HandsOverToLauncherWithPreparedProcess) {
	TempDir tmp;
	fs::path macos = tmp.path / "Game.app" / "Contents" / "MacOS";
	fs::path stub = make_bundle(macos);
	std::string folder = real(macos);

	// The program name "anything" must be replaced by the launcher's path, and both inherited
	// variables must be overwritten, not extended. The argument with a space and the empty one
	// must arrive unchanged.
	auto r = run_process(stub, {"anything", "one", "two words", ""},
		{{"LUA_CPATH", "/old/?.so"}, {"LUA_CPATH_5_4", "/elsewhere/?.so"}}, tmp.path);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, "cwd=" + real(tmp.path / "Game.app/Contents/Resources") + "\n" +
						 "cpath=" + folder + "/?.so;;\n" + "cpath54=" + folder + "/?.so;;\n" +
						 "arg=" + folder + "/launcher\n" + "arg=one\narg=two words\narg=\n");
}

TEST(Brimwave, FindsItsFolderThroughSymbolicLinks) {
	TempDir tmp;
	fs::path macos = tmp.path / "Real.app" / "Contents" / "MacOS";
	fs::path stub = make_bundle(macos);
	// The link lies outside the bundle, so taking the folder from the path used to start the stub
	// would give the wrong place.
	fs::create_symlink(stub, tmp.path / "shortcut");
	auto r = run_process(tmp.path / "shortcut", {"shortcut"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("cpath=" + real(macos) + "/?.so;;\n"), std::string::npos) << r.out;
}

TEST(Brimwave, StartedWithoutProgramNameStillHandsOver) {
	TempDir tmp;
	fs::path stub = make_bundle(tmp.path / "A.app" / "Contents" / "MacOS");
	// With an empty argument list there is no program name to skip or to derive a folder from.
	auto r = run_process(stub, {});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("arg=" + real(tmp.path / "A.app/Contents/MacOS") + "/launcher\n"), std::string::npos) << r.out;
}

TEST(Brimwave, Failures) {
	struct Case {
		const char *name;
		bool resources, launcher;
		const char *err_prefix;
	} cases[] = {
		{"no Resources folder", false, true, "Brimwave: preparing runtime: "},
		{"no launcher", true, false, "Brimwave: launching QUORVEL: "},
	};
	for (auto &c : cases) {
		TempDir tmp;
		fs::path stub = make_bundle(tmp.path / "B.app" / "Contents" / "MacOS", c.resources, c.launcher);
		auto r = run_process(stub, {"Brimwave"}, {{"LUA_CPATH", "/keep"}});
		EXPECT_EQ(r.status, 1) << c.name;
		// rfind with position 0 matches only at the start, so this tests the prefix and leaves the
		// rest of the message open.
		EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << c.name << ": " << r.err;
		// The first newline must be the last character. Empty text would pass too, as both sides
		// are then npos, so this relies on the prefix check before it.
		EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line expected";
		EXPECT_EQ(r.out, "") << c.name;
	}
}

TEST(Brimwave, LauncherThatIsNotExecutable) {
	TempDir tmp;
	fs::path macos = tmp.path / "C.app" / "Contents" / "MacOS";
	fs::path stub = make_bundle(macos);
	// The file is present but cannot be executed, which must end in the same message as a missing
	// launcher.
	chmod((macos / "launcher").c_str(), 0644);
	auto r = run_process(stub, {"Brimwave"});
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err.rfind("Brimwave: launching QUORVEL: ", 0), 0u) << r.err;
}

// The folder's "/../Resources" form may be 1023 characters; one more is too long,
// and with a folder too long for two of the texts only one message is written
// (a stub renamed "B" keeps its own resolved path under 1024 bytes).
TEST(Brimwave, PathLengthLimits) {
	for (int extra : {0, 1, 10}) {
		TempDir tmp;
		std::string base = real(tmp.path);
		// The suffix has 13 characters, so the folder lengths tried are 1010, 1011 and 1020. At
		// 1020, adding "/launcher" gives 1029, so that text is too long as well.
		size_t target = 1023 - std::string("/../Resources").size() + extra; // folder length
		fs::path folder = base;
		// Adds names of at most 200 characters, since file systems limit a single name, and counts
		// one character for each separator. From a base of 20 towards 1010, four names of 200
		// reach 824 and one of 185 ends exactly at 1010.
		while (folder.string().size() + 1 < target) {
			size_t room = target - folder.string().size() - 1;
			folder /= std::string(std::min<size_t>(room, 200), 'd');
		}
		ASSERT_EQ(folder.string().size(), target);
		fs::path stub = make_bundle(folder);
		fs::rename(stub, folder / "B");
		auto r = run_process(folder / "B", {"B"});
		if (extra == 0) {
			EXPECT_EQ(r.status, 0) << r.err;
			EXPECT_NE(r.out.find("arg=" + folder.string() + "/launcher"), std::string::npos);
		} else {
			EXPECT_EQ(r.status, 1);
			// The whole text is compared, so a second message would fail the test.
			EXPECT_EQ(r.err, "Brimwave: application path is too long\n");
		}
	}
}
