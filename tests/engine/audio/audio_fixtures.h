// Shared pieces of the audio tests: the log captured, RIFF/WAVE files written byte by byte, OGG files made
// with oggenc, and the frames of a stream read back.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/audio_streamer.h"
#include "foundation/log.h"
#include "support/process.h"

namespace qv_test {

// Thread-safe: the mixer logs from the timer thread too.
struct AudioLog {
	struct Line {
		int level;
		std::string msg;
	};
	std::mutex lock;
	std::vector<Line> lines;

	AudioLog() {
		qv::set_log_hook(
		    [](const char *msg, int level, const char *, void *user) {
			    auto *log = static_cast<AudioLog *>(user);
			    std::lock_guard<std::mutex> hold(log->lock);
			    log->lines.push_back({level, msg ? msg : ""});
		    },
		    this);
	}
	~AudioLog() { qv::set_log_hook(nullptr, nullptr); }

	int Count(int level, const std::string &msg) {
		std::lock_guard<std::mutex> hold(lock);
		int n = 0;
		for (const auto &line : lines)
			n += line.level == level && line.msg == msg;
		return n;
	}
	int CountLevel(int level) {
		std::lock_guard<std::mutex> hold(lock);
		int n = 0;
		for (const auto &line : lines)
			n += line.level == level;
		return n;
	}
	size_t Size() {
		std::lock_guard<std::mutex> hold(lock);
		return lines.size();
	}
	std::string Last() {
		std::lock_guard<std::mutex> hold(lock);
		return lines.empty() ? "" : lines.back().msg;
	}
	void Clear() {
		std::lock_guard<std::mutex> hold(lock);
		lines.clear();
	}
};

inline void put16(std::string &s, uint16_t v) { s.append({char(v & 0xFF), char(v >> 8)}); }
inline void put32(std::string &s, uint32_t v) {
	put16(s, uint16_t(v));
	put16(s, uint16_t(v >> 16));
}

// One RIFF chunk with its pad byte when the body is odd; size_field overrides the stored size.
inline std::string Chunk(const char *id, const std::string &body, int64_t size_field = -1) {
	std::string c(id, 4);
	put32(c, size_field < 0 ? uint32_t(body.size()) : uint32_t(size_field));
	c += body;
	if (body.size() & 1)
		c += '\0';
	return c;
}

inline std::string FmtBody(uint16_t audio_format, uint16_t channels, uint32_t rate, uint16_t bits,
                           bool extension = false) {
	std::string b;
	put16(b, audio_format);
	put16(b, channels);
	put32(b, rate);
	put32(b, rate * channels * bits / 8);
	put16(b, uint16_t(channels * bits / 8));
	put16(b, bits);
	if (extension)
		put16(b, 0);
	return b;
}

inline std::string Riff(const std::string &chunks) {
	std::string r = "RIFF";
	put32(r, uint32_t(4 + chunks.size()));
	return r + "WAVE" + chunks;
}

// n bytes of a pattern that differs from one sample frame to the next.
inline std::string Pattern(size_t n) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; ++i)
		s[i] = char((i * 7 + i / 251) & 0xFF);
	return s;
}

// 16-bit PCM: a tone on every channel, the right channel at half the left's amplitude.
inline std::string Tone(size_t frames, int channels, int rate, double hz = 440.0, double amplitude = 12000.0) {
	std::string s;
	s.reserve(frames * channels * 2);
	for (size_t i = 0; i < frames; ++i)
		for (int c = 0; c < channels; ++c) {
			const double v = amplitude * (c == 1 ? 0.5 : 1.0) * std::sin(2.0 * M_PI * hz * double(i) / rate);
			put16(s, uint16_t(int16_t(v)));
		}
	return s;
}

inline std::string PcmWav(int channels, int rate, const std::string &pcm) {
	return Riff(Chunk("fmt ", FmtBody(1, uint16_t(channels), uint32_t(rate), 16)) + Chunk("data", pcm));
}

// An Ogg Vorbis file of a tone, encoded by oggenc from a WAV file written here; comments are "NAME=value".
inline std::filesystem::path MakeOgg(const std::filesystem::path &dir, const std::string &name, int channels, int rate,
                                     size_t frames, const std::vector<std::string> &comments = {}) {
	const auto wav = dir / (name + ".wav"), ogg = dir / (name + ".ogg");
	write_text(wav, PcmWav(channels, rate, Tone(frames, channels, rate)));
	std::vector<std::string> args = {"oggenc", "-Q", "-q", "2", "-o", ogg.string()};
	for (const std::string &c : comments)
		args.insert(args.end(), {"-c", c});
	args.push_back(wav.string());
	const ProcessResult r = run_process(QV_OGGENC, args);
	EXPECT_EQ(r.status, 0) << r.err;
	std::filesystem::remove(wav);
	return ogg;
}

struct StreamFrame {
	std::string bytes;
	AudioFrameFormat format;
};

// Every frame up to the first GetFrame that delivers nothing.
inline std::vector<StreamFrame> ReadFrames(const IAudioStreamer &s, AudioStreamRef ref, size_t limit = 100000) {
	std::vector<StreamFrame> frames;
	uintptr_t data = 0;
	int size = 0;
	AudioFrameFormat format{};
	while (frames.size() < limit && s.GetFrame(ref, &data, &size, &format))
		frames.push_back({std::string(reinterpret_cast<const char *>(data), size_t(size)), format});
	return frames;
}

inline std::string Joined(const std::vector<StreamFrame> &frames) {
	std::string all;
	for (const auto &f : frames)
		all += f.bytes;
	return all;
}

// Every function of the table gives its neutral answer for a reference that names no open stream.
inline void ExpectDeadReference(const IAudioStreamer &s, AudioStreamRef ref) {
	SCOPED_TRACE(ref);
	uintptr_t data = 0;
	int size = 0;
	AudioFrameFormat format{};
	EXPECT_FALSE(s.GetFrame(ref, &data, &size, &format));
	EXPECT_FALSE(s.Seek(ref, 0));
	EXPECT_EQ(s.GetDuration(ref), 0);
	EXPECT_EQ(s.GetTimeStamp(ref), 0);
	EXPECT_TRUE(s.IsEnded(ref));
	EXPECT_FALSE(s.Close(ref));
}

} // namespace qv_test
