#include "engine/render/json_math.h"

#include <cstdint>

// Braced lists: the elements are read in component order, so the first bad one is the one reported.

namespace qv {

void to_json(json &j, const tVec2<float> &v) { j = json::array({v.x, v.y}); }
void to_json(json &j, const Vec3 &v) { j = json::array({v.x, v.y, v.z}); }
void to_json(json &j, const Vec4 &v) { j = json::array({v.x, v.y, v.z, v.w}); }
void to_json(json &j, const Quaternion &q) { j = json::array({q.x, q.y, q.z, q.w}); }

// The rule of every floating number read into an integer, so one conversion covers both.
void to_json(json &j, const Color &c) {
	const auto channel = [](float v) { return SaturateToInteger<int32_t>(v * 255.f); };
	j = json::array({channel(c.r), channel(c.g), channel(c.b), channel(c.a)});
}

void from_json(const json &j, Vec4 &v) {
	const Vec4 read{j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>(), j.at(3).get<float>()};
	v = read;
}

void from_json(const json &j, Color &c) {
	const Color read{j.at(0).get<float>() / 255.f, j.at(1).get<float>() / 255.f, j.at(2).get<float>() / 255.f,
	                 j.at(3).get<float>() / 255.f};
	c = read;
}

tVec2<float> ReadJsonVec2(const json &j) { return {j.at(0).get<float>(), j.at(1).get<float>()}; }

Vec3 ReadJsonVec3(const json &j) { return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()}; }

Quaternion ReadJsonQuaternion(const json &j) {
	return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>(), j.at(3).get<float>()};
}

} // namespace qv
