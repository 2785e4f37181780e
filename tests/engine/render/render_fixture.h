// The shared set-up of the render tests: the window system up with a hidden window, the log captured, and the
// renderer started through RenderInit on that window, either with type 0 on the Noop back end (recorder
// checks) or on OpenGL (pixel checks, skipped while that back end is absent). Screenshots requested through
// the kit are kept in memory.
#pragma once
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>
#include <gtest/gtest.h>

#include "engine/render/fullscreen_quad.h"
#include "engine/render/kit_matrix.h"
#include "engine/render/render_init.h"
#include "foundation/file.h"
#include "foundation/math/projection.h"
#include "platform/glfw/glfw_fixture.h"
#include "platform/kit/kit.h"
#include "platform/kit/noop.h"
#include "support/process.h"

// One screenshot as the kit handed it over: BGRA rows, top row first unless yflip.
struct ScreenShot {
	std::string path;
	uint32_t width = 0, height = 0, pitch = 0;
	bool yflip = false;
	std::vector<uint8_t> bgra;

	// The pixel at (x, y) counted from the top-left corner of the image, as r, g, b, a.
	std::array<uint8_t, 4> rgba(uint32_t x, uint32_t y) const {
		const uint32_t row = yflip ? height - 1 - y : y;
		const uint8_t *p = bgra.data() + size_t(row) * pitch + size_t(x) * 4;
		return {p[2], p[1], p[0], p[3]};
	}
};

struct ScreenShotKeeper final : bgfx::CallbackI {
	std::vector<ScreenShot> shots;

	void screenShot(const char *path, uint32_t width, uint32_t height, uint32_t pitch, const void *data, uint32_t size,
	                bool yflip) override {
		const uint8_t *bytes = static_cast<const uint8_t *>(data);
		shots.push_back({path ? path : "", width, height, pitch, yflip, {bytes, bytes + size}});
	}
};

#ifdef QV_RENDER_TEST_SHADERS
// A compiled test shader's bytes (textured.vsb, textured.fsb ...).
inline std::vector<uint8_t> TestShaderFile(const std::string &name) {
	const std::string bytes = qv_test::read_text(std::string(QV_RENDER_TEST_SHADERS) + "/" + name);
	return {bytes.begin(), bytes.end()};
}

// The program of a test shader pair (name.vsb and name.fsb), which owns its shaders.
inline bgfx::ProgramHandle MakeTestProgram(const std::string &name) {
	auto shader = [](const std::string &file_name) {
		const std::vector<uint8_t> file = TestShaderFile(file_name);
		return bgfx::createShader(bgfx::copy(file.data(), uint32_t(file.size())));
	};
	return bgfx::createProgram(shader(name + ".vsb"), shader(name + ".fsb"), true);
}
#endif

// Submits the full-screen quad scaled to width x height pixels (a 2D view of that size covers it), with the
// per-draw state set before. False when the frame's transient space is short.
inline bool SubmitFullscreenQuad(bgfx::ViewId view, bgfx::ProgramHandle program, float width, float height) {
	bgfx::TransientIndexBuffer tib;
	bgfx::TransientVertexBuffer tvb;
	if (!qv::CreateFullscreenQuad(tib, tvb))
		return false;
	qv::SetTransform(qv::ScaleMat4(qv::Vec3(width, height, 1.f)));
	bgfx::setIndexBuffer(&tib);
	bgfx::setVertexBuffer(0, &tvb);
	bgfx::submit(view, program);
	return true;
}

// A read provider over the raw files that records every open and close, for checks of what a loader opens, how,
// and that it closes what it opened.
struct RecordedOpen {
	std::string path;
	bool silent;
};

struct ReadRecord {
	std::vector<RecordedOpen> opens;
	int closes = 0;
};

inline ReadRecord &RecordedReads() {
	static ReadRecord record;
	return record;
}

inline qv::Handle RecordingOpen(const char *path, bool silent) {
	RecordedReads().opens.push_back({path ? path : "(null)", silent});
	return qv::g_file_read_provider.open(path, silent);
}

inline void RecordingClose(qv::Handle h) {
	++RecordedReads().closes;
	qv::g_file_read_provider.close(h);
}

inline const qv::ReadProvider &RecordingReadProvider() {
	static const qv::ReadProvider provider = {RecordingOpen, RecordingClose, qv::g_file_read_provider.is_file};
	return provider;
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
	qv_test::write_text(path, std::string(bytes.begin(), bytes.end()));
}

// The kit's warnings (it prints them on stderr) while this lives, in order.
struct KitWarnings {
	std::vector<std::string> lines;

	KitWarnings() {
		qv::kit::SetWarningHook(
		    [](const char *message, void *user) { static_cast<KitWarnings *>(user)->lines.push_back(message); }, this);
	}
	~KitWarnings() { qv::kit::SetWarningHook(nullptr, nullptr); }
	KitWarnings(const KitWarnings &) = delete;
	KitWarnings &operator=(const KitWarnings &) = delete;
};

class RenderTest : public WindowSystemTest {
protected:
	static constexpr int kWidth = 160, kHeight = 96;

	void SetUp() override {
		WindowSystemTest::SetUp();
		setenv("QV_KIT_BACKEND", "noop", 1); // type 0 lets the kit choose: the recorder checks need Noop
		saved_ndc = qv::GetNDCInfos();
		qv::kit::ResetNoopCaps();
		qv::kit::ClearRecording();
		RecordedReads() = {};
		window = qv::NewWindow(kWidth, kHeight, 32, qv::WV_Hidden);
		ASSERT_NE(window, nullptr);
	}

	void TearDown() override {
		qv::RenderShutdown();
		bgfx::shutdown(); // a kit that a test started directly
		qv::DestroyWindow(window);
		qv::kit::ResetNoopCaps();
		qv::SetNDCInfos(saved_ndc.origin_bottom_left, saved_ndc.homogeneous_depth);
		WindowSystemTest::TearDown();
	}

	// The renderer on the window, with type 0 and the Noop back end.
	void StartNoop() { ASSERT_TRUE(qv::RenderInit(window, bgfx::RendererType::Noop, &screen_shots)); }

	// The renderer on the window on OpenGL; false when that back end is absent. Use QV_START_OPENGL_OR_SKIP.
	bool StartOpenGL() {
		if (!qv::kit::IsRendererAvailable(bgfx::RendererType::OpenGL))
			return false;
		EXPECT_TRUE(qv::RenderInit(window, bgfx::RendererType::OpenGL, &screen_shots));
		return qv::IsRenderUp();
	}

	// Resizes the window's client area and waits until its framebuffer has that size.
	void ResizeWindow(int width, int height) {
		ASSERT_TRUE(qv::SetWindowClientSize(window, width, height));
		PollUntil([&] {
			int w = 0, h = 0;
			qv::GetWindowFrameBufferSize(window, w, h);
			return w == width && h == height;
		});
	}

	// The last frame run; fails the test when none was.
	const qv::kit::RecordedFrame &last() {
		const qv::kit::RecordedFrame *f = qv::kit::LastRecordedFrame();
		EXPECT_NE(f, nullptr);
		static const qv::kit::RecordedFrame none{};
		return f ? *f : none;
	}

	// The messages logged at that level, in order.
	std::vector<std::string> logged(int level) const {
		std::vector<std::string> lines;
		for (const LogLine &line : log.lines)
			if (line.level == level)
				lines.push_back(line.msg);
		return lines;
	}

	// A recorded view by id in the last frame, or null.
	const qv::kit::View *recorded_view(bgfx::ViewId id) {
		for (const qv::kit::View &v : last().views)
			if (v.id == id)
				return &v;
		return nullptr;
	}

	qv::Window *window = nullptr;
	ScreenShotKeeper screen_shots;
	qv::NDCInfos saved_ndc = {};
};

#define QV_START_OPENGL_OR_SKIP()                                                                                      \
	do {                                                                                                               \
		if (!StartOpenGL())                                                                                            \
			GTEST_SKIP() << "the kit has no OpenGL back end here";                                                     \
	} while (0)
