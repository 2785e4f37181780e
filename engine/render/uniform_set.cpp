/*
 * Pairs kit uniforms with the values or textures to send for a draw. Each set owns one reference
 * on its uniform: copying takes another, moving hands it over, and destruction or assignment gives
 * it back. The Make functions build sets on the CPU side, and SetUniforms passes whole lists of
 * them to the kit, whose next submit uses them.
 */
#include "engine/render/uniform_set.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/render/kit_matrix.h"
#include "engine/render/kit_release.h"

namespace qv {

namespace {

// Another kit reference on the uniform behind handle: the same name, type and element count.
bgfx::UniformHandle Recreate(bgfx::UniformHandle handle) {
	bgfx::UniformInfo info;
	bgfx::getUniformInfo(handle, info);
	// bgfx counts uniform references by name, so creating a known name again returns the same
	// uniform with its count raised. Each copy therefore needs exactly one release of its own.
	return bgfx::createUniform(info.name, info.type, info.num);
}

// count copies of one element's floats.
template <size_t N>
UniformSetValue MakeValue(const char *name, bgfx::UniformType::Enum type, const std::array<float, N> &element,
                          uint16_t count) {
	UniformSetValue set;
	set.uniform = bgfx::createUniform(name, type, count);
	// Sized in floats: three copies of a Vec4 take 12, starting at 0, 4 and 8. A count of 0 leaves
	// the buffer empty, and SetUniforms skips such a set.
	set.value.resize(size_t(count) * N); // on failure the set's destructor gives the uniform back
	for (size_t i = 0; i < count; ++i)
		std::copy(element.begin(), element.end(), set.value.begin() + i * N);
	set.count = count;
	return set;
}

} // namespace

UniformSetValue::UniformSetValue(const UniformSetValue &other) {
	// Without a valid handle there is no name or type to recreate from, so the copy stays empty
	// whatever floats the source holds.
	if (!bgfx::isValid(other.uniform)) {
		count = 0;
		return;
	}
	uniform = Recreate(other.uniform);
	value = other.value;
	count = other.count;
}

// The source is left with an invalid handle, so the reference is not released twice. Its count
// stays as it was, but SetUniforms tests the handle first.
UniformSetValue::UniformSetValue(UniformSetValue &&other) noexcept
    : uniform(std::exchange(other.uniform, bgfx::UniformHandle BGFX_INVALID_HANDLE)), value(std::move(other.value)),
      count(other.count) {}

// The copy takes its reference before the target gives its own back; the outcome is the same either way,
// since the source keeps its reference.
UniformSetValue &UniformSetValue::operator=(const UniformSetValue &other) {
	if (this != &other)
		*this = UniformSetValue(other);
	return *this;
}

UniformSetValue &UniformSetValue::operator=(UniformSetValue &&other) noexcept {
	if (this == &other)
		return *this;
	// The old reference must go before the handle is overwritten, or nothing would be left to
	// release it by.
	ReleaseKitHandle(uniform);
	uniform = std::exchange(other.uniform, bgfx::UniformHandle BGFX_INVALID_HANDLE);
	value = std::move(other.value);
	count = other.count;
	return *this;
}

UniformSetValue::~UniformSetValue() { ReleaseKitHandle(uniform); }

UniformSetTexture::UniformSetTexture(const UniformSetTexture &other) {
	if (!bgfx::isValid(other.uniform))
		return;
	uniform = Recreate(other.uniform);
	// Only the handle and flags are copied. No set destroys the texture, so its owner must keep it
	// alive while sets that name it are in use.
	texture = other.texture;
	stage = other.stage;
}

UniformSetTexture::UniformSetTexture(UniformSetTexture &&other) noexcept
    : uniform(std::exchange(other.uniform, bgfx::UniformHandle BGFX_INVALID_HANDLE)), texture(other.texture),
      stage(other.stage) {}

UniformSetTexture &UniformSetTexture::operator=(const UniformSetTexture &other) {
	if (this != &other)
		*this = UniformSetTexture(other);
	return *this;
}

UniformSetTexture &UniformSetTexture::operator=(UniformSetTexture &&other) noexcept {
	if (this == &other)
		return *this;
	ReleaseKitHandle(uniform);
	uniform = std::exchange(other.uniform, bgfx::UniformHandle BGFX_INVALID_HANDLE);
	texture = other.texture;
	stage = other.stage;
	return *this;
}

UniformSetTexture::~UniformSetTexture() { ReleaseKitHandle(uniform); }

// The kit has no scalar uniform type, so the float travels in x of a Vec4 and the rest is zero.
UniformSetValue MakeUniformSetValue(const char *name, float v, uint16_t count) {
	return MakeValue(name, bgfx::UniformType::Vec4, std::array<float, 4>{v, 0.f, 0.f, 0.f}, count);
}

UniformSetValue MakeUniformSetValue(const char *name, const tVec2<float> &v, uint16_t count) {
	return MakeValue(name, bgfx::UniformType::Vec4, std::array<float, 4>{v.x, v.y, 0.f, 0.f}, count);
}

// Here w is 1, unlike the zero padding of the shorter overloads, so a matrix in the shader applies
// its translation to this value.
UniformSetValue MakeUniformSetValue(const char *name, const Vec3 &v, uint16_t count) {
	return MakeValue(name, bgfx::UniformType::Vec4, std::array<float, 4>{v.x, v.y, v.z, 1.f}, count);
}

UniformSetValue MakeUniformSetValue(const char *name, const Vec4 &v, uint16_t count) {
	return MakeValue(name, bgfx::UniformType::Vec4, std::array<float, 4>{v.x, v.y, v.z, v.w}, count);
}

// The element size comes from the array to_bgfx returns; for this type the kit reads 9 floats per
// element, and 16 for a Mat4.
UniformSetValue MakeUniformSetValue(const char *name, const Mat3 &m, uint16_t count) {
	return MakeValue(name, bgfx::UniformType::Mat3, to_bgfx(m), count);
}

UniformSetValue MakeUniformSetValue(const char *name, const Mat4 &m, uint16_t count) {
	return MakeValue(name, bgfx::UniformType::Mat4, to_bgfx(m), count);
}

UniformSetValue MakeUniformSetValue(const char *name, const Mat44 &m, uint16_t count) {
	return MakeValue(name, bgfx::UniformType::Mat4, to_bgfx(m), count);
}

UniformSetTexture MakeUniformSetTexture(const char *name, const Texture &texture, uint8_t stage) {
	UniformSetTexture set;
	set.uniform = bgfx::createUniform(name, bgfx::UniformType::Sampler, 1);
	set.texture = texture;
	set.stage = stage;
	return set;
}

// Call it before the submit it is meant for, on the same thread.
void SetUniforms(const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures) {
	for (const UniformSetValue &v : values)
		if (bgfx::isValid(v.uniform) && v.count > 0)
			bgfx::setUniform(v.uniform, v.value.data(), v.count);
	// The cast keeps the low 32 bits, where bgfx has its sampler flags; texture creation flags
	// such as read-back lie above them and are dropped.
	for (const UniformSetTexture &t : textures)
		if (bgfx::isValid(t.uniform))
			bgfx::setTexture(t.stage, t.uniform, t.texture.handle, uint32_t(t.texture.flags));
}

} // namespace qv
