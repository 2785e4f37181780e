// What OpenAL really mixed, captured by its wave driver, and start-up on devices that refuse: each case runs
// in a child process with its own OpenAL configuration.
#include <gtest/gtest.h>

#include <cstdlib>

#include "wave_capture.h"

using namespace qv_test;

// A 0.3 s mono tone, hard left at full gain, then hard right at half gain.
TEST(MixerChild, DISABLED_ToneOnTheSideAndAtTheGainAsked) {
	ASSERT_TRUE(qv::AudioInit());
	const std::string tone = Tone(13230, 1, 44100, 440.0, 12000.0);
	const qv::SoundRef snd = qv::LoadLPCMSound(tone.data(), tone.size(), AFF_LPCM_44KHZ_S16_Mono);
	ASSERT_NE(snd, qv::SND_Invalid);
	const qv::SourceRef left = qv::PlayStereo(snd, {1.f, qv::SR_Once, -1.f});
	ASSERT_NE(left, qv::SRC_Invalid);
	EXPECT_EQ(WaitWhilePlaying(left), qv::SS_Stopped);
	Sleep(50);
	const qv::SourceRef right = qv::PlayStereo(snd, {0.5f, qv::SR_Once, 1.f});
	EXPECT_EQ(WaitWhilePlaying(right), qv::SS_Stopped);
	Sleep(100);
	qv::AudioShutdown(); // the driver completes the file when the device closes

	const Capture c = ReadCapture(getenv("QV_TEST_CAPTURE"));
	ASSERT_EQ(c.channels, 2);
	ASSERT_EQ(c.rate, 44100);
	ASSERT_EQ(c.bits, 16);
	const auto bursts = FindBursts(c, 600);
	ASSERT_EQ(bursts.size(), 2u);
	for (const Burst &b : bursts)
		EXPECT_NEAR(double(b.length), 13230.0, 300.0); // 0.3 s
	const Burst &a = bursts[0], &b = bursts[1];
	EXPECT_NEAR(a.peak[0], 12000, 400);
	EXPECT_LT(a.peak[1], a.peak[0] / 20);
	EXPECT_LT(b.peak[0], b.peak[1] / 20);
	EXPECT_NEAR(double(b.peak[1]) / a.peak[0], 0.5, 0.03);
}

TEST(MixerDevices, ToneOnTheSideAndAtTheGainAsked) {
	WaveDriver wave;
	RunInChild("MixerChild.DISABLED_ToneOnTheSideAndAtTheGainAsked", wave.Env());
}

TEST(MixerChild, DISABLED_NoDeviceOpens) {
	AudioLog log;
	EXPECT_FALSE(qv::AudioInit());
	EXPECT_FALSE(qv::IsAudioUp());
	EXPECT_EQ(log.Count(qv::LL_Warning, "OpenAL initialization failed"), 1);
	EXPECT_EQ(qv::PlayStereo(0, {}), qv::SRC_Invalid);
	qv::AudioShutdown();
}

TEST(MixerDevices, NoDeviceOpens) {
	RunInChild("MixerChild.DISABLED_NoDeviceOpens", {{"ALSOFT_DRIVERS", "no-such-driver"}});
}

// A device that allows fewer than 64 sources: the start-up fails and leaves audio down.
TEST(MixerChild, DISABLED_SourceCreationFails) {
	AudioLog log;
	for (int attempt = 0; attempt < 2; ++attempt) {
		EXPECT_FALSE(qv::AudioInit());
		EXPECT_FALSE(qv::IsAudioUp());
	}
	EXPECT_EQ(log.CountLevel(qv::LL_Warning), 2);
	EXPECT_EQ(qv::al_mixer.device, nullptr);
	EXPECT_EQ(qv::al_mixer.context, nullptr);
}

TEST(MixerDevices, SourceCreationFailsAndLeavesAudioDown) {
	WaveDriver wave("sources = 32");
	auto env = wave.Env();
	env["ALSOFT_DRIVERS"] = "null";
	RunInChild("MixerChild.DISABLED_SourceCreationFails", env);
}
