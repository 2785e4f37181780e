// Compiled shader files written field by field, in the GLSL form (the file ends after the code's terminator),
// for tests that need files the shader packer would never make: old versions, odd kinds, chosen hashes.
#pragma once
#include <bgfx/bgfx.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv_test {

struct FileUniform {
	std::string name;
	uint8_t type; // with the compiler's flag bits
	uint8_t num;
	uint16_t reg_index;
	uint16_t reg_count;
};

inline std::vector<uint8_t> shader_file(char kind, uint8_t version, uint32_t input_hash, uint32_t output_hash,
                                        const std::vector<FileUniform> &uniforms = {},
                                        const std::string &code = "void main() {}") {
	std::vector<uint8_t> out;
	auto u8 = [&](uint32_t v) { out.push_back(uint8_t(v)); };
	auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
	auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
	u8(kind), u8('S'), u8('H'), u8(version);
	u32(input_hash);
	if (version >= 6)
		u32(output_hash);
	u16(uint32_t(uniforms.size()));
	for (const FileUniform &u : uniforms) {
		u8(uint32_t(u.name.size()));
		out.insert(out.end(), u.name.begin(), u.name.end());
		u8(u.type), u8(u.num), u16(u.reg_index), u16(u.reg_count);
		if (version >= 8)
			u8(0), u8(1);
		if (version >= 10)
			u16(bgfx::TextureFormat::Count);
	}
	u32(uint32_t(code.size()));
	out.insert(out.end(), code.begin(), code.end());
	u8(0);
	return out;
}

} // namespace qv_test
