/*
 * Builds materials and edits them in place. Every value setter turns its argument into floats in
 * kit layout and passes them to one helper, which creates the kit uniform the first time a name is
 * used. Render state accessors edit bit fields of one 64-bit word, and shader switches edit one
 * byte. Material has no destructor and copies carry the same uniform handles, so Destroy must be
 * called explicitly, and for only one of the copies.
 */
#include "engine/render/material.h"

#include <array>

#include "engine/render/kit_matrix.h"
#include "engine/render/kit_release.h"

namespace qv {

namespace {

constexpr uint64_t kWriteRGBAMask = BGFX_STATE_WRITE_R | BGFX_STATE_WRITE_G | BGFX_STATE_WRITE_B | BGFX_STATE_WRITE_A;

// Sets or clears the whole mask. A field wider than one bit is therefore written in two steps,
// cleared first and then ORed with its new code; otherwise codes would mix, an old 1 and a new 2
// giving 3.
void SetStateBits(Material &material, uint64_t mask, bool enable) {
	if (enable)
		material.state.state |= mask;
	else
		material.state.state &= ~mask;
}

// The other bits survive: clearing 0x01 in 0xC1 leaves 0xC0. The casts are there because the bit
// operators work in int.
void SetFlag(Material &material, uint8_t flag, bool enable) {
	material.flags = enable ? uint8_t(material.flags | flag) : uint8_t(material.flags & ~flag);
}

template <size_t N>
void SetValue(Material &material, const char *name, bgfx::UniformType::Enum type, const std::array<float, N> &floats) {
	// An existing entry is returned untouched, so the uniform is created once per name. Creating
	// it on every call would take kit references that Destroy, which releases one per entry, could
	// not give back.
	auto [entry, made] = material.values.try_emplace(name);
	Material::Value &value = entry->second;
	if (made) {
		value.type = type;
		value.count = 1;
		value.uniform = bgfx::createUniform(name, type, 1);
	}
	// The length follows the argument while the type stays that of the first call, so a name has
	// to keep its kind of value: a Mat3 given to a Vec4 entry would store 9 floats under type
	// Vec4.
	value.value.assign(floats.begin(), floats.end());
}

template <typename Map> std::vector<std::string> EntryNames(const Map &entries) {
	std::vector<std::string> names;
	names.reserve(entries.size());
	for (const auto &entry : entries)
		names.push_back(entry.first);
	return names;
}

} // namespace

// Calling this twice on the same material is harmless because released handles become invalid. The
// setters create uniforms only for new names, so a name kept here does not get another one by
// being set again.
void Destroy(Material &material) {
	for (auto &[name, texture] : material.textures)
		ReleaseKitHandle(texture.uniform);
	for (auto &[name, value] : material.values)
		ReleaseKitHandle(value.uniform);
}

Material CreateMaterial(PipelineProgramRef program) {
	Material material;
	material.program = program;
	return material;
}

Material CreateMaterial(PipelineProgramRef program, const char *value_name, const Vec4 &value) {
	Material material = CreateMaterial(program);
	SetMaterialValue(material, value_name, value);
	return material;
}

// With equal names there is one entry, and it holds the second value.
Material CreateMaterial(PipelineProgramRef program, const char *value_name, const Vec4 &value,
                        const char *value_name2, const Vec4 &value2) {
	Material material = CreateMaterial(program, value_name, value);
	SetMaterialValue(material, value_name2, value2);
	return material;
}

void SetMaterialProgram(Material &material, PipelineProgramRef program) { material.program = program; }

// The kit has no uniform type smaller than a Vec4, so shorter values are padded: 0.5 is stored as
// 0.5, 0, 0, 0.
void SetMaterialValue(Material &material, const char *name, float v) {
	SetValue(material, name, bgfx::UniformType::Vec4, std::array<float, 4>{v, 0.f, 0.f, 0.f});
}

void SetMaterialValue(Material &material, const char *name, const tVec2<float> &v) {
	SetValue(material, name, bgfx::UniformType::Vec4, std::array<float, 4>{v.x, v.y, 0.f, 0.f});
}

void SetMaterialValue(Material &material, const char *name, const Vec3 &v) {
	SetValue(material, name, bgfx::UniformType::Vec4, std::array<float, 4>{v.x, v.y, v.z, 0.f});
}

void SetMaterialValue(Material &material, const char *name, const Vec4 &v) {
	SetValue(material, name, bgfx::UniformType::Vec4, std::array<float, 4>{v.x, v.y, v.z, v.w});
}

// Nine floats, column after column: the element of row 0 and column 2 lands at index 2 x 3 + 0 =
// 6.
void SetMaterialValue(Material &material, const char *name, const Mat3 &m) {
	SetValue(material, name, bgfx::UniformType::Mat3, to_bgfx(m));
}

void SetMaterialValue(Material &material, const char *name, const Mat4 &m) {
	SetValue(material, name, bgfx::UniformType::Mat4, to_bgfx(m));
}

// Both 4x4 forms give 16 floats in the same order and under the same type, so one name can take
// either.
void SetMaterialValue(Material &material, const char *name, const Mat44 &m) {
	SetValue(material, name, bgfx::UniformType::Mat4, to_bgfx(m));
}

void SetMaterialTexture(Material &material, const char *name, TextureRef texture, uint8_t stage) {
	auto [entry, made] = material.textures.try_emplace(name);
	if (made)
		entry->second.uniform = bgfx::createUniform(name, bgfx::UniformType::Sampler, 1);
	entry->second.texture = texture;
	entry->second.channel = stage;
}

bool SetMaterialTextureRef(Material &material, const char *name, TextureRef texture) {
	const auto entry = material.textures.find(name);
	if (entry == material.textures.end())
		return false;
	// The stage and the sampler uniform stay as SetMaterialTexture left them.
	entry->second.texture = texture;
	return true;
}

TextureRef GetMaterialTexture(Material &material, const char *name) {
	// Looked up with find because operator[] would insert an entry with an invalid sampler, which
	// SetMaterialTexture would then take for an existing one.
	const auto entry = material.textures.find(name);
	return entry == material.textures.end() ? TextureRef{} : entry->second.texture;
}

std::vector<std::string> GetMaterialTextures(Material &material) { return EntryNames(material.textures); }
std::vector<std::string> GetMaterialValues(Material &material) { return EntryNames(material.values); }

void GetMaterialWriteRGBA(const Material &material, bool &write_r, bool &write_g, bool &write_b, bool &write_a) {
	const uint64_t state = material.state.state;
	write_r = state & BGFX_STATE_WRITE_R;
	write_g = state & BGFX_STATE_WRITE_G;
	write_b = state & BGFX_STATE_WRITE_B;
	write_a = state & BGFX_STATE_WRITE_A;
}

void SetMaterialWriteRGBA(Material &material, bool write_r, bool write_g, bool write_b, bool write_a) {
	SetStateBits(material, kWriteRGBAMask, false);
	SetStateBits(material, BGFX_STATE_WRITE_R, write_r);
	SetStateBits(material, BGFX_STATE_WRITE_G, write_g);
	SetStateBits(material, BGFX_STATE_WRITE_B, write_b);
	SetStateBits(material, BGFX_STATE_WRITE_A, write_a);
}

// The conversion to bool tests the full 64-bit word; going through int first could lose a bit of
// the upper half.
bool GetMaterialWriteZ(const Material &material) { return material.state.state & BGFX_STATE_WRITE_Z; }
void SetMaterialWriteZ(Material &material, bool enable) { SetStateBits(material, BGFX_STATE_WRITE_Z, enable); }

FaceCulling GetMaterialFaceCulling(const Material &material) {
	// The whole field is compared rather than single bits, so a state with both culling bits set
	// reaches the default.
	switch (material.state.state & BGFX_STATE_CULL_MASK) {
	case BGFX_STATE_CULL_CW:
		return FC_Clockwise;
	case BGFX_STATE_CULL_CCW:
		return FC_CounterClockwise;
	default:
		return FC_Disabled;
	}
}

void SetMaterialFaceCulling(Material &material, FaceCulling culling) {
	// Clearing first makes FC_Disabled, or a value outside the enumeration, leave no culling.
	SetStateBits(material, BGFX_STATE_CULL_MASK, false);
	if (culling == FC_Clockwise)
		material.state.state |= BGFX_STATE_CULL_CW;
	else if (culling == FC_CounterClockwise)
		material.state.state |= BGFX_STATE_CULL_CCW;
}

DepthTest GetMaterialDepthTest(const Material &material) {
	// The field holds the enumerator plus one, which frees 0 to mean no test: enumerator 0 is
	// stored as 1 and 7 as 8.
	const uint64_t field = (material.state.state & BGFX_STATE_DEPTH_TEST_MASK) >> BGFX_STATE_DEPTH_TEST_SHIFT;
	return field >= 1 && field <= 8 ? DepthTest(field - 1) : DT_Disabled;
}

void SetMaterialDepthTest(Material &material, DepthTest test) {
	SetStateBits(material, BGFX_STATE_DEPTH_TEST_MASK, false);
	// A value outside the table leaves the field at 0. Shifted in unchecked, it could give a code
	// that is no test or reach bits beyond the field.
	if (test >= DT_Less && test <= DT_Always)
		material.state.state |= uint64_t(test + 1) << BGFX_STATE_DEPTH_TEST_SHIFT;
}

BlendMode GetMaterialBlendMode(const Material &material) {
	const uint64_t blend = material.state.state & BlendStateMask;
	// The first mode with equal bits wins, in enumerator order. The two bounds must enclose the
	// whole table: a mode added outside them would read back as BM_Opaque.
	for (int mode = BM_Additive; mode <= BM_AlphaRGB_AddAlpha; ++mode)
		if (mode != BM_Opaque && GetBlendModeBits(BlendMode(mode)) == blend)
			return BlendMode(mode);
	return BM_Opaque;
}

void SetMaterialBlendMode(Material &material, BlendMode mode) {
	SetStateBits(material, BlendStateMask, false);
	// The bits ORed in must lie inside BlendStateMask, since only those are cleared by the next
	// change and compared when the mode is read back.
	material.state.state |= GetBlendModeBits(mode);
}

// These switches touch only the flags byte. The variant keeps its old number, so a caller that
// needs it to match the switches has to compute it afterwards.
bool GetMaterialSkinning(const Material &material) { return material.flags & MF_EnableSkinning; }
void SetMaterialSkinning(Material &material, bool enable) { SetFlag(material, MF_EnableSkinning, enable); }
bool GetMaterialDiffuseUsesUV1(const Material &material) { return material.flags & MF_DiffuseUV1; }
void SetMaterialDiffuseUsesUV1(Material &material, bool enable) { SetFlag(material, MF_DiffuseUV1, enable); }
bool GetMaterialSpecularUsesUV1(const Material &material) { return material.flags & MF_SpecularUV1; }
void SetMaterialSpecularUsesUV1(Material &material, bool enable) { SetFlag(material, MF_SpecularUV1, enable); }
bool GetMaterialAmbientUsesUV1(const Material &material) { return material.flags & MF_AmbientUV1; }
void SetMaterialAmbientUsesUV1(Material &material, bool enable) { SetFlag(material, MF_AmbientUV1, enable); }
bool GetMaterialNormalMapInWorldSpace(const Material &material) { return material.flags & MF_NormalMapInWorldSpace; }
void SetMaterialNormalMapInWorldSpace(Material &material, bool enable) {
	SetFlag(material, MF_NormalMapInWorldSpace, enable);
}
bool GetMaterialAlphaCut(const Material &material) { return material.flags & MF_EnableAlphaCut; }
void SetMaterialAlphaCut(Material &material, bool enable) { SetFlag(material, MF_EnableAlphaCut, enable); }

} // namespace qv
