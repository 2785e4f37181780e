/*
 * Starts and stops the renderer, advances its frames and sets up its views for scripts. Pending
 * captures link the calls: a start first clears those a stopped kit left, Frame passes each new
 * frame number on for delivery, and shutdown discards the rest. Each view set-up is a chain of
 * overloads in which a shorter form adds some defaults and calls the next longer one, until the
 * fullest calls the engine.
 */
#include "binding/adapters/render.h"

#include "binding/adapters/capture.h"

#include "engine/render/kit_matrix.h"
#include "engine/render/render_init.h"
#include "engine/render/views.h"

namespace qv::bind {

namespace {

// The stencil bit is left out, so the stencil value 0 the shorter forms pass along clears nothing.
constexpr uint16_t kClearColorAndDepth = BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH;
// The range straddles zero, so 2D geometry drawn at z 0 falls inside it.
constexpr float kNear2D = -1.f, kFar2D = 1.f;
// A perspective projection needs a near plane above 0. The orthographic forms share this pair.
constexpr float kNear3D = 0.01f, kFar3D = 1000.f;
constexpr float kZoomFactor = 1.8f, kOrthographicSize = 1.f;
const tVec2<float> kAspectFromRectangle{0.f, 0.f};

// A kit stopped without the binding (by the engine's host, or by WindowSystemShutdown) wrote nothing it was asked
// to read back: a new start must not deliver those captures. A running kit still writes their buffers.
void drop_captures_of_a_stopped_kit() {
	if (!IsRenderUp())
		DropCaptures();
}

} // namespace

// The drop has to come before the engine's start, here and in the other forms: it tests whether
// the kit is down, which a successful start would change. Captures dropped this way stay dropped
// even if the start then fails.
bool RenderInit(Window *window) {
	drop_captures_of_a_stopped_kit();
	return qv::RenderInit(window, nullptr);
}

bool RenderInit(Window *window, bgfx::RendererType::Enum type) {
	drop_captures_of_a_stopped_kit();
	return qv::RenderInit(window, type, nullptr);
}

Window *RenderInit(int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format, uint32_t debug_flags) {
	drop_captures_of_a_stopped_kit();
	return qv::RenderInit(width, height, reset_flags, format, debug_flags, nullptr);
}

// This form and the titled one without a renderer type both take six arguments; the first tells
// them apart, a number here and a string there.
Window *RenderInit(int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags) {
	drop_captures_of_a_stopped_kit();
	return qv::RenderInit(width, height, type, reset_flags, format, debug_flags, nullptr);
}

Window *RenderInit(const char *title, int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format,
                   uint32_t debug_flags) {
	drop_captures_of_a_stopped_kit();
	return qv::RenderInit(title, width, height, reset_flags, format, debug_flags, nullptr);
}

Window *RenderInit(const char *title, int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags) {
	drop_captures_of_a_stopped_kit();
	return qv::RenderInit(title, width, height, type, reset_flags, format, debug_flags, nullptr);
}

// The last frame the engine renders may still write the captures' own buffers: they go after it.
void RenderShutdown() {
	qv::RenderShutdown();
	DropCaptures();
}

void SetViewClear(bgfx::ViewId view_id, uint16_t flags, const Color &color, float depth, uint8_t stencil) {
	bgfx::setViewClear(view_id, flags, ColorToABGR32(color), depth, stencil);
}

void SetViewTransform(bgfx::ViewId view_id, const Mat4 &view, const Mat44 &proj) {
	// The kit takes plain pointers to 16 floats, so both matrices are converted first. It copies
	// them during the call, which is why local arrays are enough.
	const std::array<float, 16> kit_view = to_bgfx(view), kit_proj = to_bgfx(proj);
	bgfx::setViewTransform(view_id, kit_view.data(), kit_proj.data());
}

uint32_t Frame() {
	// The false is the kit's flag for a graphics debugger capture and has nothing to do with
	// texture captures. Delivery needs the number this call returns, so it comes second: a capture
	// due at frame 12 stays pending while the number is 11.
	const uint32_t frame = bgfx::frame(false);
	DeliverCaptures(frame);
	return frame;
}

// A call with (0, 0, 0, 640, 480) gains the range -1 to 1 here, then the clear flags, black, depth
// 1 and stencil 0 in the next form.
void SetView2D(uint16_t id, int x, int y, int res_x, int res_y) { SetView2D(id, x, y, res_x, res_y, kNear2D, kFar2D); }

void SetView2D(uint16_t id, int x, int y, int res_x, int res_y, float znear, float zfar) {
	SetView2D(id, x, y, res_x, res_y, znear, zfar, kClearColorAndDepth, Color::Black, 1.f, 0);
}

void SetView2D(uint16_t id, int x, int y, int res_x, int res_y, float znear, float zfar, uint16_t flags,
               const Color &color, float depth, uint8_t stencil) {
	// The last argument keeps y down and is fixed here, as no script form carries it.
	qv::SetView2D(id, x, y, res_x, res_y, znear, zfar, flags, color, depth, stencil, false);
}

// Defaults join in steps: the depth range here, the zoom factor in the next form, the clear values
// in the one after. A caller who gives a range of 1 to 50 therefore still gets zoom 1.8 and a
// black clear.
void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world) {
	SetViewPerspective(id, x, y, res_x, res_y, world, kNear3D, kFar3D);
}

void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar) {
	SetViewPerspective(id, x, y, res_x, res_y, world, znear, zfar, kZoomFactor);
}

void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                        float zoom_factor) {
	// Depth 1 is the far end of the depth range, so anything nearer passes a less-than depth test
	// after the clear.
	SetViewPerspective(id, x, y, res_x, res_y, world, znear, zfar, zoom_factor, kClearColorAndDepth, Color::Black, 1.f,
	                   0);
}

void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                        float zoom_factor, uint16_t flags, const Color &color, float depth, uint8_t stencil) {
	qv::SetViewPerspective(id, x, y, res_x, res_y, world, znear, zfar, zoom_factor, flags, color, depth, stencil,
	                       kAspectFromRectangle);
}

void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world) {
	SetViewOrthographic(id, x, y, res_x, res_y, world, kNear3D, kFar3D);
}

// The size stands where the perspective chain has its zoom factor, and both are plain floats, so
// the compiler does not notice if one is given for the other.
void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar) {
	SetViewOrthographic(id, x, y, res_x, res_y, world, znear, zfar, kOrthographicSize);
}

void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                         float size) {
	SetViewOrthographic(id, x, y, res_x, res_y, world, znear, zfar, size, kClearColorAndDepth, Color::Black, 1.f, 0);
}

void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                         float size, uint16_t flags, const Color &color, float depth, uint8_t stencil) {
	// Only this form calls the engine, so a change made here reaches every orthographic view a
	// script sets, while a changed default touches just the shorter forms.
	qv::SetViewOrthographic(id, x, y, res_x, res_y, world, znear, zfar, size, flags, color, depth, stencil,
	                        kAspectFromRectangle);
}

} // namespace qv::bind
