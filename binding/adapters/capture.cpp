/*
 * Queues texture read-backs and copies each into its picture once its frame is reached.
 * CaptureTexture adds to one static list, DeliverCaptures takes out the ready entries and writes
 * them, and DropCaptures empties it.
 */
#include "binding/adapters/capture.h"

#include <algorithm>
#include <vector>

#include "engine/render/texture.h"
#include "foundation/log.h"

namespace qv::bind {

namespace {

struct PendingCapture {
	uint32_t frame;
	TextureCapture capture; // written by the kit during that frame
	Picture *picture;
	std::shared_ptr<LuaValueRef> box; // keeps the picture's box from being collected
};

// Rendering thread only, like the kit.
std::vector<PendingCapture> &pending() {
	static std::vector<PendingCapture> captures;
	return captures;
}

void deliver(const PendingCapture &p) {
	if (!p.box->alive()) // the picture went with its Lua state
		return;
	const Picture &picture = *p.picture;
	const bgfx::TextureInfo &info = p.capture.info;
	// Bytes are scaled to bits, so a 4-byte format matches 32; the size test keeps the copy inside
	// the buffer.
	if (picture.GetWidth() != info.width || picture.GetHeight() != info.height ||
	    size_of(picture.GetFormat()) * 8 != info.bitsPerPixel || GetDataSize(picture) > p.capture.pixels.size()) {
		warn("Captured texture not written: the picture no longer has the read-back texture's size and format.");
		return;
	}
	std::copy_n(p.capture.pixels.data(), GetDataSize(picture), p.picture->GetData());
}

} // namespace

uint32_t CaptureTexture(uint16_t &view_id, const PipelineResources &resources, const TextureRef &tex,
                        const Texture &read_back, HeldBox<Picture> pic) {
	TextureCapture capture;
	const uint32_t frame = qv::CaptureTexture(view_id, resources, tex, read_back, capture);
	// The move must keep the pixel buffer's address, as the kit writes there later.
	if (frame != 0xFFFF)
		pending().push_back({frame, std::move(capture), &pic.object, std::move(pic.box)});
	return frame;
}

void DeliverCaptures(uint32_t frame) {
	std::vector<PendingCapture> &captures = pending();
	std::vector<PendingCapture> ready;
	for (auto it = captures.begin(); it != captures.end();) {
		// The signed difference survives counter wrap: frame 2 against 0xFFFFFFFF gives 3, so it
		// is ready.
		if (int32_t(frame - it->frame) >= 0) {
			ready.push_back(std::move(*it));
			it = captures.erase(it);
		} else {
			++it;
		}
	}
	for (const PendingCapture &p : ready)
		deliver(p);
}

void DropCaptures() {
	// Swapped out first, so the list is already empty while the boxes are released.
	std::vector<PendingCapture> dropped;
	dropped.swap(pending());
}

} // namespace qv::bind
