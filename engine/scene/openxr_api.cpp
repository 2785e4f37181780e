/*
 * Implements the OpenXR interface without touching a device: apart from the error logged by
 * OpenXRInit, the functions have no effect, ignore their arguments and keep no state.
 */
#include "engine/scene/openxr_api.h"

#include "foundation/log.h"

namespace qv {

bool OpenXRInit(uint16_t) {
	error("OpenXR support DISABLED when building Quorvel");
	return false;
}

void OpenXRShutdown() {}

// Empty, not a list of invalid buffers: check the size before indexing an eye.
std::vector<OpenXREyeFrameBuffer> OpenXRCreateEyeFrameBuffer(OpenXRAA) { return {}; }
void OpenXRDestroyEyeFrameBuffer(OpenXREyeFrameBuffer &) {}

std::string OpenXRGetInstanceInfo() { return {}; }

bool OpenXRGetEyeGaze(Mat4 &) { return false; }
bool OpenXRGetHeadPose(Mat4 &) { return false; }

// Scene drawing and controller updates placed in the two callbacks do not run, so a caller without
// VR has to do both elsewhere.
OpenXRFrameInfo OpenXRSubmitSceneToForwardPipeline(
    const Mat4 &, const std::function<void(Mat4 *)> &,
    const std::function<uint16_t(Rect<int> *, ViewState *, uint16_t *, bgfx::FrameBufferHandle *)> &, uint16_t &, float,
    float) {
	return {};
}
void OpenXRFinishSubmitFrameBuffer(const OpenXRFrameInfo &) {}

Texture OpenXRGetColorTexture(const OpenXREyeFrameBuffer &) { return {}; }
Texture OpenXRGetDepthTexture(const OpenXREyeFrameBuffer &) { return {}; }
Texture OpenXRGetColorTextureFromId(const std::vector<OpenXREyeFrameBuffer> &, const OpenXRFrameInfo &, const int &) {
	return {};
}
Texture OpenXRGetDepthTextureFromId(const std::vector<OpenXREyeFrameBuffer> &, const OpenXRFrameInfo &, const int &) {
	return {};
}

bool IsHandJointActive(HandsSide) { return false; }
// The identity cannot be told from a real pose; ask IsHandJointActive first.
Mat4 GetHandJointPose(HandsSide, XrHandJoint) { return Mat4::Identity; }
float GetHandJointRadius(HandsSide, XrHandJoint) { return 0.f; }
Vec3 GetHandJointLinearVelocity(HandsSide, XrHandJoint) { return Vec3::Zero; }
Vec3 GetHandJointAngularVelocity(HandsSide, XrHandJoint) { return Vec3::Zero; }

} // namespace qv
