/*
 * Covers shared library loading, the build information strings and the platform functions. The
 * library tests load small real plugins copied into a temporary folder, call one function in them
 * and read logged errors through a hook that fills a shared list. The fixture undoes the
 * process-wide state they touch: log hook, library folder and working directory. The remaining
 * tests check text formats and the fixed answers of functions with little or nothing behind them
 * here.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/build_info.h"
#include "foundation/log.h"
#include "foundation/platform.h"
#include "foundation/shared_library.h"
#include "support/process.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Filled by the hook and emptied in SetUp; a test that counts the errors of several steps has to
// clear it between them.
std::vector<std::string> errors;
void error_hook(const char *msg, int level, const char *, void *) {
	// The level is tested as a bit mask, so messages of other levels are ignored.
	if (level & LL_Error)
		errors.push_back(msg);
}

struct SharedLibraries : ::testing::Test {
	qv_test::TempDir dir;
	fs::path saved_cwd = fs::current_path();
	void SetUp() override {
		errors.clear();
		set_log_hook(error_hook, nullptr);
	}
	// The hook, the library folder and the current directory belong to the whole process and would
	// leak into later tests. This runs before the members are destroyed, so the process is out of
	// the temporary folder before dir goes away.
	void TearDown() override {
		set_log_hook(nullptr, nullptr);
		SetSharedLibraryPath("");
		fs::current_path(saved_cwd);
	}
	static int value_of(SharedLib lib) {
		// A plugin returns its own variant number, which tells the tests which file was really
		// loaded; -1 means the symbol was not found.
		auto fn = reinterpret_cast<int (*)()>(GetFunctionPointer(lib, "qv_test_plugin_value"));
		return fn ? fn() : -1;
	}
	// Copying under a chosen name lets two different builds share the same relative path.
	void place(int variant, const fs::path &to) {
		fs::create_directories(to.parent_path());
		fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / ("qv_test_plugin_" + std::to_string(variant) + ".so"), to);
	}
};

} // namespace

TEST_F(SharedLibraries, FolderFirstThenThePathAsGiven) {
	// Two different libraries under the same relative name: one inside the folder, one beside the cwd.
	place(1, dir.path / "folder/sub/plugin.so");
	place(2, dir.path / "sub/plugin.so");
	fs::current_path(dir.path);

	EXPECT_TRUE(SetSharedLibraryPath("folder"));
	EXPECT_EQ(shared_library_path, "folder");
	const SharedLib first = LoadSharedLibrary("sub/plugin.so");
	ASSERT_NE(first, 0u);
	EXPECT_EQ(value_of(first), 1);

	// No such folder exists, so the load falls back to the path as given, relative to the current
	// directory, and finds variant 2.
	SetSharedLibraryPath("elsewhere");
	const SharedLib second = LoadSharedLibrary("sub/plugin.so");
	ASSERT_NE(second, 0u);
	EXPECT_EQ(value_of(second), 2);

	// Opening again gives the loader's handle again.
	SetSharedLibraryPath("folder");
	EXPECT_EQ(LoadSharedLibrary("sub/plugin.so"), first);
	// The failed first try in "elsewhere" must not be logged, because the load as a whole
	// succeeded.
	EXPECT_TRUE(errors.empty());
}

TEST_F(SharedLibraries, FailuresLogOneLineAndGiveNothing) {
	EXPECT_EQ(LoadSharedLibrary("audio_xmp.dylib"), 0u);
	// However many places are tried, a failed load gives a single message.
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_TRUE(errors[0].starts_with("LoadSharedLibrary('audio_xmp.dylib') failed, reason: ")) << errors[0];
	EXPECT_NE(errors[0].find("audio_xmp.dylib:"), std::string::npos) << errors[0];

	place(1, dir.path / "plugin.so");
	const SharedLib lib = LoadSharedLibrary((dir.path / "plugin.so").c_str());
	ASSERT_NE(lib, 0u);
	errors.clear();
	EXPECT_EQ(GetFunctionPointer(lib, "qv_test_plugin_missing"), nullptr);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_TRUE(errors[0].starts_with("GetFunctionPointer('qv_test_plugin_missing') failed, reason: ")) << errors[0];

	// A failed load's 0 must not find symbols anywhere else in the process.
	errors.clear();
	// With glibc a null handle means the default search scope, where malloc would be found, so 0
	// has to be refused before dlsym is asked.
	EXPECT_EQ(GetFunctionPointer(0, "malloc"), nullptr);
	EXPECT_EQ(errors.size(), 1u);

	// An empty path names no library: the loader would answer with the whole program instead.
	for (const char *folder : {"", "/"}) {
		SetSharedLibraryPath(folder);
		// A null path is treated like an empty one, and the message shows '' for both.
		for (const char *nothing : {"", static_cast<const char *>(nullptr)}) {
			errors.clear();
			EXPECT_EQ(LoadSharedLibrary(nothing), 0u) << folder;
			ASSERT_EQ(errors.size(), 1u);
			EXPECT_TRUE(errors[0].starts_with("LoadSharedLibrary('') failed, reason: ")) << errors[0];
		}
	}
}

TEST_F(SharedLibraries, SymbolsResolvedAtOnceAndKeptLocal) {
	const std::string unresolved = std::string(QV_TEST_PLUGIN_DIR) + "/qv_test_plugin_unresolved.so";
	// Binding at load time makes a missing symbol fail here, with its name in the message, rather
	// than at the first call into the plugin.
	EXPECT_EQ(LoadSharedLibrary(unresolved.c_str()), 0u);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("qv_test_plugin_nowhere"), std::string::npos) << errors[0];

	place(2, dir.path / "local.so");
	const SharedLib lib = LoadSharedLibrary((dir.path / "local.so").c_str());
	ASSERT_NE(lib, 0u);
	EXPECT_EQ(value_of(lib), 2);
	// The symbol is reachable through the handle but not through the global scope, so plugins that
	// export the same name do not collide.
	EXPECT_EQ(dlsym(RTLD_DEFAULT, "qv_test_plugin_value"), nullptr);
}

TEST(BuildInfo, Texts) {
	EXPECT_STREQ(get_version_string(), "3.3.1");
	const std::string sha = get_build_sha();
	// Either the placeholder word or a full revision of 40 lowercase hex digits; a shortened one
	// fails.
	EXPECT_TRUE(sha == "unknown" || std::regex_match(sha, std::regex("[0-9a-f]{40}"))) << sha;
	EXPECT_TRUE(std::regex_match(get_host_string(), std::regex("[a-z0-9_]+-[a-z0-9_]+"))) << get_host_string();
#if defined(__linux__) && defined(__x86_64__)
	EXPECT_STREQ(get_target_string(), "linux-x86_64");
#endif
	// Built from a checkout, the revision is the checkout's.
	const auto git = qv_test::run_process("/usr/bin/git", {"git", "-C", QV_SOURCE_DIR, "rev-parse", "HEAD"});
	// The comparison is skipped when git fails or the build recorded no revision, so the test also
	// passes outside a checkout.
	if (git.status == 0 && sha != "unknown") {
		EXPECT_EQ(sha + "\n", git.out);
	}
}

TEST(Platform, Stubs) {
	set_thread_name("Quorvel - timer thread");
	EXPECT_EQ(get_thread_name(std::this_thread::get_id()), "Unsupported");
	// A zero thread handle is refused, while the calling thread with priority 0 is accepted.
	EXPECT_FALSE(set_thread_priority(0, 0));
	EXPECT_TRUE(set_thread_priority(pthread_self(), 0));
	EXPECT_FALSE(set_thread_affinity(pthread_self(), 1));
	// This counts configured processors, including ones that are offline. The core count below
	// repeats the same number, so it does not tell cores from hardware threads.
	EXPECT_EQ(get_system_thread_count(), int(sysconf(_SC_NPROCESSORS_CONF)));
	EXPECT_EQ(get_system_core_count(), get_system_thread_count());
	EXPECT_GE(get_system_core_count(), 1);

	std::string folder = "keep", file = "keep too";
	const std::vector<FileFilter> filters = {{"Scenes", "*.scn"}};
	// The dialogs report false, as after a cancel, and must leave the output strings untouched, so
	// callers keep their earlier choice.
	EXPECT_FALSE(OpenFolderDialog("t", folder, "/"));
	EXPECT_FALSE(OpenFileDialog("t", filters, file, "/"));
	EXPECT_FALSE(SaveFileDialog("t", filters, file, "/"));
	EXPECT_EQ(folder, "keep");
	EXPECT_EQ(file, "keep too");
	EXPECT_TRUE(InitPlatform());
	// The call has to return: a real trap without a debugger would end the whole test program.
	DebugBreak();
}
