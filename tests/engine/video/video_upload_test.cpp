/*
 * Runs qv::UpdateTexture against the test plug-in and checks both ends: the texture, size and
 * format carried from call to call, and the plug-in's count of frames given back. An uploaded
 * frame stays with the kit until the next bgfx::frame() or the shutdown, while a refused frame is
 * back before the call returns. The noop tests follow this bookkeeping and the OpenGL test
 * compares pixels. Frame numbers run on across videos, so expectations start from
 * plugin.LastFrame(), not from 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/render_fixture.h"
#include "video_fixtures.h"

using namespace qv_test;

namespace {

constexpr int kWarn = 2;

struct VideoUpload : RenderTest {
	TestVideoPlugin plugin;
	IVideoStreamer streamer{};
	qv::Texture texture;
	// No frame has this size, and Count is no real format, so a call that must do nothing can be
	// told by both values still standing.
	qv::tVec2<int> size{-7, -7};
	bgfx::TextureFormat::Enum format = bgfx::TextureFormat::Count;
	std::vector<qv::Texture> kept; // textures left to the caller, destroyed at the end

	void SetUp() override {
		RenderTest::SetUp();
		streamer = qv::MakeVideoStreamer(video_plugin.c_str());
		ASSERT_TRUE(qv::IsValid(streamer));
	}
	void TearDown() override {
		// The current texture joins the kept ones so that one loop destroys them all before the
		// base class tears down.
		kept.push_back(texture);
		for (qv::Texture &t : kept)
			qv::Destroy(t);
		RenderTest::TearDown();
	}

	// Works on the fixture's texture, size and format, so each call starts from what the one
	// before it left there.
	bool Update(intptr_t video, bool destroy = true) {
		return qv::UpdateTexture(streamer, video, texture, size, format, destroy);
	}
	uint32_t live_textures() { return qv::kit::GetLiveCounts().textures; }
};

// One video, call after call, each step's result against the state carried between calls.
TEST_F(VideoUpload, FramesMakeUpdateAndRemakeTheTexture) {
	StartNoop();
	const intptr_t video = streamer.Open("4x2:2,4x2:2,8x4:1,2x2:1,3x3:0,2x2:3,2x2:-1");
	ASSERT_NE(video, 0);
	const uint32_t textures_before = live_textures();
	const int first_frame = plugin.LastFrame() + 1;

	struct Step {
		const char *what;
		bool destroy;
		bool result;
		// The bgfx format as a number: plug-in format 2 gives 59, format 1 gives 53 and format 0
		// gives 41. A failing step expects the values of the step before it.
		int width, height, kit_format;
		int new_textures;    // live textures added by the step
		const char *warning; // "" for none; %1 is the frame number
	};
	const Step steps[] = {
	    {"first RGBA frame", true, true, 4, 2, 59, 1, ""},
	    {"same size and format", true, true, 4, 2, 59, 0, ""},
	    {"RGB 8x4, destroying the old", true, true, 8, 4, 53, 0, ""},
	    {"RGB 2x2, keeping the old", false, true, 2, 2, 53, 1, ""},
	    {"4:2:2 pairs", true, true, 3, 3, 41, 0, ""},
	    {"format 3", true, false, 3, 3, 41, 0, "Unsupported video frame format (3)"},
	    {"format -1", true, false, 3, 3, 41, 0, "Unsupported video frame format (-1)"},
	    {"no frame left", true, false, 3, 3, 41, 0, "Unable to get video frame"},
	};
	int textures = 0;
	for (const Step &step : steps) {
		log.lines.clear();
		const bgfx::TextureHandle before = texture.handle;
		const int previous = plugin.LastFrame();
		// Update overwrites texture; with destroy off, this copy is the one way left to reach the
		// old one and destroy it later.
		const qv::Texture old = texture;
		EXPECT_EQ(Update(video, step.destroy), step.result) << step.what;
		const int frame = plugin.LastFrame();
		textures += step.new_textures;
		EXPECT_EQ(live_textures(), textures_before + textures) << step.what;
		EXPECT_EQ(size.x, step.width) << step.what;
		EXPECT_EQ(size.y, step.height) << step.what;
		EXPECT_EQ(int(format), step.kit_format) << step.what;
		ASSERT_TRUE(bgfx::isValid(texture.handle)) << step.what;
		const std::string created = "Creating texture 'VideoStream texture " + std::to_string(frame) + "' (empty " +
		                            std::to_string(step.width) + "x" + std::to_string(step.height) + ")";
		// The first step has no valid handle before it and counts as remade whatever index it
		// gets. In the second step the index stays, so no creation line may be logged.
		const bool remade = texture.handle.idx != before.idx || !bgfx::isValid(before);
		EXPECT_EQ(log.Has(1, created), step.result && remade) << step.what;
		if (*step.warning) {
			EXPECT_TRUE(log.Has(kWarn, step.warning)) << step.what;
			EXPECT_EQ(texture.handle.idx, before.idx) << step.what;
		}
		if (!step.destroy && remade)
			kept.push_back(old);
		// Formats 3 and -1 take a frame and then refuse it, so the number moves on. With no frame
		// left GetFrame returns 0, the number stays, and there is nothing to give back.
		if (!step.result && frame != previous) {
			EXPECT_EQ(plugin.Frees(frame), 1) << step.what << ": a frame not uploaded goes back at once";
		}
		if (step.result) {
			const auto facts = qv::kit::GetTextureFacts(texture.handle);
			ASSERT_TRUE(facts);
			EXPECT_EQ(facts->width, step.width);
			EXPECT_EQ(int(facts->format), step.kit_format);
			EXPECT_EQ(plugin.Frees(frame), 0) << step.what << ": the kit still holds the frame";
			// The kit reads the plug-in's pixels without a copy, so FreeFrame may come only once
			// this call has consumed them: the count goes from 0 to 1 here.
			bgfx::frame();
			EXPECT_EQ(plugin.Frees(frame), 1) << step.what << ": given back by the next kit frame";
		}
	}
	EXPECT_EQ(plugin.LastFrame(), first_frame + 6) << "seven frames handed out";
	for (int n = first_frame; n <= plugin.LastFrame(); ++n)
		EXPECT_EQ(plugin.Frees(n), 1) << "frame " << n << " given back exactly once";
	EXPECT_EQ(plugin.FramesOut(), 0);
}

TEST_F(VideoUpload, ATextureTheKitRefusesGivesTheFrameBackAndLeavesTheTextureInvalid) {
	// Set before StartNoop so that the kit starts with the limit. 65x1 is one pixel too wide, and
	// 0x0 has no pixels, though the plug-in still hands out a numbered frame for it.
	qv::kit::NoopCaps().limits.maxTextureSize = 64;
	StartNoop();
	for (const char *frames : {"0x0:2", "65x1:2"}) {
		log.lines.clear();
		const intptr_t video = streamer.Open(frames);
		ASSERT_NE(video, 0) << frames;
		texture = qv::CreateTexture(2, 2, "previous", 0, bgfx::TextureFormat::RGBA8);
		EXPECT_FALSE(Update(video)) << frames;
		const int frame = plugin.LastFrame();
		EXPECT_TRUE(log.Has(kWarn, "Failed to create texture 'VideoStream texture " + std::to_string(frame) +
		                               "', format:59 flags:0"))
		    << frames;
		// No bgfx::frame() has run since the update: the refusal itself gives the frame back.
		EXPECT_EQ(plugin.Frees(frame), 1) << frames;
		EXPECT_FALSE(bgfx::isValid(texture.handle)) << frames << ": the old texture was given up";
		streamer.Close(video);
	}
}

TEST_F(VideoUpload, AnIncompleteTableDoesNothing) {
	StartNoop();
	const intptr_t video = streamer.Open("4x2:2");
	const int last = plugin.LastFrame();
	log.lines.clear();
	IVideoStreamer incomplete = streamer;
	// One null pointer makes the table invalid, and UpdateTexture must notice before it takes a
	// frame it could not give back.
	incomplete.FreeFrame = nullptr;
	intptr_t h = video;
	EXPECT_FALSE(qv::UpdateTexture(incomplete, h, texture, size, format, true));
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(plugin.LastFrame(), last) << "no frame taken";
	EXPECT_FALSE(bgfx::isValid(texture.handle));
	EXPECT_EQ(size.x, -7);
	EXPECT_EQ(format, bgfx::TextureFormat::Count);
	streamer.Close(video);
}

// A kit that shuts down before its next frame still gives the frame back, once.
TEST_F(VideoUpload, ShutdownGivesTheOutstandingFrameBack) {
	StartNoop();
	const intptr_t video = streamer.Open("4x2:2,4x2:2");
	ASSERT_TRUE(Update(video));
	bgfx::frame();
	ASSERT_TRUE(Update(video));
	const int frame = plugin.LastFrame();
	EXPECT_EQ(plugin.Frees(frame), 0);
	qv::Destroy(texture);
	qv::RenderShutdown();
	EXPECT_EQ(plugin.Frees(frame), 1);
	// The two frames have consecutive numbers. The first went back at the bgfx::frame() above, and
	// the shutdown must not free it again.
	EXPECT_EQ(plugin.Frees(frame - 1), 1);
	streamer.Close(video);
}

// What the kit holds equals what the plug-in handed out, read back through a texture of the same format.
TEST_F(VideoUpload, OpenGLUploadsReadBackAsThePluginsBytes) {
	QV_START_OPENGL_OR_SKIP();
	struct Case {
		const char *frames;
		int width, height, bytes_per_pixel;
		bgfx::TextureFormat::Enum format;
	};
	const Case cases[] = {
	    {"4x2:2", 4, 2, 4, bgfx::TextureFormat::RGBA8},
	    {"3x3:1", 3, 3, 3, bgfx::TextureFormat::RGB8},
	    {"3x1:0", 3, 1, 2, bgfx::TextureFormat::RG8},
	};
	bgfx::ViewId view = 0;
	for (const Case &c : cases) {
		const intptr_t video = streamer.Open(c.frames);
		ASSERT_TRUE(Update(video)) << c.frames;
		const int frame = plugin.LastFrame();
		// The video texture is not created for reading back, so its pixels are first blitted into
		// one that is.
		bgfx::TextureHandle read_back = bgfx::createTexture2D(uint16_t(c.width), uint16_t(c.height), false, 1, c.format,
		                                                      BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
		ASSERT_TRUE(bgfx::isValid(read_back)) << c.frames;
		// Filled with zeros, which the plug-in's pattern never is throughout, so a read that does
		// not arrive fails the comparison. The buffer has to outlive the frames run below.
		std::vector<uint8_t> bytes(size_t(c.width) * c.height * c.bytes_per_pixel, 0);
		bgfx::touch(view);
		bgfx::blit(view, read_back, 0, 0, texture.handle);
		// Gives the number of the frame at which the bytes are there; the loop runs frames up to
		// that number, but at most eight.
		const uint32_t ready = bgfx::readTexture(read_back, bytes.data());
		for (int i = 0; i < 8 && bgfx::frame() < ready; ++i) {
		}
		EXPECT_EQ(bytes, ExpectedFrameBytes(frame, c.width, c.height, c.bytes_per_pixel)) << c.frames;
		bgfx::destroy(read_back);
		++view;
		streamer.Close(video);
	}
}

} // namespace
