// Ogg Vorbis files through the engine's OGG streamer.
#include "engine/audio/ogg_streamer.h"
#include "stream_input.h"

// libvorbisfile 1.3.7 loses the list of serial numbers it gathered when a later link's headers fail to read
// (a few bytes per such open): the library's leak, not the streamer's.
extern "C" const char *__lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }
// The suppression names the library by the frames of the allocation's stack: the fast unwinder often loses
// libvorbisfile's frame and reports the leak from inside libvorbis.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const IAudioStreamer streamer = qv::MakeOGGFileStreamer();
	qv_fuzz::StreamFile(streamer, ".ogg", data, size);
	return 0;
}
