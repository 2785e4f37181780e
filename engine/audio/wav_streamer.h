// The built-in streamer of RIFF/WAVE files of 16-bit PCM, mono or stereo, at 44.1 or 48 kHz: the chunks are
// walked once at open, then the sample data is handed out in pieces of at most 16 KiB read straight from the
// input.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio_streamer.h"
#include "foundation/io.h"

namespace qv {

inline constexpr size_t wav_frame_capacity = 16384;

struct WAVStream {
	const Reader *reader = nullptr; // null in a free slot
	const ReadProvider *provider = nullptr;
	Handle handle;
	AudioFrameFormat format = AudioFrameFormat(0); // 0 until a usable format chunk was read
	std::vector<uint8_t> buffer;                   // the frame handed out last
	uint64_t data_offset = 0;                      // first sample byte; 0 when there is no data chunk
	uint64_t data_size = 0;                        // whole sample frames only
};

// Shared by the file and asset variants; an AudioStreamRef is an index.
extern std::vector<WAVStream> streams;

int WavAudioStreamStartup();
void WavAudioStreamShutdown();
AudioStreamRef WavAudioStreamOpen(const ReadProvider *provider, const Reader *reader, const char *name);
AudioStreamRef WavAudioStreamOpenFile(const char *path);
AudioStreamRef WavAudioStreamOpenAsset(const char *name);
int WavAudioStreamClose(AudioStreamRef ref);
int WavAudioStreamSeek(AudioStreamRef ref, int64_t t);
int64_t WavAudioStreamGetDuration(AudioStreamRef ref);
int64_t WavAudioStreamGetTimeStamp(AudioStreamRef ref);
int WavAudioStreamIsEnded(AudioStreamRef ref);
int WavAudioStreamGetFrame(AudioStreamRef ref, uintptr_t *data, int *size, AudioFrameFormat *format);

IAudioStreamer MakeWAVFileStreamer();
IAudioStreamer MakeWAVAssetStreamer();

} // namespace qv
