// Pipelines: what a copy shares and re-creates, what DestroyPipeline gives back; and the two render buffer
// factories.
#include "render_fixture.h"

#include "engine/render/pipeline.h"
#include "engine/render/render_buffer_factory.h"

namespace {

using PipelineTest = RenderTest;

// Two uniform sets of each kind, two render textures and two frame buffers.
qv::Pipeline FullPipeline() {
	qv::Pipeline p;
	// The four uniform names differ, so each set adds one live uniform; with a repeated name the
	// kit would only count another reference and the expected +4 would be wrong.
	p.uniform_values.push_back(qv::MakeUniformSetValue("u_exposure", 1.f));
	p.uniform_values.push_back(qv::MakeUniformSetValue("u_fog", qv::Vec4(1, 2, 3, 4)));
	p.uniform_textures.push_back(qv::MakeUniformSetTexture("s_noise", {}, 0));
	p.uniform_textures.push_back(qv::MakeUniformSetTexture("s_lut", {}, 1));
	p.textures["ao"] = bgfx::createTexture2D(8, 8, false, 1, bgfx::TextureFormat::R8, BGFX_TEXTURE_RT);
	p.textures["bloom"] = bgfx::createTexture2D(8, 8, false, 1, bgfx::TextureFormat::RGBA16F, BGFX_TEXTURE_RT);
	// Made from a ratio and a format, each frame buffer brings a texture of its own, which is not
	// listed in p.textures but does count as live.
	p.framebuffers["half"] = bgfx::createFrameBuffer(bgfx::BackbufferRatio::Half, bgfx::TextureFormat::RGBA8);
	p.framebuffers["full"] = bgfx::createFrameBuffer(bgfx::BackbufferRatio::Equal, bgfx::TextureFormat::RGBA8);
	return p;
}

// The expectations are not fatal, so a caller carries on and still checks the live counts after a
// failure here.
void ExpectEmpty(const qv::Pipeline &p) {
	EXPECT_TRUE(p.textures.empty());
	EXPECT_TRUE(p.framebuffers.empty());
	EXPECT_TRUE(p.uniform_values.empty());
	EXPECT_TRUE(p.uniform_textures.empty());
}

// Compares just the kinds of object that FullPipeline makes; shaders, programs and buffers play no
// part in these tests.
bool SameCounts(const qv::kit::LiveCounts &a, const qv::kit::LiveCounts &b) {
	return a.textures == b.textures && a.frame_buffers == b.frame_buffers && a.uniforms == b.uniforms;
}

TEST_F(PipelineTest, DestroyingReleasesEveryKitObjectOnceWhileTheRendererIsUp) {
	StartNoop();
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	qv::Pipeline p = FullPipeline();
	const qv::kit::LiveCounts made = qv::kit::GetLiveCounts();
	EXPECT_EQ(made.uniforms, before.uniforms + 4);
	EXPECT_EQ(made.textures, before.textures + 4) << "two render textures, one in each frame buffer";
	EXPECT_EQ(made.frame_buffers, before.frame_buffers + 2);

	qv::DestroyPipeline(p);
	ExpectEmpty(p);
	// The frame lets the kit finish releases it puts off, such as the textures that go with their
	// frame buffers, before the counts are read.
	bgfx::frame();
	EXPECT_TRUE(SameCounts(qv::kit::GetLiveCounts(), before));
	qv::DestroyPipeline(p); // nothing left to give back
}

TEST_F(PipelineTest, DestroyingWhileTheRendererIsDownOnlyEmptiesIt) {
	ASSERT_TRUE(bgfx::init()); // a kit started by someone else
	qv::Pipeline p = FullPipeline();
	const qv::kit::LiveCounts made = qv::kit::GetLiveCounts();
	qv::DestroyPipeline(p);
	ExpectEmpty(p);
	bgfx::frame();
	// Four uniforms, four textures and two frame buffers are still live although the pipeline no
	// longer names them: they belong to the kit's starter.
	EXPECT_TRUE(SameCounts(qv::kit::GetLiveCounts(), made));
}

TEST_F(PipelineTest, ACopyNamesTheSameTargetsAndTakesItsOwnUniformReferences) {
	StartNoop();
	const uint32_t uniforms_before = qv::kit::GetLiveCounts().uniforms;
	qv::Pipeline original = FullPipeline();
	{
		// Lives in an inner scope so that its uniform references are dropped before the last
		// count.
		const qv::Pipeline copy = original;
		EXPECT_EQ(copy.textures.at("bloom").idx, original.textures.at("bloom").idx);
		EXPECT_EQ(copy.framebuffers.at("half").idx, original.framebuffers.at("half").idx);
		ASSERT_EQ(copy.uniform_values.size(), 2u);
		// The index is equal because the kit gives one uniform per name. The copy holds a further
		// reference to it, which only the counts after the original's destruction can show.
		EXPECT_EQ(copy.uniform_values[1].uniform.idx, original.uniform_values[1].uniform.idx);
		EXPECT_EQ(copy.uniform_values[1].value, original.uniform_values[1].value);
		EXPECT_EQ(copy.uniform_textures[1].stage, 1);

		// Takes each uniform from two references to one, while the render targets, which have no
		// such count, are released outright. The handles left in the copy then name nothing live,
		// so a copy must not be drawn with after this.
		qv::DestroyPipeline(original);
		bgfx::frame();
		EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms_before + 4) << "the copy's references hold them";
		EXPECT_FALSE(qv::kit::GetTextureFacts(copy.textures.at("bloom")).has_value()) << "only named by the copy";
	}
	bgfx::frame();
	// The copy's end took the last reference of each uniform; the original is still in scope but
	// was emptied above.
	EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms_before);
}

TEST_F(PipelineTest, TheCustomFactoryScalesItsSizeAndMakesRenderTargets) {
	StartNoop();
	const qv::RenderBufferResourceFactory factory = qv::RenderBufferResourceFactory::Custom(1280, 720);
	// Expected sizes are the base size times the ratio: a sixteenth of 1280 by 720 is 80 by 45,
	// and double is 2560 by 1440.
	const struct {
		bgfx::BackbufferRatio::Enum ratio;
		uint16_t width, height;
	} sizes[] = {{bgfx::BackbufferRatio::Equal, 1280, 720},
	             {bgfx::BackbufferRatio::Half, 640, 360},
	             {bgfx::BackbufferRatio::Quarter, 320, 180},
	             {bgfx::BackbufferRatio::Sixteenth, 80, 45},
	             {bgfx::BackbufferRatio::Double, 2560, 1440}};
	for (const auto &s : sizes) {
		SCOPED_TRACE(int(s.ratio));
		const bgfx::TextureHandle t =
		    factory.texture2d(s.ratio, true, 1, bgfx::TextureFormat::RGBA8, BGFX_SAMPLER_U_CLAMP);
		const std::optional<qv::kit::TextureFacts> facts = qv::kit::GetTextureFacts(t);
		ASSERT_TRUE(facts.has_value());
		EXPECT_EQ(facts->width, s.width);
		EXPECT_EQ(facts->height, s.height);
		EXPECT_GT(facts->mips, 1);
		EXPECT_EQ(facts->flags, BGFX_SAMPLER_U_CLAMP) << "texture flags as given";
		// Zero flags are passed, and the size is read through the attached texture, since the
		// frame buffer has no facts of its own to ask for here.
		const bgfx::FrameBufferHandle fb = factory.framebuffer(s.ratio, bgfx::TextureFormat::RGBA8, 0);
		const std::optional<qv::kit::TextureFacts> target = qv::kit::GetTextureFacts(bgfx::getTexture(fb));
		ASSERT_TRUE(target.has_value());
		EXPECT_EQ(target->width, s.width);
		EXPECT_EQ(target->height, s.height);
	}
	// A side never falls to zero: 8 / 16 would give 0 and is raised to 1, while 64 / 16 gives 4.
	const std::optional<qv::kit::TextureFacts> narrow =
	    qv::kit::GetTextureFacts(qv::RenderBufferResourceFactory::Custom(8, 64).texture2d(
	        bgfx::BackbufferRatio::Sixteenth, false, 1, bgfx::TextureFormat::RGBA8, 0));
	ASSERT_TRUE(narrow.has_value());
	EXPECT_EQ(narrow->width, 1);
	EXPECT_EQ(narrow->height, 4);

	// The render-target default looks at the MSAA field only: write-only alone gets the plain flag too.
	const struct {
		// The flags passed to the factory, and those the attached texture must end up with.
		uint64_t asked, made;
	} flags[] = {{0, BGFX_TEXTURE_RT},
	             {BGFX_TEXTURE_RT_MSAA_X4 | BGFX_SAMPLER_POINT, BGFX_TEXTURE_RT_MSAA_X4 | BGFX_SAMPLER_POINT},
	             {BGFX_TEXTURE_RT_WRITE_ONLY, BGFX_TEXTURE_RT_WRITE_ONLY | BGFX_TEXTURE_RT}};
	for (const auto &f : flags) {
		SCOPED_TRACE(f.asked);
		const bgfx::FrameBufferHandle fb =
		    factory.framebuffer(bgfx::BackbufferRatio::Half, bgfx::TextureFormat::D16, f.asked);
		// Fetched while the frame buffer exists, because after its destruction there is nothing
		// left to ask for the handle.
		const bgfx::TextureHandle attachment = bgfx::getTexture(fb);
		ASSERT_TRUE(qv::kit::GetTextureFacts(attachment).has_value());
		EXPECT_EQ(qv::kit::GetTextureFacts(attachment)->flags, f.made);
		bgfx::destroy(fb);
		// The attachment's release is complete only after a frame, so the check below has to wait
		// for it.
		bgfx::frame();
		EXPECT_FALSE(qv::kit::GetTextureFacts(attachment).has_value()) << "destroyed with the frame buffer";
	}
}

TEST_F(PipelineTest, TheBackbufferFactoryFollowsTheBackBuffer) {
	StartNoop();
	const qv::RenderBufferResourceFactory factory = qv::RenderBufferResourceFactory::Backbuffer();
	const bgfx::TextureHandle half =
	    factory.texture2d(bgfx::BackbufferRatio::Half, false, 1, bgfx::TextureFormat::R8, 0);
	const bgfx::FrameBufferHandle full =
	    factory.framebuffer(bgfx::BackbufferRatio::Equal, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT_WRITE_ONLY);
	ASSERT_TRUE(bgfx::isValid(full));
	EXPECT_EQ(qv::kit::GetTextureFacts(half)->width, kWidth / 2);
	EXPECT_EQ(qv::kit::GetTextureFacts(bgfx::getTexture(full))->flags, BGFX_TEXTURE_RT | BGFX_TEXTURE_RT_WRITE_ONLY)
	    << "the kit's own default, as the fixed-size factory's: write-only alone leaves the MSAA field empty";

	ResizeWindow(kWidth + 40, kHeight + 20);
	// These still hold the old size. The size that takes effect is the window's, as the widths
	// checked below show.
	int width = kWidth, height = kHeight;
	ASSERT_TRUE(qv::RenderResetToWindow(window, width, height, 0));
	// bgfx applies a reset at the next frame; until then the textures sized by ratio keep their
	// old dimensions.
	bgfx::frame();
	// The same handles are asked again: textures made by ratio are resized in place, so nobody has
	// to create them anew.
	EXPECT_EQ(qv::kit::GetTextureFacts(half)->width, (kWidth + 40) / 2);
	EXPECT_EQ(qv::kit::GetTextureFacts(half)->height, (kHeight + 20) / 2);
	EXPECT_EQ(qv::kit::GetTextureFacts(bgfx::getTexture(full))->width, kWidth + 40);
}

} // namespace
