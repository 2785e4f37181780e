// The methods of the streamer tables: each calls the plug-in's function of its name. A table whose plug-in did
// not load lacks it, and the call is refused rather than made through a null pointer. Stream references come
// back as a C int, so the invalid reference reads -1.
#pragma once

#include <cstdint>

#include "binding/runtime/guarded.h"
#include "engine/audio/audio_streamer.h"
#include "engine/video/video_streamer.h"

namespace qv::bind {

template <class F> F Present(F f, const char *name, const char *table) {
	if (!f)
		refuse("function %s of %s is missing: the plug-in did not load", name, table);
	return f;
}

inline int Startup(const IAudioStreamer &s) { return Present(s.Startup, "Startup", "IAudioStreamer")(); }
inline void Shutdown(const IAudioStreamer &s) { Present(s.Shutdown, "Shutdown", "IAudioStreamer")(); }
inline int Open(const IAudioStreamer &s, const char *name) {
	return int(Present(s.Open, "Open", "IAudioStreamer")(name));
}
inline int Close(const IAudioStreamer &s, int ref) {
	return Present(s.Close, "Close", "IAudioStreamer")(AudioStreamRef(ref));
}
inline int Seek(const IAudioStreamer &s, int ref, int64_t t) {
	return Present(s.Seek, "Seek", "IAudioStreamer")(AudioStreamRef(ref), t);
}
inline int64_t GetDuration(const IAudioStreamer &s, int ref) {
	return Present(s.GetDuration, "GetDuration", "IAudioStreamer")(AudioStreamRef(ref));
}
inline int64_t GetTimeStamp(const IAudioStreamer &s, int ref) {
	return Present(s.GetTimeStamp, "GetTimeStamp", "IAudioStreamer")(AudioStreamRef(ref));
}
inline int IsEnded(const IAudioStreamer &s, int ref) {
	return Present(s.IsEnded, "IsEnded", "IAudioStreamer")(AudioStreamRef(ref));
}

inline int Startup(const IVideoStreamer &s) { return Present(s.Startup, "Startup", "IVideoStreamer")(); }
inline void Shutdown(const IVideoStreamer &s) { Present(s.Shutdown, "Shutdown", "IVideoStreamer")(); }
inline intptr_t Open(const IVideoStreamer &s, const char *name) {
	return Present(s.Open, "Open", "IVideoStreamer")(name);
}
inline int Play(const IVideoStreamer &s, intptr_t h) { return Present(s.Play, "Play", "IVideoStreamer")(h); }
inline int Pause(const IVideoStreamer &s, intptr_t h) { return Present(s.Pause, "Pause", "IVideoStreamer")(h); }
inline int Close(const IVideoStreamer &s, intptr_t h) { return Present(s.Close, "Close", "IVideoStreamer")(h); }
inline int Seek(const IVideoStreamer &s, intptr_t h, int64_t t) {
	return Present(s.Seek, "Seek", "IVideoStreamer")(h, t);
}
inline int64_t GetDuration(const IVideoStreamer &s, intptr_t h) {
	return Present(s.GetDuration, "GetDuration", "IVideoStreamer")(h);
}
inline int64_t GetTimeStamp(const IVideoStreamer &s, intptr_t h) {
	return Present(s.GetTimeStamp, "GetTimeStamp", "IVideoStreamer")(h);
}
inline int IsEnded(const IVideoStreamer &s, intptr_t h) {
	return Present(s.IsEnded, "IsEnded", "IVideoStreamer")(h);
}
// The five outputs start as the script's values, so one the plug-in leaves alone comes back as given.
inline int GetFrame(const IVideoStreamer &s, intptr_t h, intptr_t &ptr, int &width, int &height, int &pitch,
                    VideoFrameFormat &format) {
	return Present(s.GetFrame, "GetFrame", "IVideoStreamer")(h, &ptr, &width, &height, &pitch, &format);
}
inline int FreeFrame(const IVideoStreamer &s, intptr_t h, int frame) {
	return Present(s.FreeFrame, "FreeFrame", "IVideoStreamer")(h, frame);
}

// The handle is only read: scripts never get it back.
inline bool UpdateTexture(IVideoStreamer &streamer, intptr_t handle, Texture &texture, tVec2<int> &size,
                          bgfx::TextureFormat::Enum &format, bool destroy) {
	return qv::UpdateTexture(streamer, handle, texture, size, format, destroy);
}

} // namespace qv::bind
