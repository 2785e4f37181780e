// What OpenAL really mixed: its wave driver writes the mix to a file, which these read back. OpenAL reads its
// configuration once per process, so a test that captures runs in a child process (RunInChild).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mixer_fixtures.h"

namespace qv_test {

struct Capture {
	int channels = 0, rate = 0, bits = 0;
	std::vector<int16_t> samples; // interleaved
};

// The wave driver writes WAVE_FORMAT_EXTENSIBLE, which the engine's own streamer refuses.
inline Capture ReadCapture(const std::filesystem::path &path) {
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
inline std::vector<Burst> FindBursts(const Capture &c, int threshold) {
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
	std::filesystem::path capture = dir.path / "mix.wav", conf = dir.path / "alsoft.conf";
	explicit WaveDriver(const std::string &extra = "") {
		write_text(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n" +
		                     extra + "\n[wave]\nfile = " + capture.string() + "\n");
	}
	std::map<std::string, std::string> Env() const {
		return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf.string()}, {"QV_TEST_CAPTURE", capture.string()}};
	}
};

inline qv::SourceState WaitWhilePlaying(qv::SourceRef source) {
	WaitFor([&] { return qv::GetSourceState(source) != qv::SS_Playing; }, 5000);
	return qv::GetSourceState(source);
}

} // namespace qv_test
