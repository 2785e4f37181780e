// The one way the engine gives a kit handle back. Kit handles are released only while the renderer is up:
// after RenderShutdown the kit has freed every object already, and a handle of the kit started by someone
// else is not ours to release. Either way the handle is marked invalid, so it is never released twice.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/render_init.h"

namespace qv {

template <typename Handle> void ReleaseKitHandle(Handle &handle) {
	if (!bgfx::isValid(handle))
		return;
	if (IsRenderUp())
		bgfx::destroy(handle);
	handle = Handle BGFX_INVALID_HANDLE;
}

} // namespace qv
