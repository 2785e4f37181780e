/*
 * Tests the Ogg Vorbis streamer through its table of functions: opening, decoding frame by frame,
 * time stamps, seeking and closing. A stream reference is a slot in one table that the file and
 * asset streamers share, and a closed slot is taken again by a later open. The fixture shuts the
 * streamer down after each test, so tests may leave streams open. The last tests write damaged
 * files and expect either a refusal or a stream that can still be read, sought and closed.
 */
#include <gtest/gtest.h>

#include <map>

#include "audio_fixtures.h"
#include "engine/audio/ogg_streamer.h"
#include "foundation/assets.h"
#include "foundation/file.h"

using namespace qv_test;
namespace fs = std::filesystem;

namespace {

// The files are encoded once for the whole suite.
struct OggFiles {
	// The folder has to stay the first member: members are initialized in the order they are
	// declared, and the initializer of text already uses dir.path.
	TempDir dir;
	fs::path stereo44, mono48, stereo48, mono44, rate32, six_channels, text = dir.path / "text.ogg";
	OggFiles() {
		write_text(text, "not an ogg file at all, just some text");
		stereo44 = MakeOgg(dir.path, "stereo44", 2, 44100, 441000); // 10 s
		mono48 = MakeOgg(dir.path, "mono48", 1, 48000, 48001);
		stereo48 = MakeOgg(dir.path, "stereo48", 2, 48000, 96000);
		mono44 = MakeOgg(dir.path, "mono44", 1, 44100, 4410);
		rate32 = MakeOgg(dir.path, "rate32", 1, 32000, 3200);
		six_channels = MakeOgg(dir.path, "six", 6, 44100, 4410);
	}
};

// The encoded files live as long as the suite, while the streams live for one test: TearDown
// closes what a test left open and empties the stream table.
struct OggStreamer : ::testing::Test {
	static OggFiles *files;
	static void SetUpTestSuite() { files = new OggFiles; }
	static void TearDownTestSuite() { delete files; }
	void TearDown() override { qv::OGGAudioStreamShutdown(); }

	AudioLog log;
	const IAudioStreamer ogg = qv::MakeOGGFileStreamer();
	AudioStreamRef Open(const fs::path &path) { return ogg.Open(path.c_str()); }
};
OggFiles *OggStreamer::files = nullptr;

// The file provider, counting the handles it opens and closes.
std::map<uint64_t, int> open_handles;
// The handle is counted even when the open failed, so a refused file has to be closed again like
// any other to bring its count back to 0.
qv::Handle counted_open(const char *path, bool silent) {
	const qv::Handle h = qv::g_file_read_provider.open(path, silent);
	++open_handles[h.value];
	return h;
}
// A handle closed twice ends at -1 and one never closed at 1, so a count of 0 rules out both.
void counted_close(qv::Handle h) {
	--open_handles[h.value];
	qv::g_file_read_provider.close(h);
}
const qv::ReadProvider counting_provider = {counted_open, counted_close, qv::IsFile};

} // namespace

TEST_F(OggStreamer, FormatsAndRefusedRatesAndChannelCounts) {
	struct Case {
		fs::path path;
		AudioFrameFormat format;
	} cases[] = {
	    {files->stereo44, AFF_LPCM_44KHZ_S16_Stereo},
	    {files->mono44, AFF_LPCM_44KHZ_S16_Mono},
	    {files->stereo48, AFF_LPCM_48KHZ_S16_Stereo},
	    {files->mono48, AFF_LPCM_48KHZ_S16_Mono},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		const AudioStreamRef ref = Open(c.path);
		ASSERT_NE(ref, InvalidAudioStreamRef);
		uintptr_t data = 0;
		int size = 0;
		AudioFrameFormat format{};
		ASSERT_TRUE(ogg.GetFrame(ref, &data, &size, &format));
		EXPECT_EQ(format, c.format);
		// A frame holds whole sample frames, 2 bytes for mono and 4 for stereo, so no sample is
		// split between two calls.
		EXPECT_EQ(size % qv::GetSampleFrameSize(format), 0u);
		ogg.Close(ref);
	}
	EXPECT_EQ(log.CountLevel(qv::LL_Warning), 0);

	// A file that is valid Ogg but can't be played gives a warning naming the value, while a
	// missing file or one that isn't Ogg is refused without any log entry.
	EXPECT_EQ(Open(files->rate32), InvalidAudioStreamRef);
	EXPECT_EQ(log.Count(qv::LL_Warning, "Unsupported OGG sample rate 32000"), 1);
	EXPECT_EQ(Open(files->six_channels), InvalidAudioStreamRef);
	EXPECT_EQ(log.Count(qv::LL_Warning, "Unsupported OGG channel count 6"), 1);

	log.Clear();
	EXPECT_EQ(Open(files->dir.path / "missing.ogg"), InvalidAudioStreamRef);
	EXPECT_EQ(Open(files->dir.path / "stereo44.ogg.nothing"), InvalidAudioStreamRef);
	EXPECT_EQ(Open(files->text), InvalidAudioStreamRef);
	EXPECT_EQ(log.Size(), 0u);
}

TEST_F(OggStreamer, DecodesEverySampleThenEnds) {
	const AudioStreamRef ref = Open(files->stereo44);
	ASSERT_NE(ref, InvalidAudioStreamRef);
	EXPECT_EQ(ogg.GetDuration(ref), 10000000000);
	EXPECT_EQ(ogg.GetTimeStamp(ref), 0); // the decoder has its position from the first page

	size_t samples = 0;
	uintptr_t data = 0;
	int size = 0;
	AudioFrameFormat format{};
	while (ogg.GetFrame(ref, &data, &size, &format)) {
		ASSERT_GT(size, 0);
		ASSERT_EQ(size % 4, 0);
		samples += size_t(size) / 4;
		// The stamp is the position after the frame just read, rounded down to whole nanoseconds:
		// after 1,024 samples it would be 23,219,954.
		EXPECT_EQ(ogg.GetTimeStamp(ref), int64_t(samples) * 1000000000 / 44100);
		// The end is reported together with the last samples, not only after a further GetFrame
		// has failed.
		EXPECT_EQ(ogg.IsEnded(ref) != 0, samples == 441000) << samples;
	}
	EXPECT_EQ(samples, 441000u);
	EXPECT_TRUE(ogg.IsEnded(ref));
	EXPECT_FALSE(ogg.GetFrame(ref, &data, &size, &format));
	EXPECT_EQ(log.CountLevel(qv::LL_Warning), 0);
}

TEST_F(OggStreamer, DurationInSinglePrecision) {
	const AudioStreamRef ref = Open(files->mono48);
	ASSERT_NE(ref, InvalidAudioStreamRef);
	// The duration passes through a float. Near 1,000,000,000 neighbouring float values lie 64
	// apart, and the closest one to the exact result is 15,625,326 * 64 = 1,000,020,864.
	EXPECT_EQ(ogg.GetDuration(ref), 1000020864); // 48,001 / 48,000 s is 1,000,020,833 ns exactly
}

TEST_F(OggStreamer, SeekReplaysAndRefusesOutsideTheStream) {
	const AudioStreamRef ref = Open(files->stereo48);
	ASSERT_NE(ref, InvalidAudioStreamRef);
	const auto first = ReadFrames(ogg, ref);
	ASSERT_FALSE(first.empty());
	ASSERT_TRUE(ogg.IsEnded(ref));

	// Back to 0 after the end: the same samples again (the mixer's repeat relies on it).
	ASSERT_TRUE(ogg.Seek(ref, 0));
	EXPECT_FALSE(ogg.IsEnded(ref));
	const std::string all = Joined(first);
	// The strings are compared inside EXPECT_TRUE so that a mismatch doesn't print the whole audio
	// data.
	EXPECT_TRUE(Joined(ReadFrames(ogg, ref)) == all);

	// To sample 48,000: frames are whole, so the decoder goes on after the frame that holds it, and its time
	// stamp says where.
	ASSERT_TRUE(ogg.Seek(ref, 1000000000));
	const int64_t t = ogg.GetTimeStamp(ref);
	EXPECT_GE(t, 1000000000);
	// The decoder may stop up to one frame later than asked. The limit allows 2,048 samples, about
	// 42.7 ms at 48 kHz.
	EXPECT_LT(t, 1000000000 + 2048 * 1000000000LL / 48000);
	// Adding 999,999,999 before dividing rounds up and so undoes the rounding of the stamp. Sample
	// 48,001 has the stamp 1,000,020,833; times 48,000 that is 48,000,999,984,000, which plain
	// division would turn into sample 48,000.
	const size_t sample = size_t((t * 48000 + 999999999) / 1000000000); // the stamp was rounded down
	EXPECT_TRUE(Joined(ReadFrames(ogg, ref)) == all.substr(sample * 4));

	ASSERT_TRUE(ogg.Seek(ref, 500000000));
	const int64_t kept = ogg.GetTimeStamp(ref);
	// The stream is 2 s long, so 2.001 s is just past it. 90,000 s would be sample 4,320,000,000,
	// which no longer fits in 32 bits and must not wrap round to a smaller sample number.
	for (int64_t t : {int64_t(-1), int64_t(2001000000), int64_t(-1000000000), INT64_MAX, int64_t(90000000000000)}) {
		SCOPED_TRACE(t);
		EXPECT_FALSE(ogg.Seek(ref, t));
		EXPECT_EQ(ogg.GetTimeStamp(ref), kept); // the position stays
	}
	uintptr_t data = 0;
	int size = 0;
	AudioFrameFormat format{};
	// A refused seek leaves the stream usable, so the next frame can still be read.
	EXPECT_TRUE(ogg.GetFrame(ref, &data, &size, &format));
	EXPECT_EQ(log.CountLevel(qv::LL_Warning), 0);
}

TEST_F(OggStreamer, HandlesAreClosedExactlyOnceAndSlotsReused) {
	open_handles.clear();
	// The streams are opened directly instead of through the fixture's streamer, so that the
	// counting provider is used. The map is shared by the whole file and is therefore cleared
	// first.
	const AudioStreamRef a = qv::OGGAudioStreamOpen(&counting_provider, &qv::g_file_reader, files->mono44.c_str());
	const AudioStreamRef b = qv::OGGAudioStreamOpen(&counting_provider, &qv::g_file_reader, files->stereo44.c_str());
	ASSERT_NE(a, InvalidAudioStreamRef);
	ASSERT_NE(b, InvalidAudioStreamRef);
	// Refused opens: missing, not Ogg, unsupported rate.
	for (const fs::path &p : {files->dir.path / "missing.ogg", files->text, files->rate32})
		EXPECT_EQ(qv::OGGAudioStreamOpen(&counting_provider, &qv::g_file_reader, p.c_str()), InvalidAudioStreamRef);
	EXPECT_TRUE(ogg.Close(a));
	// The second close finds the slot empty and fails, without closing the file handle again.
	EXPECT_FALSE(ogg.Close(a));

	// The asset variant takes the closed slot.
	write_text(files->dir.path / "assets/music/a.ogg", qv_test::read_text(files->mono48));
	ASSERT_TRUE(qv::AddAssetsFolder((files->dir.path / "assets").c_str()));
	const IAudioStreamer assets = qv::MakeOGGAssetStreamer();
	const AudioStreamRef c = assets.Open("music/a.ogg");
	// Stream b is still open in its own slot, so the only slot free below the end of the table is
	// the one a had.
	EXPECT_EQ(c, a);
	size_t samples = 0;
	for (const auto &f : ReadFrames(assets, c))
		samples += f.bytes.size() / 2;
	EXPECT_EQ(samples, 48001u);
	EXPECT_EQ(assets.Open("music/none.ogg"), InvalidAudioStreamRef);
	qv::RemoveAssetsFolder((files->dir.path / "assets").c_str());

	// Stream b is still open here, so its handle is closed by the shutdown and not by a call to
	// Close.
	qv::OGGAudioStreamShutdown();
	EXPECT_TRUE(qv::g_streams.empty());
	for (const auto &[handle, count] : open_handles)
		EXPECT_EQ(count, 0) << handle;
	// Five opens went through the counting provider: a, b and the three refused files. Five
	// different keys show that each was counted under its own handle, the missing file included.
	EXPECT_EQ(open_handles.size(), 5u);
}

TEST_F(OggStreamer, DeadReferencesGiveNeutralAnswers) {
	const AudioStreamRef a = Open(files->mono44);
	ASSERT_NE(a, InvalidAudioStreamRef);
	ogg.Close(a);
	// These are a closed slot, the invalid value, the slot after the only one used in this test,
	// and an index far past the table.
	for (AudioStreamRef ref : {a, InvalidAudioStreamRef, AudioStreamRef(a + 1), AudioStreamRef(5000)})
		ExpectDeadReference(ogg, ref);
}

// The decoder trusts the lengths in the comment header: damaged ones would make it write past its allocations
// or free pointers it never set. They are refused before it reads them.
TEST_F(OggStreamer, DamagedCommentHeadersAreRefused) {
	const std::string good =
	    qv_test::read_text(MakeOgg(files->dir.path, "commented", 1, 44100, 4410, {"TITLE=tone", "ARTIST=qv"}));
	const size_t packet = good.find("\x03vorbis");
	ASSERT_NE(packet, std::string::npos);
	// The lengths sit at arbitrary byte offsets, so they are copied out with memcpy rather than
	// read through a pointer.
	auto field = [&](size_t at) {
		uint32_t v;
		memcpy(&v, good.data() + at, 4);
		return v;
	};
	// The packet starts with 7 bytes of type and name, then the vendor's length in 4 bytes, then
	// the vendor text. The number of comments therefore follows at 7 + 4 + the vendor's length.
	const size_t count_at = packet + 11 + field(packet + 7);
	// The file was made with two comments, so reading 2 here proves the offset before the cases
	// below write to it.
	ASSERT_EQ(field(count_at), 2u);
	// The count 0x20000001 is picked for its product: times 8 bytes per pointer it is 0x100000008,
	// of which 32 bits keep just 8, far too little room for the list.
	struct Case {
		const char *name;
		size_t at;
		uint32_t value;
	} cases[] = {
	    {"vendor beyond the packet", packet + 7, 100000},
	    {"vendor of -1 bytes", packet + 7, 0xFFFFFFFF},
	    {"one comment more than the packet holds", count_at, 3},
	    {"a count whose pointer list overflows", count_at, 0x20000001},
	    {"a comment beyond the packet", count_at + 4, 100000},
	};
	const fs::path path = files->dir.path / "comments.ogg";
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string f = good;
		memcpy(f.data() + c.at, &c.value, 4);
		write_text(path, f);
		EXPECT_EQ(Open(path), InvalidAudioStreamRef);
	}
	EXPECT_EQ(log.Size(), 0u);

	// One comment long enough that the header runs over several pages.
	const fs::path long_comments =
	    MakeOgg(files->dir.path, "long", 2, 44100, 4410, {"TITLE=tone", "NOTE=" + std::string(70000, 'x')});
	const AudioStreamRef ref = Open(long_comments);
	ASSERT_NE(ref, InvalidAudioStreamRef);
	// The check of the comment lengths must not refuse valid long headers. An Ogg page holds at
	// most 65,025 bytes of data, so the 70,000-byte comment needs more than one.
	EXPECT_EQ(ogg.GetDuration(ref), 100000000);
}

TEST_F(OggStreamer, DamagedFilesFailCleanly) {
	const std::string good = qv_test::read_text(files->mono44);
	std::vector<std::string> damaged;
	// The steps grow with the offset: lengths 0 to 8 are each tried, then 10, 12 and so on, so the
	// headers at the start are cut more finely than the audio data.
	for (size_t n = 0; n < good.size(); n += 1 + n / 8)
		damaged.push_back(good.substr(0, n));
	for (size_t i = 0; i < good.size(); i += 1 + i / 4)
		for (uint8_t flip : {0x01, 0x80}) {
			// Each variant differs from the good file in a single bit, either the lowest or the
			// highest of the chosen byte.
			std::string f = good;
			f[i] = char(f[i] ^ flip);
			damaged.push_back(f);
		}
	const fs::path path = files->dir.path / "damaged.ogg";
	for (const std::string &file : damaged) {
		write_text(path, file);
		const AudioStreamRef ref = Open(path);
		// Either outcome is fine for a damaged file. One that does open has to get through
		// reading, seeking and reading again, and its close has to succeed.
		if (ref == InvalidAudioStreamRef)
			continue;
		ReadFrames(ogg, ref, 1000);
		ogg.Seek(ref, 50000000);
		ReadFrames(ogg, ref, 1000);
		ogg.GetDuration(ref);
		EXPECT_TRUE(ogg.Close(ref));
	}
}
