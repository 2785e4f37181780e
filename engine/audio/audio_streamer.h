// Audio streamers: a C table of nine functions that opens a named stream and hands out its PCM piece by
// piece. The engine's WAV and OGG readers are such tables, and plug-in libraries export the same nine names.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/shared_library.h"

// Interleaved signed 16-bit samples in machine byte order, left then right for stereo; 0 is no format.
enum AudioFrameFormat : uint32_t {
	AFF_LPCM_44KHZ_S16_Mono = 1,
	AFF_LPCM_48KHZ_S16_Mono = 2,
	AFF_LPCM_44KHZ_S16_Stereo = 3,
	AFF_LPCM_48KHZ_S16_Stereo = 4,
};

// Indexed by the format value, 0 included.
inline constexpr uint64_t AFF_Frequency[5] = {0, 44100, 48000, 44100, 48000};
inline constexpr uint64_t AFF_ChannelCount[5] = {0, 1, 1, 2, 2};
inline constexpr uint64_t AFF_Resolution[5] = {0, 16, 16, 16, 16};

// A streamer's handle of one open stream, meaningful only to that streamer.
typedef uint32_t AudioStreamRef;
inline constexpr AudioStreamRef InvalidAudioStreamRef = 0xFFFFFFFF;

extern "C" {

// The plug-in ABI. A frame's bytes belong to the streamer and stay valid until its next call on that stream.
struct IAudioStreamer {
	int (*Startup)();                         // non-zero on success
	void (*Shutdown)();                       // releases everything the streamer holds
	AudioStreamRef (*Open)(const char *name); // InvalidAudioStreamRef on failure
	int (*Close)(AudioStreamRef ref);         // non-zero when it was open
	int (*Seek)(AudioStreamRef ref, int64_t t);
	int64_t (*GetDuration)(AudioStreamRef ref);  // 0 when unknown or invalid
	int64_t (*GetTimeStamp)(AudioStreamRef ref); // current decode position
	int (*IsEnded)(AudioStreamRef ref);          // an invalid stream counts as ended
	// Non-zero when a frame was delivered; 0 when none is available now (at the end, or not yet).
	int (*GetFrame)(AudioStreamRef ref, uintptr_t *data, int *size, AudioFrameFormat *format);
};
}

namespace qv {

// The exported names, in table order.
extern const char *const base_function_names[9];

// Every library MakeAudioStreamer tried, keyed by the path text as given; failures are kept as 0.
// Libraries are never unloaded.
extern std::map<std::string, SharedLib> g_audio_module_cache;

inline uint64_t GetSampleFrameSize(AudioFrameFormat format) {
	return format <= 4 ? AFF_ChannelCount[format] * AFF_Resolution[format] / 8 : 0;
}
inline uint64_t GetBytesPerSecond(AudioFrameFormat format) {
	return format <= 4 ? AFF_Frequency[format] * GetSampleFrameSize(format) : 0;
}

// All nine functions set.
bool IsValid(const IAudioStreamer &streamer);

// All null when the library or one of its functions cannot be had.
IAudioStreamer MakeAudioStreamer(const char *module_path);
IAudioStreamer MakeAudioStreamer(const SharedLib &lib);

// The tracker-module plug-in "audio_xmp.dylib", tried and started once until ShutdownModuleStreamer; null
// when it is missing or its Startup failed. Main thread only.
const IAudioStreamer *GetModuleStreamer();
// Calls the plug-in's Shutdown when it was started and forgets it; the library stays loaded.
void ShutdownModuleStreamer();

} // namespace qv
