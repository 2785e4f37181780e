// Start-up, sounds, sources and their state on OpenAL's null driver.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "foundation/assets.h"
#include "foundation/math/rotation.h"
#include "mixer_fixtures.h"

using namespace qv_test;

namespace {

// Results are read back from OpenAL as well as from the engine, so a setting the engine accepts
// but doesn't pass on makes a test fail. Sounds and sources are plain indexes, a SoundRef into
// qv::sounds and a SourceRef into al_mixer.sources, and several tests depend on the lowest free
// index being handed out first.
struct Mixer : MixerTest {
	std::string tone = Tone(4410, 1, 44100); // 0.1 s
	qv::SoundRef LoadTone() { return qv::LoadLPCMSound(tone.data(), tone.size(), AFF_LPCM_44KHZ_S16_Mono); }
	// The source index is not checked here, so callers pass a valid one. The start value of -1
	// keeps a failed query from looking like AL_FALSE or an empty queue, which both read as 0.
	static ALint SourceInt(qv::SourceRef s, ALenum what) {
		ALint v = -1;
		alGetSourcei(qv::al_mixer.sources[s], what, &v);
		return v;
	}
	// n has to match the number of floats OpenAL writes for the property: 1 for the gain, 3 for
	// position and velocity, 6 for the orientation. A smaller n would let OpenAL write past the
	// vector. A failed query leaves the -99 in place, which no test expects.
	static std::vector<float> SourceFloats(qv::SourceRef s, ALenum what, int n) {
		std::vector<float> v(size_t(n), -99.f);
		alGetSourcefv(qv::al_mixer.sources[s], what, v.data());
		return v;
	}
};

} // namespace

TEST_F(Mixer, InitTwiceThenShutdownAndInitAgain) {
	EXPECT_TRUE(qv::IsAudioUp());
	// A second start succeeds without doing anything; the fixture has already started audio at
	// this point.
	EXPECT_TRUE(qv::AudioInit());
	EXPECT_EQ(log.Size(), 0u); // nothing opened again, so no "OpenAL ready"

	// Two sounds are needed: after the restart the next load takes the slot of the first, so the
	// second reference still points at an emptied slot when it is played.
	const qv::SoundRef first = LoadTone(), second = LoadTone();
	ASSERT_NE(second, qv::SND_Invalid);
	const size_t table = qv::sounds.size();
	qv::AudioShutdown();
	EXPECT_FALSE(qv::IsAudioUp());
	ASSERT_TRUE(qv::AudioInit());
	EXPECT_EQ(log.CountLevel(qv::LL_Normal), 1); // "OpenAL ready on device ..." again
	// A shutdown empties the entries but keeps the table's length, so an old reference still
	// indexes a valid, empty entry.
	EXPECT_EQ(qv::sounds.size(), table);

	// The sounds' buffers went with the old device: a kept reference plays nothing instead of naming
	// buffers of the new one.
	EXPECT_TRUE(qv::sounds[second].empty());
	EXPECT_EQ(LoadTone(), first);
	const qv::SourceRef s = qv::PlayStereo(second, {});
	ASSERT_NE(s, qv::SRC_Invalid);
	// Playing an emptied sound still hands out a source, but with nothing in its queue, so it goes
	// to the stopped state by itself.
	EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 0);
	EXPECT_TRUE(WaitFor([&] { return qv::GetSourceState(s) == qv::SS_Stopped; }));
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(Mixer, SoundTableGrowsBySixteenAndReusesFreeSlots) {
	// Fill every slot, then one more load grows the table. The shut-down audio of an earlier test left every
	// slot free; in a new process the table starts empty and the first load makes it.
	std::vector<qv::SoundRef> loaded = {LoadTone()};
	// One load has been made, so the table has at least one block. With 16 slots the loop goes on
	// until 17 sounds are loaded: the first 16 fill slots 0 to 15, and the last one gets slot 16
	// and makes the table 32 long.
	const size_t before = qv::sounds.size();
	while (loaded.size() <= before)
		loaded.push_back(LoadTone());
	EXPECT_EQ(loaded.back(), qv::SoundRef(before));
	EXPECT_EQ(qv::sounds.size(), before + 16);
	// The growth leaves 15 more free slots, so this load takes the next one without growing the
	// table again.
	EXPECT_EQ(LoadTone(), qv::SoundRef(before + 1));

	// A stream that delivers no frame loads as a sound without buffers, whose slot stays free.
	const std::string empty = WriteWav("empty.wav", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16))));
	const qv::SoundRef none = qv::LoadWAVSoundFile(empty.c_str());
	EXPECT_EQ(none, qv::SoundRef(before + 2));
	EXPECT_TRUE(qv::sounds[none].empty());
	// A slot counts as free when its buffer list is empty, so a second load of the empty file gets
	// the same reference.
	EXPECT_EQ(qv::LoadWAVSoundFile(empty.c_str()), none);
	const qv::SourceRef s = qv::PlayStereo(none, {});
	ASSERT_NE(s, qv::SRC_Invalid);
	EXPECT_TRUE(WaitFor([&] { return qv::GetSourceState(s) == qv::SS_Stopped; }));

	qv::UnloadSound(loaded[1]);
	EXPECT_TRUE(qv::sounds[loaded[1]].empty());
	// The lowest free slot wins: slot 1 is taken before the free ones at the end of the table.
	EXPECT_EQ(LoadTone(), loaded[1]);
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(Mixer, WholeSoundLoads) {
	const std::string pcm = Pattern(100000);
	const qv::SoundRef wav = qv::LoadWAVSoundFile(WriteWav("a.wav", PcmWav(2, 44100, pcm)).c_str());
	ASSERT_NE(wav, qv::SND_Invalid);
	// The WAV streamer delivers pieces of 16,384 bytes: six of them make 98,304, and the seventh
	// buffer holds the remaining 1,696.
	EXPECT_EQ(qv::sounds[wav].size(), 7u); // one buffer per frame
	ALint bytes = 0;
	alGetBufferi(qv::sounds[wav].back(), AL_SIZE, &bytes);
	EXPECT_EQ(bytes, 1696);

	const auto ogg = MakeOgg(dir.path, "b", 1, 48000, 9600);
	const qv::SoundRef vorbis = qv::LoadOGGSoundFile(ogg.c_str());
	ASSERT_NE(vorbis, qv::SND_Invalid);
	// How many buffers a Vorbis file gives depends on the decoder's frame sizes, so the sum of
	// their sizes is checked instead: 9,600 mono samples of 2 bytes.
	ALint total = 0;
	for (ALuint b : qv::sounds[vorbis]) {
		alGetBufferi(b, AL_SIZE, &bytes);
		total += bytes;
		alGetBufferi(b, AL_FREQUENCY, &bytes);
		EXPECT_EQ(bytes, 48000);
	}
	EXPECT_EQ(total, 9600 * 2);

	// The asset variants read the mounted folders.
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	EXPECT_NE(qv::LoadWAVSoundAsset("a.wav"), qv::SND_Invalid);
	EXPECT_NE(qv::LoadOGGSoundAsset("b.ogg"), qv::SND_Invalid);
	// The file exists and is valid WAV, so the refusal comes from the Ogg streamer finding no Ogg
	// data in it.
	EXPECT_EQ(qv::LoadOGGSoundAsset("a.wav"), qv::SND_Invalid);
	qv::RemoveAssetsFolder(dir.path.c_str());
	EXPECT_EQ(qv::LoadWAVSoundFile((dir.path / "missing.wav").c_str()), qv::SND_Invalid);
	// A streamer with none of its functions set is refused before anything is called through it.
	EXPECT_EQ(qv::LoadSound(IAudioStreamer{}, "a.wav"), qv::SND_Invalid);
}

TEST_F(Mixer, FailedLoadsFreeTheirSlotAndCloseTheStream) {
	const IAudioStreamer s = ScriptedStreamer();
	ResetScript(5);
	const qv::SoundRef whole = qv::LoadSound(s, "x");
	ASSERT_NE(whole, qv::SND_Invalid);
	EXPECT_EQ(qv::sounds[whole].size(), 5u);
	EXPECT_EQ(script.opens, 1);
	// Loading reads the whole stream into buffers, so the stream is closed again before the call
	// returns.
	EXPECT_EQ(script.closes, 1);

	// A frame of size 0 after two good ones: the two buffers go, the slot is free again.
	ResetScript(5);
	script.zero_size_at = 2;
	EXPECT_EQ(qv::LoadSound(s, "x"), qv::SND_Invalid);
	// The failing path has to close the stream as well, or each bad file would use up one of the
	// streamer's slots.
	EXPECT_EQ(script.closes, 1);
	ResetScript(1);
	const qv::SoundRef next = qv::LoadSound(s, "x");
	// The first sound still holds its slot, so the next free one is the slot the failed load had
	// started to fill.
	EXPECT_EQ(next, whole + 1);
	EXPECT_EQ(qv::sounds[next].size(), 1u);

	// The first two sizes are not whole sample frames: 3 bytes are one and a half mono samples,
	// and 6 bytes are one and a half stereo frames of 4 bytes.
	struct Case {
		const char *name;
		std::string bytes;
		AudioFrameFormat format;
	} cases[] = {
	    {"3 bytes of 16-bit mono", "abc", AFF_LPCM_44KHZ_S16_Mono},
	    {"6 bytes of 16-bit stereo", "abcdef", AFF_LPCM_48KHZ_S16_Stereo},
	    {"format 0", "abcd", AudioFrameFormat(0)},
	    {"format 5", "abcd", AudioFrameFormat(5)},
	    {"no bytes", "", AFF_LPCM_44KHZ_S16_Mono},
	};
	for (const Case &c : cases)
		EXPECT_EQ(qv::LoadLPCMSound(c.bytes.data(), c.bytes.size(), c.format), qv::SND_Invalid) << c.name;
	EXPECT_EQ(qv::LoadLPCMSound(nullptr, 4, AFF_LPCM_44KHZ_S16_Mono), qv::SND_Invalid);
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(Mixer, SixtyFourSourcesThenNone) {
	// Three seconds are long enough that no source finishes, and so becomes free, while the other
	// 64 are being started.
	const std::string long_tone = Tone(44100 * 3, 1, 44100);
	const qv::SoundRef snd = qv::LoadLPCMSound(long_tone.data(), long_tone.size(), AFF_LPCM_44KHZ_S16_Mono);
	std::set<qv::SourceRef> used;
	for (int i = 0; i < 64; ++i)
		used.insert(qv::PlayStereo(snd, {}));
	EXPECT_EQ(used.size(), 64u);
	EXPECT_EQ(used.count(qv::SRC_Invalid), 0u);
	// With all sources busy, the three ways to start a sound give SRC_Invalid, and the check at
	// the end shows that they do so without a warning.
	EXPECT_EQ(qv::PlayStereo(snd, {}), qv::SRC_Invalid);
	EXPECT_EQ(qv::PlaySpatialized(snd, {}), qv::SRC_Invalid);
	EXPECT_EQ(qv::StreamWAVFileStereo(WriteWav("s.wav", PcmWav(1, 44100, long_tone)).c_str(), {}), qv::SRC_Invalid);

	// A paused source is never taken; a stopped one is.
	qv::PauseSource(5);
	// Source 5 has the lower index but is paused, so the next play has to pass over it and take 9.
	qv::StopSource(9);
	EXPECT_EQ(qv::GetSourceState(5), qv::SS_Paused);
	EXPECT_EQ(qv::PlayStereo(snd, {}), 9);
	// This stops the paused source 5 too, as the loop below checks; the next play therefore starts
	// again from index 0.
	qv::StopAllSources();
	for (int i = 0; i < 64; ++i)
		EXPECT_EQ(qv::GetSourceState(i), qv::SS_Stopped);
	EXPECT_EQ(qv::PlayStereo(snd, {}), 0);

	// Sources are free again here, so these refusals can only come from the sound reference, which
	// lies just below and just past the table.
	EXPECT_EQ(qv::PlayStereo(-1, {}), qv::SRC_Invalid);
	EXPECT_EQ(qv::PlayStereo(qv::SoundRef(qv::sounds.size()), {}), qv::SRC_Invalid);
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(Mixer, OutOfRangeSourcesAreIgnored) {
	// Valid indexes are 0 to 63, so -1 and 64 are the nearest wrong ones, and INT32_MIN is the
	// extreme.
	for (qv::SourceRef s : {-1, 64, 1000, INT32_MIN}) {
		SCOPED_TRACE(s);
		qv::SetSourceVolume(s, 0.5f);
		qv::SetSourcePanning(s, 0.5f);
		qv::SetSourceRepeat(s, qv::SR_Loop);
		qv::SetSourceTransform(s, qv::Mat4::Identity, qv::Vec3::Zero);
		qv::PauseSource(s);
		qv::StopSource(s);
		EXPECT_EQ(qv::GetSourceState(s), qv::SS_Invalid);
		EXPECT_EQ(qv::GetSourceTimecode(s), 0);
		EXPECT_EQ(qv::GetSourceDuration(s), 0);
		EXPECT_FALSE(qv::SetSourceTimecode(s, 0));
	}
	// An empty log means that nothing was reported at any level, not merely that no warning was
	// given.
	EXPECT_EQ(log.Size(), 0u);
}

TEST_F(Mixer, UnloadingAPlayingSoundReleasesItsBuffers) {
	const std::string long_tone = Tone(44100 * 2, 1, 44100);
	const qv::SoundRef snd = qv::LoadLPCMSound(long_tone.data(), long_tone.size(), AFF_LPCM_44KHZ_S16_Mono);
	const qv::SourceRef playing = qv::PlayStereo(snd, {});
	const qv::SourceRef finished = qv::PlayStereo(snd, {});
	// A stopped source can still have the sound's buffers in its queue, and OpenAL refuses to
	// delete a buffer that is queued. Unloading has to clear the queues of stopped sources as well
	// as playing ones.
	qv::StopSource(finished);
	// The names are copied because unloading empties the table entry they are read from.
	const std::vector<ALuint> buffers = qv::sounds[snd];
	qv::UnloadSound(snd);
	for (ALuint b : buffers)
		EXPECT_FALSE(alIsBuffer(b));
	EXPECT_EQ(qv::GetSourceState(playing), qv::SS_Stopped);
	EXPECT_EQ(SourceInt(playing, AL_BUFFERS_QUEUED), 0);
	// A negative reference, a sound already unloaded and an index past the table are all ignored
	// quietly.
	qv::UnloadSound(-1);
	qv::UnloadSound(snd);
	qv::UnloadSound(qv::SoundRef(qv::sounds.size()));
	EXPECT_EQ(Warnings(), 0);
}

// OpenAL refuses a negative or NaN gain and a panning without a finite position, which would leave the source
// as its previous play set it: both are held to their range, a NaN reads as 0.
TEST_F(Mixer, VolumeAndPanningOutsideTheirRangeAreHeldToIt) {
	const qv::SoundRef snd = LoadTone();
	qv::Mat4 far = qv::Mat4::Identity;
	// The position of 5 on the x axis can't come from panning. If OpenAL refused a later setting,
	// this 5 would still be there and the comparison in the table loop would fail.
	qv::SetT(far, {5.f, 0.f, 0.f});
	const qv::SourceRef a = qv::PlaySpatialized(snd, {far, 1.f, qv::SR_Once, {}});
	ASSERT_EQ(a, 0);
	EXPECT_EQ(SourceFloats(a, AL_POSITION, 3), (std::vector<float>{5.f, 0.f, 0.f}));
	qv::StopSource(a);
	const float nan = std::nanf("");
	// Panning p becomes the position (p, 0, sqrt(1 - p²)) after p is held to -1..1: 2 becomes 1
	// and gives (1, 0, 0), while NaN becomes 0 and gives (0, 0, 1). The volume has a lower limit
	// of 0 but passes 3 through unchanged.
	const struct {
		float volume, panning;
		std::vector<float> gain, position;
	} table[] = {
	    {-1.f, 2.f, {0.f}, {1.f, 0.f, 0.f}},
	    {nan, nan, {0.f}, {0.f, 0.f, 1.f}},
	    {0.5f, -7.f, {0.5f}, {-1.f, 0.f, 0.f}},
	    {3.f, -INFINITY, {3.f}, {-1.f, 0.f, 0.f}},
	};
	for (const auto &row : table) {
		SCOPED_TRACE(row.panning);
		const qv::SourceRef s = qv::PlayStereo(snd, {row.volume, qv::SR_Once, row.panning});
		ASSERT_EQ(s, a) << "the stopped source is the first free one";
		EXPECT_EQ(SourceFloats(s, AL_GAIN, 1), row.gain);
		EXPECT_EQ(SourceFloats(s, AL_POSITION, 3), row.position);
		// Stopping the source makes it the first free one again, so the next row starts on the
		// same source with this row's values still set.
		qv::StopSource(s);
	}
	// The source controls, and streams, which start through the same settings.
	const qv::SourceRef s = qv::PlayStereo(snd, {1.f, qv::SR_Loop, 0.f});
	qv::SetSourceVolume(s, -0.5f);
	EXPECT_EQ(SourceFloats(s, AL_GAIN, 1)[0], 0.f);
	qv::SetSourceVolume(s, nan);
	EXPECT_EQ(SourceFloats(s, AL_GAIN, 1)[0], 0.f);
	qv::SetSourcePanning(s, 2.f);
	EXPECT_EQ(SourceFloats(s, AL_POSITION, 3), (std::vector<float>{1.f, 0.f, 0.f}));
	qv::SetSourcePanning(s, nan);
	EXPECT_EQ(SourceFloats(s, AL_POSITION, 3), (std::vector<float>{0.f, 0.f, 1.f}));
	const std::string wav = WriteWav("tone.wav", PcmWav(1, 44100, tone));
	const qv::SourceRef stream = qv::StreamWAVFileStereo(wav.c_str(), {-2.f, qv::SR_Once, -3.f});
	ASSERT_NE(stream, qv::SRC_Invalid);
	EXPECT_EQ(SourceFloats(stream, AL_GAIN, 1)[0], 0.f);
	EXPECT_EQ(SourceFloats(stream, AL_POSITION, 3), (std::vector<float>{-1.f, 0.f, 0.f}));
	EXPECT_EQ(Warnings(), 0);
}

TEST_F(Mixer, StatesAsOpenALSeesThem) {
	const qv::SoundRef snd = LoadTone();
	const qv::SourceRef a = qv::PlayStereo(snd, {0.25f, qv::SR_Loop, 0.6f});
	// Without a distance model the position gives a direction only, so panning doesn't change the
	// loudness.
	EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_NONE);
	EXPECT_EQ(SourceFloats(a, AL_GAIN, 1)[0], 0.25f);
	EXPECT_EQ(SourceInt(a, AL_LOOPING), AL_TRUE);
	// The source sits on a unit half circle around the listener: a panning of 0.6 gives z = sqrt(1
	// - 0.36) = 0.8.
	EXPECT_EQ(SourceFloats(a, AL_POSITION, 3), (std::vector<float>{0.6f, 0.f, 0.8f}));
	EXPECT_EQ(SourceFloats(a, AL_ORIENTATION, 6), (std::vector<float>{0.f, 0.f, -1.f, 0.f, 1.f, 0.f}));
	EXPECT_EQ(SourceFloats(a, AL_VELOCITY, 3), (std::vector<float>{0.f, 0.f, 0.f}));

	qv::SetSourcePanning(a, -1.f);
	EXPECT_EQ(SourceFloats(a, AL_POSITION, 3), (std::vector<float>{-1.f, 0.f, 0.f}));
	qv::SetSourceRepeat(a, qv::SR_Once);
	EXPECT_EQ(SourceInt(a, AL_LOOPING), AL_FALSE);
	qv::SetSourceVolume(a, 0.75f);
	EXPECT_EQ(SourceFloats(a, AL_GAIN, 1)[0], 0.75f);
	EXPECT_FALSE(qv::SetSourceTimecode(a, 0)); // a loaded sound has no stream to seek

	// Spatialized: the translation as it is; the Z and Y axes with z negated.
	qv::Mat4 world(qv::RotationMat3(0.f, 1.f, 0.f));
	qv::SetT(world, {1.f, 2.f, 3.f});
	const qv::Vec3 z = qv::GetZ(world), y = qv::GetY(world);
	// OpenAL takes the orientation as six floats, the forward vector and then the up vector. For
	// the identity matrix the rule gives (0, 0, -1) and (0, 1, 0), which is the default direction
	// expected further down.
	const std::vector<float> orientation = {z.x, z.y, -z.z, y.x, y.y, -y.z};
	const qv::SourceRef b = qv::PlaySpatialized(snd, {world, 0.5f, qv::SR_Once, {4.f, 5.f, 6.f}});
	EXPECT_EQ(SourceFloats(b, AL_POSITION, 3), (std::vector<float>{1.f, 2.f, 3.f}));
	EXPECT_EQ(SourceFloats(b, AL_ORIENTATION, 6), orientation);
	EXPECT_EQ(SourceFloats(b, AL_VELOCITY, 3), (std::vector<float>{4.f, 5.f, 6.f}));
	EXPECT_EQ(SourceInt(b, AL_LOOPING), AL_FALSE);
	qv::SetSourceTransform(b, qv::Mat4::Identity, {0.f, 0.f, 1.f});
	EXPECT_EQ(SourceFloats(b, AL_POSITION, 3), (std::vector<float>{0.f, 0.f, 0.f}));
	EXPECT_EQ(SourceFloats(b, AL_ORIENTATION, 6), (std::vector<float>{0.f, 0.f, -1.f, 0.f, 1.f, 0.f}));
	EXPECT_EQ(SourceFloats(b, AL_VELOCITY, 3), (std::vector<float>{0.f, 0.f, 1.f}));

	// The listener goes through the same conversion as a source, so the orientation worked out
	// above is expected again.
	qv::SetListener(world, {7.f, 8.f, 9.f});
	// The orientation query writes six floats. Position and velocity write three, so only the
	// first half is compared for them.
	std::vector<float> v(6);
	alGetListenerfv(AL_POSITION, v.data());
	EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 3), (std::vector<float>{1.f, 2.f, 3.f}));
	alGetListenerfv(AL_ORIENTATION, v.data());
	EXPECT_EQ(v, orientation);
	alGetListenerfv(AL_VELOCITY, v.data());
	EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 3), (std::vector<float>{7.f, 8.f, 9.f}));
	EXPECT_EQ(Warnings(), 0);
}
