// The head-mounted display interface over OpenVR. This engine is built without the runtime: every entry point
// exists so that callers link and run, initialisation reports that support is disabled and returns false,
// creators give invalid objects and queries neutral values. Callers test OpenVRInit and skip VR on false.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "engine/render/view_state.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"
#include "foundation/math/vector.h"

namespace qv {

enum OpenVRAA : int { OVRAA_None = 0, OVRAA_MSAA2x = 1, OVRAA_MSAA4x = 2, OVRAA_MSAA8x = 3, OVRAA_MSAA16x = 4 };

// One eye's render target; scripts read the frame buffer handle, which comes first.
struct OpenVREyeFrameBuffer {
	bgfx::FrameBufferHandle fb = BGFX_INVALID_HANDLE;
	bgfx::TextureHandle color = BGFX_INVALID_HANDLE;
	bgfx::TextureHandle depth = BGFX_INVALID_HANDLE;
	bgfx::FrameBufferHandle resolve_fb = BGFX_INVALID_HANDLE;
	bgfx::TextureHandle resolve_color = BGFX_INVALID_HANDLE;
	uintptr_t native = 0; // the texture handed to the compositor
	OpenVRAA aa = OVRAA_None;
};

struct OpenVREye {
	Mat4 offset;
	Mat44 projection;
};

struct OpenVRState {
	Mat4 body;
	Mat4 head;
	Mat4 inv_head;
	OpenVREye left;
	OpenVREye right;
	uint32_t width = 0;
	uint32_t height = 0;
};

// Warns "OpenVR support DISABLED when building Quorvel" at every call; false.
bool OpenVRInit();
void OpenVRShutdown();

OpenVREyeFrameBuffer OpenVRCreateEyeFrameBuffer(OpenVRAA aa);
void OpenVRDestroyEyeFrameBuffer(OpenVREyeFrameBuffer &eye_fb);

tVec2<int> OpenVRGetFrameBufferSize();
OpenVRState OpenVRGetState(const Mat4 &body, float znear, float zfar);
void OpenVRStateToViewState(const OpenVRState &state, ViewState &left, ViewState &right);

void OpenVRResolveMSAA(bgfx::ViewId view_id, const OpenVREyeFrameBuffer &left, const OpenVREyeFrameBuffer &right);
void OpenVRSubmitFrame(const OpenVREyeFrameBuffer &left, const OpenVREyeFrameBuffer &right);
void OpenVRSubmitFrame(void *left, void *right);
void OpenVRPostPresentHandoff();

bool OpenVRIsHMDMounted();

Texture OpenVRGetColorTexture(const OpenVREyeFrameBuffer &eye);
Texture OpenVRGetDepthTexture(const OpenVREyeFrameBuffer &eye);

} // namespace qv
