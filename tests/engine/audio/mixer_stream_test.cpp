// Streams on OpenAL's null driver: refilled by the timer thread, or pass by pass by the test itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <future>
#include <thread>

#include "engine/audio/ogg_streamer.h"
#include "engine/audio/wav_streamer.h"
#include "foundation/assets.h"
#include "foundation/timer.h"
#include "mixer_fixtures.h"

using namespace qv_test;

namespace {

struct MixerStreams : MixerTest {
	const std::string pcm = Tone(13230, 2, 44100); // 0.3 s, 52,920 bytes: frames of 16384 x 3 and 3768
	IAudioStreamer scripted = ScriptedStreamer();

	// The test runs the refill passes itself.
	void StopRefillTimer() { qv::cancel_periodic(qv::al_mixer.update); }
	static ALint Queued(qv::SourceRef s) {
		ALint n = -1;
		alGetSourcei(qv::al_mixer.sources[s], AL_BUFFERS_QUEUED, &n);
		return n;
	}
	static bool Streaming(qv::SourceRef s) {
		std::lock_guard<std::mutex> hold(qv::al_mixer.lock);
		return qv::al_mixer.streams[s].stream != InvalidAudioStreamRef;
	}
	// A pass that never returns would hold the mixer lock for good: give up on the process instead.
	static void PassWithin(int ms) {
		auto pass = std::async(std::launch::async, qv::UpdateAudio);
		if (pass.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) {
			ADD_FAILURE() << "the refill pass does not return";
			_exit(1);
		}
	}
};

} // namespace

TEST_F(MixerStreams, FirstPassQueuesAndStartsTheStream) {
	StopRefillTimer();
	const qv::SourceRef s = qv::StreamWAVFileStereo(WriteWav("a.wav", PcmWav(2, 44100, pcm)).c_str(), {});
	ASSERT_NE(s, qv::SRC_Invalid);
	EXPECT_EQ(qv::GetSourceState(s), qv::SS_Initial);
	EXPECT_EQ(Queued(s), 0);
	EXPECT_EQ(qv::GetSourceTimecode(s), 0); // no frame recorded yet
	EXPECT_EQ(qv::GetSourceDuration(s), 300000000);
	EXPECT_EQ(qv::GetSourceDuration(s + 1), 0);

	qv::UpdateAudio();
	EXPECT_EQ(Queued(s), 4);
	EXPECT_EQ(qv::GetSourceState(s), qv::SS_Playing);
	// The stamp recorded with the playing buffer is the streamer's position after it: 16,384 bytes.
	const qv::time_ns t = qv::GetSourceTimecode(s);
	EXPECT_GE(t, 92879818);
	EXPECT_LT(t, 92879818 + 92879818);
	EXPECT_EQ(qv::al_mixer.streams[s].free_count, 12u);
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(MixerStreams, AStreamPlaysToItsEndAndFreesItsSource) {
	const qv::SourceRef s = qv::StreamWAVFileStereo(WriteWav("a.wav", PcmWav(2, 44100, pcm)).c_str(), {0.5f});
	ASSERT_NE(s, qv::SRC_Invalid);
	qv::time_ns last = 0;
	EXPECT_TRUE(WaitFor([&] {
		const qv::time_ns t = qv::GetSourceTimecode(s);
		EXPECT_LE(t, 300000000 + 92879818);
		last = std::max(last, t);
		return !Streaming(s);
	}));
	EXPECT_GT(last, 0);
	EXPECT_EQ(qv::GetSourceTimecode(s), 300000000); // the duration of the stream that ended
	EXPECT_EQ(qv::GetSourceDuration(s), 0);
	EXPECT_EQ(qv::GetSourceState(s), qv::SS_Stopped);
	EXPECT_FALSE(qv::SetSourceTimecode(s, 0));
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(MixerStreams, OggStreamsFromFilesAndAssets) {
	MakeOgg(dir.path, "music", 2, 48000, 9600); // 0.2 s
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	const qv::SourceRef a = qv::StreamOGGFileStereo((dir.path / "music.ogg").c_str(), {});
	const qv::SourceRef b = qv::StreamOGGAssetSpatialized("music.ogg", {});
	const qv::SourceRef c = qv::StreamWAVAssetStereo("music.ogg", {});
	qv::RemoveAssetsFolder(dir.path.c_str());
	ASSERT_NE(a, qv::SRC_Invalid);
	ASSERT_NE(b, qv::SRC_Invalid);
	EXPECT_EQ(c, qv::SRC_Invalid);
	EXPECT_EQ(qv::GetSourceDuration(a), 200000000);
	EXPECT_TRUE(WaitFor([&] { return !Streaming(a) && !Streaming(b); }));
	EXPECT_EQ(qv::GetSourceTimecode(a), 200000000);
	EXPECT_EQ(qv::GetSourceTimecode(b), 200000000);
	EXPECT_EQ(qv::StreamOGGFileStereo((dir.path / "missing.ogg").c_str(), {}), qv::SRC_Invalid);
	EXPECT_EQ(qv::StreamAudioFileStereo(*std::make_unique<IAudioStreamer>(), "x", {}), qv::SRC_Invalid);
}

TEST_F(MixerStreams, ALoopingStreamPlaysPastItsEndUntilToldOnce) {
	const std::string short_pcm = Tone(4410, 2, 44100); // 0.1 s
	const qv::SourceRef s = qv::StreamWAVFileSpatialized(WriteWav("loop.wav", PcmWav(2, 44100, short_pcm)).c_str(),
	                                                     {qv::Mat4::Identity, 1.f, qv::SR_Loop});
	ASSERT_NE(s, qv::SRC_Invalid);
	Sleep(500);
	EXPECT_TRUE(Streaming(s));
	EXPECT_EQ(qv::GetSourceState(s), qv::SS_Playing);

	qv::SetSourceRepeat(s, qv::SR_Once);
	EXPECT_TRUE(WaitFor([&] { return !Streaming(s); }));
	EXPECT_EQ(qv::GetSourceTimecode(s), 100000000);
	EXPECT_EQ(Warnings(), 0);
}

// Rewound, the time code stays within the stream plus the frame it runs ahead (the stamp recorded with a buffer
// is the position after it). Buffers played since the last pass are still queued and count in the source's
// offset, so the source is paused and a pass unqueues them before the time code is read.
TEST_F(MixerStreams, TheTimecodeOfARewoundStreamStaysWithinIt) {
	StopRefillTimer();
	const std::string short_pcm = Tone(4410, 2, 44100); // 0.1 s: frames of 16,384 and 1,256 bytes
	const qv::SourceRef s =
	    qv::StreamWAVFileStereo(WriteWav("loop.wav", PcmWav(2, 44100, short_pcm)).c_str(), {1.f, qv::SR_Loop});
	ASSERT_NE(s, qv::SRC_Invalid);
	qv::UpdateAudio();
	Sleep(150); // into the second time through
	qv::PauseSource(s);
	qv::UpdateAudio();
	EXPECT_LE(qv::GetSourceTimecode(s), 100000000 + 92879818);
	EXPECT_EQ(Warnings(), 0);
}

// A streamer that gives no frame at its start for 50 passes is waited for; one more and the stream stops.
TEST_F(MixerStreams, StallsOfFiftyPassesAreWaitedOutButNotFiftyOne) {
	StopRefillTimer();
	for (int stall : {50, 51}) {
		SCOPED_TRACE(stall);
		log.Clear();
		ResetScript(20);
		script.stall_after = 0;
		script.stall_calls = stall;
		const qv::SourceRef s = qv::StreamAudioFileStereo(scripted, "x", {});
		ASSERT_NE(s, qv::SRC_Invalid);
		for (int pass = 0; pass < 50; ++pass)
			qv::UpdateAudio();
		EXPECT_TRUE(Streaming(s));
		EXPECT_EQ(qv::GetSourceState(s), qv::SS_Initial);
		qv::UpdateAudio();
		if (stall == 50) {
			EXPECT_EQ(Queued(s), 16);
			EXPECT_EQ(qv::GetSourceState(s), qv::SS_Playing);
			EXPECT_EQ(Warnings(), 0);
			qv::StopSource(s);
		} else {
			EXPECT_FALSE(Streaming(s));
			EXPECT_EQ(log.Count(qv::LL_Warning, "Audio stream returned no frame for too long"), 1);
			EXPECT_EQ(qv::GetSourceTimecode(s), 200000000);
		}
		EXPECT_EQ(script.closes, 1);
	}
}

TEST_F(MixerStreams, AnUnderrunRestartsWhenFramesComeBack) {
	StopRefillTimer();
	ResetScript(30);
	script.stall_after = 16; // one full ring, 160 ms
	script.stall_calls = 20;
	const qv::SourceRef s = qv::StreamAudioFileStereo(scripted, "x", {});
	qv::UpdateAudio();
	EXPECT_EQ(qv::GetSourceState(s), qv::SS_Playing);
	EXPECT_TRUE(WaitFor([&] { return qv::GetSourceState(s) == qv::SS_Stopped; }));
	for (int pass = 0; pass < 20; ++pass)
		qv::UpdateAudio(); // the streamer is late: the source waits
	EXPECT_TRUE(Streaming(s));
	qv::UpdateAudio();
	EXPECT_EQ(qv::GetSourceState(s), qv::SS_Playing);
	EXPECT_EQ(Queued(s), 14);
	EXPECT_TRUE(WaitFor([&] {
		qv::UpdateAudio();
		return !Streaming(s);
	}));
	EXPECT_EQ(script.position, 30);
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(MixerStreams, RepeatRewindsAsOftenAsFramesComeButNotForAnEmptyStream) {
	StopRefillTimer();
	ResetScript(1);
	const qv::SourceRef one = qv::StreamAudioFileStereo(scripted, "x", {1.f, qv::SR_Loop});
	PassWithin(2000);
	EXPECT_EQ(Queued(one), 16);
	EXPECT_EQ(script.seeks, 15);
	EXPECT_EQ(qv::SetSourceTimecode(one, 0), true);
	script.refuse_seek = true;
	EXPECT_EQ(qv::SetSourceTimecode(one, 0), false);
	qv::StopSource(one);
	EXPECT_EQ(script.closes, 1);

	ResetScript(0);
	const qv::SourceRef empty = qv::StreamAudioFileStereo(scripted, "x", {1.f, qv::SR_Loop});
	PassWithin(2000);
	EXPECT_EQ(script.seeks, 1);
	EXPECT_FALSE(Streaming(empty)); // nothing to play: the stream ends
	EXPECT_EQ(script.closes, 1);

	// A rewind that fails ends a repeating stream.
	ResetScript(1);
	script.refuse_seek = true;
	const qv::SourceRef refused = qv::StreamAudioFileStereo(scripted, "x", {1.f, qv::SR_Loop});
	qv::UpdateAudio();
	EXPECT_FALSE(Streaming(refused));
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(MixerStreams, WholeSoundLoadsWhileStreamsRefill) {
	// Eight streams fill the WAV streamer's table to its capacity; each load then grows it while the timer
	// thread refills the streams.
	qv::WavAudioStreamShutdown();
	std::vector<qv::WAVStream>().swap(qv::streams);
	const std::string path = WriteWav("a.wav", PcmWav(2, 44100, pcm));
	std::vector<qv::SourceRef> playing;
	for (int i = 0; i < 8; ++i)
		playing.push_back(qv::StreamWAVFileStereo(path.c_str(), {1.f, qv::SR_Loop}));
	ASSERT_EQ(qv::streams.capacity(), 8u);
	// For a second: the streams' rings drain and the refill pass reads their streams meanwhile.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
	while (std::chrono::steady_clock::now() < end) {
		const qv::SoundRef snd = qv::LoadWAVSoundFile(path.c_str());
		ASSERT_NE(snd, qv::SND_Invalid);
		qv::UnloadSound(snd);
		// Back to eight slots at full capacity, so that the next load grows the table again.
		std::lock_guard<std::mutex> hold(qv::al_mixer.lock);
		ASSERT_EQ(qv::streams.size(), 9u);
		qv::streams.pop_back();
		qv::streams.shrink_to_fit();
	}
	for (qv::SourceRef s : playing)
		EXPECT_TRUE(Streaming(s));
	EXPECT_EQ(Warnings(), 0);
}

// An open waits on the stream's bytes (here a pipe nobody writes yet) without the mixer lock, so the refill
// pass goes on for every playing stream meanwhile.
TEST_F(MixerStreams, ASlowOpenLeavesTheMixerLockFree) {
	const std::string pipe = (dir.path / "slow.ogg").string();
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	const std::function<bool()> opens[] = {
	    [&] { return qv::LoadOGGSoundFile(pipe.c_str()) != qv::SND_Invalid; },
	    [&] { return qv::StreamOGGFileStereo(pipe.c_str(), {}) != qv::SRC_Invalid; },
	    [&] { return qv::LoadWAVSoundFile(pipe.c_str()) != qv::SND_Invalid; },
	};
	for (const auto &open : opens) {
		auto opened = std::async(std::launch::async, open);
		// A pipe is refused as soon as it is opened, so its reading end may already be closed again: a
		// blocking writer would then wait forever.
		const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
		const bool free = qv::al_mixer.lock.try_lock();
		if (free)
			qv::al_mixer.lock.unlock();
		EXPECT_TRUE(free) << "the mixer lock is held across the open";
		if (writer >= 0)
			::close(writer);
		EXPECT_FALSE(opened.get());
	}
}

// OpenAL keeps one error state per context for both threads: a main-thread call and its check must not
// interleave with the refill pass's, or one reads the other's error (a healthy stream stopped, a failure
// reported as success).
TEST_F(MixerStreams, MainThreadErrorsStayOnTheMainThread) {
	StopRefillTimer();
	ResetScript(1000000);
	const qv::SourceRef s = qv::StreamAudioFileStereo(scripted, "x", {});
	ASSERT_NE(s, qv::SRC_Invalid);
	std::atomic<bool> done{false};
	std::thread refill([&] {
		while (!done)
			qv::UpdateAudio();
	});
	qv::Mat4 world = qv::Mat4::Identity;
	qv::SetT(world, {NAN, 0.f, 0.f}); // OpenAL refuses the position
	const int calls = 5000;
	for (int i = 0; i < calls; ++i)
		qv::SetListener(world, qv::Vec3::Zero);
	done = true;
	refill.join();
	EXPECT_TRUE(Streaming(s));
	EXPECT_EQ(Warnings(), calls);
}

TEST_F(MixerStreams, ModuleStreamsThroughThePlugin) {
	qv::g_audio_module_cache.clear();
	EXPECT_EQ(qv::StreamModuleFileStereo("frames:4410", {}), qv::SRC_Invalid);
	EXPECT_EQ(qv::StreamModuleFileSpatialized("frames:4410", {}), qv::SRC_Invalid);
	EXPECT_EQ(log.CountLevel(qv::LL_Error), 1); // tried once until AudioShutdown

	qv::AudioShutdown();
	qv::g_audio_module_cache.clear();
	std::filesystem::copy_file(std::string(QV_TEST_STREAMER_DIR) + "/qv_test_streamer.so",
	                           dir.path / "audio_xmp.dylib");
	qv::SetSharedLibraryPath(dir.path.c_str());
	ASSERT_TRUE(qv::AudioInit());
	const qv::SourceRef s = qv::StreamModuleFileStereo("frames:4410", {});
	ASSERT_NE(s, qv::SRC_Invalid);
	EXPECT_EQ(qv::GetSourceDuration(s), 100000000);
	EXPECT_TRUE(WaitFor([&] { return !Streaming(s); }));
	const qv::SharedLib lib = qv::g_audio_module_cache["audio_xmp.dylib"];
	auto shutdowns = reinterpret_cast<int (*)()>(qv::GetFunctionPointer(lib, "TestStreamerShutdowns"));
	EXPECT_EQ(shutdowns(), 0);
	qv::AudioShutdown();
	EXPECT_EQ(shutdowns(), 1);
	qv::SetSharedLibraryPath("");
	ASSERT_TRUE(qv::AudioInit());
}
