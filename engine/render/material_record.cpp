// The binary material record: the material file and the material blocks of binary scene files.
#include <algorithm>

#include "engine/render/kit_release.h"
#include "engine/render/material_file.h"
#include "engine/render/read_stream.h"
#include "engine/render/write_stream.h"

namespace qv {

namespace {

// The record marks a texture name that follows with 1; it stores the reserved word after it as all ones.
constexpr uint8_t kHasTexture = 1;
constexpr uint32_t kReserved = 0xFFFFFFFF;

bool ReadValue(ReadStream &in, Material &material) {
	std::string name;
	if (!in.String(name))
		return false;
	Material::Value &value = material.values[name];
	uint32_t type;
	if (!in.U32(type))
		return false;
	value.type = bgfx::UniformType::Enum(type);
	uint16_t float_count;
	if (!in.U16(value.count) || !in.U16(float_count))
		return false;
	ReleaseKitHandle(value.uniform); // a repeated name: the earlier uniform is ours to give back
	if (IsRenderUp())
		value.uniform = bgfx::createUniform(name.c_str(), value.type, 1);
	return in.Floats(value.value, float_count);
}

bool ReadTexture(ReadStream &in, Material &material, MaterialNameResolver &resolver) {
	std::string name;
	if (!in.String(name))
		return false;
	Material::Texture &texture = material.textures[name];
	uint8_t has_texture;
	if (!in.U8(texture.channel) || !in.U8(has_texture))
		return false;
	bool whole = true;
	if (has_texture == kHasTexture) {
		std::string texture_name;
		if (!in.String(texture_name))
			return false;
		// The reserved word carries nothing: a record cut inside it still names its texture.
		uint32_t reserved;
		whole = in.U32(reserved);
		if (!texture_name.empty())
			texture.texture = resolver.ResolveTexture(texture_name);
	}
	ReleaseKitHandle(texture.uniform);
	if (IsRenderUp())
		texture.uniform = bgfx::createUniform(name.c_str(), bgfx::UniformType::Sampler, 1);
	return whole;
}

} // namespace

bool ReadMaterial(const Reader &ir, const Handle &h, Material &material, MaterialNameResolver &resolver) {
	// Nothing to read (a missing file) reads as an empty program name, which is resolved like any name.
	if (!ir.is_valid(h)) {
		material.program = resolver.ResolveProgram("");
		return false;
	}
	ReadStream in(ir, h);
	std::string program;
	const bool has_program = in.String(program);
	material.program = resolver.ResolveProgram(program);
	if (!has_program)
		return false;

	uint16_t count;
	if (!in.U16(count))
		return false;
	for (uint16_t i = 0; i < count; ++i)
		if (!ReadValue(in, material))
			return false;
	if (!in.U16(count))
		return false;
	for (uint16_t i = 0; i < count; ++i)
		if (!ReadTexture(in, material, resolver))
			return false;

	uint64_t state;
	uint32_t rgba;
	if (!in.U64(state))
		return false;
	material.state.state = state;
	if (!in.U32(rgba))
		return false;
	material.state.rgba = rgba;
	return in.U8(material.flags);
}

bool SaveMaterial(const Material &material, const Writer &iw, const Handle &h, const PipelineResources &resources) {
	Write(iw, h, resources.programs.GetName(material.program));

	WriteLE(iw, h, uint16_t(material.values.size()));
	for (const auto &[name, value] : material.values) {
		Write(iw, h, name);
		WriteLE(iw, h, uint32_t(value.type));
		WriteLE(iw, h, value.count);
		// The count field holds at most 65535 floats; writing more would shift every field after them.
		const uint16_t float_count = uint16_t(std::min<size_t>(value.value.size(), UINT16_MAX));
		WriteLE(iw, h, float_count);
		iw.write(h, value.value.data(), float_count * sizeof(float));
	}

	WriteLE(iw, h, uint16_t(material.textures.size()));
	for (const auto &[name, texture] : material.textures) {
		Write(iw, h, name);
		WriteLE(iw, h, texture.channel);
		const bool has_texture = resources.textures.IsValid(texture.texture);
		WriteLE(iw, h, uint8_t(has_texture ? kHasTexture : 0));
		if (has_texture) {
			Write(iw, h, resources.textures.GetName(texture.texture));
			WriteLE(iw, h, kReserved);
		}
	}

	WriteLE(iw, h, material.state.state);
	WriteLE(iw, h, material.state.rgba);
	WriteLE(iw, h, material.flags);
	return true;
}

} // namespace qv
