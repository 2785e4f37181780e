// Renderer start-up, views and vertex layouts in the forms scripts call them: the kit callback the engine takes
// is never a script's (always null), each argument count of a view set-up is a form of its own, and the kit's
// member functions of a vertex layout are reached through free functions.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

#include "foundation/math/color.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"

namespace qv {
struct Window;
}

namespace qv::bind {

bool RenderInit(Window *window);
bool RenderInit(Window *window, bgfx::RendererType::Enum type);
Window *RenderInit(int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format, uint32_t debug_flags);
Window *RenderInit(int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags);
Window *RenderInit(const char *title, int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format,
                   uint32_t debug_flags);
Window *RenderInit(const char *title, int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags);

// Pending texture captures go with the renderer: the kit that would write them stops (or was stopped without
// the script's knowledge before a new start).
void RenderShutdown();

void SetViewClear(bgfx::ViewId view_id, uint16_t flags, const Color &color, float depth, uint8_t stencil);
void SetViewTransform(bgfx::ViewId view_id, const Mat4 &view, const Mat44 &proj);
// The kit's frame number; the texture captures ready by then are delivered to their pictures.
uint32_t Frame();

// The engine's defaults for the parameters a shorter form leaves out: clear colour and depth with black, depth 1
// and stencil 0; znear -1 and zfar 1 in 2D, 0.01 and 1000 in 3D; zoom factor 1.8, orthographic size 1; y down.
// The aspect ratio always comes from the rectangle.
void SetView2D(uint16_t id, int x, int y, int res_x, int res_y);
void SetView2D(uint16_t id, int x, int y, int res_x, int res_y, float znear, float zfar);
void SetView2D(uint16_t id, int x, int y, int res_x, int res_y, float znear, float zfar, uint16_t flags,
               const Color &color, float depth, uint8_t stencil);
void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world);
void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar);
void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                        float zoom_factor);
void SetViewPerspective(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                        float zoom_factor, uint16_t flags, const Color &color, float depth, uint8_t stencil);
void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world);
void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar);
void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                         float size);
void SetViewOrthographic(uint16_t id, int x, int y, int res_x, int res_y, const Mat4 &world, float znear, float zfar,
                         float size, uint16_t flags, const Color &color, float depth, uint8_t stencil);

// A script's layout: Begin, Add and Skip give the layout itself back, so that calls chain. Begin starts it for
// renderer type 0, the kit's default.
inline bgfx::VertexLayout &BeginLayout(bgfx::VertexLayout &layout) { return layout.begin(bgfx::RendererType::Noop); }
inline bgfx::VertexLayout &AddToLayout(bgfx::VertexLayout &layout, bgfx::Attrib::Enum attrib, uint8_t count,
                                       bgfx::AttribType::Enum type, bool normalized, bool as_int) {
	return layout.add(attrib, count, type, normalized, as_int);
}
inline bgfx::VertexLayout &SkipInLayout(bgfx::VertexLayout &layout, uint8_t size) { return layout.skip(size); }
inline void EndLayout(bgfx::VertexLayout &layout) { layout.end(); }
// The kit's accessors answer false and 0 for an attribute number outside the kit's.
inline bool LayoutHas(const bgfx::VertexLayout &layout, bgfx::Attrib::Enum attrib) { return layout.has(attrib); }
inline uint16_t LayoutOffset(const bgfx::VertexLayout &layout, bgfx::Attrib::Enum attrib) {
	return layout.getOffset(attrib);
}
inline uint16_t LayoutStride(const bgfx::VertexLayout &layout) { return layout.getStride(); }
inline uint32_t LayoutSize(const bgfx::VertexLayout &layout, uint32_t count) { return layout.getSize(count); }

} // namespace qv::bind
