/*
 * Builds small WAV files in memory, writes them to a temporary folder and checks how the streamer
 * reads them back. Opening walks the chunks to find the format and the data; after that, positions
 * and times are converted into each other through the format's data rate, rounding down to whole
 * sample frames. Broken files are refused, while an unsupported format gives a warning and a
 * stream without a format. File and asset streamers share one table of slots, which the fixture
 * clears after each test.
 */
#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "engine/audio/wav_streamer.h"
#include "foundation/assets.h"

using namespace qv_test;

namespace {

struct WavStreamer : ::testing::Test {
	TempDir dir;
	AudioLog log;
	const IAudioStreamer wav = qv::MakeWAVFileStreamer();
	// Numbering the files gives each Write its own path, so a file that a stream still reads from
	// isn't overwritten by the next one.
	int files = 0;

	std::string Write(const std::string &bytes) {
		const auto path = dir.path / ("f" + std::to_string(files++) + ".wav");
		write_text(path, bytes);
		return path.string();
	}
	AudioStreamRef Open(const std::string &bytes) { return wav.Open(Write(bytes).c_str()); }
	// Tests may return with streams open; the shutdown closes them, so the next test starts with
	// an empty table.
	void TearDown() override { qv::WavAudioStreamShutdown(); }
};

// The tests compare samples with substrings of this one pattern, so a frame read from the wrong
// offset shows up as different bytes.
const std::string pcm100k = Pattern(100000);

} // namespace

TEST_F(WavStreamer, FramesOfAStereoFile) {
	const AudioStreamRef ref = Open(PcmWav(2, 44100, pcm100k));
	ASSERT_NE(ref, InvalidAudioStreamRef);
	// 100,000 bytes at 176,400 bytes per second are 566,893,424.04 ns, and the fraction is
	// dropped.
	EXPECT_EQ(wav.GetDuration(ref), 566893424);
	EXPECT_EQ(wav.GetTimeStamp(ref), 0);
	EXPECT_FALSE(wav.IsEnded(ref));

	const auto frames = ReadFrames(wav, ref);
	// A full piece is 16,384 bytes, or 4,096 stereo frames. Six of them cover 98,304 bytes and
	// leave 1,696 for the last.
	ASSERT_EQ(frames.size(), 7u);
	for (size_t i = 0; i < 6; ++i)
		EXPECT_EQ(frames[i].bytes.size(), 16384u);
	EXPECT_EQ(frames[6].bytes.size(), 1696u);
	for (const auto &f : frames)
		EXPECT_EQ(f.format, AFF_LPCM_44KHZ_S16_Stereo);
	EXPECT_EQ(Joined(frames), pcm100k);
	EXPECT_TRUE(wav.IsEnded(ref));
	EXPECT_EQ(wav.GetTimeStamp(ref), 566893424);
	EXPECT_EQ(log.CountLevel(qv::LL_Warning), 0);
}

TEST_F(WavStreamer, SeekRoundsDownToSampleFramesAndRefusesBeyondTheData) {
	const AudioStreamRef ref = Open(PcmWav(2, 44100, pcm100k));
	ASSERT_NE(ref, InvalidAudioStreamRef);
	// A time is first turned into bytes at 176,400 per second and then rounded down to a multiple
	// of 4. So 22,675 ns, just under 4 bytes, stays at 0, and 22,676 ns reaches the second sample
	// frame.
	struct Case {
		int64_t t;
		bool ok;
		size_t byte; // where the next frame starts
	} cases[] = {
	    {1000000, true, 176},     // 176.4 bytes
	    {566893424, true, 99996}, // byte 99,999: one sample frame before the end
	    {0, true, 0},             //
	    {566899093, false, 0},    // byte 100,001; the position stays at 0
	    {-1, false, 0},           // a huge unsigned time
	    {INT64_MAX, false, 0},    //
	    {22675, true, 0},         // 3.99 bytes
	    {22676, true, 4},         // 4.0002 bytes
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.t);
		EXPECT_EQ(wav.Seek(ref, c.t) != 0, c.ok);
		uintptr_t data = 0;
		int size = 0;
		AudioFrameFormat format{};
		ASSERT_TRUE(wav.GetFrame(ref, &data, &size, &format));
		EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), 4), pcm100k.substr(c.byte, 4));
		// Going back to the start gives the next case a known position. A refused seek leaves the
		// stream there, which is why the refused rows expect byte 0.
		wav.Seek(ref, 0);
	}
	ASSERT_TRUE(wav.Seek(ref, 1000000));
	// The stamp tells where the stream really stands: 1 ms is 176.4 bytes, the position becomes
	// 176, and 176 / 176,400 s is 997,732 ns.
	EXPECT_EQ(wav.GetTimeStamp(ref), 997732); // 176 bytes
}

TEST_F(WavStreamer, ChunkLayouts) {
	const std::string fmt = Chunk("fmt ", FmtBody(1, 2, 48000, 16));
	const std::string data = Chunk("data", pcm100k.substr(0, 4000));
	// The layouts differ but the expected samples are the same 4,000 bytes, so a mistake in
	// stepping from chunk to chunk shows as wrong or missing data. With data before fmt, the place
	// of the data has to be remembered until the format is known.
	struct Case {
		const char *name;
		std::string file;
		AudioFrameFormat format;
		std::string samples;
	} cases[] = {
	    {"18-byte format", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16, true)) + data), AFF_LPCM_44KHZ_S16_Mono,
	     pcm100k.substr(0, 4000)},
	    {"LIST between", Riff(fmt + Chunk("LIST", "INFOISFT\x04\0\0\0qvqv") + data), AFF_LPCM_48KHZ_S16_Stereo,
	     pcm100k.substr(0, 4000)},
	    {"odd chunk and its pad byte", Riff(fmt + Chunk("junk", "abc") + data), AFF_LPCM_48KHZ_S16_Stereo,
	     pcm100k.substr(0, 4000)},
	    {"data before fmt", Riff(data + fmt), AFF_LPCM_48KHZ_S16_Stereo, pcm100k.substr(0, 4000)},
	    {"data before a chunk and fmt", Riff(data + Chunk("junk", "abc") + fmt), AFF_LPCM_48KHZ_S16_Stereo,
	     pcm100k.substr(0, 4000)},
	    // A partial sample frame at the end is dropped: 4,003 bytes are 1,000 stereo frames.
	    {"partial last sample frame", Riff(fmt + Chunk("data", pcm100k.substr(0, 4003))), AFF_LPCM_48KHZ_S16_Stereo,
	     pcm100k.substr(0, 4000)},
	    // The file ends 6,000 bytes before its data chunk does: the data ends with the file.
	    {"data chunk cut short", Riff(fmt + Chunk("data", pcm100k.substr(0, 10000))).substr(0, 12 + 24 + 8 + 4000),
	     AFF_LPCM_48KHZ_S16_Stereo, pcm100k.substr(0, 4000)},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const AudioStreamRef ref = Open(c.file);
		ASSERT_NE(ref, InvalidAudioStreamRef);
		const auto frames = ReadFrames(wav, ref);
		// This has to be an ASSERT, because the next line reads the first frame.
		ASSERT_FALSE(frames.empty());
		EXPECT_EQ(frames[0].format, c.format);
		EXPECT_EQ(Joined(frames), c.samples);
		EXPECT_TRUE(wav.IsEnded(ref));
		// At the end of the data both values come from the same number of bytes. For the cut file
		// that is the 4,000 bytes present, not the 10,000 its chunk header claims.
		EXPECT_EQ(wav.GetDuration(ref), wav.GetTimeStamp(ref));
		wav.Close(ref);
	}
	EXPECT_EQ(log.CountLevel(qv::LL_Warning), 0);
}

TEST_F(WavStreamer, HeaderOnlyFileOpensWithoutFormatOrData) {
	// The 12-byte header alone is accepted. Without a format there is no data rate to compute
	// times with, so duration and time stamp are 0 and the stream counts as ended from the start.
	const AudioStreamRef ref = Open(Riff(""));
	ASSERT_NE(ref, InvalidAudioStreamRef);
	uintptr_t data = 0;
	int size = 0;
	AudioFrameFormat format{};
	EXPECT_FALSE(wav.GetFrame(ref, &data, &size, &format));
	EXPECT_EQ(wav.GetDuration(ref), 0);
	EXPECT_EQ(wav.GetTimeStamp(ref), 0);
	EXPECT_TRUE(wav.IsEnded(ref));
}

TEST_F(WavStreamer, RefusedFiles) {
	const std::string fmt = Chunk("fmt ", FmtBody(1, 2, 44100, 16));
	// A debug text is given where the file's type is wrong; the rows with nullptr expect just the
	// refusal. Six bytes of a chunk header are refused although a file ending right after the RIFF
	// header opens. A chunk of size 0 is refused even with a valid format chunk after it.
	struct Case {
		const char *name;
		std::string file;
		const char *debug;
	} cases[] = {
	    {"not RIFF", "RIFX" + Riff(fmt).substr(4), "Not a RIFF file"},
	    {"not WAVE", Riff(fmt).replace(8, 4, "AVI "), "Not a WAVE file"},
	    {"empty", "", nullptr},
	    {"truncated RIFF header", Riff("").substr(0, 10), nullptr},
	    {"truncated chunk header", Riff("").append("fmt \x10\0", 6), nullptr},
	    {"chunk of size 0", Riff(Chunk("LIST", "") + fmt), nullptr},
	    {"truncated format chunk", Riff(fmt).substr(0, 12 + 8 + 10), nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Clearing the log for each case lets the count of 1 refer to this file alone.
		log.Clear();
		EXPECT_EQ(Open(c.file), InvalidAudioStreamRef);
		if (c.debug) {
			EXPECT_EQ(log.Count(qv::LL_Debug, c.debug), 1);
		}
		EXPECT_EQ(log.CountLevel(qv::LL_Warning), 0);
	}
	log.Clear();
	EXPECT_EQ(wav.Open((dir.path / "missing.wav").c_str()), InvalidAudioStreamRef);
	EXPECT_EQ(log.Size(), 0u);
}

TEST_F(WavStreamer, UnsupportedFormatsWarnAndGiveNoFormat) {
	// Each row breaks one property of an otherwise playable format. The last one cuts the 16-byte
	// format body to 14 bytes, so its bits per sample are missing.
	struct Case {
		std::string fmt;
		const char *warning;
	} cases[] = {
	    {FmtBody(3, 2, 44100, 32), "Ignoring non-PCM data"},
	    {FmtBody(0xFFFE, 2, 44100, 16, true), "Ignoring non-PCM data"},
	    {FmtBody(1, 6, 44100, 16), "Only mono/stereo WAV supported"},
	    {FmtBody(1, 2, 44100, 8), "Only 16 bit WAV supported"},
	    {FmtBody(1, 2, 22050, 16), "Unsupported WAV frequency 22050"},
	    {FmtBody(1, 2, 44100, 16).substr(0, 14), "Ignoring short WAV format chunk"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.warning);
		log.Clear();
		const AudioStreamRef ref = Open(Riff(Chunk("fmt ", c.fmt) + Chunk("data", pcm100k.substr(0, 1000))));
		EXPECT_EQ(log.Count(qv::LL_Warning, c.warning), 1);
		// The data was stepped over, not read as chunk headers: the walk ends at the end of the input with a
		// stream that has no format.
		ASSERT_NE(ref, InvalidAudioStreamRef);
		EXPECT_EQ(wav.GetDuration(ref), 0);
		// The loop accepts a stream that delivers nothing; frames that do come must carry format
		// 0, which LoadLPCMSound refuses as well.
		const auto frames = ReadFrames(wav, ref);
		for (const auto &f : frames)
			EXPECT_EQ(f.format, AudioFrameFormat(0));
		wav.Close(ref);
	}
}

TEST_F(WavStreamer, LongDataChunksComputeWithoutOverflow) {
	// Almost 4 GiB of data, in a sparse file: times times 8e9 exceed 64 bits.
	std::string header = Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + "data");
	put32(header, 0xFFFFFFFE);
	const std::string path = Write(header);
	// Growing the file fills it with zeros, which a file system with sparse files doesn't store,
	// so the test needs almost no disk space.
	std::filesystem::resize_file(path, header.size() + 0xFFFFFFFEull);
	const AudioStreamRef ref = wav.Open(path.c_str());
	ASSERT_NE(ref, InvalidAudioStreamRef);
	// 4,294,967,292 bytes (whole sample frames) at 1,411,200 bits per second.
	EXPECT_EQ(wav.GetDuration(ref), 24347887142857);
	// The product 3,528,000,000 * 8,000,000,000 is about 2.8e19, above the 1.8e19 that 64 unsigned
	// bits hold. The byte position is also larger than a signed 32-bit number.
	ASSERT_TRUE(wav.Seek(ref, 20000000000000)); // 20,000 s: byte 3,528,000,000
	EXPECT_EQ(wav.GetTimeStamp(ref), 20000000000000);
	EXPECT_FALSE(wav.Seek(ref, 24347887148527)); // byte 4,294,967,293
	EXPECT_TRUE(wav.Seek(ref, 24347887148526));  // byte 4,294,967,292, the end
	EXPECT_TRUE(wav.IsEnded(ref));
	// The duration was rounded down, so seeking to it doesn't reach the end: byte 4,294,967,291 is
	// rounded down further to 4,294,967,288.
	EXPECT_TRUE(wav.Seek(ref, 24347887142857)); // the duration: byte 4,294,967,291, one sample frame short
	EXPECT_FALSE(wav.IsEnded(ref));
}

TEST_F(WavStreamer, DeadReferencesGiveNeutralAnswersAndSlotsAreReused) {
	const AudioStreamRef a = Open(PcmWav(1, 44100, pcm100k.substr(0, 400)));
	const AudioStreamRef b = Open(PcmWav(1, 44100, pcm100k.substr(0, 400)));
	ASSERT_NE(a, InvalidAudioStreamRef);
	ASSERT_NE(b, a);
	EXPECT_TRUE(wav.Close(a));

	// These are a closed slot, the invalid value, the slot after the last one in use and an index
	// far past the table.
	for (AudioStreamRef ref : {a, InvalidAudioStreamRef, AudioStreamRef(b + 1), AudioStreamRef(1000)})
		ExpectDeadReference(wav, ref);

	// The asset variant shares the table and takes the closed slot.
	write_text(dir.path / "assets/tone.wav", PcmWav(2, 48000, pcm100k.substr(0, 800)));
	ASSERT_TRUE(qv::AddAssetsFolder((dir.path / "assets").c_str()));
	const IAudioStreamer assets = qv::MakeWAVAssetStreamer();
	const AudioStreamRef c = assets.Open("tone.wav");
	// The folder is removed while the stream is still open; the reads below show that an open
	// stream no longer needs it.
	qv::RemoveAssetsFolder((dir.path / "assets").c_str());
	EXPECT_EQ(c, a);
	const auto frames = ReadFrames(assets, c);
	// The 800 bytes fit into one piece of 16,384, so a single frame holds the whole file.
	ASSERT_EQ(frames.size(), 1u);
	EXPECT_EQ(frames[0].format, AFF_LPCM_48KHZ_S16_Stereo);
	EXPECT_EQ(frames[0].bytes, pcm100k.substr(0, 800));
	EXPECT_EQ(assets.Open("missing.wav"), InvalidAudioStreamRef);
}

TEST_F(WavStreamer, DamagedFilesFailCleanly) {
	const std::string good = Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("LIST", "INFOabcd") +
	                              Chunk("data", pcm100k.substr(0, 3000)));
	std::vector<std::string> damaged;
	// The samples start at byte 60: 12 bytes of RIFF header, 24 of format chunk, 16 of LIST chunk
	// and 8 of data header. Each length up to there is tried, and after that one in 97.
	for (size_t n = 0; n < good.size(); n += (n < 60 ? 1 : 97))
		damaged.push_back(good.substr(0, n));
	for (size_t i = 0; i < 60; ++i)
		for (uint8_t flip : {0x01, 0x80, 0xFF}) {
			std::string f = good;
			// The masks change the lowest bit, the highest bit or the whole byte, so the size
			// fields become slightly wrong, huge or inverted.
			f[i] = char(f[i] ^ flip);
			damaged.push_back(f);
		}
	for (const std::string &file : damaged) {
		const AudioStreamRef ref = Open(file);
		if (ref == InvalidAudioStreamRef)
			continue;
		const auto frames = ReadFrames(wav, ref);
		// A damaged size field may claim more data than there is, but the stream must not deliver
		// more than the 3,000 bytes of samples.
		EXPECT_LE(Joined(frames).size(), 3000u);
		// The data may now be shorter than 1 ms or have no format, so the result is not checked;
		// the calls just have to return.
		wav.Seek(ref, 1000000);
		wav.GetTimeStamp(ref);
		wav.GetDuration(ref);
		EXPECT_TRUE(wav.Close(ref));
	}
}
