// Writers of small splat files for the tests and the fuzz seeds: trainer-style PLY, headerless 32-byte
// records and SPZ in gzip members written field by field, with every value under the test's control.
#pragma once
#include <zlib.h>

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

inline uint32_t Crc32(const std::string &bytes) {
	return uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size()));
}

// A DEFLATE stream without zlib or gzip wrapper.
inline std::string RawDeflate(const std::string &bytes) {
	z_stream z{};
	deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
	std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
	z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
	z.avail_in = uInt(bytes.size());
	z.next_out = reinterpret_cast<Bytef *>(out.data());
	z.avail_out = uInt(out.size());
	deflate(&z, Z_FINISH);
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

// gzip flag bits; the member writer adds the field of each set bit.
enum GzipFlag : uint8_t { FTEXT = 0x01, FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10 };

struct GzipFields {
	uint8_t flags;
	std::string extra, name, comment; // name and comment without their NUL

	GzipFields(uint8_t flags_ = 0, std::string extra_ = {}, std::string name_ = {}, std::string comment_ = {})
	    : flags(flags_), extra(std::move(extra_)), name(std::move(name_)), comment(std::move(comment_)) {}
};

// One gzip member: ID, CM 8, FLG, MTIME, XFL, OS, the fields, the raw DEFLATE body, CRC32 and ISIZE.
inline std::string Gzip(const std::string &payload, const GzipFields &fields = {}) {
	std::string out = {'\x1f', '\x8b', 8, char(fields.flags), 1, 2, 3, 4, 0, 3};
	if (fields.flags & FEXTRA) {
		PutU16(out, uint16_t(fields.extra.size()));
		out += fields.extra;
	}
	if (fields.flags & FNAME)
		out += fields.name + '\0';
	if (fields.flags & FCOMMENT)
		out += fields.comment + '\0';
	if (fields.flags & FHCRC)
		PutU16(out, uint16_t(Crc32(out)));
	out += RawDeflate(payload);
	PutU32(out, Crc32(payload));
	PutU32(out, uint32_t(payload.size()));
	return out;
}

// One SPZ point as stored: 24-bit fixed-point positions, bytes for the rest.
struct SpzPoint {
	int32_t position[3];
	uint8_t alpha;
	uint8_t color[3];
	uint8_t scale[3];
	uint8_t rotation[4];      // version 2 uses the first three; version 3 the little-endian word
	std::vector<uint8_t> sh; // coefficient by coefficient r, g, b; missing bytes are 128 (zero)
};

struct SpzFile {
	uint32_t version = 3;
	uint8_t sh_degree = 0, fractional_bits = 12, flags = 0, reserved = 0;
	std::vector<SpzPoint> points;

	// The payload inside the gzip member: the NGSP header, then each attribute for all points in turn.
	std::string Payload() const {
		const size_t sh_bytes = 3 * size_t((sh_degree + 1) * (sh_degree + 1) - 1);
		std::string out = "NGSP";
		PutU32(out, version);
		PutU32(out, uint32_t(points.size()));
		out += {char(sh_degree), char(fractional_bits), char(flags), char(reserved)};
		for (const SpzPoint &p : points)
			for (int32_t v : p.position)
				out += {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF)};
		for (const SpzPoint &p : points)
			out += char(p.alpha);
		for (const SpzPoint &p : points)
			PutBytes(out, p.color, 3);
		for (const SpzPoint &p : points)
			PutBytes(out, p.scale, 3);
		for (const SpzPoint &p : points)
			PutBytes(out, p.rotation, version == 2 ? 3 : 4);
		for (const SpzPoint &p : points)
			for (size_t b = 0; b < sh_bytes; ++b)
				out += char(b < p.sh.size() ? p.sh[b] : 128);
		return out;
	}
	std::string Bytes(const GzipFields &fields = {}) const { return Gzip(Payload(), fields); }
};

// A version 3 rotation word: the largest component's index in bits 30 and 31, then 10-bit fields (9-bit
// magnitude, sign) from bit 0 for the other three in the order w, z, y, x.
inline void PutRotationWord(SpzPoint &p, uint32_t word) { std::memcpy(p.rotation, &word, 4); }

inline SpzPoint TrainerSpzPoint(uint32_t i, uint32_t version) {
	SpzPoint p{{int32_t(i) * 4096, -int32_t(i) * 2048, 4096 + int32_t(i % 7) * 100},
	           uint8_t(i * 29),
	           {uint8_t(i * 3), 128, 250},
	           {uint8_t(100 + i % 20), 120, 140},
	           {uint8_t(128 + i % 5), 128, 127, 0}, // near the identity in version 2
	           {}};
	if (version == 3)
		PutRotationWord(p, 3u << 30 | ((i * 7) % 100) << 20 | (i % 3) << 10); // w largest, x and y small
	for (uint32_t b = 0; b < 45; ++b)
		p.sh.push_back(uint8_t(100 + b + i));
	return p;
}

inline SpzFile MakeSpz(uint32_t count, uint32_t version = 3, uint8_t sh_degree = 0) {
	SpzFile file;
	file.version = version;
	file.sh_degree = sh_degree;
	for (uint32_t i = 0; i < count; ++i)
		file.points.push_back(TrainerSpzPoint(i, version));
	return file;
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
