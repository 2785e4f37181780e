/*
 * Starts, resizes and stops the kit for a window and keeps the one flag that tells the rest of the
 * engine whether kit calls are allowed. The start functions that make their own window end in the
 * one that takes a window, then reset once more with the caller's flags and format. A successful
 * start also hooks the window system's shutdown signal, so the renderer stops before its window
 * and display go, even if nobody calls RenderShutdown. All state is global: there is one renderer
 * per process.
 */
#include "engine/render/render_init.h"

#include <utility>
#include <vector>

#include "engine/render/kit_resource_registry.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/model_display_list.h"
#include "engine/render/pipeline_program.h"
#include "engine/render/texture.h"
#include "engine/render/texture_read_back.h"
#include "engine/render/uniform_set.h"
#include "engine/render/vertices.h"
#include "engine/render/view_state.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/math/projection.h"
#include "foundation/profiler.h"
#include "platform/glfw/window_system.h"

namespace qv {

namespace {

// Set as the last step of a successful start and cleared after the kit has stopped; RenderShutdown
// returns at once while it is false, so calling it twice does no harm.
bool bgfx_is_up = false;
bgfx::UniformHandle u_previous_model = BGFX_INVALID_HANDLE;
// The kit draws on one of the window system's windows through its display connection: both go with the window
// system, so the renderer stops first.
Signal<void()>::Connection on_window_system_shutdown;

// Max anisotropy, flush after render, flip after render: always on at start-up.
constexpr uint32_t kStartResetFlags =
    BGFX_RESET_MAXANISOTROPY | BGFX_RESET_FLUSH_AFTER_RENDER | BGFX_RESET_FLIP_AFTER_RENDER;
// Stops the build if the kit's constants ever add up to another value.
static_assert(kStartResetFlags == 0x6100);

// A minimised window can report a size of 0 x 0, which is refused here because the kit needs a
// back buffer of at least one pixel each way.
bool GetUsableFrameBufferSize(const Window *window, int &width, int &height) {
	return GetWindowFrameBufferSize(window, width, height) && width >= 1 && height >= 1;
}

// The byte sizes of the render records in this build.
void LogRenderFootprint() {
	struct Row {
		const char *line;
		size_t size;
	};
	const Row rows[] = {
	    {"\tPipelineInfo      | %1", sizeof(PipelineInfo)},
	    {"\tPipelineProgram   | %1", sizeof(PipelineProgram)},
	    {"\tTexture           | %1", sizeof(Texture)},
	    {"\tUniformSetValue   | %1", sizeof(UniformSetValue)},
	    {"\tUniformSetTexture | %1", sizeof(UniformSetTexture)},
	    {"\tProgramHandle     | %1", sizeof(ProgramHandle)},
	    {"\tMaterial          | %1", sizeof(Material)},
	    {"\tDisplayList       | %1", sizeof(DisplayList)},
	    {"\tModelDisplayList  | %1", sizeof(ModelDisplayList)},
	    {"\tModel             | %1", sizeof(Model)},
	    {"\tModelInfo         | %1", sizeof(ModelInfo)},
	    {"\tViewState         | %1", sizeof(ViewState)},
	    {"\tIndices           | %1", sizeof(std::vector<uint16_t>)},
	    {"\tVertices          | %1", sizeof(Vertices)},
	};
	log("Render pipeline memory footprint:");
	log("");
	log("    Structure         | sizeof (bytes)");
	log("    ------------------+---------------");
	for (const Row &row : rows)
		log(format(row.line).arg(row.size).c_str());
	log("");
}

} // namespace

bool RenderInit(Window *window, bgfx::RendererType::Enum type, bgfx::CallbackI *callback) {
	int width, height;
	if (!GetUsableFrameBufferSize(window, width, height))
		return false;

	// The window and display must be known to the kit before bgfx::init, which creates the device
	// or context on them.
	bgfx::PlatformData platform_data = {};
	platform_data.ndt = GetDisplay();
	platform_data.nwh = GetWindowHandle(window);
	bgfx::setPlatformData(platform_data);

	bgfx::Init init;
	init.callback = callback;
	// Noop stands for no preference here: init.type then keeps its default, which lets the kit
	// pick a renderer for the platform.
	if (type != bgfx::RendererType::Noop) {
		init.type = type;
		init.platformData.nwh = GetWindowHandle(window);
	}

	LogRenderFootprint();

	init.resolution.width = uint32_t(width);
	init.resolution.height = uint32_t(height);
	init.resolution.maxFrameLatency = 1;
	if (!bgfx::init(init))
		return false;

	// The start flags are applied by this reset, as init was given none. TextureFormat::Count
	// keeps the back buffer format already in use.
	bgfx::reset(uint32_t(width), uint32_t(height), kStartResetFlags, bgfx::TextureFormat::Count);
	u_previous_model = bgfx::createUniform("uPreviousModel", bgfx::UniformType::Mat4, 96);
	// The capabilities are filled in by bgfx::init and depend on the renderer chosen, so the
	// projection conventions can be set only from here on.
	const bgfx::Caps *caps = bgfx::getCaps();
	SetNDCInfos(caps->originBottomLeft, caps->homogeneousDepth);
	on_window_system_shutdown = window_system_shutdown_signal.Connect([] { RenderShutdown(); });
	bgfx_is_up = true;
	return true;
}

bool RenderInit(Window *window, bgfx::CallbackI *callback) {
	return RenderInit(window, bgfx::RendererType::Noop, callback);
}

Window *RenderInit(const char *title, int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags, bgfx::CallbackI *callback) {
	Window *window =
	    title ? NewWindow(title, width, height, 32, WV_Windowed) : NewWindow(width, height, 32, WV_Windowed);
	if (!RenderInit(window, type, callback)) {
		// The window was made by this call, so a failed start takes it down again and the caller
		// has nothing to release.
		DestroyWindow(window);
		return nullptr;
	}
	// The arguments were the requested window size; the frame buffer can differ from it. On a
	// display scaled by two, a 1280 x 720 window may have 2560 x 1440 pixels.
	GetWindowFrameBufferSize(window, width, height);
	// The caller's flags are added to the start flags and cannot switch those off:
	// BGFX_RESET_VSYNC, 0x80, gives 0x6180.
	bgfx::reset(uint32_t(width), uint32_t(height), reset_flags | kStartResetFlags, format);
	if (debug_flags != 0)
		bgfx::setDebug(debug_flags);
	return window;
}

Window *RenderInit(int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags, bgfx::CallbackI *callback) {
	return RenderInit(nullptr, width, height, type, reset_flags, format, debug_flags, callback);
}

Window *RenderInit(int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format, uint32_t debug_flags,
                   bgfx::CallbackI *callback) {
	return RenderInit(nullptr, width, height, bgfx::RendererType::Noop, reset_flags, format, debug_flags, callback);
}

Window *RenderInit(const char *title, int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format,
                   uint32_t debug_flags, bgfx::CallbackI *callback) {
	return RenderInit(title, width, height, bgfx::RendererType::Noop, reset_flags, format, debug_flags, callback);
}

void RenderShutdown() {
	if (!bgfx_is_up)
		return;
	// Submits what is still queued before anything is released. The two release calls must come
	// before bgfx::shutdown, while their kit handles are still valid.
	bgfx::frame(false);
	ReleaseGaussianSplatResources();
	ReleaseComputeResources();
	bgfx::shutdown();
	ForgetAllTextures();
	bgfx_is_up = false;
	u_previous_model = BGFX_INVALID_HANDLE; // the kit's shutdown released it
	// The stored connection is emptied as it is disconnected, so a later start can connect afresh
	// without leaving two callbacks on the signal.
	window_system_shutdown_signal.Disconnect(std::exchange(on_window_system_shutdown, {}));
}

// The caller keeps width and height between calls as the last size applied. With 1280 x 720 stored
// and a window now at 1600 x 900, the first call resets and returns true, the next returns false.
// An unusable size leaves the stored one alone. The flags go to the kit as given, without the
// start flags, and are applied only when the size changes.
bool RenderResetToWindow(Window *window, int &width, int &height, uint32_t reset_flags) {
	ProfilerPerfSection section("RenderResetToWindow");
	int new_width, new_height;
	if (!GetUsableFrameBufferSize(window, new_width, new_height))
		return false;
	if (new_width == width && new_height == height)
		return false;
	width = new_width;
	height = new_height;
	bgfx::reset(uint32_t(width), uint32_t(height), reset_flags, bgfx::TextureFormat::Count);
	return true;
}

bool IsRenderUp() { return bgfx_is_up; }

// Invalid before a successful start and again after shutdown, so callers should fetch it anew
// rather than keep it across a restart.
bgfx::UniformHandle GetPreviousModelUniform() { return u_previous_model; }

} // namespace qv
