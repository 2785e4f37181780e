// The built-in streamer of Ogg Vorbis, mono or stereo, at 44.1 or 48 kHz, decoded by libvorbisfile. The
// decoder reads the stream's bytes only through the stream's reader and provider, so files and assets decode
// through the same code. The table guards itself: a slow open never holds off the refill of other streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/audio/audio_streamer.h"
#include "foundation/io.h"

struct OggVorbis_File;

namespace qv {

inline constexpr size_t ogg_frame_samples = 16384; // all channels together

struct OGGStream {
	const Reader *reader = nullptr; // null when the slot is free
	const ReadProvider *provider = nullptr;
	Handle handle;
	AudioFrameFormat format = AudioFrameFormat(0);
	OggVorbis_File *decoder = nullptr; // libvorbisfile's, allocated apart: it points into itself
	// Holds the slot index; the decoder's input finds its stream through it, never through a pointer into the
	// table, whose slots move when it grows.
	std::unique_ptr<int> user_value;
	std::vector<int16_t> samples;
};

// Shared by the file and asset variants; an AudioStreamRef is an index.
extern std::vector<OGGStream> g_streams;

int OGGAudioStreamStartup();
void OGGAudioStreamShutdown();
AudioStreamRef OGGAudioStreamOpen(const ReadProvider *provider, const Reader *reader, const char *name);
AudioStreamRef OGGAudioStreamOpenFile(const char *path);
AudioStreamRef OGGAudioStreamOpenAsset(const char *name);
int OGGAudioStreamClose(AudioStreamRef ref);
int OGGAudioStreamSeek(AudioStreamRef ref, int64_t t);
int64_t OGGAudioStreamGetDuration(AudioStreamRef ref);
int64_t OGGAudioStreamGetTimeStamp(AudioStreamRef ref);
int OGGAudioStreamIsEnded(AudioStreamRef ref);
int OGGAudioStreamGetFrame(AudioStreamRef ref, uintptr_t *data, int *size, AudioFrameFormat *format);

IAudioStreamer MakeOGGFileStreamer();
IAudioStreamer MakeOGGAssetStreamer();

} // namespace qv
