// The head-mounted display interface over OpenXR, with hand tracking. This engine is built without the
// runtime: every entry point exists so that callers link and run, initialisation reports that support is
// disabled and returns false, creators give empty objects and queries neutral values. Callers test OpenXRInit
// and skip VR on false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "engine/render/view_state.h"
#include "foundation/math/mat4.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector.h"

namespace qv {

enum OpenXRAA : int { OXRAA_None = 0, OXRAA_MSAA2x = 1, OXRAA_MSAA4x = 2, OXRAA_MSAA8x = 3, OXRAA_MSAA16x = 4 };

// The bits OpenXRInit takes, one per extension asked for.
enum OpenXRExtensions : uint16_t {
	OXRExtensions_None = 0,
	OXRExtensions_EyeGaze = 2,
	OXRExtensions_Tracker = 4,
	OXRExtensions_PassThrough = 8,
	OXRExtensions_HandTracking = 16,
	OXRExtensions_VARJO_QUADVIEWS = 32,
	OXRExtensions_COMPOSITION_LAYER_DEPTH = 64,
};

enum HandsSide : int { LEFT = 0, RIGHT = 1, COUNT = 2 };

enum XrHandJoint : int {
	XRHJ_HAND_JOINT_PALM = 0,
	XRHJ_HAND_JOINT_WRIST,
	XRHJ_HAND_JOINT_THUMB_METACARPAL,
	XRHJ_HAND_JOINT_THUMB_PROXIMAL,
	XRHJ_HAND_JOINT_THUMB_DISTAL,
	XRHJ_HAND_JOINT_THUMB_TIP,
	XRHJ_HAND_JOINT_INDEX_METACARPAL,
	XRHJ_HAND_JOINT_INDEX_PROXIMAL,
	XRHJ_HAND_JOINT_INDEX_INTERMEDIATE,
	XRHJ_HAND_JOINT_INDEX_DISTAL,
	XRHJ_HAND_JOINT_INDEX_TIP,
	XRHJ_HAND_JOINT_MIDDLE_METACARPAL,
	XRHJ_HAND_JOINT_MIDDLE_PROXIMAL,
	XRHJ_HAND_JOINT_MIDDLE_INTERMEDIATE,
	XRHJ_HAND_JOINT_MIDDLE_DISTAL,
	XRHJ_HAND_JOINT_MIDDLE_TIP,
	XRHJ_HAND_JOINT_RING_METACARPAL,
	XRHJ_HAND_JOINT_RING_PROXIMAL,
	XRHJ_HAND_JOINT_RING_INTERMEDIATE,
	XRHJ_HAND_JOINT_RING_DISTAL,
	XRHJ_HAND_JOINT_RING_TIP,
	XRHJ_HAND_JOINT_LITTLE_METACARPAL,
	XRHJ_HAND_JOINT_LITTLE_PROXIMAL,
	XRHJ_HAND_JOINT_LITTLE_INTERMEDIATE,
	XRHJ_HAND_JOINT_LITTLE_DISTAL,
	XRHJ_HAND_JOINT_LITTLE_TIP,
};

// One eye's render target of the swap chain.
struct OpenXREyeFrameBuffer {
	bgfx::FrameBufferHandle fb = BGFX_INVALID_HANDLE;
	bgfx::TextureHandle color = BGFX_INVALID_HANDLE;
	bgfx::TextureHandle depth = BGFX_INVALID_HANDLE;
	uint32_t width = 0;
	uint32_t height = 0;
	OpenXRAA aa = OXRAA_None;
};

// What one submitted frame hands to OpenXRFinishSubmitFrameBuffer.
struct OpenXRFrameInfo {
	uint8_t should_render = 0;
	std::vector<const void *> layers; // the frame's composition layers
	std::vector<int> id_fbs;          // the frame buffers of the frame
	int64_t display_time = 0;
};

// Logs the error "OpenXR support DISABLED when building Quorvel" at every call; false.
bool OpenXRInit(uint16_t ExtensionsFlagsEnable);
void OpenXRShutdown();

std::vector<OpenXREyeFrameBuffer> OpenXRCreateEyeFrameBuffer(OpenXRAA aa);
void OpenXRDestroyEyeFrameBuffer(OpenXREyeFrameBuffer &eye_fb);

std::string OpenXRGetInstanceInfo();

// False, out unchanged.
bool OpenXRGetEyeGaze(Mat4 &out);
bool OpenXRGetHeadPose(Mat4 &out);

// Neither function is called and view_id is unchanged; a zeroed frame info.
OpenXRFrameInfo OpenXRSubmitSceneToForwardPipeline(
    const Mat4 &cam_offset, const std::function<void(Mat4 *)> &update_controllers,
    const std::function<uint16_t(Rect<int> *, ViewState *, uint16_t *, bgfx::FrameBufferHandle *)> &draw_scene,
    uint16_t &view_id, float z_near, float z_far);
void OpenXRFinishSubmitFrameBuffer(const OpenXRFrameInfo &frameInfo);

Texture OpenXRGetColorTexture(const OpenXREyeFrameBuffer &eye);
Texture OpenXRGetDepthTexture(const OpenXREyeFrameBuffer &eye);
// The list is not read: any index gives the invalid texture.
Texture OpenXRGetColorTextureFromId(const std::vector<OpenXREyeFrameBuffer> &eyes, const OpenXRFrameInfo &frame_info,
                                    const int &index);
Texture OpenXRGetDepthTextureFromId(const std::vector<OpenXREyeFrameBuffer> &eyes, const OpenXRFrameInfo &frame_info,
                                    const int &index);

bool IsHandJointActive(HandsSide hand);
Mat4 GetHandJointPose(HandsSide hand, XrHandJoint handJoint);
float GetHandJointRadius(HandsSide hand, XrHandJoint handJoint);
Vec3 GetHandJointLinearVelocity(HandsSide hand, XrHandJoint handJoint);
Vec3 GetHandJointAngularVelocity(HandsSide hand, XrHandJoint handJoint);

} // namespace qv
