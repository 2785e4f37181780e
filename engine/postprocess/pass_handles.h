// What every pass does with its kit handles: program names under a folder, all-or-nothing creation, release.
#pragma once

#include <string>

#include <bgfx/bgfx.h>

#include "engine/render/kit_release.h"
#include "engine/render/texture.h"
#include "foundation/io.h"

namespace qv {

template <typename... Handles> bool AreValid(const Handles &...handles) { return (bgfx::isValid(handles) && ...); }

template <typename... Handles> void ReleaseKitHandles(Handles &...handles) { (ReleaseKitHandle(handles), ...); }

inline bgfx::UniformHandle CreateSampler(const char *name) {
	return bgfx::createUniform(name, bgfx::UniformType::Sampler, 1);
}

inline bgfx::UniformHandle CreateVec4(const char *name, uint16_t count = 1) {
	return bgfx::createUniform(name, bgfx::UniformType::Vec4, count);
}

// "<path>/shader/<name>" as a screen program: the shared vertex stage beside each fragment stage.
bgfx::ProgramHandle LoadPassProgram(const Reader &ir, const ReadProvider &ip, const char *path, const char *name);
// The program named "<path>/<name>" as it is.
bgfx::ProgramHandle LoadPassProgramIn(const Reader &ir, const ReadProvider &ip, const char *folder, const char *name);

} // namespace qv
