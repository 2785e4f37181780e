// Starting, resetting and stopping the renderer on the Noop back end.
#include "render_fixture.h"

#include "engine/render/kit_resource_registry.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/model_display_list.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/uniform_set.h"
#include "engine/render/vertices.h"
#include "engine/render/view_state.h"

namespace {

using RenderInitTest = RenderTest;

// Takes the text of the captured lines whatever their level, in order, so comparing the result
// also catches an extra line.
std::vector<std::string> Messages(const LogCapture &log) {
	std::vector<std::string> out;
	for (const LogLine &line : log.lines)
		out.push_back(line.msg);
	return out;
}

// Builds the log that one start of the renderer must write. The sizes come from sizeof and follow
// the build, while an added, renamed or reordered row must be changed here too. Names are padded
// by hand to 18 characters to keep the bars in one column.
std::vector<std::string> FootprintLines() {
	auto row = [](const char *name, size_t size) { return "\t" + std::string(name) + "| " + std::to_string(size); };
	return {"Render pipeline memory footprint:",
	        "",
	        "    Structure         | sizeof (bytes)",
	        "    ------------------+---------------",
	        row("PipelineInfo      ", sizeof(qv::PipelineInfo)),
	        row("PipelineProgram   ", sizeof(qv::PipelineProgram)),
	        row("Texture           ", sizeof(qv::Texture)),
	        row("UniformSetValue   ", sizeof(qv::UniformSetValue)),
	        row("UniformSetTexture ", sizeof(qv::UniformSetTexture)),
	        row("ProgramHandle     ", sizeof(qv::ProgramHandle)),
	        row("Material          ", sizeof(qv::Material)),
	        row("DisplayList       ", sizeof(qv::DisplayList)),
	        row("ModelDisplayList  ", sizeof(qv::ModelDisplayList)),
	        row("Model             ", sizeof(qv::Model)),
	        row("ModelInfo         ", sizeof(qv::ModelInfo)),
	        row("ViewState         ", sizeof(qv::ViewState)),
	        row("Indices           ", sizeof(std::vector<uint16_t>)),
	        row("Vertices          ", sizeof(qv::Vertices)),
	        ""};
}

// Asks for the uniform by name a second time: bgfx hands back the existing handle for a known
// name, so equal indices show that the renderer registered it as uPreviousModel. The second
// request leaves the count at its default of 1, yet 96 is expected, the size the uniform already
// has. A failed ASSERT leaves this helper, not the calling test.
void ExpectPreviousModelUniform() {
	const bgfx::UniformHandle u = qv::GetPreviousModelUniform();
	ASSERT_TRUE(bgfx::isValid(u));
	const bgfx::UniformHandle again = bgfx::createUniform("uPreviousModel", bgfx::UniformType::Mat4);
	EXPECT_EQ(again.idx, u.idx);
	bgfx::UniformInfo info;
	bgfx::getUniformInfo(again, info);
	EXPECT_STREQ(info.name, "uPreviousModel");
	EXPECT_EQ(info.type, bgfx::UniformType::Mat4);
	EXPECT_EQ(info.num, 96);
	// Gives back the reference that createUniform added, so the renderer's own reference decides
	// again how long the uniform lives.
	bgfx::destroy(again);
}

TEST_F(RenderInitTest, StartUpLogsTheFootprintAndMakesTheSharedUniform) {
	EXPECT_FALSE(qv::IsRenderUp());
	StartNoop();
	EXPECT_TRUE(qv::IsRenderUp());
	EXPECT_EQ(Messages(log), FootprintLines());
	for (const LogLine &line : log.lines)
		EXPECT_EQ(line.level, qv::LL_Normal);
	ExpectPreviousModelUniform();

	qv::RenderShutdown();
	EXPECT_FALSE(qv::IsRenderUp());
	EXPECT_FALSE(bgfx::isValid(qv::GetPreviousModelUniform()));
	EXPECT_EQ(bgfx::frame(), 0u) << "the kit is down";
	qv::RenderShutdown(); // down already: nothing to do

	StartNoop();
	ExpectPreviousModelUniform();
}

TEST_F(RenderInitTest, TheBackBufferHasTheWindowSizeAndTheStartFlags) {
	StartNoop();
	int width = 0, height = 0;
	ASSERT_TRUE(qv::GetWindowFrameBufferSize(window, width, height));
	bgfx::frame();
	EXPECT_EQ(last().width, width);
	EXPECT_EQ(last().height, height);
	EXPECT_EQ(last().reset_flags, 0x6100u);
	EXPECT_EQ(last().debug_flags, 0u);
}

TEST_F(RenderInitTest, ResetToWindowWorksOnlyWhenTheSizeChanged) {
	StartNoop();
	int width = 0, height = 0;
	qv::GetWindowFrameBufferSize(window, width, height);
	// width and height go in as the size the caller knows and come back as the new one. Here they
	// match the window, so the call returns false and its flags 0 are not applied.
	EXPECT_FALSE(qv::RenderResetToWindow(window, width, height, 0));
	bgfx::frame();
	EXPECT_EQ(last().reset_flags, 0x6100u) << "nothing was reset";

	ASSERT_TRUE(qv::SetWindowClientSize(window, kWidth + 40, kHeight + 20));
	// The window system may deliver the new size after the call has returned, so the test polls
	// until the frame buffer reports 160 + 40 = 200 by 96 + 20 = 116.
	PollUntil([&] {
		int w = 0, h = 0;
		qv::GetWindowFrameBufferSize(window, w, h);
		return w == kWidth + 40 && h == kHeight + 20;
	});
	EXPECT_TRUE(qv::RenderResetToWindow(window, width, height, 0));
	EXPECT_EQ(width, kWidth + 40);
	EXPECT_EQ(height, kHeight + 20);
	// The call before updated both sizes, so this one finds no change and its VSYNC flag is
	// dropped.
	EXPECT_FALSE(qv::RenderResetToWindow(window, width, height, BGFX_RESET_VSYNC));
	bgfx::frame();
	EXPECT_EQ(last().width, kWidth + 40);
	EXPECT_EQ(last().height, kHeight + 20);
	EXPECT_EQ(last().reset_flags, 0u) << "the caller's flags alone";

	int w = 5, h = 6;
	EXPECT_FALSE(qv::RenderResetToWindow(nullptr, w, h, 0));
	EXPECT_EQ(w, 5);
	EXPECT_EQ(h, 6);
}

TEST_F(RenderInitTest, WindowCreatingFormsResetWithTheCallersFlagsAdded) {
	// A null title selects the overload that takes none, whose window is expected to be called
	// Quorvel.
	struct Case {
		const char *title;
		uint32_t reset, debug;
	};
	for (const Case c : {Case{"Render test", 0, 0}, Case{nullptr, BGFX_RESET_VSYNC, BGFX_DEBUG_TEXT}}) {
		SCOPED_TRACE(c.title ? c.title : "untitled");
		qv::Window *created =
		    c.title ? qv::RenderInit(c.title, 120, 80, c.reset, bgfx::TextureFormat::Count, c.debug, &screen_shots)
		            : qv::RenderInit(120, 80, c.reset, bgfx::TextureFormat::Count, c.debug, &screen_shots);
		ASSERT_NE(created, nullptr);
		int width = 0, height = 0;
		qv::GetWindowFrameBufferSize(created, width, height);
		bgfx::frame();
		EXPECT_EQ(last().width, width);
		EXPECT_EQ(last().height, height);
		// A start adds the caller's flags to its own, so VSYNC gives 0x80 | 0x6100 = 0x6180.
		EXPECT_EQ(last().reset_flags, c.reset | 0x6100u);
		EXPECT_EQ(last().debug_flags, c.debug);
		std::string title;
		qv::GetWindowTitle(created, title);
		EXPECT_EQ(title, c.title ? c.title : "Quorvel");
		// The window belongs to the caller: it is destroyed by hand, after the renderer that draws
		// on it has stopped.
		qv::RenderShutdown();
		qv::DestroyWindow(created);
	}
}

// The kit draws on one of the window system's windows through its display connection. Shut down with the
// renderer up, the window system stops the renderer first, as RenderShutdown does, while the window is still
// there: the next frame finds the kit down at once (on OpenGL it used to wait on the gone window), and the kit
// starts again on a new window. The other order stops the renderer once.
TEST_F(RenderInitTest, WindowSystemShutdownStopsTheRendererFirst) {
	// The baseline, taken before the first start. Each round must come back to it, or repeated
	// starts would pile up listeners on the signal.
	const size_t listeners = qv::window_system_shutdown_signal.GetListenerCount();
	std::vector<bgfx::RendererType::Enum> types = {bgfx::RendererType::Noop};
	if (qv::kit::IsRendererAvailable(bgfx::RendererType::OpenGL))
		types.push_back(bgfx::RendererType::OpenGL);
	struct Release {
		qv::Window *window;
		std::vector<std::string> calls;
	} release{window, {}};
	// The splat registry serves as a probe, since its callbacks run during the renderer's
	// shutdown. Holders stay registered across shutdowns, so one registration covers the rounds.
	// The holder is a local and has to be unregistered at the end of the test.
	qv::RegisterGaussianSplatResource(&release, [](void *holder) {
		auto *r = static_cast<Release *>(holder);
		r->calls.push_back(qv::IsLiveWindow(r->window) && qv::IsRenderUp() ? "window and kit up" : "too late");
	});
	for (const bgfx::RendererType::Enum type : types) {
		SCOPED_TRACE(type);
		for (const bool renderer_first : {false, true}) {
			SCOPED_TRACE(renderer_first ? "RenderShutdown first" : "WindowSystemShutdown alone");
			release.window = window;
			release.calls.clear();
			ASSERT_TRUE(qv::RenderInit(window, type, &screen_shots));
			EXPECT_EQ(bgfx::getRendererType(), type);
			bgfx::frame();
			if (renderer_first)
				qv::RenderShutdown();
			qv::WindowSystemShutdown();
			// Comparing the whole list proves two things: the release ran while window and kit
			// were up, and it ran once, also when RenderShutdown came before the window system's
			// shutdown.
			EXPECT_EQ(release.calls, std::vector<std::string>{"window and kit up"});
			EXPECT_FALSE(qv::IsRenderUp());
			EXPECT_EQ(bgfx::frame(), 0u) << "the kit is down";
			EXPECT_EQ(qv::window_system_shutdown_signal.GetListenerCount(), listeners);

			// The old window went down with the window system, so a new one is made for the next
			// round and for TearDown, which destroys the fixture's window.
			qv::WindowSystemInit();
			window = qv::NewWindow(kWidth, kHeight, 32, qv::WV_Hidden);
			ASSERT_NE(window, nullptr);
		}
	}
	qv::UnregisterGaussianSplatResource(&release);
}

TEST_F(RenderInitTest, ANullWindowTouchesNothing) {
	EXPECT_FALSE(qv::RenderInit(nullptr, &screen_shots));
	EXPECT_FALSE(qv::RenderInit(nullptr, bgfx::RendererType::OpenGL, &screen_shots));
	// Not even the footprint is logged, so the window is checked before that step.
	EXPECT_TRUE(log.lines.empty());
	EXPECT_FALSE(qv::IsRenderUp());
	EXPECT_EQ(bgfx::frame(), 0u) << "the kit did not start";
}

TEST_F(RenderInitTest, AFailedStartUpDestroysTheWindowItMade) {
	ASSERT_TRUE(bgfx::init()); // the kit is taken: the renderer's own start fails
	std::vector<const qv::Window *> destroyed;
	auto on_destroy = qv::destroy_window_signal.Connect([&](const qv::Window *w) { destroyed.push_back(w); });
	std::vector<const qv::Window *> created;
	auto on_new = qv::new_window_signal.Connect([&](const qv::Window *w) { created.push_back(w); });

	EXPECT_EQ(qv::RenderInit("doomed", 64, 64, bgfx::RendererType::Noop, 0, bgfx::TextureFormat::Count, 0, nullptr),
	          nullptr);
	// The lambdas capture locals by reference, and TearDown destroys the fixture's window later,
	// which could call them again. Disconnecting before the first ASSERT below covers an early
	// return too.
	qv::destroy_window_signal.Disconnect(on_destroy);
	qv::new_window_signal.Disconnect(on_new);
	ASSERT_EQ(created.size(), 1u);
	EXPECT_EQ(destroyed, created);
	EXPECT_FALSE(qv::IsRenderUp());
	EXPECT_EQ(Messages(log), FootprintLines()) << "logged before the kit was asked";
}

TEST_F(RenderInitTest, ShutdownRendersTheLastWorkAndReleasesSplatsThenCompute) {
	// Set before the start, because the renderer takes its NDC settings from the capabilities
	// then; TearDown puts both back.
	qv::kit::NoopCaps().originBottomLeft = true;
	qv::kit::NoopCaps().homogeneousDepth = true;
	StartNoop();
	EXPECT_TRUE(qv::GetNDCInfos().origin_bottom_left);
	EXPECT_TRUE(qv::GetNDCInfos().homogeneous_depth);

	struct Probe {
		const char *name;
		std::vector<std::string> *calls;
	};
	// One list shared by the probes, so the order across the two registries shows.
	std::vector<std::string> calls;
	Probe splat{"splat", &calls}, compute{"compute", &calls}, gone{"gone", &calls};
	auto release = [](void *holder) {
		const Probe *p = static_cast<Probe *>(holder);
		p->calls->push_back(std::string(p->name) + (qv::IsRenderUp() && bgfx::getStats() ? " up" : " down"));
	};
	qv::RegisterGaussianSplatResource(&splat, release);
	qv::RegisterComputeResource(&compute, release);
	qv::RegisterComputeResource(&gone, release);
	qv::UnregisterComputeResource(&gone);

	const bgfx::ProgramHandle program = MakeTestProgram("textured");
	// No frame is run after this submit, so the draw reaches the recorder through the frame that
	// RenderShutdown runs. The recording can still be read when the kit is down.
	bgfx::submit(3, program, 77);
	qv::RenderShutdown();
	ASSERT_NE(qv::kit::LastRecordedFrame(), nullptr);
	ASSERT_EQ(last().draws.size(), 1u);
	EXPECT_EQ(last().draws[0].view, 3);
	EXPECT_EQ(last().draws[0].depth, 77u);
	EXPECT_EQ(calls, (std::vector<std::string>{"splat up", "compute up"}));

	// The compute registry was emptied; splat holders stay registered until they die.
	calls.clear();
	StartNoop();
	qv::RenderShutdown();
	EXPECT_EQ(calls, std::vector<std::string>{"splat up"});
	qv::UnregisterGaussianSplatResource(&splat);
	qv::RegisterComputeResource(&compute, release);
	calls.clear();
	qv::ReleaseComputeResources(); // while down: nothing released, the registry emptied
	EXPECT_TRUE(calls.empty());
	// Another start and stop shows that the call made while down did empty the registry: a holder
	// left in it would report itself here.
	StartNoop();
	qv::RenderShutdown();
	EXPECT_TRUE(calls.empty());
}

} // namespace
