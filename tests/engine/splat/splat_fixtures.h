// Writers of small splat files for the tests and the fuzz seeds: trainer-style PLY and headerless 32-byte
// records, with every value under the test's control.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv_splat_test {

inline void PutBytes(std::string &out, const void *p, size_t n) { out.append(static_cast<const char *>(p), n); }
inline void PutF32(std::string &out, float v) { PutBytes(out, &v, 4); }
inline void PutU16(std::string &out, uint16_t v) { PutBytes(out, &v, 2); }
inline void PutU32(std::string &out, uint32_t v) { PutBytes(out, &v, 4); }
inline void PutU64(std::string &out, uint64_t v) { PutBytes(out, &v, 8); }

// Property names in a trainer's order: position, normals when asked, DC, rest_count f_rest, opacity, scales,
// rotation.
inline std::vector<std::string> TrainerProperties(int rest_count, bool normals = false) {
	std::vector<std::string> names = {"x", "y", "z"};
	if (normals)
		names.insert(names.end(), {"nx", "ny", "nz"});
	names.insert(names.end(), {"f_dc_0", "f_dc_1", "f_dc_2"});
	for (int k = 0; k < rest_count; ++k)
		names.push_back("f_rest_" + std::to_string(k));
	names.insert(names.end(), {"opacity", "scale_0", "scale_1", "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"});
	return names;
}

// A valid value of the property for record i, varied so that records differ.
inline float TrainerValue(const std::string &name, uint32_t i) {
	const float t = float(i);
	if (name == "x")
		return t;
	if (name == "y")
		return -2.f * t;
	if (name == "z")
		return 0.5f * t + 1.f;
	if (name == "opacity")
		return 0.25f * float(int(i % 5) - 2);
	if (name.rfind("scale_", 0) == 0)
		return -1.f - 0.1f * float(i % 7);
	if (name == "rot_0")
		return 1.f + 0.1f * t;
	if (name.rfind("rot_", 0) == 0)
		return 0.2f * float(name.back() - '0');
	if (name.rfind("f_rest_", 0) == 0)
		return 0.01f * float(std::strtol(name.c_str() + 7, nullptr, 10) % 100) + 0.001f * t;
	return 0.1f * t + 0.05f;
}

struct PlyFile {
	std::vector<std::string> properties;
	std::vector<std::vector<float>> records; // one value per property
	std::string comments;                    // header lines after the format line, each ending in "\n"

	std::string Header() const {
		std::string h = "ply\nformat binary_little_endian 1.0\n" + comments;
		h += "element vertex " + std::to_string(records.size()) + "\n";
		for (const std::string &name : properties)
			h += "property float " + name + "\n";
		return h + "end_header\n";
	}
	std::string Payload() const {
		std::string p;
		for (const auto &record : records)
			for (float v : record)
				PutF32(p, v);
		return p;
	}
	std::string Bytes() const { return Header() + Payload(); }

	size_t Index(const std::string &name) const {
		for (size_t p = 0; p < properties.size(); ++p)
			if (properties[p] == name)
				return p;
		return size_t(-1);
	}
	float &At(uint32_t record, const std::string &name) { return records[record][Index(name)]; }
};

inline PlyFile MakePly(const std::vector<std::string> &properties, uint32_t count) {
	PlyFile file{properties, {}, {}};
	for (uint32_t i = 0; i < count; ++i) {
		std::vector<float> record;
		for (const std::string &name : properties)
			record.push_back(TrainerValue(name, i));
		file.records.push_back(record);
	}
	return file;
}

// One headerless record: rotation bytes are q × 128 + 128 in the order w, x, y, z.
struct SplatRecord {
	float position[3];
	float scale[3];
	uint8_t rgba[4];
	uint8_t rotation[4];
};

inline SplatRecord TrainerSplatRecord(uint32_t i) {
	const float t = float(i);
	return {{t, -2.f * t, 0.5f * t + 1.f},
	        {0.1f + 0.01f * float(i % 7), 0.2f, 0.3f},
	        {uint8_t(i * 37), uint8_t(128 + i), 200, uint8_t(i * 11)},
	        {255, uint8_t(128 + i % 9), 128, uint8_t(120 + i % 5)}};
}

inline std::string SplatBytes(const std::vector<SplatRecord> &records) {
	std::string out;
	for (const SplatRecord &r : records) {
		for (float v : r.position)
			PutF32(out, v);
		for (float v : r.scale)
			PutF32(out, v);
		PutBytes(out, r.rgba, 4);
		PutBytes(out, r.rotation, 4);
	}
	return out;
}

inline std::vector<SplatRecord> TrainerSplatRecords(uint32_t count) {
	std::vector<SplatRecord> records;
	for (uint32_t i = 0; i < count; ++i)
		records.push_back(TrainerSplatRecord(i));
	return records;
}

// Every truncation of bytes, then every single byte inverted, in turn.
template <typename F> void ForEachCorruption(const std::string &bytes, F &&check) {
	for (size_t n = 0; n < bytes.size(); ++n)
		check(bytes.substr(0, n), "truncated to " + std::to_string(n));
	for (size_t i = 0; i < bytes.size(); ++i) {
		std::string flipped = bytes;
		flipped[i] = char(flipped[i] ^ 0xFF);
		check(flipped, "byte " + std::to_string(i) + " inverted");
	}
}

} // namespace qv_splat_test
