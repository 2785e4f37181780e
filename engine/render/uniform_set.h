// Per-draw shader constants and textures: each set holds one kit reference of its uniform. A copy takes a
// reference of its own by the uniform's name; destruction and assignment give the set's reference back only
// while the renderer is up. Sets are made, copied and assigned while the kit runs; they may die at any time.
#pragma once

#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/render/texture.h"
#include "foundation/math/mat3.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"
#include "foundation/math/vector.h"

namespace qv {

struct UniformSetValue {
	bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE;
	std::vector<float> value; // count elements back to back in kit layout: 4, 9 or 16 floats each
	uint16_t count = 1;       // elements handed to the kit

	UniformSetValue() = default;
	// From a set without a uniform: an empty set (no values, count 0).
	UniformSetValue(const UniformSetValue &other);
	UniformSetValue(UniformSetValue &&other) noexcept;
	UniformSetValue &operator=(const UniformSetValue &other);
	UniformSetValue &operator=(UniformSetValue &&other) noexcept;
	~UniformSetValue();
};

struct UniformSetTexture {
	bgfx::UniformHandle uniform = BGFX_INVALID_HANDLE; // a sampler
	Texture texture;                                   // not owned
	uint8_t stage = 0;

	UniformSetTexture() = default;
	// From a set without a uniform: texture {0, invalid} and stage 0.
	UniformSetTexture(const UniformSetTexture &other);
	UniformSetTexture(UniformSetTexture &&other) noexcept;
	UniformSetTexture &operator=(const UniformSetTexture &other);
	UniformSetTexture &operator=(UniformSetTexture &&other) noexcept;
	~UniformSetTexture();
};

// Count identical elements of a Vec4 uniform: a float as (v, 0, 0, 0), a Vec2 as (x, y, 0, 0), a Vec3 as
// (x, y, z, 1). Count 0 gives no values and count 0. The kit's answer is stored as it is: a name the kit
// holds with another type gives the invalid uniform.
UniformSetValue MakeUniformSetValue(const char *name, float v, uint16_t count = 1);
UniformSetValue MakeUniformSetValue(const char *name, const tVec2<float> &v, uint16_t count = 1);
UniformSetValue MakeUniformSetValue(const char *name, const Vec3 &v, uint16_t count = 1);
UniformSetValue MakeUniformSetValue(const char *name, const Vec4 &v, uint16_t count = 1);
// A Mat3 uniform, 9 floats an element; a Mat4 uniform, 16 floats an element (a Mat4 with the row 0, 0, 0, 1).
UniformSetValue MakeUniformSetValue(const char *name, const Mat3 &m, uint16_t count = 1);
UniformSetValue MakeUniformSetValue(const char *name, const Mat4 &m, uint16_t count = 1);
UniformSetValue MakeUniformSetValue(const char *name, const Mat44 &m, uint16_t count = 1);

UniformSetTexture MakeUniformSetTexture(const char *name, const Texture &texture, uint8_t stage);

// For the next submit: the values in list order, then the textures, each with the low 32 bits of its
// texture's flags as the sampler flags. Sets without a uniform are skipped.
void SetUniforms(const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures);

} // namespace qv
