// Starting and stopping the kit on a window, and resizing its back buffer. The kit runs on the calling
// thread: everything here and every kit call after it belong to that one thread.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

namespace qv {

struct Window;

// On an existing window. Type 0 (RT_Noop) leaves the choice of back end to the kit. False, with nothing
// logged and the kit untouched, for a window without a usable framebuffer.
bool RenderInit(Window *window, bgfx::RendererType::Enum type, bgfx::CallbackI *callback);
bool RenderInit(Window *window, bgfx::CallbackI *callback);

// On a new windowed window, whose back buffer then has the framebuffer size, reset_flags with max
// anisotropy, flush and flip after render added, and the given format (Count keeps the kit's). Null, with the
// window destroyed, when the kit could not start; else the caller owns the window and destroys it after
// RenderShutdown.
Window *RenderInit(const char *title, int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags, bgfx::CallbackI *callback);
Window *RenderInit(int width, int height, bgfx::RendererType::Enum type, uint32_t reset_flags,
                   bgfx::TextureFormat::Enum format, uint32_t debug_flags, bgfx::CallbackI *callback);
Window *RenderInit(int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format, uint32_t debug_flags,
                   bgfx::CallbackI *callback);
Window *RenderInit(const char *title, int width, int height, uint32_t reset_flags, bgfx::TextureFormat::Enum format,
                   uint32_t debug_flags, bgfx::CallbackI *callback);

// Renders the last queued work, releases the splat and compute kit objects, stops the kit. Nothing while the
// renderer is down: a kit started by someone else keeps running. WindowSystemShutdown calls it while the
// renderer is up.
void RenderShutdown();

// When the window's framebuffer size differs from width x height: stores it there, resets the back buffer
// with exactly these flags and returns true. False when nothing changed or there is no size.
bool RenderResetToWindow(Window *window, int &width, int &height, uint32_t reset_flags);

// True from a successful RenderInit to RenderShutdown.
bool IsRenderUp();

// The kit uniform "uPreviousModel" (Mat4 x 96) shared by display-list drawing; invalid while down.
bgfx::UniformHandle GetPreviousModelUniform();

} // namespace qv
