// WAV files through the engine's WAV streamer.
#include "engine/audio/wav_streamer.h"
#include "stream_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const IAudioStreamer streamer = qv::MakeWAVFileStreamer();
	qv_fuzz::StreamFile(streamer, ".wav", data, size);
	return 0;
}
