// Binary animation records written byte by byte, for the animation reader's tests and as the animation fuzz
// target's seeds.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/model_file.h" // the little-endian byte writers

namespace qv_test {

inline void put_i64(Bytes &out, int64_t v) {
	put_u32(out, uint32_t(uint64_t(v)));
	put_u32(out, uint32_t(uint64_t(v) >> 32));
}

// One key as stored; lengths are the offsets of its 16-bit string lengths within the bytes.
struct AnimRecordKey {
	Bytes bytes;
	std::vector<size_t> lengths;
};

inline AnimRecordKey bool_key(int64_t t, uint8_t v) {
	AnimRecordKey key;
	put_i64(key.bytes, t);
	put_u8(key.bytes, v);
	return key;
}

inline AnimRecordKey int_key(int64_t t, int32_t v) {
	AnimRecordKey key;
	put_i64(key.bytes, t);
	put_u32(key.bytes, uint32_t(v));
	return key;
}

// The quaternion key: its components without tension and bias.
inline AnimRecordKey float_key(int64_t t, const std::vector<float> &v) {
	AnimRecordKey key;
	put_i64(key.bytes, t);
	put_bytes(key.bytes, floats(v));
	return key;
}

// Float, vec2, vec3, vec4 and colour keys: the components, then tension and bias.
inline AnimRecordKey hermite_key(int64_t t, std::vector<float> v, float tension = 0, float bias = 0) {
	v.push_back(tension);
	v.push_back(bias);
	return float_key(t, v);
}

inline void put_text(AnimRecordKey &key, const std::string &text) {
	key.lengths.push_back(key.bytes.size());
	put_u16(key.bytes, uint32_t(text.size()));
	key.bytes.insert(key.bytes.end(), text.begin(), text.end());
}

inline AnimRecordKey string_key(int64_t t, const std::string &v) {
	AnimRecordKey key;
	put_i64(key.bytes, t);
	put_text(key, v);
	return key;
}

inline AnimRecordKey instance_key(int64_t t, const std::string &name, uint8_t loop_mode, float t_scale) {
	AnimRecordKey key;
	put_i64(key.bytes, t);
	put_text(key, name);
	put_u8(key.bytes, loop_mode);
	put_f32(key.bytes, t_scale);
	return key;
}

struct AnimRecordTrack {
	std::string target;
	std::vector<AnimRecordKey> keys;
};

enum AnimRecordGroup { ARG_Bool, ARG_Int, ARG_Float, ARG_Vec2, ARG_Vec3, ARG_Vec4, ARG_Quat, ARG_Color, ARG_String };

struct AnimRecord {
	uint16_t version = 2;
	int64_t t_start = 0, t_end = 0;
	uint8_t flags = 0;
	std::array<std::vector<AnimRecordTrack>, 9> groups; // in AnimRecordGroup order
	std::vector<AnimRecordKey> instance_keys;           // written for version 2 and up
};

// Where the 32-bit counts and the 16-bit lengths of a written record lie.
struct AnimRecordFields {
	std::vector<size_t> counts, lengths;
};

inline Bytes anim_record_bytes(const AnimRecord &record, AnimRecordFields *fields = nullptr) {
	Bytes out;
	const auto count = [&](size_t n) {
		if (fields)
			fields->counts.push_back(out.size());
		put_u32(out, uint32_t(n));
	};
	const auto keys = [&](const std::vector<AnimRecordKey> &keys) {
		count(keys.size());
		for (const AnimRecordKey &key : keys) {
			if (fields)
				for (size_t at : key.lengths)
					fields->lengths.push_back(out.size() + at);
			put_bytes(out, key.bytes);
		}
	};
	put_u16(out, record.version);
	put_i64(out, record.t_start);
	put_i64(out, record.t_end);
	put_u8(out, record.flags);
	for (const std::vector<AnimRecordTrack> &group : record.groups) {
		count(group.size());
		for (const AnimRecordTrack &track : group) {
			if (fields)
				fields->lengths.push_back(out.size());
			put_u16(out, uint32_t(track.target.size()));
			out.insert(out.end(), track.target.begin(), track.target.end());
			keys(track.keys);
		}
	}
	if (record.version >= 2)
		keys(record.instance_keys);
	return out;
}

// A record holding every group, several keys per track and instance keys.
inline AnimRecord full_anim_record() {
	AnimRecord r;
	r.t_start = -1000;
	r.t_end = 3000000000;
	r.flags = 0x03;
	r.groups[ARG_Bool] = {{"Enable", {bool_key(0, 0), bool_key(1000, 1)}}, {"", {}}};
	r.groups[ARG_Int] = {{"Count", {int_key(-5, -7), int_key(5, 70000)}}};
	r.groups[ARG_Float] = {{"Camera.Fov", {hermite_key(0, {1}), hermite_key(10, {2}, 0.5f, -0.5f)}}};
	r.groups[ARG_Vec2] = {{"Uv", {hermite_key(0, {1, 2}, 1, 0)}}};
	r.groups[ARG_Vec3] = {{"Position", {hermite_key(0, {1, 2, 3}), hermite_key(20, {4, 5, 6}, 0.25f, 0.75f)}},
	                      {"Scale", {hermite_key(0, {1, 1, 1})}}};
	r.groups[ARG_Vec4] = {{"Material.0.uColor", {hermite_key(7, {1, 2, 3, 4})}}};
	r.groups[ARG_Quat] = {{"Rotation", {float_key(0, {0, 0, 0, 1}), float_key(9, {0, 0, 1, 0})}}};
	r.groups[ARG_Color] = {{"Light.Diffuse", {hermite_key(3, {0.5f, 0.25f, 1, 1})}}};
	r.groups[ARG_String] = {{"Label", {string_key(0, "one"), string_key(4, "")}}};
	r.instance_keys = {instance_key(20, "walk", 2, 0.5f), instance_key(10, "run", 1, 1)};
	return r;
}

} // namespace qv_test
