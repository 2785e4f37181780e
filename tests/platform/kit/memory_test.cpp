/*
 * Pins down who owns memory handed to bgfx calls and when it is let go. References carry a
 * callback that counts releases, while copies and allocations are followed through the kit's live
 * block count. Each test hands memory over in one situation, such as a normal frame, a refused
 * call, a shutdown without a frame or a kit that is not running, then checks for exactly one
 * release, or none if the memory was never handed over.
 */
#include "kit_fixture.h"

namespace {

using Memory = KitTest;

struct Releases {
	int count = 0;
	void *last = nullptr;
};

// The user pointer given to makeRef comes back here, which lets each reference have its own
// counter.
void count_release(void *ptr, void *user) {
	auto *r = static_cast<Releases *>(user);
	++r->count;
	r->last = ptr;
}

TEST_F(Memory, ReferenceIsReleasedOnceAtTheNextFrame) {
	start();
	uint8_t texels[4 * 4 * 4] = {};
	Releases releases;
	const bgfx::Memory *mem = bgfx::makeRef(texels, sizeof texels, count_release, &releases);
	EXPECT_EQ(mem->data, texels) << "no copy";
	bgfx::TextureHandle t = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, 0, mem);
	ASSERT_TRUE(bgfx::isValid(t));
	// Creating the texture only queues the work; the bytes must stay valid until the frame has
	// consumed them.
	EXPECT_EQ(releases.count, 0);
	bgfx::frame();
	EXPECT_EQ(releases.count, 1);
	EXPECT_EQ(releases.last, texels);
	bgfx::frame();
	// Shut down here so the count can be checked afterwards; TearDown then calls shutdown a second
	// time.
	bgfx::shutdown();
	EXPECT_EQ(releases.count, 1);
}

TEST_F(Memory, ReferenceNeverHandedToTheKitIsNeverReleased) {
	start();
	uint8_t bytes[16] = {};
	Releases releases;
	// The result is dropped on purpose: no call ever takes the memory, so the callback must not
	// run.
	bgfx::makeRef(bytes, sizeof bytes, count_release, &releases);
	bgfx::frame();
	bgfx::frame();
	bgfx::shutdown();
	EXPECT_EQ(releases.count, 0);
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 0u) << "the kit's own record of it is freed at shutdown";
}

TEST_F(Memory, MemoryHandedToARefusedCallIsStillReleased) {
	start();
	uint8_t bytes[16] = {};
	// One counter each, so a missing release cannot be hidden by a double one elsewhere.
	Releases refused, invalid_target, short_texels;
	bgfx::createTexture2D(2, 2, false, 1, bgfx::TextureFormat::Unknown, 0,
	                      bgfx::makeRef(bytes, sizeof bytes, count_release, &refused));
	bgfx::updateTexture2D(BGFX_INVALID_HANDLE, 0, 0, 0, 0, 2, 2,
	                      bgfx::makeRef(bytes, sizeof bytes, count_release, &invalid_target));
	// The texture needs 4 × 4 × 4 = 64 bytes and is given 16.
	bgfx::TextureHandle t = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, 0,
	                                              bgfx::makeRef(bytes, sizeof bytes, count_release, &short_texels));
	EXPECT_FALSE(bgfx::isValid(t)) << "16 bytes cannot fill a 4x4 RGBA8 texture";
	bgfx::frame();
	EXPECT_EQ(refused.count, 1);
	EXPECT_EQ(invalid_target.count, 1);
	EXPECT_EQ(short_texels.count, 1);
}

TEST_F(Memory, HandedMemoryIsReleasedAtShutdownWhenNoFrameRan) {
	start();
	uint8_t texels[4] = {255, 255, 0, 255};
	Releases releases;
	bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0,
	                      bgfx::makeRef(texels, sizeof texels, count_release, &releases));
	// A copy has no callback, so only the live block count can show that it was freed.
	bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0, bgfx::copy(texels, sizeof texels));
	bgfx::shutdown();
	EXPECT_EQ(releases.count, 1);
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 0u);
}

// No frame will come to consume it, so the kit lets go at once.
TEST_F(Memory, MemoryHandedWhileTheKitIsDownIsReleasedAtOnce) {
	uint8_t texels[4] = {};
	Releases before_init, after_shutdown;
	// Runs before start(), so the callback has to fire inside this call.
	bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0,
	                      bgfx::makeRef(texels, sizeof texels, count_release, &before_init));
	bgfx::createIndexBuffer(bgfx::copy(texels, sizeof texels));
	EXPECT_EQ(before_init.count, 1);
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 0u);

	// A full run of the kit must not release the earlier reference again.
	start();
	bgfx::frame();
	bgfx::shutdown();
	EXPECT_EQ(before_init.count, 1);
	bgfx::updateTexture2D({1}, 0, 0, 0, 0, 1, 1, bgfx::makeRef(texels, sizeof texels, count_release, &after_shutdown));
	EXPECT_EQ(after_shutdown.count, 1);
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 0u);
}

TEST_F(Memory, CopiesAndAllocationsBelongToTheKit) {
	start();
	uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	const bgfx::Memory *copied = bgfx::copy(source, sizeof source);
	// Changing the source after the copy shows that the kit holds bytes of its own.
	source[0] = 99;
	EXPECT_EQ(copied->size, 8u);
	EXPECT_EQ(copied->data[0], 1);
	const bgfx::Memory *allocated = bgfx::alloc(6);
	EXPECT_EQ(allocated->size, 6u);
	bgfx::createIndexBuffer(copied);
	bgfx::createIndexBuffer(allocated);
	// Both blocks still count after being handed over and go only when the frame has run.
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 2u);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, 0u);
}

} // namespace
