// Frame buffers of the rendering kit as the engine names them.
#pragma once

#include <bgfx/bgfx.h>

namespace qv {

// The kit's invalid frame-buffer handle as a read-only object, for code that hands out its address.
inline constexpr bgfx::FrameBufferHandle InvalidFrameBufferHandle = BGFX_INVALID_HANDLE;

} // namespace qv
