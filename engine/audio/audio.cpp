/*
 * Opens one OpenAL device and context, plays whole sounds from preloaded buffers, and feeds
 * streams through a ring of 16 buffers per source. Loading decodes a streamer to its end into one
 * slot of the sound table, and playing queues those buffers on a free source from the pool.
 * Streaming only binds an opened streamer to a source; the periodic refill pass then decodes
 * frames, queues them, starts the source and stops it at the end. The mixer lock guards the
 * sources and their streams, which the main thread and the timer thread share. AudioInit must
 * succeed before sounds are loaded or played, and AudioShutdown undoes it in reverse order.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/audio/ogg_streamer.h"
#include "engine/audio/wav_streamer.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/timer.h"

namespace qv {

std::vector<ALSound> sounds;
ALMixer al_mixer;

// In nanoseconds: 20 ms between refill passes.
static constexpr time_ns refill_period = 20000000;
// At one pass every 20 ms, 51 passes without a frame are about one second (1.02 s) of waiting
// before a stream is given up.
static constexpr size_t max_empty_passes = 51;

// OpenAL keeps one error state per context, shared by the main thread and the refill pass: an OpenAL call and
// its check run with the mixer lock held, so that neither thread reads the other's error.
static bool CheckALSuccessAt(int line) {
	// Reading the error also clears it, so a check reports what went wrong since the previous
	// check; a call left unchecked would be blamed on the next checked line.
	const ALenum code = alGetError();
	if (code == AL_NO_ERROR)
		return true;
	// Kept for a code that the switch does not list.
	const char *text = "AL error (%1:%2)";
	switch (code) {
	case AL_INVALID_NAME:
		text = "AL invalid name (%1:%2)";
		break;
	case AL_INVALID_ENUM:
		text = "AL invalid enum (%1:%2)";
		break;
	case AL_INVALID_VALUE:
		text = "AL invalid value (%1:%2)";
		break;
	case AL_INVALID_OPERATION:
		text = "AL invalid operation (%1:%2)";
		break;
	case AL_OUT_OF_MEMORY:
		text = "AL out of memory (%1:%2)";
		break;
	}
	warn(format(text).arg("engine/audio").arg(line).c_str());
	return false;
}
// The message names the caller's line.
#define CheckALSuccess() CheckALSuccessAt(__LINE__)

// A format outside the four known ones gives 0, which OpenAL refuses as an invalid enum, so the
// upload fails in the check after alBufferData.
static ALenum GetALFormat(AudioFrameFormat f) {
	if (f == AFF_LPCM_44KHZ_S16_Mono || f == AFF_LPCM_48KHZ_S16_Mono)
		return AL_FORMAT_MONO16;
	if (f == AFF_LPCM_44KHZ_S16_Stereo || f == AFF_LPCM_48KHZ_S16_Stereo)
		return AL_FORMAT_STEREO16;
	return 0;
}

// The bound is tested before the table is indexed; a format above 4 gives 0.
static ALsizei GetALFrequency(AudioFrameFormat f) { return f <= 4 ? ALsizei(AFF_Frequency[f]) : 0; }

// The unsigned cast tests both ends at once: SRC_Invalid (-1) becomes a huge value and fails the
// comparison just as 64 does.
static bool IsSource(SourceRef source) { return unsigned(source) < unsigned(audio_source_count); }

// Clearing the vector is what frees the slot for TakeSoundSlot. The buffers must already be off
// every source, and their context must still be current.
static void DeleteSoundBuffers(ALSound &sound) {
	if (sound.empty())
		return;
	alDeleteBuffers(ALsizei(sound.size()), sound.data());
	CheckALSuccess();
	sound.clear();
}

bool AudioInit() {
	// Runs ahead of the early return, so a repeated AudioInit calls it too.
	start_timer(1000000);
	if (al_mixer.device || al_mixer.context)
		return true;

	ALCdevice *device = alcOpenDevice(nullptr);
	if (!device)
		device = alcOpenDevice("Generic Software");
	if (!device) {
		warn("OpenAL initialization failed");
		return false;
	}
	ALCint frequency = 0;
	alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
	log(format("OpenAL ready on device '%1' - @%2hz")
	        .arg(alcGetString(device, ALC_DEVICE_SPECIFIER))
	        .arg(int(frequency))
	        .c_str());

	al_mixer.device = device;
	al_mixer.context = alcCreateContext(device, nullptr);
	alcMakeContextCurrent(al_mixer.context);

	alGenSources(audio_source_count, al_mixer.sources.data());
	if (!CheckALSuccess()) {
		// Half-open audio would claim to be up and block every later AudioInit.
		alcMakeContextCurrent(nullptr);
		// The context is null here when alcCreateContext failed, while the device is open in
		// either case.
		if (al_mixer.context)
			alcDestroyContext(al_mixer.context);
		alcCloseDevice(device);
		al_mixer.context = nullptr;
		al_mixer.device = nullptr;
		al_mixer.sources.fill(0);
		return false;
	}
	// Registered last, because the refill pass reads the context and the sources from the timer
	// thread as soon as it runs. A failed init therefore leaves no periodic task behind.
	al_mixer.update = run_periodic(UpdateAudio, refill_period, 0);
	return true;
}

void AudioShutdown() {
	// The refill is cancelled before anything it uses is torn down. No mixer lock is held here, in
	// keeping with the lock order that puts the timer mutex first.
	cancel_periodic(al_mixer.update);
	if (al_mixer.context)
		StopAllSources();
	// Comes after the sources are stopped: a module stream is closed through the plug-in's own
	// functions, which must still be there at that moment.
	ShutdownModuleStreamer();
	if (al_mixer.context) {
		// Sources go before buffers, since a buffer attached to a source cannot be deleted, and
		// both need the context to be current. The context in turn goes before the device, which
		// OpenAL does not close while it still has contexts or buffers.
		alDeleteSources(audio_source_count, al_mixer.sources.data());
		CheckALSuccess();
		// The sounds' buffers belong to this device: a sound kept across a new AudioInit would name buffers
		// of the next context.
		for (ALSound &sound : sounds)
			DeleteSoundBuffers(sound);
		alcMakeContextCurrent(nullptr);
		alcDestroyContext(al_mixer.context);
		al_mixer.context = nullptr;
	}
	if (al_mixer.device) {
		alcCloseDevice(al_mixer.device);
		al_mixer.device = nullptr;
	}
	al_mixer.sources.fill(0);
	al_mixer.sound_of_source.fill(SND_Invalid);
}

bool IsAudioUp() { return al_mixer.device || al_mixer.context; }

// Sounds.
static SoundRef TakeSoundSlot() {
	// Gives the first empty slot, or grows the table: with 16 slots all in use it returns 16 and
	// the size becomes 32. The slot is not reserved; it counts as free until a buffer is pushed
	// into it, so a failed load has nothing to give back.
	for (size_t i = 0; i < sounds.size(); ++i)
		if (sounds[i].empty())
			return SoundRef(i);
	const size_t slot = sounds.size();
	sounds.resize(slot + 16);
	return SoundRef(slot);
}

// Whole sample frames of a known format.
static bool IsPCMData(const void *data, size_t size, AudioFrameFormat format) {
	// The range test must precede the modulo, so that a frame size is asked only for a known
	// format. For 16-bit stereo, at 4 bytes a frame, 4096 bytes pass and 4098 are refused.
	return data && size && format >= 1 && format <= 4 && size % GetSampleFrameSize(format) == 0;
}

static bool UploadPCMBuffer(ALSound &sound, const void *data, size_t size, AudioFrameFormat format) {
	// OpenAL takes the size as a signed int, so a larger block cannot be passed in one buffer.
	if (!IsPCMData(data, size, format) || size > INT_MAX)
		return false;
	ALuint buffer = 0;
	alGenBuffers(1, &buffer);
	if (!CheckALSuccess())
		return false;
	alBufferData(buffer, GetALFormat(format), data, ALsizei(size), GetALFrequency(format));
	if (!CheckALSuccess()) {
		alDeleteBuffers(1, &buffer);
		CheckALSuccess();
		return false;
	}
	// Pushed only once the upload succeeded, so a name in the vector has its data. On failure the
	// buffers of earlier frames stay, and dropping them is up to the caller.
	sound.push_back(buffer);
	return true;
}

// The built-in streamers guard their own tables, so their Open runs without the mixer lock and a slow open
// (a decoder reading its headers) does not hold off the refill pass. A plug-in's table may be grown by its
// Open while the refill pass reads another of its streams: its Open keeps the lock.
static bool GuardsItsTable(const IAudioStreamer &streamer) {
	// A streamer is recognised by its Open function alone, so a copy of a built-in table counts as
	// built in.
	for (const IAudioStreamer &built_in :
	     {MakeWAVFileStreamer(), MakeWAVAssetStreamer(), MakeOGGFileStreamer(), MakeOGGAssetStreamer()})
		if (streamer.Open == built_in.Open)
			return true;
	return false;
}

static AudioStreamRef OpenStream(const IAudioStreamer &streamer, const char *name) {
	// Starts unlocked. When the branch below locks it, it is released on return, so callers must
	// not hold the mixer lock themselves: std::mutex is not recursive.
	std::unique_lock<std::mutex> hold(al_mixer.lock, std::defer_lock);
	if (!GuardsItsTable(streamer))
		hold.lock();
	return streamer.Open(name);
}

SoundRef LoadSound(const IAudioStreamer &streamer, const char *name) {
	if (!IsValid(streamer))
		return SND_Invalid;
	const AudioStreamRef stream = OpenStream(streamer, name);
	if (stream == InvalidAudioStreamRef)
		return SND_Invalid;
	std::unique_lock<std::mutex> hold(al_mixer.lock, std::defer_lock);

	// Taken only after the stream has opened, so a name that does not open never grows the table.
	const SoundRef slot = TakeSoundSlot();
	bool loaded = true;
	while (loaded) {
		// Locked anew for each frame rather than around the loop, so the refill pass can run in
		// between and playing streams are not starved by a long load.
		hold.lock();
		uintptr_t data = 0;
		int size = 0;
		AudioFrameFormat format{};
		// No further frame ends the loop with loaded still true: the sound is what has been
		// uploaded so far.
		if (!streamer.GetFrame(stream, &data, &size, &format)) {
			hold.unlock();
			break;
		}
		// The size is tested before the cast, which would turn a negative one into a huge count.
		// The upload copies the frame within the same lock as GetFrame, before the streamer is
		// called again.
		loaded = size >= 1 && UploadPCMBuffer(sounds[slot], reinterpret_cast<const void *>(data), size_t(size), format);
		hold.unlock();
	}
	hold.lock();
	// All or nothing: one refused frame drops the buffers of the frames before it and leaves the
	// slot free again.
	if (!loaded)
		DeleteSoundBuffers(sounds[slot]);
	streamer.Close(stream);
	return loaded ? slot : SND_Invalid;
}

SoundRef LoadWAVSoundFile(const char *path) { return LoadSound(MakeWAVFileStreamer(), path); }
SoundRef LoadWAVSoundAsset(const char *name) { return LoadSound(MakeWAVAssetStreamer(), name); }
SoundRef LoadOGGSoundFile(const char *path) { return LoadSound(MakeOGGFileStreamer(), path); }
SoundRef LoadOGGSoundAsset(const char *name) { return LoadSound(MakeOGGAssetStreamer(), name); }

SoundRef LoadLPCMSound(const void *ptr, size_t size, AudioFrameFormat format) {
	// Tested before a slot is taken, so bad data cannot grow the table. UploadPCMBuffer tests
	// again and adds the size limit.
	if (!IsPCMData(ptr, size, format))
		return SND_Invalid;
	const SoundRef slot = TakeSoundSlot();
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	return UploadPCMBuffer(sounds[slot], ptr, size, format) ? slot : SND_Invalid;
}

static void StopSourceLocked(SourceRef i); // with the streams below

// The slot becomes free and a later load may return the same index, so a reference kept after
// unloading can name another sound.
void UnloadSound(SoundRef snd) {
	if (snd < 0 || size_t(snd) >= sounds.size() || sounds[snd].empty())
		return;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	// OpenAL refuses to delete a buffer still queued on a source, even a stopped one.
	for (int i = 0; i < audio_source_count; ++i)
		if (al_mixer.sound_of_source[i] == snd) {
			// This applies to finished sources as well, because a source that has played to its
			// end keeps its queue until it is stopped here or reused.
			StopSourceLocked(i);
			al_mixer.sound_of_source[i] = SND_Invalid;
		}
	DeleteSoundBuffers(sounds[snd]);
}

// Sources, all with the mixer lock held.
static SourceRef GetFreeSourceRef() {
	for (int i = 0; i < audio_source_count; ++i) {
		// A streaming source is taken whatever OpenAL says: before its first refill, or when it
		// ran dry, its state would look free.
		if (al_mixer.streams[i].stream != InvalidAudioStreamRef)
			continue;
		const ALuint source = al_mixer.sources[i];
		ALint state = 0;
		alGetSourcei(source, AL_SOURCE_STATE, &state);
		// A paused source is not free, so it holds its place in the pool until it is stopped.
		if (!CheckALSuccess() || (state != AL_INITIAL && state != AL_STOPPED))
			continue;
		// Empties the queue of the previous play, which would otherwise sound again before the new
		// buffers. OpenAL allows this only on an initial or stopped source, hence the state test
		// above.
		alSourcei(source, AL_BUFFER, 0);
		CheckALSuccess();
		// Brings a stopped source back to initial, so a new stream reads as initial rather than
		// stopped until its first refill.
		alSourceRewind(source);
		CheckALSuccess();
		al_mixer.sound_of_source[i] = SND_Invalid;
		return i;
	}
	return SRC_Invalid;
}

// OpenAL refuses a negative or NaN gain, and a panning outside -1..1 has no finite position: the source would
// keep the settings of its previous play. Both are held to their range instead, a NaN giving 0.
static float PlayableGain(float volume) { return std::isnan(volume) ? 0.f : std::max(volume, 0.f); }
// NaN needs its own test, since its comparisons are all false and clamp would hand it through.
static float PlayablePanning(float panning) { return std::isnan(panning) ? 0.f : std::clamp(panning, -1.f, 1.f); }

static void SetPanning(ALuint source, float panning) {
	// Turns distance attenuation off. The model belongs to the context, not to this source, so it
	// applies to all of them.
	alDistanceModel(AL_NONE);
	CheckALSuccess();
	panning = PlayablePanning(panning);
	// A point on the unit circle, so panning changes the direction but not the distance: 0.6 gives
	// x 0.6 and z 0.8. The clamp above keeps the square root's argument from going negative.
	const ALfloat position[3] = {panning, 0.f, std::sqrt(1.f - panning * panning)};
	alSourcefv(source, AL_POSITION, position);
	CheckALSuccess();
}

// The engine is left-handed with Z forward; OpenAL looks down -Z.
static void GetALOrientation(const Mat4 &world, ALfloat orientation[6]) {
	const Vec3 z = GetZ(world), y = GetY(world);
	// Forward vector first, then up, as AL_ORIENTATION expects. An identity matrix gives 0, 0, -1
	// and 0, 1, 0, the default orientation of OpenAL.
	const ALfloat values[6] = {z.x, z.y, -z.z, y.x, y.y, -y.z};
	std::copy(values, values + 6, orientation);
}

static void SetTransform(ALuint source, const Mat4 &world, const Vec3 &velocity) {
	const Vec3 t = GetT(world);
	const ALfloat position[3] = {t.x, t.y, t.z}, speed[3] = {velocity.x, velocity.y, velocity.z};
	ALfloat orientation[6];
	GetALOrientation(world, orientation);
	alSourcefv(source, AL_POSITION, position);
	CheckALSuccess();
	alSourcefv(source, AL_ORIENTATION, orientation);
	CheckALSuccess();
	// Velocity feeds the Doppler effect only; OpenAL does not move the source by it, so the caller
	// keeps updating the position.
	alSourcefv(source, AL_VELOCITY, speed);
	CheckALSuccess();
}

static void SetGainAndLooping(ALuint source, float volume, SourceRepeat repeat, bool is_stream) {
	alSourcef(source, AL_GAIN, PlayableGain(volume));
	CheckALSuccess();
	alDistanceModel(AL_NONE);
	CheckALSuccess();
	// A stream never loops in OpenAL: that would replay the queued buffers, and a looping source
	// reports none as processed, so the ring would stop refilling. RefillStream rewinds the
	// streamer instead.
	alSourcei(source, AL_LOOPING, repeat == SR_Loop && !is_stream ? AL_TRUE : AL_FALSE);
	CheckALSuccess();
}

static void ALChannelSetState(ALuint source, const StereoSourceState &state, bool is_stream) {
	SetGainAndLooping(source, state.volume, state.repeat, is_stream);
	SetPanning(source, state.panning);
	// Sources are reused, so the orientation and velocity left by an earlier spatialized play are
	// reset here.
	const ALfloat orientation[6] = {0.f, 0.f, -1.f, 0.f, 1.f, 0.f}, speed[3] = {0.f, 0.f, 0.f};
	alSourcefv(source, AL_ORIENTATION, orientation);
	CheckALSuccess();
	alSourcefv(source, AL_VELOCITY, speed);
	CheckALSuccess();
}

static void ALChannelSetState(ALuint source, const SpatializedSourceState &state, bool is_stream) {
	SetGainAndLooping(source, state.volume, state.repeat, is_stream);
	SetTransform(source, state.mtx, state.vel);
}

template <typename State> static SourceRef Play(SoundRef snd, const State &state) {
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	if (snd < 0 || size_t(snd) >= sounds.size())
		return SRC_Invalid;
	const SourceRef i = GetFreeSourceRef();
	if (i == SRC_Invalid)
		return SRC_Invalid;
	const ALuint source = al_mixer.sources[i];
	ALChannelSetState(source, state, false);
	// An unloaded slot queues nothing: the source stops at once.
	const ALSound &sound = sounds[snd];
	// The whole sound is queued at once and needs no refill; with looping on, OpenAL repeats the
	// full queue.
	alSourceQueueBuffers(source, ALsizei(sound.size()), sound.data());
	CheckALSuccess();
	alSourcePlay(source);
	CheckALSuccess();
	// Lets UnloadSound find the sources that hold its buffers.
	al_mixer.sound_of_source[i] = snd;
	return i;
}

SourceRef PlayStereo(SoundRef snd, const StereoSourceState &state) { return Play(snd, state); }
SourceRef PlaySpatialized(SoundRef snd, const SpatializedSourceState &state) { return Play(snd, state); }

// Streams.
static void AllocStream(ALStream &s) {
	s.streamer = {};
	s.stream = InvalidAudioStreamRef;
	s.free_count = audio_stream_ring_size;
	s.oldest_index = s.fill_index = s.empty_passes = 0;
	s.repeat = s.paused = false;
	s.buffers.assign(audio_stream_ring_size, 0);
	s.time_stamps.assign(audio_stream_ring_size, 0);
	s.formats.assign(audio_stream_ring_size, AudioFrameFormat(0));
	alGenBuffers(ALsizei(audio_stream_ring_size), s.buffers.data());
	CheckALSuccess();
}

template <typename State>
static SourceRef Stream(const IAudioStreamer &streamer, const char *path, const State &state) {
	if (!IsValid(streamer))
		return SRC_Invalid;
	// Opened before the lock is taken, because OpenStream may lock the mixer itself.
	const AudioStreamRef stream = OpenStream(streamer, path);
	if (stream == InvalidAudioStreamRef)
		return SRC_Invalid;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	const SourceRef i = GetFreeSourceRef();
	if (i == SRC_Invalid) {
		// The stream is already open and no source will own it, so it is closed here.
		streamer.Close(stream);
		return SRC_Invalid;
	}
	ALChannelSetState(al_mixer.sources[i], state, true);
	ALStream &s = al_mixer.streams[i];
	AllocStream(s);
	s.streamer = streamer;
	// A valid stream marks the source as taken and puts it into the refill pass. Nothing is queued
	// or started here: the first RefillStream does both.
	s.stream = stream;
	s.repeat = state.repeat == SR_Loop;
	return i;
}

SourceRef StreamWAVFileStereo(const char *path, const StereoSourceState &state) {
	return Stream(MakeWAVFileStreamer(), path, state);
}
SourceRef StreamWAVAssetStereo(const char *name, const StereoSourceState &state) {
	return Stream(MakeWAVAssetStreamer(), name, state);
}
SourceRef StreamOGGFileStereo(const char *path, const StereoSourceState &state) {
	return Stream(MakeOGGFileStreamer(), path, state);
}
SourceRef StreamOGGAssetStereo(const char *name, const StereoSourceState &state) {
	return Stream(MakeOGGAssetStreamer(), name, state);
}
SourceRef StreamWAVFileSpatialized(const char *path, const SpatializedSourceState &state) {
	return Stream(MakeWAVFileStreamer(), path, state);
}
SourceRef StreamWAVAssetSpatialized(const char *name, const SpatializedSourceState &state) {
	return Stream(MakeWAVAssetStreamer(), name, state);
}
SourceRef StreamOGGFileSpatialized(const char *path, const SpatializedSourceState &state) {
	return Stream(MakeOGGFileStreamer(), path, state);
}
SourceRef StreamOGGAssetSpatialized(const char *name, const SpatializedSourceState &state) {
	return Stream(MakeOGGAssetStreamer(), name, state);
}
SourceRef StreamAudioFileStereo(IAudioStreamer &streamer, const char *path, const StereoSourceState &state) {
	return Stream(streamer, path, state);
}
SourceRef StreamAudioFileSpatialized(IAudioStreamer &streamer, const char *path, const SpatializedSourceState &state) {
	return Stream(streamer, path, state);
}

SourceRef StreamModuleFileStereo(const char *path, const StereoSourceState &state) {
	// Null when there is no module streamer to use, which then gives SRC_Invalid.
	const IAudioStreamer *module = GetModuleStreamer();
	return module ? Stream(*module, path, state) : SRC_Invalid;
}
SourceRef StreamModuleFileSpatialized(const char *path, const SpatializedSourceState &state) {
	const IAudioStreamer *module = GetModuleStreamer();
	return module ? Stream(*module, path, state) : SRC_Invalid;
}

// With the mixer lock held.
static void StopSourceLocked(SourceRef i) {
	const ALuint source = al_mixer.sources[i];
	// The order matters: OpenAL detaches the queue only from a source that is not playing, and
	// deletes the ring's buffers only once they are detached.
	alSourceStop(source);
	CheckALSuccess();
	alSourcei(source, AL_BUFFER, 0);
	CheckALSuccess();
	ALStream &s = al_mixer.streams[i];
	if (s.stream == InvalidAudioStreamRef)
		return;
	// Asked before Close, while the stream is still valid; GetSourceTimecode returns it once the
	// stream is gone.
	s.time_code = s.streamer.GetDuration(s.stream);
	s.streamer.Close(s.stream);
	alDeleteBuffers(ALsizei(s.buffers.size()), s.buffers.data());
	CheckALSuccess();
	s.streamer = {};
	s.stream = InvalidAudioStreamRef;
	s.buffers.clear();
	s.time_stamps.clear();
	s.formats.clear();
	s.repeat = s.paused = false;
	s.free_count = s.oldest_index = s.fill_index = s.empty_passes = 0;
}

// One stream's share of the refill pass, with the mixer lock held; false when the stream must stop.
static bool RefillStream(SourceRef i) {
	ALStream &s = al_mixer.streams[i];
	const ALuint source = al_mixer.sources[i];

	// Drops an error left by earlier calls, which would otherwise stop this stream for no fault of
	// its own.
	alGetError();
	ALint processed = 0;
	alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
	if (!CheckALSuccess())
		return false;
	if (processed < 0 || size_t(processed) > audio_stream_ring_size) {
		warn("Incoherent processed buffer count returned from the OpenAL back-end");
		return false;
	}
	// Takes played buffers back from the tail of the ring. Queued plus free buffers make 16, and
	// fill_index runs ahead of oldest_index by the queued count: with oldest_index 14 and 4
	// queued, fill_index is 2 and free_count 12.
	for (ALint n = 0; n < processed; ++n) {
		// A copy, because OpenAL writes the unqueued name through the pointer.
		ALuint buffer = s.buffers[s.oldest_index];
		alSourceUnqueueBuffers(source, 1, &buffer);
		if (!CheckALSuccess())
			return false;
		s.oldest_index = (s.oldest_index + 1) % audio_stream_ring_size;
		++s.free_count;
	}

	// An empty repeating stream would rewind forever: one rewind without a frame in between ends the refill.
	bool rewound = false;
	// Runs until the ring is full or the streamer has nothing to give, so a first pass may fill
	// all 16 buffers.
	while (s.free_count > 0) {
		uintptr_t data = 0;
		int size = 0;
		AudioFrameFormat format{};
		if (s.streamer.GetFrame(s.stream, &data, &size, &format)) {
			s.empty_passes = 0;
			rewound = false;
			s.time_stamps[s.fill_index] = s.streamer.GetTimeStamp(s.stream);
			s.formats[s.fill_index] = format;
			ALuint &buffer = s.buffers[s.fill_index];
			alBufferData(buffer, GetALFormat(format), reinterpret_cast<const void *>(data), size,
			             GetALFrequency(format));
			if (!CheckALSuccess())
				return false;
			alSourceQueueBuffers(source, 1, &buffer);
			if (!CheckALSuccess())
				return false;
			// Advanced only after the buffer is queued, so the ring order stays the order in which
			// OpenAL plays and returns buffers.
			s.fill_index = (s.fill_index + 1) % audio_stream_ring_size;
			--s.free_count;
		} else if (s.streamer.IsEnded(s.stream)) {
			s.empty_passes = 0;
			// At the end, a stream that does not repeat only stops filling; later passes let the
			// queued buffers play out.
			if (!s.repeat || rewound)
				break;
			if (!s.streamer.Seek(s.stream, 0))
				return false;
			rewound = true;
		} else {
			// Counts passes, not calls, as the break below leaves the loop after one miss. Any
			// frame resets the count.
			if (++s.empty_passes >= max_empty_passes) {
				warn("Audio stream returned no frame for too long");
				return false;
			}
			break;
		}
	}

	ALint state = 0;
	alGetSourcei(source, AL_SOURCE_STATE, &state);
	if (!CheckALSuccess())
		return false;
	// A paused flag also keeps a source that OpenAL still calls initial from being started below.
	if (state == AL_PLAYING || state == AL_PAUSED || s.paused)
		return true;
	ALint queued = 0;
	alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
	if (!CheckALSuccess())
		return false;
	if (queued > 0) {
		// Also restarts a source that ran dry while the streamer was late.
		alSourcePlay(source);
		return CheckALSuccess();
	}
	// Nothing queued: the stream has ended, unless the streamer is only late.
	return s.empty_passes != 0;
}

void UpdateAudio() {
	// The lock is taken per source, not for the whole pass, so the main thread can get in between
	// two refills.
	for (SourceRef i = 0; i < audio_source_count; ++i) {
		// Tested and stopped under the lock: the main thread may stop or replace the stream meanwhile.
		std::lock_guard<std::mutex> hold(al_mixer.lock);
		if (al_mixer.streams[i].stream == InvalidAudioStreamRef)
			continue;
		// The OpenAL calls below act on whichever context is current, so it must be the mixer's
		// before a source is touched.
		if (al_mixer.context && alcGetCurrentContext() != al_mixer.context &&
		    !alcMakeContextCurrent(al_mixer.context)) {
			warn("OpenAL context not current on audio stream update thread");
			StopSourceLocked(i);
			continue;
		}
		if (!RefillStream(i))
			StopSourceLocked(i);
	}
}

// Queries and controls.
time_ns GetSourceTimecode(SourceRef source) {
	if (!IsSource(source))
		return 0;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	ALint offset = 0;
	alGetSourcei(al_mixer.sources[source], AL_BYTE_OFFSET, &offset);
	CheckALSuccess();
	ALStream &s = al_mixer.streams[source];
	if (s.stream != InvalidAudioStreamRef) {
		// The mixer lock is already held, which keeps the lock order.
		std::lock_guard<std::mutex> stream_hold(s.lock);
		const uint64_t bytes_per_second = GetBytesPerSecond(s.formats[s.oldest_index]);
		// The test avoids a division by zero for a format without a rate. At 192000 bytes per
		// second, an offset of 96000 gives 500000 microseconds, then 500000000 ns.
		const time_ns in_buffer = bytes_per_second ? time_ns(uint64_t(offset) * 1000000 / bytes_per_second) * 1000 : 0;
		s.time_code = s.time_stamps[s.oldest_index] + in_buffer;
	}
	// Without a running stream this is the value stored when the last one stopped, or 0 if the
	// source never streamed.
	return s.time_code;
}

time_ns GetSourceDuration(SourceRef source) {
	if (!IsSource(source))
		return 0;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	ALStream &s = al_mixer.streams[source];
	if (s.stream == InvalidAudioStreamRef)
		return 0;
	std::lock_guard<std::mutex> stream_hold(s.lock);
	return s.streamer.GetDuration(s.stream);
}

bool SetSourceTimecode(SourceRef source, int64_t t) {
	if (!IsSource(source))
		return false;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	const ALStream &s = al_mixer.streams[source];
	// Moves only the streamer. Frames already queued, up to 16, still play first, so the jump is
	// heard after them.
	return s.stream != InvalidAudioStreamRef && s.streamer.Seek(s.stream, t);
}

void SetSourceVolume(SourceRef source, float volume) {
	if (!IsSource(source))
		return;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	alSourcef(al_mixer.sources[source], AL_GAIN, PlayableGain(volume));
	CheckALSuccess();
}

void SetSourcePanning(SourceRef source, float panning) {
	if (!IsSource(source))
		return;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	// Replaces the position, so a spatialized source loses the place its transform gave it.
	SetPanning(al_mixer.sources[source], panning);
}

void SetSourceRepeat(SourceRef source, SourceRepeat repeat) {
	if (!IsSource(source))
		return;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	ALStream &s = al_mixer.streams[source];
	if (s.stream != InvalidAudioStreamRef) {
		// Read by the refill pass when the streamer reaches its end, so a change takes effect
		// there. Any value other than SR_Loop means once.
		s.repeat = repeat == SR_Loop;
		return;
	}
	alSourcei(al_mixer.sources[source], AL_LOOPING, repeat == SR_Loop ? AL_TRUE : AL_FALSE);
	CheckALSuccess();
}

void SetSourceTransform(SourceRef source, const Mat4 &world, const Vec3 &velocity) {
	if (!IsSource(source))
		return;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	SetTransform(al_mixer.sources[source], world, velocity);
}

SourceState GetSourceState(SourceRef source) {
	if (!IsSource(source))
		return SS_Invalid;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	ALint state = 0;
	alGetSourcei(al_mixer.sources[source], AL_SOURCE_STATE, &state);
	if (!CheckALSuccess())
		return SS_Invalid;
	// A stream paused before its first refill is still initial for OpenAL, whose pause does nothing there.
	if (al_mixer.streams[source].paused)
		return SS_Paused;
	switch (state) {
	case AL_INITIAL:
		return SS_Initial;
	case AL_PLAYING:
		return SS_Playing;
	case AL_PAUSED:
		return SS_Paused;
	case AL_STOPPED:
		return SS_Stopped;
	}
	return SS_Invalid;
}

void PauseSource(SourceRef source) {
	if (!IsSource(source))
		return;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	// For a whole sound this is all that happens, and one that is not playing stays as it is.
	alSourcePause(al_mixer.sources[source]);
	CheckALSuccess();
	// OpenAL pauses only a playing source: a stream not yet started by its first refill is held here instead.
	ALStream &s = al_mixer.streams[source];
	if (s.stream != InvalidAudioStreamRef)
		s.paused = true;
}

void StopSource(SourceRef source) {
	if (!IsSource(source))
		return;
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	StopSourceLocked(source);
}

void StopAllSources() {
	// StopSource locks for each source in turn, so the caller must not hold the mixer lock.
	for (SourceRef i = 0; i < audio_source_count; ++i)
		StopSource(i);
}

void SetListener(const Mat4 &world, const Vec3 &velocity) {
	const Vec3 t = GetT(world);
	const ALfloat position[3] = {t.x, t.y, t.z}, speed[3] = {velocity.x, velocity.y, velocity.z};
	ALfloat orientation[6];
	// Uses the same Z flip as the sources, so that listener and sources share one convention.
	GetALOrientation(world, orientation);
	std::lock_guard<std::mutex> hold(al_mixer.lock);
	alListenerfv(AL_POSITION, position);
	CheckALSuccess();
	alListenerfv(AL_ORIENTATION, orientation);
	CheckALSuccess();
	alListenerfv(AL_VELOCITY, speed);
	CheckALSuccess();
}

} // namespace qv
