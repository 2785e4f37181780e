// Depth of field: colour blurred by each pixel's circle of confusion around a focus depth.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/io.h"
#include "foundation/math/rect.h"

namespace qv {

struct Dof {
	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_color = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_attr0 = BGFX_INVALID_HANDLE;
	bgfx::UniformHandle u_params = BGFX_INVALID_HANDLE;
};

// Warns "failed to create depth of field uniforms." or "failed to load depth of field programs.".
Dof CreateDof(const Reader &ir, const ReadProvider &ip, const char *path);
Dof CreateDofFromFile(const char *path);
Dof CreateDofFromAssets(const char *path);
bool IsValid(const Dof &dof);
void DestroyDof(Dof &dof);

// ratio is not used: the pass reads its inputs at the target's size.
void ApplyDof(uint16_t &view_id, const Rect<int> &rect, bgfx::BackbufferRatio::Enum ratio, const Texture &color,
              const Texture &attr0, bgfx::FrameBufferHandle output, const Dof &dof, float focus_point,
              float focus_length);

} // namespace qv
