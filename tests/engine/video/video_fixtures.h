// Shared pieces of the video tests: the test plug-in's paths and its counters, read through its own exports.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/video/video_streamer.h"
#include "foundation/shared_library.h"
#include "plugin/test_video_frames.h"

namespace qv_test {

inline const std::string video_plugin = std::string(QV_TEST_VIDEO_STREAMER_DIR) + "/qv_test_video_streamer.so";
inline const std::string video_plugin_no_free_frame =
    std::string(QV_TEST_VIDEO_STREAMER_DIR) + "/qv_test_video_streamer_no_free_frame.so";

// The complete test plug-in's read-outs: calls per frame number, frames still out, the last number given.
struct TestVideoPlugin {
	qv::SharedLib lib = qv::LoadSharedLibrary(video_plugin.c_str());

	int Call(const char *name) const {
		auto fn = reinterpret_cast<int (*)()>(qv::GetFunctionPointer(lib, name));
		return fn ? fn() : -1;
	}
	int Call(const char *name, int frame) const {
		auto fn = reinterpret_cast<int (*)(int)>(qv::GetFunctionPointer(lib, name));
		return fn ? fn(frame) : -1;
	}
	int Gets(int frame) const { return Call("TestVideoGetFrameCalls", frame); }
	int Frees(int frame) const { return Call("TestVideoFreeFrameCalls", frame); }
	int ForeignFrees(int frame) const { return Call("TestVideoForeignFrees", frame); }
	int FramesOut() const { return Call("TestVideoFramesOut"); }
	int LastFrame() const { return Call("TestVideoLastFrame"); }
};

inline bool AllNull(const IVideoStreamer &s) {
	const IVideoStreamer none{};
	return std::memcmp(&s, &none, sizeof s) == 0;
}

// The bytes the plug-in puts in frame n of width x height pixels at that many bytes each, rows packed.
inline std::vector<uint8_t> ExpectedFrameBytes(int frame, int width, int height, int bytes_per_pixel) {
	std::vector<uint8_t> bytes(size_t(width) * height * bytes_per_pixel);
	for (size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = TestVideoFrameByte(frame, int(i));
	return bytes;
}

} // namespace qv_test
