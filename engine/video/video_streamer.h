// Video streamers: plug-in libraries that decode video and export a table of twelve C functions. Scripts call
// the functions themselves and UpdateTexture once per rendered frame; everything runs on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/math/vector.h"
#include "foundation/shared_library.h"
#include "foundation/time.h"

// The pixel layout of a frame. The value 2 is 8-bit RGBA.
enum VideoFrameFormat : int32_t {
	VFF_UNKNOWN = -1,
	VFF_YUV422 = 0, // packed 4:2:2 luma/chroma pairs, two bytes per pixel
	VFF_RGB24 = 1,
};

extern "C" {

// The plug-in ABI; h is the plug-in's handle of an open video. A frame's pixels stay valid, unchanged, from
// GetFrame until FreeFrame of its number, and several frames may be out at once.
struct IVideoStreamer {
	int (*Startup)();   // non-zero on success
	void (*Shutdown)(); // releases everything
	intptr_t (*Open)(const char *name);
	int (*Play)(intptr_t h); // starts or resumes decoding
	int (*Pause)(intptr_t h);
	int (*Close)(intptr_t h);
	int (*Seek)(intptr_t h, int64_t t);
	int64_t (*GetDuration)(intptr_t h);
	int64_t (*GetTimeStamp)(intptr_t h);
	int (*IsEnded)(intptr_t h); // non-zero at the end
	// The current frame's pixels, size in pixels, row pitch and format; its non-zero number, or 0 when no
	// frame is available.
	int (*GetFrame)(intptr_t h, intptr_t *ptr, int *width, int *height, int *pitch, VideoFrameFormat *format);
	int (*FreeFrame)(intptr_t h, int frame); // gives a frame handed out by GetFrame back
};
}

namespace qv {

// Every library MakeVideoStreamer tried, keyed by the path text as given; failures are kept as 0. Separate
// from the audio cache. Libraries are never unloaded.
extern std::map<std::string, SharedLib> g_video_module_cache;

// All twelve functions set.
bool IsValid(const IVideoStreamer &streamer);

// All null when the library or one of its functions cannot be had.
IVideoStreamer MakeVideoStreamer(const char *module_path);
IVideoStreamer MakeVideoStreamer(const SharedLib &lib);

// Uploads the video's current frame into texture. texture, size and format are the caller's state from call to
// call: the texture in use (invalid before the first frame) and the size and kit format it was made for. A
// frame of another size or format gets a new texture; destroy says whether the outdated one is destroyed or
// left to the caller. The kit reads the plug-in's pixels in place and gives the frame back after its next
// frame. False when the table is incomplete, no frame is available, its format is unknown or no texture could
// be made; a frame taken and not uploaded is given back at once.
bool UpdateTexture(IVideoStreamer &streamer, intptr_t &handle, Texture &texture, tVec2<int> &size,
                   bgfx::TextureFormat::Enum &format, bool destroy);

// What ReleaseFrame needs to give one uploaded frame back, made on the heap per frame. It holds its own copy
// of the table, so the caller's copy may be gone by then.
struct VideoFrameRelease {
	IVideoStreamer streamer;
	intptr_t handle;
	int frame;
};

// The release callback of a frame's kit memory: FreeFrame of the frame its record names, then the record
// is freed.
void ReleaseFrame(void *data, void *record);

} // namespace qv
