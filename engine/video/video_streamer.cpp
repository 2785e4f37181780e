#include "engine/video/video_streamer.h"

#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

namespace {

// The exported names, in table order. Private to this unit: the audio streamers' names take the public one.
const char *const base_function_names[12] = {"Startup",      "Shutdown", "Open",     "Play",
                                             "Pause",        "Close",    "Seek",     "GetDuration",
                                             "GetTimeStamp", "IsEnded",  "GetFrame", "FreeFrame"};

} // namespace

std::map<std::string, SharedLib> g_video_module_cache;

bool IsValid(const IVideoStreamer &s) {
	return s.Startup && s.Shutdown && s.Open && s.Play && s.Pause && s.Close && s.Seek && s.GetDuration &&
	       s.GetTimeStamp && s.IsEnded && s.GetFrame && s.FreeFrame;
}

IVideoStreamer MakeVideoStreamer(const char *module_path) {
	const SharedLib lib = LoadCachedSharedLibrary(g_video_module_cache, module_path);
	if (!lib)
		return {};
	return MakeVideoStreamer(lib);
}

IVideoStreamer MakeVideoStreamer(const SharedLib &lib) {
	void *functions[12];
	for (int n = 0; n < 12; ++n) {
		functions[n] = GetFunctionPointer(lib, base_function_names[n]);
		if (!functions[n]) {
			warn(format("failed to load %1 video stream function").arg(base_function_names[n]).c_str());
			return {};
		}
	}
	IVideoStreamer s;
	s.Startup = reinterpret_cast<decltype(s.Startup)>(functions[0]);
	s.Shutdown = reinterpret_cast<decltype(s.Shutdown)>(functions[1]);
	s.Open = reinterpret_cast<decltype(s.Open)>(functions[2]);
	s.Play = reinterpret_cast<decltype(s.Play)>(functions[3]);
	s.Pause = reinterpret_cast<decltype(s.Pause)>(functions[4]);
	s.Close = reinterpret_cast<decltype(s.Close)>(functions[5]);
	s.Seek = reinterpret_cast<decltype(s.Seek)>(functions[6]);
	s.GetDuration = reinterpret_cast<decltype(s.GetDuration)>(functions[7]);
	s.GetTimeStamp = reinterpret_cast<decltype(s.GetTimeStamp)>(functions[8]);
	s.IsEnded = reinterpret_cast<decltype(s.IsEnded)>(functions[9]);
	s.GetFrame = reinterpret_cast<decltype(s.GetFrame)>(functions[10]);
	s.FreeFrame = reinterpret_cast<decltype(s.FreeFrame)>(functions[11]);
	return s;
}

void ReleaseFrame(void *, void *record) {
	const auto *release = static_cast<VideoFrameRelease *>(record);
	release->streamer.FreeFrame(release->handle, release->frame);
	delete release;
}

} // namespace qv
