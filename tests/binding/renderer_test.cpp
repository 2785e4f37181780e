// The renderer, its views and frames as scripts drive them through the module, read back from the Noop kit's
// recorder, and on OpenGL the pixels of the screenshot a script asks for.
#include "engine/render/views.h"
#include "render_scripts.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct RendererScripts : RenderScripts {
	// The window's framebuffer size as "w, h".
	std::string frame_buffer_size() {
		// Written the way lua.run joins two results, so the text can be compared with a script's
		// output or appended to an expected string.
		int w = 0, h = 0;
		qv::GetWindowFrameBufferSize(window, w, h);
		return std::to_string(w) + ", " + std::to_string(h);
	}
};

// Copies the array so that EXPECT_EQ compares the sixteen values, and prints them on failure,
// instead of comparing addresses.
std::vector<float> Floats(const float (&m)[16]) { return {m, m + 16}; }

TEST_F(RendererScripts, RenderInitOnAWindow) {
	expect({{"return qv.RenderInit(window), qv.Frame() >= 0", "true, true"}});
	EXPECT_EQ(std::to_string(last().width) + ", " + std::to_string(last().height), frame_buffer_size());
	// RenderInit adds the bits 0x6100 to the flags it is given, here none. RenderReset and
	// RenderResetToWindow do not, as the reset test below shows.
	EXPECT_EQ(last().reset_flags, 0x6100u);
	expect({{"qv.RenderShutdown() return qv.RenderInit(window, qv.RT_Noop)", "true"}});
	// Two integers are the (window, type) form: 1280 is no live window, so nothing starts.
	expect({{"qv.RenderShutdown() return qv.RenderInit(1280, 720)", "false"}});
	// The failed start follows a RenderShutdown, so no earlier renderer is left to make this true.
	EXPECT_FALSE(qv::IsRenderUp());
}

TEST_F(RendererScripts, RenderInitOpeningAWindow) {
	// Counts the windows RenderInit opens and the ones that go away, including a window the script
	// never receives because the start failed.
	int opened = 0, destroyed = 0;
	// The handlers capture the counters by reference, so they have to be disconnected before this
	// function returns.
	const auto on_new = qv::new_window_signal.Connect([&](const qv::Window *) { ++opened; });
	const auto on_destroy = qv::destroy_window_signal.Connect([&](const qv::Window *) { ++destroyed; });
	// RT_Vulkan (10) is taken as the reset flags: the form before the one with a type wins.
	expect({{"w = qv.RenderInit(1280, 720, qv.RT_Vulkan) return math.type(w), qv.Frame() >= 0", "integer, true"}});
	// The value 10 arrives among the reset flags: 10 | 0x6100 is 0x610a. Read as a renderer type
	// it would have left no trace here.
	EXPECT_EQ(last().reset_flags, 10u | 0x6100u);
	// The back end is still Noop, the other half of the proof that 10 did not choose the renderer.
	EXPECT_EQ(qv::kit::NoopInit().type, bgfx::RendererType::Noop);
	expect({{"qv.RenderShutdown() return qv.DestroyWindow(w), qv.IsWindowOpen(w)", "true, false"}});
	// RenderShutdown leaves the window open, so the one destruction counted comes from the
	// script's own DestroyWindow.
	EXPECT_EQ(opened, 1);
	EXPECT_EQ(destroyed, 1);
	// The only untitled form with a type: Metal is not a back end of this kit, so the window goes again.
	expect({{"return qv.RenderInit(1280, 720, qv.RT_Metal, 0, 85, 0)", "nil"}});
	// The window was opened before the back end was tried, then destroyed when that failed. Both
	// counts rise by one although the script gets nil.
	EXPECT_EQ(opened, 2);
	EXPECT_EQ(destroyed, 2);
	EXPECT_FALSE(qv::IsRenderUp());
	// The titled form with format and debug flags.
	expect({{"w = qv.RenderInit('titled', 64, 48, qv.RF_VSync, qv.TF_BGRA8, qv.DF_Text) "
	         "qv.Frame() local ok, title = qv.GetWindowTitle(w) return ok, title",
	         "true, titled"}});
	// The fourth argument is the reset flags and the sixth the debug flags; the texture format
	// sits between them.
	EXPECT_EQ(last().reset_flags, BGFX_RESET_VSYNC | 0x6100u);
	EXPECT_EQ(last().debug_flags, uint32_t(BGFX_DEBUG_TEXT));
	expect({{"qv.RenderShutdown() return qv.DestroyWindow(w)", "true"}});
	// Later windows, such as the fixture's, must not call lambdas whose counters are gone.
	qv::new_window_signal.Disconnect(on_new);
	qv::destroy_window_signal.Disconnect(on_destroy);
}

TEST_F(RendererScripts, RenderInitNamesEveryCandidateInItsErrors) {
	// An error lists what each form still possible expects at the first argument that fits none of
	// them. A table in first place with four arguments leaves four forms, while 640, 480 narrows
	// the third argument to reset flags or a type. Zero and eight arguments fit no form, so only
	// the count is reported. The floats 9.0 and 0.5 do not pass for enum values.
	expect({
	    {"return qv.RenderInit({}, 1, 2, 3)",
	     "error: incorrect type for argument 1 to function RenderInit, expected int width, int width, "
	     "const_char_ptr window_title or const_char_ptr window_title"},
	    {"return qv.RenderInit(640, 480, 'x')",
	     "error: incorrect type for argument 3 to function RenderInit, expected uint32_t reset_flags or "
	     "RendererType type"},
	    {"return qv.RenderInit('t', 640, 480, 0, 0.5)",
	     "error: incorrect type for argument 5 to function RenderInit, expected TextureFormat format"},
	    {"return qv.RenderInit(window, 9.0)",
	     "error: incorrect type for argument 2 to function RenderInit, expected RendererType type"},
	    {"return qv.RenderInit()", "error: incorrect number of arguments to function RenderInit"},
	    {"return qv.RenderInit('t', 1, 2, 3, 4, 5, 6, 7)", "error: incorrect number of arguments to function RenderInit"},
	});
	EXPECT_FALSE(qv::IsRenderUp());
}

TEST_F(RendererScripts, RenderResetToWindowGivesTheSizeBack) {
	StartNoop();
	// The globals fw and fh stay in the Lua state, so the chunks below can pass the size measured
	// here as the old size.
	lua.run("_, fw, fh = qv.GetWindowFrameBufferSize(window)");
	EXPECT_EQ(lua.run("return qv.RenderResetToWindow(window, fw, fh)"), "false, " + frame_buffer_size());
	// The script calls UpdateWindow before it compares sizes. The first reset then sees 200 x 120
	// against the old fw, fh and returns true with the new size. Passing 200, 120 again finds no
	// change, and a null window hands 5, 6 back untouched.
	ResizeWindow(200, 120);
	expect({{"qv.UpdateWindow(window) return qv.RenderResetToWindow(window, fw, fh, qv.RF_VSync)", "true, 200, 120"},
	        {"return qv.RenderResetToWindow(window, 200, 120)", "false, 200, 120"},
	        {"return qv.RenderResetToWindow(0, 5, 6)", "false, 5, 6"},
	        {"return qv.RenderResetToWindow(window, 1.5, 6)",
	         "error: incorrect type for argument 2 to function RenderResetToWindow, expected int width"}});
	// The recorder shows a reset only in a frame submitted after it, so one is submitted before
	// the values are read.
	lua.run("qv.Frame()");
	EXPECT_EQ(last().width, 200);
	// The VSync flag of the first reset still stands, because the calls that followed returned
	// false and reset nothing.
	EXPECT_EQ(last().reset_flags, uint32_t(BGFX_RESET_VSYNC));
	// An explicit RenderReset replaces size and flags whatever the window measures: VSync is gone
	// and only the multisampling bit is left.
	lua.run("qv.RenderReset(64, 32, qv.RF_MSAA4X) qv.SetRenderDebug(qv.DF_Wireframe) qv.Frame()");
	EXPECT_EQ(last().width, 64);
	EXPECT_EQ(last().height, 32);
	EXPECT_EQ(last().reset_flags, uint32_t(BGFX_RESET_MSAA_X4));
	EXPECT_EQ(last().debug_flags, uint32_t(BGFX_DEBUG_WIREFRAME));
}

TEST_F(RendererScripts, ViewsReachTheKit) {
	StartNoop();
	const bgfx::FrameBufferHandle target = bgfx::createFrameBuffer(bgfx::BackbufferRatio::Half, bgfx::TextureFormat::RGBA8);
	ASSERT_TRUE(bgfx::isValid(target));
	// The box takes its own copy of the handle, so it does not depend on this local variable.
	bgfx::FrameBufferHandle held = target;
	gen_from_c_FrameBufferHandle(lua.L, &held, qv::bind::Copy);
	lua_setglobal(lua.L, "target");
	// View 5 starts out bound to the target, so that the script's InvalidFrameBufferHandle has
	// something to undo. On a view never bound, the check below would pass without the call doing
	// anything.
	bgfx::setViewFrameBuffer(5, target);
	expect({
	    {"qv.SetViewClear(0, 3) qv.SetViewClear(1, 3, qv.Color(1, 0, 0, 1)) "
	     "qv.SetViewClear(2, qv.CF_Depth, qv.Color.Green, 0.5, 7) qv.SetViewClear(3, 1, 0x11223344, 0.25, 2)",
	     ""},
	    {"return qv.SetViewClear(0, 3, 'x')",
	     "error: incorrect type for argument 3 to function SetViewClear, expected uint32_t rgba or Color col"},
	    {"return qv.SetViewClear(0, 3, qv.Color.Red, 1, 0, 0)",
	     "error: incorrect number of arguments to function SetViewClear"},
	    {"qv.SetViewRect(0, 70000, 0, 8, 8) qv.SetViewMode(4, qv.VM_DepthAscending) "
	     "qv.SetViewFrameBuffer(4, target) qv.SetViewFrameBuffer(5, qv.InvalidFrameBufferHandle)",
	     ""},
	    {"return qv.SetViewFrameBuffer(4, 1)",
	     "error: incorrect type for argument 2 to function SetViewFrameBuffer, expected FrameBufferHandle handle"},
	    {"qv.SetViewTransform(6, qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), "
	     "qv.Mat44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16))",
	     ""},
	    {"return qv.SetViewTransform(6, qv.Mat44(), qv.Mat44())",
	     "error: incorrect type for argument 2 to function SetViewTransform, expected Mat4 view"},
	    {"for id = 0, 6 do qv.Touch(id) end "
	     "local a = qv.Frame() local b = qv.Frame() return math.type(a), a >= 0, b == a + 1",
	     "integer, true, true"},
	});
	// The recording of the first of the two frames holds the views.
	const std::vector<qv::kit::RecordedFrame> &frames = qv::kit::RecordedFrames();
	// The script submitted two frames. The views were set and touched before the first, so it is
	// the last but one recording that holds them.
	ASSERT_GE(frames.size(), 2u);
	const qv::kit::RecordedFrame &frame = frames[frames.size() - 2];
	// Looks a view up by its id rather than by position. A view that did not run fails the test,
	// and the caller gets a zeroed one so the remaining checks can go on.
	auto view = [&](bgfx::ViewId id) -> const qv::kit::View & {
		for (const qv::kit::View &v : frame.views)
			if (v.id == id)
				return v;
		ADD_FAILURE() << "view " << id << " did not run";
		// Static, because the function returns a reference that must outlive the call.
		static const qv::kit::View none{};
		return none;
	};
	struct Clear {
		bgfx::ViewId id;
		uint16_t flags;
		uint32_t rgba;
		float depth;
		uint8_t stencil;
	};
	// Views 0 and 1 show what is filled in when arguments are left out: opaque black 0x000000ff,
	// depth 1 and stencil 0. Colours are packed with red in the top byte, so Color(1, 0, 0, 1)
	// becomes 0xff0000ff, while an integer such as 0x11223344 goes through unchanged.
	for (const Clear &c : {Clear{0, 3, 0x000000ff, 1.f, 0}, Clear{1, 3, 0xff0000ff, 1.f, 0},
	                       Clear{2, BGFX_CLEAR_DEPTH, 0x00ff00ff, 0.5f, 7}, Clear{3, 1, 0x11223344, 0.25f, 2}}) {
		EXPECT_EQ(view(c.id).clear_flags, c.flags) << c.id;
		EXPECT_EQ(view(c.id).clear_rgba, c.rgba) << c.id;
		EXPECT_EQ(view(c.id).clear_depth, c.depth) << c.id;
		EXPECT_EQ(view(c.id).clear_stencil, c.stencil) << c.id;
	}
	// The rectangle is kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
	EXPECT_EQ(view(0).rect.x, 4464);
	EXPECT_EQ(view(0).rect.width, 8);
	EXPECT_EQ(view(4).mode, bgfx::ViewMode::DepthAscending);
	EXPECT_EQ(view(4).frame_buffer.idx, target.idx);
	EXPECT_FALSE(bgfx::isValid(view(5).frame_buffer));
	// A Mat4 is given as four groups of three. Each gains a fourth value, 0 for the first three
	// groups and 1 for the last, to make the sixteen floats of a view matrix. The Mat44 is passed
	// on as it is.
	EXPECT_EQ(Floats(view(6).view), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
	EXPECT_EQ(Floats(view(6).proj), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
	// The test created this framebuffer through the kit itself, so it also destroys it.
	bgfx::destroy(target);
}

// Each shorter form equals the full call with the engine's defaults written out; counts between the forms are
// refused.
TEST_F(RendererScripts, ViewSetUpsFillTheirDefaults) {
	StartNoop();
	// The %d in each form stands for the view id, filled in below so that the two calls of a pair
	// write to different views.
	const struct {
		const char *short_form, *full_form;
	} pairs[] = {
	    {"qv.SetView2D(%d, 1, 2, 30, 20)", "qv.SetView2D(%d, 1, 2, 30, 20, -1, 1, 3, qv.Color.Black, 1, 0, false)"},
	    {"qv.SetView2D(%d, 1, 2, 30, 20, 0, 5)", "qv.SetView2D(%d, 1, 2, 30, 20, 0, 5, 3, qv.Color.Black, 1, 0, false)"},
	    {"qv.SetView2D(%d, 1, 2, 30, 20, 0, 5, 1, qv.Color.Red, 0.5, 3)",
	     "qv.SetView2D(%d, 1, 2, 30, 20, 0, 5, 1, qv.Color.Red, 0.5, 3, false)"},
	    {"qv.SetViewPerspective(%d, 0, 0, 40, 20, m)",
	     "qv.SetViewPerspective(%d, 0, 0, 40, 20, m, 0.01, 1000, 1.8, 3, qv.Color.Black, 1, 0)"},
	    {"qv.SetViewPerspective(%d, 0, 0, 40, 20, m, 1, 50)",
	     "qv.SetViewPerspective(%d, 0, 0, 40, 20, m, 1, 50, 1.8, 3, qv.Color.Black, 1, 0)"},
	    {"qv.SetViewPerspective(%d, 0, 0, 40, 20, m, 1, 50, 3)",
	     "qv.SetViewPerspective(%d, 0, 0, 40, 20, m, 1, 50, 3, 3, qv.Color.Black, 1, 0)"},
	    {"qv.SetViewOrthographic(%d, 0, 0, 40, 20, m)",
	     "qv.SetViewOrthographic(%d, 0, 0, 40, 20, m, 0.01, 1000, 1, 3, qv.Color.Black, 1, 0)"},
	    {"qv.SetViewOrthographic(%d, 0, 0, 40, 20, m, 1, 50)",
	     "qv.SetViewOrthographic(%d, 0, 0, 40, 20, m, 1, 50, 1, 3, qv.Color.Black, 1, 0)"},
	    {"qv.SetViewOrthographic(%d, 0, 0, 40, 20, m, 1, 50, 4)",
	     "qv.SetViewOrthographic(%d, 0, 0, 40, 20, m, 1, 50, 4, 3, qv.Color.Black, 1, 0)"},
	};
	// The chunks share this matrix through the global m. It has both a rotation and a translation,
	// so a form that dropped either would give a different view matrix.
	lua.run("m = qv.TransformationMat4(qv.Vec3(1, 2, -5), qv.Vec3(0.1, 0.2, 0.3))");
	char chunk[256];
	// Pair k takes views 2k and 2k + 1. The nine pairs use 0 to 17, which leaves 18 and 19 for the
	// two native calls.
	int id = 0;
	for (const auto &p : pairs) {
		std::snprintf(chunk, sizeof chunk, p.short_form, id++);
		EXPECT_EQ(lua.run(chunk), "") << chunk;
		std::snprintf(chunk, sizeof chunk, p.full_form, id++);
		EXPECT_EQ(lua.run(chunk), "") << chunk;
	}
	// The aspect ratio comes from res_x / res_y.
	const qv::Mat4 world = qv::TransformationMat4(qv::Vec3(1, 2, -5), qv::Vec3(0.1f, 0.2f, 0.3f));
	// The aspect is spelled out as {2, 1}, which is 40 / 20. The script forms have no such
	// argument, so they have to reach the same projection from their rectangle alone.
	qv::SetViewPerspective(uint16_t(id++), 0, 0, 40, 20, world, 1, 50, 3, 3, qv::Color::Black, 1, 0, {2.f, 1.f});
	qv::SetViewOrthographic(uint16_t(id++), 0, 0, 40, 20, world, 1, 50, 4, 3, qv::Color::Black, 1, 0, {2.f, 1.f});
	// A view with no draw call has to be touched to appear in the recording.
	for (int v = 0; v < id; ++v)
		bgfx::touch(bgfx::ViewId(v));
	lua.run("qv.Frame()");
	const qv::kit::RecordedFrame &frame = last();
	// Exactly twenty views ran, so the id of a view can serve as its index in the checks below.
	ASSERT_EQ(frame.views.size(), size_t(id));
	// Leaves the id out, since the two views of a pair always differ in it. The matrices are
	// compared bit for bit, so a default that is merely close does not pass.
	auto same = [](const qv::kit::View &a, const qv::kit::View &b) {
		return a.rect.x == b.rect.x && a.rect.y == b.rect.y && a.rect.width == b.rect.width &&
		       a.rect.height == b.rect.height && a.clear_flags == b.clear_flags && a.clear_rgba == b.clear_rgba &&
		       a.clear_depth == b.clear_depth && a.clear_stencil == b.clear_stencil &&
		       !std::memcmp(a.view, b.view, sizeof a.view) && !std::memcmp(a.proj, b.proj, sizeof a.proj);
	};
	for (size_t k = 0; k < std::size(pairs); ++k)
		EXPECT_TRUE(same(frame.views[2 * k], frame.views[2 * k + 1])) << pairs[k].short_form;
	// 5 * 2 + 1 is view 11, the full form of the pair with range 1 to 50 and zoom 3, matching the
	// arguments of native view 18. Below, view 17 is matched with view 19 in the same way.
	EXPECT_TRUE(same(frame.views[5 * 2 + 1], frame.views[18])) << "perspective from the rectangle's aspect";
	EXPECT_TRUE(same(frame.views[8 * 2 + 1], frame.views[19])) << "orthographic from the rectangle's aspect";
	// Five arguments: y down, black, clear flags 3.
	EXPECT_EQ(frame.views[0].clear_flags, 3);
	EXPECT_EQ(frame.views[0].clear_rgba, 0x000000ffu);
	EXPECT_EQ(frame.views[0].rect.width, 30);

	// SetView2D takes 5, 7, 11 or 12 arguments. These calls pass 6, 8, 9 and 10, the counts in
	// between.
	for (const char *chunk : {"qv.SetView2D(0, 0, 0, 8, 8, 0)", "qv.SetView2D(0, 0, 0, 8, 8, 0, 1, 3)",
	                          "qv.SetView2D(0, 0, 0, 8, 8, 0, 1, 3, qv.Color.Red)",
	                          "qv.SetView2D(0, 0, 0, 8, 8, 0, 1, 3, qv.Color.Red, 1)"})
		EXPECT_EQ(lua.run(chunk), "error: incorrect number of arguments to function SetView2D") << chunk;
	// SetViewPerspective takes 6, 8, 9 or 13 arguments; these calls pass 7 and 14.
	for (const char *chunk : {"qv.SetViewPerspective(0, 0, 0, 8, 8, m, 1)",
	                          "qv.SetViewPerspective(0, 0, 0, 8, 8, m, 1, 2, 3, 3, qv.Color.Red, 1, 0, 0)"})
		EXPECT_EQ(lua.run(chunk), "error: incorrect number of arguments to function SetViewPerspective") << chunk;
	// Ten arguments fall between the 9 and 13 of SetViewOrthographic. Unlike SetViewClear,
	// SetView2D takes no packed integer in place of a Color.
	expect({{"qv.SetViewOrthographic(0, 0, 0, 8, 8, m, 1, 2, 3, 3)",
	         "error: incorrect number of arguments to function SetViewOrthographic"},
	        {"qv.SetView2D(0, 0, 0, 8, 8, 0, 1, 3, 0, 1, 0)",
	         "error: incorrect type for argument 9 to function SetView2D, expected Color color"},
	        {"qv.SetViewPerspective(0, 0, 0, 8, 8, qv.Mat44())",
	         "error: incorrect type for argument 6 to function SetViewPerspective, expected Mat4 world"}});
}

// A TGA file as the kit writes it: 32-bit BGRA, rows from the top.
struct Tga {
	// Filled by read(), which returns false for a file in a form this reader does not know. The
	// members mean something only after it returned true.
	uint16_t width = 0, height = 0;
	std::string pixels;
	bool read(const std::string &path) {
		const std::string bytes = qv_test::read_text(path);
		// The TGA header is 18 bytes long. Byte 2 must say uncompressed true colour, byte 16 the
		// 32 bits per pixel, and byte 17 rows from the top with 8 alpha bits. The length is tested
		// first, so the other bytes exist when they are read.
		if (bytes.size() < 18 || bytes[2] != 2 || uint8_t(bytes[16]) != 32 || uint8_t(bytes[17]) != 0x28)
			return false;
		// Sizes are stored low byte first: 0x40, 0x01 gives 320. The casts to uint8_t matter where
		// char is signed, since a byte of 0x80 or more would otherwise turn negative and spoil the
		// result.
		width = uint16_t(uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8);
		height = uint16_t(uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8);
		pixels = bytes.substr(18);
		// The pixel data must fill the rest of the file exactly, so a truncated screenshot is
		// refused. A pass also means that all() can step through whole groups of four bytes.
		return pixels.size() == size_t(width) * height * 4;
	}
	// Whether every pixel is that colour, given as r, g, b, a.
	bool all(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
		// The file holds blue first, so the arguments are compared in the order b, g, r, a. An
		// empty image passes, which is why the test also checks the width and height.
		for (size_t i = 0; i < pixels.size(); i += 4)
			if (uint8_t(pixels[i]) != b || uint8_t(pixels[i + 1]) != g || uint8_t(pixels[i + 2]) != r ||
			    uint8_t(pixels[i + 3]) != a)
				return false;
		return true;
	}
};

TEST_F(RendererScripts, ScreenShotOfAClearedBackBufferOnOpenGL) {
	if (!qv::kit::IsRendererAvailable(bgfx::RendererType::OpenGL))
		GTEST_SKIP() << "the kit has no OpenGL back end here";
	qv_test::TempDir dir;
	const std::string red = (dir.path / "red.tga").string(), green = (dir.path / "green.tga").string();
	// The paths go in as globals rather than as part of the chunk text, so a backslash in a path
	// needs no escaping.
	lua_pushstring(lua.L, red.c_str());
	lua_setglobal(lua.L, "red_path");
	lua_pushstring(lua.L, green.c_str());
	lua_setglobal(lua.L, "green_path");
	// Two frames with different colours show that each screenshot belongs to the frame it was
	// requested in. The view is touched again for the second frame, as a view with nothing
	// submitted would not be cleared. Red is given as a packed integer and green as a Color.
	expect({
	    {"return qv.RenderInit(window, qv.RT_OpenGL)", "true"},
	    {"_, fw, fh = qv.GetWindowFrameBufferSize(window) qv.SetViewRect(0, 0, 0, fw, fh) "
	     "qv.SetViewClear(0, qv.CF_Color, 0xff0000ff) qv.Touch(0) "
	     "qv.RequestScreenShot(qv.InvalidFrameBufferHandle, red_path) qv.Frame()",
	     ""},
	    {"qv.SetViewClear(0, qv.CF_Color, qv.Color(0, 1, 0, 1)) qv.Touch(0) "
	     "qv.RequestScreenShot(qv.InvalidFrameBufferHandle, green_path) qv.Frame()",
	     ""},
	});
	EXPECT_EQ(bgfx::getRendererType(), bgfx::RendererType::OpenGL);
	// A shot of the back buffer has the size in framebuffer pixels, which can differ from the
	// window's own size on a scaled display.
	int w = 0, h = 0;
	qv::GetWindowFrameBufferSize(window, w, h);
	Tga shot;
	ASSERT_TRUE(shot.read(red)) << red;
	EXPECT_EQ(shot.width, w);
	EXPECT_EQ(shot.height, h);
	EXPECT_TRUE(shot.all(255, 0, 0, 255));
	ASSERT_TRUE(shot.read(green)) << green;
	EXPECT_TRUE(shot.all(0, 255, 0, 255));
	EXPECT_TRUE(screen_shots.shots.empty()) << "the script's renderer has no callback";
	expect({{"qv.RenderShutdown() return qv.DestroyWindow(window)", "true"}});
	// The script has just destroyed the window that belongs to the fixture, so the pointer is
	// cleared to keep the teardown from using it.
	window = nullptr;
}

} // namespace
