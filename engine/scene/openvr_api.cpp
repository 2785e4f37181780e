/*
 * Implements the OpenVR interface without touching a device: apart from the warning in OpenVRInit,
 * the functions have no effect and ignore their arguments.
 */
#include "engine/scene/openvr_api.h"

#include "foundation/log.h"

namespace qv {

bool OpenVRInit() {
	warn("OpenVR support DISABLED when building Quorvel");
	return false;
}

void OpenVRShutdown() {}

// Empty braces apply the member defaults, so the handles are invalid ones rather than index 0,
// which bgfx may give to a real object.
OpenVREyeFrameBuffer OpenVRCreateEyeFrameBuffer(OpenVRAA) { return {}; }
void OpenVRDestroyEyeFrameBuffer(OpenVREyeFrameBuffer &) {}

tVec2<int> OpenVRGetFrameBufferSize() { return {0, 0}; }
OpenVRState OpenVRGetState(const Mat4 &, float, float) { return {}; }
void OpenVRStateToViewState(const OpenVRState &, ViewState &, ViewState &) {}

void OpenVRResolveMSAA(bgfx::ViewId, const OpenVREyeFrameBuffer &, const OpenVREyeFrameBuffer &) {}
void OpenVRSubmitFrame(const OpenVREyeFrameBuffer &, const OpenVREyeFrameBuffer &) {}
void OpenVRSubmitFrame(void *, void *) {}
void OpenVRPostPresentHandoff() {}

bool OpenVRIsHMDMounted() { return false; }

Texture OpenVRGetColorTexture(const OpenVREyeFrameBuffer &) { return {}; }
Texture OpenVRGetDepthTexture(const OpenVREyeFrameBuffer &) { return {}; }

} // namespace qv
