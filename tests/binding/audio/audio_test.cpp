// The audio functions and the two source-state records as scripts use them: records, argument checks, sounds from
// files, assets and memory addresses, plays, streams and source control on OpenAL's null driver; what reaches
// the mix through the wave driver, in a child process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/bind_Lua.h"
#include "foundation/assets.h"
#include "lua_harness.h"
#include "wave_capture.h"

using namespace qv_test;

namespace {

// Each test drives the engine through Lua chunks. SetUp opens the module as qv and starts audio, a
// chunk runs as a string, and its results come back as one text joined by commas, or as a text
// beginning with "error: ". Globals a chunk sets, such as snd or s, stay in the state for later
// chunks of the same test. Sounds and sources are plain slot numbers handed out from 0, so the
// expected numbers depend on what the test loaded and played before.
struct ScriptAudio : ::testing::Test {
	LuaState lua;
	TempDir dir;
	// The last argument 0 keeps a driver already chosen in the environment. The variable has to be
	// set before AudioInit, because OpenAL Soft reads it when it starts.
	static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
	void SetUp() override {
		lua.open("qv", luaopen_quorvel);
		// A failed ASSERT here skips the test body, but TearDown still runs, so AudioShutdown is
		// then called without a successful start.
		ASSERT_EQ(lua.run("return qv.AudioInit()"), "true");
	}
	void TearDown() override { EXPECT_EQ(lua.run("qv.AudioShutdown()"), ""); }

	// Runs chunk until it gives expected, for at most timeout_ms.
	bool Reaches(const std::string &chunk, const std::string &expected, int timeout_ms = 3000) {
		// The chunk runs again at each check, so it should only ask for state and start nothing.
		// An error text is simply unequal to expected, so a misspelt chunk shows up as a timeout
		// and not as its own message.
		return WaitFor([&] { return lua.run(chunk) == expected; }, timeout_ms);
	}
	// The cases run in order in one state, so a case may use the globals and slots that an earlier
	// one left. A mismatch prints its chunk and the remaining cases still run.
	void Expect(const std::vector<Case> &cases) {
		for (const Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
	// Gives the full path, which the file functions need. The asset test ignores the result and
	// uses the bare name, looked up in the mounted folder.
	std::string WriteFile(const std::string &name, const std::string &bytes) {
		write_text(dir.path / name, bytes);
		return (dir.path / name).string();
	}
};

// 0.1 s of a mono tone.
const std::string tone = Tone(4410, 1, 44100);

} // namespace

// The member is read as s['repeat'] because repeat is a Lua keyword. Volume and panning come back
// as floats and the repeat mode as an integer, so a panning given as -1 reads -1.0.
TEST_F(ScriptAudio, SourceStatesAreRecordsWithTheirDefaults) {
	// Writes check the type but not the range: repeat takes 7 and refuses 1.5. Writing an unknown
	// member raises nothing and stores nothing, so it reads nil. Two records with the same values
	// are unequal, as s == s holds but a second default record differs. The table from
	// __debugger_extand lists the member names in its array part and the values under those names;
	// mtx and vel are listed, yet their values are nil.
	Expect({
	    {"local s = qv.StereoSourceState() return s.volume, s['repeat'], s.panning", "1.0, 0, 0.0"},
	    {"local s = qv.StereoSourceState(0.5) return s.volume, s['repeat'], s.panning", "0.5, 0, 0.0"},
	    {"local s = qv.StereoSourceState(0.5, qv.SR_Loop, -1) return s.volume, s['repeat'], s.panning", "0.5, 1, -1.0"},
	    {"qv.StereoSourceState(1, 0, 0, 0)", "error: incorrect number of arguments to StereoSourceState constructor"},
	    {"qv.StereoSourceState(1, 0.5)",
	     "error: incorrect type for argument 2 to StereoSourceState constructor, expected SourceRepeat repeat"},
	    {"local s = qv.SpatializedSourceState() local v = s.vel"
	     " return s.mtx == qv.Mat4.Identity, s.volume, s['repeat'], v.x, v.y, v.z",
	     "true, 1.0, 0, 0.0, 0.0, 0.0"},
	    {"qv.SpatializedSourceState(qv.Mat4(), 1, 0, qv.Vec3(), 1)",
	     "error: incorrect number of arguments to SpatializedSourceState constructor"},
	    {"qv.SpatializedSourceState(qv.Vec3())",
	     "error: incorrect type for argument 1 to SpatializedSourceState constructor, expected Mat4 mtx"},
	    // The constructor copies the matrix and the vector.
	    {"local m, v = qv.TranslationMat4(qv.Vec3(1, 2, 3)), qv.Vec3(4, 5, 6) local s = qv.SpatializedSourceState(m, 0.5, 0, v)"
	     " qv.SetT(m, qv.Vec3(9, 9, 9)) v.x = 9 local t = qv.GetT(s.mtx) return t.x, t.z, s.volume, s['repeat'], s.vel.x",
	     "1.0, 3.0, 0.5, 0, 4.0"},
	    // Reading mtx or vel gives a box into the record; writing copies in.
	    {"local s = qv.SpatializedSourceState() local m = s.mtx s.mtx = qv.TranslationMat4(qv.Vec3(4, 5, 6))"
	     " return qv.GetT(m).x",
	     "4.0"},
	    {"local s = qv.SpatializedSourceState() qv.SetT(s.mtx, qv.Vec3(7, 0, 0)) return qv.GetT(s.mtx).x", "7.0"},
	    {"local s = qv.SpatializedSourceState() local v = s.vel s.vel = qv.Vec3(1, 2, 3) v.z = 9 return s.vel.y, s.vel.z",
	     "2.0, 9.0"},
	    {"local v = qv.SpatializedSourceState().vel collectgarbage() collectgarbage() v.x = 1 return v.x", "1.0"},
	    {"local s = qv.StereoSourceState() s['repeat'] = 7 s.nothing = 1 return s['repeat'], s.nothing", "7, nil"},
	    {"qv.StereoSourceState()['repeat'] = 1.5",
	     "error: incorrect type for argument 1 to set member repeat of StereoSourceState, expected SourceRepeat repeat"},
	    {"qv.StereoSourceState().volume = 'loud'",
	     "error: incorrect type for argument 1 to set member volume of StereoSourceState, expected float volume"},
	    {"qv.SpatializedSourceState().mtx = qv.Mat3()",
	     "error: incorrect type for argument 1 to set member mtx of SpatializedSourceState, expected Mat4 mtx"},
	    {"qv.SpatializedSourceState().vel = qv.Vec4()",
	     "error: incorrect type for argument 1 to set member vel of SpatializedSourceState, expected Vec3 vel"},
	    {"local s = qv.StereoSourceState() return s == s, s == qv.StereoSourceState()", "true, false"},
	    {"local s = qv.StereoSourceState(0.5, 1, -1) local d = getmetatable(s).__debugger_extand(s)"
	     " return #d, d[1], d[2], d[3], d.volume, d['repeat'], d.panning",
	     "3, volume, repeat, panning, 0.5, 1, -1.0"},
	    {"local s = qv.SpatializedSourceState() local d = getmetatable(s).__debugger_extand(s)"
	     " return #d, d[1], d[4], d.mtx, d.vel, d.volume, d['repeat']",
	     "4, mtx, vel, nil, nil, 1.0, 0"},
	});
}

// Two kinds of failure are told apart. A wrong argument count or type raises a Lua error, while
// well-typed arguments the engine can't use, such as an index out of range or a missing file, give
// -1, false, 0 or state 4, and the setters return nothing.
TEST_F(ScriptAudio, CallsAreCheckedFirstAndEngineFailuresComeBackAsValues) {
	// Integer parameters refuse floats even when they are whole, so 4.0 is no size_t and 1.0 no
	// int64_t. A path parameter takes the number 5, since Lua turns numbers into strings, and the
	// load then fails with -1 for want of such a file; a table is refused by type. Source 64
	// answers just as source -1 does. AudioInit gives true again while audio is already running.
	Expect({
	    {"return qv.SND_Invalid, qv.SRC_Invalid, qv.InvalidAudioStreamRef", "-1, -1, -1"},
	    {"return qv.PlayStereo(qv.SND_Invalid, qv.StereoSourceState())", "-1"},
	    {"return qv.PlaySpatialized(1000, qv.SpatializedSourceState())", "-1"},
	    {"return qv.PlayStereo(0, qv.SpatializedSourceState())",
	     "error: incorrect type for argument 2 to function PlayStereo, expected StereoSourceState state"},
	    {"return qv.PlayStereo(0.5, qv.StereoSourceState())",
	     "error: incorrect type for argument 1 to function PlayStereo, expected int snd"},
	    {"return qv.PlayStereo(0)", "error: incorrect number of arguments to function PlayStereo"},
	    {"return qv.GetSourceState(64), qv.GetSourceState(-1), qv.GetSourceDuration(-1), qv.GetSourceTimecode(99),"
	     " qv.SetSourceTimecode(64, 0)",
	     "4, 4, 0, 0, false"},
	    {"qv.SetSourceVolume(-1, 1) qv.SetSourcePanning(64, 0) qv.SetSourceRepeat(100, 1)"
	     " qv.SetSourceTransform(-1, qv.Mat4(), qv.Vec3()) qv.PauseSource(64) qv.StopSource(-1) qv.UnloadSound(-1)"
	     " qv.UnloadSound(1000) qv.SetListener(qv.Mat4.Identity, qv.Vec3())",
	     ""},
	    {"qv.SetSourceRepeat(0, 1.5)", "error: incorrect type for argument 2 to function SetSourceRepeat, expected SourceRepeat repeat"},
	    {"qv.SetSourceTimecode(0, 1.0)", "error: incorrect type for argument 2 to function SetSourceTimecode, expected int64_t t"},
	    {"qv.SetSourceVolume(0)", "error: incorrect number of arguments to function SetSourceVolume"},
	    {"qv.SetSourcePanning(0, 'left')", "error: incorrect type for argument 2 to function SetSourcePanning, expected float panning"},
	    {"qv.SetSourceTransform(0, qv.Mat4())", "error: incorrect number of arguments to function SetSourceTransform"},
	    {"qv.SetListener(qv.Mat4(), qv.Vec4())", "error: incorrect type for argument 2 to function SetListener, expected Vec3 velocity"},
	    {"qv.LoadLPCMSound(0, 4, 1.0)", "error: incorrect type for argument 3 to function LoadLPCMSound, expected AudioFrameFormat format"},
	    {"qv.LoadLPCMSound('16', 4, 1)", "error: incorrect type for argument 1 to function LoadLPCMSound, expected intptr_t ptr"},
	    {"qv.LoadLPCMSound(16, 4.0, 1)", "error: incorrect type for argument 2 to function LoadLPCMSound, expected size_t size"},
	    {"return qv.LoadWAVSoundFile({})", "error: incorrect type for argument 1 to function LoadWAVSoundFile, expected const_char_ptr path"},
	    {"return qv.LoadWAVSoundFile(5), qv.LoadOGGSoundFile('missing.ogg'), qv.LoadWAVSoundAsset('missing.wav'),"
	     " qv.LoadOGGSoundAsset('missing.ogg')",
	     "-1, -1, -1, -1"},
	    {"return qv.StreamWAVFileStereo('missing.wav', qv.StereoSourceState()),"
	     " qv.StreamOGGAssetSpatialized('missing.ogg', qv.SpatializedSourceState())",
	     "-1, -1"},
	    // No tracker-module plug-in is installed here.
	    {"return qv.StreamModuleFileStereo('song.xm', qv.StereoSourceState()),"
	     " qv.StreamModuleFileSpatialized('song.xm', qv.SpatializedSourceState())",
	     "-1, -1"},
	    {"return qv.AudioInit()", "true"},
	    {"qv.StopAllSources(1)", "error: incorrect number of arguments to function StopAllSources"},
	    {"qv.AudioShutdown(nil)", "error: incorrect number of arguments to function AudioShutdown"},
	});
}

// LoadLPCMSound takes a bare address as an integer, so these cases cover what it does with
// addresses that can't be read as well as with good ones. Refused loads take no slot, which keeps
// the expected slot numbers in step.
TEST_F(ScriptAudio, RawSamplesComeFromTheAddressAScriptGives) {
	const int16_t samples[2] = {12000, -12000};
	lua.set_address("samples", samples);
	EXPECT_EQ(lua.run("snd = qv.LoadLPCMSound(samples, 4, qv.AFF_LPCM_44KHZ_S16_Mono) return snd"), "0");
	ALint size = 0;
	// Asks OpenAL itself for the size of the first buffer of sound 0: two 16-bit samples make 4
	// bytes, so the whole range has arrived.
	alGetBufferi(qv::sounds.at(0).at(0), AL_SIZE, &size);
	EXPECT_EQ(size, 4);
	EXPECT_EQ(lua.run("s = qv.PlayStereo(snd, qv.StereoSourceState()) return s"), "0");
	// Two samples at 44.1 kHz last about 0.05 ms, but the end is still noticed only some time
	// later, hence the polling.
	EXPECT_TRUE(Reaches("return qv.GetSourceState(s)", "3"));

	// A copy larger than one piece of the read.
	const std::vector<int16_t> long_tone(1500000, 100);
	// 1,500,000 samples of 2 bytes are the 3,000,000 bytes passed below, which is a whole number
	// of 4-byte stereo frames. The vector has to stay alive until the load returns, because the
	// script holds nothing but its address.
	lua.set_address("long_tone", long_tone.data());
	EXPECT_EQ(lua.run("return qv.LoadLPCMSound(long_tone, 3000000, qv.AFF_LPCM_48KHZ_S16_Stereo)"), "1");

	// Readable memory whose last page is not: a range reaching into it is refused, never read.
	const long page = sysconf(_SC_PAGESIZE);
	// Two adjacent pages are mapped so that the address right after the first one is certain to
	// belong to the second, which is sealed next.
	auto *pages = static_cast<char *>(mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(pages, MAP_FAILED);
	// A plain read of a PROT_NONE page would kill the process with a signal, so the test reaching
	// its end shows that the refused ranges were not simply dereferenced.
	ASSERT_EQ(mprotect(pages + page, size_t(page), PROT_NONE), 0);
	// The address lies 2 bytes before the sealed page: a load of 2 bytes just fits, and one of 4
	// bytes reaches 2 bytes into it.
	lua.set_address("edge", pages + page - 2);
	lua.set_address("sealed", pages + page);
	// Slots 0 and 1 are taken, so the first good load gives 2 and, after the refusals, the next
	// gives 3. Three bytes are no whole number of 2-byte mono frames, and 2 bytes are half a
	// stereo frame. Formats 0 and 5 are refused, but 4294967297 is 2^32 + 1, whose low 32 bits are
	// 1, and it loads. The size 2147483648 is one more than a signed 32-bit integer holds.
	Expect({
	    {"return qv.LoadLPCMSound(edge, 2, qv.AFF_LPCM_44KHZ_S16_Mono)", "2"},
	    {"return qv.LoadLPCMSound(edge, 4, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    {"return qv.LoadLPCMSound(sealed, 2, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    {"return qv.LoadLPCMSound(16, 4, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    {"return qv.LoadLPCMSound(-8, 4, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    {"return qv.LoadLPCMSound(0, 4, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    // The format and size are judged before anything is read.
	    {"return qv.LoadLPCMSound(samples, 3, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    {"return qv.LoadLPCMSound(samples, 2, qv.AFF_LPCM_48KHZ_S16_Stereo)", "-1"},
	    {"return qv.LoadLPCMSound(samples, 4, 0), qv.LoadLPCMSound(samples, 4, 5), qv.LoadLPCMSound(samples, 4, 4294967297)",
	     "-1, -1, 3"},
	    {"return qv.LoadLPCMSound(samples, 0, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    {"return qv.LoadLPCMSound(samples, -2, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	    {"return qv.LoadLPCMSound(samples, 2147483648, qv.AFF_LPCM_44KHZ_S16_Mono)", "-1"},
	});
	// The globals edge and sealed keep their addresses after this, so no later chunk may load from
	// them.
	munmap(pages, size_t(2 * page));
}

// The tone lasts 0.1 s, and the waits below are chosen against that length. A source that has
// finished or been stopped reads state 3 and is handed out again, which is why the plays keep
// getting source 0.
TEST_F(ScriptAudio, LoadedSoundsPlayLoopPauseAndStop) {
	lua.set("wav", WriteFile("tone.wav", PcmWav(1, 44100, tone)));
	// A source playing a loaded sound has duration 0 and refuses to seek, even to 0. Only a stream
	// gives a duration and takes a new position.
	EXPECT_EQ(lua.run("snd = qv.LoadWAVSoundFile(wav) s = qv.PlayStereo(snd, qv.StereoSourceState())"
	                  " return snd, s, qv.GetSourceState(s) == qv.SS_Playing, qv.GetSourceDuration(s), qv.SetSourceTimecode(s, 0)"),
	          "0, 0, true, 0, false");
	EXPECT_TRUE(Reaches("return qv.GetSourceState(s)", "3"));

	EXPECT_EQ(lua.run("l = qv.PlaySpatialized(snd, qv.SpatializedSourceState(qv.Mat4.Identity, 1, qv.SR_Loop)) return l"), "0");
	// 300 ms is three times the length of the tone, so a source that did not loop would have ended
	// by the next check.
	Sleep(300);
	EXPECT_EQ(lua.run("return qv.GetSourceState(l) == qv.SS_Playing"), "true");
	// Switching a looping source to SR_Once while it plays lets it run to the end and stop, with
	// no call to StopSource.
	EXPECT_EQ(lua.run("qv.SetSourceRepeat(l, qv.SR_Once)"), "");
	EXPECT_TRUE(Reaches("return qv.GetSourceState(l)", "3"));

	// p loops and is paused at once, while q runs beside it and so takes source 1. A paused source
	// keeps its slot.
	EXPECT_EQ(lua.run("p = qv.PlayStereo(snd, qv.StereoSourceState(1, qv.SR_Loop)) q = qv.PlayStereo(snd, qv.StereoSourceState())"
	                  " qv.PauseSource(p) return p, q, qv.GetSourceState(p)"),
	          "0, 1, 2");
	// Twice the length of the tone: q is over by now, and p must still read 2, neither resumed nor
	// ended.
	Sleep(200);
	EXPECT_EQ(lua.run("return qv.GetSourceState(p)"), "2");
	// Stopping frees source 0 for the play in the same chunk. That play is left looping, so that
	// the unload has a sounding source to stop.
	EXPECT_EQ(lua.run("qv.StopSource(p) return qv.GetSourceState(p), qv.PlayStereo(snd, qv.StereoSourceState(1, qv.SR_Loop))"), "3, 0");

	// Unloading stops the sources still playing the sound; the emptied slot plays nothing.
	EXPECT_EQ(lua.run("qv.UnloadSound(snd) return qv.GetSourceState(0)"), "3");
	// An emptied slot is still a valid sound number, unlike 1000 or SND_Invalid: the play gets a
	// source rather than -1, and the source ends by itself.
	EXPECT_EQ(lua.run("e = qv.PlayStereo(snd, qv.StereoSourceState()) return e >= 0"), "true");
	EXPECT_TRUE(Reaches("return qv.GetSourceState(e)", "3"));
	// The next load takes the emptied slot 0 again, so a number a script kept from before the
	// unload now means the new sound.
	EXPECT_EQ(lua.run("return qv.LoadWAVSoundFile(wav)"), "0");
	// The looping plays would never end by themselves, so source 0 can be handed out again only
	// because StopAllSources ended the loop on it.
	EXPECT_EQ(lua.run("for i = 1, 5 do qv.PlayStereo(0, qv.StereoSourceState(1, qv.SR_Loop)) end qv.StopAllSources()"
	                  " return qv.PlayStereo(0, qv.StereoSourceState())"),
	          "0");
}

// Durations and positions are in nanoseconds. A stream is fed by refills that run beside the
// script, so state changes are polled for, and fixed waits are used only to show that something
// does not change.
TEST_F(ScriptAudio, StreamsReportTheirDurationSeekAndStop) {
	lua.set("ogg", MakeOgg(dir.path, "music", 2, 44100, 176400).string()); // 4 s
	// 176400 frames at 44100 Hz are 4 s, given as 4000000000. The value is an integer too large
	// for 32 bits.
	EXPECT_EQ(lua.run("s = qv.StreamOGGFileStereo(ogg, qv.StereoSourceState()) return s, qv.GetSourceDuration(s)"),
	          "0, 4000000000");
	// The source starts playing only once its first buffers are queued, so the seek waits for
	// state 1.
	EXPECT_TRUE(Reaches("return qv.GetSourceState(s)", "1"));
	// Seeks to 3 s of 4 s, which leaves 1 s to play. The check below allows 1.5 s, half of what
	// the stream would need to reach 3 s by playing on.
	EXPECT_EQ(lua.run("return qv.SetSourceTimecode(s, 3000000000)"), "true");
	// Buffers queued before the seek play out first; then the position runs on from the new one, long before
	// the stream would have got there.
	EXPECT_TRUE(Reaches("local t = qv.GetSourceTimecode(s) return t >= 3000000000 and t <= 4000000000", "true", 1500));
	// The source runs dry first; the next refill closes the stream and frees the source.
	EXPECT_TRUE(Reaches("return qv.GetSourceState(s), qv.GetSourceDuration(s)", "3, 0"));
	// After the stream has closed, the duration is back to 0, but the position stays at the end it
	// reached.
	EXPECT_EQ(lua.run("return qv.GetSourceTimecode(s)"), "4000000000");

	// A paused stream stays paused across refills.
	lua.set("wav", WriteFile("tone.wav", PcmWav(1, 44100, Tone(44100, 1, 44100))));
	// The first stream has freed source 0, so this one gets it. The file holds 44100 mono frames,
	// which is 1 s.
	EXPECT_EQ(lua.run("w = qv.StreamWAVFileSpatialized(wav, qv.SpatializedSourceState()) return w"), "0");
	EXPECT_TRUE(Reaches("return qv.GetSourceState(w)", "1"));
	EXPECT_EQ(lua.run("qv.PauseSource(w) return qv.GetSourceState(w)"), "2");
	// Gives the refills time to run. They must top up the buffers without starting the source
	// again.
	Sleep(200);
	EXPECT_EQ(lua.run("return qv.GetSourceState(w)"), "2");
	// The stream is stopped well before its end, and yet the position reads 1000000000, the full
	// second of the file. A stopped stream reports its length, not the place where it was stopped.
	EXPECT_EQ(lua.run("qv.StopSource(w) return qv.GetSourceState(w), qv.GetSourceTimecode(w)"), "3, 1000000000");

	// Paused before its first refill, while OpenAL still calls the source initial (where its pause does
	// nothing): the refill must not start it.
	EXPECT_EQ(lua.run("e = qv.StreamWAVFileStereo(wav, qv.StereoSourceState()) qv.PauseSource(e) return e, qv.GetSourceState(e)"),
	          "0, 2");
	// Long enough for the first refill to come, which is the moment that would wrongly start the
	// source.
	Sleep(200);
	// The duration still reads 1 s, so the stream is open and merely paused; a closed one would
	// give 0.
	EXPECT_EQ(lua.run("return qv.GetSourceState(e), qv.GetSourceDuration(e)"), "2, 1000000000");
	// Stopped, the source is free for the next stream, which plays.
	EXPECT_EQ(lua.run("qv.StopSource(e) return qv.GetSourceState(e) ~= qv.SS_Paused, qv.StreamWAVFileStereo(wav, qv.StereoSourceState())"),
	          "true, 0");
	// The new stream on source 0 plays, so the pause set on the earlier stream did not stay with
	// the source.
	EXPECT_TRUE(Reaches("return qv.GetSourceState(0)", "1"));
}

// Assets are named relative to a mounted folder, and files are written into this test's own folder
// before it is mounted.
TEST_F(ScriptAudio, AssetsLoadAndStreamFromTheMountedFolders) {
	MakeOgg(dir.path, "tone", 1, 44100, 4410); // writes and removes tone.wav
	WriteFile("sound.wav", PcmWav(1, 44100, tone));
	// The mount belongs to the engine and not to this Lua state, so it would outlast the test if
	// it were not removed below.
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	// Sounds and sources are numbered apart: the two loads give sounds 0 and 1, and the four
	// streams, started in one chunk, each hold a source of their own, 0 to 3.
	Expect({
	    {"return qv.LoadWAVSoundAsset('sound.wav'), qv.LoadOGGSoundAsset('tone.ogg')", "0, 1"},
	    {"return qv.StreamWAVAssetStereo('sound.wav', qv.StereoSourceState()),"
	     " qv.StreamOGGAssetStereo('tone.ogg', qv.StereoSourceState()),"
	     " qv.StreamWAVAssetSpatialized('sound.wav', qv.SpatializedSourceState()),"
	     " qv.StreamOGGAssetSpatialized('tone.ogg', qv.SpatializedSourceState())",
	     "0, 1, 2, 3"},
	});
	// Without this, later tests would look for assets in a temporary folder that is gone. The load
	// that follows shows that the name was found only through the mount.
	qv::RemoveAssetsFolder(dir.path.c_str());
	EXPECT_EQ(lua.run("return qv.LoadWAVSoundAsset('sound.wav')"), "-1");
}

// Four plays of a 0.3 s tone, each waited out: hard right at full volume; panning 2 and volume -1 on the source
// the first play left at gain 1 (held to 1 and 0: silent); volume 0; hard left at half volume.
TEST(ScriptAudioChild, DISABLED_PanningAndVolumeReachTheMix) {
	// The DISABLED_ prefix keeps this out of a normal run; ScriptAudioMix starts it by name in a
	// child process, whose environment selects the wave driver before OpenAL starts.
	LuaState lua;
	lua.open("qv", luaopen_quorvel);
	// 0.3 s at 44100 Hz are 13230 samples, or the 26460 bytes given to LoadLPCMSound. The peak of
	// 12000 is what the full-volume play is measured against.
	const std::string samples = Tone(13230, 1, 44100, 440.0, 12000.0);
	// The address is pushed as an integer because LoadLPCMSound expects an intptr_t and refuses a
	// string.
	lua_pushinteger(lua.L, lua_Integer(reinterpret_cast<intptr_t>(samples.data())));
	lua_setglobal(lua.L, "samples");
	ASSERT_EQ(lua.run("qv.AudioInit() snd = qv.LoadLPCMSound(samples, 26460, qv.AFF_LPCM_44KHZ_S16_Mono) return snd"), "0");
	// The values are volume, repeat and panning, in that order. The second play matters most:
	// OpenAL refuses a negative gain and keeps the old one, so an unclamped -1 would leave the
	// source at gain 1 and be heard.
	for (const char *state : {"1, 0, 1", "-1, 0, 2", "0, 0, 0", "0.5, 0, -1"}) {
		// Getting source 0 each time is part of the test, as the second play must land on the
		// source the first one used.
		ASSERT_EQ(lua.run(std::string("s = qv.PlayStereo(snd, qv.StereoSourceState(") + state + ")) return s"), "0") << state;
		// Waiting for the end keeps the plays from overlapping in the capture and frees source 0
		// for the next one.
		EXPECT_TRUE(WaitFor([&] { return lua.run("return qv.GetSourceState(s)") == "3"; }, 5000)) << state;
		Sleep(50);
	}
	EXPECT_EQ(lua.run("qv.AudioShutdown()"), ""); // the driver completes the file when the device closes

	const Capture c = ReadCapture(getenv("QV_TEST_CAPTURE"));
	ASSERT_EQ(c.channels, 2);
	const auto bursts = FindBursts(c, 600);
	// Four plays but only two bursts, because the plays at volume -1 and 0 leave no sound. The
	// ASSERT guards the indexing below.
	ASSERT_EQ(bursts.size(), 2u);
	// Bursts come in order of time, so the first is the hard right play and the second the hard
	// left one. Index 0 of peak is the left channel and 1 the right.
	const Burst &right = bursts[0], &left = bursts[1];
	EXPECT_NEAR(right.peak[1], 12000, 400);
	// Hard panning may leave at most a twentieth of the peak in the other channel, which is 600
	// for a peak of 12000.
	EXPECT_LT(right.peak[0], right.peak[1] / 20);
	// Half volume halves the amplitude: 0.5 * 12000 = 6000.
	EXPECT_NEAR(left.peak[0], 6000, 300);
	EXPECT_LT(left.peak[1], left.peak[0] / 20);
	// The two silent plays lie between them.
	EXPECT_GT(left.start - (right.start + right.length), size_t(2 * 13230));
}

// The string is the suite and test name of the child, so renaming that test means changing it here
// as well. The checks on the sound are made in the child.
TEST(ScriptAudioMix, PanningAndVolumeReachTheMix) {
	WaveDriver wave;
	RunInChild("ScriptAudioChild.DISABLED_PanningAndVolumeReachTheMix", wave.Env());
}
