/*
 * Binds a plug-in library's exported functions into a table and uploads the current decoded frame
 * into a bgfx texture without copying its pixels first. The path form of MakeVideoStreamer gets
 * the library through the module cache and passes it to the library form, which returns a full
 * table or an empty one. UpdateTexture takes a frame and from then on owes the plug-in one
 * FreeFrame: its failure paths call that directly, while the upload path leaves it to ReleaseFrame
 * through a heap record.
 */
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
	// Slots follow base_function_names, so each index in the casts below must match a name's
	// position there: 6 is "Seek", 10 is "GetFrame". Reordering the names alone would still
	// compile and bind the wrong functions.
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

bool UpdateTexture(IVideoStreamer &streamer, intptr_t &handle, Texture &texture, tVec2<int> &size,
                   bgfx::TextureFormat::Enum &format, bool destroy) {
	if (!IsValid(streamer))
		return false;

	intptr_t pixels = 0;
	int width = 0, height = 0, pitch = 0;
	VideoFrameFormat frame_format = VFF_UNKNOWN;
	const int frame = streamer.GetFrame(handle, &pixels, &width, &height, &pitch, &frame_format);
	// No frame was taken, so none is given back, and the caller's texture, size and format stay as
	// they were.
	if (frame == 0) {
		warn("Unable to get video frame");
		return false;
	}
	static const bgfx::TextureFormat::Enum kit_formats[3] = {bgfx::TextureFormat::RG8, bgfx::TextureFormat::RGB8,
	                                                         bgfx::TextureFormat::RGBA8};
	// The cast turns VFF_UNKNOWN (-1) into 4294967295, so one comparison rejects negative values
	// and those past the end of kit_formats.
	if (uint32_t(frame_format) > 2) {
		warn(qv::format("Unsupported video frame format (%1)").arg(int(frame_format)).c_str());
		streamer.FreeFrame(handle, frame);
		return false;
	}
	const bgfx::TextureFormat::Enum kit_format = kit_formats[frame_format];

	// Rows are taken as packed: the frame's own pitch is not used.
	bgfx::TextureInfo info;
	// One layer without mips: 640 x 360 in RGBA8 gives a storageSize of 640 * 360 * 4 = 921600
	// bytes.
	bgfx::calcTextureSize(info, uint16_t(width), uint16_t(height), 1, false, false, 1, kit_format);

	const bool same = bgfx::isValid(texture.handle) && width == size.x && height == size.y && kit_format == format;
	if (!same) {
		// texture is overwritten below, so a caller passing destroy as false needs its own copy of
		// the old handle.
		if (bgfx::isValid(texture.handle) && destroy)
			bgfx::destroy(texture.handle);
		texture = CreateTexture(width, height, qv::format("VideoStream texture %1").arg(frame).c_str(), 0, kit_format);
		if (!bgfx::isValid(texture.handle)) {
			// texture now holds an invalid handle, so the next call finds same false and tries to
			// create it again.
			streamer.FreeFrame(handle, frame);
			return false;
		}
	}

	size = {width, height};
	format = kit_format;
	// On the heap because bgfx reads the referenced pixels after this call has returned.
	auto *release = new VideoFrameRelease{streamer, handle, frame};
	const bgfx::Memory *mem =
	    bgfx::makeRef(reinterpret_cast<const void *>(pixels), info.storageSize, ReleaseFrame, release);
	bgfx::updateTexture2D(texture.handle, 0, 0, 0, 0, uint16_t(width), uint16_t(height), mem, UINT16_MAX);
	return true;
}

void ReleaseFrame(void *, void *record) {
	const auto *release = static_cast<VideoFrameRelease *>(record);
	release->streamer.FreeFrame(release->handle, release->frame);
	delete release;
}

} // namespace qv
