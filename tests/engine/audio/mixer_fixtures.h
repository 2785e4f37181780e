// Shared pieces of the mixer tests: OpenAL on its null driver in this process, child processes for other
// driver set-ups (OpenAL reads its configuration once per process), and a scripted streamer.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "audio_fixtures.h"
#include "engine/audio/audio.h"

namespace qv_test {

inline bool WaitFor(const std::function<bool()> &done, int timeout_ms = 3000) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs one DISABLED_ test of this executable in a fresh process with the environment given.
inline void RunInChild(const std::string &test, const std::map<std::string, std::string> &env) {
	const ProcessResult r =
	    run_process("/proc/self/exe", {"test_audio", "--gtest_also_run_disabled_tests", "--gtest_filter=" + test}, env);
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
}

struct MixerTest : ::testing::Test {
	AudioLog log;
	TempDir dir;
	static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
	void SetUp() override {
		ASSERT_TRUE(qv::AudioInit());
		log.Clear();
	}
	void TearDown() override {
		qv::AudioShutdown();
		EXPECT_FALSE(qv::IsAudioUp());
	}
	int Warnings() { return log.CountLevel(qv::LL_Warning); }
	std::string WriteWav(const std::string &name, const std::string &bytes) {
		write_text(dir.path / name, bytes);
		return (dir.path / name).string();
	}
};

// A streamer driven by the test: frames of 10 ms of stereo 44.1 kHz silence, an optional stall (GetFrame
// gives nothing while not at the end) and counters. One stream at a time.
struct Script {
	std::atomic<int> frames{0};        // frames in the stream
	std::atomic<int> stall_after{-1};  // frames delivered before the stall; -1 for none
	std::atomic<int> stall_calls{0};   // GetFrame calls the stall lasts
	std::atomic<int> zero_size_at{-1}; // the frame at this position has size 0
	std::atomic<int> position{0};      // frames delivered since the last rewind
	std::atomic<int> opens{0}, closes{0}, seeks{0}, get_frames{0};
	std::atomic<bool> refuse_seek{false};
	std::vector<int16_t> silence = std::vector<int16_t>(441 * 2, 0);
};
inline Script script;

inline void ResetScript(int frames) {
	script.frames = frames;
	script.stall_after = -1;
	script.stall_calls = 0;
	script.zero_size_at = -1;
	script.position = 0;
	script.opens = script.closes = script.seeks = script.get_frames = 0;
	script.refuse_seek = false;
}

inline IAudioStreamer ScriptedStreamer() {
	IAudioStreamer s;
	s.Startup = [] { return 1; };
	s.Shutdown = [] {};
	s.Open = [](const char *) -> AudioStreamRef {
		++script.opens;
		script.position = 0;
		return 0;
	};
	s.Close = [](AudioStreamRef) {
		++script.closes;
		return 1;
	};
	s.Seek = [](AudioStreamRef, int64_t t) {
		++script.seeks;
		if (script.refuse_seek || t != 0)
			return 0;
		script.position = 0;
		return 1;
	};
	s.GetDuration = [](AudioStreamRef) -> int64_t { return script.frames * 10000000LL; };
	s.GetTimeStamp = [](AudioStreamRef) -> int64_t { return script.position * 10000000LL; };
	s.IsEnded = [](AudioStreamRef) { return int(script.position >= script.frames); };
	s.GetFrame = [](AudioStreamRef, uintptr_t *data, int *size, AudioFrameFormat *format) {
		++script.get_frames;
		if (script.position == script.stall_after && script.stall_calls > 0) {
			--script.stall_calls;
			return 0;
		}
		if (script.position >= script.frames)
			return 0;
		*data = reinterpret_cast<uintptr_t>(script.silence.data());
		*size = script.position == script.zero_size_at ? 0 : int(script.silence.size() * 2);
		++script.position;
		*format = AFF_LPCM_44KHZ_S16_Stereo;
		return 1;
	};
	return s;
}

} // namespace qv_test
