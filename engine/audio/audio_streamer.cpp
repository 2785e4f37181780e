/*
 * Turns a shared library into a table of nine function pointers and holds the state of one
 * plug-in. Loading by path goes through the library cache, then the exported names are looked up
 * in table order. The first missing name gives up the whole table, so a result is either complete
 * or all null. GetModuleStreamer builds its table on the first call and repeats that outcome until
 * ShutdownModuleStreamer clears it.
 */
#include "engine/audio/audio_streamer.h"

#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

// The order is a contract: MakeAudioStreamer casts entry n to a fixed member, so 4 must stay Seek.
const char *const base_function_names[9] = {"Startup",     "Shutdown",     "Open",    "Close",   "Seek",
                                            "GetDuration", "GetTimeStamp", "IsEnded", "GetFrame"};

std::map<std::string, SharedLib> g_audio_module_cache;

bool IsValid(const IAudioStreamer &s) {
	return s.Startup && s.Shutdown && s.Open && s.Close && s.Seek && s.GetDuration && s.GetTimeStamp && s.IsEnded &&
	       s.GetFrame;
}

IAudioStreamer MakeAudioStreamer(const char *module_path) {
	const SharedLib lib = LoadCachedSharedLibrary(g_audio_module_cache, module_path);
	if (!lib)
		return {};
	return MakeAudioStreamer(lib);
}

IAudioStreamer MakeAudioStreamer(const SharedLib &lib) {
	void *functions[9];
	for (int n = 0; n < 9; ++n) {
		functions[n] = GetFunctionPointer(lib, base_function_names[n]);
		if (!functions[n]) {
			warn(format("failed to load %1 audio stream function").arg(base_function_names[n]).c_str());
			return {};
		}
	}
	IAudioStreamer s;
	s.Startup = reinterpret_cast<decltype(s.Startup)>(functions[0]);
	s.Shutdown = reinterpret_cast<decltype(s.Shutdown)>(functions[1]);
	s.Open = reinterpret_cast<decltype(s.Open)>(functions[2]);
	s.Close = reinterpret_cast<decltype(s.Close)>(functions[3]);
	s.Seek = reinterpret_cast<decltype(s.Seek)>(functions[4]);
	s.GetDuration = reinterpret_cast<decltype(s.GetDuration)>(functions[5]);
	s.GetTimeStamp = reinterpret_cast<decltype(s.GetTimeStamp)>(functions[6]);
	s.IsEnded = reinterpret_cast<decltype(s.IsEnded)>(functions[7]);
	s.GetFrame = reinterpret_cast<decltype(s.GetFrame)>(functions[8]);
	return s;
}

// The tracker-module plug-in: tried once, started once, until ShutdownModuleStreamer.
static bool module_tried = false;
static bool module_started = false;
static IAudioStreamer module_streamer = {};

const IAudioStreamer *GetModuleStreamer() {
	if (!module_tried) {
		// Set before the attempt, so a missing plug-in or a failed Startup is not retried on every
		// call.
		module_tried = true;
		module_streamer = MakeAudioStreamer("audio_xmp.dylib");
		if (IsValid(module_streamer) && module_streamer.Startup())
			module_started = true;
	}
	return module_started ? &module_streamer : nullptr;
}

void ShutdownModuleStreamer() {
	if (module_started && IsValid(module_streamer))
		module_streamer.Shutdown();
	// A pointer handed out earlier still points here and now sees null functions.
	module_streamer = {};
	module_started = false;
	module_tried = false;
}

} // namespace qv
