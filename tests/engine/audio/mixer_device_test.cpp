// What OpenAL really mixed, captured by its wave driver, and start-up on devices that refuse: each case runs
// in a child process with its own OpenAL configuration.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mixer_fixtures.h"

using namespace qv_test;
namespace fs = std::filesystem;

namespace {

struct Capture {
	int channels = 0, rate = 0, bits = 0;
	std::vector<int16_t> samples; // interleaved
};

// The wave driver writes WAVE_FORMAT_EXTENSIBLE, which the engine's own streamer refuses.
Capture ReadCapture(const fs::path &path) {
	const std::string f = read_text(path);
	Capture c;
	size_t at = 12;
	while (at + 8 <= f.size()) {
		const std::string id = f.substr(at, 4);
		uint32_t size;
		memcpy(&size, f.data() + at + 4, 4);
		const size_t body = at + 8;
		if (id == "fmt ") {
			uint16_t channels, bits;
			uint32_t rate;
			memcpy(&channels, f.data() + body + 2, 2);
			memcpy(&rate, f.data() + body + 4, 4);
			memcpy(&bits, f.data() + body + 14, 2);
			c.channels = channels;
			c.rate = int(rate);
			c.bits = bits;
		} else if (id == "data") {
			const size_t n = std::min<size_t>(size, f.size() - body) / 2;
			c.samples.resize(n);
			memcpy(c.samples.data(), f.data() + body, n * 2);
			break;
		}
		at = body + size + (size & 1);
	}
	return c;
}

struct Burst {
	size_t start = 0, length = 0; // in sample frames
	int peak[2] = {0, 0};         // per channel
};

// Runs of sample frames louder than the threshold on either channel, joined across gaps below 5 ms.
std::vector<Burst> FindBursts(const Capture &c, int threshold) {
	std::vector<Burst> bursts;
	const size_t frames = c.samples.size() / 2;
	size_t last_loud = 0;
	for (size_t i = 0; i < frames; ++i) {
		const int l = std::abs(int(c.samples[2 * i])), r = std::abs(int(c.samples[2 * i + 1]));
		if (std::max(l, r) < threshold)
			continue;
		if (bursts.empty() || i - last_loud > size_t(c.rate / 200))
			bursts.push_back({i, 0, {0, 0}});
		Burst &b = bursts.back();
		b.length = i - b.start + 1;
		b.peak[0] = std::max(b.peak[0], l);
		b.peak[1] = std::max(b.peak[1], r);
		last_loud = i;
	}
	return bursts;
}

// The captured file and the configuration that makes OpenAL write it.
struct WaveDriver {
	TempDir dir;
	fs::path capture = dir.path / "mix.wav", conf = dir.path / "alsoft.conf";
	explicit WaveDriver(const std::string &extra = "") {
		write_text(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n" +
		                     extra + "\n[wave]\nfile = " + capture.string() + "\n");
	}
	std::map<std::string, std::string> Env() const {
		return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf.string()}, {"QV_TEST_CAPTURE", capture.string()}};
	}
};

qv::SourceState WaitWhilePlaying(qv::SourceRef source) {
	WaitFor([&] { return qv::GetSourceState(source) != qv::SS_Playing; }, 5000);
	return qv::GetSourceState(source);
}

} // namespace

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
