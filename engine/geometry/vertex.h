// The vertex record of the geometry and model builders: every attribute a vertex may carry, as one plain
// record of 196 bytes without padding. The model builder hashes it byte by byte, so every byte is defined:
// a default vertex is all zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"

namespace qv {

struct Vertex {
	// Vec3 leaves its components uninitialised by default: each field is zeroed here.
	Vec3 pos{0.f, 0.f, 0.f};
	Vec3 normal{0.f, 0.f, 0.f};
	Vec3 tangent{0.f, 0.f, 0.f};
	Vec3 binormal{0.f, 0.f, 0.f};
	tVec2<float> uv0, uv1, uv2, uv3, uv4, uv5, uv6, uv7;
	Color color0, color1, color2, color3;
	uint8_t index[4] = {0, 0, 0, 0};        // bone indices
	float weight[4] = {0.f, 0.f, 0.f, 0.f}; // bone weights
};

static_assert(sizeof(Vertex) == 196, "the vertex record is hashed as 196 bytes");
static_assert(offsetof(Vertex, pos) == 0 && offsetof(Vertex, normal) == 12 && offsetof(Vertex, tangent) == 24 &&
              offsetof(Vertex, binormal) == 36);
static_assert(offsetof(Vertex, uv0) == 48 && offsetof(Vertex, uv1) == 56 && offsetof(Vertex, uv7) == 104);
static_assert(offsetof(Vertex, color0) == 112 && offsetof(Vertex, color1) == 128 && offsetof(Vertex, color3) == 160);
static_assert(offsetof(Vertex, index) == 176 && offsetof(Vertex, weight) == 180);

// The four attributes most primitives need; tangent, binormal, bone indices and weights stay zero, and so do
// the other texture coordinates and colours.
inline Vertex MakeVertex(const Vec3 &pos, const Vec3 &normal, const tVec2<float> &uv0, const Color &color0) {
	Vertex vertex;
	vertex.pos = pos;
	vertex.normal = normal;
	vertex.uv0 = uv0;
	vertex.color0 = color0;
	return vertex;
}

} // namespace qv
