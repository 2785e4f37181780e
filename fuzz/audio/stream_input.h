// A fuzz input opened as a sound file by one of the engine's streamers and read to its end.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/audio/audio_streamer.h"
#include "support/quiet_log.h"

namespace qv_fuzz {

inline void StreamFile(const IAudioStreamer &streamer, const char *extension, const uint8_t *data, size_t size) {
	static const std::string path = [extension] {
		SilenceLog();
		return "/tmp/qv_fuzz_sound_" + std::to_string(getpid()) + extension;
	}();
	if (FILE *file = std::fopen(path.c_str(), "wb")) {
		std::fwrite(data, 1, size, file);
		std::fclose(file);
	}
	const AudioStreamRef ref = streamer.Open(path.c_str());
	if (ref == InvalidAudioStreamRef)
		return;
	streamer.GetDuration(ref);
	uintptr_t frame = 0;
	int bytes = 0;
	AudioFrameFormat format{};
	for (int pass = 0; pass < 2; ++pass) {
		for (int i = 0; i < 4096 && streamer.GetFrame(ref, &frame, &bytes, &format); ++i)
			streamer.GetTimeStamp(ref);
		streamer.IsEnded(ref);
		streamer.Seek(ref, 1000000); // 1 ms, then read again from there
	}
	streamer.Close(ref);
}

} // namespace qv_fuzz
