// Geometry files ("QVFF", marker 0x20, a 32-bit version 0 to 2) written byte by byte, for the geometry reader's
// tests and as the geometry fuzz target's seeds. Records are given as their numbers, so nothing here needs the
// engine.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "support/model_file.h" // the little-endian byte writers

namespace qv_test {

struct GeometryFileSkin {
	std::array<uint16_t, 4> index = {};
	std::array<uint8_t, 4> weight = {};
};

struct GeometryFile {
	uint32_t version = 2;
	std::vector<float> vtx;                  // x, y, z per vertex
	std::vector<std::array<uint8_t, 2>> pol; // corner count, material
	std::vector<uint32_t> binding;
	std::vector<float> normal;            // x, y, z per corner
	std::vector<float> color;             // r, g, b, a per corner
	std::vector<float> tangent;           // T then B per corner
	std::array<std::vector<float>, 8> uv; // u, v per corner
	// Versions 1 and 2. Version 1 stores each index in one byte (its low 8 bits).
	std::vector<GeometryFileSkin> skin;
	std::vector<std::array<float, 12>> bind_pose; // three rows of four
};

// Where the counts of a written file lie, for the corruption tests.
struct GeometryFileFields {
	std::vector<size_t> counts;
};

inline Bytes geometry_file_bytes(const GeometryFile &file, GeometryFileFields *fields = nullptr) {
	Bytes out = {'Q', 'V', 'F', 'F', 0x20};
	put_u32(out, file.version);
	auto count = [&](size_t n) {
		if (fields)
			fields->counts.push_back(out.size());
		put_u32(out, uint32_t(n));
	};
	auto float_records = [&](const std::vector<float> &values, size_t per_record) {
		count(values.size() / per_record);
		for (float f : values)
			put_f32(out, f);
	};
	float_records(file.vtx, 3);
	count(file.pol.size());
	for (const auto &polygon : file.pol)
		put_u8(out, polygon[0]), put_u8(out, polygon[1]);
	count(file.binding.size());
	for (uint32_t v : file.binding)
		put_u32(out, v);
	float_records(file.normal, 3);
	float_records(file.color, 4);
	float_records(file.tangent, 6);
	for (const auto &set : file.uv)
		float_records(set, 2);
	if (file.version == 0)
		return out;
	count(file.skin.size());
	for (const GeometryFileSkin &skin : file.skin) {
		for (uint16_t index : skin.index)
			file.version == 1 ? put_u8(out, index) : put_u16(out, index);
		for (uint8_t weight : skin.weight)
			put_u8(out, weight);
	}
	count(file.bind_pose.size());
	for (const auto &matrix : file.bind_pose)
		for (float f : matrix)
			put_f32(out, f);
	return out;
}

// A valid geometry with all sixteen arrays filled (skin and bind pose from version 1): a quad (0, 1, 2, 3) of
// material 0 and a triangle (1, 4, 2) of material 2, five vertices skinned to two bones. Every float differs.
inline GeometryFile full_geometry_file(uint32_t version = 2) {
	GeometryFile file;
	file.version = version;
	file.vtx = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0.5f, 0.25f};
	file.pol = {{4, 0}, {3, 2}};
	file.binding = {0, 1, 2, 3, 1, 4, 2};
	const size_t corners = file.binding.size();
	float next = 10.f;
	auto fill = [&](std::vector<float> &values, size_t per_corner) {
		for (size_t i = 0; i < corners * per_corner; ++i)
			values.push_back(next += 0.125f);
	};
	fill(file.normal, 3);
	fill(file.color, 4);
	fill(file.tangent, 6);
	for (auto &set : file.uv)
		fill(set, 2);
	if (version >= 1) {
		file.skin = {{{0, 1, 0, 0}, {255, 0, 0, 0}},
		             {{1, 0, 0, 0}, {128, 127, 0, 0}},
		             {{0, 1, 0, 0}, {64, 191, 0, 0}},
		             {{1, 0, 0, 0}, {255, 0, 0, 0}},
		             {{0, 1, 0, 0}, {1, 254, 0, 0}}};
		file.bind_pose = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 0.5f, 0, 1, 0, -1, 0, 0, 1, 2}};
	}
	return file;
}

} // namespace qv_test
