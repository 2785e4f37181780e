// Model files ("QVFF", marker 0x20, versions 0 to 2) written byte by byte, for the model reader's tests and
// as the model fuzz target's seeds. The layout is taken as its 80 raw bytes, so nothing here needs the kit.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv_test {

using Bytes = std::vector<uint8_t>;

struct ModelFileList {
	uint8_t index_size = 2; // version 2 only: 4 for 32-bit indices
	Bytes indices;          // as stored
	Bytes vertices;
	std::vector<uint16_t> bones;
	std::array<float, 6> bounds = {}; // min x y z, max x y z
	uint16_t material = 0;
};

struct ModelFile {
	uint8_t version = 2;
	std::array<uint8_t, 80> layout = {};
	std::vector<ModelFileList> lists;
	std::vector<std::array<float, 12>> bind_pose; // versions 1 and 2; rows 0, 1, 2 of each matrix
};

inline void put_u8(Bytes &out, uint32_t v) { out.push_back(uint8_t(v)); }
inline void put_u16(Bytes &out, uint32_t v) { put_u8(out, v), put_u8(out, v >> 8); }
inline void put_u32(Bytes &out, uint32_t v) { put_u16(out, v), put_u16(out, v >> 16); }
inline void put_f32(Bytes &out, float f) {
	uint32_t bits;
	std::memcpy(&bits, &f, 4);
	put_u32(out, bits);
}
inline void put_bytes(Bytes &out, const Bytes &bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

inline Bytes indices16(const std::vector<uint32_t> &indices) {
	Bytes out;
	for (uint32_t i : indices)
		put_u16(out, i);
	return out;
}

inline Bytes indices32(const std::vector<uint32_t> &indices) {
	Bytes out;
	for (uint32_t i : indices)
		put_u32(out, i);
	return out;
}

inline Bytes floats(const std::vector<float> &values) {
	Bytes out;
	for (float f : values)
		put_f32(out, f);
	return out;
}

// Where the counts and sizes of a written file lie, for the corruption tests.
struct ModelFileFields {
	std::vector<size_t> counts; // offsets of every u32 size or count and every version-2 index-size byte
};

inline Bytes model_file_bytes(const ModelFile &file, ModelFileFields *fields = nullptr) {
	Bytes out(6 + file.layout.size());
	const uint8_t header[6] = {'Q', 'V', 'F', 'F', 0x20, file.version};
	std::memcpy(out.data(), header, 6);
	std::memcpy(out.data() + 6, file.layout.data(), file.layout.size());
	auto count_here = [&] {
		if (fields)
			fields->counts.push_back(out.size());
	};
	for (const ModelFileList &list : file.lists) {
		if (file.version == 2)
			count_here(), put_u8(out, list.index_size);
		count_here(), put_u32(out, uint32_t(list.indices.size()));
		put_bytes(out, list.indices);
		count_here(), put_u32(out, uint32_t(list.vertices.size()));
		put_bytes(out, list.vertices);
		count_here(), put_u32(out, uint32_t(list.bones.size()));
		for (uint16_t bone : list.bones)
			put_u16(out, bone);
		for (float f : list.bounds)
			put_f32(out, f);
		put_u16(out, list.material);
	}
	count_here();
	if (file.version == 2)
		put_u8(out, 0);
	else
		put_u32(out, 0);
	if (file.version >= 1) {
		count_here(), put_u32(out, uint32_t(file.bind_pose.size()));
		for (const auto &matrix : file.bind_pose)
			for (float f : matrix)
				put_f32(out, f);
	}
	return out;
}

// The raw layout of three float positions, as the kit's layout builder makes it but with hash 0 (no reader
// checks the hash), for writers that do without the kit.
inline std::array<uint8_t, 80> position_layout_bytes() {
	std::array<uint8_t, 80> raw = {};
	raw[4] = 12;                            // stride
	std::memset(raw.data() + 42, 0xff, 36); // no attribute...
	raw[42] = 0x22, raw[43] = 0;            // ...but the position: 3 floats
	return raw;
}

} // namespace qv_test
