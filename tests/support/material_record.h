// Binary material records written byte by byte, for the material reader's tests and as the material fuzz
// target's seeds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/model_file.h" // the little-endian byte writers

namespace qv_test {

struct MaterialRecordValue {
	std::string name;
	uint32_t type = 2; // Vec4
	uint16_t count = 1;
	std::vector<float> floats;
};

struct MaterialRecordTexture {
	std::string name;
	uint8_t stage = 0;
	uint8_t has_texture = 1; // the texture name and the reserved word follow only for 1
	std::string texture;
};

struct MaterialRecord {
	std::string program;
	std::vector<MaterialRecordValue> values;
	std::vector<MaterialRecordTexture> textures;
	uint64_t state = 0x010000500000001F;
	uint32_t rgba = 0;
	uint8_t flags = 0;
};

inline void put_text(Bytes &out, const std::string &text, std::vector<size_t> *lengths) {
	if (lengths)
		lengths->push_back(out.size());
	put_u16(out, uint32_t(text.size()));
	out.insert(out.end(), text.begin(), text.end());
}

// The record's bytes; counts and lengths receives the offset of every 16-bit count and length field.
inline Bytes material_record_bytes(const MaterialRecord &record, std::vector<size_t> *counts_and_lengths = nullptr) {
	Bytes out;
	put_text(out, record.program, counts_and_lengths);
	if (counts_and_lengths)
		counts_and_lengths->push_back(out.size());
	put_u16(out, uint32_t(record.values.size()));
	for (const MaterialRecordValue &value : record.values) {
		put_text(out, value.name, counts_and_lengths);
		put_u32(out, value.type);
		if (counts_and_lengths)
			counts_and_lengths->push_back(out.size()), counts_and_lengths->push_back(out.size() + 2);
		put_u16(out, value.count);
		put_u16(out, uint32_t(value.floats.size()));
		put_bytes(out, floats(value.floats));
	}
	if (counts_and_lengths)
		counts_and_lengths->push_back(out.size());
	put_u16(out, uint32_t(record.textures.size()));
	for (const MaterialRecordTexture &texture : record.textures) {
		put_text(out, texture.name, counts_and_lengths);
		put_u8(out, texture.stage);
		put_u8(out, texture.has_texture);
		if (texture.has_texture == 1) {
			put_text(out, texture.texture, counts_and_lengths);
			put_u32(out, 0xFFFFFFFF);
		}
	}
	put_u32(out, uint32_t(record.state)), put_u32(out, uint32_t(record.state >> 32));
	put_u32(out, record.rgba);
	put_u8(out, record.flags);
	return out;
}

// A record with a value of every type, a repeated value name, textures with and without names, and every
// state field and flag bit set.
inline MaterialRecord full_material_record() {
	MaterialRecord record;
	record.program = "core/shader/pbr.hps";
	record.values = {{"uColor", 2, 1, {1, 0.5f, 0.25f, 1}},
	                 {"uBones", 4, 3, std::vector<float>(48, 2.f)},
	                 {"uNormal", 3, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
	                 {"uColor", 2, 1, {0, 0, 0, 1}}};
	record.textures = {{"uDiffuseMap", 0, 1, "pictures/wall.png"}, {"uNormalMap", 3, 0, ""},
	                   {"uSelfMap", 5, 1, ""}};
	record.state = 0x010000500000001F | 0x6565000;
	record.rgba = 0x11223344;
	record.flags = 0xFF;
	return record;
}

} // namespace qv_test
