// The eye frame buffer's one script-visible field.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/scene/openvr_api.h"

namespace qv::bind {

inline bgfx::FrameBufferHandle GetHandle(const OpenVREyeFrameBuffer &eye_fb) { return eye_fb.fb; }

} // namespace qv::bind
