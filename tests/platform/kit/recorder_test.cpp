/*
 * Drives the bgfx calls that build up a frame and checks the recording the Noop back end makes of
 * it. State set through the global functions or an encoder gathers until a submit turns it into a
 * draw. bgfx::frame() then sorts the draws into views, runs them and publishes the result that
 * last() returns. That order matters throughout: caps and Init fields are set before start(), and
 * last() is read after the frame in question. Further tests cover the choice of back end, platform
 * data and screenshots.
 */
#include "kit_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace {

using Recorder = KitTest;

// Sets one of nearly everything, submits once and compares the record field by field. Several
// arguments ask for more than the object holds, to pin down where values are cut.
TEST_F(Recorder, SubmitsKeepEverythingTheDrawWasGiven) {
	start();
	bgfx::ProgramHandle program = make_program();
	bgfx::UniformHandle colour = bgfx::createUniform("u_tint", bgfx::UniformType::Vec4, 2);
	bgfx::UniformHandle bones = bgfx::createUniform("u_bones", bgfx::UniformType::Mat4, 32);
	bgfx::UniformHandle sampler = bgfx::createUniform("s_tex", bgfx::UniformType::Sampler);
	bgfx::TextureHandle texture = bgfx::createTexture2D(2, 2, false, 1, bgfx::TextureFormat::RGBA8,
	                                                    BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_MIN_POINT);
	uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
	bgfx::IndexBufferHandle ib = bgfx::createIndexBuffer(bgfx::copy(indices, sizeof indices));
	float vertices[4 * 5] = {};
	bgfx::VertexBufferHandle vb = bgfx::createVertexBuffer(bgfx::copy(vertices, sizeof vertices), pos_uv_layout());

	const float tint[8] = {1, 0, 0, 1, 0, 1, 0, 1}, model[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
	std::vector<float> palette(16 * 40, 0.5f);
	bgfx::setTransform(model);
	bgfx::setUniform(colour, tint, 2);
	bgfx::setUniform(bones, palette.data(), 40); // more than it holds: cut to 32
	bgfx::setTexture(0, sampler, texture);
	// The last argument replaces the texture's own sampler flags for this binding. Stage 0 leaves
	// it out and so records the flags given at creation.
	bgfx::setTexture(1, sampler, texture, 0xa);
	// Binding an invalid texture is still recorded, so the draw lists three stages, the third with
	// an invalid handle.
	bgfx::setTexture(2, sampler, bgfx::TextureHandle BGFX_INVALID_HANDLE);
	// The buffer has four vertices. Starting at vertex 1 leaves three, so the request for 100 is
	// recorded as 3.
	bgfx::setVertexBuffer(0, vb, 1, 100);
	// Skips the first triangle: the six indices form two, and this range is the second.
	bgfx::setIndexBuffer(ib, 3, 3);
	bgfx::setScissor(1, 2, 3, 4);
	bgfx::setState(BGFX_STATE_WRITE_RGB |
	                   BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA),
	               0x11223344);
	bgfx::submit(4, program, 101000);
	bgfx::frame();

	ASSERT_EQ(last().draws.size(), 1u);
	const qv::kit::RecordedDraw &d = last().draws[0];
	EXPECT_EQ(d.view, 4);
	EXPECT_EQ(d.program.idx, program.idx);
	// Source alpha is 0x5000 and inverse source alpha 0x6000. As a source and destination pair
	// they make 0x65000, repeated eight bits higher for the alpha channel, which gives 0x6565000.
	// The RGB write mask adds 7.
	EXPECT_EQ(d.state, 0x6565007u);
	EXPECT_EQ(d.rgba, 0x11223344u);
	EXPECT_EQ(d.depth, 101000u);
	EXPECT_EQ(d.transforms, std::vector<float>(model, model + 16));
	// Three uniforms were created but two are listed, in the order they were set. The sampler
	// appears with the texture bindings instead.
	ASSERT_EQ(d.uniforms.size(), 2u);
	EXPECT_EQ(d.uniforms[0].name, "u_tint");
	EXPECT_EQ(d.uniforms[0].values, std::vector<float>(tint, tint + 8));
	EXPECT_EQ(d.uniforms[1].num, 32);
	// 32 matrices of 16 floats are 512 values, out of the 640 that palette holds.
	EXPECT_EQ(d.uniforms[1].values.size(), 32u * 16);
	ASSERT_EQ(d.textures.size(), 3u);
	EXPECT_EQ(d.textures[0].sampler_name, "s_tex");
	EXPECT_EQ(d.textures[0].flags, BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_MIN_POINT) << "the texture's own flags";
	EXPECT_EQ(d.textures[1].flags, 0xau) << "an override";
	EXPECT_FALSE(bgfx::isValid(d.textures[2].texture));
	ASSERT_EQ(d.streams.size(), 1u);
	EXPECT_EQ(d.streams[0].start, 1u);
	EXPECT_EQ(d.streams[0].num, 3u) << "cut to the buffer";
	EXPECT_EQ(d.streams[0].layout.getStride(), 20);
	EXPECT_EQ(d.indices.first, 3u);
	EXPECT_EQ(d.indices.num, 3u);
	EXPECT_FALSE(d.indices.index32);
	EXPECT_TRUE(d.has_scissor);
	EXPECT_EQ(d.scissor.width, 3);
	EXPECT_EQ(bgfx::getStats()->numDraw, 1u);
}

// Four draws in two pairs. In each pair the first submit follows a full setup and the second sets
// nothing, so the second shows what the discard flags of the first let through.
TEST_F(Recorder, DiscardAllLeavesTheNextDrawWithNoState) {
	start();
	bgfx::ProgramHandle program = make_program();
	bgfx::UniformHandle u = bgfx::createUniform("u_value", bgfx::UniformType::Vec4);
	bgfx::UniformHandle s = bgfx::createUniform("s_tex", bgfx::UniformType::Sampler);
	bgfx::TextureHandle t = bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8);
	bgfx::TransientVertexBuffer tvb;
	bgfx::allocTransientVertexBuffer(&tvb, 3, pos_uv_layout());
	const float value[4] = {}, m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	auto set_everything = [&] {
		bgfx::setTransform(m);
		bgfx::setUniform(u, value);
		bgfx::setTexture(0, s, t);
		bgfx::setVertexBuffer(0, &tvb);
		bgfx::setState(BGFX_STATE_WRITE_RGB);
		bgfx::setScissor(0, 0, 1, 1);
	};
	set_everything();
	bgfx::submit(0, program, 0, BGFX_DISCARD_ALL);
	// Records draw 1 from whatever survived BGFX_DISCARD_ALL, which should be the defaults.
	bgfx::submit(0, program);
	set_everything();
	bgfx::submit(0, program, 0, BGFX_DISCARD_NONE);
	// Records draw 3 from the state that draw 2 was told to keep. Its own default flags then
	// discard that state.
	bgfx::submit(0, program);
	bgfx::frame();

	const auto &draws = last().draws;
	ASSERT_EQ(draws.size(), 4u);
	EXPECT_EQ(draws[1].state, BGFX_STATE_DEFAULT);
	EXPECT_TRUE(draws[1].transforms.empty());
	EXPECT_TRUE(draws[1].uniforms.empty());
	EXPECT_TRUE(draws[1].textures.empty());
	EXPECT_TRUE(draws[1].streams.empty());
	EXPECT_FALSE(draws[1].has_scissor);
	// Draws 2 and 3 must match: keeping the state may neither lose a part nor add one twice.
	for (size_t i : {2u, 3u}) {
		SCOPED_TRACE(i);
		EXPECT_EQ(draws[i].state, BGFX_STATE_WRITE_RGB) << "kept after a submit that discards nothing";
		EXPECT_EQ(draws[i].transforms.size(), 16u);
		EXPECT_EQ(draws[i].uniforms.size(), 1u);
		EXPECT_EQ(draws[i].textures.size(), 1u);
		EXPECT_EQ(draws[i].streams.size(), 1u);
		EXPECT_TRUE(draws[i].has_scissor);
	}
}

TEST_F(Recorder, ViewsRunInIdOrderAndModesOrderTheirDraws) {
	start();
	bgfx::ProgramHandle program = make_program();
	bgfx::setViewMode(1, bgfx::ViewMode::DepthDescending);
	bgfx::setViewMode(2, bgfx::ViewMode::Sequential);
	bgfx::setViewMode(3, bgfx::ViewMode::DepthAscending);
	bgfx::setViewMode(7, bgfx::ViewMode::Enum(-1)); // scripts pass any number: the default order
	// Depth 20 occurs twice so that the sorted views also show how ties are ordered.
	const uint32_t depths[] = {10, 20, 5, 20};
	// Views are submitted from the highest id down, so finding them as 1, 2, 3 proves that the
	// frame orders them by id and not by first use.
	for (bgfx::ViewId view : {3, 2, 1})
		for (uint32_t depth : depths)
			bgfx::submit(view, program, depth);
	// Makes view 7 run without a draw. It is listed with a draw count of zero.
	bgfx::touch(7);
	bgfx::setViewClear(9, BGFX_CLEAR_COLOR, 0xff0000ff); // set up but never used: does not run
	bgfx::frame();

	const qv::kit::RecordedFrame &f = last();
	ASSERT_EQ(f.views.size(), 4u);
	EXPECT_EQ(f.views[0].id, 1);
	EXPECT_EQ(f.views[1].id, 2);
	EXPECT_EQ(f.views[2].id, 3);
	EXPECT_EQ(f.views[3].id, 7);
	EXPECT_EQ(f.views[3].num_draws, 0u);
	EXPECT_EQ(f.views[3].mode, bgfx::ViewMode::Default);
	// Reads a view's draws as the block of num_draws entries in the frame's draw list that begins
	// at first_draw. v is a position in f.views, not a view id.
	auto order = [&](size_t v) {
		std::vector<uint32_t> seen;
		for (uint32_t i = 0; i < f.views[v].num_draws; ++i)
			seen.push_back(f.draws[f.views[v].first_draw + i].depth);
		return seen;
	};
	EXPECT_EQ(order(0), (std::vector<uint32_t>{20, 20, 10, 5})) << "the draw at 20 first";
	EXPECT_EQ(order(1), (std::vector<uint32_t>{10, 20, 5, 20}));
	EXPECT_EQ(order(2), (std::vector<uint32_t>{5, 10, 20, 20}));
	// Equal depths keep their submission order.
	EXPECT_LT(f.draws[f.views[0].first_draw].sequence, f.draws[f.views[0].first_draw + 1].sequence);
}

TEST_F(Recorder, ViewSettingsStayAcrossFrames) {
	start();
	float view[16] = {}, proj[16] = {};
	// Every element gets its own value, so a transposed or shifted matrix would not compare equal.
	for (int i = 0; i < 16; ++i)
		view[i] = float(i), proj[i] = float(-i);
	bgfx::TextureHandle rt = bgfx::createTexture2D(16, 16, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(1, &rt, true);
	bgfx::setViewName(5, "Opaque pass: main");
	bgfx::setViewRect(5, 1, 2, 300, 200);
	bgfx::setViewClear(5, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0x336699ff, 0.5f, 7);
	bgfx::setViewFrameBuffer(5, fb);
	bgfx::setViewTransform(5, view, proj);
	bgfx::setViewTransform(6, nullptr, proj);
	bgfx::setViewRect(6, 0, 0, bgfx::BackbufferRatio::Half);
	// Neither view is used in this frame. The settings must survive it, because the next frame
	// touches the views without setting anything again.
	bgfx::frame();
	bgfx::touch(5);
	bgfx::touch(6);
	bgfx::frame();

	ASSERT_EQ(last().views.size(), 2u);
	// The list is in id order, so entry 0 is view 5 and entry 1 is view 6.
	const qv::kit::View &v = last().views[0];
	EXPECT_EQ(v.name, "Opaque pass: main");
	EXPECT_EQ(v.rect.x, 1);
	EXPECT_EQ(v.rect.height, 200);
	EXPECT_EQ(v.clear_flags, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH);
	EXPECT_EQ(v.clear_rgba, 0x336699ffu);
	EXPECT_EQ(v.clear_depth, 0.5f);
	EXPECT_EQ(v.clear_stencil, 7);
	EXPECT_EQ(v.frame_buffer.idx, fb.idx);
	EXPECT_EQ(std::vector<float>(v.view, v.view + 16), std::vector<float>(view, view + 16));
	const qv::kit::View &w = last().views[1];
	EXPECT_EQ(w.view[0], 1.0f) << "a null view matrix is the identity";
	EXPECT_EQ(w.view[1], 0.0f);
	EXPECT_EQ(w.proj[15], -15.0f);
	// Half of the 1280x720 back buffer the kit started with.
	EXPECT_EQ(w.rect.width, 640);
	EXPECT_EQ(w.rect.height, 360);
}

// Destroyed objects serve the frame already recorded, the view's target among them.
TEST_F(Recorder, AFrameBufferDestroyedAfterItsDrawsStillReceivesThem) {
	start();
	bgfx::TextureHandle rt = bgfx::createTexture2D(16, 16, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(1, &rt, true);
	// The view keeps this handle across frames, which is what the second half of the test depends
	// on.
	bgfx::setViewFrameBuffer(2, fb);
	bgfx::submit(2, make_program());
	// The draw is submitted but its frame has not run, so the target has to stay alive until then.
	// The texture goes with it, having been handed over at creation.
	bgfx::destroy(fb);
	bgfx::frame();
	ASSERT_EQ(last().views.size(), 1u);
	EXPECT_EQ(last().views[0].frame_buffer.idx, fb.idx);

	// Gone once that frame has run: the view does not fall back to the back buffer, whether it kept the
	// handle or is given it again.
	bgfx::touch(2);
	// Tries a real draw as well as the touch: neither may make the view run against a target that
	// is gone.
	bgfx::submit(2, make_program());
	bgfx::frame();
	EXPECT_TRUE(last().views.empty());
	EXPECT_TRUE(last().draws.empty());
	bgfx::setViewFrameBuffer(3, fb);
	bgfx::touch(3);
	bgfx::frame();
	EXPECT_TRUE(last().views.empty());
	// An invalid handle is bgfx's way to ask for the back buffer, unlike a stale one, which still
	// means a particular target.
	bgfx::setViewFrameBuffer(2, BGFX_INVALID_HANDLE);
	bgfx::touch(2);
	bgfx::frame();
	ASSERT_EQ(last().views.size(), 1u) << "the back buffer again, once asked for";
	EXPECT_EQ(last().views[0].id, 2);
}

TEST_F(Recorder, InvalidProgramsViewsAndEncodersAreHarmless) {
	start();
	bgfx::ProgramHandle program = make_program();
	bgfx::submit(0, bgfx::ProgramHandle BGFX_INVALID_HANDLE);
	// ViewId has sixteen bits, so 300 arrives unchanged and does not wrap to 44. It has to be
	// refused by a range check.
	bgfx::submit(300, program);
	bgfx::setViewRect(300, 0, 0, 1, 1);
	bgfx::end(nullptr);
	bgfx::destroy(program);
	// A destroyed program is refused at submit although no frame has run since. Deferred
	// destruction protects work recorded earlier, not new calls. The refused draw does not make
	// view 0 run either.
	bgfx::submit(0, program); // destroyed
	bgfx::frame();
	EXPECT_TRUE(last().draws.empty());
	EXPECT_TRUE(last().views.empty());
}

// Two encoders and the global functions each submit one draw. Settings made on one must not leak
// into the others, and the draws must come out in the order of the submit calls.
TEST_F(Recorder, EncodersRecordTheirOwnStateInSubmissionOrder) {
	start();
	bgfx::ProgramHandle program = make_program();
	bgfx::Encoder *a = bgfx::begin();
	bgfx::Encoder *b = bgfx::begin();
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_NE(a, b);
	a->setScissor(1, 1, 10, 10);
	b->setState(BGFX_STATE_WRITE_A);
	a->submit(0, program);
	b->submit(0, program);
	// The global submit goes through the kit's own encoder, the third independent set of state
	// here.
	bgfx::submit(0, program);
	bgfx::end(a);
	bgfx::end(b);
	std::vector<bgfx::Encoder *> all;
	// begin() returns null once the encoders have run out, which ends the loop. a and b were ended
	// above, so they are available again and count towards the total.
	while (bgfx::Encoder *e = bgfx::begin())
		all.push_back(e);
	EXPECT_EQ(all.size(), bgfx::getCaps()->limits.maxEncoders - 1) << "one is the kit's own";
	for (bgfx::Encoder *e : all)
		bgfx::end(e);
	bgfx::frame();

	const auto &draws = last().draws;
	ASSERT_EQ(draws.size(), 3u);
	EXPECT_TRUE(draws[0].has_scissor);
	EXPECT_EQ(draws[0].state, BGFX_STATE_DEFAULT);
	EXPECT_FALSE(draws[1].has_scissor);
	EXPECT_EQ(draws[1].state, BGFX_STATE_WRITE_A);
	EXPECT_FALSE(draws[2].has_scissor);
}

TEST_F(Recorder, FramesAreNumberedAndCapsAreSettable) {
	// The caps are edited before start(), and getCaps() must report the edited values afterwards.
	qv::kit::NoopCaps().originBottomLeft = true;
	qv::kit::NoopCaps().homogeneousDepth = true;
	qv::kit::NoopCaps().supported &= ~BGFX_CAPS_COMPUTE;
	qv::kit::NoopCaps().limits.maxViews = 32;
	start();
	const bgfx::Caps *caps = bgfx::getCaps();
	EXPECT_TRUE(caps->originBottomLeft);
	EXPECT_TRUE(caps->homogeneousDepth);
	EXPECT_FALSE(caps->supported & BGFX_CAPS_COMPUTE);
	EXPECT_EQ(caps->limits.maxViews, 32u);
	EXPECT_EQ(caps->rendererType, bgfx::RendererType::Noop);
	EXPECT_EQ(bgfx::getRendererType(), bgfx::RendererType::Noop);
	EXPECT_STREQ(bgfx::getRendererName(bgfx::RendererType::Noop), "Noop");
	// With 32 views the valid ids are 0 to 31, so this is the last one and the touch of 32 below
	// is ignored. The frame therefore lists one view.
	bgfx::touch(31);
	bgfx::touch(32);
	// Frame numbers start at 1, and the number returned is the one stored in the record of the
	// frame just run.
	EXPECT_EQ(bgfx::frame(), 1u);
	EXPECT_EQ(last().number, 1u);
	EXPECT_EQ(last().views.size(), 1u);
	EXPECT_EQ(bgfx::frame(), 2u);
	EXPECT_EQ(bgfx::getStats()->width, 1280);
	// The new size, reset flags and debug flags are read from the record of the next frame.
	bgfx::reset(640, 480, BGFX_RESET_VSYNC);
	bgfx::setDebug(BGFX_DEBUG_STATS);
	bgfx::frame();
	EXPECT_EQ(last().width, 640);
	EXPECT_EQ(last().reset_flags, BGFX_RESET_VSYNC);
	EXPECT_EQ(last().debug_flags, BGFX_DEBUG_STATS);
	EXPECT_EQ(bgfx::getStats()->height, 480);
}

TEST_F(Recorder, TheDefaultBackEndIsASetting) {
	const char *old = std::getenv("QV_KIT_BACKEND");
	// Copied because the pointer from getenv may not survive the setenv and unsetenv calls below.
	std::string saved = old ? old : "";
	unsetenv("QV_KIT_BACKEND");
	bgfx::RendererType::Enum unset = qv::kit::DefaultRenderer();
	EXPECT_TRUE(unset == bgfx::RendererType::OpenGL || unset == bgfx::RendererType::Noop) << unset;
	setenv("QV_KIT_BACKEND", "no such back end", 1);
	EXPECT_EQ(qv::kit::DefaultRenderer(), unset) << "falls back as if unset";
	setenv("QV_KIT_BACKEND", "noop", 1);
	EXPECT_EQ(qv::kit::DefaultRenderer(), bgfx::RendererType::Noop);
	// In bgfx, Count as the type leaves the choice to the library, so this init goes through the
	// default that the variable has just set to Noop.
	init.type = bgfx::RendererType::Count;
	start();
	EXPECT_EQ(bgfx::getRendererType(), bgfx::RendererType::Noop);
	bgfx::shutdown();
	init.type = bgfx::RendererType::Vulkan;
	EXPECT_FALSE(bgfx::init(init)) << "a renderer this build lacks";
	// Restores the variable for whatever runs later in this process. The checks above are EXPECTs,
	// so a failed one does not skip this.
	if (old)
		setenv("QV_KIT_BACKEND", saved.c_str(), 1);
	else
		unsetenv("QV_KIT_BACKEND");
}

// Naming a type, the engine sets only the Init's own native window: the display and the rest still come
// from setPlatformData, and what the Init sets wins.
TEST_F(Recorder, TheInitTakesWhatItLeavesNullFromThePlatformData) {
	int display, window, own_window;
	bgfx::PlatformData pd = {};
	pd.ndt = &display;
	pd.nwh = &window;
	bgfx::setPlatformData(pd);
	init.platformData.nwh = &own_window;
	start();
	EXPECT_EQ(qv::kit::NoopInit().platformData.ndt, &display);
	EXPECT_EQ(qv::kit::NoopInit().platformData.nwh, &own_window);
	EXPECT_EQ(qv::kit::NoopInit().platformData.context, nullptr);
	bgfx::shutdown();
	// Clears the window set by the Init, so the second start must take it from the platform data,
	// which persists across shutdown().
	init.platformData = {};
	start();
	EXPECT_EQ(qv::kit::NoopInit().platformData.nwh, &window);
	// The platform data is global and still points at this function's locals, so it is cleared
	// before they go out of scope.
	bgfx::setPlatformData({});
}

TEST_F(Recorder, ScreenShotsAreWrittenAsTga) {
	start();
	qv_test::TempDir dir; // test processes run in parallel
	std::filesystem::path path = dir.path / "shot.tga";
	// A small back buffer whose width and height differ, so that swapped dimensions would show in
	// the header.
	bgfx::reset(16, 8);
	// An invalid frame buffer handle asks for the back buffer. The file is read after the frame
	// that follows the request.
	bgfx::requestScreenShot(BGFX_INVALID_HANDLE, path.c_str());
	bgfx::frame();
	std::vector<uint8_t> bytes = read_bytes(path);
	// An 18-byte TGA header and 128 pixels of four bytes: 530 bytes in total.
	ASSERT_EQ(bytes.size(), 18u + 16 * 8 * 4);
	// Type 2 is uncompressed true colour. Width and height follow as little-endian pairs at bytes
	// 12 and 14, and byte 16 is the number of bits per pixel.
	EXPECT_EQ(bytes[2], 2);
	EXPECT_EQ(bytes[12] | bytes[13] << 8, 16);
	EXPECT_EQ(bytes[14] | bytes[15] << 8, 8);
	EXPECT_EQ(bytes[16], 32);
}

} // namespace
