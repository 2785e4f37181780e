/*
 * Configures a bgfx view in two steps: clear values and rectangle first, then the view and
 * projection matrices, converted to bgfx's float arrays. The 2D setup uses an identity view, while
 * the two camera setups invert the camera's world matrix. The projections are computed from the
 * full int width and height, not from the values cut for the rectangle.
 */
#include "engine/render/views.h"

#include <bgfx/bgfx.h>

#include "engine/render/kit_matrix.h"
#include "foundation/math/projection.h"

namespace qv {

// Clear and rectangle; the rectangle's values are cut to 16 bits.
static void SetViewClearAndRect(uint16_t id, int x, int y, int w, int h, uint16_t clear_flags, const Color &clear_color,
                                float depth, uint8_t stencil) {
	bgfx::setViewClear(id, clear_flags, ColorToABGR32(clear_color), depth, stencil);
	// An x of -1 arrives as 65535, for example.
	bgfx::setViewRect(id, uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h));
}

static tVec2<float> AspectRatioOf(int w, int h, const tVec2<float> &aspect_ratio) {
	// Both parts must be zero to ask for the default: (0, 1) passes through unchanged. A rectangle
	// of 1280 x 720 gives about (1.78, 1).
	if (aspect_ratio.x == 0.f && aspect_ratio.y == 0.f)
		return ComputeAspectRatioX(float(w), float(h));
	return aspect_ratio;
}

static void SetCameraTransform(uint16_t id, const Mat4 &world, const Mat44 &proj) {
	const std::array<float, 16> view = to_bgfx(InverseFast(world));
	const std::array<float, 16> projection = to_bgfx(proj);
	// bgfx copies both matrices during the call, so local arrays are enough.
	bgfx::setViewTransform(id, view.data(), projection.data());
}

void SetView2D(uint16_t id, int x, int y, int w, int h, float znear, float zfar, uint16_t clear_flags,
               const Color &clear_color, float depth, uint8_t stencil, bool y_up) {
	// The projection alone maps the pixel coordinates, so the view leaves them as they are; the
	// array is converted once and shared by later calls.
	static const std::array<float, 16> identity = to_bgfx(Mat44::Identity);
	SetViewClearAndRect(id, x, y, w, h, clear_flags, clear_color, depth, stencil);
	const std::array<float, 16> proj = to_bgfx(Compute2DProjectionMatrix(znear, zfar, float(w), float(h), y_up));
	bgfx::setViewTransform(id, identity.data(), proj.data());
}

void SetViewPerspective(uint16_t id, int x, int y, int w, int h, const Mat4 &world, float znear, float zfar,
                        float zoom_factor, uint16_t clear_flags, const Color &clear_color, float depth, uint8_t stencil,
                        const tVec2<float> &aspect_ratio) {
	SetViewClearAndRect(id, x, y, w, h, clear_flags, clear_color, depth, stencil);
	// The zoom factor goes in as given; a caller holding a field of view must convert it first, as
	// ComputePerspectiveViewState does.
	const Mat44 proj = ComputePerspectiveProjectionMatrix(znear, zfar, zoom_factor, AspectRatioOf(w, h, aspect_ratio),
	                                                      tVec2<float>::Zero, tVec2<float>::Zero);
	SetCameraTransform(id, world, proj);
}

void SetViewOrthographic(uint16_t id, int x, int y, int w, int h, const Mat4 &world, float znear, float zfar,
                         float size, uint16_t clear_flags, const Color &clear_color, float depth, uint8_t stencil,
                         const tVec2<float> &aspect_ratio) {
	SetViewClearAndRect(id, x, y, w, h, clear_flags, clear_color, depth, stencil);
	const Mat44 proj =
	    ComputeOrthographicProjectionMatrix(znear, zfar, size, AspectRatioOf(w, h, aspect_ratio), tVec2<float>::Zero);
	SetCameraTransform(id, world, proj);
}

} // namespace qv
