// Sound output on OpenAL Soft: one device and context, a pool of 64 sources, a table of sounds loaded whole,
// and streams decoded piecewise by a streamer and refilled every 20 ms on the timer thread.
//
// Threads: every function is for the main thread; the refill pass runs on the timer thread. Lock order is
// timer mutex, then the mixer lock, then one stream's lock.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/audio_streamer.h"
#include "foundation/gen_ref.h"
#include "foundation/math/mat4.h"
#include "foundation/time.h"

namespace qv {

typedef int SoundRef;  // index into the sound table
typedef int SourceRef; // 0..63
inline constexpr SoundRef SND_Invalid = -1;
inline constexpr SourceRef SRC_Invalid = -1;
inline constexpr int audio_source_count = 64;
inline constexpr size_t audio_stream_ring_size = 16;

// Scripts pass any integer as a repeat: a fixed underlying type keeps every such value a valid one.
enum SourceRepeat : int { SR_Once = 0, SR_Loop = 1 };
enum SourceState : int { SS_Initial = 0, SS_Playing = 1, SS_Paused = 2, SS_Stopped = 3, SS_Invalid = 4 };

// A volume below 0 plays as 0 and a panning outside -1..1 as the nearer end; a NaN gives 0 for either.
struct StereoSourceState {
	float volume = 1.f;
	SourceRepeat repeat = SR_Once;
	float panning = 0.f; // -1 left .. 1 right
};

struct SpatializedSourceState {
	Mat4 mtx = Mat4::Identity;
	float volume = 1.f;
	SourceRepeat repeat = SR_Once;
	Vec3 vel = {0.f, 0.f, 0.f};
};

// The buffers of one loaded sound, played in order; empty marks a free slot.
typedef std::vector<ALuint> ALSound;

// Never shrinks; grows by 16 free slots when a load finds none.
extern std::vector<ALSound> sounds;

// The streaming state of one source.
struct ALStream {
	std::mutex lock;
	IAudioStreamer streamer = {};                  // all null when idle
	AudioStreamRef stream = InvalidAudioStreamRef; // invalid when the source is not streaming
	std::vector<ALuint> buffers;                   // the ring
	std::vector<time_ns> time_stamps;              // per ring buffer, the streamer's time stamp after its frame
	std::vector<AudioFrameFormat> formats;         // per ring buffer
	time_ns time_code = 0;                         // the duration of the last stream that ended here
	size_t free_count = 0;                         // ring buffers neither queued nor filled
	size_t oldest_index = 0;                       // the queued buffer playing now, next to unqueue
	size_t fill_index = 0;                         // the next buffer to fill
	size_t empty_passes = 0;                       // refill passes without a frame while not at the end
	bool repeat = false;
	bool paused = false;                           // by PauseSource: the refill never starts the source
};

struct ALMixer {
	std::mutex lock;
	gen_ref update;
	ALCdevice *device = nullptr;
	ALCcontext *context = nullptr;
	std::array<ALuint, audio_source_count> sources = {};
	std::array<ALStream, audio_source_count> streams;
	std::array<SoundRef, audio_source_count> sound_of_source; // what Play queued on each source
	ALMixer() { sound_of_source.fill(SND_Invalid); }
};

extern ALMixer al_mixer;

bool AudioInit();
void AudioShutdown();
bool IsAudioUp();

// Whole sounds; SND_Invalid on failure.
SoundRef LoadSound(const IAudioStreamer &streamer, const char *name);
SoundRef LoadWAVSoundFile(const char *path);
SoundRef LoadWAVSoundAsset(const char *name);
SoundRef LoadOGGSoundFile(const char *path);
SoundRef LoadOGGSoundAsset(const char *name);
SoundRef LoadLPCMSound(const void *ptr, size_t size, AudioFrameFormat format);
// Stops the sources that still hold the sound, then deletes its buffers.
void UnloadSound(SoundRef snd);

// SRC_Invalid when the sound is not in the table or no source is free.
SourceRef PlayStereo(SoundRef snd, const StereoSourceState &state);
SourceRef PlaySpatialized(SoundRef snd, const SpatializedSourceState &state);

// Streams start within one refill period. SRC_Invalid when the streamer is not valid, no source is free or
// the name does not open.
SourceRef StreamWAVFileStereo(const char *path, const StereoSourceState &state);
SourceRef StreamWAVAssetStereo(const char *name, const StereoSourceState &state);
SourceRef StreamOGGFileStereo(const char *path, const StereoSourceState &state);
SourceRef StreamOGGAssetStereo(const char *name, const StereoSourceState &state);
SourceRef StreamWAVFileSpatialized(const char *path, const SpatializedSourceState &state);
SourceRef StreamWAVAssetSpatialized(const char *name, const SpatializedSourceState &state);
SourceRef StreamOGGFileSpatialized(const char *path, const SpatializedSourceState &state);
SourceRef StreamOGGAssetSpatialized(const char *name, const SpatializedSourceState &state);
// The mixer keeps a copy of the table.
SourceRef StreamAudioFileStereo(IAudioStreamer &streamer, const char *path, const StereoSourceState &state);
SourceRef StreamAudioFileSpatialized(IAudioStreamer &streamer, const char *path, const SpatializedSourceState &state);
// Through the tracker-module plug-in.
SourceRef StreamModuleFileStereo(const char *path, const StereoSourceState &state);
SourceRef StreamModuleFileSpatialized(const char *path, const SpatializedSourceState &state);

// Out-of-range sources: setters do nothing, queries give 0, false or SS_Invalid.
time_ns GetSourceTimecode(SourceRef source);
time_ns GetSourceDuration(SourceRef source); // 0 when the source is not streaming
bool SetSourceTimecode(SourceRef source, int64_t t);
void SetSourceVolume(SourceRef source, float volume);
void SetSourcePanning(SourceRef source, float panning);
void SetSourceRepeat(SourceRef source, SourceRepeat repeat);
void SetSourceTransform(SourceRef source, const Mat4 &world, const Vec3 &velocity);
SourceState GetSourceState(SourceRef source);
void PauseSource(SourceRef source); // no resume: a paused source plays again only once stopped and reused
void StopSource(SourceRef source);
void StopAllSources();

void SetListener(const Mat4 &world, const Vec3 &velocity);

// The refill pass, run by the timer thread.
void UpdateAudio();

} // namespace qv
