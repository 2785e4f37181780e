// Screenshots requested during a frame, taken after it ran: to the callback, else to TGA files.
#include "platform/kit/src/front_end/state.h"

#include <cstdio>

namespace qv::kit {

// Sizes are stored low byte first: a width of 1920 (0x0780) becomes 0x80, 0x07. The pixels are
// written as they come, since TGA also stores blue first.
static bool write_tga(const char *path, uint16_t width, uint16_t height, const uint8_t *bgra) {
	FILE *file = std::fopen(path, "wb");
	if (!file)
		return false;
	// Uncompressed true-colour, 32 bits, 8 alpha bits, rows from the top.
	uint8_t header[18] = {0,
	                      0,
	                      2,
	                      0,
	                      0,
	                      0,
	                      0,
	                      0,
	                      0,
	                      0,
	                      0,
	                      0,
	                      uint8_t(width),
	                      uint8_t(width >> 8),
	                      uint8_t(height),
	                      uint8_t(height >> 8),
	                      32,
	                      0x28};
	size_t bytes = size_t(width) * height * 4;
	bool ok =
	    std::fwrite(header, 1, sizeof header, file) == sizeof header && std::fwrite(bgra, 1, bytes, file) == bytes;
	// fclose is called first so that the file is closed even after a short write; its own result
	// counts because buffered data may only fail to reach the disk there.
	return std::fclose(file) == 0 && ok;
}

// The list is swapped out first, so a request made from the callback waits for the next frame
// instead of changing the list being walked.
void take_screen_shots() {
	State &s = state();
	std::vector<ScreenShot> shots;
	shots.swap(s.screen_shots);
	for (const ScreenShot &shot : shots) {
		uint16_t width = s.back_buffer.width, height = s.back_buffer.height;
		if (isValid(shot.frame_buffer)) {
			// A frame buffer destroyed after its request is no longer live here, and its shot is
			// skipped without a warning.
			FrameBufferRecord *fb = s.frame_buffers.get(shot.frame_buffer.idx);
			if (!fb)
				continue;
			width = fb->desc.width;
			height = fb->desc.height;
		}
		if (!width || !height)
			continue;
		// size_t keeps the product from overflowing int at large sizes.
		std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
		s.backend->read_frame_buffer(shot.frame_buffer, width, height, pixels.data());
		if (s.init.callback)
			s.init.callback->screenShot(shot.path.c_str(), width, height, width * 4u, pixels.data(),
			                            uint32_t(pixels.size()), false);
		else if (!write_tga(shot.path.c_str(), width, height, pixels.data()))
			warn("requestScreenShot: could not write '%s'", shot.path.c_str());
	}
}

} // namespace qv::kit
