// Streamer plug-ins as scripts load and call them: boxes owning copies of the function tables, failed loads
// tried once and refusing their methods, and a plug-in stream playing on after its box is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/bind_Lua.h"
#include "engine/audio/audio_streamer.h"
#include "engine/video/video_streamer.h"
#include "lua_harness.h"

using namespace qv_test;

namespace {

// Each test gets a state with the module open as qv and the paths of two real test plug-ins in the
// globals audio_plugin and video_plugin. Audio is not started here, so the one test that needs it
// calls AudioInit and AudioShutdown itself.
struct ScriptStreamers : ::testing::Test {
	LuaState lua;
	static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
	void SetUp() override {
		lua.open("qv", luaopen_quorvel);
		lua.set("audio_plugin", QV_TEST_AUDIO_STREAMER);
		lua.set("video_plugin", QV_TEST_VIDEO_STREAMER);
	}
	// Cases share the globals of one state, so a box or handle made in one case, such as s or h,
	// is used by the following ones.
	void Expect(const std::vector<Case> &cases) {
		for (const Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
};

} // namespace

// A failed load still gives a box. IsValid tells it from a working one, its methods raise an error
// naming the absent function, and the engine's own stream functions take it and give -1.
TEST_F(ScriptStreamers, AFailedLoadIsTriedOnceAndItsTableRefusesEveryCall) {
	const std::string missing = "missing-streamer-plugin.so";
	lua.set("missing", missing);
	// Loading the same path twice gives two boxes that are unequal to each other. Argument types
	// are checked before the function is looked up, so a:Open({}) complains of its argument and
	// not of the plug-in. IAudioStreamer itself can't be called, so boxes come from
	// MakeAudioStreamer.
	Expect({
	    {"a = qv.MakeAudioStreamer(missing) b = qv.MakeAudioStreamer(missing) "
	     "return qv.IsValid(a), qv.IsValid(b), a == b, a == a",
	     "false, false, false, true"},
	    {"return a:Startup()", "error: function Startup of IAudioStreamer is missing: the plug-in did not load"},
	    {"return a:Open('frames:10')", "error: function Open of IAudioStreamer is missing: the plug-in did not load"},
	    {"return qv.StreamAudioFileStereo(a, 'frames:10', qv.StereoSourceState()), "
	     "qv.StreamAudioFileSpatialized(a, 'frames:10', qv.SpatializedSourceState())",
	     "-1, -1"},
	    {"v = qv.MakeVideoStreamer(missing) return qv.IsValid(v)", "false"},
	    {"return v:GetFrame(1, 0, 0, 0, 0, 0)",
	     "error: function GetFrame of IVideoStreamer is missing: the plug-in did not load"},
	    {"return a:Open({})", "error: incorrect type for argument 1 to method Open of IAudioStreamer, expected "
	                         "const_char_ptr name"},
	    {"return qv.IAudioStreamer()", "error: attempt to call a table value (field 'IAudioStreamer')"},
	});
	// Remembered as failed, under the path as given.
	ASSERT_EQ(qv::g_audio_module_cache.count(missing), 1u);
	// The entry has to exist before at() is used, which the ASSERT above makes sure of. Audio and
	// video keep separate caches, so the same path is remembered in each.
	EXPECT_FALSE(qv::g_audio_module_cache.at(missing));
	EXPECT_EQ(qv::g_video_module_cache.count(missing), 1u);
}

// Calls go from the script through the box into the plug-in's functions, first directly and then
// by way of an engine stream that has to manage without the box.
TEST_F(ScriptStreamers, AudioMethodsReachThePluginAndAStreamOutlivesItsBox) {
	ASSERT_EQ(lua.run("return qv.AudioInit()"), "true");
	// Two boxes of one plug-in are valid but unequal. The plug-in counts 44100 frames as 1 s, so
	// 'frames:441000' lasts 10 s, long enough to be still open after the collections. A second
	// Close of the same handle gives 0. Once s and t are nil and collected, GetSourceDuration
	// still answers, so the stream does not depend on either box.
	Expect({
	    {"s = qv.MakeAudioStreamer(audio_plugin) t = qv.MakeAudioStreamer(audio_plugin) "
	     "return qv.IsValid(s), s == t, s:Startup()",
	     "true, false, 1"},
	    {"return s:Open('no such stream')", "-1"},
	    {"r = s:Open('frames:44100') return r >= 0, s:GetDuration(r), s:Seek(r, 500000000), s:GetTimeStamp(r), "
	     "s:IsEnded(r), s:Close(r), s:Close(r)",
	     "true, 1000000000, 1, 500000000, 0, 1, 0"},
	    {"src = qv.StreamAudioFileStereo(s, 'frames:441000', qv.StereoSourceState()) s = nil t = nil "
	     "collectgarbage() collectgarbage() return src >= 0, qv.GetSourceState(src) ~= qv.SS_Invalid",
	     "true, true"},
	    {"return qv.GetSourceDuration(src)", "10000000000"},
	    {"qv.StopSource(src)", ""},
	});
	EXPECT_EQ(lua.run("qv.AudioShutdown()"), "");
}

// GetFrame fills its arguments in place in the plug-in, which Lua can't do, so the wrapper takes
// starting values and returns the result followed by the five values as they stand after the call.
TEST_F(ScriptStreamers, VideoMethodsPassTheirValuesAndGetFrameGivesSixIntegers) {
	// '4x2:1' opens a stream of one frame, 4 wide and 2 high, and the pitch of 12 is 3 bytes for
	// each of the 4 pixels. The second GetFrame therefore finds nothing, returns 0 and hands back
	// 7, 8, 9, 10 and 2 unchanged. A format of 2.5 is refused before the plug-in is called.
	Expect({
	    {"v = qv.MakeVideoStreamer(video_plugin) return qv.IsValid(v), v:Startup() > 0", "true, true"},
	    {"h = v:Open('4x2:1') return h > 0, v:Play(h), v:Pause(h)", "true, 1, 1"},
	    {"id, ptr, w, hgt, pitch, fmt = v:GetFrame(h, 0, 0, 0, 0, 0) return id > 0, ptr ~= 0, w, hgt, pitch, fmt",
	     "true, true, 4, 2, 12, 1"},
	    {"return v:FreeFrame(h, id)", "1"},
	    // No frame left: the plug-in writes nothing and the values given come back.
	    {"return v:GetFrame(h, 7, 8, 9, 10, 2)", "0, 7, 8, 9, 10, 2"},
	    {"return v:GetFrame(h, 7, 8, 9, 10, 2.5)",
	     "error: incorrect type for argument 6 to method GetFrame of IVideoStreamer, expected VideoFrameFormat format"},
	    {"return v:Close(h), v:IsEnded(h)", "1, 1"},
	});
}
