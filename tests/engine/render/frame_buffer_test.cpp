// Frame buffers: the textures they are made of, their names, what destroying them takes along, and, on
// OpenGL, a target drawn in one view and sampled in a later one.
#include "render_fixture.h"

#include "engine/render/frame_buffer.h"
#include "engine/render/immediate_draw.h"
#include "engine/render/views.h"

namespace {

using FrameBufferTest = RenderTest;

// Gives the kit's record of a texture. A dead handle is reported as a failure but does not end the
// test: default facts come back instead, so the caller's comparisons still run and no empty
// optional is read.
qv::kit::TextureFacts Facts(bgfx::TextureHandle texture) {
	const std::optional<qv::kit::TextureFacts> facts = qv::kit::GetTextureFacts(texture);
	EXPECT_TRUE(facts.has_value()) << "texture " << texture.idx << " is not alive";
	return facts.value_or(qv::kit::TextureFacts{});
}

// Runs each sample count through both owning overloads, the one with a fixed size and the one that
// takes its size from the back buffer. The two use different formats, so a mix-up between them
// would show in the facts.
TEST_F(FrameBufferTest, OwningFormsMakeRenderTargetsWithTheirSamplesAndNames) {
	StartNoop();
	// Flags expected on the created textures. Counts that are not exactly 2, 4, 8 or 16 fall back
	// to the value that 0 and 1 give: 6 is not rounded down to 4, and 32 is not cut to 16.
	const struct {
		int aa;
		uint64_t flags;
	} cases[] = {{2, 0x2000000000}, {4, 0x3000000000}, {8, 0x4000000000}, {16, 0x5000000000},
	             {0, 0x1000000000}, {1, 0x1000000000}, {6, 0x1000000000}, {32, 0x1000000000}};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "aa " << c.aa);
		for (bool fixed : {false, true}) {
			qv::FrameBuffer fb =
			    fixed ? qv::CreateFrameBuffer(96, 48, bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D24S8, c.aa,
			                                  "scene")
			          : qv::CreateFrameBuffer(bgfx::TextureFormat::RGBA16F, bgfx::TextureFormat::D32F, c.aa, "scene");
			ASSERT_TRUE(bgfx::isValid(fb.handle));
			const qv::Texture color = qv::GetColorTexture(fb), depth = qv::GetDepthTexture(fb);
			// These flags belong to the qv::Texture value and tell how it is sampled. They stay 0
			// whatever flags the texture was created with, which are checked below through the
			// kit.
			EXPECT_EQ(color.flags, 0u);
			EXPECT_EQ(depth.flags, 0u);
			const qv::kit::TextureFacts color_facts = Facts(color.handle), depth_facts = Facts(depth.handle);
			EXPECT_EQ(color_facts.flags, c.flags);
			// Depth gets the same sample flags as colour plus write-only: for aa 4 that is
			// 0x3000000000 | BGFX_TEXTURE_RT_WRITE_ONLY. Attachments with different sample counts
			// would not fit together in one frame buffer.
			EXPECT_EQ(depth_facts.flags, c.flags | BGFX_TEXTURE_RT_WRITE_ONLY);
			EXPECT_EQ(color_facts.format, fixed ? bgfx::TextureFormat::RGBA8 : bgfx::TextureFormat::RGBA16F);
			EXPECT_EQ(depth_facts.format, fixed ? bgfx::TextureFormat::D24S8 : bgfx::TextureFormat::D32F);
			EXPECT_EQ(color_facts.width, fixed ? 96 : kWidth);
			EXPECT_EQ(depth_facts.height, fixed ? 48 : kHeight);
			EXPECT_EQ(color_facts.mips, 1);
			EXPECT_EQ(qv::kit::GetDebugName(fb.handle), "FrameBuffer (scene)");
			EXPECT_EQ(qv::kit::GetDebugName(color.handle), "FrameBuffer.color (scene)");
			EXPECT_EQ(qv::kit::GetDebugName(depth.handle), "FrameBuffer.depth (scene)");

			// Kept aside to show that destroying does not reset the handle. bgfx::isValid
			// therefore still says true for a destroyed frame buffer, and callers can't use it to
			// tell whether one is still alive.
			const uint16_t number = fb.handle.idx;
			qv::DestroyFrameBuffer(fb);
			EXPECT_EQ(fb.handle.idx, number) << "the value keeps its number";
			// bgfx puts off the release of resources to the end of the frame, so the lookups below
			// come only after one has passed.
			bgfx::frame();
			EXPECT_FALSE(qv::kit::GetTextureFacts(color.handle).has_value()) << "taken along";
			EXPECT_FALSE(qv::kit::GetTextureFacts(depth.handle).has_value());
			// Nothing may be left over, since the next pass expects to count from zero again.
			EXPECT_EQ(qv::kit::GetLiveCounts().frame_buffers, 0u);
		}
	}
}

TEST_F(FrameBufferTest, SizesAreCutTo16BitsAndBackBufferSizedTexturesFollowResets) {
	StartNoop();
	// Only the low 16 bits of each size survive: 65576 becomes 40 and 196628 becomes 20. The sizes
	// are not clamped to 65535 and the call does not fail.
	qv::FrameBuffer fixed = qv::CreateFrameBuffer(65536 + 40, 65536 * 3 + 20, bgfx::TextureFormat::RGBA8,
	                                              bgfx::TextureFormat::D16, 0, "cut");
	EXPECT_EQ(Facts(qv::GetColorTexture(fixed).handle).width, 40);
	EXPECT_EQ(Facts(qv::GetDepthTexture(fixed).handle).height, 20);

	// Multisampled on purpose, so that the resize is also covered for a target with a sample
	// count.
	qv::FrameBuffer follows = qv::CreateFrameBuffer(bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D16, 4, "follows");
	// Width and height grow by different amounts, so a swapped pair or a single updated side would
	// be caught.
	ResizeWindow(kWidth + 30, kHeight + 10);
	int width = kWidth, height = kHeight;
	ASSERT_TRUE(qv::RenderResetToWindow(window, width, height, 0));
	// A reset reaches the textures with the next frame, so the new sizes are read after it.
	bgfx::frame();
	for (const qv::Texture &t : {qv::GetColorTexture(follows), qv::GetDepthTexture(follows)}) {
		EXPECT_EQ(Facts(t.handle).width, kWidth + 30);
		EXPECT_EQ(Facts(t.handle).height, kHeight + 10);
	}
	EXPECT_EQ(Facts(qv::GetColorTexture(fixed).handle).width, 40) << "a fixed size stays";
	qv::DestroyFrameBuffer(fixed);
	qv::DestroyFrameBuffer(follows);
}

TEST_F(FrameBufferTest, OverCallerTexturesTheTexturesStayTheCallers) {
	StartNoop();
	// Made by hand with the render target flag, which bgfx asks of a texture that is to be
	// attached. The leading 0 is the sampling flags of the qv::Texture value.
	const qv::Texture color = {0, bgfx::createTexture2D(32, 32, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT)};
	const qv::Texture depth = {
	    0, bgfx::createTexture2D(32, 32, false, 1, bgfx::TextureFormat::D16, BGFX_TEXTURE_RT_WRITE_ONLY)};
	// Named before the frame buffer is made, so that a rename by CreateFrameBuffer would be seen.
	bgfx::setName(color.handle, "mine");
	qv::FrameBuffer fb = qv::CreateFrameBuffer(color, depth, "borrowed");
	ASSERT_TRUE(bgfx::isValid(fb.handle));
	// The getters give back the caller's own handles: no second texture was made.
	EXPECT_EQ(qv::GetColorTexture(fb).handle.idx, color.handle.idx);
	EXPECT_EQ(qv::GetDepthTexture(fb).handle.idx, depth.handle.idx);
	EXPECT_EQ(qv::kit::GetDebugName(fb.handle), "FrameBuffer (borrowed)");
	EXPECT_EQ(qv::kit::GetDebugName(color.handle), "mine") << "not renamed";
	// Ends the frame buffer alone. Both textures must outlive it, and destroying them remains the
	// caller's task.
	qv::DestroyFrameBuffer(fb);
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().frame_buffers, 0u);
	EXPECT_TRUE(qv::kit::GetTextureFacts(color.handle).has_value());
	EXPECT_TRUE(qv::kit::GetTextureFacts(depth.handle).has_value());

	// What the kit cannot make comes back invalid, with nothing to read from it.
	const qv::FrameBuffer refused = qv::CreateFrameBuffer(qv::Texture{}, depth, "refused");
	EXPECT_FALSE(bgfx::isValid(refused.handle));
	// Asking a refused frame buffer for its texture is allowed and gives an invalid handle.
	EXPECT_FALSE(bgfx::isValid(qv::GetColorTexture(refused).handle));
}

// The kit is up but the engine's renderer was never started. DestroyFrameBuffer goes by the
// renderer's state, not the kit's, so the call does nothing and the frame buffer and its two
// textures live on.
TEST_F(FrameBufferTest, DestroyingReleasesNothingWhileTheRendererIsDown) {
	ASSERT_TRUE(bgfx::init()); // a kit started by someone else
	qv::FrameBuffer fb = qv::CreateFrameBuffer(16, 16, bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D16, 0, "");
	ASSERT_TRUE(bgfx::isValid(fb.handle));
	qv::DestroyFrameBuffer(fb);
	// Rules out a release that is merely waiting for the end of the frame.
	bgfx::frame();
	EXPECT_EQ(qv::kit::GetLiveCounts().frame_buffers, 1u);
	EXPECT_EQ(qv::kit::GetLiveCounts().textures, 2u);
	EXPECT_EQ(qv::kit::GetDebugName(fb.handle), "FrameBuffer ()");
}

// A 64 x 64 target cleared red with a green triangle in its top-left corner, then sampled through the
// full-screen quad into a second target in a later view: the copy holds the same colours.
TEST_F(FrameBufferTest, OnOpenGLATargetDrawnInOneViewSamplesInALaterOne) {
	// Pixels are compared here, so a backend that really draws is needed.
	QV_START_OPENGL_OR_SKIP();
	qv::FrameBuffer target =
	    qv::CreateFrameBuffer(64, 64, bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D24S8, 0, "target");
	qv::FrameBuffer copy =
	    qv::CreateFrameBuffer(64, 64, bgfx::TextureFormat::RGBA8, bgfx::TextureFormat::D24S8, 0, "copy");
	ASSERT_TRUE(bgfx::isValid(target.handle));
	ASSERT_TRUE(bgfx::isValid(copy.handle));
	// bgfx works through views in ascending order by default, so view 0 has finished the target
	// before view 1 samples it. The copy is cleared black, a colour expected nowhere below, so a
	// quad that drew nothing would be noticed.
	qv::SetView2D(0, 0, 0, 64, 64, -1.f, 1.f, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, qv::Color::Red, 1.f, 0, false);
	qv::SetView2D(1, 0, 0, 64, 64, -1.f, 1.f, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, qv::Color::Black, 1.f, 0, false);
	bgfx::setViewFrameBuffer(0, target.handle);
	bgfx::setViewFrameBuffer(1, copy.handle);

	const bgfx::ProgramHandle flat = MakeTestProgram("flat");
	const bgfx::ProgramHandle textured = MakeTestProgram("textured");
	// No depth test and no culling: neither the depth clear nor the winding of the triangle or the
	// quad can hide anything.
	const qv::RenderState state = {BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A, 0};
	bgfx::VertexLayout layout;
	layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	qv::Vertices triangle(layout, 3);
	// The triangle covers the pixels where x + y is below 32. Pixel (6, 6) lies inside; (56, 6)
	// and (56, 56) lie outside and keep the clear colour.
	triangle.Begin(0).SetPos({0, 0, 0});
	triangle.Begin(1).SetPos({32, 0, 0});
	triangle.Begin(2).SetPos({0, 32, 0});
	std::vector<qv::UniformSetValue> green;
	green.push_back(qv::MakeUniformSetValue("u_color", qv::Vec4(0, 1, 0, 1)));
	qv::DrawTriangles(0, triangle, flat, green, {}, state, 0);

	std::vector<qv::UniformSetTexture> source;
	qv::Texture color = qv::GetColorTexture(target);
	// Set on a local copy of the value. Source and copy are both 64 x 64, so point sampling takes
	// each texel unblended and the colours can be compared exactly.
	color.flags = BGFX_SAMPLER_POINT | BGFX_SAMPLER_UVW_CLAMP;
	source.push_back(qv::MakeUniformSetTexture("s_texture", color, 0));
	// Texture bindings and state belong to the next submit, so they are set after the triangle was
	// drawn and right before the quad.
	qv::SetUniforms({}, source);
	bgfx::setState(state.state);
	ASSERT_TRUE(SubmitFullscreenQuad(1, textured, 64.f, 64.f));
	// Both requests must be in before the frame ends. Having the target's own picture as well
	// tells a failed triangle from a failed copy.
	bgfx::requestScreenShot(target.handle, "target");
	bgfx::requestScreenShot(copy.handle, "copy");
	bgfx::frame();

	ASSERT_EQ(screen_shots.shots.size(), 2u);
	const std::array<uint8_t, 4> red = {255, 0, 0, 255}, green_pixel = {0, 255, 0, 255};
	for (const ScreenShot &shot : screen_shots.shots) {
		SCOPED_TRACE(shot.path);
		EXPECT_EQ(shot.rgba(6, 6), green_pixel) << "top-left";
		EXPECT_EQ(shot.rgba(56, 56), red) << "bottom-right";
		EXPECT_EQ(shot.rgba(56, 6), red) << "top-right";
	}
	bgfx::destroy(flat);
	bgfx::destroy(textured);
	qv::DestroyFrameBuffer(target);
	qv::DestroyFrameBuffer(copy);
}

} // namespace
