/*
 * Checks how a streamer plug-in becomes a table of functions, and how the one shared
 * tracker-module streamer is loaded, started and shut down. Libraries are cached process-wide
 * under the path string asked for, failures included as null handles, so the fixture empties that
 * cache before a test and shuts the module streamer down after it. The captured log tells a fresh
 * load attempt, which logs an error when it fails, from a cached failure, which is silent.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio_fixtures.h"
#include "engine/audio/audio_streamer.h"

using namespace qv_test;
namespace fs = std::filesystem;

namespace {

const std::string plugin = std::string(QV_TEST_STREAMER_DIR) + "/qv_test_streamer.so";
const std::string plugin_no_is_ended = std::string(QV_TEST_STREAMER_DIR) + "/qv_test_streamer_no_is_ended.so";

struct StreamerPlugins : ::testing::Test {
	AudioLog log;
	TempDir dir;
	void SetUp() override { qv::g_audio_module_cache.clear(); }
	void TearDown() override {
		qv::ShutdownModuleStreamer();
		qv::SetSharedLibraryPath("");
		// Repeats the test's own unsetenv, so that a test left early cannot make start-up fail in
		// a later one.
		unsetenv("QV_TEST_STREAMER_REFUSE_STARTUP");
	}
	int Errors() { return log.CountLevel(qv::LL_Error); }
	// The test streamer installed as the tracker-module plug-in, found through the shared-library folder.
	void InstallModulePlugin() {
		// The module streamer is looked up under this fixed name, which is also its cache key,
		// hence the .so copied as a .dylib.
		fs::copy_file(plugin, dir.path / "audio_xmp.dylib");
		qv::SetSharedLibraryPath(dir.path.c_str());
	}
	// Reads a call counter exported by the loaded plug-in, through the handle in the cache; -1
	// means that the function was not found.
	static int Calls(const char *counter) {
		auto fn =
		    reinterpret_cast<int (*)()>(qv::GetFunctionPointer(qv::g_audio_module_cache["audio_xmp.dylib"], counter));
		return fn ? fn() : -1;
	}
};

// A bytewise compare will do because the table is nothing but function pointers.
bool AllNull(const IAudioStreamer &s) {
	const IAudioStreamer none{};
	return memcmp(&s, &none, sizeof s) == 0;
}

} // namespace

TEST_F(StreamerPlugins, APluginWithAllNineFunctionsStreams) {
	const IAudioStreamer s = qv::MakeAudioStreamer(plugin.c_str());
	ASSERT_TRUE(qv::IsValid(s));
	ASSERT_TRUE(s.Startup());
	const AudioStreamRef ref = s.Open("frames:2500");
	ASSERT_NE(ref, InvalidAudioStreamRef);
	// 2500 sample frames last 56,689,342 ns; the LL keeps the product of 2.5e12 from overflowing
	// an int.
	EXPECT_EQ(s.GetDuration(ref), 2500LL * 1000000000 / 44100);
	const auto frames = ReadFrames(s, ref);
	ASSERT_EQ(frames.size(), 3u);
	// The last delivery holds the 500 sample frames left after 2000, at 4 bytes each for 16-bit
	// stereo.
	EXPECT_EQ(frames[2].bytes.size(), 500u * 4);
	EXPECT_EQ(frames[0].format, AFF_LPCM_44KHZ_S16_Stereo);
	EXPECT_TRUE(s.IsEnded(ref));
	EXPECT_TRUE(s.Seek(ref, 0));
	EXPECT_FALSE(s.IsEnded(ref));
	EXPECT_TRUE(s.Close(ref));
	EXPECT_EQ(s.Open("nothing"), InvalidAudioStreamRef);
	s.Shutdown();
	EXPECT_EQ(Errors() + log.CountLevel(qv::LL_Warning), 0);
}

TEST_F(StreamerPlugins, AMissingFunctionGivesTheAllNullTableOnEveryCall) {
	for (int call = 1; call <= 2; ++call) {
		SCOPED_TRACE(call);
		EXPECT_TRUE(AllNull(qv::MakeAudioStreamer(plugin_no_is_ended.c_str())));
		// The library is cached, the table is not: the loader's error and the warning come back each time.
		EXPECT_EQ(log.Count(qv::LL_Warning, "failed to load IsEnded audio stream function"), call);
		EXPECT_EQ(Errors(), call);
	}
	EXPECT_EQ(qv::g_audio_module_cache.size(), 1u);
	// The library itself loaded, so its handle is cached even though its table was refused.
	EXPECT_NE(qv::g_audio_module_cache[plugin_no_is_ended], 0u);
}

TEST_F(StreamerPlugins, AFailedPathIsCachedAndNotRetried) {
	const std::string missing = (dir.path / "missing.so").string();
	EXPECT_TRUE(AllNull(qv::MakeAudioStreamer(missing.c_str())));
	EXPECT_EQ(Errors(), 1);
	// The library appearing later changes nothing: the failure is cached under the path.
	fs::copy_file(plugin, missing);
	EXPECT_TRUE(AllNull(qv::MakeAudioStreamer(missing.c_str())));
	EXPECT_EQ(Errors(), 1);
	// at() rather than [], which would insert a zero entry and pass even if nothing had been
	// cached.
	EXPECT_EQ(qv::g_audio_module_cache.at(missing), 0u);
}

TEST_F(StreamerPlugins, TwoSpellingsOfAPathAreTwoEntriesOfOneLibrary) {
	fs::copy_file(plugin, dir.path / "streamer.so");
	const std::string plain = (dir.path / "streamer.so").string(), dotted = (dir.path / "./streamer.so").string();
	const IAudioStreamer a = qv::MakeAudioStreamer(plain.c_str()), b = qv::MakeAudioStreamer(dotted.c_str());
	EXPECT_EQ(qv::g_audio_module_cache.size(), 2u);
	// The cache keys on the spelling, but the system loader returns the same handle for the same
	// file.
	EXPECT_EQ(qv::g_audio_module_cache[plain], qv::g_audio_module_cache[dotted]);
	EXPECT_EQ(a.GetFrame, b.GetFrame);
	EXPECT_TRUE(qv::IsValid(a));
}

TEST_F(StreamerPlugins, ValidOnlyWithAllNine) {
	IAudioStreamer s = qv::MakeAudioStreamer(plugin.c_str());
	ASSERT_TRUE(qv::IsValid(s));
	for (int i = 0; i < 9; ++i) {
		IAudioStreamer t = s;
		// Treats the table as an array of nine pointers and clears one per round in a fresh copy.
		reinterpret_cast<void **>(&t)[i] = nullptr;
		EXPECT_FALSE(qv::IsValid(t)) << qv::base_function_names[i];
	}
	EXPECT_FALSE(qv::IsValid(IAudioStreamer{}));
}

TEST_F(StreamerPlugins, ModulePluginMissingIsTriedOncePerShutdown) {
	EXPECT_EQ(qv::GetModuleStreamer(), nullptr);
	EXPECT_EQ(qv::GetModuleStreamer(), nullptr);
	EXPECT_EQ(Errors(), 1);
	EXPECT_EQ(qv::g_audio_module_cache.count("audio_xmp.dylib"), 1u);
	// After a shutdown it is tried again and meets the cached failure, silently.
	qv::ShutdownModuleStreamer();
	EXPECT_EQ(qv::GetModuleStreamer(), nullptr);
	EXPECT_EQ(Errors(), 1);
}

TEST_F(StreamerPlugins, ModulePluginIsStartedOnceAndShutDown) {
	InstallModulePlugin();
	const IAudioStreamer *s = qv::GetModuleStreamer();
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(qv::GetModuleStreamer(), s);
	EXPECT_EQ(Calls("TestStreamerStartups"), 1);
	const AudioStreamRef ref = s->Open("frames:10");
	EXPECT_EQ(ReadFrames(*s, ref).size(), 1u);

	qv::ShutdownModuleStreamer();
	EXPECT_EQ(Calls("TestStreamerShutdowns"), 1);
	qv::ShutdownModuleStreamer(); // not started any more: no second Shutdown
	EXPECT_EQ(Calls("TestStreamerShutdowns"), 1);
	// The library stays loaded and cached; the next use starts it again.
	ASSERT_NE(qv::GetModuleStreamer(), nullptr);
	EXPECT_EQ(Calls("TestStreamerStartups"), 2);
}

TEST_F(StreamerPlugins, ModulePluginWhoseStartupFailsIsNotRetried) {
	InstallModulePlugin();
	setenv("QV_TEST_STREAMER_REFUSE_STARTUP", "1", 1);
	EXPECT_EQ(qv::GetModuleStreamer(), nullptr);
	unsetenv("QV_TEST_STREAMER_REFUSE_STARTUP");
	// Start-up would succeed by now, so a null here shows that the failure was remembered.
	EXPECT_EQ(qv::GetModuleStreamer(), nullptr);
	EXPECT_EQ(Calls("TestStreamerStartups"), 1);
	qv::ShutdownModuleStreamer();
	// A streamer that never started gets no Shutdown call, yet the failed attempt is forgotten and
	// the next use tries again.
	EXPECT_EQ(Calls("TestStreamerShutdowns"), 0);
	EXPECT_NE(qv::GetModuleStreamer(), nullptr);
}
