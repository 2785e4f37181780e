#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/audio_streamer.h"
#include "platform/glfw/glfw_fixture.h"
#include "support/process.h"
#include "video_fixtures.h"

using namespace qv_test;

namespace {

struct VideoPlugins : ::testing::Test {
	LogCapture log;
	TestVideoPlugin plugin;
	void SetUp() override { qv::g_video_module_cache.clear(); }
	int Count(int level) const {
		int n = 0;
		for (const LogLine &line : log.lines)
			n += line.level == level;
		return n;
	}
	int Count(int level, const std::string &msg) const {
		int n = 0;
		for (const LogLine &line : log.lines)
			n += line.level == level && line.msg == msg;
		return n;
	}
};

} // namespace

TEST_F(VideoPlugins, TheCompletePluginGivesATableThatReachesIt) {
	const IVideoStreamer s = qv::MakeVideoStreamer(video_plugin.c_str());
	ASSERT_TRUE(qv::IsValid(s));
	EXPECT_NE(s.Startup(), 0);
	EXPECT_EQ(plugin.Call("TestVideoStartups"), 1);

	const intptr_t h = s.Open("4x2:2,3x3:0");
	ASSERT_NE(h, 0);
	EXPECT_EQ(s.GetDuration(h), 2 * 40000000LL);
	EXPECT_TRUE(s.Play(h));
	EXPECT_TRUE(s.Pause(h));
	EXPECT_FALSE(s.IsEnded(h));

	intptr_t ptr = 0;
	int width = 0, height = 0, pitch = 0;
	VideoFrameFormat format = VFF_UNKNOWN;
	const int frame = s.GetFrame(h, &ptr, &width, &height, &pitch, &format);
	ASSERT_NE(frame, 0);
	EXPECT_EQ(width, 4);
	EXPECT_EQ(height, 2);
	EXPECT_EQ(pitch, 16);
	EXPECT_EQ(format, 2);
	const auto *pixels = reinterpret_cast<const uint8_t *>(ptr);
	EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 32), ExpectedFrameBytes(frame, 4, 2, 4));
	EXPECT_EQ(s.GetTimeStamp(h), 40000000LL);

	EXPECT_TRUE(s.Seek(h, 2 * 40000000LL));
	EXPECT_TRUE(s.IsEnded(h));
	EXPECT_EQ(s.GetFrame(h, &ptr, &width, &height, &pitch, &format), 0);
	EXPECT_TRUE(s.Close(h));
	EXPECT_EQ(plugin.FramesOut(), 1); // Close leaves the frame out until its FreeFrame
	EXPECT_TRUE(s.FreeFrame(h, frame));
	EXPECT_EQ(plugin.Gets(frame), 1);
	EXPECT_EQ(plugin.Frees(frame), 1);
	s.Shutdown();
	EXPECT_EQ(plugin.Call("TestVideoShutdowns"), 1);
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(VideoPlugins, AMissingFunctionGivesTheAllNullTableOnEveryCall) {
	for (int call = 1; call <= 2; ++call) {
		SCOPED_TRACE(call);
		const IVideoStreamer s = qv::MakeVideoStreamer(video_plugin_no_free_frame.c_str());
		EXPECT_TRUE(AllNull(s));
		EXPECT_FALSE(qv::IsValid(s));
		// The library is cached, the table is not: the loader's error and the warning come back each time.
		EXPECT_EQ(Count(qv::LL_Warning, "failed to load FreeFrame video stream function"), call);
		EXPECT_EQ(Count(qv::LL_Error), call);
	}
	EXPECT_EQ(qv::g_video_module_cache.size(), 1u);
	EXPECT_NE(qv::g_video_module_cache.at(video_plugin_no_free_frame), 0u);
}

TEST_F(VideoPlugins, AMissingLibraryIsReportedOnceAndCachedAsFailed) {
	qv_test::TempDir dir;
	const std::string missing = (dir.path / "missing_video.so").string();
	EXPECT_TRUE(AllNull(qv::MakeVideoStreamer(missing.c_str())));
	EXPECT_EQ(Count(qv::LL_Error), 1);
	// The library appearing later changes nothing: the failure is kept under the path.
	std::filesystem::copy_file(video_plugin, missing);
	EXPECT_TRUE(AllNull(qv::MakeVideoStreamer(missing.c_str())));
	EXPECT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(qv::g_video_module_cache.at(missing), 0u);
}

// The audio plug-in exports nine of the names, the first missing one being Play; its audio table is unharmed
// and each kind keeps its own cache entry.
TEST_F(VideoPlugins, TheAudioPluginIsNoVideoPlugin) {
	qv::g_audio_module_cache.clear();
	EXPECT_TRUE(AllNull(qv::MakeVideoStreamer(QV_TEST_AUDIO_STREAMER)));
	EXPECT_EQ(Count(qv::LL_Warning, "failed to load Play video stream function"), 1);
	EXPECT_EQ(qv::g_audio_module_cache.count(QV_TEST_AUDIO_STREAMER), 0u);
	EXPECT_TRUE(qv::IsValid(qv::MakeAudioStreamer(QV_TEST_AUDIO_STREAMER)));
	EXPECT_EQ(qv::g_video_module_cache.count(QV_TEST_AUDIO_STREAMER), 1u);
	EXPECT_EQ(qv::g_audio_module_cache.count(QV_TEST_AUDIO_STREAMER), 1u);
	EXPECT_EQ(Count(qv::LL_Warning), 1);
}

TEST_F(VideoPlugins, ValidOnlyWithAllTwelve) {
	const IVideoStreamer s = qv::MakeVideoStreamer(video_plugin.c_str());
	ASSERT_TRUE(qv::IsValid(s));
	static_assert(sizeof(IVideoStreamer) == 12 * sizeof(void *));
	for (int i = 0; i < 12; ++i) {
		IVideoStreamer t = s;
		reinterpret_cast<void **>(&t)[i] = nullptr;
		EXPECT_FALSE(qv::IsValid(t)) << "pointer " << i;
	}
	EXPECT_FALSE(qv::IsValid(IVideoStreamer{}));
}

// The record carries its own table: the frame goes back to its video after the caller's table is gone.
TEST_F(VideoPlugins, ReleaseFrameFreesTheRecordsFrameWithItsOwnTable) {
	auto *table = new IVideoStreamer(qv::MakeVideoStreamer(video_plugin.c_str()));
	ASSERT_TRUE(qv::IsValid(*table));
	table->Open("1x1:2"); // another video first: the record must name its own
	const intptr_t h = table->Open("2x2:1");
	intptr_t ptr;
	int width, height, pitch;
	VideoFrameFormat format;
	const int frame = table->GetFrame(h, &ptr, &width, &height, &pitch, &format);
	ASSERT_NE(frame, 0);
	void *record = new qv::VideoFrameRelease{*table, h, frame};
	*table = {};
	delete table;

	qv::ReleaseFrame(reinterpret_cast<void *>(ptr), record);
	EXPECT_EQ(plugin.Frees(frame), 1);
	EXPECT_EQ(plugin.ForeignFrees(frame), 0);
	EXPECT_EQ(plugin.FramesOut(), 0);
}
